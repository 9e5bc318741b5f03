#pragma once

#include <optional>

#include <QtGlobal>

class SessionStore;

// The starter topic every account is given, while the user has not touched it: the
// account's only topic, as it was seeded (its name, description and colour; each step's
// title, notes, place and estimate, and any task known of it), nothing ticked, read, budgeted or added.
// A restore into such an account may replace it rather than sit beside it.
namespace starter_topic {

// Its id in the store, or nothing when the account holds anything else.
std::optional<qint64> untouched(const SessionStore &store);

} // namespace starter_topic
