/*
 * Moves rows between the replica's SQLite tables and the session's structs or JSON objects. Whole
 * reads of the backend arrive as structs and are written by SQL spelled out for each table; single
 * changes and remote rows arrive as JSON and go through statements built from replica_schema, so
 * that names in the JSON must match a known column to reach the SQL. A positive id is the
 * backend's and a negative one was given on the device, and several deletions go by that sign.
 * Nothing here opens a transaction: a caller whose steps must hold together opens it.
 */
#include "sync/replica_rows.h"

#include "row_mapping.h"
#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"

#include <sqlite3.h>

#include <QJsonValue>

#include <algorithm>

namespace replica_rows {

namespace {

using replica_schema::Column;
using replica_schema::Table;
using replica_schema::Type;

// Throws the same type as a failing statement, so that a caller who catches SqliteError, as
// Replica::reapply_waiting does, handles a misfit change and a database error alike.
[[noreturn]] void refuse(const QString &what)
{
    throw sqlite::SqliteError("the replica cannot take " + what.toStdString(), SQLITE_MISUSE);
}

// The SQL below takes its table names from the Table found here and not from the caller's text,
// and an unknown name ends in an exception.
const Table &table_named(const QString &name)
{
    const Table *table = replica_schema::table(name);
    if (!table)
        refuse(QStringLiteral("rows of %1").arg(name));
    return *table;
}

// The columns of `values`, each one the table has.
QList<const Column *> columns_of(const Table &table, const QJsonObject &values)
{
    QList<const Column *> columns;
    // A QJsonObject runs through its keys in sorted order, so {title, body} gives body, title. The
    // SQL text and bind_all must therefore use the same returned list. An unknown name throws:
    // callers with rows from the backend, such as put_remote, filter them first.
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        const Column *column = replica_schema::column(table, value.key());
        if (!column)
            refuse(QStringLiteral("the column %1 of %2").arg(value.key(), QLatin1String(table.name)));
        columns.append(column);
    }
    return columns;
}

void bind_value(sqlite::Statement &statement, int index, const Column &column, const QJsonValue &value)
{
    // A JSON null and a missing value are both stored as SQL null.
    if (value.isNull() || value.isUndefined()) {
        statement.bind_null(index);
        return;
    }
    switch (column.type) {
    case Type::Integer:
        // Numbers may come as JSON strings: "12" and 12 both bind 12. A JSON number passes through
        // double, which holds whole numbers exactly up to 2^53.
        statement.bind(index, value.isString() ? value.toString().toLongLong() : static_cast<qint64>(value.toDouble()));
        return;
    case Type::Real:
        statement.bind(index, value.isString() ? value.toString().toDouble() : value.toDouble());
        return;
    case Type::Flag:
        // Takes true or false as well as a number, where anything but 0 counts as true.
        statement.bind(index, value.isBool() ? value.toBool() : value.toDouble() != 0.0);
        return;
    case Type::Text:
        statement.bind(index, row_mapping::text_form(value));
        return;
    }
}

// Puts each column's name in place of every % in the pattern. The columns name and color with "% =
// excluded.%" and ", " give "name = excluded.name, color = excluded.color".
QByteArray joined(const QList<const Column *> &columns, const char *pattern, const char *separator)
{
    QByteArray sql;
    for (const Column *column : columns) {
        if (!sql.isEmpty())
            sql += separator;
        sql += QByteArray(pattern).replace("%", column->name);
    }
    return sql;
}

// Binds `values` in the order of `columns`, from parameter `first` on.
void bind_all(sqlite::Statement &statement, int first, const QList<const Column *> &columns, const QJsonObject &values)
{
    // Values are looked up by name, so the order of the JSON object does not matter here. With
    // `first` 3, the second column binds parameter 4.
    for (qsizetype i = 0; i < columns.size(); ++i)
        bind_value(statement, first + int(i), *columns[i], values.value(QLatin1String(columns[i]->name)));
}

// Inserts `values`; `updated` names the columns to overwrite when a row with the same key exists
// already. Only its names count, as the values come from the row being inserted.
void insert_row(sqlite::Database &db, const Table &table, const QJsonObject &values, const QJsonObject &updated)
{
    const QList<const Column *> columns = columns_of(table, values);
    QByteArray sql = "insert into " + QByteArray(table.name) + " (" + joined(columns, "%", ", ") + ") values (";
    for (qsizetype i = 0; i < columns.size(); ++i)
        sql += (i ? ", ?" : "?") + QByteArray::number(i + 1);
    sql += ")";
    // Three cases. With something in `updated`, a conflict on the key updates those columns. With
    // nothing in it, a table without ids leaves the existing row alone, and a table with ids gets
    // a plain insert, where a duplicate id is an error.
    if (!updated.isEmpty() || !table.has_id) {
        QByteArray key;
        for (const char *column : table.key)
            key += (key.isEmpty() ? "" : ", ") + QByteArray(column);
        // excluded.<column> is the value this insert tried to write, so each column in `updated`
        // has to be in `values` too; otherwise a conflict would put the column's default there.
        const QList<const Column *> set = columns_of(table, updated);
        sql += " on conflict (" + key + ") do " +
               (set.isEmpty() ? QByteArray("nothing") : "update set " + joined(set, "% = excluded.%", ", "));
    }
    sqlite::Statement statement = db.prepare(sql);
    bind_all(statement, 1, columns, values);
    statement.run();
}

// The row a change names: its id, or its unique values.
QJsonObject target_of(const Table &table, const offline::Change &change)
{
    // A local_id of 0 means that the change names its row by `match` instead. When both are given,
    // the id wins.
    if (table.has_id && change.local_id != 0)
        return {{QStringLiteral("id"), static_cast<double>(change.local_id)}};
    // Without this a change would reach update_rows or delete_rows with no condition at all.
    if (change.match.isEmpty())
        refuse(QStringLiteral("a change of %1 that names no row").arg(change.table));
    return change.match;
}

void update_rows(sqlite::Database &db, const Table &table, const QJsonObject &where, const QJsonObject &values)
{
    const QList<const Column *> set = columns_of(table, values);
    // An update that sets nothing has no valid SQL, and there is nothing to do.
    if (set.isEmpty())
        return;
    const QList<const Column *> filter = columns_of(table, where);
    QByteArray sql = "update " + QByteArray(table.name) + " set ";
    // The filter's parameters go on counting after those of the set list. Two columns to set and
    // one to filter by give "set a = ?1, b = ?2 where id = ?3", which is why the second bind_all
    // starts at set.size() + 1.
    for (qsizetype i = 0; i < set.size(); ++i)
        sql += (i ? ", " : "") + QByteArray(set[i]->name) + " = ?" + QByteArray::number(i + 1);
    sql += " where ";
    for (qsizetype i = 0; i < filter.size(); ++i)
        sql += (i ? " and " : "") + QByteArray(filter[i]->name) + " = ?" + QByteArray::number(set.size() + i + 1);
    sqlite::Statement statement = db.prepare(sql);
    bind_all(statement, 1, set, values);
    bind_all(statement, int(set.size()) + 1, filter, where);
    statement.run();
}

void delete_rows(sqlite::Database &db, const Table &table, const QJsonObject &where)
{
    // `where` must hold at least one column: target_of refuses an empty match, delete_remote
    // returns early, and keep_only passes a table's key. A null in it matches no row, since "=
    // null" is never true in SQL.
    const QList<const Column *> filter = columns_of(table, where);
    QByteArray sql = "delete from " + QByteArray(table.name) + " where ";
    for (qsizetype i = 0; i < filter.size(); ++i)
        sql += (i ? " and " : "") + QByteArray(filter[i]->name) + " = ?" + QByteArray::number(i + 1);
    sqlite::Statement statement = db.prepare(sql);
    bind_all(statement, 1, filter, where);
    statement.run();
}

// Rows the device added (negative ids) after the others, in the order they were added.
constexpr char ID_ORDER[] = "id < 0, abs(id)";

// Leaves out rows added on the device. The ids are read to the end before put_rows deletes any, so
// the table does not change under a running select.
QSet<qint64> ids_in(sqlite::Database &db, const char *table)
{
    QSet<qint64> ids;
    sqlite::Statement query = db.prepare((QByteArray("select id from ") + table + " where id > 0"));
    while (query.step())
        ids.insert(query.integer(0));
    return ids;
}

// Writes the backend's rows of `table` (`write`), then deletes the rows it no longer
// has: those with a server id not in `kept`.
template <typename Write>
void put_rows(sqlite::Database &db, const char *table, const QSet<qint64> &kept, Write write)
{
    // Writing first updates a surviving row in place, so nothing that hangs off it is lost. Say
    // the table holds 3, 5 and -1, and the read brings 3 and 12: after the write `local` is 3, 5
    // and 12, then 5 is deleted, and -1 is never looked at.
    write();
    const QSet<qint64> local = ids_in(db, table);
    sqlite::Statement remove = db.prepare((QByteArray("delete from ") + table + " where id = ?1"));
    for (const qint64 id : local) {
        if (!kept.contains(id))
            remove.bind(1, id).run();
    }
}

// Shared by the read of a whole session and that of one topic. It updates on a conflict where
// "insert or replace" would delete the old row first, and with it possibly the rows that refer to
// the item.
void upsert_items(sqlite::Database &db, const QList<RoadmapItem> &items)
{
    sqlite::Statement upsert = db.prepare(
        "insert into roadmap_items (id, client_key, topic_id, title, body, item_order, estimated_minutes, is_done, "
        "created_at) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) on conflict (id) do update set "
        "client_key = excluded.client_key, topic_id = excluded.topic_id, title = excluded.title, "
        "body = excluded.body, item_order = excluded.item_order, estimated_minutes = excluded.estimated_minutes, "
        "is_done = excluded.is_done, created_at = excluded.created_at");
    // One prepared statement serves the whole list. Each round binds all nine parameters anew, so
    // no value is left over from the item before.
    for (const RoadmapItem &item : items) {
        upsert.bind(1, item.id.value_or(0))
            .bind(2, item.client_key)
            .bind(3, item.topic_id)
            .bind(4, item.title)
            .bind(5, item.body)
            .bind(6, item.item_order)
            .bind(7, item.estimated_minutes)
            .bind(8, item.is_done)
            .bind(9, item.created_at);
        upsert.run();
    }
}

void read_reviews(sqlite::Database &db, SessionData &data)
{
    // A review state is found by its item and may have no id yet, hence the order by item_id: the
    // backend's items first, then the device's, as in 4, 9, -1, -2.
    sqlite::Statement states = db.prepare("select item_id, id, state, stability, difficulty, due, last_review, reps, "
                                          "lapses from review_states order by item_id < 0, abs(item_id)");
    while (states.step()) {
        ReviewState review;
        review.item_id = states.integer(0);
        review.id = states.optional_integer(1);
        review.state = static_cast<int>(states.integer(2));
        review.stability = states.real(3);
        review.difficulty = states.real(4);
        review.due = review_time::parse(states.text(5));
        // The column is null when the item has no valid last review; take_backend_reviews writes
        // it that way.
        review.last_review = review_time::parse(states.optional_text(6).value_or(QString()));
        review.reps = static_cast<int>(states.integer(7));
        review.lapses = static_cast<int>(states.integer(8));
        data.reviews.append(review);
    }
    sqlite::Statement logs = db.prepare((QByteArray("select id, client_key, item_id, reviewed_at, grade, elapsed_days, "
                                                    "scheduled_days from review_logs order by ") +
                                         ID_ORDER));
    while (logs.step()) {
        ReviewLog log;
        log.id = logs.integer(0);
        log.client_key = logs.optional_text(1);
        log.item_id = logs.integer(2);
        log.reviewed_at = review_time::parse(logs.text(3));
        log.grade = static_cast<int>(logs.integer(4));
        log.elapsed_days = static_cast<int>(logs.integer(5));
        log.scheduled_days = static_cast<int>(logs.integer(6));
        data.review_logs.append(log);
    }
}

void take_backend_reviews(sqlite::Database &db, const SessionData &data)
{
    // States are named by their item: replaced as a whole, as the budgets are.
    db.exec("delete from review_states where item_id > 0");
    // States of items added on the device have a negative item_id and are still there after the
    // delete above. An invalid last_review is bound as null rather than as formatted text.
    sqlite::Statement state =
        db.prepare("insert or replace into review_states (item_id, id, state, stability, difficulty, due, "
                   "last_review, reps, lapses) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const ReviewState &row : data.reviews) {
        state.bind(1, row.item_id)
            .bind(2, row.id)
            .bind(3, row.state)
            .bind(4, row.stability)
            .bind(5, row.difficulty)
            .bind(6, review_time::format(row.due))
            .bind(7, row.last_review.isValid() ? std::optional<QString>(review_time::format(row.last_review))
                                               : std::nullopt)
            .bind(8, row.reps)
            .bind(9, row.lapses);
        state.run();
    }
    // Logs have ids of their own, so unlike the states they are updated in place, and put_rows
    // deletes those the backend no longer lists.
    QSet<qint64> kept;
    for (const ReviewLog &log : data.review_logs)
        kept.insert(log.id.value_or(0));
    put_rows(db, "review_logs", kept, [&] {
        sqlite::Statement upsert = db.prepare(
            "insert into review_logs (id, client_key, item_id, reviewed_at, grade, elapsed_days, scheduled_days) "
            "values (?1, ?2, ?3, ?4, ?5, ?6, ?7) on conflict (id) do update set client_key = excluded.client_key, "
            "item_id = excluded.item_id, reviewed_at = excluded.reviewed_at, grade = excluded.grade, "
            "elapsed_days = excluded.elapsed_days, scheduled_days = excluded.scheduled_days");
        for (const ReviewLog &log : data.review_logs) {
            upsert.bind(1, log.id.value_or(0))
                .bind(2, log.client_key)
                .bind(3, log.item_id)
                .bind(4, review_time::format(log.reviewed_at))
                .bind(5, log.grade)
                .bind(6, log.elapsed_days)
                .bind(7, log.scheduled_days);
            upsert.run();
        }
    });
}

} // namespace

