#pragma once

#include "scheduling/clock.h"
#include "scheduling/job_trigger.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

// The background job scheduler: one dispatcher thread that waits on an injectable
// clock, and a small pool of worker threads that run the jobs.
//
// Runs that were missed (the scheduler was paused, shut down, or the computer slept)
// are merged: when the scheduler looks again, a job whose run fell due fires once, and
// its next run is the first slot after that moment. A one-shot job whose time has
// already passed when it is registered is skipped (it is not registered at all).
// A job never runs twice at once: a run that falls due while the previous one still
// works is dropped.
//
// Every operation is safe from any thread, including the job threads themselves.
namespace scheduler {

// Raised by reschedule_job/remove_job for an id that is not registered.
class JobLookupError : public std::runtime_error
{
public:
    explicit JobLookupError(const QString &id);
};

struct JobInfo
{
    QString id;
    Trigger trigger;
    QDateTime next_run_time;
};

class Scheduler final
{
public:
    static constexpr int DEFAULT_WORKERS = 4;

    explicit Scheduler(std::shared_ptr<Clock> clock = system_clock(), int max_workers = DEFAULT_WORKERS);
    ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    // Starts dispatching (also after a shutdown; registered jobs are kept). Clears a
    // pause. Does nothing while already running.
    void start();
    // Stops dispatching without waiting for running jobs. Jobs stay registered.
    void shutdown();
    bool running() const;

    // While paused no job starts; resume() runs whatever fell due meanwhile once.
    void pause();
    void resume();
    bool paused() const;

    // Registers `func` under `id`, replacing any job of that id. A trigger that will
    // never fire registers nothing. Throws TriggerError for an invalid trigger.
    void add_job(const QString &id, const Trigger &trigger, std::function<void()> func);
    // A new trigger for an existing job; its first run counts from now. Throws
    // JobLookupError for an unknown id, TriggerError for an invalid trigger.
    void reschedule_job(const QString &id, const Trigger &trigger);
    // Throws JobLookupError for an unknown id.
    void remove_job(const QString &id);
    std::optional<JobInfo> get_job(const QString &id) const;
    QList<JobInfo> get_jobs() const;

    std::shared_ptr<Clock> clock() const;
    // Replaces the clock (tests put the shared scheduler on a manual one). Only while
    // not running: throws std::logic_error otherwise.
    void set_clock(std::shared_ptr<Clock> clock);

    // Blocks until the dispatcher has looked at the clock's current time, and every
    // run it started is finished, or until `timeout` passes. Returns whether it got
    // there. Lets callers (tests above all) know that moving the clock took effect.
    bool wait_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    struct Job;
    class WorkerPool;

    void dispatch_loop(quint64 generation);
    void run_job(const std::shared_ptr<Job> &job);
    void changed_locked();

    std::mutex m_lifecycle_mutex; // serialises start/set_clock/destruction
    mutable std::mutex m_mutex;
    std::condition_variable m_idle_cv;
    std::shared_ptr<Clock> m_clock;
    QHash<QString, std::shared_ptr<Job>> m_jobs;
    bool m_running = false;
    bool m_paused = false;
    quint64 m_generation = 0;
    bool m_pass_pending = true;
    QDateTime m_last_pass;
    int m_active_runs = 0;
    std::thread m_dispatcher;
    std::unique_ptr<WorkerPool> m_pool;
};

// The process-wide scheduler, created (not started) on first use and never replaced.
Scheduler &get_scheduler();
// Starts the shared scheduler, creating it if needed.
void start();
// Shuts the shared scheduler down; does nothing if it was never created.
void shutdown();

} // namespace scheduler
