#pragma once

#include "scheduling/clock.h"

#include <QDateTime>

#include <memory>

namespace testsupport {

// Puts the application's shared scheduler back to a clean start for a test: pending
// notifications cleared, stopped, every job removed, and time on a manual clock at `start`.
std::shared_ptr<scheduler::ManualClock> reset_shared_scheduler(const QDateTime &start);

} // namespace testsupport
