/*
 * Sends notices as system tray balloons and turns balloon clicks back into notification actions. A
 * send takes a fresh id, queues the balloon through the application object and records the id once
 * the balloon is handed over; the click handler reads that recorded id. Both lambdas share the id
 * state by shared pointer, so it outlives the facility if they do.
 */
#include "tray_notification_facility.h"

#include "notifications/notification.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

// The ids given to balloons, and the one on screen last.
struct TrayNotificationFacility::Shown
{
    QAtomicInteger<uint> next{0};
    QAtomicInteger<uint> last{0};
};

// A null tray short-circuits the test, so the desktop is not queried and the facility stays
// unavailable.
TrayNotificationFacility::TrayNotificationFacility(QSystemTrayIcon *tray, std::optional<bool> available)
    : m_tray(tray), m_available(tray && available.value_or(QSystemTrayIcon::isSystemTrayAvailable() &&
                                                           QSystemTrayIcon::supportsMessages())),
      m_shown(std::make_shared<Shown>())
{
    if (!tray)
        return;
    // The tray is the connection's context, so the handler lasts as long as the icon, not the
    // facility.
    QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [shown = m_shown] {
        // Zero means no balloon has been shown yet, and such a click is ignored.
        if (const uint id = shown->last.loadAcquire())
            notification::handle_action(id, QString::fromLatin1(notification::ACTION_OPEN));
    });
}

bool TrayNotificationFacility::is_available() const
{
    return m_available;
}

notification::SendResult TrayNotificationFacility::send(const notification::Notice &notice)
{
    if (!m_available)
        return notification::SendResult::not_implemented(
            QStringLiteral("no system tray with balloon messages on this desktop"));
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return notification::SendResult::failed(QStringLiteral("no application object"));
    // The fetch returns the old value: the first send gets 0 + 1 = 1, keeping 0 free for "none".
    const uint id = m_shown->next.fetchAndAddOrdered(1) + 1;
    // Widgets belong to the UI thread: the message is queued there (direct when already
    // on it), and only there is the tray icon looked at.
    const bool queued = QMetaObject::invokeMethod(
        app,
        [tray = m_tray, shown = m_shown, id, title = notice.title, message = notice.message] {
            // The icon may be destroyed while the call waits in the queue.
            if (!tray)
                return;
            tray->showMessage(title, message, QSystemTrayIcon::Information);
            shown->last.storeRelease(id);
        },
        Qt::AutoConnection);
    if (!queued)
        return notification::SendResult::failed(QStringLiteral("the tray icon did not take the message"));
    // From another thread this means queued, not yet displayed.
    return notification::SendResult::sent(id);
}

notification::ServerInfo TrayNotificationFacility::server_info()
{
    if (!m_available)
        return {notification::ServerInfo::Status::Missing,
                QStringLiteral("no system tray with balloon messages on this desktop"),
                {},
                {}};
    // Balloons show a title and a message, nothing more.
    return {notification::ServerInfo::Status::Answered, {}, QStringLiteral("tray"), {}};
}

std::shared_ptr<notification::Facility> make_tray_notification_facility(QSystemTrayIcon *tray)
{
    return std::make_shared<TrayNotificationFacility>(tray);
}
