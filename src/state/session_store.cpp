/*
 * Holds one user's study data in memory and tells listeners through Qt signals which part changed.
 * `assign` loads a whole snapshot and signals the parts that differ, and `to_data` hands the state
 * back in the same form. Edits such as `put_topic` return silently when nothing would change;
 * otherwise they store the value, emit the specific signal and end in `touch`, which advances
 * `m_generation` and emits `changed`. Loading, task reads and `rekey_topic` or `rekey_item` emit
 * `changed` without advancing it. `m_items` is kept sorted by `item_before`, so code that alters
 * an order or an id must call `sort_items` before signalling.
 */
#include "session_store.h"

#include <algorithm>

namespace {

// Stored rows by id, then the rows added on the device (negative ids) in the order added.
std::pair<bool, qint64> id_order(const std::optional<qint64> &id)
{
    // A missing id counts as 0 and so sorts ahead of every stored row.
    const qint64 value = id.value_or(0);
    // Pairs compare by the flag first, then by magnitude: ids 12, -2, 5, -1 become (false,12),
    // (true,2), (false,5), (true,1) and sort as 5, 12, -1, -2.
    return {value < 0, value < 0 ? -value : value};
}

// Position in the roadmap decides, and the id only breaks ties, so two items sharing an
// `item_order` still have a fixed sequence.
bool item_before(const RoadmapItem &a, const RoadmapItem &b)
{
    if (a.item_order != b.item_order)
        return a.item_order < b.item_order;
    return id_order(a.id) < id_order(b.id);
}

QHash<qint64, ComprehensionTask> comprehension_by_item(const QList<ComprehensionTask> &tasks)
{
    // Tasks of other types are dropped here, so they never reach `m_tasks`. When two tasks name
    // the same item, the later one in the list wins.
    QHash<qint64, ComprehensionTask> by_item;
    for (const ComprehensionTask &task : tasks) {
        if (task.task_type == QLatin1String(ComprehensionTask::COMPREHENSION))
            by_item.insert(task.item_id, task);
    }
    return by_item;
}

// Items by topic, each list in the order of `items`.
QHash<qint64, QList<RoadmapItem>> by_topic(const QList<RoadmapItem> &items)
{
    // A topic gets an entry only once an item is appended to it, so no list in the result is
    // empty; `differing_topics` depends on that.
    QHash<qint64, QList<RoadmapItem>> grouped;
    for (const RoadmapItem &item : items)
        grouped[item.topic_id].append(item);
    return grouped;
}

// The topics whose lists differ between the two groupings.
QList<qint64> differing_topics(const QHash<qint64, QList<RoadmapItem>> &before,
                               const QHash<qint64, QList<RoadmapItem>> &after)
{
    // With before {1: a, 2: b} and after {2: b, 3: c}, the first loop adds 1, the second adds 3,
    // and topic 2 is left out because its lists are equal.
    QList<qint64> topics;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // For a topic that has vanished, `value` returns an empty list, which differs from the
        // non-empty one held before, so removals are caught here too.
        if (after.value(it.key()) != it.value())
            topics.append(it.key());
    }
    // Only topics that are new in `after` remain; those in both groupings were already compared
    // above, so no topic is added twice.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            topics.append(it.key());
    }
    // QHash iterates in no defined order; sorting makes the signals that follow go out in a
    // predictable sequence.
    std::sort(topics.begin(), topics.end());
    return topics;
}

// Keyed by item, so there is at most one state per item and a later duplicate replaces an earlier
// one.
QHash<qint64, ReviewState> reviews_by_item(const QList<ReviewState> &reviews)
{
    QHash<qint64, ReviewState> by_item;
    for (const ReviewState &review : reviews)
        by_item.insert(review.item_id, review);
    return by_item;
}

} // namespace

SessionStore::SessionStore(QObject *parent) : QObject(parent) {}

SessionStore::~SessionStore() = default;

