/*
 * Shows reminders on the desktop and repeats them, more and more urgently, until someone answers.
 * fire_until_ack() opens a numbered cycle for an item, sends the first notice and registers a
 * scheduler job; the job runs repeat(), which counts a miss and sends again through
 * send_reminder(). Clicks and closings come back by notification id through handle_action() and
 * handle_closed(), which look up the item it was sent for. One mutex guards the shared State; it
 * is released before sending, touching the scheduler or emitting a signal, so each path checks the
 * cycle number again afterwards.
 */
#include "notifications/notification.h"

#include "locale_service.h"
#include "log.h"
#include "notifications/notification_facility.h"
#include "scheduling/scheduler.h"
#include "string_keys.h"

#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <exception>

namespace notification {

namespace {

// An item is pending exactly as long as it has an entry here. The cycle number tells this round of
// reminders from an earlier one of the same item.
struct PendingEntry
{
    QString job_id; // empty while the cycle is being set up
    quint64 cycle = 0;
    uint notice_id = 0; // the item's notification on screen, which the next one replaces
};

// A notification of ours on the screen.
// The item a notification about the reviews due stands for: no item has this id.
constexpr qint64 REVIEWS_ITEM = 0;

// What a click needs to become a request. The owner and cycle are those of the time of sending, so
// a later change of account or a new cycle does not alter what an old notification stands for.
struct Shown
{
    qint64 item_id = 0;
    QString owner;
    quint64 cycle = 0;
};

// Notifications closed without the server saying so are forgotten beyond this many.
constexpr int MAX_SHOWN = 64;

// Servers that show at most three buttons: Mark done and a single Snooze fit.
const QStringList FEW_BUTTON_SERVERS{QStringLiteral("gnome-shell")};

// The pending table, the miss counts and the notifications on screen, under one lock.
struct State
{
    QMutex mutex;
    QHash<qint64, PendingEntry> pending;
    // Repeats counted so far, by item. Entries come and go together with those in pending, under
    // the same lock.
    QHash<qint64, int> misses;
    QHash<uint, Shown> shown;
    QString owner;
    int reviews_due = 0; // the owner's steps due for review today
    // Incremented before use, so the first cycle is 1. That leaves 0 to mean "no cycle", which is
    // what a lookup of an item that is not pending yields.
    quint64 last_cycle = 0;
};

// Built on first use, which C++ makes safe even when several threads arrive at once.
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
    // Detached, the child outlives the local QProcess, whose destructor would otherwise kill it.
    if (!process.startDetached()) {
        qCWarning(lc_notifications, "notify-send fallback failed: %s", qUtf8Printable(process.errorString()));
        return false;
    }
    return true;
}

// Turns an exception into a failed result, so that deliver() still gets to its fallback when the
// facility throws.
SendResult send_safely(Facility &target, const Notice &notice)
{
    try {
        return target.send(notice);
    } catch (const std::exception &e) {
        return SendResult::failed(QString::fromUtf8(e.what()));
    } catch (...) {
        return SendResult::failed(QStringLiteral("unknown error"));
    }
}

// Same idea for the query: a server that cannot be asked costs a reminder its buttons, not its
// delivery.
ServerInfo server_info_safely(Facility &target)
{
    try {
        return target.server_info();
    } catch (const std::exception &e) {
        return {ServerInfo::Status::Failed, QString::fromUtf8(e.what()), {}, {}};
    } catch (...) {
        return {ServerInfo::Status::Failed, QStringLiteral("unknown error"), {}, {}};
    }
}

// Hands the notice to the facility; on Linux falls back to `notify-send` (which shows
// no buttons) when that fails. The facility's answer, or nothing when it failed.
std::optional<SendResult> deliver(Facility &target, const Notice &notice)
{
    const SendResult result = send_safely(target, notice);
    // Every other status, NotImplemented included, goes on to the warning and the fallback.
    if (result.status == SendResult::Status::Sent)
        return result;
    qCWarning(lc_notifications, "notification send failed on %s: %s", qUtf8Printable(platform_name()),
              qUtf8Printable(result.error));
#ifdef Q_OS_LINUX
    if (run_notify_send(notice.title, notice.message))
        return SendResult::sent();
#endif
    return std::nullopt;
}

// Shows (or replaces) the item's reminder, with the buttons the server offers, and
// remembers which item, account and cycle the notification on screen is for.
void send_reminder(qint64 item_id, quint64 cycle, const QString &title, const QString &text)
{
    State &s = state();
    Notice notice{QString::fromLatin1(APP_NAME_LITERAL), title, text, {}, 0};
    QString owner;
    bool reviews_due = false;
    {
        // First look, before the slow calls. If the item was acknowledged and fired again, a send
        // still carrying cycle 4 finds cycle 5 here and gives up.
        QMutexLocker lock(&s.mutex);
        const auto it = s.pending.constFind(item_id);
        if (it == s.pending.cend() || it->cycle != cycle)
            return; // acknowledged meanwhile
        notice.replaces_id = it->notice_id;
        // Copied now, so that an account change during the send does not credit this notice to the
        // new account.
        owner = s.owner;
        reviews_due = s.reviews_due > 0;
    }
    // From here to the second look the lock is free. The mutex is not recursive and
    // handle_action() and handle_closed() take it too; a slow server would also hold up every
    // other caller.
    const std::shared_ptr<Facility> target = facility();
    const ServerInfo info = server_info_safely(*target);
    if (info.status == ServerInfo::Status::Answered)
        notice.actions = reminder_actions(info.capabilities, info.name, reviews_due);
    const std::optional<SendResult> result = deliver(*target, notice);
    // Without an id the notification can be neither replaced nor closed later, so nothing is
    // recorded about it.
    if (!result || result->id == 0)
        return;
    bool ended = false;
    {
        // Second look: the item may have been acknowledged, or begun a new cycle, while the notice
        // was being sent.
        QMutexLocker lock(&s.mutex);
        const auto it = s.pending.find(item_id);
        ended = it == s.pending.end() || it->cycle != cycle;
        if (!ended) {
            // The server gave a new id instead of reusing the old one, so the old id no longer
            // stands for anything. On a first send replaces_id is 0 and nothing is removed.
            if (notice.replaces_id != result->id)
                s.shown.remove(notice.replaces_id);
            it->notice_id = result->id;
        }
        // Recorded even when the cycle has ended: a click that arrives before the close takes
        // effect can still be matched to its item.
        s.shown.insert(result->id, Shown{item_id, owner, cycle});
        // The 65th entry pushes out the one with the lowest cycle, which is the oldest. Notices
        // about reviews carry cycle 0 and therefore go first.
        while (s.shown.size() > MAX_SHOWN)
            s.shown.erase(std::min_element(s.shown.begin(), s.shown.end(),
                                           [](const Shown &a, const Shown &b) { return a.cycle < b.cycle; }));
    }
    // Acknowledged while it was on its way: it must not stay on screen.
    if (ended)
        target->close(result->id);
}

// One repeat of an item's cycle: the job body of "notif_<id>".
void repeat(qint64 item_id, const QString &title, const QString &message, int base_minutes,
            scheduler::Scheduler *scheduler)
{
    int previous_tier = 0;
    int tier = 0;
    quint64 cycle = 0;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        // A repeat may already be running when its item is acknowledged. Checking first also keeps
        // the operator[] below from creating a miss count for an item that is gone.
        if (!s.pending.contains(item_id))
            return;
        cycle = s.pending.value(item_id).cycle;
        int &count = s.misses[item_id];
        // The tier is taken before and after counting this repeat. With a count equal to
        // FIRES_BEFORE_TIER_2 it goes from 1 to 2, and only such a crossing changes the job's
        // pace.
        previous_tier = escalation_tier(count);
        ++count;
        tier = escalation_tier(count);
    }
    const QString text = tier >= 2 ? locale_service::tr(strings::NOTIFICATION_URGENT_PREFIX) + message : message;
    send_reminder(item_id, cycle, title, text);
    if (tier != previous_tier) {
        try {
            // The new interval is worked out from the original base, not from the current
            // interval, so the divisors of the tiers do not multiply up.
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

// A one-off notice: no buttons, no repeats, and no entry in the tables, so a click on it is
// ignored by handle_action(). Exceptions, including one from facility() itself, end as false.
bool send_notification(const QString &title, const QString &message)
{
    try {
        return deliver(*facility(), Notice{QString::fromLatin1(APP_NAME_LITERAL), title, message, {}, 0}).has_value();
    } catch (...) {
        qCWarning(lc_notifications, "notification send failed on %s: %s", qUtf8Printable(platform_name()),
                  logging::what().constData());
        return false;
    }
}

// Puts a test notification on the screen if it succeeds. A facility that is absent or not
// implemented is reported as a missing dependency; other failures are SEND_FAILED, unless
// notify-send can step in on Linux.
NotificationAvailability check_availability()
{
    try {
        if (!facility()->is_available())
            return NotificationAvailability::MISSING_DEPENDENCY;
        const QString app_name = locale_service::tr(strings::APP_NAME);
        const QString body = locale_service::tr(strings::NOTIF_TEST_BODY);
        // Always a real send: on some systems the first one is what asks the user for
        // permission.
        const SendResult result = send_safely(*facility(), Notice{app_name, app_name, body, {}, 0});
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

// Only asks the server who it is and shows nothing, so OK here means that a send is expected to
// work, not that one did.
NotificationAvailability check_availability_quietly()
{
    try {
        const std::shared_ptr<Facility> target = facility();
        if (!target->is_available())
            return NotificationAvailability::MISSING_DEPENDENCY;
        const ServerInfo info = server_info_safely(*target);
        if (info.status == ServerInfo::Status::Answered)
            return NotificationAvailability::OK;
        if (info.status == ServerInfo::Status::Missing)
            return NotificationAvailability::MISSING_DEPENDENCY;
        qCWarning(lc_notifications, "notification availability probe failed on %s: %s", qUtf8Printable(platform_name()),
                  qUtf8Printable(info.error));
        // A server that is there but does not answer: sends would fall back to notify-send.
        if (!QStandardPaths::findExecutable(QStringLiteral("notify-send")).isEmpty())
            return NotificationAvailability::OK;
        return NotificationAvailability::SEND_FAILED;
    } catch (...) {
        qCWarning(lc_notifications, "notification availability probe failed on %s: %s", qUtf8Printable(platform_name()),
                  logging::what().constData());
        return NotificationAvailability::SEND_FAILED;
    }
}

NotificationAvailability check_at_start()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return check_availability();
#else
    return check_availability_quietly();
#endif
}

// Builds a flat list of key, label, key, label, so each insertion must add a pair at an even
// index. The full order is open, done, review if due, 15 minutes, one hour, tomorrow. A server
// without the "actions" capability gets an empty list.
QStringList reminder_actions(const QStringList &capabilities, const QString &server_name, bool reviews_due)
{
    if (!capabilities.contains(QStringLiteral("actions")))
        return {};
    namespace ls = locale_service;
    QStringList actions{QString::fromLatin1(ACTION_OPEN),      ls::tr(strings::REMINDER_ACTION_OPEN),
                        QString::fromLatin1(ACTION_DONE),      ls::tr(strings::DIALOG_BTN_MARK_READ),
                        QString::fromLatin1(ACTION_SNOOZE_1H), ls::tr(strings::REMINDER_ACTION_SNOOZE_HOUR)};
    // Indexes 0 to 3 hold open and done; the review pair takes 4 and 5 and moves the one-hour
    // snooze to 6.
    if (reviews_due)
        actions.insert(4, QString::fromLatin1(ACTION_REVIEW)), actions.insert(5, ls::tr(strings::REVIEW_START));
    // Where the one-hour pair now stands. Inserting the 15-minute pair at this index puts the
    // shorter snooze in front of it.
    const qsizetype snoozes_at = reviews_due ? 6 : 4;
    if (FEW_BUTTON_SERVERS.contains(server_name, Qt::CaseInsensitive))
        return actions;
    actions.insert(snoozes_at, QString::fromLatin1(ACTION_SNOOZE_15M));
    actions.insert(snoozes_at + 1, ls::tr(strings::REMINDER_ACTION_SNOOZE_15M));
    actions << QString::fromLatin1(ACTION_SNOOZE_TOMORROW) << ls::tr(strings::REMINDER_ACTION_SNOOZE_TOMORROW);
    return actions;
}

// A negative count is stored as 0, which means no review button and no reminder about reviews.
void set_reviews_due(int count)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.reviews_due = std::max(0, count);
}

int reviews_due()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.reviews_due;
}

// Sends a single notice outside the cycles: it gets no pending entry, no miss count and no job, so
// nothing repeats it and there is nothing to acknowledge.
void remind_reviews()
{
    State &s = state();
    int due = 0;
    QString owner;
    {
        QMutexLocker lock(&s.mutex);
        due = s.reviews_due;
        owner = s.owner;
    }
    if (due == 0)
        return;
    namespace ls = locale_service;
    Notice notice{QString::fromLatin1(APP_NAME_LITERAL),
                  ls::tr(strings::REVIEW_TITLE),
                  ls::tr(strings::REVIEW_DUE_TODAY, {{QStringLiteral("count"), ls::format_number(due)}}),
                  {},
                  0};
    const std::shared_ptr<Facility> target = facility();
    const ServerInfo info = server_info_safely(*target);
    if (info.status == ServerInfo::Status::Answered && info.capabilities.contains(QStringLiteral("actions")))
        notice.actions = {QString::fromLatin1(ACTION_OPEN), ls::tr(strings::REVIEW_START),
                          QString::fromLatin1(ACTION_REVIEW), ls::tr(strings::REVIEW_START)};
    const std::optional<SendResult> result = deliver(*target, notice);
    if (!result || result->id == 0)
        return;
    QMutexLocker lock(&s.mutex);
    // Filed under the id no item has, which is how handle_action() recognises it. The owner is the
    // one read along with the count, before the send.
    s.shown.insert(result->id, Shown{REVIEWS_ITEM, owner, 0});
}

// Affects notifications sent from now on; those already recorded keep their owner, and their
// actions are reported with it.
void set_owner(const QString &user_id)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.owner = user_id;
}

// Translates a click into a ReminderAction and emits it; carrying it out, acknowledging included,
// is left to the receivers.
void handle_action(uint notification_id, const QString &key)
{
    static const QHash<QString, ReminderAction::Kind> kinds{
        {QString::fromLatin1(ACTION_OPEN), ReminderAction::Kind::Open},
        {QString::fromLatin1(ACTION_DONE), ReminderAction::Kind::MarkDone},
        {QString::fromLatin1(ACTION_SNOOZE_15M), ReminderAction::Kind::SnoozeQuarterHour},
        {QString::fromLatin1(ACTION_SNOOZE_1H), ReminderAction::Kind::SnoozeHour},
        {QString::fromLatin1(ACTION_SNOOZE_TOMORROW), ReminderAction::Kind::SnoozeUntilTomorrow},
        {QString::fromLatin1(ACTION_REVIEW), ReminderAction::Kind::ReviewNow},
    };
    Shown shown;
    bool live = false;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        const auto it = s.shown.constFind(notification_id);
        if (it == s.shown.cend())
            return; // another program's notification, or one of ours long gone
        // Copied, because the iterator must not be used once the lock is released, and the signal
        // is emitted without the lock.
        shown = *it;
        // An item that is not pending yields cycle 0, which no reminder has, so its notification
        // counts as ended. So does one from an earlier cycle of an item that is pending again.
        live = s.pending.value(shown.item_id).cycle == shown.cycle;
    }
    if (shown.item_id == REVIEWS_ITEM) {
        // Whatever was clicked on the reviews' notification, it is about them.
        if (kinds.contains(key))
            Q_EMIT action_requests()->requested(ReminderAction{0, shown.owner, ReminderAction::Kind::ReviewNow});
        return;
    }
    const auto kind = kinds.constFind(key);
    if (kind == kinds.cend()) {
        qCInfo(lc_notifications, "The reminder of item %lld reported an unknown action; ignored",
               static_cast<long long>(shown.item_id));
        return;
    }
    // Opening the item or starting a review still makes sense after the reminder has ended.
    // Marking done or snoozing does not: it would act on a cycle already answered, or on a newer
    // one.
    if (!live && *kind != ReminderAction::Kind::Open && *kind != ReminderAction::Kind::ReviewNow) {
        qCInfo(lc_notifications, "An action on an ended reminder of item %lld was ignored",
               static_cast<long long>(shown.item_id));
        return;
    }
    Q_EMIT action_requests()->requested(ReminderAction{shown.item_id, shown.owner, *kind});
}

