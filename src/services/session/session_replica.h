#pragma once

#include "sync/replica.h"

#include <QString>

#include <memory>

// The replica a session starts from. The snapshot file that earlier versions kept
// instead is read into a replica that has no rows yet, once, and then deleted.
namespace session_replica {

// Blocking (a slow disk): run it as a job. Throws sqlite::SqliteError when no replica
// can be made.
std::unique_ptr<offline::Replica> open(const QString &user_id, const QString &backend_url);

} // namespace session_replica
