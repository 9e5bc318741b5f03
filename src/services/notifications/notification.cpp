#include "notifications/notification.h"

#include "locale_service.h"
#include "log.h"
#include "notifications/notification_facility.h"
#include "scheduling/scheduler.h"
#include "string_keys.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <exception>

namespace notification {

namespace {

struct PendingEntry
{
    QString job_id; // empty while the cycle is being set up
    quint64 cycle = 0;
};

// The pending table and the miss counts, under one lock.
struct State
{
    QMutex mutex;
    QHash<qint64, PendingEntry> pending;
    QHash<qint64, int> misses;
    quint64 last_cycle = 0;
};

State &state()
{
    static State s;
    return s;
}

QString platform_name()
{
    return QSysInfo::kernelType();
}

// Starts `notify-send` with an argument list (never through a shell). "--" ends its
// options so that a title beginning with a dash is shown, not parsed as an option.
// Its exit status is not examined: a started process counts as delivered.
[[maybe_unused]] bool run_notify_send(const QString &title, const QString &message)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (program.isEmpty()) {
        qCWarning(lc_notifications, "notify-send fallback failed: %s", "notify-send was not found on PATH");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--"), title, message});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        qCWarning(lc_notifications, "notify-send fallback failed: %s", qUtf8Printable(process.errorString()));
        return false;
    }
    return true;
}

SendResult send_safely(const QString &app_name, const QString &title, const QString &message)
{
    try {
        return facility()->send(app_name, title, message);
    } catch (const std::exception &e) {
        return SendResult::failed(QString::fromUtf8(e.what()));
    } catch (...) {
        return SendResult::failed(QStringLiteral("unknown error"));
    }
}

// One repeat of an item's cycle: the job body of "notif_<id>".
void repeat(qint64 item_id, const QString &title, const QString &message, int base_minutes,
            scheduler::Scheduler *scheduler)
{
    int previous_tier = 0;
    int tier = 0;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        if (!s.pending.contains(item_id))
            return;
        int &count = s.misses[item_id];
        previous_tier = escalation_tier(count);
        ++count;
        tier = escalation_tier(count);
    }
    const QString text = tier >= 2 ? locale_service::tr(strings::NOTIFICATION_URGENT_PREFIX) + message : message;
    send_notification(title, text);
    if (tier != previous_tier) {
        try {
            scheduler->reschedule_job(job_id(item_id),
                                      scheduler::IntervalTrigger{tier_interval_minutes(base_minutes, tier)});
        } catch (const scheduler::JobLookupError &) {
            // Acknowledged while this repeat was under way: the job is gone, as it should be.
            qCInfo(lc_notifications, "The repeats of item %lld ended before their pace changed.",
                   static_cast<long long>(item_id));
        }
    }
}

} // namespace

bool send_notification(const QString &title, const QString &message)
{
    try {
        const SendResult result = send_safely(QString::fromLatin1(APP_NAME_LITERAL), title, message);
        if (result.status == SendResult::Status::Sent)
            return true;
        qCWarning(lc_notifications, "notification send failed on %s: %s", qUtf8Printable(platform_name()),
                  qUtf8Printable(result.error));
#ifdef Q_OS_LINUX
        return run_notify_send(title, message);
#else
        return false;
#endif
    } catch (...) {
        qCWarning(lc_notifications, "notification send failed on %s: %s", qUtf8Printable(platform_name()),
                  logging::what().constData());
        return false;
    }
}

NotificationAvailability check_availability()
{
    try {
        if (!facility()->is_available())
            return NotificationAvailability::MISSING_DEPENDENCY;
        const QString app_name = locale_service::tr(strings::APP_NAME);
        const QString body = locale_service::tr(strings::NOTIF_TEST_BODY);
        // Always a real send: on some systems the first one is what asks the user for
        // permission.
        const SendResult result = send_safely(app_name, app_name, body);
        if (result.status == SendResult::Status::Sent)
            return NotificationAvailability::OK;
        if (result.status == SendResult::Status::NotImplemented)
            return NotificationAvailability::MISSING_DEPENDENCY;
        qCWarning(lc_notifications, "notification availability probe failed on %s: %s", qUtf8Printable(platform_name()),
                  qUtf8Printable(result.error));
#ifdef Q_OS_LINUX
        if (run_notify_send(app_name, body))
            return NotificationAvailability::OK;
#endif
        return NotificationAvailability::SEND_FAILED;
    } catch (...) {
        qCWarning(lc_notifications, "notification availability probe failed on %s: %s", qUtf8Printable(platform_name()),
                  logging::what().constData());
        return NotificationAvailability::SEND_FAILED;
    }
}

