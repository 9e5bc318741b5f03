/*
 * Runs the opening, use and closing of a session's replica as jobs on one lane. The methods here
 * post a job and return, except wait_idle, which blocks its caller. The jobs hold the shared State
 * and not the host, so those still queued can run after the host is gone. State has no lock of its
 * own: its fields are used from jobs of that lane, in posting order.
 */
#include "sync/replica_host.h"

#include "log.h"

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>

namespace offline {

Replica &ReplicaHost::State::replica()
{
    // An open replica goes before an earlier opening error. After a close with no such error, jobs
    // fail with the general one below.
    if (opened)
        return *opened;
    if (open_error)
        std::rethrow_exception(open_error);
    throw std::runtime_error("no replica is open");
}

ReplicaHost::ReplicaHost() : m_state(std::make_shared<State>()) {}

ReplicaHost::~ReplicaHost() = default;

void ReplicaHost::adopt(std::unique_ptr<Replica> replica)
{
    // A lane's job is copied: the replica travels in a shared holder.
    auto held = std::make_shared<std::unique_ptr<Replica>>(std::move(replica));
    m_state->lane.post([state = m_state, held] {
        state->opened = std::move(*held);
        // With a null replica, the account's names stay as they were and later jobs fail in
        // replica().
        if (state->opened) {
            state->user_id = state->opened->user_id();
            state->backend_url = state->opened->backend_url();
        }
    });
}

void ReplicaHost::close(bool discard_if_empty)
{
    // Counted as a job: whoever waits for the background to settle waits for this too.
    async::detail::job_started();
    m_state->lane.post([state = m_state, discard_if_empty] {
        // Set up before the early return, so that job_ended matches job_started on that path too.
        const auto ended = qScopeGuard([] { async::detail::job_ended(); });
        if (!state->opened)
            return;
        bool empty = false;
        // If the outbox cannot be read, `empty` stays false and the files are kept.
        try {
            empty = state->opened->waiting_count() == 0 && state->opened->set_aside_changes().isEmpty();
        } catch (const std::exception &error) {
            qCWarning(lc_sync, "The replica's outbox could not be read; the replica is kept: %s", error.what());
        }
        // Closed before the files are deleted.
        state->opened.reset();
        if (discard_if_empty && empty)
            Replica::discard(state->user_id, state->backend_url);
        else if (discard_if_empty)
            qCInfo(lc_sync, "The replica keeps its waiting changes for the account's next sign-in");
    });
}

void ReplicaHost::discard()
{
    async::detail::job_started();
    m_state->lane.post([state = m_state] {
        const auto ended = qScopeGuard([] { async::detail::job_ended(); });
        state->opened.reset();
        // The names outlive close() and are set before an opening is tried, so a replica closed
        // already or one that failed to open can still be discarded.
        if (!state->user_id.isEmpty()) {
            Replica::discard(state->user_id, state->backend_url);
            qCInfo(lc_sync, "The replica and its waiting changes were discarded at sign-out");
        }
    });
}

bool ReplicaHost::wait_idle(int timeout_ms)
{
    struct Idle
    {
        std::mutex mutex;
        std::condition_variable reached;
        bool done = false;
    };
    // Shared with the job, because after a timeout this function returns while the job may still
    // have to run and set `done`.
    auto idle = std::make_shared<Idle>();
    m_state->lane.post([idle] {
        std::lock_guard lock(idle->mutex);
        idle->done = true;
        idle->reached.notify_all();
    });
    std::unique_lock lock(idle->mutex);
    return idle->reached.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&idle] { return idle->done; });
}

void ReplicaHost::open(const QString &user_id, const QString &backend_url)
{
    m_state->lane.post([state = m_state, user_id, backend_url] {
        // Set before the attempt, so that discard() knows the account even when it fails.
        state->user_id = user_id;
        state->backend_url = backend_url;
        try {
            state->opened = Replica::open(user_id, backend_url);
        } catch (...) {
            state->open_error = std::current_exception();
            qCWarning(lc_sync, "The replica could not be opened: %s", logging::what().constData());
        }
    });
}

} // namespace offline
