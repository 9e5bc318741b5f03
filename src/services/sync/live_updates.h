#pragma once

#include "sync/replica.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class RealtimeChannel;
class SleepWatch;
class SessionOutbox;
struct RowChange;

// Keeps the session's window live across devices: the backend's realtime channel brings
// every change of the user's rows (made on another device, or this device's own coming
// back), and they go into the replica under the changes still waiting, then into the store,
// which redraws only what really changed. Each time the channel is joined (the first time,
// after a lost connection, after a sleep) what changed meanwhile is read first (see
// catch_up); changes that arrive during that read are taken after it.
class LiveUpdates final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveUpdates)
public:
    explicit LiveUpdates(SessionOutbox *outbox, QObject *parent = nullptr);
    ~LiveUpdates() override;

    // Subscribes with the session's token. `read_at` (the backend's clock, ISO 8601) is
    // when a read that brings the replica to the backend began (a load of every table, or
    // a start's catch-up): the first join needs no catch-up then, and a later one reads
    // from there. Empty: every join catches up from what the replica heard last. Changes
    // that arrive are held until release() when `held`: the read's rows go into the
    // replica first, what came meanwhile on top; a join meanwhile notes the read's start
    // as heard only once its rows are in.
    void start(const QString &read_at = {}, bool held = false);
    // The load's rows are taken (`loaded`), or it failed: held changes go in now.
    void release(bool loaded);
    void stop();
    // The network is back, or the user came back to the window: a lost channel is
    // joined again now, not after its pause.
    void resume();
    // The machine woke from sleep: what changed while it slept is read now, not after the
    // channel's next heartbeat finds its socket gone.
    void woke();
    bool running() const { return m_channel != nullptr; }
    // The channel while running (for diagnostics and the benchmark).
    const RealtimeChannel *channel() const { return m_channel; }

Q_SIGNALS:
    // Changes of the backend are in the store (from the channel or a catch-up).
    void merged();
    // The channel is joined and a catch-up, if one was due, is done: from here the window
    // follows the backend.
    void live();

private:
    void on_subscribed();
    void note_read_at();
    void renew_token();
    void on_row(const RowChange &change);
    void catch_up_now();
    void flush();
    void take_rekeyed_and_show(const QList<offline::Rekey> &rekeys);

    SessionOutbox *m_outbox;
    RealtimeChannel *m_channel = nullptr;
    int m_token_listener = 0;
    QString m_read_at;
    QString m_user_id;
    bool m_catching_up = false;
    bool m_held = false;
    // What the replica heard last stays the load's start until a catch-up covers the
    // moments between the load's reads and the first join.
    bool m_pinned = false;
    bool m_renewing = false;
    // Joined while the load's rows were still on their way: the load's start is noted as
    // heard only once they are in the replica.
    bool m_joined_while_held = false;
    SleepWatch *m_sleep = nullptr;
    QList<offline::RemoteRow> m_pending;
    QTimer m_flush;
};
