/*
 * Keeps one session's topics, items, budgets, reading log and comprehension tasks in memory and
 * answers lookups by scanning plain lists. assign() fills the model from loaded data and to_data()
 * hands the same fields back. The put, set and remove methods defined here change the lists in
 * place and raise m_writes, so a background read can tell whether its answer is older than a
 * change; put_tasks() and put_task() leave the count alone. Items are sorted again after each
 * change that can affect their order, because items_of() depends on it.
 */
#include "session_model.h"

#include "session/session_snapshot.h"

#include <algorithm>

namespace {

// Compares by item_order, then id, with a missing id counted as 0: order 2 with id 7 comes before
// order 2 with id 9. The topic plays no part, so items of different topics may alternate in
// m_items.
bool item_before(const RoadmapItem &a, const RoadmapItem &b)
{
    if (a.item_order != b.item_order)
        return a.item_order < b.item_order;
    return a.id.value_or(0) < b.id.value_or(0);
}

} // namespace

// Replaces everything that SessionData carries; the tasks, the marks of which were read, and the
// write count stay as they are.
void SessionModel::assign(const SessionData &data)
{
    m_loaded = true;
    m_user = data.user;
    m_topics = data.topics;
    m_items = data.items;
    m_reminder_settings = data.reminder_settings;
    m_dismissed_tip_ids = data.dismissed_tip_ids;
    m_schedules = data.schedules;
    m_progress = data.progress;
    // The loaded order is not relied on: items_of() only filters and needs a sorted list.
    sort_items();
}

SessionData SessionModel::to_data() const
{
    SessionData data;
    // Without a user, data.user keeps its default value.
    if (m_user)
        data.user = *m_user;
    data.topics = m_topics;
    data.items = m_items;
    data.reminder_settings = m_reminder_settings;
    data.dismissed_tip_ids = m_dismissed_tip_ids;
    data.schedules = m_schedules;
    data.progress = m_progress;
    return data;
}

std::optional<Topic> SessionModel::topic(qint64 topic_id) const
{
    for (const Topic &topic : m_topics) {
        // The id is optional, and an empty one never equals a number, so a topic without an id
        // cannot be found here.
        if (topic.id == topic_id)
            return topic;
    }
    return std::nullopt;
}

// Filters without sorting: the order comes from m_items, which sort_items() keeps in order.
QList<RoadmapItem> SessionModel::items_of(qint64 topic_id) const
{
    QList<RoadmapItem> result;
    for (const RoadmapItem &item : m_items) {
        if (item.topic_id == topic_id)
            result.append(item);
    }
    return result;
}

std::optional<RoadmapItem> SessionModel::item(qint64 item_id) const
{
    for (const RoadmapItem &item : m_items) {
        if (item.id == item_id)
            return item;
    }
    return std::nullopt;
}

// One pass over all items: a topic with three items, one of them ticked, gives (1, 3), and an
// unknown topic gives (0, 0).
QPair<int, int> SessionModel::counts(qint64 topic_id) const
{
    int done = 0;
    int total = 0;
    for (const RoadmapItem &item : m_items) {
        if (item.topic_id != topic_id)
            continue;
        ++total;
        if (item.is_done)
            ++done;
    }
    return {done, total};
}

void SessionModel::set_topics(const QList<Topic> &topics)
{
    ++m_writes;
    m_topics = topics;
}

// A replaced topic keeps its place, as its id is unchanged. Only a new one triggers the sort by
// id, which also reorders a list that set_topics() stored in another order.
void SessionModel::put_topic(const Topic &topic)
{
    ++m_writes;
    for (Topic &known : m_topics) {
        if (known.id == topic.id) {
            known = topic;
            return;
        }
    }
    m_topics.append(topic);
    std::sort(m_topics.begin(), m_topics.end(),
              [](const Topic &a, const Topic &b) { return a.id.value_or(0) < b.id.value_or(0); });
}

void SessionModel::remove_topic(qint64 topic_id)
{
    ++m_writes;
    m_topics.removeIf([topic_id](const Topic &topic) { return topic.id == topic_id; });
    // Progress entries name only their item, not the topic, so the item ids must be collected
    // before the items are removed.
    QSet<qint64> gone;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (item.topic_id == topic_id && item.id)
            gone.insert(*item.id);
    }
    m_items.removeIf([topic_id](const RoadmapItem &item) { return item.topic_id == topic_id; });
    m_progress.removeIf([&gone](const Progress &entry) { return gone.contains(entry.item_id); });
    m_schedules.removeIf([topic_id](const DailySchedule &schedule) { return schedule.topic_id == topic_id; });
}

