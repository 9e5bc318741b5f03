#pragma once

#include "roadmap_item.h"
#include "topic.h"

#include <QList>
#include <QString>

#include <optional>

// Records as the backend would hand them over, for tests and screenshot tools that need
// no backend.
namespace testsupport {

Topic topic(std::optional<qint64> id, const QString &name, const QString &description = {},
            const QString &color = QString::fromLatin1(Topic::DEFAULT_COLOR),
            std::optional<QString> category = std::nullopt);

RoadmapItem item(std::optional<qint64> id, qint64 topic_id, const QString &title, const QString &body = {});

// `total` untitled items of a topic, the first `done` of them ticked, with ids unique in
// the process.
QList<RoadmapItem> progress_items(qint64 topic_id, int done, int total);

} // namespace testsupport
