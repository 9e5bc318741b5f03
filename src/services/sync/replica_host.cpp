#include "sync/replica_host.h"

#include "log.h"

namespace offline {

Replica &ReplicaHost::State::replica()
{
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
    m_state->lane.post([state = m_state, held] { state->opened = std::move(*held); });
}

void ReplicaHost::open(const QString &user_id, const QString &backend_url)
{
    m_state->lane.post([state = m_state, user_id, backend_url] {
        try {
            state->opened = Replica::open(user_id, backend_url);
        } catch (...) {
            state->open_error = std::current_exception();
            qCWarning(lc_sync, "The replica could not be opened: %s", logging::what().constData());
        }
    });
}

} // namespace offline
