#pragma once

#include "reminder_settings.h"

#include <QDateTime>

#include <optional>

// Which of the reminders that fell due while the program was not running still matters.
// Pure: the caller gives the time.
namespace reminder_scheduler {

// The latest reminder slot of `now`'s day that is not later than `now`, while that
// day's reminders still run: daily slots (to the minute, as they fire) on an active
// weekday inside the date bounds, until the day's window ends; period slots until the
// period ends. Nothing when reminders are off, when no slot of today has passed, when
// the day's window is over, or when a stored time or date can't be read. Earlier days'
// reminders never matter now: the next one comes at its own time.
std::optional<QDateTime> slot_that_matters(const ReminderSettings &settings, const QDateTime &now);

} // namespace reminder_scheduler
