#pragma once

class QCoreApplication;

namespace termination_signals {

// Makes SIGTERM, SIGINT and SIGHUP (a desktop logout, `kill`, Ctrl+C in a terminal) end the
// program the way Quit does: the event loops return, so the session is saved and the local
// backend the program started is stopped instead of being left running. A no-op where
// there are no such signals.
void quit_on_termination(QCoreApplication &application);

} // namespace termination_signals
