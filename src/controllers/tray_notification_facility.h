#pragma once

#include "notifications/notification_facility.h"

#include <QPointer>

#include <memory>
#include <optional>

class QSystemTrayIcon;

// Notifications as the tray icon's balloon messages: the facility Windows and macOS
// get (Linux uses D-Bus). Install it once the tray icon exists:
//     notification::set_facility(make_tray_notification_facility(tray));
// Sends may come from job threads; the message is handed to the tray icon's thread.
// Balloons have no buttons: a click on one counts as a click on the body of the most
// recent notification shown.
class TrayNotificationFacility final : public notification::Facility
{
public:
    // Call on the UI thread: whether the desktop has a tray is asked here, once (tests
    // may answer instead).
    explicit TrayNotificationFacility(QSystemTrayIcon *tray, std::optional<bool> available = std::nullopt);

    bool is_available() const override;
    notification::SendResult send(const notification::Notice &notice) override;
    notification::ServerInfo server_info() override;

    struct Shown;

private:
    QPointer<QSystemTrayIcon> m_tray;
    bool m_available = false;
    std::shared_ptr<Shown> m_shown;
};

std::shared_ptr<notification::Facility> make_tray_notification_facility(QSystemTrayIcon *tray);
