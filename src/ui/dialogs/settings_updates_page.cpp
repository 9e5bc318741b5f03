/*
 * Runs the update page as a small state machine around two outside jobs, a check and an install. A
 * press marks the job as running, disables the buttons and emits a request; check_finished or
 * update_finished later brings the outcome and ends the busy state. A check that finds a release
 * installable in place keeps it in m_pending, which update_and_restart needs. Texts are kept as
 * keys, arguments and stored values rather than finished strings, so retranslate can rebuild them
 * in another language.
 */
#include "dialogs/settings_updates_page.h"

#include "app_version.h"
#include "dialogs/settings_registry.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// The page's buttons are created with empty text and get it here, from a key, so the same call
// serves a state change and a language change.
void set_text(QPushButton *button, const char *key)
{
    button->setText(settings_kit::button_text(ls::tr(key)));
}

// "2025-03-07 14:03 UTC" as stored, in local time as the interface language writes it;
// text in another form is shown as it is.
QString shown_check_time(const QString &stored)
{
    QDateTime when = QDateTime::fromString(stored.trimmed(), QLatin1String(SettingsUpdatesPage::STORED_FORMAT));
    if (!when.isValid())
        return stored;
    // Parsing gives the clock reading in local time, because the format treats UTC as literal
    // text. Setting the zone keeps that reading and changes what it means; toLocalTime then shifts
    // it. On a machine two hours ahead of UTC, 14:03 is read as 14:03 UTC and shown as 16:03.
    when.setTimeZone(QTimeZone::utc());
    return ls::format_date_time(when.toLocalTime());
}

} // namespace

SettingsUpdatesPage::SettingsUpdatesPage(SettingsRegistry &registry, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsUpdatesPage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 12);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("CurrentVersionValue"));
    const QString version = QString::fromLatin1(app_version::TEXT).trimmed();
    m_version->setText(version.isEmpty() ? QStringLiteral("unknown") : version);
    layout->addLayout(registry.info_row(strings::SETTINGS_CURRENT_VERSION, m_version, this));

    m_last_checked = new QLabel(this);
    m_last_checked->setObjectName(QStringLiteral("LastCheckedValue"));
    set_last_checked(QString());
    layout->addLayout(registry.info_row(strings::SETTINGS_LAST_CHECKED, m_last_checked, this));
    layout->addSpacing(8);

    m_check = new Md3FilledButton(QString(), this);
    m_check->setObjectName(QStringLiteral("CheckNowButton"));
    layout->addWidget(m_check);

    m_result = registry.note_label(this);
    m_result->setObjectName(QStringLiteral("UpdateResultLabel"));
    m_result->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_result);

    m_update = new Md3FilledButton(QString(), this);
    m_update->setObjectName(QStringLiteral("UpdateRestartButton"));
    // Stays hidden until check_finished has a release it can offer.
    m_update->hide();
    layout->addWidget(m_update);
    layout->addSpacing(16);

    m_log_note = registry.note_label(this);
    m_log_note->setObjectName(QStringLiteral("LogFolderNote"));
    m_log_note->setTextInteractionFlags(Qt::TextSelectableByMouse); // a path to copy
    layout->addWidget(m_log_note);
    auto *log_row = new QHBoxLayout;
    m_log_button = new Md3FilledTonalButton(QString(), this);
    m_log_button->setObjectName(QStringLiteral("OpenLogFolderButton"));
    log_row->addWidget(m_log_button);
    log_row->addStretch(1);
    layout->addLayout(log_row);
    layout->addStretch(1);

    connect(m_check, &QPushButton::clicked, this, &SettingsUpdatesPage::check_now);
    connect(m_update, &QPushButton::clicked, this, &SettingsUpdatesPage::update_and_restart);
    connect(m_log_button, &QPushButton::clicked, this, &SettingsUpdatesPage::log_folder_requested);
    // Comes last because it writes to the buttons and labels created above.
    retranslate();
}

SettingsUpdatesPage::~SettingsUpdatesPage() = default;

void SettingsUpdatesPage::set_last_checked(const QString &when)
{
    // The stored form is kept beside the label, since the shown text is already localised and
    // could not be formatted again for another language.
    m_last_checked_at = when;
    m_last_checked->setText(when.isEmpty() ? QStringLiteral("—") : shown_check_time(when));
}

