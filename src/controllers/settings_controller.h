#pragma once

#include "dialogs/settings_updates_page.h"

#include <QObject>

class BackupController;
class SessionScope;
class SettingsReviewSection;
class SettingsAppearancePage;
class SettingsDataPage;
class SettingsDialog;
class SettingsLanguagePage;
class SettingsRemindersPage;
class UpdateController;

// Serves every page of the settings dialog; the pages only show and ask. Appearance and
// Language: the choice is stored in the preferences and applied at once. Data: export,
// Sync Now, and backup, restore and checklist import (the file work is the backup
// controller's). Reminders: Save through the session's actions, the start-at-login switch
// and the test notification. Updates: the check (its time stored in the preferences), the
// install (the update controller's, shared with the banner) and the log folder. Every job
// runs in the background and answers the page only while it exists; closing the dialog
// lets a sync or an export finish unheard.
class SettingsController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)
public:
    // The form of the stored last check (prefs::LAST_UPDATE_CHECK): "2025-03-07 14:03 UTC".
    static constexpr const char *LAST_CHECK_FORMAT = SettingsUpdatesPage::STORED_FORMAT;

    SettingsController(UpdateController *updates, BackupController *backup, QObject *parent = nullptr);
    ~SettingsController() override;

    // Serves every page of `dialog`. The Reminders page saves through the session's actions
    // and, until the session's first load has read the user's settings, shows them unread
    // (its Save would otherwise store the defaults over them). Without a session (nobody is
    // signed in) a Save is answered as not stored.
    void attach(SettingsDialog *dialog, SessionScope *session = nullptr);

    // The pages one at a time, as attach serves them.
    void attach_appearance(SettingsAppearancePage *page);
    void attach_language(SettingsLanguagePage *page);
    // Sync Now also sends what waits in the session's outbox, at once.
    void attach_data(SettingsDataPage *page, SessionScope *session = nullptr);
    void attach_reminders(SettingsDialog *dialog, SessionScope *session);
    void serve_review_settings(SettingsReviewSection *section, SessionScope *session);
    void attach_updates(SettingsUpdatesPage *page);

private:
    void export_progress(SettingsDataPage *page, const QString &path, bool markdown);
    void sync_now(SettingsDataPage *page);
    void serve_start_at_login(SettingsRemindersPage *page);
    void serve_test_notification(SettingsRemindersPage *page);
    void serve_log_folder(SettingsUpdatesPage *page);

    UpdateController *m_updates;
    BackupController *m_backup;
};
