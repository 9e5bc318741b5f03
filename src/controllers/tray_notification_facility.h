#pragma once

#include "notifications/notification_facility.h"

#include <QPointer>

#include <memory>

class QSystemTrayIcon;

// Notifications as the tray icon's balloon messages: the facility Windows and macOS
// get (Linux uses D-Bus). Install it once the tray icon exists:
//     notification::set_facility(make_tray_notification_facility(tray));
// Sends may come from job threads; the message is handed to the tray icon's thread.
class TrayNotificationFacility final : public notification::Facility
{
public:
    // Call on the UI thread: whether the desktop has a tray is asked here, once.
    explicit TrayNotificationFacility(QSystemTrayIcon *tray);

    bool is_available() const override;
    notification::SendResult send(const QString &app_name, const QString &title, const QString &message) override;

private:
    QPointer<QSystemTrayIcon> m_tray;
    bool m_available = false;
};

std::shared_ptr<notification::Facility> make_tray_notification_facility(QSystemTrayIcon *tray);
