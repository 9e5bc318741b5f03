#pragma once

// Whether the application keeps a snapshot of the signed-in user's data between runs
// (to show its window at once), and how to take it away for a start without one. Where
// it has none, the start with a snapshot is reported as "n/a".
namespace snapshot_hook {

bool supported();
// Deletes the stored snapshot of this process's HOME; nothing where there is none.
// Called once the application object exists.
void remove();

} // namespace snapshot_hook
