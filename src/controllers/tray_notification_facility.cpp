#include "tray_notification_facility.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

TrayNotificationFacility::TrayNotificationFacility(QSystemTrayIcon *tray)
    : m_tray(tray), m_available(tray && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
{}

bool TrayNotificationFacility::is_available() const
{
    return m_available;
}

notification::SendResult TrayNotificationFacility::send(const QString &, const QString &title, const QString &message)
{
    if (!m_available)
        return notification::SendResult::not_implemented(
            QStringLiteral("no system tray with balloon messages on this desktop"));
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return notification::SendResult::failed(QStringLiteral("no application object"));
    // Widgets belong to the UI thread: the message is queued there (direct when already
    // on it), and only there is the tray icon looked at.
    const bool queued = QMetaObject::invokeMethod(
        app,
        [tray = m_tray, title, message] {
            if (tray)
                tray->showMessage(title, message, QSystemTrayIcon::Information);
        },
        Qt::AutoConnection);
    if (!queued)
        return notification::SendResult::failed(QStringLiteral("the tray icon did not take the message"));
    return notification::SendResult::sent();
}

std::shared_ptr<notification::Facility> make_tray_notification_facility(QSystemTrayIcon *tray)
{
    return std::make_shared<TrayNotificationFacility>(tray);
}
