#pragma once

#include "reminder_settings.h"
#include "reminder_slots.h"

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
namespace reminder_scheduler {

inline constexpr char JOB_PREFIX[] = "reminder_";

// Removes every job whose id begins with "reminder_"; failures are ignored.
void unschedule_reminders(scheduler::Scheduler &scheduler);
void unschedule_reminders();
// Replaces every reminder job with those of `settings`. The old jobs are removed first
// in every case; a time or date that can't be read then throws ReminderError.
void schedule_reminders(const ReminderSettings &settings, scheduler::Scheduler &scheduler);
void schedule_reminders(const ReminderSettings &settings);

// The body of every reminder job: notifies about the earliest item not done (item
// order, then id, over all topics) and not snoozed, unless there is none or its topic is
// gone. With every item done, it brings the reviews due (notification::remind_reviews).
void remind_next_item(scheduler::Scheduler &scheduler);

// Snoozes: one one-shot job per item, "snooze_" + item id, at the snooze's end. Its body
// takes the item's held snooze and, when the item is still there and not done, starts its
// reminders again at the escalation the snooze kept. Without a held snooze it does nothing.
inline constexpr char SNOOZE_JOB_PREFIX[] = "snooze_";
// Ends the item's reminder cycle now and holds a snooze for it until `until`.
void snooze_item(qint64 item_id, const QDateTime &until, scheduler::Scheduler &scheduler);
// Registers the jobs of snoozes already held (those loaded at sign-in).
void schedule_snooze_ends(scheduler::Scheduler &scheduler);
// Removes every snooze job and forgets the held snoozes (sign-out).
void forget_snoozes(scheduler::Scheduler &scheduler);

// After the machine was off (the program started at login): the next registration of
// enabled settings adds a one-shot job, CATCH_UP_JOB, a second later, that reminds once
// when a slot of today passed meanwhile and still matters (slot_that_matters), and
// never again in this run. The slots missed are not each fired.
inline constexpr char CATCH_UP_JOB[] = "reminder_catch_up";
void catch_up_once();

} // namespace reminder_scheduler
