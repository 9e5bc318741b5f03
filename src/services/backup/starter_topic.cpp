/*
 * Decides whether the account's single topic still equals the built-in seed. The topic's own
 * fields are compared first, then its steps one by one, and the first difference ends the check
 * with nothing. The store is only read.
 */
#include "backup/starter_topic.h"

#include "seed.h"
#include "seeds/dsa.h"
#include "session_store.h"

namespace starter_topic {

namespace {

// A null seed text becomes a null QString, which Qt compares as equal to an empty one, so a field
// the seed leaves out matches empty text.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

bool same_step(const RoadmapItem &item, const SeedItem &seeded)
{
    return item.title == text(seeded.title) && item.body == text(seeded.body) && item.item_order == seeded.order &&
           item.estimated_minutes == seeded.estimated_minutes && !item.is_done;
}

} // namespace

std::optional<qint64> untouched(const SessionStore &store)
{
    const SeedTopic &seed = seeds::dsa::DSA_SEED;
    if (store.topics().size() != 1)
        return std::nullopt;
    const Topic &topic = store.topics().first();
    const QString color = seed.color ? text(seed.color) : QString::fromLatin1(Topic::DEFAULT_COLOR);
    if (!topic.id || topic.name != text(seed.name) || topic.description != text(seed.description) ||
        topic.color != color || topic.category || store.schedule(*topic.id))
        return std::nullopt;
    const QList<RoadmapItem> items = store.items_of(*topic.id);
    // The counts must agree before the loop, which uses one index for both lists. Steps are
    // compared by position, so a moved step counts as a change.
    if (items.size() != static_cast<qsizetype>(seed.items.size()))
        return std::nullopt;
    const QHash<qint64, ComprehensionTask> tasks = store.tasks_of(items);
    for (qsizetype at = 0; at < items.size(); ++at) {
        const RoadmapItem &item = items.at(at);
        const SeedItem &seeded = seed.items[static_cast<std::size_t>(at)];
        if (!item.id || !same_step(item, seeded) || !store.progress_of(*item.id).isEmpty())
            return std::nullopt;
        // Tasks are known once the topic was opened; a task other than the seed's (one
        // generated later) means the topic was used.
        const auto task = tasks.constFind(*item.id);
        if (task != tasks.constEnd() && task->body != text(seeded.task))
            return std::nullopt;
    }
    return topic.id;
}

} // namespace starter_topic
