/*
 * Gathers an account's tables into one nested backup tree, and turns such a tree into a list of
 * row changes. Reading starts from flat lists fetched side by side, then uses maps from row ids to
 * list positions to hang each row under its topic or item. Going the other way, the tree is walked
 * from the top, and each parent gets its new id before its children name it. Checklists are first
 * made into the same tree, so one path serves both restores and imports. The changes are only
 * built here; recording them is left to the caller. Apart from this, a clean-up deletes rows that
 * were noted in the preferences.
 */
#include "backup/backup_service.h"

#include "async/async_task.h"
#include "bulk_repository.h"
#include "log.h"
#include "prefs.h"
#include "repository.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <mutex>

namespace backup {

namespace {

// Rows a failed restore of an earlier version left behind. Topics take their items,
// budgets, tasks and reading log with them.
struct Undo
{
    QList<qint64> topic_ids;
    QStringList tip_ids;
};

// Two clean-ups at once never both delete and forget the same entry.
std::mutex pending_mutex;

// Nothing is caught here: a failed delete reaches the caller, which then keeps its entry, so the
// same ids may be passed in again on a later run.
void take_back(const Undo &undo)
{
    repository::delete_topics(undo.topic_ids);
    if (!undo.tip_ids.isEmpty())
        repository::delete_dismissed_tips(undo.tip_ids);
}

// What a restore adds, given what the account has: the settings only into an account
// without them, only the tips it has not dismissed.
Counts planned(const Backup &backup, bool has_settings, const QSet<QString> &existing_tips)
{
    // The full count stands for topics and what hangs under them, since those are added as new
    // rows whatever the account holds. Only the two fields set below depend on the account.
    Counts counts = count(backup);
    counts.reminder_settings = backup.reminder_settings && !has_settings ? 1 : 0;
    counts.dismissed_tips = 0;
    // The same test as restore_changes() makes for each tip. With tips "a" and "b" in the backup
    // and "a" already dismissed, the count is 1.
    for (const QString &tip : backup.dismissed_tip_ids)
        counts.dismissed_tips += existing_tips.contains(tip) ? 0 : 1;
    return counts;
}

// Record needs an optional `id`. A row without one sorts as 0, before the positive ids; std::sort
// promises no order among equal ids.
template <typename Record>
void sort_by_id(QList<Record> &records)
{
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.id.value_or(0) < b.id.value_or(0); });
}

} // namespace

