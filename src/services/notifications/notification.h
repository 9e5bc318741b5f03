#pragma once

#include "notification_availability.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace scheduler {
class Scheduler;
}

// Desktop notifications, and the cycle that repeats one about a roadmap item with
// growing urgency until the item is acknowledged (marked done).
//
// The pending table (item id → its repeat job id), the miss counts (repeats fired
// since the first notification) and the notifications on screen (their id → the item,
// the account and the cycle they were sent for) are process-wide, start empty, are never
// saved, and are guarded by one lock. Sends and scheduler calls happen outside that lock.
//
// Each repeat takes the place of the item's previous notification on the screen, so only
// the latest one can be acted on. Where the server shows buttons, a reminder offers Mark
// done and Snooze, and a click on its body opens the item; those requests come out of
// action_requests() on the thread the server's signals arrive on (the UI thread).
namespace notification {

inline constexpr int FIRES_BEFORE_TIER_2 = 3;
inline constexpr int FIRES_BEFORE_TIER_3 = 6;
inline constexpr int TIER_2_INTERVAL_DIVISOR = 2;
inline constexpr int TIER_3_INTERVAL_DIVISOR = 4;
inline constexpr int MIN_REPEAT_MINUTES = 1;
inline constexpr int DEFAULT_REPEAT_MINUTES = 5;
// The application name every ordinary notification carries (not translated).
inline constexpr char APP_NAME_LITERAL[] = "Trailwright";

// Hands a notification to the desktop; on Linux falls back to `notify-send` when the
// desktop facility fails. True when it was handed over. Never throws.
bool send_notification(const QString &title, const QString &message);

// Sends one real notification to find out whether delivery works. Never throws.
NotificationAvailability check_availability();
// The same answer without showing anything: the server's name and capabilities decide,
// and where asking it fails, whether `notify-send` is there to fall back on. Never throws.
NotificationAvailability check_availability_quietly();
// The probe at start: quiet where the desktop's server can be asked; a real send on
// Windows and macOS, whose first notification is what asks the user for permission.
NotificationAvailability check_at_start();

// What a person asked of a reminder from its notification.
struct ReminderAction
{
    enum class Kind {
        Open, // a click on the body (or on the tray's balloon)
        MarkDone,
        SnoozeQuarterHour,
        SnoozeHour,
        SnoozeUntilTomorrow,
        ReviewNow, // opens the review screen; about no item in particular
    };
    qint64 item_id = 0;
    // The account that was signed in when the reminder was sent.
    QString owner;
    Kind kind = Kind::Open;
};

// The action keys a reminder's notification uses ("default" is the body).
inline constexpr char ACTION_OPEN[] = "default";
inline constexpr char ACTION_DONE[] = "done";
inline constexpr char ACTION_SNOOZE_15M[] = "snooze-15m";
inline constexpr char ACTION_SNOOZE_1H[] = "snooze-1h";
inline constexpr char ACTION_SNOOZE_TOMORROW[] = "snooze-tomorrow";
inline constexpr char ACTION_REVIEW[] = "review";

// The buttons a reminder offers a server with these capabilities and this name, as key
// and label pairs (labels translated): none without "actions"; one Snooze (an hour) where
// the server shows few buttons, else the three snoozes. While steps are due for review,
// Review now comes after Mark done.
QStringList reminder_actions(const QStringList &capabilities, const QString &server_name, bool reviews_due = false);

// How many steps the signed-in account has due for review today: the reminders sent
// from now on offer Review now while there are any.
void set_reviews_due(int count);
int reviews_due();

// Once every step is done, a reminder slot brings the reviews due instead: one
// notification ("N to review today"), not repeated; a click on it or its Review now
// button opens the review screen. Nothing when no review is due. Never throws.
void remind_reviews();

// The account the reminders sent from now on belong to (empty: nobody signed in).
void set_owner(const QString &user_id);

// The server's signals about a notification: an action was invoked on it, it was closed.
// Ours are turned into action_requests(); anyone else's are not our business. An action on
// a reminder whose cycle has ended (the item was acknowledged or snoozed since) is dropped
// with a line in the log, except a click on its body, which still opens the item, and
// Review now, which concerns no item.
void handle_action(uint notification_id, const QString &key);
void handle_closed(uint notification_id);

// 1 for up to 3 misses, 2 for 4 to 6, 3 beyond.
int escalation_tier(int miss_count);
// The base interval divided for the tier (rounding down), never under a minute.
int tier_interval_minutes(int base_minutes, int tier);
// "notif_" + item id.
QString job_id(qint64 item_id);

// Notifies now and repeats on `scheduler` until acknowledge(). Does nothing (sends
// nothing, resets nothing) for an item that is already pending. Throws when the repeat
// job cannot be registered; the item is then not pending.
// `starting_misses` carries the escalation of a cycle that was interrupted (a snooze): the
// first notification and the pace start at that count's tier.
void fire_until_ack(qint64 item_id, const QString &title, const QString &message, int repeat_minutes,
                    scheduler::Scheduler &scheduler, int starting_misses = 0);
void fire_until_ack(qint64 item_id, const QString &title, const QString &message, scheduler::Scheduler &scheduler);

// Stops the item's repeats and forgets its miss count; nothing for an item that is not
// pending. Never throws.
void acknowledge(qint64 item_id, scheduler::Scheduler &scheduler);
// Ends the item's cycle as acknowledge does, for a snooze: gives the miss count it had
// (nothing when it was not pending), so the cycle can go on from there later.
std::optional<int> end_cycle_for_snooze(qint64 item_id, scheduler::Scheduler &scheduler);
// Acknowledges every pending item.
void clear_all(scheduler::Scheduler &scheduler);
bool is_pending(qint64 item_id);
// A snapshot of the pending item ids.
QList<qint64> pending_ids();

// Emits `changed` whenever items become pending or stop being pending, on the thread that
// changed them: receivers on the UI thread get it at once from there, queued otherwise.
class PendingChanged final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};
PendingChanged *pending_changed();

// Emits what a person asked of a reminder (see handle_action).
class ActionRequests final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void requested(const notification::ReminderAction &action);
};
ActionRequests *action_requests();

} // namespace notification

Q_DECLARE_METATYPE(notification::ReminderAction)
