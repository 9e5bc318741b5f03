/*
 * Builds a one-row warning whose message and buttons are settled at construction from the reason
 * and the operating system. The settings URL is worked out first, and whether it is empty decides
 * if a settings button exists at all. Texts come from retranslate(), which runs once the widgets
 * exist and again on each locale change. Dismissing only hides the bar and emits a signal, so
 * deleting it is left to its owner.
 */
#include "views/notification_permission_banner.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

namespace ls = locale_service;

constexpr char WARNING_SIGN[] = "⚠";
// Each system's own link to its notification settings.
constexpr char MACOS_NOTIFICATION_SETTINGS[] = "x-apple.systempreferences:com.apple.preference.notifications";
constexpr char WINDOWS_NOTIFICATION_SETTINGS[] = "ms-settings:notifications";

} // namespace

NotificationPermissionBanner::Os NotificationPermissionBanner::current_os()
{
#if defined(Q_OS_MACOS)
    return Os::MacOS;
#elif defined(Q_OS_WIN)
    return Os::Windows;
#else
    return Os::Linux;
#endif
}

// The system is a parameter rather than read from current_os(), so the result for each platform
// can be asked for on any build.
QUrl NotificationPermissionBanner::settings_url(NotificationAvailability reason, Os os)
{
    // With no notification facility installed there is nothing to allow in settings.
    if (reason == NotificationAvailability::MISSING_DEPENDENCY)
        return {};
    switch (os) {
    case Os::MacOS:
        return QUrl(QLatin1String(MACOS_NOTIFICATION_SETTINGS));
    case Os::Windows:
        return QUrl(QLatin1String(WINDOWS_NOTIFICATION_SETTINGS));
    case Os::Linux:
        break;
    }
    return {};
}

NotificationPermissionBanner::NotificationPermissionBanner(NotificationAvailability reason, QWidget *parent)
    : NotificationPermissionBanner(reason, current_os(), parent)
{}

NotificationPermissionBanner::NotificationPermissionBanner(NotificationAvailability reason, Os os, QWidget *parent)
    : QWidget(parent), m_reason(reason), m_settings_url(settings_url(reason, os))
{
    setObjectName(QStringLiteral("NotificationPermissionBanner"));
    // A QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(HEIGHT);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(10);
    auto *icon = new QLabel(QString::fromUtf8(WARNING_SIGN), this);
    icon->setObjectName(QStringLiteral("NotificationBannerIcon"));
    layout->addWidget(icon);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("NotificationBannerMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);
    // Without a URL no button is made and m_settings stays null, which retranslate() has to check.
    if (!m_settings_url.isEmpty()) {
        m_settings = make_flat_button("NotificationBannerSettings", this);
        layout->addWidget(m_settings);
        connect(m_settings, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(m_settings_url); });
    }
    m_dismiss = make_flat_button("NotificationBannerDismiss", this);
    layout->addWidget(m_dismiss);
    // The bar is hidden before the signal goes out, so a slot already sees it gone.
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT dismissed();
    });

    // Must follow the creation of both buttons, because retranslate() uses m_dismiss without a
    // null check.
    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

NotificationPermissionBanner::~NotificationPermissionBanner() = default;

void NotificationPermissionBanner::retranslate()
{
    // Any reason other than a missing dependency gets the message about failed sending.
    m_message->setText(ls::tr(m_reason == NotificationAvailability::MISSING_DEPENDENCY
                                  ? strings::NOTIF_BANNER_MSG_MISSING_DEPENDENCY
                                  : strings::NOTIF_BANNER_MSG_SEND_FAILED));
    if (m_settings)
        m_settings->setText(ls::tr(strings::NOTIF_BANNER_OPEN_SETTINGS));
    m_dismiss->setText(ls::tr(strings::UPDATE_BANNER_DISMISS));
}
