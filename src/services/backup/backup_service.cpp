#include "backup/backup_service.h"

#include "async/async_task.h"
#include "backend_error.h"
#include "bulk_repository.h"
#include "log.h"
#include "pace/budget_store.h"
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

// What a restore wrote so far, to be taken back when a later step fails. Topics take
// their items, budgets, tasks and reading log with them.
struct Undo
{
    QList<qint64> topic_ids;
    QStringList tip_ids;

    bool empty() const { return topic_ids.isEmpty() && tip_ids.isEmpty(); }
};

// A restore adding to the account's clean-up waits while an earlier one is taken back, so
// finish_pending_cleanup never clears what it did not take back.
std::mutex pending_mutex;

// A project not yet migrated to keep the day a budget was set refuses the column: the
// budgets then go in without it and count from the day the app first sees them.
void insert_budgets(QList<DailySchedule> budgets)
{
    try {
        repository::insert_schedules(budgets);
    } catch (...) {
        if (!budget_store::is_missing_start_column(std::current_exception()))
            throw;
        qCInfo(lc_db, "The backend keeps no start day for budgets; the restored ones are stored without it");
        for (DailySchedule &budget : budgets)
            budget.start_date.reset();
        repository::insert_schedules(budgets);
    }
}

// Adds `undo` to the account's unfinished clean-up, for finish_pending_cleanup.
void remember(const QString &user_id, const Undo &undo)
{
    std::lock_guard lock(pending_mutex);
    prefs::update(prefs::PENDING_CLEANUP, user_id, [&undo](QJsonObject &entry) {
        QJsonArray topics = entry.value(QLatin1String("topics")).toArray();
        for (const qint64 id : undo.topic_ids)
            topics.append(static_cast<double>(id));
        QJsonArray tips = entry.value(QLatin1String("tips")).toArray();
        for (const QString &tip : undo.tip_ids)
            tips.append(tip);
        entry.insert(QStringLiteral("topics"), topics);
        entry.insert(QStringLiteral("tips"), tips);
    });
}

void take_back(const Undo &undo)
{
    repository::delete_topics(undo.topic_ids);
    if (!undo.tip_ids.isEmpty())
        repository::delete_dismissed_tips(undo.tip_ids);
}

// A write the backend refused (an answer of 4xx other than a lost session), with the kind
// of rows it refused.
struct Refusal : std::runtime_error
{
    Refusal(RestoreError::Kind kind_, const BackendError &error)
        : std::runtime_error(error.what()), kind(kind_), reason(error.message())
    {}
    RestoreError::Kind kind;
    QString reason;
};

bool is_refusal(const BackendError &error)
{
    const int status = error.status();
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

// Runs one kind of writes, telling a refusal apart from a backend that did not answer.
template <typename Write>
auto refused_as(RestoreError::Kind kind, Write &&write)
{
    try {
        return write();
    } catch (const BackendError &error) {
        if (is_refusal(error))
            throw Refusal(kind, error);
        throw;
    }
}

// What a restore adds, given what the account has: the settings only into an account
// without them, only the tips it has not dismissed.
Counts planned(const Backup &backup, bool has_settings, const QSet<QString> &existing_tips)
{
    Counts counts = count(backup);
    counts.reminder_settings = backup.reminder_settings && !has_settings ? 1 : 0;
    counts.dismissed_tips = 0;
    for (const QString &tip : backup.dismissed_tip_ids)
        counts.dismissed_tips += existing_tips.contains(tip) ? 0 : 1;
    return counts;
}

// Called from the handler of a failed restore: takes back what it wrote (or remembers to)
// and throws RestoreError.
[[noreturn]] void give_back(const QString &user_id, const Undo &undo, std::optional<RestoreError::Kind> refused,
                            const QString &reason)
{
    const QByteArray why = logging::what();
    qCWarning(lc_db, "The restore failed and is taken back: %s", why.constData());
    if (!undo.empty()) {
        try {
            take_back(undo);
        } catch (...) {
            qCWarning(lc_db, "The restore's clean-up failed and is left for the next start: %s",
                      logging::what().constData());
            remember(user_id, undo);
        }
    }
    throw RestoreError(why.toStdString(), refused, reason);
}

template <typename Record>
void sort_by_id(QList<Record> &records)
{
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.id.value_or(0) < b.id.value_or(0); });
}

} // namespace