int escalation_tier(int miss_count)
{
    if (miss_count > FIRES_BEFORE_TIER_3)
        return 3;
    if (miss_count > FIRES_BEFORE_TIER_2)
        return 2;
    return 1;
}

int tier_interval_minutes(int base_minutes, int tier)
{
    int divisor = 1;
    if (tier == 2)
        divisor = TIER_2_INTERVAL_DIVISOR;
    else if (tier >= 3)
        divisor = TIER_3_INTERVAL_DIVISOR;
    return std::max(MIN_REPEAT_MINUTES, base_minutes / divisor);
}

QString job_id(qint64 item_id)
{
    return QStringLiteral("notif_") + QString::number(item_id);
}

void fire_until_ack(qint64 item_id, const QString &title, const QString &message, int repeat_minutes,
                    scheduler::Scheduler &scheduler)
{
    State &s = state();
    quint64 cycle = 0;
    {
        // Check and reserve in one step: simultaneous calls start one cycle only.
        QMutexLocker lock(&s.mutex);
        if (s.pending.contains(item_id))
            return;
        cycle = ++s.last_cycle;
        s.pending.insert(item_id, PendingEntry{QString(), cycle});
    }
    Q_EMIT pending_changed()->changed();
    send_notification(title, message);
    {
        QMutexLocker lock(&s.mutex);
        if (s.pending.value(item_id).cycle == cycle)
            s.misses.insert(item_id, 0);
    }
    const QString id = job_id(item_id);
    const int base = std::max(MIN_REPEAT_MINUTES, repeat_minutes);
    try {
        scheduler.add_job(id, scheduler::IntervalTrigger{base}, [item_id, title, message, base, sched = &scheduler] {
            repeat(item_id, title, message, base, sched);
        });
    } catch (...) {
        bool removed = false;
        {
            QMutexLocker lock(&s.mutex);
            if (s.pending.value(item_id).cycle == cycle) {
                s.pending.remove(item_id);
                s.misses.remove(item_id);
                removed = true;
            }
        }
        if (removed)
            Q_EMIT pending_changed()->changed();
        throw;
    }
    bool acknowledged_meanwhile = false;
    {
        QMutexLocker lock(&s.mutex);
        const auto it = s.pending.find(item_id);
        if (it != s.pending.end() && it->cycle == cycle)
            it->job_id = id;
        else
            acknowledged_meanwhile = it == s.pending.end();
    }
    // The item was acknowledged while its job was being registered: that job must not
    // repeat for ever on an item nobody waits for.
    if (acknowledged_meanwhile) {
        try {
            scheduler.remove_job(id);
        } catch (const scheduler::JobLookupError &) {
            qCInfo(lc_notifications, "The repeats of item %lld were already gone.", static_cast<long long>(item_id));
        }
    }
}

void fire_until_ack(qint64 item_id, const QString &title, const QString &message, scheduler::Scheduler &scheduler)
{
    fire_until_ack(item_id, title, message, DEFAULT_REPEAT_MINUTES, scheduler);
}

namespace {

// Forgets the item and stops its repeats; false when it was not pending.
bool forget(qint64 item_id, scheduler::Scheduler &scheduler)
{
    bool was_pending = false;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        was_pending = s.pending.remove(item_id) > 0;
        s.misses.remove(item_id);
    }
    if (!was_pending)
        return false;
    try {
        scheduler.remove_job(job_id(item_id));
    } catch (const scheduler::JobLookupError &) {
        // The pending entry is gone, which is what counts.
        qCInfo(lc_notifications, "The repeats of item %lld were already gone.", static_cast<long long>(item_id));
    }
    return true;
}

} // namespace

void acknowledge(qint64 item_id, scheduler::Scheduler &scheduler)
{
    if (forget(item_id, scheduler))
        Q_EMIT pending_changed()->changed();
}

void clear_all(scheduler::Scheduler &scheduler)
{
    bool any = false;
    for (const qint64 id : pending_ids())
        any = forget(id, scheduler) || any;
    if (any)
        Q_EMIT pending_changed()->changed();
}

PendingChanged *pending_changed()
{
    // Never destroyed: receivers may disconnect from it during static destruction.
    static PendingChanged *instance = new PendingChanged;
    return instance;
}

bool is_pending(qint64 item_id)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.pending.contains(item_id);
}

QList<qint64> pending_ids()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    QList<qint64> ids = s.pending.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace notification
