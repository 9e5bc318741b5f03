#include "notifications/notification_facility.h"

#include "notifications/notification.h"

#include <QDBusAbstractInterface>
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
constexpr char SERVICE_UNKNOWN[] = "org.freedesktop.DBus.Error.ServiceUnknown";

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

    SendResult send(const Notice &notice) override
    {
        QDBusConnection connection = bus();
        if (!connection.isConnected())
            return SendResult::not_implemented(QStringLiteral("no D-Bus session bus"));
        // The summary is plain text for every server; the body is markup where the server
        // says so. Asked at each send: the server may have been replaced since.
        const QString body = reads_body_markup(connection) ? markup_escaped(notice.message) : notice.message;
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
        call << notice.app_name << notice.replaces_id << QString() << notice.title << body << notice.actions
             << QVariantMap() << int(-1);
        const QDBusMessage reply = connection.call(call, QDBus::Block, SEND_TIMEOUT_MS);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return SendResult::sent(reply.arguments().value(0).toUInt());
        const QString error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // Nobody owns the notification service and nothing can start one: this desktop
        // has no notification facility.
        if (reply.errorName() == QLatin1String(SERVICE_UNKNOWN))
            return SendResult::not_implemented(error);
        return SendResult::failed(error);
    }

    ServerInfo server_info() override
    {
        ServerInfo info;
        QDBusConnection connection = bus();
        if (!connection.isConnected()) {
            info.status = ServerInfo::Status::Missing;
            info.error = QStringLiteral("no D-Bus session bus");
            return info;
        }
        const QDBusMessage reply = connection.call(
            QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("GetServerInformation")),
            QDBus::Block, SEND_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            info.status = reply.errorName() == QLatin1String(SERVICE_UNKNOWN) ? ServerInfo::Status::Missing
                                                                              : ServerInfo::Status::Failed;
            info.error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
            return info;
        }
        info.status = ServerInfo::Status::Answered;
        info.name = reply.arguments().value(0).toString();
        info.capabilities = capabilities(connection).value_or(QStringList());
        return info;
    }

    void close(uint id) override
    {
        QDBusConnection connection = bus();
        if (!connection.isConnected() || id == 0)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("CloseNotification"));
        call << id;
        // No answer is awaited: a notification already gone is no error worth a round trip.
        call.setAutoStartService(false);
        connection.send(call);
    }

private:
    QDBusConnection bus() const { return m_bus ? *m_bus : QDBusConnection::sessionBus(); }

    // What the server says it can do; nothing when it does not answer.
    static std::optional<QStringList> capabilities(const QDBusConnection &connection)
    {
        const QDBusMessage reply =
            connection.call(QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("GetCapabilities")),
                            QDBus::Block, SEND_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().constFirst().toStringList();
    }

    // Whether the server interprets markup in bodies. A server that does not answer gets
    // the escaped body too: showing "&amp;" is better than a body the server blanks.
    static bool reads_body_markup(const QDBusConnection &connection)
    {
        const std::optional<QStringList> caps = capabilities(connection);
        return !caps || caps->contains(QStringLiteral("body-markup"));
    }

    std::optional<QDBusConnection> m_bus;
};

class MissingFacility final : public Facility
{
public:
    bool is_available() const override { return false; }
    SendResult send(const Notice &) override
    {
        return SendResult::not_implemented(QStringLiteral("no notification facility on this platform"));
    }
    ServerInfo server_info() override
    {
        return {ServerInfo::Status::Missing, QStringLiteral("no notification facility on this platform"), {}, {}};
    }
};

// The server's two signals about our notifications, received on the thread that made
// this object. Its signals are those of the D-Bus interface, name for name.
class ServerSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    ServerSignals(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(SERVICE, PATH, "org.freedesktop.Notifications", bus, parent)
    {}

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);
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

void listen_to_server(const QDBusConnection &bus, QObject *parent)
{
    auto *server = new ServerSignals(bus, parent);
    QObject::connect(server, &ServerSignals::ActionInvoked, server, &handle_action);
    QObject::connect(server, &ServerSignals::NotificationClosed, server, [](uint id, uint) { handle_closed(id); });
}

void set_facility(std::shared_ptr<Facility> facility)
{
    QMutexLocker lock(&facility_mutex);
    current = std::move(facility);
}

} // namespace notification

#include "notification_facility.moc"