// Builds a whole SessionData from the tables. The number given to each getter is the column's
// place in the select list, so a column added in the middle shifts all numbers after it. The
// answer attempts are not part of the result; attempts_of reads them for one item.
SessionData read(sqlite::Database &db, const QString &user_id)
{
    SessionData data;
    data.user.id = user_id;
    sqlite::Statement user =
        db.prepare("select email, name, country, last_sync_at, last_sync_device from users where id = ?1");
    user.bind(1, user_id);
    // Before the user's row is first stored, `data.user` has its id and nothing else from here.
    if (user.step()) {
        data.user.email = user.text(0);
        data.user.name = user.text(1);
        data.user.country = user.optional_text(2);
        data.user.last_sync_at = user.optional_text(3);
        data.user.last_sync_device = user.optional_text(4);
    }

    // ID_ORDER sorts by "id < 0" first, which is 0 for the backend's rows and 1 for the device's.
    // Ids 8, -2, 3, -1 come out as 3, 8, -1, -2.
    sqlite::Statement topics = db.prepare(
        (QByteArray("select id, client_key, name, description, color, category, created_at from topics order by ") +
         ID_ORDER));
    while (topics.step()) {
        Topic topic;
        topic.id = topics.integer(0);
        topic.client_key = topics.optional_text(1);
        topic.name = topics.text(2);
        topic.description = topics.text(3);
        topic.color = topics.text(4);
        topic.category = topics.optional_text(5);
        topic.created_at = topics.text(6);
        data.topics.append(topic);
    }

    // Items go by their position, not by age. Where two share a position the lower id comes first,
    // so a row added on the device stands before one of the backend's.
    sqlite::Statement items = db.prepare("select id, client_key, topic_id, title, body, item_order, estimated_minutes, "
                                         "is_done, created_at from roadmap_items order by item_order, id");
    while (items.step()) {
        RoadmapItem item;
        item.id = items.integer(0);
        item.client_key = items.optional_text(1);
        item.topic_id = items.integer(2);
        item.title = items.text(3);
        item.body = items.text(4);
        item.item_order = static_cast<int>(items.integer(5));
        item.estimated_minutes = static_cast<int>(items.integer(6));
        item.is_done = items.integer(7) != 0;
        item.created_at = items.text(8);
        data.items.append(item);
    }

    sqlite::Statement settings =
        db.prepare("select id, enabled, start_time, end_time, count, days_of_week, start_date, "
                   "end_date from reminder_settings where user_id = ?1");
    settings.bind(1, user_id);
    // Without a row, reminder_settings stays unset, which is how a user who has none is told from
    // one whose reminders are switched off.
    if (settings.step()) {
        ReminderSettings row;
        row.id = settings.optional_integer(0);
        row.enabled = settings.integer(1) != 0;
        row.start_time = settings.text(2);
        row.end_time = settings.text(3);
        row.count = static_cast<int>(settings.integer(4));
        row.days_of_week = static_cast<int>(settings.integer(5));
        row.start_date = settings.optional_text(6);
        row.end_date = settings.optional_text(7);
        data.reminder_settings = row;
    }

    sqlite::Statement tips = db.prepare("select tip_id from dismissed_tips where user_id = ?1");
    tips.bind(1, user_id);
    while (tips.step())
        data.dismissed_tip_ids.insert(tips.text(0));

    // Schedules that have no backend id yet come last, ordered among themselves by topic.
    sqlite::Statement schedules = db.prepare("select topic_id, id, minutes_per_day, notify_time, start_date "
                                             "from daily_schedules order by id is null, id, topic_id");
    while (schedules.step()) {
        DailySchedule schedule;
        schedule.topic_id = schedules.integer(0);
        schedule.id = schedules.optional_integer(1);
        schedule.minutes_per_day = static_cast<int>(schedules.integer(2));
        schedule.notify_time = schedules.text(3);
        schedule.start_date = schedules.optional_text(4);
        data.schedules.append(schedule);
    }

    sqlite::Statement progress =
        db.prepare((QByteArray("select id, client_key, item_id, date_read from progress order by ") + ID_ORDER));
    // Progress is filled by position, so the arguments follow the order of its fields and not that
    // of the select list. The StudySession below works the same way.
    while (progress.step())
        data.progress.append(
            Progress{progress.integer(2), progress.text(3), progress.integer(0), progress.optional_text(1)});
    sqlite::Statement sessions = db.prepare(
        (QByteArray("select id, client_key, item_id, started_at, minutes, pomodoro from study_sessions order by ") +
         ID_ORDER));
    while (sessions.step())
        data.sessions.append(StudySession{sessions.integer(2), sessions.text(3), static_cast<int>(sessions.integer(4)),
                                          sessions.integer(5) != 0, sessions.integer(0), sessions.optional_text(1)});
    data.tasks = tasks(db);
    read_reviews(db, data);
    return data;
}

