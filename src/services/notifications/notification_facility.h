#pragma once

#include <QString>

#include <memory>

class QDBusConnection;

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

    static SendResult sent() { return {Status::Sent, {}}; }
    static SendResult not_implemented(const QString &e) { return {Status::NotImplemented, e}; }
    static SendResult failed(const QString &e) { return {Status::Failed, e}; }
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
    virtual SendResult send(const QString &app_name, const QString &title, const QString &message) = 0;
};

// org.freedesktop.Notifications on the given bus.
std::shared_ptr<Facility> make_dbus_facility(const QDBusConnection &bus);
// The session bus's notification service (created on each use of the returned object,
// so a session bus that appears later is still found).
std::shared_ptr<Facility> make_session_dbus_facility();
// A facility that is never available.
std::shared_ptr<Facility> make_missing_facility();

// The facility in use: by default D-Bus, except on Windows and macOS, where it is
// missing until the user interface installs one.
std::shared_ptr<Facility> facility();
void set_facility(std::shared_ptr<Facility> facility);

} // namespace notification
