/*
 * Turns changes of the store into snapshot writes. Each change restarts a single-shot timer; when
 * it fires, the store is copied on the calling thread and a job on one lane writes the copy to
 * disk. Removals are posted to that same lane, which is what keeps them in order with the writes.
 */
#include "session/snapshot_writer.h"

#include "async/async_task.h"
#include "session/session_backend.h"
#include "session/session_snapshot.h"
#include "session_store.h"

namespace {

async::Lane &snapshot_lane()
{
    static auto *lane = new async::Lane; // outlives every job, like the pool
    return *lane;
}

} // namespace

SnapshotWriter::SnapshotWriter(const SessionStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DELAY_MS);
    connect(&m_timer, &QTimer::timeout, this, &SnapshotWriter::save_now);
    connect(store, &SessionStore::changed, this, &SnapshotWriter::save_soon);
}

SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::set_confirmed(bool confirmed)
{
    m_confirmed = confirmed;
}

void SnapshotWriter::save_soon()
{
    // Starting a running timer begins its delay again: changes at 0, 400 and 900 ms give one write
    // at 1900 ms.
    if (m_store->loaded() && m_confirmed)
        m_timer.start();
}

void SnapshotWriter::save_now()
{
    // A direct call also takes the place of the waiting write.
    m_timer.stop();
    if (!m_store->loaded() || !m_confirmed)
        return;
    const SessionData data = m_store->to_data();
    const QString url = session_backend::url();
    snapshot_lane().post([data, url] { session_snapshot::save(data, url); });
}

void SnapshotWriter::flush()
{
    if (m_timer.isActive())
        save_now();
}

void SnapshotWriter::cancel()
{
    m_timer.stop();
}

void SnapshotWriter::remove_soon()
{
    snapshot_lane().post([] { session_snapshot::remove(); });
}
