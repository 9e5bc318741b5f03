/*
 * Works out study progress from items, log entries and sessions by first reducing them to minutes
 * per calendar day. The projection and the streak then read those daily totals against a budget
 * and a weekday mask, and today's list is filled from what is left of the budget. Weekday masks
 * are normalised wherever they are used, so callers may pass a stored value as it is. No state is
 * kept between calls.
 */
#include "pace.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace pace {

namespace {

// Bits above Sunday are dropped and an empty mask becomes every day, so the result is never 0. The
// search for the next study day and the division by study days per week both depend on that.
int effective_mask(int mask)
{
    mask &= EVERY_DAY;
    return mask == 0 ? EVERY_DAY : mask;
}

int days_per_week(int mask)
{
    int count = 0;
    for (int bit = 0; bit < 7; ++bit)
        count += (mask >> bit) & 1;
    return count;
}

} // namespace

int study_mask(const std::optional<ReminderSettings> &settings)
{
    return settings ? effective_mask(settings->days_of_week) : EVERY_DAY;
}

bool is_study_day(const QDate &day, int mask)
{
    // Qt numbers Monday as 1, hence the shift by one less. `day` must be a valid date.
    return (effective_mask(mask) >> (day.dayOfWeek() - 1)) & 1;
}

int study_days_between(const QDate &from, const QDate &to, int mask)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    mask = effective_mask(mask);
    // Whole weeks are multiplied and only the rest is walked. Monday to Wednesday of the next week
    // with Monday to Friday set: 10 days, one week of 5 plus 3, so 8.
    const qint64 span = from.daysTo(to) + 1;
    // Any seven consecutive days hold each weekday once.
    qint64 count = (span / 7) * days_per_week(mask);
    for (QDate day = from.addDays((span / 7) * 7); day <= to; day = day.addDays(1))
        count += is_study_day(day, mask) ? 1 : 0;
    return int(count);
}

QDate next_study_day(const QDate &day, int mask)
{
    QDate next = day;
    // Ends after six steps at most, since at least one weekday is set.
    while (!is_study_day(next, mask))
        next = next.addDays(1);
    return next;
}

QDate log_day(const QString &date_read)
{
    // The first ten characters hold the date; text that can't be read gives an invalid date, which
    // callers have to check.
    return QDate::fromString(date_read.left(10), Qt::ISODate);
}

namespace {

// Each done item's counted day: the latest day it was logged.
QHash<qint64, QDate> counted_days(const QList<RoadmapItem> &items, const QList<Progress> &log)
{
    QHash<qint64, QDate> latest;
    for (const Progress &entry : log) {
        const QDate day = log_day(entry.date_read);
        if (!day.isValid())
            continue;
        // A new entry starts as an invalid date, which stands for no day known yet.
        QDate &known = latest[entry.item_id];
        if (!known.isValid() || known < day)
            known = day;
    }
    QHash<qint64, QDate> counted;
    // Going through the items drops log entries of steps that are unknown or no longer done.
    for (const RoadmapItem &item : items) {
        if (!item.id || !item.is_done)
            continue;
        const auto found = latest.constFind(*item.id);
        if (found != latest.constEnd())
            counted.insert(*item.id, *found);
    }
    return counted;
}

} // namespace

QDate session_day(const QString &started_at)
{
    // A bare date is taken as it stands. A time stamp is moved to local time first, which can
    // change the day: 23:30 UTC is already the next day at UTC+1.
    if (started_at.size() == 10)
        return QDate::fromString(started_at, Qt::ISODate);
    QDateTime at = QDateTime::fromString(started_at, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(started_at, Qt::ISODate);
    return at.isValid() ? at.toLocalTime().date() : QDate();
}

QMap<QDate, int> minutes_by_day(const QList<RoadmapItem> &items, const QList<Progress> &log,
                                const QList<StudySession> &sessions)
{
    const QHash<qint64, QDate> counted = counted_days(items, log);
    QSet<qint64> known;
    for (const RoadmapItem &item : items) {
        if (item.id)
            known.insert(*item.id);
    }
    QMap<QDate, int> by_day;
    QSet<qint64> timed; // steps whose logged minutes stand in for their estimate
    for (const StudySession &session : sessions) {
        if (!known.contains(session.item_id))
            continue;
        // Marked before the day is read, so a session whose start can't be read adds no minutes
        // but still keeps the estimate from being counted.
        timed.insert(session.item_id);
        const QDate day = session_day(session.started_at);
        if (day.isValid())
            by_day[day] += qMax(0, session.minutes);
    }
    for (const RoadmapItem &item : items) {
        if (!item.id || timed.contains(*item.id))
            continue;
        const auto found = counted.constFind(*item.id);
        if (found != counted.constEnd())
            by_day[*found] += qMax(0, item.estimated_minutes);
    }
    return by_day;
}

QSet<qint64> items_done_on(const QList<RoadmapItem> &items, const QList<Progress> &log, const QDate &day)
{
    QSet<qint64> ids;
    const QHash<qint64, QDate> counted = counted_days(items, log);
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
        if (it.value() == day)
            ids.insert(it.key());
    }
    return ids;
}

