/*
 * Supplies the shared thread pool, the serial lanes on top of it, a helper that runs pieces of a
 * job in parallel, and the count of jobs in flight. Lanes and pieces both reach the pool through
 * detail::start_on_pool. The pool and the writes lane are created on first use and never deleted.
 */
#include "async/async_task.h"

#include "log.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace async {

namespace {

std::atomic<int> running_jobs{0};

} // namespace

QThreadPool &pool()
{
    // Never destroyed: at exit a job may still wait for a stalled server, and the
    // process must not wait for it.
    static QThreadPool *instance = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(16);
        return created;
    }();
    return *instance;
}

// The drain task holds its own reference to this, so tasks already posted still run after the Lane
// is destroyed. The mutex guards both queue and draining, which is true while a pool task serves
// the queue.
struct Lane::State
{
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool draining = false;
};

Lane::Lane() : m_state(std::make_shared<State>()) {}

Lane::~Lane() = default;

void Lane::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(task));
        if (m_state->draining)
            return;
        m_state->draining = true;
    }
    // One pool task drains the queue, so the lane's jobs never overlap.
    detail::start_on_pool([state = m_state] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(state->mutex);
                if (state->queue.empty()) {
                    // Cleared under the same lock that found the queue empty: a post either comes
                    // before and is seen here, or comes after and starts a new drain.
                    state->draining = false;
                    return;
                }
                next = std::move(state->queue.front());
                state->queue.pop_front();
            }
            // Runs without the lock, so the task may post to its own lane. It must not wait for
            // what it posts, which starts only after it returns.
            next();
        }
    });
}

Lane &writes()
{
    static Lane *lane = new Lane; // outlives every job, like the pool
    return *lane;
}

int in_flight()
{
    return running_jobs.load();
}

QString message(const std::exception_ptr &error)
{
    const std::optional<QByteArray> text = logging::error_text(error);
    return text ? QString::fromUtf8(*text) : QStringLiteral("Unknown error.");
}

void together(const std::vector<std::function<void()>> &pieces)
{
    if (pieces.empty())
        return;
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t remaining = 0;
        std::vector<std::exception_ptr> errors;
    };
    // Shared ownership keeps the mutex alive for a piece that is still unlocking it when the
    // waiting caller returns.
    auto shared = std::make_shared<Shared>();
    shared->remaining = pieces.size();
    shared->errors.resize(pieces.size());
    const auto run_piece = [shared](const std::function<void()> &piece, std::size_t index) {
        std::exception_ptr error;
        try {
            piece();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->errors[index] = error;
        if (--shared->remaining == 0)
            shared->done.notify_all();
    };
    // The others are queued before piece 0 runs here, so that they can overlap with it.
    for (std::size_t index = 1; index < pieces.size(); ++index)
        detail::start_on_pool([run_piece, piece = pieces[index], index] { run_piece(piece, index); });
    run_piece(pieces.front(), 0);
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&shared] { return shared->remaining == 0; });
    // Errors are checked by position, not time: if pieces 0 and 2 fail, piece 0's error is thrown
    // even when piece 2 failed first, and the other is dropped.
    for (const std::exception_ptr &error : shared->errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

namespace detail {

void job_started()
{
    ++running_jobs;
}

void job_ended()
{
    --running_jobs;
}

// With all 16 threads busy, the task waits in the pool's queue.
void start_on_pool(std::function<void()> task)
{
    pool().start(std::move(task));
}

} // namespace detail

} // namespace async