QList<ComprehensionTask> tasks(sqlite::Database &db)
{
    QList<ComprehensionTask> result;
    // Covers the tasks of every item, and read() uses it too, so both give the same order.
    sqlite::Statement query = db.prepare(
        (QByteArray("select id, client_key, item_id, body, task_type, created_at from comprehension_tasks order by ") +
         ID_ORDER));
    while (query.step()) {
        ComprehensionTask task;
        task.id = query.integer(0);
        task.client_key = query.optional_text(1);
        task.item_id = query.integer(2);
        task.body = query.text(3);
        task.task_type = query.text(4);
        task.created_at = query.text(5);
        result.append(task);
    }
    return result;
}

QList<AnswerAttempt> attempts_of(sqlite::Database &db, qint64 item_id)
{
    QList<AnswerAttempt> result;
    // Latest first by the stored attempted_at; for equal times the higher id comes first, which
    // keeps the order stable between calls.
    sqlite::Statement query = db.prepare("select id, item_id, task_type, task, answer, feedback, grade, attempted_at "
                                         "from answer_attempts where item_id = ? order by attempted_at desc, id desc");
    query.bind(1, item_id);
    while (query.step()) {
        AnswerAttempt attempt;
        attempt.id = query.integer(0);
        attempt.item_id = query.integer(1);
        attempt.task_type = query.text(2);
        attempt.task = query.text(3);
        attempt.answer = query.text(4);
        attempt.feedback = query.text(5);
        // A null grade leaves the field unset, so that an ungraded attempt is not taken for a
        // grade of 0.
        if (const std::optional<qint64> grade = query.optional_integer(6))
            attempt.grade = int(*grade);
        attempt.attempted_at = query.text(7);
        result.append(attempt);
    }
    return result;
}

