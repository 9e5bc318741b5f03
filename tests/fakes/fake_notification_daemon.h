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
};

// A desktop notification server for tests: owns org.freedesktop.Notifications on the
// session bus (the private bus of a DBUS test) over its own connection and thread, so
// the client's calls make a real D-Bus round trip. Records every Notify call; can be
// told to answer them with an error.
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
    // What GetCapabilities answers (at first only "body": no markup).
    void set_capabilities(const QStringList &capabilities);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace fakes
