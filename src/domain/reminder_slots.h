#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <stdexcept>

// The arithmetic of reminder slots: when the reminders of a window or a period fall and
// how far apart they are. Pure: no clock, no I/O.
//
// All arithmetic is on local wall-clock date-times, to the microsecond, without any
// time-zone adjustment.
namespace reminder_scheduler {

using Micros = std::chrono::microseconds;

// A stored time ("HH:MM") or date ("YYYY-MM-DD") that can't be read.
class ReminderError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// A local date and a time of day to the microsecond.
struct LocalDateTime
{
    QDate date;
    Micros time_of_day{0};

    // Loses what is below a millisecond.
    QDateTime to_qdatetime() const;
    friend bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
};

// Times of day (from midnight) of the daily slots: none for count <= 0 or a window
// whose end is not after its start; the midpoint for one; else start + i * step, with
// step = span / count rounded to the microsecond (halves to even). Throws ReminderError.
QList<Micros> compute_slot_times(const QString &start, const QString &end, int count);
// "≈ every 1h 43m" (spacing span / count, rounded to the minute) in the interface
// language, or empty text when there are no slots or a text can't be read.
QString interval_label(const QString &start, const QString &end, int count);

// The same over the span from start date + time to end date + time.
QList<LocalDateTime> compute_period_slot_datetimes(const QString &start_date, const QString &start_time,
                                                   const QString &end_date, const QString &end_time, int count);
QString period_interval_label(const QString &start_date, const QString &start_time, const QString &end_date,
                              const QString &end_time, int count);

// "mon,wed,fri" for the set bits of a days mask (bit 0 Monday), in week order.
QString weekday_list(int days_of_week);

// "YYYY-MM-DD" as a date. Throws ReminderError.
QDate parse_date(const QString &text);

} // namespace reminder_scheduler