// Makes the tables match one complete read of the backend. An empty list in `data` means that the
// backend has no such rows, and the local ones with positive ids go, so a partial read must not be
// passed. Topics are written before items, and items before the rows that refer to them.
// `data.tasks` is not written here: tasks are stored through put_tasks.
void take_backend_rows(sqlite::Database &db, const QString &user_id, const SessionData &data)
{
    {
        // Stored under the `user_id` argument, the same one read() looks for, and not under
        // data.user.id.
        sqlite::Statement user = db.prepare("insert or replace into users (id, email, name, country, last_sync_at, "
                                            "last_sync_device) values (?1, ?2, ?3, ?4, ?5, ?6)");
        user.bind(1, user_id)
            .bind(2, data.user.email)
            .bind(3, data.user.name)
            .bind(4, data.user.country)
            .bind(5, data.user.last_sync_at)
            .bind(6, data.user.last_sync_device);
        user.run();
    }

    // Collects the ids the read brought, for put_rows to tell which local rows are gone. The same
    // set is cleared and filled again for each table below.
    QSet<qint64> kept;
    for (const Topic &topic : data.topics)
        kept.insert(topic.id.value_or(0));
    put_rows(db, "topics", kept, [&] {
        sqlite::Statement upsert = db.prepare(
            "insert into topics (id, client_key, name, description, color, category, created_at) "
            "values (?1, ?2, ?3, ?4, ?5, ?6, ?7) on conflict (id) do update set client_key = excluded.client_key, "
            "name = excluded.name, description = excluded.description, color = excluded.color, "
            "category = excluded.category, created_at = excluded.created_at");
        for (const Topic &topic : data.topics) {
            upsert.bind(1, topic.id.value_or(0))
                .bind(2, topic.client_key)
                .bind(3, topic.name)
                .bind(4, topic.description)
                .bind(5, topic.color)
                .bind(6, topic.category)
                .bind(7, topic.created_at);
            upsert.run();
        }
    });

    kept.clear();
    for (const RoadmapItem &item : data.items)
        kept.insert(item.id.value_or(0));
    put_rows(db, "roadmap_items", kept, [&] { upsert_items(db, data.items); });

    kept.clear();
    for (const Progress &entry : data.progress)
        kept.insert(entry.id.value_or(0));
    put_rows(db, "progress", kept, [&] {
        sqlite::Statement upsert =
            db.prepare("insert into progress (id, client_key, item_id, date_read) values (?1, ?2, ?3, ?4) "
                       "on conflict (id) do update set client_key = excluded.client_key, item_id = excluded.item_id, "
                       "date_read = excluded.date_read");
        for (const Progress &entry : data.progress) {
            upsert.bind(1, entry.id.value_or(0))
                .bind(2, entry.client_key)
                .bind(3, entry.item_id)
                .bind(4, entry.date_read);
            upsert.run();
        }
    });

    kept.clear();
    for (const StudySession &session : data.sessions)
        kept.insert(session.id.value_or(0));
    put_rows(db, "study_sessions", kept, [&] {
        sqlite::Statement upsert = db.prepare(
            "insert into study_sessions (id, client_key, item_id, started_at, minutes, pomodoro) "
            "values (?1, ?2, ?3, ?4, ?5, ?6) on conflict (id) do update set client_key = excluded.client_key, "
            "item_id = excluded.item_id, started_at = excluded.started_at, minutes = excluded.minutes, "
            "pomodoro = excluded.pomodoro");
        for (const StudySession &session : data.sessions) {
            upsert.bind(1, session.id.value_or(0))
                .bind(2, session.client_key)
                .bind(3, session.item_id)
                .bind(4, session.started_at)
                .bind(5, session.minutes)
                .bind(6, session.pomodoro ? 1 : 0);
            upsert.run();
        }
    });

    // Rows named by their natural key are few: replaced as a whole.
    db.exec("delete from daily_schedules where topic_id > 0");
    // Schedules of topics added on the device have a negative topic_id and were left by the delete
    // above, since the backend cannot know them.
    sqlite::Statement schedule = db.prepare("insert or replace into daily_schedules (topic_id, id, minutes_per_day, "
                                            "notify_time, start_date) values (?1, ?2, ?3, ?4, ?5)");
    for (const DailySchedule &row : data.schedules) {
        schedule.bind(1, row.topic_id)
            .bind(2, row.id)
            .bind(3, row.minutes_per_day)
            .bind(4, row.notify_time)
            .bind(5, row.start_date);
        schedule.run();
    }

    // Deleted even if the read has no settings: without them, the local row must go as well.
    // Unlike the tables above, a row set on the device and not yet confirmed goes too, so the
    // caller has to apply waiting changes again afterwards.
    db.prepare("delete from reminder_settings where user_id = ?1").bind(1, user_id).run();
    if (const std::optional<ReminderSettings> &row = data.reminder_settings) {
        sqlite::Statement settings =
            db.prepare("insert into reminder_settings (user_id, id, enabled, start_time, end_time, count, "
                       "days_of_week, start_date, end_date) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        settings.bind(1, user_id)
            .bind(2, row->id)
            .bind(3, row->enabled)
            .bind(4, row->start_time)
            .bind(5, row->end_time)
            .bind(6, row->count)
            .bind(7, row->days_of_week)
            .bind(8, row->start_date)
            .bind(9, row->end_date);
        settings.run();
    }

    take_backend_reviews(db, data);

    // Replaced as a whole for this user, so a tip missing from the read is no longer dismissed
    // here.
    db.prepare("delete from dismissed_tips where user_id = ?1").bind(1, user_id).run();
    sqlite::Statement tip = db.prepare("insert or ignore into dismissed_tips (user_id, tip_id) values (?1, ?2)");
    for (const QString &tip_id : data.dismissed_tip_ids) {
        tip.bind(1, user_id).bind(2, tip_id);
        tip.run();
    }
}

// Does for one topic what put_rows does for a table. If the topic holds 4, 5 and -1 and the read
// brings 4 and 6, then 4 is updated, 6 added, 5 deleted and -1 kept. Items of other topics are not
// compared, so they cannot be deleted by mistake.
void take_items_of(sqlite::Database &db, qint64 topic_id, const QList<RoadmapItem> &items)
{
    upsert_items(db, items);
    QSet<qint64> kept;
    for (const RoadmapItem &item : items)
        kept.insert(item.id.value_or(0));
    // Gathered first and deleted after the select has ended, so that rows do not vanish under a
    // running query.
    QList<qint64> gone;
    sqlite::Statement listed = db.prepare("select id from roadmap_items where topic_id = ?1 and id > 0");
    listed.bind(1, topic_id);
    while (listed.step()) {
        if (!kept.contains(listed.integer(0)))
            gone.append(listed.integer(0));
    }
    sqlite::Statement remove = db.prepare("delete from roadmap_items where id = ?1");
    for (const qint64 id : std::as_const(gone))
        remove.bind(1, id).run();
}

// Clears the tasks of the listed items whatever the sign of their ids. Tasks written on the device
// and still waiting must therefore be in `tasks`, or be put back by the caller. A listed item with
// no entry in `tasks` ends up with none.
void put_tasks(sqlite::Database &db, const QList<qint64> &item_ids, const QList<ComprehensionTask> &tasks)
{
    sqlite::Statement clear = db.prepare("delete from comprehension_tasks where item_id = ?1");
    for (const qint64 item_id : item_ids)
        clear.bind(1, item_id).run();
    // A task whose id is already stored, perhaps under an item not listed, is replaced instead of
    // failing.
    sqlite::Statement insert =
        db.prepare("insert or replace into comprehension_tasks (id, client_key, item_id, body, task_type, created_at) "
                   "values (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const ComprehensionTask &task : tasks) {
        insert.bind(1, task.id.value_or(0))
            .bind(2, task.client_key)
            .bind(3, task.item_id)
            .bind(4, task.body)
            .bind(5, task.task_type)
            .bind(6, task.created_at);
        insert.run();
    }
}

// Deletes rows that have a negative id or, in tables named by their parent, a negative parent. The
// later statements are needed for rows added below one of the backend's, such as progress -3 on
// item 12, which no deleted topic or item takes along. Waiting inserts are gone from the tables
// afterwards until they are applied again.
void remove_added_rows(sqlite::Database &db)
{
    // Topics first: their items go with them, then what hangs off those.
    for (const char *sql :
         {"delete from topics where id < 0", "delete from roadmap_items where id < 0",
          "delete from daily_schedules where topic_id < 0", "delete from progress where id < 0",
          "delete from comprehension_tasks where id < 0", "delete from review_states where item_id < 0",
          "delete from review_logs where id < 0", "delete from study_sessions where id < 0"})
        db.exec(sql);
}

// Carries out one change on the rows and leaves the outbox alone, so it serves both a new change
// and one applied again over fresh rows. A table or column the schema lacks throws.
void apply(sqlite::Database &db, const offline::Change &change)
{
    const Table &table = table_named(change.table);
    switch (change.kind) {
    case offline::ChangeKind::Insert: {
        QJsonObject values = change.fields;
        // The row takes the device's id and its client key. The key is what later recognises it in
        // a read of the backend, where it has another id.
        if (table.has_id) {
            values.insert(QStringLiteral("id"), static_cast<double>(change.local_id));
            values.insert(QStringLiteral("client_key"), change.client_key);
        }
        // With nothing to update, an id already in use is an error, while in a table without ids
        // the row already there stays as it is.
        insert_row(db, table, values, {});
        return;
    }
    case offline::ChangeKind::Upsert: {
        // The row to insert is `fields` plus `match`, where `match` wins for a name in both. If
        // the key exists, only `fields` is written: on a table keyed by topic_id, match {topic_id:
        // 7} with fields {minutes_per_day: 30} adds a row for topic 7, or sets just
        // minutes_per_day in the existing one.
        QJsonObject values = change.fields;
        for (auto value = change.match.constBegin(); value != change.match.constEnd(); ++value)
            values.insert(value.key(), value.value());
        insert_row(db, table, values, change.fields);
        return;
    }
    case offline::ChangeKind::Update:
        // A row that is not there is no error: the statement then changes nothing. The same goes
        // for the delete below.
        update_rows(db, table, target_of(table, change), change.fields);
        return;
    case offline::ChangeKind::Delete:
        delete_rows(db, table, target_of(table, change));
        return;
    }
}

void rekey(sqlite::Database &db, const QString &table, qint64 from, qint64 to)
{
    const Table &named = table_named(table);
    // Such tables name their rows by other values, so there is no id to change.
    if (!named.has_id)
        return;
    // Moves the columns that refer to the row, as listed by the schema, before the row itself.
    // With -3 becoming 41, progress with item_id -3 gets item_id 41. A reference missing from that
    // list would keep pointing at -3.
    for (const replica_schema::Reference &reference : replica_schema::references()) {
        if (table != QLatin1String(reference.parent))
            continue;
        // "or replace" covers a unique column: if a review state for item 41 is already there, the
        // one moved from -3 takes its place instead of failing.
        db.prepare((QByteArray("update or replace ") + reference.table + " set " + reference.column + " = ?2 where " +
                    reference.column + " = ?1"))
            .bind(1, from)
            .bind(2, to)
            .run();
    }
    sqlite::Statement exists = db.prepare((QByteArray("select 1 from ") + named.name + " where id = ?1"));
    exists.bind(1, to);
    // The backend's copy may have arrived before the insert was confirmed. Both rows are then the
    // same thing, and the device's one goes.
    if (exists.step()) {
        // Its children now hang off the backend's row: nothing goes with the copy.
        db.prepare((QByteArray("delete from ") + named.name + " where id = ?1")).bind(1, from).run();
        return;
    }
    // The usual case: no row has the new id yet, so the device's row keeps its values and only
    // changes its id.
    db.prepare((QByteArray("update ") + named.name + " set id = ?2 where id = ?1")).bind(1, from).bind(2, to).run();
}

// Columns the schema lacks are dropped rather than refused, since the backend may send more than
// is kept here. The id is left out so that the values cannot rename the row. If nothing remains,
// update_rows does nothing.
void put_values(sqlite::Database &db, const QString &table, qint64 id, const QJsonObject &values)
{
    const Table &named = table_named(table);
    QJsonObject known;
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        if (value.key() != QLatin1String("id") && replica_schema::column(named, value.key()))
            known.insert(value.key(), value.value());
    }
    update_rows(db, named, {{QStringLiteral("id"), static_cast<double>(id)}}, known);
}

