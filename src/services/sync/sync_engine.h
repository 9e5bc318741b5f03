#pragma once

#include "sync/change.h"
#include "sync/push_verdict.h"
#include "sync/replica.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <exception>

namespace offline {

class ReplicaHost;

// Sends the outbox to the backend, oldest change first, in requests of up to BATCH
// changes (one apply_changes call each), while the backend can be reached, and marks a
// change done only once the backend confirmed it. One request is on its way at a time.
// The changes recorded together (a unit: an import, a tick with its log entry) go in one
// request, however many they are; only a request too large parts a unit.
//
// A request without an answer (no network, a time-out, a reset, a damaged answer) or
// with a server error is sent again later, waiting twice as long each time up to a
// minute; its changes are never put back. A request too large is split. A change the
// backend answers 5xx for five times on its own is set aside with its unit and reported,
// so it does not hold up the rest. A change refused for good, or whose row was deleted
// elsewhere, is dropped with what depends on it, and reported once. A project that lacks what the
// changes need (the client-keys migration, a column) holds the queue until it has it,
// and a refused session until the user signs in again; nothing is dropped meanwhile.
// A project that has the client keys but lacks a later table's migration holds only the
// units that need that table (and those that refer to a row they add): every other unit
// goes past them, and they go once the project's migrations, read again at the next
// push_now or session, include theirs.
//
// UI thread; the network and the replica's work run as jobs.
class SyncEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncEngine)
public:
    static constexpr int BATCH = 200;
    static constexpr int MAX_SERVER_ERRORS = 5;
    static constexpr int FIRST_RETRY_MS = 1000;
    static constexpr int LAST_RETRY_MS = 60000;
    // The migration the queue needs on the backend.
    static constexpr char NEEDED_MIGRATION[] = "0004_client_keys";
    // The one changes of the review tables need besides.
    static constexpr char REVIEW_MIGRATION[] = "0007_review";
    // The one changes of the study sessions need besides.
    static constexpr char STUDY_SESSIONS_MIGRATION[] = "0009_study_sessions";
    // The one the checked answers need besides.
    static constexpr char ANSWERS_MIGRATION[] = "0010_answer_attempts";
    // The migrations the backend needs for a change to `table`.
    static QStringList needed_migrations(const QString &table);
    // The tables whose changes wait on a project with the `applied` migrations (one
    // that has the client keys).
    static QSet<QString> held_tables(const QStringList &applied);

    enum class State {
        Saved,    // nothing waits
        Sending,  // a request is on its way
        Waiting,  // changes wait for the next try (no network, a server in trouble)
        Outdated, // the project needs an update
        SignedOut // the session was refused
    };

    explicit SyncEngine(ReplicaHost *replica, QObject *parent = nullptr);
    ~SyncEngine() override;

    // New changes are queued: they go out now unless a wait for the network is running.
    void push_soon();
    // Goes out now, whatever wait runs (the user asked, the network came back, the
    // session was renewed).
    void push_now();
    // Stops sending (the session ends); answers on their way are dropped.
    void stop();
    // The waits between tries (tests shorten them).
    void set_retry_delays(int first_ms, int last_ms);

    State state() const { return m_state; }
    int waiting() const { return m_waiting; }
    // Changes wait for a migration the project lacks, while the others go.
    bool holding() const { return m_holding; }
    // When the backend was last found out of reach; null while it answers.
    const QDateTime &offline_since() const { return m_offline_since; }

Q_SIGNALS:
    // A row added on the device got the backend's id: whoever holds the old one follows.
    void rekeyed(const offline::Rekey &rekey);
    // A change the user made will not be saved: refused for good (Refused), its row
    // deleted elsewhere (Gone), or set aside after failing again and again (Retry). Once
    // per change; what depended on a dropped one goes with it unannounced. The rows
    // show a dropped change until the backend's are read again.
    void not_saved(const QString &table, offline::ChangeKind kind, offline::Verdict why);
    // The replica's rows changed under the store (another device's edit kept, items
    // moved aside by the backend): read them.
    void rows_changed();
    void state_changed(offline::SyncEngine::State state);
    void waiting_changed(int waiting);
    // Every waiting change reached the backend.
    void all_saved();

private:
    struct Batch;
    struct Settled;

    void start_push();
    // Reads the project's migrations, and pushes again knowing what waits for them.
    void check_backend(const QList<Change> &batch);
    void send(const QList<Change> &batch);
    // Drops a change refused as a whole request, with what depends on it.
    void drop(const Change &change, Verdict why);
    void on_answer(const QList<Change> &batch, const QJsonArray &outcomes);
    void on_failure(const QList<Change> &batch, std::exception_ptr error);
    void on_settled(const Settled &settled);
    void wait_and_retry();
    void set_state(State state);
    void set_waiting(int waiting);
    // Back to whole units of up to BATCH changes.
    void reset_limit();

    ReplicaHost *m_replica;
    State m_state = State::Saved;
    int m_waiting = 0;
    bool m_busy = false;
    bool m_again = false;
    bool m_stopped = false;
    bool m_backend_checked = false;
    QStringList m_applied;  // the backend's migrations, as last read
    QSet<QString> m_held;   // the tables the project cannot take changes for yet
    bool m_holding = false; // changes of those wait, as last found
    int m_limit = BATCH;
    bool m_whole_units = true; // false while a request too large is split
    int m_first_retry_ms = FIRST_RETRY_MS;
    int m_last_retry_ms = LAST_RETRY_MS;
    int m_retry_ms = FIRST_RETRY_MS;
    QDateTime m_offline_since;
    QTimer m_retry;
    // Answers on their way belong to this; stop() replaces it so they are dropped.
    QObject *m_round = nullptr;
};

} // namespace offline
