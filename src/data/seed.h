#pragma once

#include "roadmap_item.h"
#include "topic.h"

#include <QList>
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

// A seeded topic as the backend stored it.
struct SeededTopic
{
    Topic topic;
    QList<RoadmapItem> items; // ordered by item_order, then id
};

// Whether the user already has the seed: a topic of the seed's name counts, whatever it
// holds (a renamed starter topic no longer does).
bool is_seeded(const QList<Topic> &topics, const SeedTopic &topic_data);

// Adds the seed without asking whether the user has it (the caller knows): the topic,
// all items in one insert, all tasks in one insert; three requests, and the answer is
// what the inserts returned, not a second read. When anything after the topic insert
// fails, the new topic is deleted again so the next attempt seeds it whole; the failure
// is then thrown.
SeededTopic insert_seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data);

// Returns the id of the user's topic named like the seed, adding it with insert_seed_topic
// when the user has none of that name. Four requests for a fresh seed (the lookup and
// the inserts), one otherwise. Two topics of the seed's name make the lookup fail.
qint64 seed_topic(SupabaseClient &client, const QString &user_id, const SeedTopic &topic_data);

} // namespace seed
