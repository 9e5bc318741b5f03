/*
 * Keeps one websocket channel open that reports row changes of the given tables. start() opens the
 * socket, on_connected() starts the heartbeat and sends the join, and an accepted reply marks the
 * channel joined; from then on on_text() turns change messages into row_changed(). Failures such
 * as a timeout, a refused join or a closed connection meet in lost(), which drops the socket and
 * schedules another open_socket() with growing delays until stop() clears m_running.
 */
#include "realtime_channel.h"

#include "log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

// Sent as vsn. Under this Phoenix version messages are JSON objects with named fields, the form
// message() builds and on_text() reads.
constexpr char PROTOCOL_VERSION[] = "1.0.0";
constexpr char PHOENIX_TOPIC[] = "phoenix";
constexpr char CHANNEL_TOPIC[] = "realtime:trailwright";

// Trailing slashes are removed before the service path is appended, so a base path "/base/" gives
// "/base/realtime/v1/websocket" without a double slash. The key travels in the query.
QUrl socket_url(const QString &backend_url, const QString &key)
{
    QUrl url(backend_url);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), key);
    query.addQueryItem(QStringLiteral("vsn"), QString::fromLatin1(PROTOCOL_VERSION));
    url.setQuery(query);
    return url;
}

std::optional<RowChange::Kind> kind_of(const QString &type)
{
    if (type == QLatin1String("INSERT"))
        return RowChange::Kind::Insert;
    if (type == QLatin1String("UPDATE"))
        return RowChange::Kind::Update;
    if (type == QLatin1String("DELETE"))
        return RowChange::Kind::Delete;
    return std::nullopt;
}

} // namespace

// Only prepares the timers and the retry delays; no connection is made before start().
RealtimeChannel::RealtimeChannel(const QString &backend_url, const QString &key, const QStringList &tables,
                                 QObject *parent)
    : QObject(parent), m_url(socket_url(backend_url, key)), m_topic(QString::fromLatin1(CHANNEL_TOPIC)),
      m_tables(tables), m_delays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                 std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)}
{
    m_heartbeat.setInterval(HEARTBEAT_INTERVAL);
    // A coarse timer may fire a little late, so the system can group wake-ups.
    m_heartbeat.setTimerType(Qt::CoarseTimer);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeChannel::send_heartbeat);
    m_join_timeout.setSingleShot(true);
    m_join_timeout.setInterval(JOIN_TIMEOUT);
    connect(&m_join_timeout, &QTimer::timeout, this,
            [this] { lost(QStringLiteral("the channel's join was not answered")); });
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeChannel::open_socket);
}

RealtimeChannel::~RealtimeChannel()
{
    stop();
}

QUrl RealtimeChannel::endpoint() const
{
    QUrl shown = m_url;
    // The query holds the key, so it is dropped from the address that is shown.
    shown.setQuery(QString());
    return shown;
}

void RealtimeChannel::set_heartbeat_interval(std::chrono::milliseconds interval)
{
    m_heartbeat.setInterval(interval);
}

void RealtimeChannel::start(const QString &access_token)
{
    m_access_token = access_token;
    if (m_running)
        return;
    m_running = true;
    m_attempt = 0;
    open_socket();
}

void RealtimeChannel::set_access_token(const QString &access_token)
{
    if (access_token == m_access_token)
        return;
    m_access_token = access_token;
    // A joined channel gets the new token at once; otherwise storing it is enough, because join()
    // sends the stored token.
    if (m_joined)
        send(m_topic, QStringLiteral("access_token"), {{QStringLiteral("access_token"), m_access_token}}, m_join_ref);
}

