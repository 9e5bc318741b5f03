#pragma once

namespace testsupport {

// Handles events until every background job of the application has delivered its answer
// (or was dropped with its context): the screens then show what the backend answered.
// False when jobs are still on their way after `timeout_ms`.
bool settle(int timeout_ms = 20000);

} // namespace testsupport
