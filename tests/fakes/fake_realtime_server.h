#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;
class QWebSocketServer;

// A realtime service on 127.0.0.1 that speaks the Phoenix-channel protocol as far as a
// client's faults need: it answers joins (or refuses them) and heartbeats (or lets them
// go unanswered), records what clients sent, and can drop every connection.
class FakeRealtimeServer final : public QObject
{
    Q_OBJECT
public:
    struct Received
    {
        QString topic;
        QString event;
        QJsonObject payload;
        QString join_ref;
        QUrl url; // the connection's
    };

    explicit FakeRealtimeServer(QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    // The project address a client is given (its socket is /realtime/v1/websocket below it).
    QString backend_url() const;
    int connections() const { return m_connections; }
    QList<Received> received(const QString &event) const;

    void set_answer_heartbeats(bool answer) { m_answer_heartbeats = answer; }
    // Joins are refused with this reason from now on; empty: accepted.
    void set_refusal(const QString &reason) { m_refusal = reason; }
    void drop_all();

private:
    void on_connection();

    QWebSocketServer *m_server;
    QList<QWebSocket *> m_sockets;
    QList<Received> m_received;
    int m_connections = 0;
    bool m_answer_heartbeats = true;
    QString m_refusal;
};
