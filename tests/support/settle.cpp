/*
 * Runs the event loop until no asynchronous job is in flight.
 */
#include "settle.h"

#include "async/async_task.h"

#include <QtTest/QtTest>

namespace testsupport {

bool settle(int timeout_ms)
{
    return QTest::qWaitFor([] { return async::in_flight() == 0; }, timeout_ms);
}

} // namespace testsupport
