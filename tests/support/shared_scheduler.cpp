/*
 * Resets and stops the one scheduler that the process shares, so that jobs and time do not carry
 * over between tests.
 */
#include "shared_scheduler.h"

#include "settle.h"

#include "async/async_task.h"
#include "notifications/notification.h"
#include "scheduling/scheduler.h"

namespace testsupport {

std::shared_ptr<scheduler::ManualClock> reset_shared_scheduler(const QDateTime &start)
{
    scheduler::Scheduler &shared = scheduler::get_scheduler();
    notification::clear_all(shared);
    scheduler::shutdown();
    for (const auto &job : shared.get_jobs())
        shared.remove_job(job.id);
    auto clock = std::make_shared<scheduler::ManualClock>(start);
    shared.set_clock(clock);
    return clock;
}

bool stop_shared_scheduler()
{
    // This wait blocks without running the event loop; answers queued for this thread are handled
    // in settle() afterwards.
    const bool finished = async::pool().waitForDone(20000);
    settle();
    notification::clear_all(scheduler::get_scheduler());
    scheduler::shutdown();
    return finished;
}

} // namespace testsupport
