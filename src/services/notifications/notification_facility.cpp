#include "notifications/notification_facility.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace notification {

Facility::~Facility() = default;

namespace {

constexpr int SEND_TIMEOUT_MS = 5000;

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

// A body shown by a server that reads markup: item titles and topic names are the user's
// text, so their "&" and "<" must reach the screen as written (an unmatched "&" blanks
// the whole body on some servers).
QString markup_escaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

class DBusFacility final : public Facility
{
public:
    // With no bus given, the session bus is looked up on every use.
    explicit DBusFacility(std::optional<QDBusConnection> bus) : m_bus(std::move(bus)) {}

    bool is_available() const override { return bus().isConnected(); }

    SendResult send(const QString &app_name, const QString &title, const QString &message) override
    {
        QDBusConnection connection = bus();
        if (!connection.isConnected())
            return SendResult::not_implemented(QStringLiteral("no D-Bus session bus"));
        // The summary is plain text for every server; the body is markup where the server
        // says so. Asked at each send: the server may have been replaced since.
        const QString body = reads_body_markup(connection) ? markup_escaped(message) : message;
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
        call << app_name << uint(0) << QString() << title << body << QStringList() << QVariantMap() << int(-1);
        const QDBusMessage reply = connection.call(call, QDBus::Block, SEND_TIMEOUT_MS);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return SendResult::sent();
        const QString error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // Nobody owns the notification service and nothing can start one: this desktop
        // has no notification facility.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return SendResult::not_implemented(error);
        return SendResult::failed(error);
    }

private:
    QDBusConnection bus() const { return m_bus ? *m_bus : QDBusConnection::sessionBus(); }

    // Whether the server interprets markup in bodies. A server that does not answer gets
    // the escaped body too: showing "&amp;" is better than a body the server blanks.
    static bool reads_body_markup(const QDBusConnection &connection)
    {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("GetCapabilities"));
        const QDBusMessage reply = connection.call(call, QDBus::Block, SEND_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return true;
        return reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    }

    std::optional<QDBusConnection> m_bus;
};

class MissingFacility final : public Facility
{
public:
    bool is_available() const override { return false; }
    SendResult send(const QString &, const QString &, const QString &) override
    {
        return SendResult::not_implemented(QStringLiteral("no notification facility on this platform"));
    }
};

QMutex facility_mutex;
std::shared_ptr<Facility> current;

} // namespace

std::shared_ptr<Facility> make_dbus_facility(const QDBusConnection &bus)
{
    return std::make_shared<DBusFacility>(bus);
}

std::shared_ptr<Facility> make_session_dbus_facility()
{
    return std::make_shared<DBusFacility>(std::nullopt);
}

std::shared_ptr<Facility> make_missing_facility()
{
    return std::make_shared<MissingFacility>();
}

std::shared_ptr<Facility> facility()
{
    QMutexLocker lock(&facility_mutex);
    if (!current) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        current = make_missing_facility();
#else
        current = make_session_dbus_facility();
#endif
    }
    return current;
}

void set_facility(std::shared_ptr<Facility> facility)
{
    QMutexLocker lock(&facility_mutex);
    current = std::move(facility);
}

} // namespace notification
