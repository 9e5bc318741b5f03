/*
 * Keeps needs_connection's reachable flag current by asking the backend in the background. Results
 * of its own checks and of the gate's requests meet in heard(), which sets the flag and, after
 * silence, arms a single-shot timer that leads back to check().
 */
#include "gate_reach.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "errors/failure_text.h"
#include "log.h"
#include "needs_connection.h"
#include "sync/sync_engine.h"

#include <algorithm>

GateReach::GateReach(QObject *parent) : QObject(parent), m_delay_ms(offline::SyncEngine::FIRST_RETRY_MS)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &GateReach::check);
    check();
}

GateReach::~GateReach()
{
    needs_connection::set_reachable(true);
}

void GateReach::check()
{
    if (m_checking)
        return;
    m_checking = true;
    m_retry.stop();
    async::run(
        this, [] { return auth::backend_answers(); },
        [this](bool answered) {
            // Must be cleared before heard(), which arms no retry while a check is marked as under
            // way.
            m_checking = false;
            heard(answered);
        },
        [this](const std::exception_ptr &error) {
            m_checking = false;
            qCWarning(lc_auth, "The backend could not be asked: %s", logging::what(error).constData());
        });
}

void GateReach::heard(bool answered)
{
    if (answered) {
        m_retry.stop();
        m_delay_ms = offline::SyncEngine::FIRST_RETRY_MS;
        if (!needs_connection::reachable())
            qCInfo(lc_auth, "The backend answers again");
        needs_connection::set_reachable(true);
        return;
    }
    if (needs_connection::reachable())
        qCInfo(lc_auth, "The backend does not answer; asking again in %d ms", m_delay_ms);
    needs_connection::set_reachable(false);
    // Several failures during one wait neither restart it nor lengthen the delay. Each armed retry
    // doubles the next: 1 s, 2 s, 4 s, up to 32 s, then capped at 60 s.
    if (!m_retry.isActive() && !m_checking) {
        m_retry.start(m_delay_ms);
        m_delay_ms = std::min(2 * m_delay_ms, offline::SyncEngine::LAST_RETRY_MS);
    }
}

// An error of neither kind leaves flag and retry untouched.
void GateReach::failed(const std::exception_ptr &error)
{
    if (failure_text::is_no_connection(error))
        heard(false);
    else if (failure_text::is_backend_failure(error))
        heard(true); // refused, but it answered
}
