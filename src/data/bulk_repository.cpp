#include "bulk_repository.h"

#include "repository_rows.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace repository {

using namespace rows;

namespace {

QJsonObject topic_row(const Topic &topic, const QString &user_id, bool with_created_at)
{
    QJsonObject row{{QStringLiteral("user_id"), user_id},
                    {QStringLiteral("name"), topic.name},
                    {QStringLiteral("description"), topic.description},
                    {QStringLiteral("color"), topic.color},
                    {QStringLiteral("category"), optional_value(topic.category)}};
    if (with_created_at)
        row.insert(QStringLiteral("created_at"), topic.created_at);
    return row;
}

QJsonObject item_row(const RoadmapItem &item)
{
    return {{QStringLiteral("topic_id"), id_value(item.topic_id)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("body"), item.body},
            {QStringLiteral("item_order"), item.item_order},
            {QStringLiteral("estimated_minutes"), item.estimated_minutes},
            {QStringLiteral("is_done"), item.is_done}};
}

// The answer's rows in the order they were sent. Neither PostgREST nor PostgreSQL
// promises the order of a bulk insert's answer, so each answered row is matched to a
// sent row with the same written values; rows alike in all of them are interchangeable,
// and take the sent order by ascending id.
QJsonArray in_sent_order(const QJsonArray &sent, const QJsonArray &answered, const char *table)
{
    if (answered.size() != sent.size())
        throw BackendError(QStringLiteral("The server did not store every new %1 row.").arg(QLatin1String(table)));
    if (sent.isEmpty())
        return {};
    // A time stamp comes back in the backend's own spelling: it does not tell rows apart.
    QStringList columns = sent.first().toObject().keys();
    columns.removeAll(QStringLiteral("created_at"));
    const auto key_of = [&columns](const QJsonObject &row) {
        QJsonArray values;
        for (const QString &column : columns)
            values.append(row.value(column));
        return QJsonDocument(values).toJson(QJsonDocument::Compact);
    };
    QHash<QByteArray, QList<int>> waiting;
    for (int position = 0; position < sent.size(); ++position)
        waiting[key_of(sent.at(position).toObject())].append(position);

    QList<QJsonObject> rows;
    rows.reserve(answered.size());
    for (const QJsonValue &row : answered)
        rows.append(row.toObject());
    std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QLatin1String("id")).toDouble() < b.value(QLatin1String("id")).toDouble();
    });
    QList<QJsonObject> ordered(sent.size());
    for (const QJsonObject &row : std::as_const(rows)) {
        auto found = waiting.find(key_of(row));
        if (found == waiting.end() || found->isEmpty())
            throw BackendError(
                QStringLiteral("The server answered with %1 rows that were not sent.").arg(QLatin1String(table)));
        ordered[found->takeFirst()] = row;
    }
    QJsonArray result;
    for (const QJsonObject &row : std::as_const(ordered))
        result.append(row);
    return result;
}

// Inserts `rows` in batches, one request each; with `read_back`, the stored rows in the
// order sent.
QJsonArray insert_batches(const QString &table, const QJsonArray &rows, bool read_back)
{
    QJsonArray stored;
    for (qsizetype start = 0; start < rows.size();) {
        QJsonArray batch;
        qsizetype bytes = 0;
        while (start < rows.size() && batch.size() < BULK_ROWS) {
            const qsizetype size = QJsonDocument(rows.at(start).toObject()).toJson(QJsonDocument::Compact).size() + 1;
            if (!batch.isEmpty() && bytes + size > BULK_BYTES)
                break;
            bytes += size;
            batch.append(rows.at(start++));
        }
        Query query = db().from(table).insert(batch);
        if (!read_back) {
            query.minimal().execute();
            continue;
        }
        const QJsonArray answered = in_sent_order(batch, query.execute(), table.toLatin1().constData());
        for (const QJsonValue &row : answered)
            stored.append(row);
    }
    return stored;
}

} // namespace

QList<Topic> insert_topics(const QList<Topic> &topics)
{
    if (topics.isEmpty())
        return {};
    const QString user_id = current_user_id();
    const bool with_created_at =
        std::all_of(topics.cbegin(), topics.cend(), [](const Topic &topic) { return !topic.created_at.isEmpty(); });
    QJsonArray rows;
    for (const Topic &topic : topics)
        rows.append(topic_row(topic, user_id, with_created_at));
    return records<Topic>(insert_batches(QStringLiteral("topics"), rows, true));
}