// Works in three steps: fetch the tables, sort them, then attach rows from the top down. Topics
// must be placed before items, and items before everything that hangs under them, because each
// step looks up the positions the one before it recorded.
Backup read_account()
{
    // Each of these variables is written by just one of the jobs below, so they need no lock. That
    // relies on together() returning only when every job has ended, since the jobs hold references
    // to these locals.
    QList<Topic> topics;
    QList<RoadmapItem> items;
    QList<DailySchedule> schedules;
    QList<ComprehensionTask> tasks;
    QList<Progress> progress;
    QList<StudySession> sessions;
    std::optional<ReminderSettings> settings;
    QSet<QString> tips;
    QList<ReviewState> reviews;
    QList<ReviewLog> review_logs;
    QList<AnswerAttempt> answers;
    // The items need the topics' ids; every other table is read beside them.
    async::together({
        [&] {
            topics = repository::get_all_topics();
            QList<qint64> ids;
            // std::as_const keeps the range loop from detaching, and so copying, a shared Qt list.
            for (const Topic &topic : std::as_const(topics))
                ids.append(topic.id.value_or(0));
            items = repository::get_items_by_topic_ids(ids);
        },
        [&] { schedules = repository::get_all_schedules(); },
        [&] { tasks = repository::get_tasks_all_pages(); },
        [&] { progress = repository::get_all_progress(); },
        [&] { sessions = repository::get_all_study_sessions(); },
        [&] { settings = repository::get_reminder_settings(); },
        [&] { tips = repository::get_dismissed_tip_ids(); },
        [&] { reviews = repository::get_all_review_states(); },
        [&] { review_logs = repository::get_all_review_logs(); },
        [&] { answers = repository::get_all_answer_attempts(); },
    });

    // The order is by place, with the id deciding ties. Items of different topics end up mixed
    // (places 0, 1 and 0, 1 sort to 0, 0, 1, 1), but each topic's own items still follow one
    // another correctly when they are handed out below.
    std::sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : a.id.value_or(0) < b.id.value_or(0);
    });
    // Sorting the whole lists before they are split up is enough: the loops below append in list
    // order, so each item's tasks, reading days and sessions come out by rising id.
    sort_by_id(tasks);
    sort_by_id(progress);
    sort_by_id(sessions);

    // Only rows of the user's own topics and items go in, whatever else the backend
    // lets the user read.
    Backup backup;
    // Maps a topic's id to its index in backup.topics. An index stays right while the list grows,
    // where a pointer to an element could be left dangling.
    QHash<qint64, qsizetype> topic_at;
    for (const Topic &topic : std::as_const(topics)) {
        // The size is taken before the append, so it is the index this topic is about to get: 0
        // for the first, 1 for the second. Appending first would make every entry point one too
        // far.
        topic_at.insert(topic.id.value_or(0), backup.topics.size());
        TopicBackup entry;
        entry.topic = topic;
        backup.topics.append(entry);
    }
    // Maps an item's id to the index of its topic and its own index in that topic's list: {2, 0}
    // is the first item of the third topic.
    QHash<qint64, std::pair<qsizetype, qsizetype>> item_at;
    for (const RoadmapItem &item : std::as_const(items)) {
        const auto topic = topic_at.constFind(item.topic_id);
        if (topic == topic_at.constEnd())
            continue;
        // This reference is good because backup.topics no longer grows at this point. As with the
        // topics, the list's size is read before the item is appended.
        QList<ItemBackup> &list = backup.topics[*topic].items;
        item_at.insert(item.id.value_or(0), {*topic, list.size()});
        // The braces follow the order of ItemBackup's members, and the six empty ones are filled
        // in by the loops below. A change to those members must be matched here and in
        // from_checklists().
        list.append(ItemBackup{item, {}, {}, {}, {}, {}, {}});
    }
    // A topic holds one budget, so a second schedule for the same topic would replace the first. A
    // topic without a schedule keeps an empty budget.
    for (const DailySchedule &schedule : std::as_const(schedules)) {
        if (const auto topic = topic_at.constFind(schedule.topic_id); topic != topic_at.constEnd())
            backup.topics[*topic].budget = schedule;
    }
    // item_at holds only items that found their topic, so a row of a skipped item finds no entry
    // and is left out too. The loops below filter in the same way.
    for (const ComprehensionTask &task : std::as_const(tasks)) {
        if (const auto at = item_at.constFind(task.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].tasks.append(task);
    }
    // Only the day is kept; which item was read is told by where the day is stored.
    for (const Progress &entry : std::as_const(progress)) {
        if (const auto at = item_at.constFind(entry.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].reading_log.append(entry.date_read);
    }
    // Assigned, not appended: an item has at most one review state, while its grades form a list.
    for (const ReviewState &review : std::as_const(reviews)) {
        if (const auto at = item_at.constFind(review.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].review = review;
    }
    for (const ReviewLog &log : std::as_const(review_logs)) {
        if (const auto at = item_at.constFind(log.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].review_log.append(log);
    }
    for (const AnswerAttempt &attempt : std::as_const(answers)) {
        if (const auto at = item_at.constFind(attempt.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].answers.append(attempt);
    }
    for (const StudySession &session : std::as_const(sessions)) {
        if (const auto at = item_at.constFind(session.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].sessions.append(session);
    }
    backup.reminder_settings = settings;
    // A QSet has no fixed order, so the tips are sorted to give the same set the same list each
    // time.
    backup.dismissed_tip_ids = QStringList(tips.cbegin(), tips.cend());
    backup.dismissed_tip_ids.sort();
    return backup;
}

// restore_changes() takes its own count from here, so a count shown beforehand agrees with the one
// it returns for the same input.
Counts additions(const Backup &backup, const Present &present)
{
    return planned(backup, present.has_reminder_settings, present.dismissed_tip_ids);
}

// Rows come out parents first: a topic, then each item followed by its own rows, then the topic's
// budget. Rows with an id of their own are inserted with one from `new_id`, which must therefore
// be callable; those known by their item, topic or user are upserted under that key instead.
RestoreChanges restore_changes(const Backup &backup, const Present &present, const std::function<qint64()> &new_id,
                               bool replace_starter)
{
    const auto key = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    // JSON numbers are handled as doubles here, which hold whole numbers exactly up to 2^53
    // (9007199254740992). Ids from `new_id` must stay within that, or a child could name a
    // different parent.
    const auto id_value = [](qint64 id) { return QJsonValue(static_cast<double>(id)); };
    // A missing text becomes an explicit null, so the column is named in the row either way.
    const auto text_or_null = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    RestoreChanges made;
    // Counts what is added only; deleting the starter topic below does not lower it.
    made.added = additions(backup, present);
    QList<offline::Change> &changes = made.changes;
    // In the same unit: the account never holds neither, nor both once the unit is sent.
    if (replace_starter && present.starter_topic_id)
        changes.append(offline::delete_row(QStringLiteral("topics"), *present.starter_topic_id));
    for (const TopicBackup &entry : backup.topics) {
        // Drawn once and kept, because the items and the budget below must name this same id.
        const qint64 topic_id = new_id();
        QJsonObject topic{{QStringLiteral("name"), entry.topic.name},
                          {QStringLiteral("description"), entry.topic.description},
                          {QStringLiteral("color"), entry.topic.color},
                          {QStringLiteral("category"), text_or_null(entry.topic.category)}};
        // A restored topic keeps the day it was created; an imported one is new.
        if (!entry.topic.created_at.isEmpty())
            topic.insert(QStringLiteral("created_at"), entry.topic.created_at);
        changes.append(offline::insert_row(QStringLiteral("topics"), topic_id, key(), topic));
        for (const ItemBackup &step : entry.items) {
            const qint64 item_id = new_id();
            // The place is copied as it stands, not renumbered, so gaps in the backup's order
            // remain.
            changes.append(offline::insert_row(QStringLiteral("roadmap_items"), item_id, key(),
                                               {{QStringLiteral("topic_id"), id_value(topic_id)},
                                                {QStringLiteral("title"), step.item.title},
                                                {QStringLiteral("body"), step.item.body},
                                                {QStringLiteral("item_order"), step.item.item_order},
                                                {QStringLiteral("estimated_minutes"), step.item.estimated_minutes},
                                                {QStringLiteral("is_done"), step.item.is_done}}));
            // No other row refers to a task, so its id is drawn in place and not kept. The same
            // goes for the reading days and sessions below.
            for (const ComprehensionTask &task : step.tasks)
                changes.append(offline::insert_row(QStringLiteral("comprehension_tasks"), new_id(), key(),
                                                   {{QStringLiteral("item_id"), id_value(item_id)},
                                                    {QStringLiteral("body"), task.body},
                                                    {QStringLiteral("task_type"), task.task_type}}));
            for (const QString &day : step.reading_log)
                changes.append(offline::insert_row(
                    QStringLiteral("progress"), new_id(), key(),
                    {{QStringLiteral("item_id"), id_value(item_id)}, {QStringLiteral("date_read"), day}}));
            for (const StudySession &session : step.sessions)
                changes.append(offline::insert_row(QStringLiteral("study_sessions"), new_id(), key(),
                                                   {{QStringLiteral("item_id"), id_value(item_id)},
                                                    {QStringLiteral("started_at"), session.started_at},
                                                    {QStringLiteral("minutes"), session.minutes},
                                                    {QStringLiteral("pomodoro"), session.pomodoro}}));
            // Only a finished step is in review: it comes back when it was due to.
            if (step.review && step.item.is_done)
                changes.append(offline::upsert_row(QStringLiteral("review_states"),
                                                   {{QStringLiteral("item_id"), id_value(item_id)}},
                                                   step.review->to_fields()));
            // Taken by value: the copy must name the new item before to_fields() is called, as the
            // item id it came with belongs to the old row, and the backup itself is const.
            for (ReviewLog log : step.review_log) {
                log.item_id = item_id;
                changes.append(offline::insert_row(QStringLiteral("review_logs"), new_id(), key(), log.to_fields()));
            }
            // Copied for the same reason as the grades above.
            for (AnswerAttempt attempt : step.answers) {
                attempt.item_id = item_id;
                changes.append(
                    offline::insert_row(QStringLiteral("answer_attempts"), new_id(), key(), attempt.to_fields()));
            }
        }
        if (entry.budget) {
            QJsonObject values{{QStringLiteral("minutes_per_day"), entry.budget->minutes_per_day},
                               {QStringLiteral("notify_time"), entry.budget->notify_time}};
            // Without a start date the column is left out of the change, not set to null as the
            // reminder dates below are.
            if (entry.budget->start_date)
                values.insert(QStringLiteral("start_date"), *entry.budget->start_date);
            changes.append(offline::upsert_row(QStringLiteral("daily_schedules"),
                                               {{QStringLiteral("topic_id"), id_value(topic_id)}}, values));
        }
    }
    // The user and the tip together are the whole row, so the key carries everything and the
    // values are empty.
    for (const QString &tip : backup.dismissed_tip_ids) {
        if (!present.dismissed_tip_ids.contains(tip))
            changes.append(offline::upsert_row(
                QStringLiteral("dismissed_tips"),
                {{QStringLiteral("user_id"), present.user_id}, {QStringLiteral("tip_id"), tip}}, {}));
    }
    // The same condition as in planned(); the two must change together or the returned count would
    // be wrong.
    if (backup.reminder_settings && !present.has_reminder_settings) {
        const ReminderSettings &settings = *backup.reminder_settings;
        changes.append(offline::upsert_row(QStringLiteral("reminder_settings"),
                                           {{QStringLiteral("user_id"), present.user_id}},
                                           {{QStringLiteral("enabled"), settings.enabled},
                                            {QStringLiteral("start_time"), settings.start_time},
                                            {QStringLiteral("end_time"), settings.end_time},
                                            {QStringLiteral("count"), settings.count},
                                            {QStringLiteral("days_of_week"), settings.days_of_week},
                                            {QStringLiteral("start_date"), text_or_null(settings.start_date)},
                                            {QStringLiteral("end_date"), text_or_null(settings.end_date)}}));
    }
    return made;
}

// Tasks, reading days, reviews, budgets, tips and settings all stay empty, so restore_changes()
// adds only topic and item rows for the result.
Backup from_checklists(const QList<checklist_markdown::Topic> &topics)
{
    Backup backup;
    for (const checklist_markdown::Topic &checklist : topics) {
        TopicBackup topic;
        topic.topic.name = checklist.name;
        topic.topic.description = checklist.description;
        int order = 0;
        for (const checklist_markdown::Item &entry : checklist.items) {
            RoadmapItem item;
            item.title = entry.title;
            item.body = entry.notes;
            // Places start again at 0 in each topic and follow the checklist: three entries get 0,
            // 1 and 2.
            item.item_order = order++;
            item.estimated_minutes = entry.estimated_minutes;
            item.is_done = entry.done;
            topic.items.append(ItemBackup{item, {}, {}, {}, {}, {}, {}});
        }
        backup.topics.append(topic);
    }
    return backup;
}

void finish_pending_cleanup()
{
    // Looking up the user is inside the try as well, so a failure there is logged like one of the
    // deletes.
    try {
        const QString user_id = repository::current_user_id();
        // Held from reading the entry until it is cleared. A second caller waits here, then finds
        // the entry empty and returns.
        std::lock_guard lock(pending_mutex);
        const QJsonObject entry = prefs::get(prefs::PENDING_CLEANUP, user_id);
        if (entry.isEmpty())
            return;
        Undo undo;
        // A missing "topics" or "tips" key reads as an empty array, so an entry may hold just one
        // of the two.
        for (const QJsonValue &id : entry.value(QLatin1String("topics")).toArray())
            undo.topic_ids.append(static_cast<qint64>(id.toDouble()));
        for (const QJsonValue &tip : entry.value(QLatin1String("tips")).toArray())
            undo.tip_ids.append(tip.toString());
        take_back(undo);
        // Must come after the deletes: if they throw, this line is skipped and the ids are still
        // there for the next try. Clearing first would lose them.
        prefs::set(prefs::PENDING_CLEANUP, user_id, {});
        qCInfo(lc_db, "Finished the clean-up of an earlier failed restore (%lld topics)",
               static_cast<long long>(undo.topic_ids.size()));
    } catch (...) {
        qCWarning(lc_db, "The clean-up of an earlier failed restore is still pending: %s", logging::what().constData());
    }
}

} // namespace backup
