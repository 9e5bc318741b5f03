#pragma once

#include "models/reminder_settings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace scheduler {
class Scheduler;
}

// Turns the user's reminder settings into jobs on the scheduler: a weekday job per
// daily slot ("reminder_0", "reminder_1", ...) or, when both dates are set, a one-shot
// job per slot of the whole period. Every reminder job starts a notification cycle
// about the earliest item not done yet, across all topics.
//
// All arithmetic is on local wall-clock date-times, to the microsecond, without any
// time-zone adjustment.
namespace reminder_scheduler {

inline constexpr char JOB_PREFIX[] = "reminder_";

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
// "≈ every 1h 43m" (spacing span / count, rounded to the minute), or empty text when
// there are no slots or a text can't be read. Not translated.
QString interval_label(const QString &start, const QString &end, int count);

// The same over the span from start date + time to end date + time.
QList<LocalDateTime> compute_period_slot_datetimes(const QString &start_date, const QString &start_time,
                                                   const QString &end_date, const QString &end_time,
                                                   int count);
QString period_interval_label(const QString &start_date, const QString &start_time,
                              const QString &end_date, const QString &end_time, int count);

// "mon,wed,fri" for the set bits of a days mask (bit 0 Monday), in week order.
QString weekday_list(int days_of_week);

// Removes every job whose id begins with "reminder_"; failures are ignored.
void unschedule_reminders(scheduler::Scheduler &scheduler);
void unschedule_reminders();
// Replaces every reminder job with those of `settings`. The old jobs are removed first
// in every case; a time or date that can't be read then throws ReminderError.
void schedule_reminders(const ReminderSettings &settings, scheduler::Scheduler &scheduler);
void schedule_reminders(const ReminderSettings &settings);
// Loads the user's settings and schedules them; does nothing at all when there are
// none. Repository failures propagate.
void start_reminder_schedule(scheduler::Scheduler &scheduler);
void start_reminder_schedule();

// The body of every reminder job: notifies about the earliest item not done (item
// order, then id, over all topics), unless every item is done or its topic is gone.
void remind_next_item(scheduler::Scheduler &scheduler);

} // namespace reminder_scheduler
