#pragma once

#include <QString>

#include <optional>

// The time on the backend's clock: when a change is made, for the backend to tell the
// later of two edits made on different devices.
namespace server_clock {

// Offsets below this are the Date header's rounding, not a wrong clock.
inline constexpr qint64 NOISE_MS = 1500;

// Now, as ISO 8601 UTC with milliseconds, corrected by how far the backend's clock was
// from this machine's at its latest answer; before any answer of this run, by the offset
// last known (a device offline since its start still dates its changes on the backend's
// clock).
QString now_iso();

// How far the backend's clock ran ahead of this machine's at its latest answer of this
// run, in milliseconds; nothing before one.
std::optional<qint64> heard_offset_ms();
// The offset an earlier run heard last (kept with the replica of that backend), used
// until the backend is heard again.
void set_last_known_offset_ms(std::optional<qint64> offset_ms);

} // namespace server_clock