// Adds or updates one row as the backend holds it. Columns missing from `row` keep their stored
// value on an update. Returns false, with nothing written, when a part of the table's key is
// missing or null.
bool put_remote(sqlite::Database &db, const QString &table, const QJsonObject &row)
{
    const Table &named = table_named(table);
    QJsonObject values;
    for (auto value = row.constBegin(); value != row.constEnd(); ++value) {
        if (replica_schema::column(named, value.key()))
            values.insert(value.key(), value.value());
    }
    // What is left after the key columns are taken out is what a conflict may overwrite. For a
    // table keyed by id, {id: 7, name: "x", other: 1} with `other` unknown gives values {id, name}
    // and updated {name}.
    QJsonObject updated = values;
    for (const char *key : named.key) {
        const QJsonValue value = values.value(QLatin1String(key));
        if (value.isNull() || value.isUndefined())
            return false;
        updated.remove(QLatin1String(key));
    }
    if (updated.isEmpty()) { // a row that is nothing but its key (a dismissed tip)
        insert_row(db, named, values, {});
        return true;
    }
    insert_row(db, named, values, updated);
    return true;
}

void delete_remote(sqlite::Database &db, const QString &table, const QJsonObject &key)
{
    const Table &named = table_named(table);
    QJsonObject where;
    // Nulls are left out because "= null" would match nothing and keep the row alive. Every other
    // known column that was sent narrows the match, not just those of the key.
    for (auto value = key.constBegin(); value != key.constEnd(); ++value) {
        if (replica_schema::column(named, value.key()) && !value.value().isNull())
            where.insert(value.key(), value.value());
    }
    // Nothing usable was sent, so no row can be named; delete_rows needs at least one condition.
    if (where.isEmpty())
        return;
    delete_rows(db, named, where);
}

