#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

namespace scheduler {

// Runs every `minutes` minutes; the first run is one interval after the job was
// registered or rescheduled.
struct IntervalTrigger
{
    int minutes = 1;
};

// Runs at hour:minute (local time) on the listed weekdays ("mon,wed,fri": lower-case
// three-letter names joined by commas), from the start of `start_date` if given until
// `end` (inclusive) if given.
struct CronTrigger
{
    int hour = 0;
    int minute = 0;
    QString day_of_week = QStringLiteral("mon,tue,wed,thu,fri,sat,sun");
    std::optional<QDate> start_date;
    std::optional<QDateTime> end;
};

// Runs once at the given local date-time.
struct DateTrigger
{
    QDateTime run_date;
};

using Trigger = std::variant<IntervalTrigger, CronTrigger, DateTrigger>;

class TriggerError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// A cron trigger from its text forms: `start_date` "YYYY-MM-DD" and `end`
// "YYYY-MM-DD HH:MM:SS", each empty for "no bound". Throws TriggerError.
CronTrigger cron_trigger(int hour, int minute, const QString &day_of_week, const QString &start_date = {},
                         const QString &end = {});

// Throws TriggerError when the trigger can never be valid (bad minutes, hour, weekday
// name, invalid date-time).
void validate(const Trigger &trigger);

// The first run of a trigger registered at `now`; nothing when it will never run (a
// date in the past, a cron window that has ended).
std::optional<QDateTime> first_run(const Trigger &trigger, const QDateTime &now);

// The run after one that was due at `due` and was handled at `now` (now >= due). Runs
// that fell due while nobody looked are merged into that one: the result is always
// after `now`. Nothing when the trigger is finished.
std::optional<QDateTime> next_run(const Trigger &trigger, const QDateTime &due, const QDateTime &now);

} // namespace scheduler
