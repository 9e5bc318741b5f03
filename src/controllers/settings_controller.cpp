#include "settings_controller.h"

#include "actions/reminder_settings_actions.h"
#include "actions/session_actions.h"
#include "async/async_progress.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "autostart.h"
#include "backup_controller.h"
#include "dialogs/settings_appearance_page.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_language_page.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_review_section.h"
#include "export/export_service.h"
#include "locale_service.h"
#include "log.h"
#include "needs_connection.h"
#include "notifications/notification.h"
#include "prefs.h"
#include "review_controller.h"
#include "review_prefs.h"
#include "session_scope.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/sync_service.h"
#include "sync_status_presenter.h"
#include "theme/theme.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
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

SettingsController::SettingsController(UpdateController *updates, BackupController *backup, QObject *parent)
    : QObject(parent), m_updates(updates), m_backup(backup)
{}

SettingsController::~SettingsController() = default;

void SettingsController::attach(SettingsDialog *dialog, SessionScope *session)
{
    attach_appearance(dialog->appearance_page());
    attach_data(dialog->data_page(), session);
    attach_reminders(dialog, session);
    attach_updates(dialog->updates_page());
    attach_language(dialog->language_page());
}

void SettingsController::attach_appearance(SettingsAppearancePage *page)
{
    connect(page, &SettingsAppearancePage::theme_chosen, this, [](theme::ThemeMode mode) {
        prefs::set(prefs::THEME, theme::mode_value(mode));
        theme::apply_theme(*qApp, mode);
    });
}

void SettingsController::attach_language(SettingsLanguagePage *page)
{
    // Stores the choice and tells every live widget to translate itself again.
    connect(page, &SettingsLanguagePage::locale_chosen, this,
            [](const QString &code) { locale_service::set_locale(code); });
}

void SettingsController::attach_data(SettingsDataPage *page, SessionScope *session)
{
    connect(page, &SettingsDataPage::export_requested, this,
            [this, page](const QString &path, bool markdown) { export_progress(page, path, markdown); });
    QPointer<SessionScope> scope(session);
    connect(page, &SettingsDataPage::sync_requested, this, [this, page, scope] {
        if (scope)
            scope->sync_status()->sync_now();
        sync_now(page); // recorded as this device's sync, as before
    });

    // A restore replaces what the backend holds; it cannot wait in the outbox.
    needs_connection::bind(page->restore_button(), strings::NEEDS_CONNECTION);

    const auto tell = [page](const BackupController::Message &message) {
        page->data_job_finished(message.key, message.args);
    };
    connect(page, &SettingsDataPage::backup_requested, this,
            [this, page, tell](const QString &path) { m_backup->back_up(page, path, tell); });
    connect(page, &SettingsDataPage::restore_requested, this, [this, page, tell](const QString &path) {
        m_backup->add_from_file(page, page->window(), path, BackupController::Source::Backup, tell);
    });
    connect(page, &SettingsDataPage::import_requested, this, [this, page, tell](const QString &path) {
        m_backup->add_from_file(page, page->window(), path, BackupController::Source::Checklist, tell);
    });
}

void SettingsController::attach_reminders(SettingsDialog *dialog, SessionScope *session)
{
    SettingsRemindersPage *page = dialog->reminders_page();
    serve_start_at_login(page);
    serve_test_notification(page);
    serve_review_settings(page->review_section(), session);

    QPointer<SettingsDialog> shown(dialog);
    QPointer<ReminderSettingsActions> reminders(session ? session->actions()->reminder_settings() : nullptr);
    connect(dialog, &SettingsDialog::reminder_settings_saved, dialog,
            [reminders, shown](bool enabled, const QString &start, const QString &end, int count, int days,
                               const std::optional<QString> &start_date, const std::optional<QString> &end_date) {
                if (!reminders) {
                    shown->set_reminders_save_result(false);
                    return;
                }
                reminders->save(ReminderSettings{.enabled = enabled,
                                                 .start_time = start,
                                                 .end_time = end,
                                                 .count = count,
                                                 .days_of_week = days,
                                                 .start_date = start_date,
                                                 .end_date = end_date,
                                                 .id = std::nullopt},
                                shown, [shown](bool stored) { shown->set_reminders_save_result(stored); });
            });
    if (!session)
        return;
    // Until the session's data has been read, the page would show the defaults, and its
    // Save would store them over the user's real settings; it shows them once read.
    const SessionStore *store = session->store();
    if (store->loaded())
        return;
    page->set_unread();
    connect(store, &SessionStore::filled, page, [page, store] { page->set_read(store->reminder_settings()); });
}

void SettingsController::serve_review_settings(SettingsReviewSection *section, SessionScope *session)
{
    const review_prefs::Values stored = review_prefs::load();
    section->set_values(stored.retention, stored.daily_cap);
    QPointer<ReviewController> review(session ? session->review() : nullptr);
    connect(section, &SettingsReviewSection::changed, this, [review](double retention, int daily_cap) {
        review_prefs::save({retention, daily_cap});
        if (!review)
            return;
        const review_prefs::Values kept = review_prefs::load();
        review->set_retention(kept.retention);
        review->set_daily_cap(kept.daily_cap);
    });
}

void SettingsController::attach_updates(SettingsUpdatesPage *page)
{
    page->set_last_checked(prefs::get(prefs::LAST_UPDATE_CHECK));
    needs_connection::bind(page->check_button(), strings::NEEDS_CONNECTION);
    needs_connection::bind(page->update_button(), strings::NEEDS_CONNECTION);
    connect(page, &SettingsUpdatesPage::check_requested, this, [page] {
        async::run(page, &UpdateController::check_for_release, [page](const UpdateController::CheckOutcome &outcome) {
            // Only a check that got an answer is recorded: a failed one checked nothing.
            const QString now =
                QLocale::c().toString(QDateTime::currentDateTimeUtc(), QLatin1String(LAST_CHECK_FORMAT));
            if (outcome.result)
                prefs::set(prefs::LAST_UPDATE_CHECK, now);
            page->check_finished(outcome.result, outcome.in_place, now);
        });
    });
    connect(page, &SettingsUpdatesPage::update_requested, this,
            [this, page](const QString &version, const QString &download_url) {
                m_updates->install(page, version, download_url, [page, download_url](bool installed) {
                    page->update_finished(installed);
                    if (!installed)
                        update_service::open_download(download_url);
                });
            });
    serve_log_folder(page);
}

void SettingsController::serve_log_folder(SettingsUpdatesPage *page)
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

void SettingsController::serve_test_notification(SettingsRemindersPage *page)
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

void SettingsController::serve_start_at_login(SettingsRemindersPage *page)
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
