#include "minutes_input.h"

#include <QRegularExpression>

#include <cmath>

namespace minutes_input {

namespace {

// Every decimal digit as its ASCII one, so the patterns below need only [0-9].
QString ascii_digits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const int digit = c.digitValue();
        out += digit >= 0 && c.isDigit() ? QChar(u'0' + digit) : c;
    }
    return out;
}

} // namespace

std::optional<int> parse(const QString &text, const QString &suffix)
{
    QString s = ascii_digits(text).trimmed().toLower();
    const QString unit = ascii_digits(suffix).trimmed().toLower();
    if (!unit.isEmpty() && s.endsWith(unit))
        s.chop(unit.size());
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;

    static const QRegularExpression clock(QStringLiteral(R"(^([0-9]{1,3}):([0-5][0-9])$)"));
    if (const QRegularExpressionMatch m = clock.match(s); m.hasMatch())
        return m.captured(1).toInt() * 60 + m.captured(2).toInt();

    // Hours (whole or with a decimal point or comma) with "h", "hr", "hours"; then
    // minutes with "m", "min", "mins", "minutes" or nothing.
    static const QRegularExpression spoken(QStringLiteral(
        R"(^(?:([0-9]{1,3}(?:[.,][0-9]+)?)\s*h(?:rs?|ours?)?)?\s*(?:([0-9]{1,5})\s*(?:m|mins?|minutes?)?)?$)"));
    const QRegularExpressionMatch m = spoken.match(s);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    double minutes = m.captured(2).isEmpty() ? 0.0 : m.captured(2).toDouble();
    if (!m.captured(1).isEmpty()) {
        QString hours = m.captured(1);
        hours.replace(QLatin1Char(','), QLatin1Char('.'));
        minutes += hours.toDouble() * 60.0;
    }
    return static_cast<int>(std::lround(minutes));
}

} // namespace minutes_input