QMap<QDate, int> steps_done_by_day(const QList<RoadmapItem> &items, const QList<Progress> &log)
{
    QMap<QDate, int> by_day;
    const QHash<qint64, QDate> counted = counted_days(items, log);
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it)
        ++by_day[it.value()];
    return by_day;
}

int minutes_between(const QMap<QDate, int> &by_day, const QDate &from, const QDate &to)
{
    int total = 0;
    // The map is sorted by day, so the sum starts at the first day not before `from` and stops at
    // the first one past `to`.
    for (auto it = by_day.lowerBound(from); it != by_day.constEnd() && it.key() <= to; ++it)
        total += it.value();
    return total;
}

Projection project(const QList<RoadmapItem> &topic_items, const QMap<QDate, int> &topic_minutes,
                   const std::optional<Budget> &budget, int mask, const QDate &today)
{
    Projection result;
    for (const RoadmapItem &item : topic_items) {
        if (!item.is_done)
            result.remaining_minutes += qMax(0, item.estimated_minutes);
    }
    // Without a budget only the remaining minutes are filled in, and the status stays NoBudget.
    if (!budget || budget->minutes <= 0)
        return result;

    const int per_day = budget->minutes;
    const QDate start = budget->start.isValid() ? budget->start : today;
    result.planned = per_day * study_days_between(start, today, mask);
    result.done = minutes_between(topic_minutes, start, today);
    // Positive when behind, negative when ahead. A start after today leaves both sums at 0.
    const int gap = result.planned - result.done;
    // Today's budget is owed only once the day is over: what is still open of it does not
    // put the user behind in the morning.
    const int open_today =
        start <= today && is_study_day(today, mask) ? qMax(0, per_day - topic_minutes.value(today)) : 0;
    // With 60 a day, 300 planned, 170 done and 20 of it today, the gap is 130 and 40 is still
    // open: 90 is left, so behind by 1 day. With 430 done instead, the surplus of 130 means ahead
    // by 2.
    if (gap - open_today >= per_day) {
        result.status = Status::Behind;
        result.days = (gap - open_today) / per_day;
    } else if (-gap >= per_day) {
        result.status = Status::Ahead;
        result.days = -gap / per_day;
    } else {
        result.status = Status::OnTrack;
    }

    if (result.remaining_minutes == 0)
        return result;
    // Rounded up: 130 minutes at 60 a day take 3 days.
    result.days_left = (result.remaining_minutes + per_day - 1) / per_day;
    const bool today_open = is_study_day(today, mask) && topic_minutes.value(today) < per_day;
    const QDate first = today_open ? today : next_study_day(today.addDays(1), mask);
    // From one study day, seven days on is the same weekday with a full week's study days between.
    const int week = days_per_week(effective_mask(mask));
    // The first day is already one of the days needed. For 8 days from a Monday, studying Monday
    // to Friday, 7 are still to place: one jump of a week uses 5, and two steps more end on
    // Wednesday. `first` must be a study day for the jump to hold.
    int still = result.days_left - 1;
    QDate day = first.addDays(qint64(still / week) * 7);
    still %= week;
    while (still > 0) {
        day = next_study_day(day.addDays(1), mask);
        --still;
    }
    result.finish = day;
    return result;
}

int streak(const QMap<QDate, int> &minutes, int daily_total, int mask, const QDate &today)
{
    if (daily_total <= 0 || minutes.isEmpty())
        return 0;
    const QDate earliest = minutes.firstKey();
    int count = 0;
    // Days missing from the map count as 0 minutes, and the walk ends at the earliest recorded
    // day.
    for (QDate day = today; day >= earliest; day = day.addDays(-1)) {
        if (!is_study_day(day, mask))
            continue;
        if (minutes.value(day) >= daily_total)
            ++count;
        else if (day != today)
            break;
    }
    return count;
}

QList<RoadmapItem> today_items(const QList<RoadmapItem> &topic_items, const QSet<qint64> &done_today,
                               int budget_minutes, int minutes_done_today)
{
    QSet<qint64> chosen;
    // Nothing new is chosen once today's minutes reach the budget.
    int left = budget_minutes - minutes_done_today;
    bool first = true;
    for (const RoadmapItem &item : topic_items) {
        if (left <= 0)
            break;
        if (item.is_done || !item.id)
            continue;
        const int minutes = qMax(0, item.estimated_minutes);
        // The walk stops at the first step that doesn't fit and does not look for a shorter one
        // later: with 60 left and steps of 40, 30 and 10, only the 40 is chosen.
        if (minutes > left && !first)
            break;
        chosen.insert(*item.id);
        left -= minutes;
        first = false;
    }
    QList<RoadmapItem> shown;
    // A second pass over the items puts finished and chosen steps in their shared order.
    for (const RoadmapItem &item : topic_items) {
        if (item.id && (chosen.contains(*item.id) || (item.is_done && done_today.contains(*item.id))))
            shown.append(item);
    }
    return shown;
}

int shade(int minutes, int daily_total)
{
    if (minutes <= 0)
        return 0;
    const int full = daily_total > 0 ? daily_total : 120;
    if (minutes >= full)
        return 4;
    // Here `minutes` is below `full`, so the result is 1 to 3: of 60, 19 gives 1, 20 gives 2 and
    // 59 gives 3.
    return 1 + (3 * minutes) / full;
}

} // namespace pace