void SessionModel::put_item(const RoadmapItem &item)
{
    ++m_writes;
    bool replaced = false;
    for (RoadmapItem &known : m_items) {
        if (known.id == item.id) {
            known = item;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_items.append(item);
    // Needed after a replacement too, since the new copy may carry another item_order.
    sort_items();
}

void SessionModel::remove_item(qint64 item_id)
{
    ++m_writes;
    m_items.removeIf([item_id](const RoadmapItem &item) { return item.id == item_id; });
    m_tasks.remove(item_id);
    // Drops the read mark along with the task, so has_tasks_for() would ask for this id again.
    m_tasks_read.remove(item_id);
    m_progress.removeIf([item_id](const Progress &entry) { return entry.item_id == item_id; });
}

// The done flag is not part of the sort order, so no sort follows. The reading log is left to
// set_progress_of().
void SessionModel::set_item_done(qint64 item_id, bool done)
{
    ++m_writes;
    for (RoadmapItem &item : m_items) {
        if (item.id == item_id)
            item.is_done = done;
    }
}

// Sorts after each call, so swapping two items passes through a tie: with id 1 at order 1 and id 2
// at order 2, moving id 1 to 2 leaves it first by id, and moving id 2 to 1 then puts id 2 first.
void SessionModel::set_item_order(qint64 item_id, int order)
{
    ++m_writes;
    for (RoadmapItem &item : m_items) {
        if (item.id == item_id)
            item.item_order = order;
    }
    sort_items();
}

// Replaces the topic's items as a whole; an empty list removes them all. The new items are
// appended as given, without a check of their topic_id.
void SessionModel::set_items_of(qint64 topic_id, const QList<RoadmapItem> &items)
{
    ++m_writes;
    m_items.removeIf([topic_id](const RoadmapItem &item) { return item.topic_id == topic_id; });
    m_items.append(items);
    sort_items();
}

QHash<qint64, ComprehensionTask> SessionModel::tasks_of(const QList<RoadmapItem> &items) const
{
    QHash<qint64, ComprehensionTask> result;
    for (const RoadmapItem &item : items) {
        if (!item.id)
            continue;
        const auto found = m_tasks.constFind(*item.id);
        if (found != m_tasks.constEnd())
            result.insert(*item.id, *found);
    }
    return result;
}

// Marks every asked id as read, even those without a task, and first drops their old tasks, so one
// that is missing from the answer disappears from the cards.
void SessionModel::put_tasks(const QList<qint64> &item_ids, const QHash<qint64, ComprehensionTask> &tasks)
{
    for (const qint64 id : item_ids) {
        m_tasks_read.insert(id);
        m_tasks.remove(id);
    }
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it)
        m_tasks.insert(it.key(), it.value());
}

void SessionModel::put_task(const ComprehensionTask &task)
{
    // Tasks of another type are ignored and do not mark the item as read.
    if (task.task_type != QLatin1String(ComprehensionTask::COMPREHENSION))
        return;
    m_tasks.insert(task.item_id, task);
    m_tasks_read.insert(task.item_id);
}

// True for an empty list; items without an id are passed over, as no task can be looked up for
// them.
bool SessionModel::has_tasks_for(const QList<RoadmapItem> &items) const
{
    for (const RoadmapItem &item : items) {
        if (item.id && !m_tasks_read.contains(*item.id))
            return false;
    }
    return true;
}

void SessionModel::sort_items()
{
    std::stable_sort(m_items.begin(), m_items.end(), item_before);
}

bool same_items(const QList<RoadmapItem> &a, const QList<RoadmapItem> &b)
{
    // With both end iterators given, lists of different lengths compare as unequal instead of
    // being read past the end.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const RoadmapItem &x, const RoadmapItem &y) {
        return x.id == y.id && x.topic_id == y.topic_id && x.title == y.title && x.body == y.body &&
               x.item_order == y.item_order && x.estimated_minutes == y.estimated_minutes && x.is_done == y.is_done;
    });
}

bool same_topics(const QList<Topic> &a, const QList<Topic> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Topic &x, const Topic &y) {
        return x.id == y.id && x.name == y.name && x.description == y.description && x.color == y.color &&
               x.category == y.category;
    });
}

void SessionModel::set_dismissed_tip_ids(const QSet<QString> &ids)
{
    m_dismissed_tip_ids = ids;
    ++m_writes;
}

std::optional<DailySchedule> SessionModel::schedule(qint64 topic_id) const
{
    for (const DailySchedule &schedule : m_schedules) {
        if (schedule.topic_id == topic_id)
            return schedule;
    }
    return std::nullopt;
}

// Replacing by topic keeps a topic from gaining a second budget, which schedule() would never
// return.
void SessionModel::put_schedule(const DailySchedule &schedule)
{
    ++m_writes;
    for (DailySchedule &known : m_schedules) {
        if (known.topic_id == schedule.topic_id) {
            known = schedule;
            return;
        }
    }
    m_schedules.append(schedule);
}

void SessionModel::remove_schedule(qint64 topic_id)
{
    ++m_writes;
    m_schedules.removeIf([topic_id](const DailySchedule &schedule) { return schedule.topic_id == topic_id; });
}

QList<Progress> SessionModel::progress_of(qint64 item_id) const
{
    QList<Progress> entries;
    for (const Progress &entry : m_progress) {
        if (entry.item_id == item_id)
            entries.append(entry);
    }
    return entries;
}

// The new entries go to the end of the log, and an empty list just clears the item's entries.
void SessionModel::set_progress_of(qint64 item_id, const QList<Progress> &entries)
{
    ++m_writes;
    m_progress.removeIf([item_id](const Progress &entry) { return entry.item_id == item_id; });
    m_progress.append(entries);
}
