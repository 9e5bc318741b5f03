#pragma once

#include <QObject>
#include <QTimer>

class SessionStore;

// Keeps the signed-in user's snapshot (session_snapshot) in step with the session's store:
// a change reaches the file a moment later, in one write for a burst of them, off the UI
// thread. Only a store that was filled, of a session the backend confirmed, is written,
// so a snapshot never holds defaults or a refused account's data. Writes and removals
// happen in the order they were asked for, so a late write never brings back the file of
// a user who signed out.
class SnapshotWriter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnapshotWriter)
public:
    static constexpr int DELAY_MS = 1000;

    explicit SnapshotWriter(const SessionStore *store, QObject *parent = nullptr);
    ~SnapshotWriter() override;

    // Whether the backend accepted this session; nothing is written before.
    void set_confirmed(bool confirmed);
    // Writes now (a load has just answered).
    void save_now();
    // Writes now when a write is waiting (the application is quitting).
    void flush();
    // Drops a waiting write (the session ends without one).
    void cancel();

    // Deletes the file, after every write asked for before (sign-out, a refused session).
    static void remove_soon();

private:
    void save_soon();

    const SessionStore *m_store;
    bool m_confirmed = false;
    QTimer m_timer;
};