// Replaces the whole state in two phases: each part is compared with the old value and stored,
// then the signals go out. A slot that reads the store during any of these signals therefore sees
// the complete new state. `m_generation` is untouched, since a loaded snapshot is not an edit.
void SessionStore::assign(const SessionData &data)
{
    const bool first = !m_loaded;
    m_loaded = true;
    m_user = data.user;

    const bool topics = m_topics != data.topics;
    m_topics = data.topics;
    QList<RoadmapItem> items = data.items;
    // Sorting comes before the comparison because `differing_topics` compares lists in order;
    // unsorted input would report topics whose contents are the same.
    std::stable_sort(items.begin(), items.end(), item_before);
    // Must run while `m_items` still holds the old items.
    const QList<qint64> item_topics = differing_topics(by_topic(m_items), by_topic(items));
    m_items = items;
    const bool budgets = m_schedules != data.schedules;
    m_schedules = data.schedules;
    const bool log = m_progress != data.progress;
    m_progress = data.progress;
    const bool sessions = m_sessions != data.sessions;
    m_sessions = data.sessions;
    const bool settings = m_reminder_settings != data.reminder_settings;
    m_reminder_settings = data.reminder_settings;
    const bool tips = m_dismissed_tip_ids != data.dismissed_tip_ids;
    m_dismissed_tip_ids = data.dismissed_tip_ids;
    const QHash<qint64, ComprehensionTask> tasks = comprehension_by_item(data.tasks);
    QList<qint64> task_topics;
    // Collects topics where only a task changed. Topics already in `item_topics` are skipped, so
    // that `items_changed` goes out once per topic, not twice. Items without an id cannot have a
    // task.
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (item.id && m_tasks.value(*item.id) != tasks.value(*item.id) && !task_topics.contains(item.topic_id) &&
            !item_topics.contains(item.topic_id))
            task_topics.append(item.topic_id);
    }
    m_tasks = tasks;
    // Compared as a hash, so a different order of `data.reviews` is no change, while the review
    // logs below are compared as a list, where order counts.
    const QHash<qint64, ReviewState> reviews = reviews_by_item(data.reviews);
    const bool review = m_reviews != reviews || m_review_logs != data.review_logs;
    m_reviews = reviews;
    m_review_logs = data.review_logs;

    if (topics)
        Q_EMIT topics_changed();
    for (const qint64 topic_id : item_topics)
        Q_EMIT items_changed(topic_id);
    for (const qint64 topic_id : std::as_const(task_topics))
        Q_EMIT items_changed(topic_id);
    if (budgets)
        Q_EMIT budgets_changed();
    if (log)
        Q_EMIT reading_log_changed();
    if (sessions)
        Q_EMIT sessions_changed();
    if (settings)
        Q_EMIT reminder_settings_changed();
    if (tips)
        Q_EMIT dismissed_tips_changed();
    if (review)
        Q_EMIT reviews_changed();
    if (first)
        Q_EMIT filled();
    // `first` is part of the condition so that the first load announces itself even when the
    // snapshot is empty and equal to the initial state.
    if (first || topics || !item_topics.isEmpty() || !task_topics.isEmpty() || budgets || log || sessions || settings ||
        tips || review)
        Q_EMIT changed();
}

SessionData SessionStore::to_data() const
{
    // Without a user the snapshot carries a default-constructed one.
    SessionData data;
    if (m_user)
        data.user = *m_user;
    data.topics = m_topics;
    data.items = m_items;
    data.reminder_settings = m_reminder_settings;
    data.dismissed_tip_ids = m_dismissed_tip_ids;
    data.schedules = m_schedules;
    data.progress = m_progress;
    data.sessions = m_sessions;
    // These come out in the hash's arbitrary order; `assign` indexes them by item again, so
    // nothing is lost by it.
    data.tasks = m_tasks.values();
    data.reviews = m_reviews.values();
    // The hash has no order of its own, and SessionData promises reviews ordered by item id.
    std::sort(data.reviews.begin(), data.reviews.end(),
              [](const ReviewState &a, const ReviewState &b) { return a.item_id < b.item_id; });
    data.review_logs = m_review_logs;
    return data;
}

