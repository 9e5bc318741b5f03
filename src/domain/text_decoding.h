#pragma once

#include <QByteArray>
#include <QString>

// The text of a file whose encoding nobody wrote down: a byte-order mark decides (UTF-8,
// UTF-16 little or big endian); without one, UTF-16 is recognised by its zero bytes, then
// the bytes are UTF-8 when they are valid UTF-8 and Windows-1252 otherwise (what an older
// Windows editor saves). Never fails: every byte sequence gives some text.
namespace text_decoding {

QString decode(const QByteArray &bytes);

} // namespace text_decoding
