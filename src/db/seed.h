#pragma once

#include <QString>

#include <span>

class SupabaseClient;

// A ready-made topic given to every account (the texts are UTF-8 literals).
struct SeedItem
{
    const char *title;
    const char *body; // may be empty
    int order;        // from 1
    int estimated_minutes;
    const char *task; // one comprehension task; empty or null for none
};

struct SeedTopic
{
    const char *name;
    const char *description; // null: empty text
    const char *color;       // null: "#1A73E8"
    std::span<const SeedItem> items;
};

namespace seed {

// Returns the id of the user's topic named like the seed, creating it with its items
// and tasks when the user has none of that name (a topic of that name counts as seeded,
// whatever it holds). Four requests for a fresh seed: the lookup, the topic, all items
// in one insert, all tasks in one insert. When anything after the topic insert fails,
// the new topic is deleted again so the next attempt seeds it whole; the failure is
// then thrown. Two topics of the seed's name make the lookup fail.
qint64 seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data);

} // namespace seed
