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
// registers the reminder jobs of the session's settings as they change, pauses and
// resumes every job for the tray, computes the sidebar's notification dots and shuts the
// scheduler down. Failures of backend calls are reported through `on_error` (a
// translated text) and never escape.
class SchedulerController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SchedulerController)

public:
    // The sidebar's refresh_notification_dots_by_topic: shows a dot on the rows whose
    // topic id is in the set and hides the others.
    using DotsSink = std::function<void(const QSet<qint64> &topic_ids)>;
    using ErrorSink = std::function<void(const QString &message)>;

    // Takes the shared scheduler and starts it.
    SchedulerController(DotsSink refresh_notification_dots_by_topic, ErrorSink on_error, QObject *parent = nullptr);
    ~SchedulerController() override;

    scheduler::Scheduler &scheduler() const;

    // Follows the session's store: the jobs of its reminder settings are registered
    // whenever they change, and the dots are computed from its items. Without a store the
    // dots come from a read.
    void follow(const SessionStore *store);

    void pause();
    void resume();
    // Reads the stored settings and registers their jobs. Blocking: for jobs and tests.
    void start_all();
    // Registers the jobs of settings the session already holds (none: no jobs), without
    // a request.
    void start_with(const std::optional<ReminderSettings> &settings);
    // Registers the stored settings' jobs. Safe on a worker thread; failures are
    // swallowed (whatever jobs remained stay).
    void refresh_reminders();
    // Stores the seven values unchanged, then registers their jobs. False, with
    // "ERR_REMINDER" reported, when either step fails; a failure of the second leaves
    // the stored settings saved. Blocking.
    bool update_reminder_settings(bool enabled, const QString &start_time, const QString &end_time, int count,
                                  int days_of_week, const std::optional<QString> &start_date = std::nullopt,
                                  const std::optional<QString> &end_date = std::nullopt);
    // UI thread only. With nothing pending, clears every dot without a backend call.
    void refresh_notification_dots();
    void shutdown();

private:
    DotsSink m_refresh_dots;
    QPointer<const SessionStore> m_store;
    ErrorSink m_on_error;
    scheduler::Scheduler &m_scheduler;
};