void SettingsUpdatesPage::retranslate()
{
    set_last_checked(m_last_checked_at);
    set_text(m_check, m_checking ? strings::SETTINGS_CHECKING_UPDATES : strings::SETTINGS_BTN_CHECK_NOW);
    // While an install runs the button keeps its busy text instead of going back to the ready one.
    if (!m_updating)
        set_text(m_update, strings::SETTINGS_BTN_UPDATE_RESTART);
    set_text(m_log_button, strings::SETTINGS_OPEN_LOG_FOLDER);
    show_result();
    show_log_note();
}

void SettingsUpdatesPage::set_log_folder(const QString &folder)
{
    m_log_folder = folder;
    show_log_note();
}

void SettingsUpdatesPage::show_log_note()
{
    // With no folder set the note is hidden, while the button below it stays.
    m_log_note->setVisible(!m_log_folder.isEmpty());
    m_log_note->setText(
        ls::tr(strings::SETTINGS_LOG_FOLDER_NOTE, {{QStringLiteral("folder"), ls::left_to_right(m_log_folder)}}));
}

void SettingsUpdatesPage::show_result()
{
    // No key means no outcome yet, which leaves the label empty.
    m_result->setText(m_result_key ? ls::tr(m_result_key, m_result_args) : QString());
}

void SettingsUpdatesPage::check_now()
{
    if (m_checking)
        return;
    // The busy state is complete before the signal goes out, so a listener that answers at once
    // through check_finished has its changes kept.
    m_checking = true;
    m_check->setEnabled(false);
    set_text(m_check, strings::SETTINGS_CHECKING_UPDATES);
    // Forgets the release found earlier, so a check that fails or finds nothing new leaves no old
    // one to install.
    m_pending.reset();
    m_update->hide();
    Q_EMIT check_requested();
}

void SettingsUpdatesPage::check_finished(const std::optional<UpdateResult> &result, bool in_place,
                                         const QString &checked_at)
{
    // Only a check that got an answer counts as one.
    if (result)
        set_last_checked(checked_at);

    // Drops the version of an earlier result, as the failed and up-to-date texts are given no
    // arguments.
    m_result_args.clear();
    if (!result) {
        m_result_key = strings::SETTINGS_UPDATE_CHECK_FAILED;
    } else if (result->available) {
        m_result_key = strings::SETTINGS_UPDATE_AVAILABLE;
        m_result_args.insert(QStringLiteral("version"), result->version);
        // Elsewhere the update banner's download link is the way to get it; a release
        // without a package for this system can't be installed at all.
        if (in_place && !result->download_url.trimmed().isEmpty()) {
            m_pending = *result;
            set_text(m_update, strings::SETTINGS_BTN_UPDATE_RESTART);
            m_update->show();
        }
    } else {
        m_result_key = strings::SETTINGS_UP_TO_DATE;
    }
    show_result();
    m_checking = false;
    set_text(m_check, strings::SETTINGS_BTN_CHECK_NOW);
    // An install still running keeps this button disabled; update_finished enables it again if
    // that install fails.
    m_check->setEnabled(!m_updating);
}

// Does nothing without a release from check_finished or while an install is already running, so a
// second call sends no second request.
void SettingsUpdatesPage::update_and_restart()
{
    if (!m_pending || m_updating)
        return;
    m_updating = true;
    m_update->setEnabled(false);
    set_text(m_update, strings::SETTINGS_UPDATING);
    // A check now would forget the release being installed.
    m_check->setEnabled(false);
    Q_EMIT update_requested(m_pending->version, m_pending->download_url);
}

void SettingsUpdatesPage::update_finished(bool installed)
{
    m_updating = false;
    // After a successful install both buttons stay disabled. After a failure m_pending is still
    // set, so pressing the update button again retries the same release.
    if (installed)
        return;
    m_result_key = strings::SETTINGS_UPDATE_APPLY_FAILED;
    m_result_args.clear();
    show_result();
    m_update->setEnabled(true);
    set_text(m_update, strings::SETTINGS_BTN_UPDATE_RESTART);
    m_check->setEnabled(true);
}