// Closing is not acknowledging: the item stays pending and its repeats go on. Only the link to the
// notification is dropped, so the next repeat does not try to replace one that is gone.
void handle_closed(uint notification_id)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const Shown shown = s.shown.take(notification_id);
    const auto it = s.pending.find(shown.item_id);
    // The ids are compared so that a late report about an older notification does not detach the
    // current one.
    if (it != s.pending.end() && it->notice_id == notification_id)
        it->notice_id = 0;
}

ActionRequests *action_requests()
{
    // Never destroyed, as pending_changed().
    static ActionRequests *instance = new ActionRequests;
    return instance;
}

// The comparisons are strict: a count equal to a threshold still belongs to the tier below. The
// higher threshold has to be tested first, since a count above it is above the lower one too.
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
    // Integer division rounds down and could reach 0 for a short base; the floor keeps the
    // interval at MIN_REPEAT_MINUTES or more.
    return std::max(MIN_REPEAT_MINUTES, base_minutes / divisor);
}

// fire_until_ack(), repeat() and forget() all find the job by this name, so an item can have one
// job and the format must stay the same for all three.
QString job_id(qint64 item_id)
{
    return QStringLiteral("notif_") + QString::number(item_id);
}

// Opens the item's cycle, shows the first notice at once and leaves the rest to the job. A call
// for an item already pending does nothing, even with another text or interval. A positive
// starting_misses begins at the tier that count has reached; a negative one is taken as 0.
void fire_until_ack(qint64 item_id, const QString &title, const QString &message, int repeat_minutes,
                    scheduler::Scheduler &scheduler, int starting_misses)
{
    State &s = state();
    quint64 cycle = 0;
    {
        // Check and reserve in one step: simultaneous calls start one cycle only.
        QMutexLocker lock(&s.mutex);
        if (s.pending.contains(item_id))
            return;
        cycle = ++s.last_cycle;
        // The entry must exist before the first send, because send_reminder() drops a notice whose
        // item and cycle are not in the table.
        s.pending.insert(item_id, PendingEntry{QString(), cycle, 0});
        s.misses.insert(item_id, std::max(0, starting_misses));
    }
    Q_EMIT pending_changed()->changed();
    const int tier = escalation_tier(std::max(0, starting_misses));
    send_reminder(item_id, cycle, title,
                  tier >= 2 ? locale_service::tr(strings::NOTIFICATION_URGENT_PREFIX) + message : message);
    const QString id = job_id(item_id);
    const int base = std::max(MIN_REPEAT_MINUTES, repeat_minutes);
    try {
        // The job keeps its own copies of the texts but only a pointer to the scheduler, so the
        // scheduler must outlive its jobs.
        scheduler.add_job(
            id, scheduler::IntervalTrigger{tier_interval_minutes(base, tier)},
            [item_id, title, message, base, sched = &scheduler] { repeat(item_id, title, message, base, sched); });
    } catch (...) {
        bool removed = false;
        {
            QMutexLocker lock(&s.mutex);
            // Undoes the reservation only if it is still this call's own; otherwise the item would
            // stay pending with nothing to repeat it, or a newer cycle would be wiped out. The
            // caller still gets the exception.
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

// Forgets the item, stops its repeats and takes its notification off the screen; the miss
// count it had, or nothing when it was not pending.
std::optional<int> forget(qint64 item_id, scheduler::Scheduler &scheduler)
{
    std::optional<int> misses;
    uint notice_id = 0;
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        const auto it = s.pending.constFind(item_id);
        if (it != s.pending.cend()) {
            notice_id = it->notice_id;
            misses = s.misses.value(item_id);
            // The entry goes first, before the screen and the scheduler are touched. A send under
            // way then finds its cycle ended and closes its own notice, and a repeat that starts
            // now returns at once.
            s.pending.erase(it);
        }
        s.misses.remove(item_id);
    }
    // Tells "not pending" from "pending with no misses": an optional holding 0 still counts as
    // true for the callers.
    if (!misses)
        return std::nullopt;
    if (notice_id != 0) {
        try {
            // A failure here is only logged, since the job below has to be removed in any case.
            facility()->close(notice_id);
        } catch (...) {
            qCInfo(lc_notifications, "The reminder of item %lld could not be taken off the screen: %s",
                   static_cast<long long>(item_id), logging::what().constData());
        }
    }
    try {
        scheduler.remove_job(job_id(item_id));
    } catch (const scheduler::JobLookupError &) {
        // The pending entry is gone, which is what counts.
        qCInfo(lc_notifications, "The repeats of item %lld were already gone.", static_cast<long long>(item_id));
    }
    return misses;
}

} // namespace

// A second acknowledgement finds nothing to forget and emits nothing, so receivers hear of each
// ended cycle once.
void acknowledge(qint64 item_id, scheduler::Scheduler &scheduler)
{
    if (forget(item_id, scheduler))
        Q_EMIT pending_changed()->changed();
}

// Ends the cycle as acknowledge() does but hands back the miss count. Given to fire_until_ack() as
// starting_misses, it lets the escalation go on from there instead of starting over.
std::optional<int> end_cycle_for_snooze(qint64 item_id, scheduler::Scheduler &scheduler)
{
    const std::optional<int> misses = forget(item_id, scheduler);
    if (misses)
        Q_EMIT pending_changed()->changed();
    return misses;
}

void clear_all(scheduler::Scheduler &scheduler)
{
    bool any = false;
    // Works on a copy of the ids, so forget() can take the lock itself. It stands left of the ||
    // because the other way round the first success would skip all the remaining items.
    for (const qint64 id : pending_ids())
        any = forget(id, scheduler).has_value() || any;
    // One signal for the whole sweep, not one per item.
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
    // QHash gives its keys in no particular order; sorting makes the result the same from call to
    // call.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace notification
