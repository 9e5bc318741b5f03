/*
 * Settles at compile time, by whether session/session_snapshot.h can be included, if the snapshot
 * functions act or do nothing.
 */
#include "snapshot_hook.h"

#if __has_include("session/session_snapshot.h")
#include "session/session_snapshot.h"
#define TW_BENCH_HAS_SNAPSHOT 1
#endif

namespace snapshot_hook {

bool supported()
{
#ifdef TW_BENCH_HAS_SNAPSHOT
    return true;
#else
    return false;
#endif
}

void remove()
{
#ifdef TW_BENCH_HAS_SNAPSHOT
    session_snapshot::remove();
#endif
}

} // namespace snapshot_hook
