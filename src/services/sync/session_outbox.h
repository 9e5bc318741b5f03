#pragma once

#include "sync/change.h"
#include "sync/live_updates.h"
#include "sync/replica.h"
#include "sync/replica_host.h"
#include "sync/sync_engine.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActionErrors;
class SessionStore;

// Where the session's actions leave what the user did: each change, already shown by
// the store, is applied to the replica and queued in one transaction on the replica's
// lane (in the order the user made them), and the sync engine sends it. What the backend
// answers comes back to the store here: new rows take the backend's ids, another
// device's later edits show, and a change that will not be saved is told once, in words;
// once the outbox is at rest the backend's rows are read again, so that the window shows
// what is stored.
class SessionOutbox final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionOutbox)
public:
    SessionOutbox(SessionStore *store, ActionErrors *errors, QObject *parent = nullptr);
    ~SessionOutbox() override;

    offline::ReplicaHost &replica() { return m_replica; }
    offline::SyncEngine *engine() { return &m_engine; }
    // The window following the backend's changes as they happen (started once loaded).
    LiveUpdates *live() { return &m_live; }

    // An id for a row added on the device: negative, below any used before on this
    // device, so it names nothing else until the backend gives the row its own.
    qint64 new_id();
    // A client key for such a row.
    static QString new_key();

    // Queues the changes (the store shows them already) and sends them soon. Changes
    // without a time take the backend's clock's now.
    void record(QList<offline::Change> changes);
    // Queues each list as its own unit, in order, in one transaction: a unit that must
    // wait for the project (a step's review state) holds nothing recorded with it.
    void record_units(QList<QList<offline::Change>> units);

    // Queues changes the store does not show yet (an import, a restore) in one
    // transaction, as one unit, and then shows the replica; `shown` runs on `context` once
    // the store shows them, `failed` when they could not be kept on this device.
    void record_and_show(QList<offline::Change> changes, QObject *context, std::function<void()> shown,
                         std::function<void(std::exception_ptr)> failed);

    // Reads the replica into the store (the store shows exactly the replica's rows).
    void show_replica();
    // The store follows a row's new id.
    void follow(const offline::Rekey &rekey);
    // What the user is told of a change to `table` that will not be saved (a translation
    // key); null where nothing is said (a dismissed tip shows again, as a tip may).
    static const char *error_key_for(const QString &table, offline::ChangeKind kind);

    // Takes what a read of the backend found: into the replica under the changes still
    // waiting, then into the store; `shown` runs once the store shows it.
    void take_backend_rows(const SessionData &data, std::function<void()> shown = {});
    // The same for a catch-up read in place of a load (see catch_up::read): only what
    // changed, and the keys that say what went. `taken` says whether it reached the store.
    void take_caught_up(const QList<offline::CaughtUpTable> &tables, std::function<void(bool)> taken);

Q_SIGNALS:
    // Changes are on this device's disk and queued (the waiting count moved).
    void recorded();
    // The store shows what a read of the backend found.
    void backend_rows_shown();

private:
    void on_not_saved(const QString &table, offline::ChangeKind kind, offline::Verdict why);
    void on_engine_state(offline::SyncEngine::State state);
    // Keeps the backend's clock offset heard in this run with the replica, for a later
    // start that has not heard the backend yet (when it moved by more than the noise).
    void keep_clock_offset();
    void watch_network();
    // Sends what waits now when the engine waits for the network.
    void resume();
    void reload();

    SessionStore *m_store;
    ActionErrors *m_errors;
    offline::ReplicaHost m_replica;
    offline::SyncEngine m_engine;
    LiveUpdates m_live{this};
    qint64 m_last_id = 0;
    QSet<QByteArray> m_reported; // told since the outbox was last at rest
    bool m_reload_due = false;
    std::optional<qint64> m_kept_offset; // what the replica holds, as far as this session wrote it
};
