/*
 * Keeps snoozes in a mutex-guarded table in memory and converts them to and from one JSON object
 * per user in the preferences. The two sides meet only in save, which writes a copy of the table;
 * load returns what it read without filling the table, so the caller has to put each entry. A
 * snooze whose end equals now already counts as over.
 */
#include "notifications/snoozes.h"

#include "prefs.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>

namespace snoozes {

namespace {

struct Held
{
    QMutex mutex;
    QHash<qint64, Snooze> snoozes;
};

Held &held()
{
    static Held h;
    return h;
}

QJsonObject to_json(const QHash<qint64, Snooze> &snoozes, const QDateTime &now)
{
    QJsonObject object;
    for (auto it = snoozes.cbegin(); it != snoozes.cend(); ++it) {
        // Ended snoozes stay in memory until take or clear, so they are filtered out here.
        if (it->until <= now)
            continue;
        // JSON keys must be strings, hence the id as decimal text. ISODate drops milliseconds, so
        // a reloaded snooze can end up to a second early.
        object.insert(QString::number(it.key()),
                      QJsonObject{{QStringLiteral("until"), it->until.toUTC().toString(Qt::ISODate)},
                                  {QStringLiteral("misses"), it->misses}});
    }
    return object;
}

void store(const QString &user_id, const QJsonObject &snoozes)
{
    prefs::set(prefs::REMINDER_SNOOZES, user_id, snoozes);
}

} // namespace

QDateTime end_of(Length length, const QDateTime &now, const QString &window_start)
{
    switch (length) {
    case Length::QuarterHour:
        return now.addSecs(15 * 60);
    case Length::Hour:
        return now.addSecs(60 * 60);
    case Length::UntilTomorrow:
        break;
    }
    QTime start = QTime::fromString(window_start.trimmed(), QStringLiteral("H:mm"));
    if (!start.isValid())
        start = QTime(9, 0);
    // Counts calendar days: chosen at 00:30 on the 5th with a 09:00 start, it ends on the 6th at
    // 09:00.
    return QDateTime(now.date().addDays(1), start, now.timeSpec());
}

void put(qint64 item_id, const Snooze &snooze)
{
    QMutexLocker lock(&held().mutex);
    held().snoozes.insert(item_id, snooze);
}

bool is_snoozed(qint64 item_id, const QDateTime &now)
{
    QMutexLocker lock(&held().mutex);
    const auto it = held().snoozes.constFind(item_id);
    return it != held().snoozes.cend() && it->until > now;
}

// Lookup and removal share one lock, so two threads can't both get the same snooze.
std::optional<Snooze> take(qint64 item_id)
{
    QMutexLocker lock(&held().mutex);
    const auto it = held().snoozes.find(item_id);
    if (it == held().snoozes.end())
        return std::nullopt;
    const Snooze snooze = *it;
    held().snoozes.erase(it);
    return snooze;
}

QHash<qint64, Snooze> all()
{
    QMutexLocker lock(&held().mutex);
    return held().snoozes;
}

void clear()
{
    QMutexLocker lock(&held().mutex);
    held().snoozes.clear();
}

QHash<qint64, Snooze> load(const QString &user_id, const QDateTime &now)
{
    const QJsonObject stored = prefs::get(prefs::REMINDER_SNOOZES, user_id);
    QHash<qint64, Snooze> live;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        bool ok = false;
        const qint64 item_id = it.key().toLongLong(&ok);
        const QJsonObject entry = it.value().toObject();
        const QDateTime until = QDateTime::fromString(entry.value(QStringLiteral("until")).toString(), Qt::ISODate);
        if (ok && until.isValid() && until > now)
            live.insert(item_id, Snooze{until, entry.value(QStringLiteral("misses")).toInt()});
    }
    // Sizes differ when an entry was dropped as ended or unreadable; otherwise nothing is written.
    if (live.size() != stored.size())
        store(user_id, to_json(live, now));
    return live;
}

void save(const QString &user_id, const QDateTime &now)
{
    if (user_id.isEmpty())
        return;
    store(user_id, to_json(all(), now));
}

} // namespace snoozes
