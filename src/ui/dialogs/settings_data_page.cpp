/*
 * Turns clicks on the export, sync, backup, restore and import buttons into request signals, and
 * shows what comes back in one shared result label. A click asks for a file where one is needed,
 * records the job as busy, updates the buttons and only then emits the request; the matching
 * finish call undoes this. Export has m_exporting, sync has m_syncing, and backup, restore and
 * import share m_data_button, so jobs of different kinds can overlap. Outcomes are kept as a key
 * with arguments, and the last sync as raw values, so retranslate can rebuild the texts in a new
 * language.
 */
#include "dialogs/settings_data_page.h"

#include "dialogs/settings_registry.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// ISO-8601 date-times as the backend writes them (microseconds, "+00:00", sometimes a
// blank instead of the "T"); Qt reads at most milliseconds.
QDateTime parse_iso(QString text)
{
    text = text.trimmed();
    // Index 10 is the place right after a yyyy-MM-dd date, so "2025-03-07 15:03:00+00:00" becomes
    // "2025-03-07T15:03:00+00:00"; a bare date of ten characters is left as it is.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        // Needed only after a failed read: digits past the third are dropped, not rounded, so
        // ".123456+00:00" becomes ".123+00:00" and the offset survives. Text that still cannot be
        // read comes back invalid, and last_synced_text then shows it as stored.
        static const QRegularExpression long_fraction(QStringLiteral(R"((\.\d{3})\d+)"));
        when = QDateTime::fromString(QString(text).replace(long_fraction, QStringLiteral("\\1")), Qt::ISODateWithMs);
    }
    return when;
}

constexpr char MARKDOWN_SUFFIX[] = "md";
constexpr char PDF_SUFFIX[] = "pdf";
constexpr char JSON_SUFFIX[] = "json";

// The suffix the chosen filter writes.
QString suffix_of_filter(const QString &filter)
{
    // Whatever matches neither test falls through to PDF, an empty filter included. The argument
    // has to be one filter entry, not the whole list: the full export list contains "Markdown" and
    // would give md even for a PDF.
    if (filter.contains(QLatin1String("*.json")))
        return QLatin1String(JSON_SUFFIX);
    return QLatin1String(filter.contains(QLatin1String("Markdown")) ? MARKDOWN_SUFFIX : PDF_SUFFIX);
}

// The folder the file dialogs open in: the user's documents, or home.
QString start_folder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that does not exist would end up as the file's name.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder;
}

QString choose_open_file(QWidget *owner, const QString &title, const QString &filters)
{
    return QFileDialog::getOpenFileName(owner, title, start_folder(), filters);
}

