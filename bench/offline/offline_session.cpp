/*
 * Runs a session's actions and times them from the calling thread, while the replica's work is
 * queued on its own lane and answers through callbacks. Every wait here spins the event loop until
 * a callback has set a local variable. load() has to come before measure(): it opens the replica
 * and records how many changes already wait, and measure() reports its changes against that count.
 */
#include "offline_session.h"

#include "interrupt.h"

#include "session/session_loader.h"
#include "sync/session_outbox.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What a job on the replica's lane saw when it ran: when, and how much was queued.
struct LaneProbe
{
    Clock::time_point ran_at;
    int waiting = 0;
};

} // namespace

// The actions keep working on m_store by address, so the store must stay declared before them: it
// is then built first and destroyed last.
OfflineSession::OfflineSession() : m_actions(&m_store) {}

OfflineSession::~OfflineSession()
{
    // This runs before any member is destroyed, while the store and the actions still exist.
    m_actions.outbox()->replica().wait_idle(10000);
}

void OfflineSession::load(const QString &user_id, const QString &backend_url)
{
    SessionOutbox *outbox = m_actions.outbox();
    outbox->replica().open(user_id, backend_url);
    const SessionData data = session_loader::load();
    bool shown = false;
    outbox->take_backend_rows(data, [&shown] { shown = true; });
    if (!wait_until([&shown] { return shown; }, std::chrono::seconds(30)))
        throw std::runtime_error("the account's rows did not reach the store");
    // The baseline for the first measure(); changes already queued here are not credited to an
    // action.
    m_waiting = waiting();
}

bool OfflineSession::wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    // The condition is checked before the clock, so one that already holds succeeds even with a
    // limit of zero.
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        if (interrupt::requested())
            throw std::runtime_error("interrupted");
        // A nested loop of about a millisecond lets timers and queued callbacks run on this
        // thread; sleeping instead would hold them back.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int OfflineSession::waiting()
{
    // Optional, so that a count of 0 differs from no answer yet. A failure also ends the wait,
    // hence the second check of the flag.
    std::optional<int> count;
    bool failed = false;
    m_actions.outbox()->replica().run(
        this, [](offline::Replica &replica) { return replica.waiting_count(); },
        [&count](int waiting) { count = waiting; }, [&failed](std::exception_ptr) { failed = true; });
    if (!wait_until([&] { return count.has_value() || failed; }, std::chrono::seconds(60)) || failed)
        throw std::runtime_error("the outbox could not be read");
    return *count;
}

ActionSample OfflineSession::measure(const QString &kind, const std::function<void()> &action)
{
    ActionSample sample;
    sample.kind = kind;
    // Restarted just before the clock is read, so blocks from earlier work do not count for this
    // action.
    m_stall.restart();
    const Clock::time_point start = Clock::now();
    action();
    sample.call_ms = ms_between(start, Clock::now());

    // The lane runs its jobs in order: this one runs once the action's change is committed.
    std::optional<LaneProbe> probe;
    bool failed = false;
    m_actions.outbox()->replica().run(
        this,
        [](offline::Replica &replica) {
            // The time is taken on the lane and before counting, so neither the count nor the
            // callback's trip back adds to commit_ms.
            LaneProbe seen{Clock::now(), 0};
            seen.waiting = replica.waiting_count();
            return seen;
        },
        [&probe](const LaneProbe &seen) { probe = seen; }, [&failed](std::exception_ptr) { failed = true; });
    if (!wait_until([&] { return probe.has_value() || failed; }, std::chrono::seconds(60)) || failed)
        throw std::runtime_error("the change of a " + kind.toStdString() + " was not committed");
    // The call itself blocks this thread, so the stall is at least that long: a 12 ms call with 5
    // ms on the meter gives 12.
    sample.stall_ms = std::max(sample.call_ms, m_stall.longest_ms());
    sample.commit_ms = ms_between(start, probe->ran_at);
    // The queue's net growth since the last reading: 5 waiting before and 7 now gives 2.
    sample.changes = probe->waiting - m_waiting;
    m_waiting = probe->waiting;
    return sample;
}
