#pragma once

#include "action_sample.h"

#include <QList>

#include <chrono>

class OfflineSession;

// What a learner does on a train with no network, through the application's actions:
// a new topic with `new_topic_items` steps, a reorder, then ticks, edits and new items
// in turn over the topics the account holds, until `changes` changes wait in the
// outbox, with `pause` between two actions (the engine's tries to reach the backend
// fall between them, as they do while a person works). Rows touched are all different,
// so no change folds into another; the same account always gets the same script.
namespace change_script {

QList<ActionSample> run(OfflineSession &session, int changes, int new_topic_items, std::chrono::milliseconds pause);

} // namespace change_script
