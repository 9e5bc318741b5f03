#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Writing a file that must survive a crash or a power cut: its bytes reach the disk
// before a rename publishes it under its final name, and the rename itself is made
// durable, so after a restart the old file or the new one is there, never an empty one
// or an older one brought back.
namespace durable_file {

// Flushes `file` and asks the system to write its data to the disk; whether both worked.
bool sync_to_disk(QFileDevice &file);

// Makes the names in `dir` durable (POSIX keeps directory entries apart from file data);
// nothing to do on Windows.
void sync_folder(const QString &dir);

// Replaces `path` with `bytes` in one step: a temporary file beside it, born owner-only
// (0600) whatever the umask so the data is never readable by others, flushed to disk,
// renamed over the old file, and the rename made durable. On failure the old file (if
// any) is unchanged, false is returned and `error` (when given) says why.
bool write_private(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace durable_file
