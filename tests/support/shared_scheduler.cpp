#include "shared_scheduler.h"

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

} // namespace testsupport
