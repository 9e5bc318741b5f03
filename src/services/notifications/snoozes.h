#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// Reminders the user snoozed: until when each item is left alone, and how many reminders
// it had missed, so its escalation goes on from there when the time is up.
//
// They are kept in the preferences file, under the account's user id: reminders run on
// this device, a snooze is an answer to this device's notification, and they must hold
// across a restart without a request to the backend. The signed-in account's snoozes are
// also held in memory (guarded: reminder jobs ask from the scheduler's threads).
namespace snoozes {

struct Snooze
{
    QDateTime until;
    int misses = 0;
};

enum class Length {
    QuarterHour,
    Hour,
    UntilTomorrow, // tomorrow at the reminder window's start
};

// When a snooze of `length` chosen at `now` ends; `window_start` is the reminder settings'
// start time ("HH:MM"; 09:00 when it can't be read).
QDateTime end_of(Length length, const QDateTime &now, const QString &window_start);

// The held snoozes (in memory).
void put(qint64 item_id, const Snooze &snooze);
bool is_snoozed(qint64 item_id, const QDateTime &now);
// Removes and gives the item's snooze.
std::optional<Snooze> take(qint64 item_id);
QHash<qint64, Snooze> all();
void clear();

// The account's stored snoozes that end after `now`; ended ones are removed from the file.
QHash<qint64, Snooze> load(const QString &user_id, const QDateTime &now);
// Stores the held snoozes that end after `now` as the account's. UI thread only (the
// preferences file has one writer at a time).
void save(const QString &user_id, const QDateTime &now);

} // namespace snoozes
