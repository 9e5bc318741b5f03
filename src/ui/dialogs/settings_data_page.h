#pragma once

#include <QString>
#include <QVariantHash>
#include <QWidget>

#include <functional>
#include <optional>

class LinearProgressBar;
class Md3FilledButton;
class QLabel;
class SettingsRegistry;

// The settings page that exports the user's progress to Markdown or PDF, runs a manual
// sync with visible progress and tells when and from which device the account last
// synced. It asks for the work through export_requested and sync_requested, with its
// button busy until it is told the outcome; the controller that does the work delivers
// to the page only while it exists, so closing the dialog lets a job finish unheard.
// Export outcomes, sync outcomes and failures are told in the result label.
class SettingsDataPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDataPage)
public:
    // Asks where to save: (parent, title, filter list, chosen filter out) → a path, or
    // empty text when the user cancels.
    using SaveFileChooser = std::function<QString(QWidget *, const QString &, const QString &, QString *)>;
    // Asks for a file to open: (parent, title, filter list) → a path, or empty text.
    using OpenFileChooser = std::function<QString(QWidget *, const QString &, const QString &)>;

    SettingsDataPage(SettingsRegistry &registry, const std::optional<QString> &last_sync_at,
                     const std::optional<QString> &last_sync_device, QWidget *parent = nullptr);
    ~SettingsDataPage() override;

    static constexpr char EXPORT_FILTERS[] = "Markdown (*.md);;PDF (*.pdf)";
    static constexpr char BACKUP_FILTERS[] = "Trailwright backup (*.json)";
    static constexpr char CHECKLIST_FILTERS[] = "Markdown (*.md *.markdown *.txt);;All files (*)";
    // The device name the sync service records for this program.
    static constexpr char DEFAULT_DEVICE[] = "Desktop";

    enum class ExportOutcome { Written, ReadFailed, WriteFailed };

    struct ExportTarget
    {
        QString path;
        bool markdown = false;
    };
    // What a chosen name and filter write: "report" under the PDF filter is report.pdf;
    // a name ending in .md or .pdf is that format under either filter.
    static ExportTarget export_target(const QString &path, const QString &filter);

    // The system's save-file dialog unless a test puts something else here.
    void set_save_file_chooser(SaveFileChooser chooser);
    void set_open_file_chooser(OpenFileChooser chooser);

    // "3/7/2025 3:03 PM from Desktop": local time in the interface language's form (the
    // stored text when it is not an ISO-8601 date-time), or "Never".
    static QString last_synced_text(const std::optional<QString> &at, const std::optional<QString> &device);

    // Asks where to save and, unless the user cancels, asks for the export.
    void export_progress();
    // Each asks for a file and, unless the user cancels, asks for the work; the three
    // buttons stay disabled until data_job_finished.
    void back_up();
    void restore();
    void import_checklist();
    // The end of a backup, restore or import: the outcome's text (a translation key and
    // its arguments) in the result label; no key for one the user cancelled.
    void data_job_finished(const char *key, const QVariantHash &args = {});
    void sync_now();
    void retranslate();

    // The outcome of the export asked for last.
    void export_finished(ExportOutcome outcome);
    // A sync's progress in percent, then its outcome. The last-synced row changes only
    // through set_last_synced.
    void show_sync_progress(int percent);
    void sync_succeeded(bool changed);
    void sync_failed();
    void set_last_synced(const std::optional<QString> &at, const std::optional<QString> &device);

    bool is_syncing() const { return m_syncing; }
    bool is_exporting() const { return m_exporting; }
    bool is_moving_data() const { return m_data_button != nullptr; }
    Md3FilledButton *backup_button() const { return m_backup; }
    Md3FilledButton *restore_button() const { return m_restore; }
    Md3FilledButton *import_button() const { return m_import; }
    Md3FilledButton *export_button() const { return m_export; }
    Md3FilledButton *sync_button() const { return m_sync; }
    LinearProgressBar *progress_bar() const { return m_bar; }
    QLabel *percent_label() const { return m_percent; }
    QLabel *result_label() const { return m_result; }
    QLabel *last_synced_label() const { return m_last_synced; }

Q_SIGNALS:
    void export_requested(const QString &path, bool markdown);
    void sync_requested();
    void backup_requested(const QString &path);
    void restore_requested(const QString &path);
    void import_requested(const QString &path);

private:
    void end_progress();
    void set_export_text();
    void show_result();
    void set_data_texts();
    // Marks `button` busy and asks for the work, unless the user picks no file.
    bool start_data_job(Md3FilledButton *button, const QString &path);

    std::optional<QString> m_last_sync_at;
    std::optional<QString> m_last_sync_device;
    // A translation key of the last sync or export outcome, with its arguments.
    const char *m_result_key = nullptr;
    QVariantHash m_result_args;
    QString m_export_file; // the name of the file being written
    SaveFileChooser m_choose_file;
    OpenFileChooser m_choose_open;
    Md3FilledButton *m_data_button = nullptr; // the backup, restore or import button at work
    bool m_syncing = false;
    bool m_exporting = false;

    Md3FilledButton *m_export;
    Md3FilledButton *m_sync;
    Md3FilledButton *m_backup;
    Md3FilledButton *m_restore;
    Md3FilledButton *m_import;
    LinearProgressBar *m_bar;
    QLabel *m_percent;
    QLabel *m_result;
    QLabel *m_last_synced;
};
