#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace fakes {

struct RecordedNotification
{
    QString app_name;
    QString summary;
    QString body;
    QStringList actions; // key, label, key, label…
    uint replaces_id = 0;
    uint id = 0; // the id the daemon answered with
};

// A desktop notification server for tests: owns org.freedesktop.Notifications on the
// session bus (the private bus of a DBUS test) over its own connection and thread, so
// the client's calls make a real D-Bus round trip. Records every Notify and
// CloseNotification call; can be told to answer them with an error, to report other
// capabilities or another server name, and to send the signals a person's click causes.
class FakeNotificationDaemon final
{
public:
    FakeNotificationDaemon();
    ~FakeNotificationDaemon();
    FakeNotificationDaemon(const FakeNotificationDaemon &) = delete;
    FakeNotificationDaemon &operator=(const FakeNotificationDaemon &) = delete;

    // Whether it got the service name (false when there is no session bus).
    bool is_registered() const;
    QList<RecordedNotification> notifications() const;
    int count() const;
    void clear();
    // While failing, Notify answers org.freedesktop.DBus.Error.Failed (still recorded).
    void set_failing(bool failing);
    // What GetCapabilities answers (at first only "body": no markup, no actions).
    void set_capabilities(const QStringList &capabilities);
    // The name GetServerInformation gives (at first "fake-notification-daemon").
    void set_server_name(const QString &name);
    // The ids CloseNotification was called with.
    QList<uint> closed() const;
    // The signals a server sends when a person clicks an action, and when a notification
    // is closed by the user (reason 2; most servers close one after an action too).
    void invoke_action(uint id, const QString &key);
    void close_by_user(uint id);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace fakes
