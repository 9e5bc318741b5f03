#pragma once

#include "update_result.h"

#include <QString>
#include <QVariantHash>
#include <QWidget>

#include <optional>

class Md3FilledButton;
class Md3FilledTonalButton;
class QLabel;
class SettingsRegistry;

// The settings page showing the running version and the last update check, checking
// on demand and, where this installation can replace itself, downloading, installing
// and restarting with one button; under them, where the log a bug report wants is kept,
// with a button that asks for that folder to be opened (log_folder_requested). It asks
// for the check and the install through check_requested and update_requested, with the
// button busy until it is told the outcome; the controller doing the work delivers to
// the page only while it exists, so closing the dialog lets a job finish unheard (an
// install then takes effect at the next start).
class SettingsUpdatesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsUpdatesPage)
public:
    // How the last check's time is stored: UTC, "2025-03-07 14:03 UTC".
    static constexpr char STORED_FORMAT[] = "yyyy-MM-dd HH:mm 'UTC'";

    explicit SettingsUpdatesPage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsUpdatesPage() override;

    void check_now();
    void update_and_restart();
    void retranslate();

    // The time of the last check as stored ("2025-03-07 14:03 UTC"), or empty text; shown
    // in local time as the interface language writes it.
    void set_last_checked(const QString &when);
    // A check's outcome: nothing when it failed (the last check shown stays), and whether
    // this installation can install the release in place; `checked_at` as stored.
    void check_finished(const std::optional<UpdateResult> &result, bool in_place, const QString &checked_at);
    // The install's outcome; after a failure the download page is the way to get it.
    void update_finished(bool installed);
    // The folder the log files are kept in, as the note above the button names it.
    void set_log_folder(const QString &folder);

    bool is_checking() const { return m_checking; }
    bool is_updating() const { return m_updating; }
    std::optional<UpdateResult> pending_result() const { return m_pending; }
    QLabel *version_label() const { return m_version; }
    QLabel *last_checked_label() const { return m_last_checked; }
    Md3FilledButton *check_button() const { return m_check; }
    QLabel *result_label() const { return m_result; }
    Md3FilledButton *update_button() const { return m_update; }
    QLabel *log_folder_label() const { return m_log_note; }
    Md3FilledTonalButton *log_folder_button() const { return m_log_button; }

Q_SIGNALS:
    void check_requested();
    void update_requested(const QString &version, const QString &download_url);
    void log_folder_requested();

private:
    void show_result();
    void show_log_note();

    QString m_last_checked_at; // as stored
    QString m_log_folder;
    bool m_checking = false;
    bool m_updating = false;
    const char *m_result_key = nullptr;
    QVariantHash m_result_args;
    std::optional<UpdateResult> m_pending;

    QLabel *m_version;
    QLabel *m_last_checked;
    Md3FilledButton *m_check;
    QLabel *m_result;
    Md3FilledButton *m_update;
    QLabel *m_log_note;
    Md3FilledTonalButton *m_log_button;
};
