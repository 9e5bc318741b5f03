#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QWebSocket;

// One row change the backend's realtime service sent: for INSERT and UPDATE the row as
// the subscribing user may read it, for DELETE only its primary key.
struct RowChange
{
    enum class Kind { Insert, Update, Delete };

    QString table;
    Kind kind = Kind::Insert;
    QJsonObject record;     // INSERT, UPDATE
    QJsonObject old_record; // DELETE: the primary key (more only with replica identity full)
    QString commit_timestamp;
};

// The backend's realtime channel for the signed-in user's rows: one websocket to
// /realtime/v1/websocket (Phoenix channels, protocol 1.0.0, as the hosted service and its
// official client speak it), one channel joined with postgres_changes for every event of
// each table, and the user's access token. Heartbeats every 30 s; a heartbeat or a join
// left unanswered, a closed socket or a channel error start again after a stepped pause
// (1, 2, 5, then 10 s). Runs on the thread it lives on (the UI thread): Qt's socket
// notifier does the waiting, no thread of its own.
class RealtimeChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RealtimeChannel)
public:
    static constexpr std::chrono::milliseconds HEARTBEAT_INTERVAL{30000};
    static constexpr std::chrono::milliseconds JOIN_TIMEOUT{10000};

    // `backend_url` is the project's address (http or https); `key` its public key.
    RealtimeChannel(const QString &backend_url, const QString &key, const QStringList &tables,
                    QObject *parent = nullptr);
    ~RealtimeChannel() override;

    // Connects and joins with this token; again after every loss until stop().
    void start(const QString &access_token);
    // A renewed token: sent on the joined channel, and used by every later join.
    void set_access_token(const QString &access_token);
    void stop();
    // The network is back (or the machine woke): a channel waiting out its pause
    // connects now instead.
    void reconnect_now();

    bool joined() const { return m_joined; }
    // The protocol's text both ways since the start (what the idle cost is made of).
    quint64 bytes_received() const { return m_bytes_in; }
    quint64 bytes_sent() const { return m_bytes_out; }
    // The socket's address, without the key (for diagnostics).
    QUrl endpoint() const;
    // How the pauses between attempts grow, for tests.
    void set_reconnect_delays(const QList<std::chrono::milliseconds> &delays) { m_delays = delays; }
    void set_heartbeat_interval(std::chrono::milliseconds interval);

    // The text of a message of the protocol (for tests of the wire format).
    static QByteArray message(const QString &topic, const QString &event, const QJsonObject &payload,
                              const QString &ref, const QString &join_ref);
    // A postgres_changes payload read; nothing for one that is not a row change.
    static std::optional<RowChange> row_change(const QJsonObject &payload);

Q_SIGNALS:
    // The channel is joined and every table's changes come from now on: after a gap, what
    // changed meanwhile must be read.
    void subscribed();
    // The connection or the channel was lost; events may be missed until subscribed().
    void interrupted();
    void row_changed(const RowChange &change);
    // The service refused the channel (its reason, e.g. an expired token); it is tried again.
    void refused(const QString &reason);

private:
    void open_socket();
    void on_connected();
    void on_disconnected();
    void on_text(const QString &text);
    void on_reply(const QString &ref, const QJsonObject &payload);
    void join();
    void send_heartbeat();
    void lost(const QString &why);
    void schedule_reconnect();
    QString next_ref();
    void send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &join_ref);
    void send_text(const QByteArray &text);

    const QUrl m_url;
    const QString m_topic;
    const QStringList m_tables;
    QWebSocket *m_socket = nullptr;
    QString m_access_token;
    bool m_running = false;
    bool m_joined = false;
    quint64 m_ref = 0;
    QString m_join_ref;
    QString m_heartbeat_ref; // unanswered heartbeat
    int m_attempt = 0;
    quint64 m_bytes_in = 0;
    quint64 m_bytes_out = 0;
    QList<std::chrono::milliseconds> m_delays;
    QTimer m_heartbeat;
    QTimer m_join_timeout;
    QTimer m_reconnect;
};
