#pragma once

#include "async/async_task.h"
#include "sync/replica.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace offline {

// The session's replica and the one lane where everything that uses it runs, in the
// order it was asked for: the actions' changes, the sync engine's bookkeeping and the
// loads' rebases, never the network. A job holds the replica, so one still queued when
// the session ends runs against it and the file closes after the last.
class ReplicaHost final
{
public:
    ReplicaHost();
    ~ReplicaHost();
    ReplicaHost(const ReplicaHost &) = delete;
    ReplicaHost &operator=(const ReplicaHost &) = delete;

    // Takes a replica opened already (the start, which shows it at once) ...
    void adopt(std::unique_ptr<Replica> replica);
    // ... or opens the account's one on the lane; jobs posted after use it. When it
    // cannot be opened, they fail with that error.
    void open(const QString &user_id, const QString &backend_url);

    // Closes the replica after every job posted before; with `discard_if_empty`, deletes
    // its files too when no change waits in it (nothing of the account then lingers).
    void close(bool discard_if_empty);
    // Closes the replica and deletes its files, waiting changes and all (a sign-out that
    // discards them).
    void discard();
    // How many changes wait, read on the lane (for the sign-out question).
    template <typename Done>
    void count_waiting(QObject *context, Done on_done, async::ErrorHandler on_error)
    {
        run(
            context, [](Replica &replica) { return replica.waiting_count(); }, std::move(on_done), std::move(on_error));
    }
    // Waits, at most `timeout_ms`, until every job posted so far has run (quitting:
    // what the user did reaches the disk first). Whether they all ran.
    bool wait_idle(int timeout_ms);

    // Runs job(Replica &) on the lane and hands its result (or error) to `context` on
    // its thread, as async::run does.
    template <typename Job, typename Done>
    void run(QObject *context, Job job, Done on_done, async::ErrorHandler on_error)
    {
        async::run(
            context, [state = m_state, job = std::move(job)]() mutable { return job(state->replica()); },
            std::move(on_done), std::move(on_error), &m_state->lane);
    }

private:
    struct State
    {
        std::unique_ptr<Replica> opened;
        QString user_id; // whose it is, for discarding it
        QString backend_url;
        std::exception_ptr open_error;
        async::Lane lane;

        Replica &replica();
    };
    std::shared_ptr<State> m_state;
};

} // namespace offline
