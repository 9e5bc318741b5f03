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
        std::exception_ptr open_error;
        async::Lane lane;

        Replica &replica();
    };
    std::shared_ptr<State> m_state;
};

} // namespace offline