void RealtimeChannel::stop()
{
    // Cleared first, so that lost() and open_socket() no longer start anything.
    m_running = false;
    m_heartbeat.stop();
    m_join_timeout.stop();
    m_reconnect.stop();
    m_joined = false;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        // Disconnected before closing, so that a deliberate close does not arrive in
        // on_disconnected() as a loss.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

void RealtimeChannel::reconnect_now()
{
    // Acts only while a retry is waiting; a live connection, or one still being opened, is left
    // alone.
    if (!m_running || !m_reconnect.isActive())
        return;
    m_reconnect.stop();
    m_attempt = 0;
    open_socket();
}

void RealtimeChannel::open_socket()
{
    // The retry timer can fire after a receiver of interrupted() has called stop(), because lost()
    // schedules the retry after that signal.
    if (!m_running)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeChannel::on_connected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeChannel::on_disconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeChannel::on_text);
    m_join_timeout.start(); // the connection and the join together
    m_socket->open(m_url);
}

void RealtimeChannel::on_connected()
{
    // A reference left from an earlier connection would make the first heartbeat tick count as
    // unanswered.
    m_heartbeat_ref.clear();
    m_heartbeat.start();
    join();
}

void RealtimeChannel::join()
{
    QJsonArray changes;
    for (const QString &table : m_tables) {
        changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                                   {QStringLiteral("schema"), QStringLiteral("public")},
                                   {QStringLiteral("table"), table}});
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false},
    };
    QJsonObject payload{{QStringLiteral("config"), config}};
    if (!m_access_token.isEmpty())
        payload.insert(QStringLiteral("access_token"), m_access_token);
    // The join uses one number both as its own reference and as join_ref; on_reply() recognises
    // the answer by it, and later channel messages repeat it.
    m_join_ref = next_ref();
    // Restarted here, so the join gets the full time however long connecting took.
    m_join_timeout.start();
    send_text(message(m_topic, QStringLiteral("phx_join"), payload, m_join_ref, m_join_ref));
}

void RealtimeChannel::send_heartbeat()
{
    // At most one heartbeat is outstanding. One sent at the first tick and still unanswered at the
    // second ends the connection, so a silent break is noticed without a close from the other
    // side.
    if (!m_heartbeat_ref.isEmpty()) {
        lost(QStringLiteral("a heartbeat was not answered"));
        return;
    }
    m_heartbeat_ref = next_ref();
    send_text(message(QString::fromLatin1(PHOENIX_TOPIC), QStringLiteral("heartbeat"), {}, m_heartbeat_ref, QString()));
}

void RealtimeChannel::on_disconnected()
{
    // The reason is read from the socket before lost() lets go of it.
    lost(m_socket ? QStringLiteral("the connection closed (%1)")
                        .arg(m_socket->closeReason().isEmpty() ? m_socket->errorString() : m_socket->closeReason())
                  : QStringLiteral("the connection closed"));
}

void RealtimeChannel::on_text(const QString &text)
{
    m_bytes_in += static_cast<quint64>(text.size());
    // Text that is not a JSON object yields empty fields, matches nothing below and is ignored.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value(QLatin1String("topic")).toString();
    const QString event = message.value(QLatin1String("event")).toString();
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    const QString ref = message.value(QLatin1String("ref")).toString();
    // Replies are handled before the topic check, since heartbeat replies belong to the "phoenix"
    // topic and would be dropped by it.
    if (event == QLatin1String("phx_reply")) {
        on_reply(ref, payload);
        return;
    }
    if (topic != m_topic)
        return;
    if (event == QLatin1String("postgres_changes")) {
        if (std::optional<RowChange> change = row_change(payload))
            Q_EMIT row_changed(*change);
    } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        lost(QStringLiteral("the service ended the channel (%1)").arg(event));
    } else if (event == QLatin1String("system") &&
               payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        // An error status is logged and passed on, but the connection and the joined state stay as
        // they are.
        const QString reason = payload.value(QLatin1String("message")).toString();
        qCWarning(lc_sync, "The realtime service reports: %s", qUtf8Printable(reason));
        Q_EMIT refused(reason);
    }
}

