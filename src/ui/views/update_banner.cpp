/*
 * Shows a one-line notice about a new version with an action button and a dismiss button. The
 * action either emits the download address or starts an in-place update, depending on m_in_place.
 * An update locks the action until update_finished reports the outcome. The action's label follows
 * from m_in_place and m_updating, so a locale change can rebuild it at any time.
 */
#include "views/update_banner.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

namespace ls = locale_service;

} // namespace

UpdateBanner::UpdateBanner(const QString &version, const QString &download_url, QWidget *parent)
    : QWidget(parent), m_version(version), m_download_url(download_url)
{
    setObjectName(QStringLiteral("UpdateBanner"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(HEIGHT);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(8);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("UpdateBannerMessage"));
    // The version comes from the update host.
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    layout->addStretch();
    m_action = make_flat_button("UpdateBannerAction", this);
    layout->addWidget(m_action);
    // A release without a package for this system can be neither downloaded nor
    // installed from here: the banner only tells about it.
    m_action->setVisible(!m_download_url.trimmed().isEmpty());
    m_dismiss = make_flat_button("UpdateBannerDismiss", this);
    layout->addWidget(m_dismiss);

    connect(m_action, &QPushButton::clicked, this, &UpdateBanner::on_action);
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        // The banner only hides itself; deleting it is left to its parent or to whoever handles
        // the signal.
        hide();
        Q_EMIT dismissed();
    });

    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

UpdateBanner::~UpdateBanner() = default;

void UpdateBanner::set_can_update_in_place(bool in_place)
{
    m_in_place = in_place;
    // During an update the progress text stays; the new mode reaches the label when a failed
    // update restores it.
    if (!m_updating)
        m_action->setText(action_text());
}

void UpdateBanner::retranslate()
{
    m_message->setText(ls::tr(strings::UPDATE_BANNER_MSG, {{QStringLiteral("version"), m_version}}));
    m_dismiss->setText(ls::tr(strings::UPDATE_BANNER_DISMISS));
    m_action->setText(m_updating ? ls::tr(strings::UPDATE_BANNER_UPDATING) : action_text());
}

QString UpdateBanner::action_text() const
{
    return ls::tr(m_in_place ? strings::UPDATE_BANNER_UPDATE_RESTART : strings::UPDATE_BANNER_DOWNLOAD);
}

void UpdateBanner::on_action()
{
    // This path changes no state, so the download can be requested again with another click.
    if (!m_in_place) {
        Q_EMIT download_requested(m_download_url);
        return;
    }
    if (m_updating)
        return;
    // The busy state is complete before the signal goes out, so a directly connected receiver may
    // call update_finished at once without its result being overwritten here.
    m_updating = true;
    m_action->setEnabled(false);
    m_action->setText(ls::tr(strings::UPDATE_BANNER_UPDATING));
    Q_EMIT update_requested(m_version, m_download_url);
}

void UpdateBanner::update_finished(bool installed)
{
    m_updating = false;
    if (installed)
        return;
    // Reached only after a failure. After a success the button stays disabled, so no second
    // install can be started from it.
    m_action->setEnabled(true);
    m_action->setText(action_text());
}