std::optional<Topic> SessionStore::topic(qint64 topic_id) const
{
    for (const Topic &topic : m_topics) {
        if (topic.id == topic_id)
            return topic;
    }
    return std::nullopt;
}

// Copies the topic's items in the order of `m_items`, so the result is already sorted by
// `item_before`. An unknown topic gives an empty list.
QList<RoadmapItem> SessionStore::items_of(qint64 topic_id) const
{
    QList<RoadmapItem> result;
    for (const RoadmapItem &item : m_items) {
        if (item.topic_id == topic_id)
            result.append(item);
    }
    return result;
}

std::optional<RoadmapItem> SessionStore::item(qint64 item_id) const
{
    for (const RoadmapItem &item : m_items) {
        if (item.id == item_id)
            return item;
    }
    return std::nullopt;
}

// Returns (done, total): a topic with three items, one of them done, gives (1, 3), and an unknown
// or empty topic gives (0, 0), so a caller computing a percentage must handle a zero total.
QPair<int, int> SessionStore::counts(qint64 topic_id) const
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

std::optional<DailySchedule> SessionStore::schedule(qint64 topic_id) const
{
    for (const DailySchedule &schedule : m_schedules) {
        if (schedule.topic_id == topic_id)
            return schedule;
    }
    return std::nullopt;
}

QList<Progress> SessionStore::progress_of(qint64 item_id) const
{
    QList<Progress> entries;
    for (const Progress &entry : m_progress) {
        if (entry.item_id == item_id)
            entries.append(entry);
    }
    return entries;
}

// Items with no id or no known task are simply absent from the result, so callers look up by id
// and must expect a miss.
QHash<qint64, ComprehensionTask> SessionStore::tasks_of(const QList<RoadmapItem> &items) const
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

void SessionStore::put_topic(const Topic &topic)
{
    // The id identifies the topic: a match is overwritten in place and keeps its position, which
    // stays correct because the sort key is unchanged. Only an append needs sorting.
    const auto known =
        std::find_if(m_topics.begin(), m_topics.end(), [&topic](const Topic &t) { return t.id == topic.id; });
    if (known != m_topics.end()) {
        if (*known == topic)
            return;
        *known = topic;
    } else {
        m_topics.append(topic);
        std::sort(m_topics.begin(), m_topics.end(),
                  [](const Topic &a, const Topic &b) { return id_order(a.id) < id_order(b.id); });
    }
    Q_EMIT topics_changed();
    touch();
}

void SessionStore::remove_topic(qint64 topic_id)
{
    const bool topic = m_topics.removeIf([topic_id](const Topic &t) { return t.id == topic_id; }) > 0;
    // The ids are gathered before the items are erased, because tasks, reading log, sessions and
    // reviews refer to an item id and not to the topic; afterwards there would be no way to tell
    // which of those rows belong to it.
    QSet<qint64> gone;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (item.topic_id == topic_id && item.id)
            gone.insert(*item.id);
    }
    const bool items = m_items.removeIf([topic_id](const RoadmapItem &item) { return item.topic_id == topic_id; }) > 0;
    for (const qint64 id : std::as_const(gone))
        m_tasks.remove(id);
    const bool log = m_progress.removeIf([&gone](const Progress &entry) { return gone.contains(entry.item_id); }) > 0;
    const bool timed =
        m_sessions.removeIf([&gone](const StudySession &session) { return gone.contains(session.item_id); }) > 0;
    if (timed)
        Q_EMIT sessions_changed();
    const bool budget =
        m_schedules.removeIf([topic_id](const DailySchedule &schedule) { return schedule.topic_id == topic_id; }) > 0;
    bool review = m_review_logs.removeIf([&gone](const ReviewLog &entry) { return gone.contains(entry.item_id); }) > 0;
    // `remove` stands on the left of `||` so that it runs for every id; the other way round, the
    // first true `review` would short-circuit the remaining removals.
    for (const qint64 id : std::as_const(gone))
        review = m_reviews.remove(id) || review;
    if (!topic && !items && !log && !budget && !review)
        return;
    if (topic)
        Q_EMIT topics_changed();
    if (items)
        Q_EMIT items_changed(topic_id);
    if (log)
        Q_EMIT reading_log_changed();
    if (budget)
        Q_EMIT budgets_changed();
    if (review)
        Q_EMIT reviews_changed();
    touch();
}

