#pragma once

#include "backend_counter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class StallMeter;

// What one measured action (or start) did.
struct ActionResult
{
    using Clock = std::chrono::steady_clock;

    QString name;
    double ready_ms = -1;   // until its result was there to see
    double settled_ms = -1; // until nothing more was running or arriving at the backend
    double stall_ms = 0;    // the UI thread's longest stall until settled
    RequestCounts requests; // at the backend, up to the end of its tail
    Clock::time_point begin;
    Clock::time_point end; // the tail's end: connections in [begin, end] are the action's
    bool timed_out = false;
    QString waiting_for; // what it still waited for when it timed out
};

// Measures one action of the application at a time, on the UI thread.
//
// An action is over ("settled") when the call that started it has returned, its result
// is there to see (a predicate of the action's), no background job is in flight, and
// the backend's request counter has not moved for the quiet time (2 x round trip +
// 20 ms: a request still on its way has arrived by then). This holds for a synchronous
// application, where the call returns when everything is done, and for one that
// returns at once and finishes in jobs. After that the meter waits for the tail (the
// call's return where it settled before, e.g. with a dialog still open) so that every
// request the action caused is counted.
class ActionMeter final : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    ActionMeter(const QString &backend_url, CounterWatcher &watcher, StallMeter &stall, std::chrono::milliseconds quiet,
                QObject *parent = nullptr);

    // Starts measuring: counters, stall meter and clock (from now, or from started_at).
    // The counters are read first unless a baseline is given (zero after a reset).
    void begin(const QString &name, std::function<bool()> ready,
               std::optional<Clock::time_point> started_at = std::nullopt,
               std::optional<RequestCounts> baseline = std::nullopt);
    // The call that started the action has returned.
    void mark_returned();
    // The result was there to see from `at` on (a window's first paint, say).
    void mark_ready(Clock::time_point at);
    // Lets the action settle while its call has not returned (a dialog that stays up
    // until on_settled closes it).
    void settle_before_return(std::function<void()> on_settled);

    bool active() const { return m_active; }
    bool settled() const { return m_settled_at.has_value(); }

    // Spins the event loop until the action settled and its tail is over (or the limit
    // passed), and gives the figures.
    ActionResult finish(std::chrono::milliseconds limit);

    // Whether no job is in flight and the counter has been quiet for the quiet time.
    bool idle_now() const;
    // What the current action still waits for, for the report of one that never settled.
    QString waiting_for() const;

private:
    void tick();

    BackendCounter m_counter;
    CounterWatcher &m_watcher;
    StallMeter &m_stall;
    std::chrono::milliseconds m_quiet;
    QTimer m_timer;

    bool m_active = false;
    QString m_name;
    std::function<bool()> m_ready;
    std::function<void()> m_on_settled;
    bool m_before_return = false;
    Clock::time_point m_begin;
    RequestCounts m_baseline;
    std::optional<Clock::time_point> m_returned_at;
    std::optional<Clock::time_point> m_ready_at;
    std::optional<Clock::time_point> m_idle_since;
    std::optional<Clock::time_point> m_settled_at;
    double m_stall_ms = 0;
};

// Background jobs of the application started and not yet delivered (async::in_flight).
int jobs_in_flight();
