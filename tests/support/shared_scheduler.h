#pragma once

#include "scheduling/clock.h"

#include <QDateTime>

#include <memory>

namespace testsupport {

// Puts the application's shared scheduler back to a clean start for a test: pending
// notifications cleared, stopped, every job removed, and time on a manual clock at `start`.
std::shared_ptr<scheduler::ManualClock> reset_shared_scheduler(const QDateTime &start);

// Ends a test that ran the application's reminders: work a dropped controller may still
// be running finishes (it must not reach the next test), its answers are delivered,
// pending notifications are cleared and the shared scheduler stops. False when work was
// still running after the wait.
bool stop_shared_scheduler();

} // namespace testsupport
