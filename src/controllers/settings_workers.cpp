/*
 * Runs the settings dialog's blocking reads and the later job registration on threads of their
 * own, each worker doing one task per run().
 */
#include "controllers/settings_workers.h"

#include "controllers/scheduler_controller.h"
#include "db/repository.h"
#include "services/auth.h"

SettingsDataWorker::~SettingsDataWorker()
{
    // Destroying a QThread that is still running aborts the program, so the destructor blocks
    // until run() returns.
    wait();
}

void SettingsDataWorker::run()
{
    std::optional<ReminderSettings> reminder_settings;
    try {
        reminder_settings = repository::get_reminder_settings();
    } catch (...) {
        // The dialog opens without them.
    }
    // Emitted on failure too, with empty settings.
    Q_EMIT succeeded(reminder_settings, auth::current_user());
}

SettingsCloseRefreshWorker::SettingsCloseRefreshWorker(SchedulerController *scheduler_controller, QObject *parent)
    : QThread(parent), m_scheduler_controller(scheduler_controller)
{
}

SettingsCloseRefreshWorker::~SettingsCloseRefreshWorker()
{
    wait();
}

void SettingsCloseRefreshWorker::run()
{
    m_scheduler_controller->refresh_reminders();
}
