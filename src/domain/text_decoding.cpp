#include "text_decoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace text_decoding {

namespace {

// Windows-1252's 0x80-0x9F; the other bytes are Latin-1. The five bytes it leaves
// undefined keep their C1 code points, as Windows itself does.
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString from_windows_1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = value >= 0x80 && value < 0xA0 ? QChar(WINDOWS_1252_HIGH[value - 0x80]) : QChar(value);
    }
    return text;
}

QString with(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Text in UTF-16 without a mark: most characters of a Latin-script file have a zero high
// byte, so one half of the first bytes is mostly zeros and the other half is not.
std::optional<QStringConverter::Encoding> unmarked_utf16(const QByteArray &bytes)
{
    const qsizetype sample = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 4096);
    if (sample < 4)
        return std::nullopt;
    qsizetype zero_even = 0;
    qsizetype zero_odd = 0;
    for (qsizetype at = 0; at < sample; at += 2) {
        zero_even += bytes.at(at) == 0;
        zero_odd += bytes.at(at + 1) == 0;
    }
    const qsizetype pairs = sample / 2;
    if (zero_odd * 2 > pairs && zero_even * 10 < pairs)
        return QStringConverter::Utf16LE;
    if (zero_even * 2 > pairs && zero_odd * 10 < pairs)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return with(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return with(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return with(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (const std::optional<QStringConverter::Encoding> utf16 = unmarked_utf16(bytes))
        return with(*utf16, bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return from_windows_1252(bytes);
}

} // namespace text_decoding