// The system's save dialog, opening in the user's documents (or home) with an empty
// name field; a name typed without a suffix gets the chosen filter's.
QString choose_save_file(QWidget *owner, const QString &title, const QString &filters, QString *chosen)
{
    QFileDialog dialog(owner, title, start_folder(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Covers the filter preselected on opening; filterSelected reports only later changes, so
    // without this a user who never touches the filter would get no suffix.
    dialog.setDefaultSuffix(suffix_of_filter(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffix_of_filter(filter)); });
    // On cancel `chosen` is left untouched, so callers must look at the returned path first.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (chosen)
        *chosen = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

} // namespace

SettingsDataPage::SettingsDataPage(SettingsRegistry &registry, const std::optional<QString> &last_sync_at,
                                   const std::optional<QString> &last_sync_device, QWidget *parent)
    : QWidget(parent), m_last_sync_at(last_sync_at), m_last_sync_device(last_sync_device),
      m_choose_file(&choose_save_file), m_choose_open(&choose_open_file)
{
    setObjectName(QStringLiteral("SettingsDataPage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 8);
    layout->addWidget(registry.heading(strings::SETTINGS_SECTION_DATA, this));

    m_export = new Md3FilledButton(QString(), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));
    layout->addWidget(m_export);
    layout->addSpacing(8);

    // Backup and restore side by side, the import under them: rows that fit every
    // language's texts and follow the page's direction.
    auto *moves = new QWidget(this);
    moves->setObjectName(QStringLiteral("DataMoveButtons"));
    auto *moves_layout = new QVBoxLayout(moves);
    moves_layout->setContentsMargins(0, 0, 0, 0);
    moves_layout->setSpacing(8);
    auto *file_row = new QHBoxLayout;
    file_row->setSpacing(8);
    m_backup = new Md3FilledButton(QString(), moves);
    m_backup->setObjectName(QStringLiteral("BackupButton"));
    m_restore = new Md3FilledButton(QString(), moves);
    m_restore->setObjectName(QStringLiteral("RestoreButton"));
    file_row->addWidget(m_backup);
    file_row->addWidget(m_restore);
    file_row->addStretch(1);
    moves_layout->addLayout(file_row);
    auto *import_row = new QHBoxLayout;
    m_import = new Md3FilledButton(QString(), moves);
    m_import->setObjectName(QStringLiteral("ImportChecklistButton"));
    import_row->addWidget(m_import);
    import_row->addStretch(1);
    moves_layout->addLayout(import_row);
    layout->addWidget(moves);
    layout->addSpacing(16);

    m_sync = new Md3FilledButton(QString(), this);
    m_sync->setObjectName(QStringLiteral("SyncNowButton"));
    registry.add_translator(m_sync, strings::SETTINGS_BTN_SYNC_NOW);
    layout->addWidget(m_sync);

    auto *progress_row = new QHBoxLayout;
    progress_row->setContentsMargins(0, 0, 0, 0);
    progress_row->setSpacing(8);
    m_bar = new LinearProgressBar(this);
    m_bar->setObjectName(QStringLiteral("SyncProgressBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->hide();
    progress_row->addWidget(m_bar, 1);
    m_percent = registry.note_label(this);
    m_percent->setObjectName(QStringLiteral("SyncPercentLabel"));
    m_percent->setWordWrap(false);
    m_percent->setText(ls::format_number(0) + QLatin1Char('%'));
    m_percent->hide();
    progress_row->addWidget(m_percent);
    layout->addLayout(progress_row);

    m_result = registry.note_label(this);
    m_result->setObjectName(QStringLiteral("SyncResultLabel"));
    layout->addWidget(m_result);
    layout->addSpacing(8);

    m_last_synced = new QLabel(this);
    m_last_synced->setObjectName(QStringLiteral("LastSyncedValue"));
    // A long device name or translation takes a second line rather than the row's edge.
    layout->addLayout(registry.info_row(strings::SETTINGS_LAST_SYNCED, m_last_synced, this, true));
    layout->addStretch(1);

    connect(m_export, &QPushButton::clicked, this, &SettingsDataPage::export_progress);
    connect(m_sync, &QPushButton::clicked, this, &SettingsDataPage::sync_now);
    connect(m_backup, &QPushButton::clicked, this, &SettingsDataPage::back_up);
    connect(m_restore, &QPushButton::clicked, this, &SettingsDataPage::restore);
    connect(m_import, &QPushButton::clicked, this, &SettingsDataPage::import_checklist);
    // Has to come last: it writes to labels and buttons created above, and gives the export,
    // backup, restore and import buttons, made with empty text, their first wording.
    retranslate();
}

SettingsDataPage::~SettingsDataPage() = default;

void SettingsDataPage::set_save_file_chooser(SaveFileChooser chooser)
{
    m_choose_file = std::move(chooser);
}

void SettingsDataPage::set_open_file_chooser(OpenFileChooser chooser)
{
    m_choose_open = std::move(chooser);
}

SettingsDataPage::ExportTarget SettingsDataPage::export_target(const QString &path, const QString &filter)
{
    // A name ending in .md or .pdf says what to write; any other name is written as the
    // filter says, and a name without a suffix takes the filter's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case while the path keeps its spelling, so "Report.MD" under
    // the PDF filter stays "Report.MD" and is written as Markdown.
    if (suffix == QLatin1String(MARKDOWN_SUFFIX) || suffix == QLatin1String(PDF_SUFFIX))
        return {path, suffix == QLatin1String(MARKDOWN_SUFFIX)};
    const QString wanted = suffix_of_filter(filter);
    const bool markdown = wanted == QLatin1String(MARKDOWN_SUFFIX);
    // "notes.txt" under the PDF filter keeps its name and is written as PDF.
    if (!suffix.isEmpty())
        return {path, markdown};
    QString named = path;
    // A trailing dot counts as no suffix, and this test keeps "report." from becoming
    // "report..pdf".
    if (!named.endsWith(QLatin1Char('.')))
        named += QLatin1Char('.');
    return {named + wanted, markdown};
}

QString SettingsDataPage::last_synced_text(const std::optional<QString> &at, const std::optional<QString> &device)
{
    if (!at || at->trimmed().isEmpty())
        return ls::tr(strings::SETTINGS_LAST_SYNCED_NEVER);
    const QDateTime when = parse_iso(*at);
    // A time without an offset is read as local time already.
    const QString shown = when.isValid() ? ls::format_date_time(when.toLocalTime()) : *at;
    // The name this program records for itself is shown in the user's language.
    QString from = ls::tr(strings::SETTINGS_UNKNOWN_DEVICE);
    // A missing or empty name keeps the unknown-device text. The comparison with DEFAULT_DEVICE is
    // exact, so "desktop" in lower case is shown as it stands.
    if (device && *device == QLatin1String(DEFAULT_DEVICE))
        from = ls::tr(strings::SETTINGS_DEVICE_DESKTOP);
    else if (device && !device->isEmpty())
        from = *device;
    return ls::tr(strings::SETTINGS_LAST_SYNCED_FROM,
                  {{QStringLiteral("when"), shown}, {QStringLiteral("device"), from}});
}

void SettingsDataPage::retranslate()
{
    set_export_text();
    set_data_texts();
    // This row and the result are rebuilt from stored values, not from the labels' present text,
    // so a change of language replaces the words and keeps the facts.
    m_last_synced->setText(last_synced_text(m_last_sync_at, m_last_sync_device));
    show_result();
}

void SettingsDataPage::set_last_synced(const std::optional<QString> &at, const std::optional<QString> &device)
{
    m_last_sync_at = at;
    m_last_sync_device = device;
    m_last_synced->setText(last_synced_text(m_last_sync_at, m_last_sync_device));
}

void SettingsDataPage::show_result()
{
    // A null key empties the label; start_data_job relies on this to remove the previous outcome
    // when a new job starts.
    m_result->setText(m_result_key ? ls::tr(m_result_key, m_result_args) : QString());
}

void SettingsDataPage::set_export_text()
{
    m_export->setText(settings_kit::button_text(
        ls::tr(m_exporting ? strings::SETTINGS_EXPORTING : strings::SETTINGS_EXPORT_PROGRESS)));
}

void SettingsDataPage::export_progress()
{
    if (m_exporting)
        return;
    QString filter;
    const QString path =
        m_choose_file(this, ls::tr(strings::SETTINGS_EXPORT_DIALOG_TITLE), QLatin1String(EXPORT_FILTERS), &filter);
    // Nothing is marked busy until a path is known, so cancelling leaves the page just as it was.
    if (path.isEmpty())
        return;
    const ExportTarget target = export_target(path, filter);

    // The busy state is complete before the signal goes out. A directly connected receiver may
    // call export_finished before the emit returns, and marking the page afterwards would leave
    // the button disabled with no outcome to come.
    m_exporting = true;
    m_export_file = QFileInfo(target.path).fileName();
    m_export->setEnabled(false);
    set_export_text();
    Q_EMIT export_requested(target.path, target.markdown);
}

void SettingsDataPage::export_finished(ExportOutcome outcome)
{
    m_exporting = false;
    m_export->setEnabled(true);
    set_export_text();
    switch (outcome) {
    case ExportOutcome::Written:
        m_result_key = strings::SETTINGS_EXPORT_DONE;
        break;
    case ExportOutcome::ReadFailed:
        m_result_key = strings::SETTINGS_EXPORT_ERR_READ;
        break;
    case ExportOutcome::WriteFailed:
        m_result_key = strings::SETTINGS_EXPORT_ERR_WRITE;
        break;
    }
    m_result_args = {{QStringLiteral("file"), m_export_file}};
    show_result();
}

void SettingsDataPage::sync_now()
{
    if (m_syncing)
        return;
    m_syncing = true;
    m_sync->setEnabled(false);
    m_result_key = strings::SETTINGS_SYNCING;
    // The arguments belong to the key before them, so they go with it; an earlier export may have
    // left a file name here.
    m_result_args.clear();
    show_result();
    m_bar->setValue(0);
    m_percent->setText(ls::format_number(0) + QLatin1Char('%'));
    m_bar->show();
    m_percent->show();
    Q_EMIT sync_requested();
}

void SettingsDataPage::show_sync_progress(int percent)
{
    // The bar runs from 0 to 100 while the label prints the number as given, so percent is
    // expected in that range. This call does not make the row visible; sync_now does.
    m_bar->setValue(percent);
    m_percent->setText(ls::format_number(percent) + QLatin1Char('%'));
}

void SettingsDataPage::end_progress()
{
    // Shared by success and failure, so the button comes back either way. The result label is left
    // alone here, and the caller then replaces the syncing text.
    m_syncing = false;
    m_bar->hide();
    m_percent->hide();
    m_sync->setEnabled(true);
}

void SettingsDataPage::sync_succeeded(bool changed)
{
    end_progress();
    m_result_key = changed ? strings::SETTINGS_SYNC_DONE : strings::SETTINGS_SYNC_UP_TO_DATE;
    m_result_args.clear();
    show_result();
}

void SettingsDataPage::sync_failed()
{
    end_progress();
    m_result_key = strings::SETTINGS_SYNC_ERROR;
    m_result_args.clear();
    show_result();
}

void SettingsDataPage::set_data_texts()
{
    // Compares with m_data_button, so that member has to be set or cleared before this runs:
    // during a restore, m_restore reads as working while the other two keep their normal names.
    const auto text = [this](Md3FilledButton *button, const char *key) {
        button->setText(settings_kit::button_text(ls::tr(button == m_data_button ? strings::DATA_WORKING : key)));
    };
    text(m_backup, strings::DATA_BACKUP);
    text(m_restore, strings::DATA_RESTORE);
    text(m_import, strings::DATA_IMPORT_CHECKLIST);
}

bool SettingsDataPage::start_data_job(Md3FilledButton *button, const QString &path)
{
    // An empty path is a cancelled dialog: nothing changes and the caller emits no signal. On true
    // the caller emits its own request, with the busy state already in place.
    if (path.isEmpty())
        return false;
    m_data_button = button;
    // The three go together because a single m_data_button tracks them, so one such job runs at a
    // time; the export and sync buttons are not touched.
    for (Md3FilledButton *each : {m_backup, m_restore, m_import})
        each->setEnabled(false);
    set_data_texts();
    m_result_key = nullptr;
    show_result();
    return true;
}

void SettingsDataPage::back_up()
{
    if (m_data_button)
        return;
    QString filter;
    QString path = m_choose_file(this, ls::tr(strings::DATA_BACKUP), QLatin1String(BACKUP_FILTERS), &filter);
    // The system dialog adds a suffix by itself, but a chooser set through set_save_file_chooser
    // may not: "trail" becomes "trail.json", while a name that has a suffix is kept.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(JSON_SUFFIX);
    if (start_data_job(m_backup, path))
        Q_EMIT backup_requested(path);
}

void SettingsDataPage::restore()
{
    if (m_data_button)
        return;
    const QString path = m_choose_open(this, ls::tr(strings::DATA_RESTORE_TITLE), QLatin1String(BACKUP_FILTERS));
    if (start_data_job(m_restore, path))
        Q_EMIT restore_requested(path);
}

void SettingsDataPage::import_checklist()
{
    if (m_data_button)
        return;
    const QString path = m_choose_open(this, ls::tr(strings::DATA_IMPORT_TITLE), QLatin1String(CHECKLIST_FILTERS));
    if (start_data_job(m_import, path))
        Q_EMIT import_requested(path);
}

void SettingsDataPage::data_job_finished(const char *key, const QVariantHash &args)
{
    // Clearing this first returns the buttons to their usual names in set_data_texts and lets the
    // next job start. A null key leaves the result label empty.
    m_data_button = nullptr;
    for (Md3FilledButton *each : {m_backup, m_restore, m_import})
        each->setEnabled(true);
    set_data_texts();
    m_result_key = key;
    m_result_args = args;
    show_result();
}
