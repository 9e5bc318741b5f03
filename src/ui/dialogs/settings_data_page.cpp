#include "dialogs/settings_data_page.h"

#include "dialogs/settings_page_kit.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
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
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        static const QRegularExpression long_fraction(QStringLiteral(R"((\.\d{3})\d+)"));
        when = QDateTime::fromString(QString(text).replace(long_fraction, QStringLiteral("\\1")), Qt::ISODateWithMs);
    }
    return when;
}

} // namespace

SettingsDataPage::SettingsDataPage(SettingsRegistry &registry, const std::optional<QString> &last_sync_at,
                                   const std::optional<QString> &last_sync_device, QWidget *parent)
    : QWidget(parent), m_last_sync_at(last_sync_at), m_last_sync_device(last_sync_device),
      m_choose_file([](QWidget *owner, const QString &title, const QString &filters, QString *chosen) {
          // No preset name; the dialog opens in the user's documents rather than
          // wherever the program happened to be started from.
          const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
          return QFileDialog::getSaveFileName(owner, title, folder, filters, chosen);
      })
{
    setObjectName(QStringLiteral("SettingsDataPage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 8);
    layout->addWidget(registry.heading(strings::SETTINGS_SECTION_DATA, this));

    m_export = new Md3FilledButton(QString(), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));
    layout->addWidget(m_export);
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
    m_percent->setText(QStringLiteral("0%"));
    m_percent->hide();
    progress_row->addWidget(m_percent);
    layout->addLayout(progress_row);

    m_result = registry.note_label(this);
    m_result->setObjectName(QStringLiteral("SyncResultLabel"));
    layout->addWidget(m_result);
    layout->addSpacing(8);

    m_last_synced = new QLabel(this);
    m_last_synced->setObjectName(QStringLiteral("LastSyncedValue"));
    layout->addLayout(registry.info_row(strings::SETTINGS_LAST_SYNCED, m_last_synced, this));
    layout->addStretch(1);

    connect(m_export, &QPushButton::clicked, this, &SettingsDataPage::export_progress);
    connect(m_sync, &QPushButton::clicked, this, &SettingsDataPage::sync_now);
    retranslate();
}

SettingsDataPage::~SettingsDataPage() = default;

void SettingsDataPage::set_save_file_chooser(SaveFileChooser chooser)
{
    m_choose_file = std::move(chooser);
}

QString SettingsDataPage::last_synced_text(const std::optional<QString> &at, const std::optional<QString> &device)
{
    if (!at || at->trimmed().isEmpty())
        return ls::tr(strings::SETTINGS_LAST_SYNCED_NEVER);
    const QDateTime when = parse_iso(*at);
    // A time without an offset is read as local time already.
    const QString shown =
        when.isValid() ? QLocale::c().toString(when.toLocalTime(), QStringLiteral("MMM dd, yyyy HH:mm")) : *at;
    const QString from = device && !device->isEmpty() ? *device : ls::tr(strings::SETTINGS_UNKNOWN_DEVICE);
    return ls::tr(strings::SETTINGS_LAST_SYNCED_FROM,
                  {{QStringLiteral("when"), shown}, {QStringLiteral("device"), from}});
}

void SettingsDataPage::retranslate()
{
    set_export_text();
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
    m_result->setText(m_result_key ? ls::tr(m_result_key) : m_result_text);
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
    if (path.isEmpty())
        return;
    const bool markdown =
        filter.contains(QLatin1String("Markdown")) || path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);

    m_exporting = true;
    m_export->setEnabled(false);
    set_export_text();
    Q_EMIT export_requested(path, markdown);
}

void SettingsDataPage::export_finished(const QString &failure)
{
    m_exporting = false;
    m_export->setEnabled(true);
    set_export_text();
    if (!failure.isEmpty()) {
        m_result_key = nullptr;
        m_result_text = failure;
        show_result();
        return;
    }
    // A successful export clears an earlier export failure, never a sync outcome.
    if (!m_result_key && !m_result_text.isEmpty()) {
        m_result_text.clear();
        show_result();
    }
}

void SettingsDataPage::sync_now()
{
    if (m_syncing)
        return;
    m_syncing = true;
    m_sync->setEnabled(false);
    m_result_key = strings::SETTINGS_SYNCING;
    m_result_text.clear();
    show_result();
    m_bar->setValue(0);
    m_percent->setText(QStringLiteral("0%"));
    m_bar->show();
    m_percent->show();
    Q_EMIT sync_requested();
}

void SettingsDataPage::show_sync_progress(int percent)
{
    m_bar->setValue(percent);
    m_percent->setText(QString::number(percent) + QLatin1Char('%'));
}

void SettingsDataPage::end_progress()
{
    m_syncing = false;
    m_bar->hide();
    m_percent->hide();
    m_sync->setEnabled(true);
}

void SettingsDataPage::sync_succeeded(bool changed)
{
    end_progress();
    m_result_key = changed ? strings::SETTINGS_SYNC_DONE : strings::SETTINGS_SYNC_UP_TO_DATE;
    show_result();
}

void SettingsDataPage::sync_failed()
{
    end_progress();
    m_result_key = strings::SETTINGS_SYNC_ERROR;
    show_result();
}
