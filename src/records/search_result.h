#pragma once

#include <QString>

// One hit of the spotlight search.
struct SearchResult
{
    QString kind;        // "topic" or "item"
    qint64 id = 0;       // the topic's or the item's id
    qint64 topic_id = 0; // the topic's own id, or the item's topic
    QString title;
    QString subtitle;
    QString color = QStringLiteral("#1A73E8");
    bool is_done = false; // an item ticked off; always false for a topic
    // Where the query was found when only the description or body holds it: the words
    // around it, with "…" where text was left out. Empty for a match in the title.
    QString excerpt;
    bool review_due = false; // a finished step that comes back for review today
};
