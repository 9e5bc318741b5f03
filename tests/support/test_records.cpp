/*
 * Fills topic and roadmap records in memory from the values given.
 */
#include "test_records.h"

namespace testsupport {

Topic topic(std::optional<qint64> id, const QString &name, const QString &description, const QString &color,
            std::optional<QString> category)
{
    Topic t;
    t.id = id;
    t.name = name;
    t.description = description;
    t.color = color;
    t.category = std::move(category);
    return t;
}

RoadmapItem item(std::optional<qint64> id, qint64 topic_id, const QString &title, const QString &body)
{
    RoadmapItem i;
    i.id = id;
    i.topic_id = topic_id;
    i.title = title;
    i.body = body;
    return i;
}

QList<RoadmapItem> progress_items(qint64 topic_id, int done, int total)
{
    // Keeps its value between calls: two calls for 3 items give ids 1 to 3, then 4 to 6.
    static qint64 next_id = 1;
    QList<RoadmapItem> out;
    for (int i = 0; i < total; ++i) {
        RoadmapItem item;
        item.id = next_id++;
        item.topic_id = topic_id;
        // With `done` 2 and `total` 5, items 0 and 1 are ticked.
        item.is_done = i < done;
        out.append(item);
    }
    return out;
}

} // namespace testsupport
