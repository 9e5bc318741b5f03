/*
 * Finds the latest reminder slot of the current day that is already due while its window is still
 * open. With both a start and an end date the slots are spread over the whole period; otherwise
 * they repeat daily, limited by weekday and by whichever date is set.
 */
#include "missed_reminder.h"

#include "reminder_slots.h"

#include <QTime>

#include <chrono>

namespace reminder_scheduler {

namespace {

std::optional<QDateTime> daily_slot(const ReminderSettings &settings, const QDateTime &now)
{
    const QDate today = now.date();
    // Qt counts Monday as 1, the day index here starts at 0.
    if (!ReminderSettings::is_day_active(settings.days_of_week, today.dayOfWeek() - 1))
        return std::nullopt;
    if (settings.start_date && today < parse_date(*settings.start_date))
        return std::nullopt;
    if (settings.end_date && today > parse_date(*settings.end_date))
        return std::nullopt;
    const QList<Micros> slots = compute_slot_times(settings.start_time, settings.end_time, settings.count);
    if (slots.isEmpty())
        return std::nullopt;
    // The window's end is past every slot (compute_slot_times read it already).
    const QTime end = QTime::fromString(settings.end_time, QStringLiteral("H:mm"));
    // With an end of 18:00, nothing is reported at 18:30, even if a slot passed unnoticed.
    if (end.isValid() && now.time() > end)
        return std::nullopt;
    std::optional<QDateTime> latest;
    for (const Micros slot : slots) {
        // Whole minutes, as the daily jobs fire.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(slot).count();
        const QDateTime at(today, QTime(int(minutes / 60), int(minutes % 60)), Qt::LocalTime);
        // The last match wins without a comparison, so this relies on slots in ascending order.
        if (at <= now)
            latest = at;
    }
    return latest;
}

// Both dates must be set, as they are dereferenced unchecked. Weekdays play no part here.
std::optional<QDateTime> period_slot(const ReminderSettings &settings, const QDateTime &now)
{
    const QList<LocalDateTime> slots = compute_period_slot_datetimes(
        *settings.start_date, settings.start_time, *settings.end_date, settings.end_time, settings.count);
    const QTime end_time = QTime::fromString(settings.end_time, QStringLiteral("H:mm"));
    const QDateTime period_end(parse_date(*settings.end_date), end_time.isValid() ? end_time : QTime(23, 59),
                               Qt::LocalTime);
    if (now > period_end)
        return std::nullopt;
    std::optional<QDateTime> latest;
    for (const LocalDateTime &slot : slots) {
        const QDateTime at = slot.to_qdatetime();
        // Slots of earlier days in the period are not reported.
        if (slot.date == now.date() && at <= now)
            latest = at;
    }
    return latest;
}

} // namespace

std::optional<QDateTime> slot_that_matters(const ReminderSettings &settings, const QDateTime &now)
{
    if (!settings.enabled)
        return std::nullopt;
    // Only ReminderError is turned into "no slot"; other exceptions reach the caller.
    try {
        if (settings.start_date && settings.end_date)
            return period_slot(settings, now);
        return daily_slot(settings, now);
    } catch (const ReminderError &) {
        return std::nullopt; // unreadable stored texts register no jobs either
    }
}

} // namespace reminder_scheduler
