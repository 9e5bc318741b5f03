#pragma once

#include "roadmap_item.h"
#include "search_result.h"
#include "topic.h"

#include <QList>
#include <QSet>
#include <QString>

// Ranks topics and roadmap items against a free-text query for the spotlight overlay.
// A pure function over lists already in memory, cheap enough to run on every keystroke.
namespace search_service {

// Best first: a name/title equal to the query, then beginning with it, then containing
// it, then a match in the description/body only; ties by lower-cased title, then topics
// before items in the given order. Case-insensitive (Unicode lower-casing of both sides).
// A blank query gives nothing; topics and items without an id are skipped. The items in
// `due_for_review` come marked as due for review.
QList<SearchResult> search(const QString &query, const QList<Topic> &topics, const QList<RoadmapItem> &items,
                           const QSet<qint64> &due_for_review = {});

} // namespace search_service
