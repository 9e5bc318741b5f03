#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One step of a topic's roadmap (table `roadmap_items`). Lists sort by item_order, then id.
struct RoadmapItem
{
    qint64 topic_id = 0;
    QString title;
    QString body;
    int item_order = 0;
    int estimated_minutes = 30;
    bool is_done = false;
    QString created_at;
    std::optional<qint64> id; // negative until the backend confirms it
    // The key the device made for a row it added (stored with the row, so sending the
    // insert again finds it); nothing for rows added elsewhere or before keys existed.
    std::optional<QString> client_key;

    // Requires "id", "topic_id" and "title"; throws row_mapping::RecordError.
    static RoadmapItem from_row(const QJsonObject &row);

    friend bool operator==(const RoadmapItem &, const RoadmapItem &) = default;
};