void RealtimeChannel::on_reply(const QString &ref, const QJsonObject &payload)
{
    if (ref == m_heartbeat_ref) {
        m_heartbeat_ref.clear();
        return;
    }
    // Ignores replies to other messages, such as a token update, and a repeated answer to the
    // join.
    if (ref != m_join_ref || m_joined)
        return;
    m_join_timeout.stop();
    if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        // The reason may come inside an object or as a plain string.
        const QJsonValue response = payload.value(QLatin1String("response"));
        const QString reason =
            response.isObject() ? response.toObject().value(QLatin1String("reason")).toString() : response.toString();
        qCWarning(lc_sync, "The realtime service refused the channel: %s", qUtf8Printable(reason));
        Q_EMIT refused(reason);
        // A refusal is retried like any other loss, unless a receiver of refused() has called
        // stop().
        lost(QStringLiteral("the join was refused"));
        return;
    }
    m_joined = true;
    // Reset after a successful join, not on connecting; a service that accepts sockets but refuses
    // joins still meets growing delays.
    m_attempt = 0;
    Q_EMIT subscribed();
}

void RealtimeChannel::lost(const QString &why)
{
    // Remembered before the reset, so interrupted() is emitted only for a channel that had been
    // subscribed.
    const bool was_joined = m_joined;
    m_joined = false;
    m_heartbeat.stop();
    m_join_timeout.stop();
    m_heartbeat_ref.clear();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        // Deletion is deferred because this may be running inside one of the socket's own signals.
        socket->deleteLater();
    }
    if (!m_running)
        return;
    qCInfo(lc_sync, "Live updates paused: %s", qUtf8Printable(why));
    if (was_joined)
        Q_EMIT interrupted();
    schedule_reconnect();
}

void RealtimeChannel::schedule_reconnect()
{
    // A waiting retry keeps its time, and a further loss does not count as another attempt.
    if (m_reconnect.isActive())
        return;
    // Attempts 0, 1, 2 and 3 wait 1, 2, 5 and 10 seconds; later ones stay at the last delay.
    const qsizetype step = std::min<qsizetype>(m_attempt, m_delays.size() - 1);
    ++m_attempt;
    m_reconnect.start(m_delays.isEmpty() ? std::chrono::milliseconds(10000) : m_delays.at(step));
}

QString RealtimeChannel::next_ref()
{
    // The count runs on across reconnects, so an answer to an earlier join cannot match the
    // current one.
    return QString::number(++m_ref);
}

void RealtimeChannel::send(const QString &topic, const QString &event, const QJsonObject &payload,
                           const QString &join_ref)
{
    send_text(message(topic, event, payload, next_ref(), join_ref));
}

void RealtimeChannel::send_text(const QByteArray &text)
{
    // Without a socket the message is dropped, not queued.
    if (!m_socket)
        return;
    m_bytes_out += static_cast<quint64>(text.size());
    m_socket->sendTextMessage(QString::fromUtf8(text));
}

QByteArray RealtimeChannel::message(const QString &topic, const QString &event, const QJsonObject &payload,
                                    const QString &ref, const QString &join_ref)
{
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    // An empty join_ref, as heartbeats pass, is written as JSON null.
    message.insert(QStringLiteral("join_ref"), join_ref.isEmpty() ? QJsonValue() : QJsonValue(join_ref));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// Gives nothing for an unknown change type or a missing table name, and on_text() then emits no
// signal. Absent records become empty objects.
std::optional<RowChange> RealtimeChannel::row_change(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const std::optional<RowChange::Kind> kind = kind_of(data.value(QLatin1String("type")).toString());
    const QString table = data.value(QLatin1String("table")).toString();
    if (!kind || table.isEmpty())
        return std::nullopt;
    RowChange change;
    change.table = table;
    change.kind = *kind;
    change.record = data.value(QLatin1String("record")).toObject();
    change.old_record = data.value(QLatin1String("old_record")).toObject();
    change.commit_timestamp = data.value(QLatin1String("commit_timestamp")).toString();
    return change;
}
