#pragma once

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace scheduler {

// Where the scheduler takes the time from and how its dispatcher waits for the next
// due job. Times are local wall-clock date-times. The waiting side is an auto-reset
// event: a wake() that comes before wait_until() is not lost, so the dispatcher never
// sleeps through a change made while it was computing its next deadline.
class Clock
{
public:
    Clock() = default;
    virtual ~Clock();
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    virtual QDateTime now() const = 0;

    // Blocks until `deadline` has come by this clock or wake() was called, whichever is
    // first. An invalid deadline waits for wake() alone.
    void wait_until(const QDateTime &deadline);
    void wake();

protected:
    // How long to block for real while waiting for `deadline` (called with the wait
    // lock held), counted on the wall clock. Never called for an invalid or reached
    // deadline.
    virtual std::chrono::milliseconds real_wait_for(const QDateTime &deadline) const = 0;
    // Re-evaluates waiters after the clock's notion of "now" changed.
    void notify_time_changed();

private:
    std::mutex m_wait_mutex;
    std::condition_variable m_wait_cv;
    bool m_woken = false;
};

// The computer's local time. Waits for a due time on the wall clock itself, so that the
// dispatcher wakes only then: a clock set forward or back, or a resume from sleep after
// the due time, ends the wait when the wall clock reaches it (the system moves such
// deadlines with the clock), with no waking in steps meanwhile.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;

protected:
    std::chrono::milliseconds real_wait_for(const QDateTime &deadline) const override;
};

// A clock that only moves when told to; moving it wakes the dispatcher so jobs that
// became due run at once. For tests.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime &start);

    QDateTime now() const override;
    void set_now(const QDateTime &time);
    void advance(std::chrono::milliseconds by);

protected:
    std::chrono::milliseconds real_wait_for(const QDateTime &deadline) const override;

private:
    mutable std::mutex m_time_mutex;
    QDateTime m_now;
};

std::shared_ptr<Clock> system_clock();

} // namespace scheduler
