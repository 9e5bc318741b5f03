/*
 * Runs registered jobs when they fall due. A dispatcher thread repeatedly scans the job table
 * under m_mutex, collects due jobs, moves each on to its next run or drops it, hands the collected
 * ones to the worker pool, then sleeps on the clock until the earliest next run. Changes to jobs
 * or pausing mark a pass as pending and wake it. Starting, swapping the clock and destruction take
 * m_lifecycle_mutex before m_mutex, and join an old dispatcher only with m_mutex released, because
 * it needs that lock to exit.
 */
#include "scheduling/scheduler.h"

#include "log.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <vector>

namespace scheduler {

JobLookupError::JobLookupError(const QString &id)
    : std::runtime_error("No job by the id of " + id.toStdString() + " was found")
{}

// Held by shared pointer so that a run in progress keeps its job alive after the table has dropped
// or replaced it. The scheduler's m_mutex guards `trigger`, `next_run` and `running`.
struct Scheduler::Job
{
    QString id;
    Trigger trigger;
    std::shared_ptr<std::function<void()>> func;
    QDateTime next_run;
    // True from the moment a run is queued, not just while it executes, until run_job() ends.
    bool running = false;
};

// A fixed upper number of threads, started as work arrives and kept until the
// scheduler goes.
class Scheduler::WorkerPool
{
public:
    explicit WorkerPool(int max_threads) : m_max_threads(std::max(1, max_threads)) {}

    // Workers empty the queue before they exit, so runs already handed over still take place. The
    // lock is released before joining because the workers need it to finish.
    ~WorkerPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    // With one idle thread and two tasks arriving together, the first gives 1 > 1, false, and
    // wakes that thread; the second gives 2 > 1 and starts another if the idle one hasn't picked
    // up its task yet. At the thread limit a task stays queued, and a busy worker finds it when it
    // next checks the queue.
    void start(std::function<void()> task)
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // More waiting work than idle threads: tasks due together run side by side.
        if (int(m_tasks.size()) > m_idle && int(m_threads.size()) < m_max_threads)
            m_threads.emplace_back([this] { work(); });
        else
            m_cv.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_cv.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
            if (m_tasks.empty())
                return; // stopping, and nothing left to do
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // Unlocked while the task runs, so that other workers can take tasks and start() isn't
            // held up.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    const int m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_stopping = false;
};

Scheduler::Scheduler(std::shared_ptr<Clock> clock, int max_workers)
    : m_clock(std::move(clock)), m_pool(std::make_unique<WorkerPool>(max_workers))
{}

Scheduler::~Scheduler()
{
    std::lock_guard lifecycle(m_lifecycle_mutex);
    std::thread dispatcher;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        ++m_generation;
        m_clock->wake();
        // Moved out so the join happens without m_mutex, which the dispatcher must take to see
        // that it should end.
        dispatcher = std::move(m_dispatcher);
    }
    if (dispatcher.joinable())
        dispatcher.join();
    // Jobs hold a pointer to this scheduler: they must be finished before it goes.
    m_pool.reset();
}

void Scheduler::start()
{
    std::lock_guard lifecycle(m_lifecycle_mutex);
    std::thread previous;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return;
        previous = std::move(m_dispatcher);
        m_running = true;
        m_paused = false;
        // Ends a leftover dispatcher even though m_running is true again: one started as
        // generation 3 sees 4 here and returns.
        generation = ++m_generation;
        changed_locked();
    }
    // A dispatcher from before a shutdown notices its generation is over and ends at
    // once; wait for it so that only one dispatcher ever runs.
    if (previous.joinable()) {
        m_clock->wake();
        previous.join();
    }
    std::lock_guard lock(m_mutex);
    m_dispatcher = std::thread([this, generation] { dispatch_loop(generation); });
}

// Doesn't join the dispatcher; its thread object stays in m_dispatcher until the next start(),
// set_clock() or the destructor collects it.
void Scheduler::shutdown()
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return;
    m_running = false;
    m_clock->wake();
    // A stopped scheduler counts as idle once no run is active, so waiters must check again.
    m_idle_cv.notify_all();
}

bool Scheduler::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void Scheduler::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
    changed_locked();
}

void Scheduler::resume()
{
    std::lock_guard lock(m_mutex);
    m_paused = false;
    changed_locked();
}

bool Scheduler::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void Scheduler::add_job(const QString &id, const Trigger &trigger, std::function<void()> func)
{
    // Checked before anything changes, so an invalid trigger leaves an existing job of this id
    // untouched.
    validate(trigger);
    std::lock_guard lock(m_mutex);
    const std::optional<QDateTime> first = first_run(trigger, m_clock->now());
    if (!first) {
        // A trigger with no run left also removes the earlier job of this id.
        m_jobs.remove(id);
    } else {
        auto job = std::make_shared<Job>();
        job->id = id;
        job->trigger = trigger;
        job->func = std::make_shared<std::function<void()>>(std::move(func));
        job->next_run = *first;
        m_jobs.insert(id, job);
    }
    changed_locked();
}

// Changes the job in place, so its function and running state carry over.
void Scheduler::reschedule_job(const QString &id, const Trigger &trigger)
{
    validate(trigger);
    std::lock_guard lock(m_mutex);
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        throw JobLookupError(id);
    const std::optional<QDateTime> first = first_run(trigger, m_clock->now());
    if (!first) {
        m_jobs.erase(it);
    } else {
        (*it)->trigger = trigger;
        (*it)->next_run = *first;
    }
    changed_locked();
}