QList<RoadmapItem> insert_items(const QList<RoadmapItem> &items)
{
    QJsonArray rows;
    for (const RoadmapItem &item : items)
        rows.append(item_row(item));
    return records<RoadmapItem>(insert_batches(QStringLiteral("roadmap_items"), rows, true));
}

void insert_tasks(const QList<ComprehensionTask> &tasks)
{
    QJsonArray rows;
    for (const ComprehensionTask &task : tasks) {
        rows.append(QJsonObject{{QStringLiteral("item_id"), id_value(task.item_id)},
                                {QStringLiteral("body"), task.body},
                                {QStringLiteral("task_type"), task.task_type}});
    }
    insert_batches(QStringLiteral("comprehension_tasks"), rows, false);
}

void insert_schedules(const QList<DailySchedule> &schedules)
{
    // Every row of a bulk insert names the same columns; start days only when one is known,
    // so budgets without them can go to a backend that does not keep them.
    const bool with_start = std::any_of(schedules.cbegin(), schedules.cend(),
                                        [](const DailySchedule &schedule) { return schedule.start_date.has_value(); });
    QJsonArray rows;
    for (const DailySchedule &schedule : schedules) {
        QJsonObject row{{QStringLiteral("topic_id"), id_value(schedule.topic_id)},
                        {QStringLiteral("minutes_per_day"), schedule.minutes_per_day},
                        {QStringLiteral("notify_time"), schedule.notify_time}};
        if (with_start)
            row.insert(QStringLiteral("start_date"), optional_value(schedule.start_date));
        rows.append(row);
    }
    insert_batches(QStringLiteral("daily_schedules"), rows, false);
}

void insert_progress(const QList<Progress> &entries)
{
    QJsonArray rows;
    for (const Progress &entry : entries) {
        rows.append(QJsonObject{{QStringLiteral("item_id"), id_value(entry.item_id)},
                                {QStringLiteral("date_read"), entry.date_read}});
    }
    insert_batches(QStringLiteral("progress"), rows, false);
}

void insert_study_sessions(const QList<StudySession> &sessions)
{
    QJsonArray rows;
    for (const StudySession &session : sessions) {
        rows.append(QJsonObject{{QStringLiteral("item_id"), id_value(session.item_id)},
                                {QStringLiteral("started_at"), session.started_at},
                                {QStringLiteral("minutes"), session.minutes},
                                {QStringLiteral("pomodoro"), session.pomodoro}});
    }
    insert_batches(QStringLiteral("study_sessions"), rows, false);
}

ReminderSettings insert_reminder_settings(const ReminderSettings &settings)
{
    const QJsonObject row{{QStringLiteral("user_id"), current_user_id()},
                          {QStringLiteral("enabled"), settings.enabled},
                          {QStringLiteral("start_time"), settings.start_time},
                          {QStringLiteral("end_time"), settings.end_time},
                          {QStringLiteral("count"), settings.count},
                          {QStringLiteral("days_of_week"), settings.days_of_week},
                          {QStringLiteral("start_date"), optional_value(settings.start_date)},
                          {QStringLiteral("end_date"), optional_value(settings.end_date)}};
    return inserted<ReminderSettings>(db().from(QStringLiteral("reminder_settings")).insert(row).execute(),
                                      "reminder_settings");
}

void add_dismissed_tips(const QStringList &tip_ids)
{
    if (tip_ids.isEmpty())
        return;
    const QString user_id = current_user_id();
    QJsonArray rows;
    for (const QString &tip_id : tip_ids)
        rows.append(QJsonObject{{QStringLiteral("user_id"), user_id}, {QStringLiteral("tip_id"), tip_id}});
    db().from(QStringLiteral("dismissed_tips")).upsert(rows, QStringLiteral("user_id,tip_id")).minimal().execute();
}

void delete_dismissed_tips(const QStringList &tip_ids)
{
    const QString user_id = current_user_id();
    for (const QStringList &chunk : chunks(tip_ids)) {
        db().from(QStringLiteral("dismissed_tips"))
            .delete_()
            .eq(QStringLiteral("user_id"), user_id)
            .in(QStringLiteral("tip_id"), QJsonArray::fromStringList(chunk))
            .execute();
    }
}

void delete_topics(const QList<qint64> &topic_ids)
{
    for (const QList<qint64> &chunk : chunks(topic_ids))
        db().from(QStringLiteral("topics")).delete_().in(QStringLiteral("id"), id_list(chunk)).execute();
}

QList<ComprehensionTask> get_tasks_all_pages()
{
    return all_pages<ComprehensionTask>(QStringLiteral("comprehension_tasks"));
}

} // namespace repository
