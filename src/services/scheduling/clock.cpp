#include "scheduling/clock.h"

#include <algorithm>

namespace scheduler {

Clock::~Clock() = default;

void Clock::wait_until(const QDateTime &deadline)
{
    std::unique_lock lock(m_wait_mutex);
    for (;;) {
        if (m_woken) {
            m_woken = false;
            return;
        }
        if (!deadline.isValid()) {
            m_wait_cv.wait(lock);
            continue;
        }
        if (now() >= deadline)
            return;
        // An absolute time on the system clock, not a span on the monotonic one: the
        // monotonic clock stands still while the computer sleeps and knows nothing of
        // the wall clock being set.
        m_wait_cv.wait_until(lock, std::chrono::system_clock::now() + real_wait_for(deadline));
    }
}

void Clock::wake()
{
    {
        std::lock_guard lock(m_wait_mutex);
        m_woken = true;
    }
    m_wait_cv.notify_all();
}

void Clock::notify_time_changed()
{
    // A waiter looks again even without a deadline: what it computed from the old time
    // (due jobs, the next deadline) is stale.
    wake();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

std::chrono::milliseconds SystemClock::real_wait_for(const QDateTime &deadline) const
{
    const qint64 ms = QDateTime::currentDateTime().msecsTo(deadline);
    return std::max(std::chrono::milliseconds(ms + 1), std::chrono::milliseconds(1));
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_time_mutex);
    return m_now;
}

void ManualClock::set_now(const QDateTime &time)
{
    {
        std::lock_guard lock(m_time_mutex);
        m_now = time;
    }
    notify_time_changed();
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    {
        std::lock_guard lock(m_time_mutex);
        m_now = m_now.addMSecs(by.count());
    }
    notify_time_changed();
}

std::chrono::milliseconds ManualClock::real_wait_for(const QDateTime &) const
{
    // Time moves only through set_now()/advance(), which notify; the bound is a guard.
    return std::chrono::milliseconds(60000);
}

std::shared_ptr<Clock> system_clock()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace scheduler
