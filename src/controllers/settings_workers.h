#pragma once

#include "models/reminder_settings.h"
#include "models/user.h"

#include <QThread>

#include <optional>

class SchedulerController;

// Reads what the settings dialog shows (the reminder settings, then the user) off the
// UI thread, so opening the dialog never freezes the window.
class SettingsDataWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDataWorker)
public:
    using QThread::QThread;
    ~SettingsDataWorker() override;

Q_SIGNALS:
    void succeeded(const std::optional<ReminderSettings> &reminder_settings, const std::optional<User> &user);

protected:
    void run() override;
};

// Registers the reminder jobs again after the settings dialog closed, off the UI thread.
class SettingsCloseRefreshWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCloseRefreshWorker)
public:
    SettingsCloseRefreshWorker(SchedulerController *scheduler_controller, QObject *parent = nullptr);
    ~SettingsCloseRefreshWorker() override;

protected:
    void run() override;

private:
    SchedulerController *m_scheduler_controller;
};
