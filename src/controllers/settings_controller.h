#pragma once

#include <QObject>

class SettingsDataPage;
class SettingsDialog;
class SettingsRemindersPage;
class SettingsUpdatesPage;
class UpdateController;

// Does the work the settings dialog's pages ask for, other than saving reminders: the
// Data page's export and manual sync, the Reminders page's start-at-login switch and
// test notification and the Updates page's "Open log folder" here,
// the Updates page's check and install through the update controller. Every job runs in the background and answers the
// page only while it exists; closing the dialog lets a sync or an export finish unheard.
class SettingsController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)
public:
    explicit SettingsController(UpdateController *updates, QObject *parent = nullptr);
    ~SettingsController() override;

    // Serves the dialog's Data and Updates pages.
    void attach(SettingsDialog *dialog);

    // The Reminders page's start-at-login switch, shown as the autostart entry is.
    void attach_start_at_login(SettingsRemindersPage *page);
    // The Reminders page's "Send a test notification".
    void attach_test_notification(SettingsRemindersPage *page);
    // The Updates page's log folder: named on the page, made when missing and opened in
    // the desktop's file manager.
    void attach_log_folder(SettingsUpdatesPage *page);

private:
    void export_progress(SettingsDataPage *page, const QString &path, bool markdown);
    void sync_now(SettingsDataPage *page);

    UpdateController *m_updates;
};