void SessionStore::put_item(const RoadmapItem &item)
{
    put_items({item});
}

// Adds or overwrites a batch with one sort and one `touch`, however many items it holds. Changes
// fall into two kinds: those that alter a topic's list emit `items_changed` for the topic, those
// that leave an item where it stands emit the narrower `item_changed`.
void SessionStore::put_items(const QList<RoadmapItem> &items)
{
    QList<qint64> listed;                  // topics whose lists changed
    QList<QPair<qint64, qint64>> in_place; // (topic, item) changed where they stand
    for (const RoadmapItem &item : items) {
        // Looked up afresh for each item, since an append may invalidate iterators and the batch
        // may repeat an id, in which case the last one wins. An item without an id matches nothing
        // and is always appended.
        const auto known = std::find_if(m_items.begin(), m_items.end(),
                                        [&item](const RoadmapItem &i) { return i.id && i.id == item.id; });
        if (known == m_items.end()) {
            m_items.append(item);
            listed.append(item.topic_id);
            continue;
        }
        if (*known == item)
            continue;
        // The same topic and order mean the item keeps its place. Otherwise both topics are
        // listed: moving an item from topic 3 to topic 7 changes the list it leaves and the list
        // it joins.
        if (known->topic_id == item.topic_id && known->item_order == item.item_order) {
            in_place.append({item.topic_id, *item.id});
        } else {
            listed.append(known->topic_id);
            listed.append(item.topic_id);
        }
        *known = item;
    }
    if (listed.isEmpty() && in_place.isEmpty())
        return;
    sort_items();
    // `std::unique` drops only neighbouring duplicates, so the sort has to come first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7.
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (const qint64 topic_id : std::as_const(listed))
        Q_EMIT items_changed(topic_id);
    // A topic that already got `items_changed` is skipped, because that signal covers the whole
    // list including this item.
    for (const auto &[topic_id, item_id] : std::as_const(in_place)) {
        if (!listed.contains(topic_id))
            Q_EMIT item_changed(topic_id, item_id);
    }
    touch();
}

void SessionStore::remove_item(qint64 item_id)
{
    // Taken as a copy, because its topic id is still needed for the signal after the item has been
    // erased.
    const std::optional<RoadmapItem> known = item(item_id);
    if (!known)
        return;
    m_items.removeIf([item_id](const RoadmapItem &item) { return item.id == item_id; });
    m_tasks.remove(item_id);
    const bool log = m_progress.removeIf([item_id](const Progress &entry) { return entry.item_id == item_id; }) > 0;
    const bool timed =
        m_sessions.removeIf([item_id](const StudySession &session) { return session.item_id == item_id; }) > 0;
    // The single `|` evaluates both sides; with `||` the review state would stay behind whenever a
    // log entry had been removed.
    const bool review =
        (m_review_logs.removeIf([item_id](const ReviewLog &entry) { return entry.item_id == item_id; }) > 0) |
        m_reviews.remove(item_id);
    Q_EMIT items_changed(known->topic_id);
    if (timed)
        Q_EMIT sessions_changed();
    if (log)
        Q_EMIT reading_log_changed();
    if (review)
        Q_EMIT reviews_changed();
    touch();
}

void SessionStore::set_item_done(qint64 item_id, bool done)
{
    for (RoadmapItem &item : m_items) {
        if (item.id != item_id)
            continue;
        if (item.is_done == done)
            return;
        item.is_done = done;
        Q_EMIT item_changed(item.topic_id, item_id);
        touch();
        // Leaves the loop right after signalling: a directly connected slot may have altered
        // `m_items`, which the loop is walking.
        return;
    }
}