// A run already queued or in progress still completes; only later runs are cancelled.
void Scheduler::remove_job(const QString &id)
{
    std::lock_guard lock(m_mutex);
    if (m_jobs.remove(id) == 0)
        throw JobLookupError(id);
    changed_locked();
}

std::optional<JobInfo> Scheduler::get_job(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_jobs.constFind(id);
    if (it == m_jobs.cend())
        return std::nullopt;
    return JobInfo{(*it)->id, (*it)->trigger, (*it)->next_run};
}

QList<JobInfo> Scheduler::get_jobs() const
{
    QList<JobInfo> jobs;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &job : m_jobs)
            jobs.append(JobInfo{job->id, job->trigger, job->next_run});
    }
    // The hash has no defined order. Ids sort as text, so "reminder_10" comes before "reminder_2".
    std::sort(jobs.begin(), jobs.end(), [](const JobInfo &a, const JobInfo &b) { return a.id < b.id; });
    return jobs;
}

std::shared_ptr<Clock> Scheduler::clock() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

void Scheduler::set_clock(std::shared_ptr<Clock> clock)
{
    std::lock_guard lifecycle(m_lifecycle_mutex);
    std::thread previous;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            throw std::logic_error("the clock of a running scheduler cannot change");
        previous = std::move(m_dispatcher);
    }
    // The dispatcher of the last run may still be waiting on the old clock.
    if (previous.joinable()) {
        m_clock->wake();
        previous.join();
    }
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
    // Times from two clocks can't be compared: a later pass time from the old clock would make
    // wait_until_idle() report the new one as already seen.
    m_last_pass = QDateTime();
}

// If a manual clock moves from 10:00 to 10:05, the last pass at 10:00 is too old, so this waits
// for another pass and its runs. Called from one of this scheduler's own jobs it can only time
// out, since that job's run is counted as active.
bool Scheduler::wait_until_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle_cv.wait_for(lock, timeout, [this] {
        if (m_active_runs > 0)
            return false;
        if (!m_running)
            return true;
        return !m_pass_pending && m_last_pass.isValid() && m_last_pass >= m_clock->now();
    });
}

// The caller must hold m_mutex. The flag keeps wait_until_idle() from returning before the
// dispatcher has seen the change.
void Scheduler::changed_locked()
{
    m_pass_pending = true;
    m_clock->wake();
}

void Scheduler::dispatch_loop(quint64 generation)
{
    for (;;) {
        std::vector<std::shared_ptr<Job>> due;
        QDateTime deadline;
        std::shared_ptr<Clock> clock;
        {
            std::lock_guard lock(m_mutex);
            if (!m_running || m_generation != generation)
                return;
            // A copy of the pointer, used for the wait below after m_mutex is released.
            clock = m_clock;
            const QDateTime now = clock->now();
            m_pass_pending = false;
            if (!m_paused) {
                for (auto it = m_jobs.begin(); it != m_jobs.end();) {
                    const std::shared_ptr<Job> job = *it;
                    if (job->next_run > now) {
                        ++it;
                        continue;
                    }
                    // A job still running isn't queued again, but its next run is moved on below
                    // all the same, so the missed one is dropped rather than postponed.
                    if (!job->running) {
                        job->running = true;
                        // Counted here rather than in the worker, so wait_until_idle() sees no gap
                        // between queueing and execution.
                        ++m_active_runs;
                        due.push_back(job);
                    }
                    // A 5-minute job due at 10:00 and first looked at by 10:12 fires once, and its
                    // next run becomes 10:15.
                    const std::optional<QDateTime> next = next_run(job->trigger, job->next_run, now);
                    if (next) {
                        job->next_run = *next;
                        ++it;
                    } else {
                        it = m_jobs.erase(it);
                    }
                }
                // With no jobs, or while paused, the deadline stays invalid and the wait below
                // lasts until a wake().
                for (const auto &job : std::as_const(m_jobs)) {
                    if (!deadline.isValid() || job->next_run < deadline)
                        deadline = job->next_run;
                }
            }
            m_last_pass = now;
            m_idle_cv.notify_all();
        }
        for (const auto &job : due)
            m_pool->start([this, job] { run_job(job); });
        clock->wait_until(deadline);
    }
}

// Calls the function without m_mutex, so a job may itself add, remove or reschedule jobs.
// Exceptions stop here: one leaving a worker thread would end the process.
void Scheduler::run_job(const std::shared_ptr<Job> &job)
{
    try {
        (*job->func)();
    } catch (const std::exception &e) {
        qCWarning(lc_notifications, "Job \"%s\" raised an exception: %s", qUtf8Printable(job->id), e.what());
    } catch (...) {
        qCWarning(lc_notifications, "Job \"%s\" raised an unknown exception", qUtf8Printable(job->id));
    }
    std::lock_guard lock(m_mutex);
    // Reached after success and failure alike. Without it the job's later runs would all be
    // dropped and wait_until_idle() would never succeed.
    job->running = false;
    --m_active_runs;
    m_idle_cv.notify_all();
}

namespace {
// Kept apart from the once flag so that shutdown() can see whether a scheduler exists without
// creating one.
std::atomic<Scheduler *> shared_instance{nullptr};
std::once_flag shared_once;
} // namespace

Scheduler &get_scheduler()
{
    // Deliberately never destroyed: jobs may still run on its threads while the
    // process exits.
    std::call_once(shared_once, [] { shared_instance.store(new Scheduler()); });
    return *shared_instance.load();
}

void start()
{
    get_scheduler().start();
}

void shutdown()
{
    if (Scheduler *s = shared_instance.load())
        s->shutdown();
}

} // namespace scheduler
