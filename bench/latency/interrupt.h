#pragma once

// Ctrl-C (SIGINT) and SIGTERM in the driver: noted, so that the run stops at the next
// child and everything it started (backend, cluster, stunnel) is still stopped.
namespace interrupt {

void install();
bool requested();

} // namespace interrupt
