/*
 * Connects the session's reminder settings and pending notifications to the shared scheduler and
 * the sidebar's dots. Once follow() has been given a store, each settings change registers the
 * jobs again through start_with(). The dots are worked out on request, from the store's items or,
 * without a store, from a background read.
 */
#include "scheduler_controller.h"

#include "async/async_task.h"
#include "log.h"
#include "notifications/notification.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "session/session_loader.h"
#include "session_store.h"

#include <exception>

SchedulerController::SchedulerController(DotsSink refresh_notification_dots_by_topic, QObject *parent)
    : QObject(parent), m_refresh_dots(std::move(refresh_notification_dots_by_topic)),
      m_scheduler(scheduler::get_scheduler())
{
    // The scheduler is shared, not owned: the destructor leaves it running, and stopping it takes
    // a call to shutdown().
    scheduler::start();
}

SchedulerController::~SchedulerController() = default;

scheduler::Scheduler &SchedulerController::scheduler() const
{
    return m_scheduler;
}

void SchedulerController::follow(const SessionStore *store)
{
    m_store = store;
    connect(store, &SessionStore::reminder_settings_changed, this,
            [this] { start_with(m_store->reminder_settings()); });
}

void SchedulerController::pause()
{
    m_scheduler.pause();
}

void SchedulerController::resume()
{
    m_scheduler.resume();
}

void SchedulerController::start_with(const std::optional<ReminderSettings> &settings)
{
    // Without settings nothing is touched, so jobs registered earlier stay.
    if (!settings)
        return;
    try {
        reminder_scheduler::schedule_reminders(*settings, m_scheduler);
    } catch (...) {
        // Unreadable stored times register nothing; saving them again mends it.
        qCWarning(lc_notifications, "The reminders could not be registered: %s", logging::what().constData());
    }
}

void SchedulerController::refresh_notification_dots()
{
    const QList<qint64> pending_list = notification::pending_ids();
    const QSet<qint64> pending(pending_list.cbegin(), pending_list.cend());
    if (pending.isEmpty()) {
        if (m_refresh_dots)
            m_refresh_dots({});
        return;
    }
    // Holds its own copy of the pending ids, as it may run after this method has returned.
    const auto show = [this, pending](const QList<RoadmapItem> &items) {
        // Several pending items of one topic give one entry: items 4 and 9, both in topic 2, give
        // {2}.
        QSet<qint64> topics_with_dots;
        for (const RoadmapItem &item : items) {
            if (item.id && pending.contains(*item.id))
                topics_with_dots.insert(item.topic_id);
        }
        if (m_refresh_dots)
            m_refresh_dots(topics_with_dots);
    };
    // The pointer turns null when the store is destroyed, and the background read below takes
    // over.
    if (m_store) {
        show(m_store->items());
        return;
    }
    // Without the session's items: read them in the background; the dots stay as they
    // were when that fails.
    async::run(
        this, [] { return session_loader::load_items(); }, show,
        [](std::exception_ptr error) {
            qCWarning(lc_db, "The items for the reminder dots could not be read: %s", logging::what(error).constData());
        });
}

void SchedulerController::shutdown()
{
    scheduler::shutdown();
}