// Deletes the backend's rows whose key is not in `keys` and returns the keys it deleted, so that
// the caller can remember them. `keys` must be the complete list: an empty one deletes every row
// compared here.
QList<QJsonObject> keep_only(sqlite::Database &db, const QString &table, const QList<QJsonObject> &keys)
{
    const Table &named = table_named(table);
    QList<const Column *> key_columns;
    for (const char *key : named.key)
        key_columns.append(replica_schema::column(named, QLatin1String(key)));
    // A key as text, the same for a row read here and one the backend listed.
    const auto text_of = [&](const auto &value_at) {
        // The separator after each part keeps keys of several columns distinct: "a" with "bc" and
        // "ab" with "c" would otherwise both read "abc".
        QString text;
        for (qsizetype i = 0; i < key_columns.size(); ++i)
            text += value_at(i) + QChar(0x1f);
        return text;
    };
    QSet<QString> listed;
    for (const QJsonObject &key : keys) {
        listed.insert(text_of([&](qsizetype i) {
            const QJsonValue value = key.value(QLatin1String(key_columns[i]->name));
            // Both sides must give the same text for the same key. A number from JSON goes through
            // qint64, so 12.0 becomes "12", as the integer read from SQLite does below.
            return key_columns[i]->type == Type::Text ? value.toString()
                                                      : QString::number(static_cast<qint64>(value.toDouble()));
        }));
    }
    // Rows added on the device have a negative id (or hang off a row that has one).
    const QByteArray names = joined(key_columns, "%", ", ");
    QByteArray sql = "select " + names + " from " + QByteArray(named.name);
    // The test is on the first key column alone. Where that is not an integer column there is no
    // sign to go by, and all rows of the table are compared.
    if (key_columns.first()->type == Type::Integer)
        sql += " where " + QByteArray(key_columns.first()->name) + " > 0";
    sqlite::Statement held = db.prepare(sql);
    QList<QJsonObject> gone;
    while (held.step()) {
        QJsonObject key;
        for (qsizetype i = 0; i < key_columns.size(); ++i) {
            if (key_columns[i]->type == Type::Text)
                key.insert(QLatin1String(key_columns[i]->name), held.text(int(i)));
            else
                key.insert(QLatin1String(key_columns[i]->name), static_cast<double>(held.integer(int(i))));
        }
        const QString text = text_of([&](qsizetype i) {
            return key_columns[i]->type == Type::Text ? held.text(int(i)) : QString::number(held.integer(int(i)));
        });
        if (!listed.contains(text))
            gone.append(key);
    }
    // Deleted only after the loop above has read the table to its end.
    for (const QJsonObject &key : std::as_const(gone))
        delete_rows(db, named, key);
    return gone;
}

