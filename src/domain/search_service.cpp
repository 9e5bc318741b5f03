#include "search_service.h"

#include "text_match.h"

#include <QVarLengthArray>

#include <algorithm>

namespace search_service {

namespace {

using text_match::Needle;

constexpr quint8 NO_MATCH = 0xFF;
constexpr quint8 BODY_ONLY = 3;

// 0 equal, 1 begins with, 2 contains (primary text); 3 secondary text contains.
quint8 score(const Needle &needle, const QString &primary, const QString &secondary)
{
    switch (needle.find_in(primary)) {
    case Needle::Match::Equal:
        return 0;
    case Needle::Match::Prefix:
        return 1;
    case Needle::Match::Inside:
        return 2;
    case Needle::Match::None:
        break;
    }
    if (!secondary.isEmpty() && needle.find_in(secondary) != Needle::Match::None)
        return BODY_ONLY;
    return NO_MATCH;
}

constexpr qsizetype EXCERPT_BEFORE = 24;
constexpr qsizetype EXCERPT_LENGTH = 90;

// The words of `text` around the first place `query` stands, on one line.
QString excerpt_around(const QString &text, QStringView query)
{
    const qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {}; // only the Unicode lower-casing of both sides found it
    qsizetype start = qMax<qsizetype>(0, at - EXCERPT_BEFORE);
    // Start at a word, unless that would leave the match out.
    if (start > 0) {
        const qsizetype space = text.indexOf(QLatin1Char(' '), start);
        if (space >= 0 && space < at)
            start = space + 1;
    }
    const qsizetype end = qMin(text.size(), qMax(start + EXCERPT_LENGTH, at + query.size()));
    QString out = text.mid(start, end - start).simplified();
    if (start > 0)
        out.prepend(QChar(0x2026));
    if (end < text.size())
        out.append(QChar(0x2026));
    return out;
}

struct Hit
{
    quint64 title_key; // text_match::lowered_sort_key of the title: most ties end here
    quint32 index;     // topics first, then items, as given: the order ties keep
    quint8 score;
};

} // namespace

QList<SearchResult> search(const QString &query, const QList<Topic> &topics, const QList<RoadmapItem> &items,
                           const QSet<qint64> &due_for_review)
{
    const Needle needle(QStringView(query).trimmed());
    if (needle.empty())
        return {};

    // Scores go to a stack buffer first so that the only heap block is the result list
    // (unless thousands of rows match).
    QVarLengthArray<Hit, 512> hits;
    const auto add_hit = [&](const Hit &hit) {
        if (hits.size() == hits.capacity())
            hits.reserve(topics.size() + items.size()); // one heap block instead of many
        hits.append(hit);
    };
    const auto topic_count = quint32(topics.size());
    for (quint32 t = 0; t < topic_count; ++t) {
        const Topic &topic = topics[t];
        if (!topic.id)
            continue;
        const quint8 s = score(needle, topic.name, topic.description);
        if (s != NO_MATCH)
            add_hit(Hit{text_match::lowered_sort_key(topic.name), t, s});
    }
    const auto item_count = quint32(items.size());
    for (quint32 k = 0; k < item_count; ++k) {
        // Each title and body is its own heap block, and with thousands of items they are
        // not in the cache: fetching the next-but-one item's texts while this one is
        // scanned hides most of the memory latency.
#if defined(__GNUC__)
        if (k + 2 < item_count) {
            const RoadmapItem &ahead = items[k + 2];
            __builtin_prefetch(ahead.title.constData());
            const auto *body = reinterpret_cast<const char *>(ahead.body.constData());
            const qsizetype bytes = ahead.body.size() * qsizetype(sizeof(QChar));
            for (qsizetype offset = 0; offset < bytes; offset += 64)
                __builtin_prefetch(body + offset);
        }
#endif
        const RoadmapItem &item = items[k];
        if (!item.id)
            continue;
        const quint8 s = score(needle, item.title, item.body);
        if (s != NO_MATCH)
            add_hit(Hit{text_match::lowered_sort_key(item.title), topic_count + k, s});
    }

    const auto title_of = [&](quint32 index) -> const QString & {
        return index < topic_count ? topics[index].name : items[index - topic_count].title;
    };
    // Sorting with the build position as the last key gives the stable order without
    // the temporary buffer of a stable sort.
    std::sort(hits.begin(), hits.end(), [&](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score < b.score;
        if (a.title_key != b.title_key)
            return a.title_key < b.title_key;
        const int by_title = text_match::compare_lowered(title_of(a.index), title_of(b.index));
        if (by_title != 0)
            return by_title < 0;
        return a.index < b.index;
    });

    // Items come ordered by their position in the roadmap, not grouped by topic, so each
    // matching item looks its topic up. The backend lists topics by id: a binary search
    // then, and a plain scan for lists in any other order.
    const bool topics_by_id =
        std::is_sorted(topics.cbegin(), topics.cend(), [](const Topic &a, const Topic &b) { return a.id < b.id; });
    const auto find_topic = [&](qint64 topic_id) -> const Topic * {
        if (topics_by_id) {
            const auto found = std::lower_bound(topics.cbegin(), topics.cend(), topic_id,
                                                [](const Topic &topic, qint64 id) { return topic.id < id; });
            return found != topics.cend() && found->id == topic_id ? &*found : nullptr;
        }
        for (const Topic &topic : topics) {
            if (topic.id == topic_id)
                return &topic;
        }
        return nullptr;
    };

    QList<SearchResult> results;
    results.reserve(hits.size());
    for (const Hit &hit : hits) {
        if (hit.index < topic_count) {
            const Topic &topic = topics[hit.index];
            // A topic's description is its subtitle already: it needs no excerpt.
            results.append(SearchResult{QStringLiteral("topic"),
                                        *topic.id,
                                        *topic.id,
                                        topic.name,
                                        topic.description.isEmpty() ? QStringLiteral("Topic") : topic.description,
                                        topic.color,
                                        false,
                                        {}});
        } else {
            const RoadmapItem &item = items[hit.index - topic_count];
            const Topic *topic = find_topic(item.topic_id);
            SearchResult result{QStringLiteral("item"),
                                *item.id,
                                item.topic_id,
                                item.title,
                                topic ? topic->name : QStringLiteral("Roadmap item"),
                                topic ? topic->color : QStringLiteral("#1A73E8"),
                                item.is_done,
                                {}};
            if (hit.score == BODY_ONLY)
                result.excerpt = excerpt_around(item.body, QStringView(query).trimmed());
            result.review_due = due_for_review.contains(*item.id);
            results.append(result);
        }
    }
    return results;
}

} // namespace search_service
