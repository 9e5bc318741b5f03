#pragma once

#include "roadmap_item.h"
#include "topic.h"

#include <QList>
#include <QString>

class SupabaseClient;

// Roadmaps in the style of real ones for the benchmarks: short varied titles, bodies of
// 350-600 characters with bullets, arrows, em dashes and complexity symbols (so text
// takes the non-ASCII paths it takes in use), every third item done. The same counts
// always give the same data.
namespace sample_roadmaps {

struct Roadmaps
{
    QList<Topic> topics;
    QList<RoadmapItem> items; // spread over the topics in turn, in order within each
};

Roadmaps make(int topic_count, int item_count);

// Gives the user's account the roadmaps of make(topic_count, item_count) on the backend,
// three requests a topic (as the starter topic is stored); throws what the backend said.
void store(SupabaseClient &client, const QString &user_id, int topic_count, int item_count);

} // namespace sample_roadmaps
