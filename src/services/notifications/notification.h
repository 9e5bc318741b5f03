#pragma once

#include "notification_availability.h"

#include <QList>
#include <QObject>
#include <QString>

namespace scheduler {
class Scheduler;
}

// Desktop notifications, and the cycle that repeats one about a roadmap item with
// growing urgency until the item is acknowledged (marked done).
//
// The pending table (item id → its repeat job id) and the miss counts (repeats fired
// since the first notification) are process-wide, start empty, are never saved, and
// are guarded by one lock. Sends and scheduler calls happen outside that lock.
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

// 1 for up to 3 misses, 2 for 4 to 6, 3 beyond.
int escalation_tier(int miss_count);
// The base interval divided for the tier (rounding down), never under a minute.
int tier_interval_minutes(int base_minutes, int tier);
// "notif_" + item id.
QString job_id(qint64 item_id);

// Notifies now and repeats on `scheduler` until acknowledge(). Does nothing (sends
// nothing, resets nothing) for an item that is already pending. Throws when the repeat
// job cannot be registered; the item is then not pending.
void fire_until_ack(qint64 item_id, const QString &title, const QString &message, int repeat_minutes,
                    scheduler::Scheduler &scheduler);
void fire_until_ack(qint64 item_id, const QString &title, const QString &message, scheduler::Scheduler &scheduler);

// Stops the item's repeats and forgets its miss count; nothing for an item that is not
// pending. Never throws.
void acknowledge(qint64 item_id, scheduler::Scheduler &scheduler);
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

} // namespace notification
