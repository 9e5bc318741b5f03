/*
 * Accepts WebSocket clients on a free loopback port, notes the text messages they send and answers
 * heartbeats and joins. It starts no thread: its slots run in the event loop of the thread it
 * lives in, which must be running for clients to be served. The settings are read as a message
 * arrives, so changing one also affects clients already connected.
 */
#include "fakes/fake_realtime_server.h"

#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

FakeRealtimeServer::FakeRealtimeServer(QObject *parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("fake realtime"), QWebSocketServer::NonSecureMode, this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeRealtimeServer::on_connection);
}

FakeRealtimeServer::~FakeRealtimeServer()
{
    drop_all();
}

QString FakeRealtimeServer::backend_url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QList<FakeRealtimeServer::Received> FakeRealtimeServer::received(const QString &event) const
{
    QList<Received> matching;
    for (const Received &message : m_received) {
        if (message.event == event)
            matching.append(message);
    }
    return matching;
}

void FakeRealtimeServer::drop_all()
{
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        // Disconnected first, because abort() can emit disconnected, and the handler for it would
        // remove the socket from the list this loop is walking.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_sockets.clear();
}

void FakeRealtimeServer::on_connection()
{
    // Takes connections until none is pending, since several may be waiting by the time the slot
    // runs.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        m_sockets.append(socket);
        const QUrl url = socket->requestUrl();
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            socket->deleteLater();
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, url](const QString &text) {
            // Text that is not a JSON object parses to an empty one: it is recorded with empty
            // fields and gets no reply.
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            Received got{message.value("topic").toString(), message.value("event").toString(),
                         message.value("payload").toObject(), message.value("join_ref").toString(), url};
            m_received.append(got);
            // Sends ref and join_ref back as they came, so the client can match the reply to its
            // request.
            const auto reply = [&](const QString &status, const QJsonObject &response) {
                const QJsonObject answer{{"topic", got.topic},
                                         {"event", "phx_reply"},
                                         {"payload", QJsonObject{{"status", status}, {"response", response}}},
                                         {"ref", message.value("ref")},
                                         {"join_ref", message.value("join_ref")}};
                socket->sendTextMessage(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
            };
            // An accepted join gets its own postgres_changes list back. Other events, and
            // heartbeats while answering is off, are recorded without a reply.
            if (got.event == QLatin1String("heartbeat") && m_answer_heartbeats)
                reply("ok", {});
            else if (got.event == QLatin1String("phx_join") && m_refusal.isEmpty())
                reply("ok", {{"postgres_changes", got.payload.value("config").toObject().value("postgres_changes")}});
            else if (got.event == QLatin1String("phx_join"))
                reply("error", {{"reason", m_refusal}});
        });
    }
}
