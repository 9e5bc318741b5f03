/*
 * Carries out reminder actions for one account, restores its snoozes and runs the one-time
 * notification test. handle() checks the owner first, then whether the item still exists, then
 * whether it is done, and passes on only what survives the checks each action needs. Snoozes are
 * registered with the scheduler and saved under the user's id, from where restore_snoozes() brings
 * them back. The test runs through async::run, with a flag that keeps a second one from starting
 * meanwhile.
 */
#include "reminder_actions.h"

#include "actions/item_actions.h"
#include "async/async_task.h"
#include "log.h"
#include "notifications/snoozes.h"
#include "prefs.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "session_store.h"

namespace {

// The default also takes in kinds that are no snooze; handle() deals with Open, ReviewNow and
// MarkDone before it calls snooze().
snoozes::Length length_of(notification::ReminderAction::Kind kind)
{
    switch (kind) {
    case notification::ReminderAction::Kind::SnoozeQuarterHour:
        return snoozes::Length::QuarterHour;
    case notification::ReminderAction::Kind::SnoozeUntilTomorrow:
        return snoozes::Length::UntilTomorrow;
    default:
        return snoozes::Length::Hour;
    }
}

} // namespace

ReminderActions::ReminderActions(SessionStore *store, ItemActions *items, scheduler::Scheduler &scheduler,
                                 QString user_id, OpenItem open_item, ShowBanner show_banner, QObject *parent)
    : QObject(parent), m_store(store), m_items(items), m_scheduler(scheduler), m_user_id(std::move(user_id)),
      m_open_item(std::move(open_item)), m_show_banner(std::move(show_banner))
{}

ReminderActions::~ReminderActions() = default;

void ReminderActions::set_open_review(std::function<void()> open_review)
{
    m_open_review = std::move(open_review);
}

void ReminderActions::handle(const notification::ReminderAction &action)
{
    using Kind = notification::ReminderAction::Kind;
    const auto id = static_cast<long long>(action.item_id);
    // The empty check matters by itself: an action without an owner would otherwise match a
    // session without a user id.
    if (action.owner != m_user_id || m_user_id.isEmpty()) {
        qCInfo(lc_notifications, "A reminder action on item %lld belongs to another account's session; ignored", id);
        return;
    }
    // Handled before the item lookup because the review screen does not depend on the item still
    // existing.
    if (action.kind == Kind::ReviewNow) {
        if (m_open_review)
            m_open_review();
        return;
    }
    const std::optional<RoadmapItem> item = m_store->item(action.item_id);
    if (!item) {
        qCInfo(lc_notifications, "A reminder action on item %lld came after the item was deleted; ignored", id);
        return;
    }
    // Comes before the done check, so a reminder of a finished item still opens it.
    if (action.kind == Kind::Open) {
        if (m_open_item)
            m_open_item(item->topic_id, action.item_id);
        return;
    }
    // From here on only marking done and snoozing are left, and neither has a point for a finished
    // item.
    if (item->is_done) {
        qCInfo(lc_notifications, "A reminder action on item %lld came after it was done; ignored", id);
        return;
    }
    if (action.kind == Kind::MarkDone)
        m_items->set_done(action.item_id, true);
    else
        snooze(*item, action.kind);
}

void ReminderActions::snooze(const RoadmapItem &item, notification::ReminderAction::Kind kind)
{
    const QDateTime now = m_scheduler.clock()->now();
    const std::optional<ReminderSettings> &settings = m_store->reminder_settings();
    // Without reminder settings the start time is passed as an empty string.
    const QDateTime until = snoozes::end_of(length_of(kind), now, settings ? settings->start_time : QString());
    try {
        reminder_scheduler::snooze_item(*item.id, until, m_scheduler);
    } catch (...) {
        // The reminders of the item stopped; its next reminder slot brings it back.
        qCWarning(lc_notifications, "The snooze of item %lld could not be registered: %s",
                  static_cast<long long>(*item.id), logging::what().constData());
    }
    // Reached after a failed registration too, because the handler above swallows the exception.
    snoozes::save(m_user_id, now);
}

void ReminderActions::restore_snoozes()
{
    // Drops what was held before, so that only this account's stored snoozes are held afterwards.
    // They have to be put back before their ends are registered below.
    snoozes::clear();
    const QHash<qint64, snoozes::Snooze> stored = snoozes::load(m_user_id, m_scheduler.clock()->now());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        snoozes::put(it.key(), *it);
    try {
        reminder_scheduler::schedule_snooze_ends(m_scheduler);
    } catch (...) {
        qCWarning(lc_notifications, "The snoozed reminders could not be registered: %s", logging::what().constData());
    }
}

bool ReminderActions::test_shown(const QString &user_id)
{
    return prefs::get(prefs::NOTIFICATION_TEST_SHOWN).contains(user_id);
}

void ReminderActions::reminders_saved(const ReminderSettings &stored)
{
    // Saves with reminders off, during a running test, without a user or after a successful test
    // do nothing.
    if (!stored.enabled || m_testing || m_user_id.isEmpty() || test_shown(m_user_id))
        return;
    // Set before the work starts and cleared in both callbacks; if either left it set, no further
    // test could run in this session.
    m_testing = true;
    async::run(
        this, [] { return notification::check_availability(); },
        [this](NotificationAvailability availability) {
            m_testing = false;
            // Any other result is not recorded as shown, so the next save with reminders on tries
            // again.
            if (availability != NotificationAvailability::OK) {
                if (m_show_banner)
                    m_show_banner(availability);
                return;
            }
            // Recorded per user id, so each account on this computer gets its own test; the check
            // inside the update keeps an id from being listed twice.
            prefs::update(prefs::NOTIFICATION_TEST_SHOWN, [this](QStringList &shown) {
                if (!shown.contains(m_user_id))
                    shown.append(m_user_id);
            });
        },
        [this](std::exception_ptr error) {
            // An exception leaves the account unrecorded as well, so a later save repeats the
            // test.
            m_testing = false;
            qCWarning(lc_notifications, "The test notification failed: %s", logging::what(error).constData());
        });
}
