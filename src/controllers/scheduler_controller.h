#pragma once

#include "reminder_settings.h"
#include "roadmap_item.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class SessionStore;

namespace scheduler {
class Scheduler;
}

// The face of reminders for the rest of the application: starts the shared scheduler,
// registers the reminder jobs of the session's settings as they change (saving them is
// the reminder settings action's), pauses and resumes every job for the tray, computes
// the sidebar's notification dots and shuts the scheduler down. Nothing here waits for
// the backend; a failure leaves a line in the log and never escapes.
class SchedulerController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SchedulerController)

public:
    // The sidebar's refresh_notification_dots_by_topic: shows a dot on the rows whose
    // topic id is in the set and hides the others.
    using DotsSink = std::function<void(const QSet<qint64> &topic_ids)>;

    // Takes the shared scheduler and starts it.
    explicit SchedulerController(DotsSink refresh_notification_dots_by_topic, QObject *parent = nullptr);
    ~SchedulerController() override;

    scheduler::Scheduler &scheduler() const;

    // Follows the session's store: the jobs of its reminder settings are registered
    // whenever they change, and the dots are computed from its items. Without a store the
    // dots come from a read.
    void follow(const SessionStore *store);

    void pause();
    void resume();
    // Registers the jobs of settings the session already holds (none: no jobs), without
    // a request.
    void start_with(const std::optional<ReminderSettings> &settings);
    // UI thread only. With nothing pending, clears every dot without a backend call.
    void refresh_notification_dots();
    void shutdown();

private:
    DotsSink m_refresh_dots;
    QPointer<const SessionStore> m_store;
    scheduler::Scheduler &m_scheduler;
};
