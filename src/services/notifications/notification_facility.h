#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QDBusConnection;
class QObject;

// The desktop facility that puts a notification on the screen. The notification
// service talks to it only through this interface: D-Bus on Linux and other free
// desktops, the tray icon's balloon messages on Windows and macOS (installed by the
// user interface once the tray icon exists).
namespace notification {

struct SendResult
{
    enum class Status {
        Sent,
        NotImplemented, // this system has no such facility (never worth a fallback probe)
        Failed,
    };
    Status status = Status::Failed;
    QString error;
    // The facility's id of the notification shown (0 when it gives none).
    uint id = 0;

    static SendResult sent(uint id = 0) { return {Status::Sent, {}, id}; }
    static SendResult not_implemented(const QString &e) { return {Status::NotImplemented, e, 0}; }
    static SendResult failed(const QString &e) { return {Status::Failed, e, 0}; }
};

// One notification as handed to the facility.
struct Notice
{
    QString app_name;
    QString title;
    QString message;
    // Buttons, as pairs of key and label; "default" is a click on the body. Only for a
    // server whose capabilities list "actions".
    QStringList actions;
    // The notification this one takes the place of on the screen (0: a new one).
    uint replaces_id = 0;
};

// What the notification server says of itself, asked without showing anything.
struct ServerInfo
{
    enum class Status {
        Answered,
        Missing, // nobody serves notifications here
        Failed,
    };
    Status status = Status::Failed;
    QString error;
    QString name;
    QStringList capabilities;
};

class Facility
{
public:
    Facility() = default;
    virtual ~Facility();
    Facility(const Facility &) = delete;
    Facility &operator=(const Facility &) = delete;

    // Whether the facility can be used at all here.
    virtual bool is_available() const = 0;
    // Must be safe to call from any thread; never throws.
    virtual SendResult send(const Notice &notice) = 0;
    // Asks the server's name and capabilities; shows nothing. Any thread; never throws.
    virtual ServerInfo server_info() = 0;
    // Takes a notification off the screen without waiting for an answer; any thread.
    virtual void close(uint id) { Q_UNUSED(id) }
};

// org.freedesktop.Notifications on the given bus.
std::shared_ptr<Facility> make_dbus_facility(const QDBusConnection &bus);
// The session bus's notification service (created on each use of the returned object,
// so a session bus that appears later is still found).
std::shared_ptr<Facility> make_session_dbus_facility();
// A facility that is never available.
std::shared_ptr<Facility> make_missing_facility();

// Listens for the server's ActionInvoked and NotificationClosed on `bus` and hands them
// to handle_action and handle_closed, on the calling thread, while `parent` lives.
void listen_to_server(const QDBusConnection &bus, QObject *parent);

// The facility in use: by default D-Bus, except on Windows and macOS, where it is
// missing until the user interface installs one.
std::shared_ptr<Facility> facility();
void set_facility(std::shared_ptr<Facility> facility);

} // namespace notification