// Applies new positions to the items named in `orders`; items missing from it keep theirs. All
// positions are written first and sorted once, so listeners never see a half-reordered list.
void SessionStore::set_item_orders(const QHash<qint64, int> &orders)
{
    QList<qint64> topics;
    for (RoadmapItem &item : m_items) {
        if (!item.id)
            continue;
        const auto wanted = orders.constFind(*item.id);
        if (wanted == orders.constEnd() || *wanted == item.item_order)
            continue;
        item.item_order = *wanted;
        if (!topics.contains(item.topic_id))
            topics.append(item.topic_id);
    }
    if (topics.isEmpty())
        return;
    sort_items();
    for (const qint64 topic_id : std::as_const(topics))
        Q_EMIT items_changed(topic_id);
    touch();
}

// Swaps the item list of one topic. The items must already carry `topic_id`, as nothing here sets
// it, and rows that refer to items dropped from the list are left alone, unlike in `remove_item`.
void SessionStore::set_items_of(qint64 topic_id, const QList<RoadmapItem> &items)
{
    QList<RoadmapItem> sorted = items;
    // Brings the input into the order `items_of` returns, so the comparison below finds real
    // differences only.
    std::stable_sort(sorted.begin(), sorted.end(), item_before);
    if (items_of(topic_id) == sorted)
        return;
    m_items.removeIf([topic_id](const RoadmapItem &item) { return item.topic_id == topic_id; });
    m_items.append(sorted);
    sort_items();
    Q_EMIT items_changed(topic_id);
    touch();
}

// `item_ids` names the items that were read and `tasks` what was found for them. An id listed
// without a task loses the one it had; items not mentioned keep theirs. With ids 1 and 2 and a
// task for 2 only, the task of item 1 is dropped.
void SessionStore::put_tasks(const QList<qint64> &item_ids, const QHash<qint64, ComprehensionTask> &tasks)
{
    // Worked out on a copy, so the old and new states can be compared item by item before
    // `m_tasks` is replaced.
    QHash<qint64, ComprehensionTask> after = m_tasks;
    for (const qint64 id : item_ids)
        after.remove(id);
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it)
        after.insert(it.key(), it.value());
    QList<qint64> topics;
    for (const RoadmapItem &item : std::as_const(m_items)) {
        if (!item.id || topics.contains(item.topic_id))
            continue;
        const auto was = m_tasks.constFind(*item.id);
        const auto now = after.constFind(*item.id);
        const bool had = was != m_tasks.constEnd();
        const bool has = now != after.constEnd();
        // `had != has` catches a task that appeared or vanished. Past it both are equal, so
        // checking `had` alone guarantees that neither iterator is the end when dereferenced.
        if (had != has || (had && !(*was == *now)))
            topics.append(item.topic_id);
    }
    // Tasks are what was read, not a change the user made: the generation stays.
    m_tasks = after;
    for (const qint64 topic_id : std::as_const(topics))
        Q_EMIT items_changed(topic_id);
    if (!topics.isEmpty())
        Q_EMIT changed();
}

void SessionStore::put_task(const ComprehensionTask &task)
{
    if (task.task_type != QLatin1String(ComprehensionTask::COMPREHENSION))
        return;
    const auto known = m_tasks.constFind(task.item_id);
    if (known != m_tasks.constEnd() && *known == task)
        return;
    m_tasks.insert(task.item_id, task);
    // A task for an item not in the store is kept but not announced, as there is no topic to name
    // in the signal.
    if (const std::optional<RoadmapItem> owner = item(task.item_id)) {
        Q_EMIT items_changed(owner->topic_id);
        Q_EMIT changed();
    }
}

// The topic is the key, not the schedule's own id, so putting a schedule for a topic that has one
// replaces it.
void SessionStore::put_schedule(const DailySchedule &schedule)
{
    const auto known = std::find_if(m_schedules.begin(), m_schedules.end(),
                                    [&schedule](const DailySchedule &s) { return s.topic_id == schedule.topic_id; });
    if (known != m_schedules.end()) {
        if (*known == schedule)
            return;
        *known = schedule;
    } else {
        m_schedules.append(schedule);
    }
    Q_EMIT budgets_changed();
    touch();
}