Backup read_account()
{
    QList<Topic> topics;
    QList<RoadmapItem> items;
    QList<DailySchedule> schedules;
    QList<ComprehensionTask> tasks;
    QList<Progress> progress;
    QList<StudySession> sessions;
    std::optional<ReminderSettings> settings;
    QSet<QString> tips;
    // The items need the topics' ids; every other table is read beside them.
    async::together({
        [&] {
            topics = repository::get_all_topics();
            QList<qint64> ids;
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
    });

    std::sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : a.id.value_or(0) < b.id.value_or(0);
    });
    sort_by_id(tasks);
    sort_by_id(progress);
    sort_by_id(sessions);

    // Only rows of the user's own topics and items go in, whatever else the backend
    // lets the user read.
    Backup backup;
    QHash<qint64, qsizetype> topic_at;
    for (const Topic &topic : std::as_const(topics)) {
        topic_at.insert(topic.id.value_or(0), backup.topics.size());
        TopicBackup entry;
        entry.topic = topic;
        backup.topics.append(entry);
    }
    QHash<qint64, std::pair<qsizetype, qsizetype>> item_at;
    for (const RoadmapItem &item : std::as_const(items)) {
        const auto topic = topic_at.constFind(item.topic_id);
        if (topic == topic_at.constEnd())
            continue;
        QList<ItemBackup> &list = backup.topics[*topic].items;
        item_at.insert(item.id.value_or(0), {*topic, list.size()});
        list.append(ItemBackup{item, {}, {}, {}});
    }
    for (const DailySchedule &schedule : std::as_const(schedules)) {
        if (const auto topic = topic_at.constFind(schedule.topic_id); topic != topic_at.constEnd())
            backup.topics[*topic].budget = schedule;
    }
    for (const ComprehensionTask &task : std::as_const(tasks)) {
        if (const auto at = item_at.constFind(task.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].tasks.append(task);
    }
    for (const Progress &entry : std::as_const(progress)) {
        if (const auto at = item_at.constFind(entry.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].reading_log.append(entry.date_read);
    }
    for (const StudySession &session : std::as_const(sessions)) {
        if (const auto at = item_at.constFind(session.item_id); at != item_at.constEnd())
            backup.topics[at->first].items[at->second].sessions.append(session);
    }
    backup.reminder_settings = settings;
    backup.dismissed_tip_ids = QStringList(tips.cbegin(), tips.cend());
    backup.dismissed_tip_ids.sort();
    return backup;
}

Counts additions(const Backup &backup)
{
    std::optional<ReminderSettings> settings;
    QSet<QString> tips;
    async::together({
        [&] {
            if (backup.reminder_settings)
                settings = repository::get_reminder_settings();
        },
        [&] {
            if (!backup.dismissed_tip_ids.isEmpty())
                tips = repository::get_dismissed_tip_ids();
        },
    });
    return planned(backup, settings.has_value(), tips);
}

Counts additions(const Backup &backup, const Present &present)
{
    return planned(backup, present.has_reminder_settings, present.dismissed_tip_ids);
}

RestoreChanges restore_changes(const Backup &backup, const Present &present, const std::function<qint64()> &new_id)
{
    const auto key = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    const auto id_value = [](qint64 id) { return QJsonValue(static_cast<double>(id)); };
    const auto text_or_null = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    RestoreChanges made;
    made.added = additions(backup, present);
    QList<offline::Change> &changes = made.changes;
    for (const TopicBackup &entry : backup.topics) {
        const qint64 topic_id = new_id();
        changes.append(offline::insert_row(QStringLiteral("topics"), topic_id, key(),
                                           {{QStringLiteral("name"), entry.topic.name},
                                            {QStringLiteral("description"), entry.topic.description},
                                            {QStringLiteral("color"), entry.topic.color},
                                            {QStringLiteral("category"), text_or_null(entry.topic.category)}}));
        for (const ItemBackup &step : entry.items) {
            const qint64 item_id = new_id();
            changes.append(offline::insert_row(QStringLiteral("roadmap_items"), item_id, key(),
                                               {{QStringLiteral("topic_id"), id_value(topic_id)},
                                                {QStringLiteral("title"), step.item.title},
                                                {QStringLiteral("body"), step.item.body},
                                                {QStringLiteral("item_order"), step.item.item_order},
                                                {QStringLiteral("estimated_minutes"), step.item.estimated_minutes},
                                                {QStringLiteral("is_done"), step.item.is_done}}));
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
        }
        if (entry.budget) {
            QJsonObject values{{QStringLiteral("minutes_per_day"), entry.budget->minutes_per_day},
                               {QStringLiteral("notify_time"), entry.budget->notify_time}};
            if (entry.budget->start_date)
                values.insert(QStringLiteral("start_date"), *entry.budget->start_date);
            changes.append(offline::upsert_row(QStringLiteral("daily_schedules"),
                                               {{QStringLiteral("topic_id"), id_value(topic_id)}}, values));
        }
    }
    for (const QString &tip : backup.dismissed_tip_ids) {
        if (!present.dismissed_tip_ids.contains(tip))
            changes.append(offline::upsert_row(
                QStringLiteral("dismissed_tips"),
                {{QStringLiteral("user_id"), present.user_id}, {QStringLiteral("tip_id"), tip}}, {}));
    }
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

Counts restore(const Backup &backup)
{
    const QString user_id = repository::current_user_id();
    Counts added;
    Undo undo;
    try {
        std::optional<ReminderSettings> existing_settings;
        QSet<QString> existing_tips;
        async::together({
            [&] {
                if (backup.reminder_settings)
                    existing_settings = repository::get_reminder_settings();
            },
            [&] {
                if (!backup.dismissed_tip_ids.isEmpty())
                    existing_tips = repository::get_dismissed_tip_ids();
            },
        });

        // Topics batch by batch, so that a failure in a later batch knows every topic
        // stored before it.
        QList<qint64> topic_ids;
        for (qsizetype start = 0; start < backup.topics.size(); start += repository::BULK_ROWS) {
            QList<Topic> batch;
            for (qsizetype at = start; at < std::min(backup.topics.size(), start + repository::BULK_ROWS); ++at)
                batch.append(backup.topics.at(at).topic);
            for (const Topic &stored :
                 refused_as(RestoreError::Kind::Topics, [&] { return repository::insert_topics(batch); })) {
                topic_ids.append(*stored.id);
                undo.topic_ids.append(*stored.id);
            }
        }
        added.topics = static_cast<int>(topic_ids.size());

        QList<RoadmapItem> items;
        QList<DailySchedule> budgets;
        for (qsizetype t = 0; t < backup.topics.size(); ++t) {
            const TopicBackup &topic = backup.topics.at(t);
            for (const ItemBackup &entry : topic.items) {
                RoadmapItem item = entry.item;
                item.topic_id = topic_ids.at(t);
                items.append(item);
            }
            if (topic.budget) {
                DailySchedule budget = *topic.budget;
                budget.topic_id = topic_ids.at(t);
                budgets.append(budget);
            }
        }
        const QList<RoadmapItem> stored_items =
            refused_as(RestoreError::Kind::Items, [&] { return repository::insert_items(items); });
        added.items = static_cast<int>(stored_items.size());

        QList<ComprehensionTask> tasks;
        QList<Progress> log;
        QList<StudySession> sessions;
        qsizetype next = 0;
        for (const TopicBackup &topic : backup.topics) {
            for (const ItemBackup &entry : topic.items) {
                const qint64 item_id = *stored_items.at(next++).id;
                for (ComprehensionTask task : entry.tasks) {
                    task.item_id = item_id;
                    tasks.append(task);
                }
                for (const QString &day : entry.reading_log)
                    log.append(Progress{item_id, day, std::nullopt, std::nullopt});
                for (StudySession session : entry.sessions) {
                    session.item_id = item_id;
                    session.id.reset();
                    session.client_key.reset();
                    sessions.append(session);
                }
            }
        }
        async::together({
            [&] { refused_as(RestoreError::Kind::Tasks, [&] { repository::insert_tasks(tasks); }); },
            [&] { refused_as(RestoreError::Kind::Budgets, [&] { insert_budgets(budgets); }); },
            [&] { refused_as(RestoreError::Kind::ReadingLog, [&] { repository::insert_progress(log); }); },
            // Time spent is part of the reading log for the user.
            [&] {
                if (!sessions.isEmpty())
                    refused_as(RestoreError::Kind::ReadingLog, [&] { repository::insert_study_sessions(sessions); });
            },
        });
        added.sessions = static_cast<int>(sessions.size());
        added.tasks = static_cast<int>(tasks.size());
        added.budgets = static_cast<int>(budgets.size());
        added.log_entries = static_cast<int>(log.size());

        QStringList new_tips;
        for (const QString &tip : backup.dismissed_tip_ids) {
            if (!existing_tips.contains(tip))
                new_tips.append(tip);
        }
        refused_as(RestoreError::Kind::DismissedTips, [&] { repository::add_dismissed_tips(new_tips); });
        undo.tip_ids = new_tips;
        added.dismissed_tips = static_cast<int>(new_tips.size());

        // Last: nothing after it can fail and leave it behind.
        if (backup.reminder_settings && !existing_settings) {
            refused_as(RestoreError::Kind::ReminderSettings,
                       [&] { repository::insert_reminder_settings(*backup.reminder_settings); });
            added.reminder_settings = 1;
        }
    } catch (const Refusal &refusal) {
        give_back(user_id, undo, refusal.kind, refusal.reason);
    } catch (...) {
        give_back(user_id, undo, std::nullopt, QString());
    }
    return added;
}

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
            item.item_order = order++;
            item.estimated_minutes = entry.estimated_minutes;
            item.is_done = entry.done;
            topic.items.append(ItemBackup{item, {}, {}, {}});
        }
        backup.topics.append(topic);
    }
    return backup;
}

void finish_pending_cleanup()
{
    try {
        const QString user_id = repository::current_user_id();
        std::lock_guard lock(pending_mutex);
        const QJsonObject entry = prefs::get(prefs::PENDING_CLEANUP, user_id);
        if (entry.isEmpty())
            return;
        Undo undo;
        for (const QJsonValue &id : entry.value(QLatin1String("topics")).toArray())
            undo.topic_ids.append(static_cast<qint64>(id.toDouble()));
        for (const QJsonValue &tip : entry.value(QLatin1String("tips")).toArray())
            undo.tip_ids.append(tip.toString());
        take_back(undo);
        prefs::set(prefs::PENDING_CLEANUP, user_id, {});
        qCInfo(lc_db, "Finished the clean-up of an earlier failed restore (%lld topics)",
               static_cast<long long>(undo.topic_ids.size()));
    } catch (...) {
        qCWarning(lc_db, "The clean-up of an earlier failed restore is still pending: %s", logging::what().constData());
    }
}

} // namespace backup
