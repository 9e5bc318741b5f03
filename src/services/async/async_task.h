#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QThreadPool;

// Runs blocking work (network, AI, slow disk) away from the UI thread and hands its
// result, or its error, back to a context object on that object's thread. When the
// context is destroyed first, the result is dropped: a closed dialog or a discarded
// session never receives an answer meant for it.
//
//     async::run(this, [id] { return repository::get_item_by_id(id); },
//                [this](const std::optional<RoadmapItem> &item) { show(item); },
//                [this](std::exception_ptr) { report(strings::ERR_LOAD_ITEMS); });
namespace async {

// The pool every job runs on. Larger than the core count: its threads mostly wait for
// the network, and a long AI request must never hold up a backend read.
QThreadPool &pool();

// Jobs posted to one lane run one at a time, in the order they were posted, on the pool.
class Lane
{
public:
    Lane();
    ~Lane();
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;

    void post(std::function<void()> task);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The lane for writes of the signed-in user's data (and the reads that must see them):
// changes reach the backend in the order the user made them.
Lane &writes();

// Jobs started and not yet delivered or dropped. Tests and benchmarks wait for zero.
int in_flight();

// A readable text of a job's error (its what(), or a generic text).
QString message(const std::exception_ptr &error);

// Inside a job: runs independent pieces side by side on the pool (the calling thread takes
// the first) and returns when all are done; then rethrows the first failure, if any. Each
// piece stores its own result in what it captured.
void together(const std::vector<std::function<void()>> &pieces);

namespace detail {

template <typename R>
using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename R>
struct Outcome
{
    std::optional<Value<R>> value;
    std::exception_ptr error;
};

void job_started();
void job_ended();
void start_on_pool(std::function<void()> task);

// Calls on_done with the value, or with nothing for a job that returns void.
template <typename R, typename Done>
void deliver(Done &on_done, Value<R> &value)
{
    if constexpr (std::is_void_v<R>)
        on_done();
    else
        on_done(std::move(value));
}

} // namespace detail

using ErrorHandler = std::function<void(std::exception_ptr)>;

// Runs `job` on the pool (or on `lane`, after what was posted there before) and calls
// `on_done(result)` or `on_error(exception)` on the context's thread, unless the context
// is gone by then. `on_error` may be empty only for a job that cannot fail (one that
// reports its failures in its result): any other failure must leave a log line.
template <typename Job, typename Done>
void run(QObject *context, Job job, Done on_done, ErrorHandler on_error = {}, Lane *lane = nullptr)
{
    using R = std::invoke_result_t<Job &>;
    using Outcome = detail::Outcome<R>;

    detail::job_started();
    auto delivered = std::make_shared<bool>(false);
    auto *watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QObject::destroyed, [delivered] {
        if (!*delivered)
            detail::job_ended(); // dropped with its context
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, delivered, on_done = std::move(on_done), on_error = std::move(on_error)]() mutable {
                         Outcome outcome = watcher->result();
                         *delivered = true;
                         watcher->deleteLater();
                         if (outcome.error) {
                             if (on_error)
                                 on_error(outcome.error);
                         } else {
                             detail::deliver<R>(on_done, *outcome.value);
                         }
                         detail::job_ended(); // after the handler, so follow-up jobs count first
                     });

    auto promise = std::make_shared<QPromise<Outcome>>();
    watcher->setFuture(promise->future());
    promise->start();
    auto task = [promise, job = std::move(job)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                outcome.value.emplace();
            } else {
                outcome.value.emplace(job());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    if (lane)
        lane->post(std::move(task));
    else
        detail::start_on_pool(std::move(task));
}

// The same on the lane for the signed-in user's writes.
template <typename Job, typename Done>
void write(QObject *context, Job job, Done on_done, ErrorHandler on_error = {})
{
    run(context, std::move(job), std::move(on_done), std::move(on_error), &writes());
}

} // namespace async