void SessionStore::remove_schedule(qint64 topic_id)
{
    if (m_schedules.removeIf([topic_id](const DailySchedule &schedule) { return schedule.topic_id == topic_id; }) == 0)
        return;
    Q_EMIT budgets_changed();
    touch();
}

void SessionStore::set_progress_of(qint64 item_id, const QList<Progress> &entries)
{
    // The lists are compared in order, so the same entries in another sequence count as a change.
    if (progress_of(item_id) == entries)
        return;
    m_progress.removeIf([item_id](const Progress &entry) { return entry.item_id == item_id; });
    m_progress.append(entries);
    Q_EMIT reading_log_changed();
    touch();
}

QList<StudySession> SessionStore::sessions_of(qint64 item_id) const
{
    QList<StudySession> found;
    for (const StudySession &session : m_sessions) {
        if (session.item_id == item_id)
            found.append(session);
    }
    return found;
}

void SessionStore::put_session(const StudySession &session)
{
    const auto known = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&session](const StudySession &s) { return s.id == session.id; });
    if (known != m_sessions.end()) {
        if (*known == session)
            return;
        *known = session;
    } else {
        m_sessions.append(session);
    }
    Q_EMIT sessions_changed();
    touch();
}

void SessionStore::remove_session(qint64 session_id)
{
    if (m_sessions.removeIf([session_id](const StudySession &s) { return s.id == session_id; }) == 0)
        return;
    Q_EMIT sessions_changed();
    touch();
}

void SessionStore::set_reminder_settings(const std::optional<ReminderSettings> &settings)
{
    if (m_reminder_settings == settings)
        return;
    m_reminder_settings = settings;
    Q_EMIT reminder_settings_changed();
    touch();
}

void SessionStore::set_dismissed_tip_ids(const QSet<QString> &ids)
{
    if (m_dismissed_tip_ids == ids)
        return;
    m_dismissed_tip_ids = ids;
    Q_EMIT dismissed_tips_changed();
    touch();
}

std::optional<ReviewState> SessionStore::review(qint64 item_id) const
{
    const auto known = m_reviews.constFind(item_id);
    if (known == m_reviews.constEnd())
        return std::nullopt;
    return *known;
}

// Stores the state, or takes the item out of review when `review` is empty. The map is keyed by
// `item_id`, so the state passed in should name the same item: `to_data` writes out only the
// state, not the key.
void SessionStore::set_review(qint64 item_id, const std::optional<ReviewState> &review)
{
    // `this->` is needed because the parameter hides the method of the same name.
    if (this->review(item_id) == review)
        return;
    if (review)
        m_reviews.insert(item_id, *review);
    else
        m_reviews.remove(item_id);
    Q_EMIT reviews_changed();
    touch();
}

// Like repeated `set_review` calls, but with a single signal and a single generation step for the
// batch. Items not listed keep their state.
void SessionStore::put_reviews(const QList<ReviewState> &reviews)
{
    bool changed = false;
    for (const ReviewState &review : reviews) {
        if (this->review(review.item_id) == review)
            continue;
        m_reviews.insert(review.item_id, review);
        changed = true;
    }
    if (!changed)
        return;
    Q_EMIT reviews_changed();
    touch();
}

void SessionStore::add_review_log(const ReviewLog &log)
{
    m_review_logs.append(log);
    Q_EMIT reviews_changed();
    touch();
}

void SessionStore::remove_review_log(qint64 log_id)
{
    if (m_review_logs.removeIf([log_id](const ReviewLog &log) { return log.id == log_id; }) == 0)
        return;
    Q_EMIT reviews_changed();
    touch();
}

