#include "settings_controller.h"

#include "async/async_progress.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "autostart.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_updates_page.h"
#include "export/export_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "sync/sync_service.h"
#include "update_controller.h"

#include <QDesktopServices>
#include <QDir>
#include <QLoggingCategory>
#include <QUrl>

#include <optional>

namespace {

// The failure being handled, as text.
QString current_error_text()
{
    return async::message(std::current_exception());
}

// Reads the user's progress and writes it to `path`. The page tells the outcome; why it
// failed goes to the log. Blocking: runs in the background.
SettingsDataPage::ExportOutcome export_to(const QString &path, bool markdown)
{
    using Outcome = SettingsDataPage::ExportOutcome;
    export_service::Contents contents;
    try {
        contents = export_service::read_contents();
    } catch (...) {
        qCWarning(lc_db, "Export: the progress could not be read: %s", qUtf8Printable(current_error_text()));
        return Outcome::ReadFailed;
    }
    try {
        if (markdown)
            export_service::write_markdown(contents.topics, contents.items, path);
        else
            export_service::export_pdf(contents.topics, contents.items, path);
    } catch (...) {
        qCWarning(lc_ui, "Export: %s could not be written: %s", qUtf8Printable(path),
                  qUtf8Printable(current_error_text()));
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}

struct SyncOutcome
{
    bool changed = false;
    // The profile as re-read after the sync (nothing: signed out since).
    bool user_read = false;
    std::optional<User> user;
};

// Blocking: runs in the background.
SyncOutcome sync_and_reread(const async::ProgressCallback &report)
{
    SyncOutcome outcome;
    // The service's own device name is what gets recorded.
    outcome.changed = sync_service::sync_now(QLatin1String(SettingsDataPage::DEFAULT_DEVICE), report).changed;
    // Every sync is recorded, so the row moves either way.
    try {
        outcome.user = auth::current_user_or_throw();
        outcome.user_read = true;
    } catch (...) {
        // The sync itself was recorded; a profile that can't be re-read leaves the
        // row as it was rather than claiming the account never synced.
        qCWarning(lc_sync, "Sync Now: the profile could not be re-read: %s", qUtf8Printable(current_error_text()));
    }
    return outcome;
}

} // namespace

SettingsController::SettingsController(UpdateController *updates, QObject *parent) : QObject(parent), m_updates(updates)
{}

SettingsController::~SettingsController() = default;

void SettingsController::attach(SettingsDialog *dialog)
{
    SettingsDataPage *data = dialog->data_page();
    connect(data, &SettingsDataPage::export_requested, this,
            [this, data](const QString &path, bool markdown) { export_progress(data, path, markdown); });
    connect(data, &SettingsDataPage::sync_requested, this, [this, data] { sync_now(data); });
    m_updates->attach(dialog->updates_page());
    attach_start_at_login(dialog->reminders_page());
    attach_test_notification(dialog->reminders_page());
    attach_log_folder(dialog->updates_page());
}

void SettingsController::attach_log_folder(SettingsUpdatesPage *page)
{
    const QString folder = logging::log_dir();
    page->set_log_folder(QDir::toNativeSeparators(folder));
    connect(page, &SettingsUpdatesPage::log_folder_requested, this, [folder] {
        // Made here too: the log is written on the first line, which may not have come yet.
        if (!logging::make_log_dir(folder))
            qCWarning(lc_ui, "The log folder %s could not be made", qUtf8Printable(folder));
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            qCWarning(lc_ui, "The log folder %s could not be opened", qUtf8Printable(folder));
    });
}

void SettingsController::attach_test_notification(SettingsRemindersPage *page)
{
    // A real notification, sent in the background: on some desktops a send waits for the
    // notification server.
    connect(page, &SettingsRemindersPage::test_notification_requested, this, [page] {
        async::run(
            page, [] { return notification::check_availability(); },
            [page](NotificationAvailability result) { page->set_test_result(result); },
            [page](const std::exception_ptr &error) {
                qCWarning(lc_notifications, "The test notification failed: %s", qUtf8Printable(async::message(error)));
                page->set_test_result(NotificationAvailability::SEND_FAILED);
            });
    });
}

void SettingsController::attach_start_at_login(SettingsRemindersPage *page)
{
    // One small file in the user's config folder, written or removed as the switch moves.
    page->set_start_at_login(autostart::is_enabled());
    connect(page, &SettingsRemindersPage::start_at_login_toggled, this, [page](bool on) {
        if (autostart::set_enabled(on))
            return;
        qCWarning(lc_ui, "The autostart entry %s could not be %s", qUtf8Printable(autostart::entry_path()),
                  on ? "written" : "removed");
        page->set_start_at_login(autostart::is_enabled());
    });
}

void SettingsController::export_progress(SettingsDataPage *page, const QString &path, bool markdown)
{
    // The job reports its failures as its result, so there is no error path.
    async::run(
        page, [path, markdown] { return export_to(path, markdown); },
        [page](SettingsDataPage::ExportOutcome outcome) { page->export_finished(outcome); });
}

void SettingsController::sync_now(SettingsDataPage *page)
{
    const async::ProgressCallback report =
        async::progress(page, [page](int percent) { page->show_sync_progress(percent); });
    async::run(
        page, [report] { return sync_and_reread(report); },
        [page](const SyncOutcome &outcome) {
            if (outcome.user_read) {
                page->set_last_synced(outcome.user ? outcome.user->last_sync_at : std::nullopt,
                                      outcome.user ? outcome.user->last_sync_device : std::nullopt);
            }
            page->sync_succeeded(outcome.changed);
        },
        [page](const std::exception_ptr &error) {
            qCWarning(lc_sync, "Sync Now failed: %s", qUtf8Printable(async::message(error)));
            page->sync_failed();
        });
}
