#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace scheduler {
class Scheduler;
}

// The face of reminders for the rest of the application: starts the shared scheduler,
// registers the reminder jobs, saves reminder settings and per-topic time budgets,
// pauses and resumes every job for the tray, computes the sidebar's notification dots
// and shuts the scheduler down. Failures of backend calls are reported through
// `on_error` (a translated text) and never escape.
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
    SchedulerController(DotsSink refresh_notification_dots_by_topic, ErrorSink on_error,
                        QObject *parent = nullptr);
    ~SchedulerController() override;

    scheduler::Scheduler &scheduler() const;

    void pause();
    void resume();
    void start_all();
    // Registers the stored settings' jobs. Safe on a worker thread; failures are
    // swallowed (whatever jobs remained stay).
    void refresh_reminders();
    // Stores the seven values unchanged, then registers their jobs. False, with
    // "ERR_REMINDER" reported, when either step fails; a failure of the second leaves
    // the stored settings saved.
    bool update_reminder_settings(bool enabled, const QString &start_time, const QString &end_time, int count,
                                  int days_of_week, const std::optional<QString> &start_date = std::nullopt,
                                  const std::optional<QString> &end_date = std::nullopt);
    // The topic's daily time budget; no effect on reminder timing.
    void update_schedule(qint64 topic_id, int minutes_per_day);
    void remove_schedule(qint64 topic_id);
    // UI thread only. With nothing pending, clears every dot without a backend call.
    void refresh_notification_dots();
    void shutdown();

private:
    DotsSink m_refresh_dots;
    ErrorSink m_on_error;
    scheduler::Scheduler &m_scheduler;
};