// Gives an empty string both for a table without ids and for an id that is not stored, so callers
// cannot tell the two apart.
QString key_of(sqlite::Database &db, const QString &table, qint64 id)
{
    const Table &named = table_named(table);
    if (!named.has_id)
        return {};
    sqlite::Statement query = db.prepare((QByteArray("select client_key from ") + named.name + " where id = ?1"));
    query.bind(1, id);
    return query.step() ? query.text(0) : QString();
}

qint64 lowest_id(sqlite::Database &db)
{
    // Starting at 0 means that positive minimums never count. With minimums of -2, 5 and -4 the
    // result is -4, and the next new row can take -5.
    qint64 lowest = 0;
    const auto take = [&](const QByteArray &sql) {
        sqlite::Statement query = db.prepare(sql);
        // min() over an empty table still gives one row, holding null, so a successful step alone
        // does not mean there is an id.
        if (query.step() && !query.is_null(0))
            lowest = std::min(lowest, query.integer(0));
    };
    for (const Table &table : replica_schema::tables()) {
        if (table.has_id)
            take(QByteArray("select min(id) from ") + table.name);
    }
    // Referring columns count too: one may still hold a negative id whose own row is gone, and a
    // new row given that id would wrongly inherit what refers to it.
    for (const replica_schema::Reference &reference : replica_schema::references())
        take(QByteArray("select min(") + reference.column + ") from " + reference.table);
    return lowest;
}

} // namespace replica_rows
