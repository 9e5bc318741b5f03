#pragma once

#include "session/session_snapshot.h"

// Reads what the home page, the sidebar and the reminders need for the signed-in user,
// each table once: the users row, topics, reminder settings, dismissed tips, daily
// budgets and the reading log side by side, then the items of those topics. An account without the starter topic gets
// it (beside the first reads, for an account just signed up). Blocking: run it as a job. Failures propagate.
namespace session_loader {

// `with_starter_topic` false: reads only (a read that puts the window right after a
// change was refused adds nothing).
SessionData load(bool with_starter_topic = true);

// Every item of the signed-in user, for a screen without the session's store. Blocking.
QList<RoadmapItem> load_items();

} // namespace session_loader
