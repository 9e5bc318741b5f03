#pragma once

#include <QString>

// The time on the backend's clock: when a change is made, for the backend to tell the
// later of two edits made on different devices.
namespace server_clock {

// Offsets below this are the Date header's rounding, not a wrong clock.
inline constexpr qint64 NOISE_MS = 1500;

// Now, as ISO 8601 UTC with milliseconds, corrected by how far the backend's clock was
// from this machine's at its latest answer.
QString now_iso();

} // namespace server_clock
