#include "session/session_replica.h"

#include "log.h"
#include "session/session_snapshot.h"

namespace session_replica {

std::unique_ptr<offline::Replica> open(const QString &user_id, const QString &backend_url)
{
    std::unique_ptr<offline::Replica> replica = offline::Replica::open(user_id, backend_url);
    if (!replica->filled()) {
        // load() deletes a snapshot of another account or format as it finds it.
        if (const std::optional<SessionData> snapshot = session_snapshot::load(user_id, backend_url)) {
            replica->rebase(*snapshot);
            qCInfo(lc_sync, "The snapshot was read into the replica");
        }
    }
    session_snapshot::remove();
    return replica;
}

} // namespace session_replica
