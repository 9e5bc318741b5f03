/*
 * Measures event-loop stalls from the gaps between ticks of a 1 ms timer: tick() folds each closed
 * gap into the maximum, and longest_ms() also weighs the gap still open.
 */
#include "stall_meter.h"

namespace {

constexpr std::chrono::milliseconds INTERVAL{1};

} // namespace

StallMeter::StallMeter(QObject *parent) : QObject(parent), m_last_tick(Clock::now())
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
    m_timer.start();
}

void StallMeter::restart()
{
    m_last_tick = Clock::now();
    m_longest = Clock::duration::zero();
}

void StallMeter::tick()
{
    const Clock::time_point now = Clock::now();
    // Ticks 51 ms apart count as a stall of 50 ms.
    m_longest = std::max(m_longest, now - m_last_tick - INTERVAL);
    m_last_tick = now;
}

double StallMeter::longest_ms() const
{
    const Clock::duration open = Clock::now() - m_last_tick - INTERVAL;
    const Clock::duration longest = std::max(m_longest, open);
    return std::max(0.0, std::chrono::duration<double, std::milli>(longest).count());
}
