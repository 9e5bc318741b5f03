/*
 * Turns stored date and time texts into evenly spaced reminder slots and into a short label for
 * their spacing. Texts become microsecond counts; slot_offsets and spacing_label see only the span
 * between two of them, and the slot functions add the start back. Daily windows count from
 * midnight and periods from one continuous day scale, so both share the same arithmetic. A text
 * that can't be parsed throws out of the slot functions, while the label functions turn it into
 * empty text.
 */
#include "reminder_slots.h"

#include "locale_service.h"
#include "reminder_settings.h"
#include "string_keys.h"

#include <QStringList>
#include <QTime>

#include <array>

namespace reminder_scheduler {

namespace {

constexpr qint64 USECS_PER_MINUTE = 60LL * 1000 * 1000;
constexpr qint64 USECS_PER_DAY = 24LL * 60 * USECS_PER_MINUTE;
constexpr std::array<const char *, 7> weekday_names = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// "HH:MM": exactly two numbers separated by a colon, as a time of day.
qint64 parse_time(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool hour_ok = false;
    bool minute_ok = false;
    // Without exactly two parts neither flag is set, so the check below throws and parts is not
    // indexed out of range. Digits are not counted: "9:5" reads as 09:05.
    const int hour = parts.size() == 2 ? parts[0].toInt(&hour_ok) : -1;
    const int minute = parts.size() == 2 ? parts[1].toInt(&minute_ok) : -1;
    if (!hour_ok || !minute_ok || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        throw ReminderError("invalid time \"" + text.toStdString() + "\" (expected HH:MM)");
    return (qint64(hour) * 60 + minute) * USECS_PER_MINUTE;
}

} // namespace

QDate parse_date(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw ReminderError("invalid date \"" + text.toStdString() + "\" (expected YYYY-MM-DD)");
    return date;
}

namespace {

// A naive local date-time as microseconds on one continuous scale.
qint64 to_scale(const QDate &date, qint64 time_of_day)
{
    // Julian days are consecutive integers, so subtracting two scale values stays right across
    // month and year ends, with each day counted as 24 hours.
    return date.toJulianDay() * USECS_PER_DAY + time_of_day;
}

LocalDateTime from_scale(qint64 usecs)
{
    // Division truncates toward zero, so the split gives a time of day within the day only for
    // values that are not negative.
    const qint64 day = usecs / USECS_PER_DAY;
    return LocalDateTime{QDate::fromJulianDay(day), Micros(usecs - day * USECS_PER_DAY)};
}

// num / den rounded to the nearest integer, halves to even (num >= 0, den > 0).
qint64 divide_half_even(qint64 num, qint64 den)
{
    // 5 / 2 gives q = 2 with an exact half left over and stays 2; 7 / 2 gives q = 3, which is odd,
    // and becomes 4.
    qint64 q = num / den;
    const qint64 twice_rest = 2 * (num % den);
    if (twice_rest > den || (twice_rest == den && q % 2 != 0))
        ++q;
    return q;
}

// Slot offsets from the start of a span.
QList<qint64> slot_offsets(qint64 span, int count)
{
    QList<qint64> offsets;
    // A window from 22:00 to 06:00 has a negative span, so it gives no slots instead of wrapping
    // past midnight.
    if (count <= 0 || span <= 0)
        return offsets;
    if (count == 1) {
        offsets.append(span / 2);
        return offsets;
    }
    // Dividing by count, not count - 1, puts the first slot on the start and leaves a gap before
    // the end: 08:00 to 20:00 with 4 slots gives 08:00, 11:00, 14:00 and 17:00.
    const qint64 step = divide_half_even(span, count);
    for (int i = 0; i < count; ++i)
        offsets.append(qint64(i) * step);
    return offsets;
}

QString spacing_label(qint64 span, int count)
{
    if (count <= 0 || span <= 0)
        return {};
    // floor((span / count + 30 s) / 60 s), exactly.
    const qint64 total = (span + count * (USECS_PER_MINUTE / 2)) / (count * USECS_PER_MINUTE);
    const qint64 days = total / 1440;
    const qint64 hours = (total % 1440) / 60;
    const qint64 minutes = total % 60;
    namespace ls = locale_service;
    QStringList pieces;
    if (days)
        pieces.append(ls::format_number(days) + ls::tr(strings::TIME_UNIT_DAY_SHORT));
    if (hours)
        pieces.append(ls::format_number(hours) + ls::tr(strings::TIME_UNIT_HOUR_SHORT));
    // Zero minutes are left out after days or hours, but shown when the spacing rounds to nothing,
    // so the label has at least one number.
    if (minutes || pieces.isEmpty())
        pieces.append(ls::format_number(minutes) + ls::tr(strings::TIME_UNIT_MINUTE_SHORT));
    return ls::tr(strings::REMINDERS_SPACING, {{QStringLiteral("interval"), pieces.join(QLatin1Char(' '))}});
}

// Hands the start out through the pointer because callers need it to turn offsets back into dates.
qint64 period_span(const QString &start_date, const QString &start_time, const QString &end_date,
                   const QString &end_time, qint64 *start)
{
    *start = to_scale(parse_date(start_date), parse_time(start_time));
    return to_scale(parse_date(end_date), parse_time(end_time)) - *start;
}

} // namespace

QDateTime LocalDateTime::to_qdatetime() const
{
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(time_of_day.count() / 1000)), Qt::LocalTime);
}

QList<Micros> compute_slot_times(const QString &start, const QString &end, int count)
{
    const qint64 from = parse_time(start);
    const qint64 to = parse_time(end);
    QList<Micros> slots;
    for (const qint64 offset : slot_offsets(to - from, count))
        slots.append(Micros(from + offset));
    return slots;
}

QString interval_label(const QString &start, const QString &end, int count)
{
    try {
        return spacing_label(parse_time(end) - parse_time(start), count);
    } catch (const ReminderError &) {
        return {};
    }
}

QList<LocalDateTime> compute_period_slot_datetimes(const QString &start_date, const QString &start_time,
                                                   const QString &end_date, const QString &end_time, int count)
{
    qint64 start = 0;
    const qint64 span = period_span(start_date, start_time, end_date, end_time, &start);
    QList<LocalDateTime> slots;
    // Adding on the scale carries slots over midnight: 24 hours from 20:00 with 3 slots gives
    // 20:00, then 04:00 and 12:00 on the next day.
    for (const qint64 offset : slot_offsets(span, count))
        slots.append(from_scale(start + offset));
    return slots;
}

QString period_interval_label(const QString &start_date, const QString &start_time, const QString &end_date,
                              const QString &end_time, int count)
{
    try {
        qint64 start = 0;
        return spacing_label(period_span(start_date, start_time, end_date, end_time, &start), count);
    } catch (const ReminderError &) {
        return {};
    }
}

QString weekday_list(int days_of_week)
{
    QStringList names;
    for (int bit = 0; bit < 7; ++bit) {
        // The bit number is also the index into weekday_names, so that array has to keep its
        // order.
        if (ReminderSettings::is_day_active(days_of_week, bit))
            names.append(QString::fromLatin1(weekday_names[size_t(bit)]));
    }
    return names.join(QLatin1Char(','));
}

} // namespace reminder_scheduler
