/*
 * Measures one action by polling. begin() takes the request baseline, clears the previous action's
 * time points and starts a 1 ms timer; each tick() checks whether the action may settle, has its
 * result on screen and has gone quiet. The caller then reports the call's return with
 * mark_returned() and blocks in finish(), which spins a nested event loop until the tail is over
 * and converts the time points to milliseconds. An empty time point means that stage has not been
 * reached.
 */
#include "action_meter.h"

#include "stall_meter.h"

#include "async/async_task.h"

#include <QEventLoop>

namespace {

double ms_between(ActionMeter::Clock::time_point from, ActionMeter::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int jobs_in_flight()
{
    return async::in_flight();
}

// The watcher and the stall meter are kept by reference, so both must outlive the meter.
ActionMeter::ActionMeter(const QString &backend_url, CounterWatcher &watcher, StallMeter &stall,
                         std::chrono::milliseconds quiet, QObject *parent)
    : QObject(parent), m_counter(backend_url), m_watcher(watcher), m_stall(stall), m_quiet(quiet)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(std::chrono::milliseconds(1));
    connect(&m_timer, &QTimer::timeout, this, &ActionMeter::tick);
}

// Clears what settle_before_return() and mark_ready() set, so those calls must come after begin().
// A leftover m_settled_at would make tick() return at once.
void ActionMeter::begin(const QString &name, std::function<bool()> ready, std::optional<Clock::time_point> started_at,
                        std::optional<RequestCounts> baseline)
{
    // The baseline is read before the clock starts: reading it is not the action's time.
    m_baseline = baseline ? *baseline : m_counter.read().value_or(RequestCounts{});
    m_name = name;
    m_ready = std::move(ready);
    m_on_settled = nullptr;
    m_before_return = false;
    m_returned_at.reset();
    m_ready_at.reset();
    m_idle_since.reset();
    m_settled_at.reset();
    m_stall_ms = 0;
    m_begin = started_at.value_or(Clock::now());
    m_stall.restart();
    m_active = true;
    m_timer.start();
}

void ActionMeter::mark_returned()
{
    // Only the first return counts, and a call after finish() is ignored.
    if (!m_active || m_returned_at)
        return;
    m_returned_at = Clock::now();
    tick();
}

void ActionMeter::mark_ready(Clock::time_point at)
{
    if (!m_ready_at || at < *m_ready_at)
        m_ready_at = at;
}

void ActionMeter::settle_before_return(std::function<void()> on_settled)
{
    m_before_return = true;
    m_on_settled = std::move(on_settled);
}

bool ActionMeter::idle_now() const
{
    if (jobs_in_flight() != 0)
        return false;
    return Clock::now() - m_watcher.last_change() >= m_quiet;
}

QString ActionMeter::waiting_for() const
{
    QStringList missing;
    if (!m_returned_at)
        missing << QStringLiteral("the call to return");
    if (m_ready && !m_ready())
        missing << QStringLiteral("its result on screen");
    if (const int jobs = jobs_in_flight())
        missing << QStringLiteral("%1 jobs in flight").arg(jobs);
    if (Clock::now() - m_watcher.last_change() < m_quiet)
        missing << QStringLiteral("the backend to go quiet");
    return missing.isEmpty() ? QStringLiteral("nothing") : missing.join(QStringLiteral(", "));
}

void ActionMeter::tick()
{
    if (!m_active || m_settled_at)
        return;
    const Clock::time_point now = Clock::now();
    const bool may_settle = m_returned_at.has_value() || m_before_return;
    const bool visible = may_settle && (!m_ready || m_ready());
    if (!visible) {
        // A result that disappears again restarts the wait for idleness.
        m_idle_since.reset();
        return;
    }
    if (!m_ready_at)
        m_ready_at = m_returned_at && !m_before_return ? std::max(*m_returned_at, m_begin) : now;
    if (jobs_in_flight() != 0) {
        m_idle_since.reset();
        return;
    }
    if (!m_idle_since)
        m_idle_since = now;
    const Clock::time_point last_request = std::max(m_watcher.last_change(), m_begin);
    // The quiet time proves the end but is not counted. Idle since 40 ms, last request at 55,
    // ready at 30 and a quiet time of 60: the candidate is 55, confirmed by the first tick from
    // 115 on, and 55 is recorded.
    const Clock::time_point candidate = std::max({*m_idle_since, last_request, *m_ready_at});
    if (now - candidate < m_quiet)
        return;
    m_settled_at = candidate;
    m_stall_ms = m_stall.longest_ms();
    if (m_on_settled) {
        // Moved out and cleared before the call, so it runs once even if the callback re-enters
        // the meter.
        const std::function<void()> on_settled = std::move(m_on_settled);
        m_on_settled = nullptr;
        on_settled();
    }
}

ActionResult ActionMeter::finish(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(1));
    bool timed_out = false;
    // The tail: the call has returned and everything it caused has arrived.
    const auto tail_over = [this] {
        // An action settled at 200 ms whose call returns at 500 ends its tail no earlier than 500
        // plus the quiet time; settled_ms stays 200.
        return m_settled_at && m_returned_at && idle_now() && Clock::now() - *m_returned_at >= m_quiet;
    };
    connect(&poll, &QTimer::timeout, &loop, [&] {
        // Tested before the deadline, so an action that completes by the last poll is not a
        // timeout.
        if (tail_over()) {
            loop.quit();
        } else if (Clock::now() > deadline) {
            timed_out = true;
            loop.quit();
        }
    });
    if (!tail_over()) {
        poll.start();
        loop.exec();
    }
    m_timer.stop();
    m_active = false;

    ActionResult result;
    result.name = m_name;
    result.begin = m_begin;
    result.end = Clock::now();
    result.timed_out = timed_out || !m_settled_at;
    if (result.timed_out)
        result.waiting_for = waiting_for();
    if (m_ready_at)
        result.ready_ms = ms_between(m_begin, *m_ready_at);
    if (m_settled_at)
        result.settled_ms = ms_between(m_begin, *m_settled_at);
    // Without settling there is no frozen figure, so the longest stall up to now is given.
    result.stall_ms = m_settled_at ? m_stall_ms : m_stall.longest_ms();
    if (const std::optional<RequestCounts> now = m_counter.read())
        result.requests = now->since(m_baseline);
    return result;
}
