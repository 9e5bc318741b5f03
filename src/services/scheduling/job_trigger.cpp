/*
 * Checks triggers and computes their run times from the times passed in; no clock is read and no
 * state is kept between calls. A trigger should pass validate() before first_run() gives its
 * opening run, and next_run() then leads from a handled run to the one after it. Both hand weekday
 * schedules to one day-by-day search, differing only in whether a slot equal to the given time
 * counts.
 */
#include "scheduling/job_trigger.h"

#include <QStringList>
#include <QTime>

#include <array>

namespace scheduler {

namespace {

constexpr std::array<const char *, 7> weekday_names = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Bit 0 Monday ... bit 6 Sunday.
int parse_weekdays(const QString &text)
{
    int mask = 0;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &raw : parts) {
        const QString name = raw.trimmed();
        int bit = -1;
        for (int i = 0; i < 7; ++i) {
            if (name == QLatin1String(weekday_names[static_cast<size_t>(i)]))
                bit = i;
        }
        if (bit < 0)
            throw TriggerError("unknown weekday in \"" + text.toStdString() + "\"");
        mask |= 1 << bit;
    }
    return mask;
}

// For a Monday 09:00 trigger asked on Monday at 10:00, day 0 is rejected as past and day 7 is
// returned.
std::optional<QDateTime> cron_from(const CronTrigger &t, const QDateTime &from, bool inclusive)
{
    const int mask = parse_weekdays(t.day_of_week);
    QDate day = from.date();
    if (t.start_date && *t.start_date > day)
        day = *t.start_date;
    // Eight days always reach every weekday, including today's weekday a week later.
    for (int i = 0; i < 8; ++i, day = day.addDays(1)) {
        if (t.end && day > t.end->date())
            return std::nullopt;
        // Qt numbers Monday as 1, hence the shift by one less.
        if ((mask & (1 << (day.dayOfWeek() - 1))) == 0)
            continue;
        const QDateTime at(day, QTime(t.hour, t.minute), Qt::LocalTime);
        if (inclusive ? at < from : at <= from)
            continue;
        // Later days only give later slots, so the search can end here.
        if (t.end && at > *t.end)
            return std::nullopt;
        return at;
    }
    return std::nullopt;
}

} // namespace

CronTrigger cron_trigger(int hour, int minute, const QString &day_of_week, const QString &start_date,
                         const QString &end)
{
    CronTrigger t;
    t.hour = hour;
    t.minute = minute;
    t.day_of_week = day_of_week;
    if (!start_date.isEmpty()) {
        const QDate d = QDate::fromString(start_date, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            throw TriggerError("invalid start date \"" + start_date.toStdString() + "\"");
        t.start_date = d;
    }
    if (!end.isEmpty()) {
        const QDateTime e = QDateTime::fromString(end, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!e.isValid())
            throw TriggerError("invalid end \"" + end.toStdString() + "\"");
        t.end = QDateTime(e.date(), e.time(), Qt::LocalTime);
    }
    validate(t);
    return t;
}

void validate(const Trigger &trigger)
{
    if (const auto *i = std::get_if<IntervalTrigger>(&trigger)) {
        if (i->minutes < 1)
            throw TriggerError("interval must be at least one minute");
    } else if (const auto *c = std::get_if<CronTrigger>(&trigger)) {
        if (c->hour < 0 || c->hour > 23 || c->minute < 0 || c->minute > 59)
            throw TriggerError("hour or minute out of range");
        parse_weekdays(c->day_of_week);
        if ((c->start_date && !c->start_date->isValid()) || (c->end && !c->end->isValid()))
            throw TriggerError("invalid date bound");
    } else if (!std::get<DateTrigger>(trigger).run_date.isValid()) {
        throw TriggerError("invalid run date");
    }
}

std::optional<QDateTime> first_run(const Trigger &trigger, const QDateTime &now)
{
    if (const auto *i = std::get_if<IntervalTrigger>(&trigger))
        return now.addSecs(qint64(i->minutes) * 60);
    if (const auto *c = std::get_if<CronTrigger>(&trigger))
        return cron_from(*c, now, true);
    // A one-shot time that has already passed when registered is skipped.
    const QDateTime &at = std::get<DateTrigger>(trigger).run_date;
    if (at < now)
        return std::nullopt;
    return at;
}

std::optional<QDateTime> next_run(const Trigger &trigger, const QDateTime &due, const QDateTime &now)
{
    if (const auto *i = std::get_if<IntervalTrigger>(&trigger)) {
        const qint64 step = qint64(i->minutes) * 60 * 1000;
        // Whole steps are added to `due`, so runs keep their rhythm. With a 10-minute step due at
        // 10:00 and handled at 10:25, 25 / 10 + 1 = 3 steps give 10:30; handled at exactly 10:10,
        // the result is 10:20. A `now` before `due` counts as no delay.
        const qint64 late = std::max<qint64>(0, due.msecsTo(now));
        return due.addMSecs((late / step + 1) * step);
    }
    if (const auto *c = std::get_if<CronTrigger>(&trigger))
        return cron_from(*c, now, false);
    return std::nullopt;
}

} // namespace scheduler
