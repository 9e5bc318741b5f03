#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QCoreApplication;

// A start-up measurement aid for bench/startup.sh. With
// TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW=1 in the environment the process prints, once its
// first top-level window has been exposed and painted,
//   first window after <ms> ms: <window title>
// on standard output (milliseconds since the kernel started the process), then the
// caller's details (lines of its own), and ends at once with status 0. Without the variable nothing is installed and
// nothing changes.
namespace startup_probe {

inline constexpr char ENV_VAR[] = "TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW";

using Details = std::function<QByteArray()>;

// Installs the probe as an event filter on `application` when ENV_VAR is "1".
// Returns whether it did.
bool install_if_requested(QCoreApplication &application, Details details = {});

// Milliseconds since the kernel started this process, or -1 when it can't tell. The
// kernel keeps the start in clock ticks (10 ms on usual systems), so the figure is
// up to one tick high.
qint64 elapsed_since_process_start_ms();

} // namespace startup_probe