// Gives a topic a new id and carries its items and schedules along. An unknown `from` changes
// nothing and records no mapping. The generation stays, because the content is the same under
// another id.
void SessionStore::rekey_topic(qint64 from, qint64 to)
{
    const auto known = std::find_if(m_topics.begin(), m_topics.end(), [from](const Topic &t) { return t.id == from; });
    if (known == m_topics.end())
        return;
    known->id = to;
    // Remembers the old id, so that a caller still holding it can be led to the new one.
    m_topic_rekeys.insert(from, to);
    // The new id can change the topic's place: when -1 becomes 12, it moves from among the device
    // rows to between stored ids 11 and 13. Items need no sort here, since `item_before` does not
    // look at the topic.
    std::sort(m_topics.begin(), m_topics.end(),
              [](const Topic &a, const Topic &b) { return id_order(a.id) < id_order(b.id); });
    for (RoadmapItem &item : m_items) {
        if (item.topic_id == from)
            item.topic_id = to;
    }
    for (DailySchedule &schedule : m_schedules) {
        if (schedule.topic_id == from)
            schedule.topic_id = to;
    }
    // Goes out before the change signals, so listeners can switch to the new id before they reload
    // by it.
    Q_EMIT topic_rekeyed(from, to);
    Q_EMIT topics_changed();
    Q_EMIT items_changed(to);
    Q_EMIT changed();
}

// Gives an item a new id and rewrites the references to it in the reading log, sessions, tasks,
// reviews and review logs, so none is left pointing at the old id. Does nothing when `from` is
// unknown.
void SessionStore::rekey_item(qint64 from, qint64 to)
{
    const auto known =
        std::find_if(m_items.begin(), m_items.end(), [from](const RoadmapItem &i) { return i.id == from; });
    if (known == m_items.end())
        return;
    known->id = to;
    m_item_rekeys.insert(from, to);
    // Read before sorting, which moves the elements and would leave `known` pointing at some other
    // item.
    const qint64 topic_id = known->topic_id;
    // The id breaks ties between equal orders: beside item 9, item -1 stands after it, but once
    // renamed to 8 it belongs before it.
    sort_items();
    bool log = false;
    for (Progress &entry : m_progress) {
        if (entry.item_id == from) {
            entry.item_id = to;
            log = true;
        }
    }
    bool timed = false;
    for (StudySession &session : m_sessions) {
        if (session.item_id == from) {
            session.item_id = to;
            timed = true;
        }
    }
    // Tasks and reviews hold the id twice, as the hash key and inside the value, so the entry is
    // taken out, corrected and inserted again.
    if (m_tasks.contains(from)) {
        ComprehensionTask task = m_tasks.take(from);
        task.item_id = to;
        m_tasks.insert(to, task);
    }
    if (m_reviews.contains(from)) {
        ReviewState review = m_reviews.take(from);
        review.item_id = to;
        m_reviews.insert(to, review);
    }
    for (ReviewLog &entry : m_review_logs) {
        if (entry.item_id == from)
            entry.item_id = to;
    }
    Q_EMIT item_rekeyed(from, to);
    Q_EMIT items_changed(topic_id);
    if (log)
        Q_EMIT reading_log_changed();
    if (timed)
        Q_EMIT sessions_changed();
    Q_EMIT changed();
}

// Changes only the row's own id, with no signal and no generation step; views are not told, as the
// entry reads the same.
void SessionStore::rekey_progress(qint64 from, qint64 to)
{
    for (Progress &entry : m_progress) {
        if (entry.id == from)
            entry.id = to;
    }
}

void SessionStore::rekey_session(qint64 from, qint64 to)
{
    for (StudySession &session : m_sessions) {
        if (session.id == from)
            session.id = to;
    }
}

void SessionStore::rekey_review_log(qint64 from, qint64 to)
{
    for (ReviewLog &entry : m_review_logs) {
        if (entry.id == from)
            entry.id = to;
    }
    // Recorded even when no entry matched, unlike the topic and item mappings, which are kept only
    // for rows that were found.
    m_review_log_rekeys.insert(from, to);
}

// The sort is stable, so items that tie on both order and id keep their relative positions.
void SessionStore::sort_items()
{
    std::stable_sort(m_items.begin(), m_items.end(), item_before);
}

// Closes an edit. The counter goes up before the signal, so a slot reading the generation from
// `changed` gets the new value; callers therefore finish their updates and specific signals first.
void SessionStore::touch()
{
    ++m_generation;
    Q_EMIT changed();
}
