/*
 * Reads and writes the signed-in user's data in the backend's tables and turns the JSON answers
 * into typed records. A typical function builds a query on db(), runs it and passes the answer to
 * a row helper; account-wide reads go page by page, and long id lists are split into shares.
 * Tables owned through a topic or a step are read by own_rows, which falls back to the parents'
 * ids where rows do not name their user. Failures reach the caller as BackendError, except that a
 * missing column leads to another query and, for some tables, a missing table to an empty result.
 * Writes to the users table that ask for the row back also tell one process-wide observer, kept
 * under a mutex.
 */
#include "repository.h"

#include "bulk_repository.h"
#include "repository_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

namespace repository {

using namespace rows;

namespace {

std::mutex observer_mutex;
std::function<void(const User &)> user_row_observer; // guarded by observer_mutex

// A users row a write answered with: the observer hears of it before the caller does.
std::optional<User> written_user(const QJsonArray &answer)
{
    // An update that matched no row has no first record, so the observer is not called and the
    // caller gets nothing.
    std::optional<User> row = first_record<User>(answer);
    if (row) {
        // The observer is copied under the lock and called after it is released. Called with the
        // lock held, an observer that sets another observer, or writes a users row itself, would
        // deadlock, since std::mutex is not recursive.
        std::function<void(const User &)> observer;
        {
            std::lock_guard lock(observer_mutex);
            observer = user_row_observer;
        }
        if (observer)
            observer(*row);
    }
    return row;
}

// A filter on a column the table lacks: 42703, "column ... does not exist".
bool lacks_column(const BackendError &error)
{
    return error.code() == QLatin1String("42703");
}

// The signed-in user's rows of a table whose rows belong to the user through a parent
// (a step, a topic). They name their user, and a read that says so is answered from the
// index on it, whatever other accounts hold. A project from before rows named their user
// has no such column: there the rows of the user's parents are read, `parent_ids()` in
// shares of IDS_PER_REQUEST (an index serves that too), merged in id order.
template <typename Record>
QList<Record> own_rows(const QString &table, const QString &parent_column,
                       const std::function<QList<qint64>()> &parent_ids)
{
    // Taken before the query, so a signed-out caller gets the error of current_user_id() and no
    // request is sent.
    const QString user_id = current_user_id();
    try {
        return filtered_pages<Record>(table,
                                      [&user_id](Query &query) { query.eq(QStringLiteral("user_id"), user_id); });
    } catch (const BackendError &error) {
        // Only the missing column leads to the slower path below. A lost connection or a refused
        // request goes on to the caller, who would otherwise wait for more requests likely to fail
        // the same way.
        if (!lacks_column(error))
            throw;
    }
    // parent_ids is a function rather than a list so that the parents are read only when this
    // point is reached; the usual path costs no request for them.
    QList<Record> rows;
    for (const QList<qint64> &share : chunks(parent_ids()))
        rows.append(all_pages<Record>(table, parent_column, id_list(share)));
    // Id order holds only within a share, so the joined list needs sorting: a first share with ids
    // 4 and 9 and a second with 2 and 7 become 2, 4, 7, 9.
    std::sort(rows.begin(), rows.end(),
              [](const Record &a, const Record &b) { return a.id.value_or(0) < b.id.value_or(0); });
    return rows;
}

// Relies on topics read from the backend carrying their id, which is dereferenced without a check.
QList<qint64> own_topic_ids()
{
    QList<qint64> ids;
    for (const Topic &topic : get_all_topics())
        ids.append(*topic.id);
    return ids;
}

// The dearer of the two parent lists: get_all_items() first reads the topics and then their items,
// so a fallback by item runs through three levels of reads.
QList<qint64> own_item_ids()
{
    QList<qint64> ids;
    for (const RoadmapItem &item : get_all_items())
        ids.append(*item.id);
    return ids;
}

} // namespace

// Throws instead of returning an empty id, so callers can put the result straight into a filter or
// a new row without testing it.
QString current_user_id()
{
    const std::optional<AuthSession> session = db().get_session();
    if (!session || session->user.id.isEmpty())
        throw BackendError(QStringLiteral("Not signed in."));
    return session->user.id;
}

// Replaces the observer before it; an empty function turns the notice off. A write on another
// thread may already have copied the old observer and can still call it after this returns, so
// what that one captures has to live long enough. The observer runs on the thread that made the
// write.
void set_user_row_observer(std::function<void(const User &)> observer)
{
    std::lock_guard lock(observer_mutex);
    user_row_observer = std::move(observer);
}

// ---------------------------------------------------------------- topics

Topic create_topic(const QString &name, const QString &description, const QString &color,
                   const std::optional<QString> &category)
{
    // The owner comes from the session and not from the caller, so a topic can only be created for
    // the account that is signed in.
    const QJsonObject row{{QStringLiteral("user_id"), current_user_id()},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("description"), description},
                          {QStringLiteral("color"), color},
                          {QStringLiteral("category"), optional_value(category)}};
    return inserted<Topic>(db().from(QStringLiteral("topics")).insert(row).execute(), "topics");
}

QList<Topic> get_all_topics()
{
    // The filter takes a list of values, hence the array around the single user id.
    return all_pages<Topic>(QStringLiteral("topics"), QStringLiteral("user_id"),
                            QJsonArray{QJsonValue(current_user_id())});
}

std::optional<Topic> get_topic_by_id(qint64 topic_id)
{
    return record<Topic>(db().from(QStringLiteral("topics"))
                             .select(QStringLiteral("*"))
                             .eq(QStringLiteral("id"), id_value(topic_id))
                             .maybe_single());
}

// Writes all four columns on each call, the category too when none is given. A caller changing one
// of them passes the current values of the others.
std::optional<Topic> update_topic(qint64 topic_id, const QString &name, const QString &description,
                                  const QString &color, const std::optional<QString> &category)
{
    // representation() asks for the changed row in the answer, which first_record then reads. If
    // no topic has this id the answer is empty and so is the result; that is not an error.
    return first_record<Topic>(db().from(QStringLiteral("topics"))
                                   .update({{QStringLiteral("name"), name},
                                            {QStringLiteral("description"), description},
                                            {QStringLiteral("color"), color},
                                            {QStringLiteral("category"), optional_value(category)}})
                                   .eq(QStringLiteral("id"), id_value(topic_id))
                                   .representation()
                                   .execute());
}

void delete_topic(qint64 topic_id)
{
    // The answer is not looked at, so the caller cannot tell a deleted topic from an id that had
    // no row.
    db().from(QStringLiteral("topics")).delete_().eq(QStringLiteral("id"), id_value(topic_id)).execute();
}

// ---------------------------------------------------------------- roadmap items

RoadmapItem create_roadmap_item(qint64 topic_id, const QString &title, const QString &body, int item_order,
                                int estimated_minutes)
{
    // item_order is stored as given; finding the next free position is up to the caller.
    const QJsonObject row{{QStringLiteral("topic_id"), id_value(topic_id)},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("item_order"), item_order},
                          {QStringLiteral("estimated_minutes"), estimated_minutes}};
    return inserted<RoadmapItem>(db().from(QStringLiteral("roadmap_items")).insert(row).execute(), "roadmap_items");
}

// Stores all titles with a single insert. Positions follow the list and start at 0 on each call,
// whatever items the topic already has: three titles get item_order 0, 1 and 2.
QList<RoadmapItem> create_roadmap_items(qint64 topic_id, const QStringList &titles)
{
    // Without titles there is nothing to insert, so no request is made.
    if (titles.isEmpty())
        return {};
    QJsonArray rows;
    for (int position = 0; position < titles.size(); ++position) {
        // The minutes come from a default-built RoadmapItem, so the default is kept in one place,
        // the record's own type.
        rows.append(QJsonObject{{QStringLiteral("topic_id"), id_value(topic_id)},
                                {QStringLiteral("title"), titles.at(position)},
                                {QStringLiteral("body"), QString()},
                                {QStringLiteral("item_order"), position},
                                {QStringLiteral("estimated_minutes"), RoadmapItem().estimated_minutes}});
    }
    QList<RoadmapItem> items = records<RoadmapItem>(db().from(QStringLiteral("roadmap_items")).insert(rows).execute());
    // Together with the sort below, this lets a caller match results to input by index: the item
    // at position i belongs to the title at position i. A short answer would shift that match
    // unnoticed, so it is an error.
    if (items.size() != titles.size())
        throw BackendError(QStringLiteral("The server did not store every new item."));
    // The answer's order is not promised.
    std::sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : *a.id < *b.id;
    });
    return items;
}

// Needs the topics first, because items are looked up by topic_id. The result follows the order of
// get_items_by_topic_ids, which is not grouped by topic.
QList<RoadmapItem> get_all_items()
{
    QList<qint64> topic_ids;
    for (const Topic &topic : get_all_topics())
        topic_ids.append(*topic.id);
    return get_items_by_topic_ids(topic_ids);
}

QList<RoadmapItem> get_items_by_topic_ids(const QList<qint64> &topic_ids)
{
    QList<RoadmapItem> items;
    for (const QList<qint64> &share : chunks(topic_ids))
        items.append(
            all_pages<RoadmapItem>(QStringLiteral("roadmap_items"), QStringLiteral("topic_id"), id_list(share)));
    // Pages come in id order; lists of items are in roadmap order.
    std::sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        // The pair compares item_order first and the id only on a tie, so (0, 12), (0, 31), (1, 5)
        // is in order. The sort runs over all topics at once: their first items come together,
        // then their second ones. Picking out one topic's items keeps them in roadmap order.
        return std::pair(a.item_order, a.id.value_or(0)) < std::pair(b.item_order, b.id.value_or(0));
    });
    return items;
}

QList<RoadmapItem> get_items_by_topic(qint64 topic_id)
{
    // Here the backend sorts, by the same two keys as get_items_by_topic_ids, so both give one
    // topic's items in the same order.
    return records<RoadmapItem>(db().from(QStringLiteral("roadmap_items"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("topic_id"), id_value(topic_id))
                                    .order(QStringLiteral("item_order"))
                                    .order(QStringLiteral("id"))
                                    .execute());
}

std::optional<RoadmapItem> get_item_by_id(qint64 item_id)
{
    return record<RoadmapItem>(db().from(QStringLiteral("roadmap_items"))
                                   .select(QStringLiteral("*"))
                                   .eq(QStringLiteral("id"), id_value(item_id))
                                   .maybe_single());
}

void update_item_done(qint64 item_id, bool is_done)
{
    // Sends the one column only, so a title or body changed elsewhere meanwhile is not overwritten
    // with an older text.
    db().from(QStringLiteral("roadmap_items"))
        .update({{QStringLiteral("is_done"), is_done}})
        .eq(QStringLiteral("id"), id_value(item_id))
        .execute();
}

// Leaves item_order and is_done alone; those have their own functions, update_item_order and
// update_item_done.
std::optional<RoadmapItem> update_roadmap_item(qint64 item_id, const QString &title, const QString &body,
                                               int estimated_minutes)
{
    return first_record<RoadmapItem>(db().from(QStringLiteral("roadmap_items"))
                                         .update({{QStringLiteral("title"), title},
                                                  {QStringLiteral("body"), body},
                                                  {QStringLiteral("estimated_minutes"), estimated_minutes}})
                                         .eq(QStringLiteral("id"), id_value(item_id))
                                         .representation()
                                         .execute());
}

// Moves this one item and does not renumber its neighbours. A swap of two items takes two calls,
// and between them both can hold the same position; readers then order them by id.
void update_item_order(qint64 item_id, int new_order)
{
    db().from(QStringLiteral("roadmap_items"))
        .update({{QStringLiteral("item_order"), new_order}})
        .eq(QStringLiteral("id"), id_value(item_id))
        .execute();
}

void delete_roadmap_item(qint64 item_id)
{
    db().from(QStringLiteral("roadmap_items")).delete_().eq(QStringLiteral("id"), id_value(item_id)).execute();
}

// ---------------------------------------------------------------- daily schedules

std::optional<DailySchedule> upsert_schedule(qint64 topic_id, int minutes_per_day, const QString &notify_time,
                                             const std::optional<QString> &start_date)
{
    // The upsert below conflicts on topic_id, so a topic has one schedule and a second call
    // changes it instead of adding another.
    QJsonObject row{{QStringLiteral("topic_id"), id_value(topic_id)},
                    {QStringLiteral("minutes_per_day"), minutes_per_day},
                    {QStringLiteral("notify_time"), notify_time}};
    // Without a start date the column is left out of the row instead of being sent empty, so an
    // upsert on an existing schedule keeps the date it has.
    if (start_date)
        row.insert(QStringLiteral("start_date"), *start_date);
    return first_record<DailySchedule>(
        db().from(QStringLiteral("daily_schedules")).upsert(row, QStringLiteral("topic_id")).execute());
}

std::optional<DailySchedule> get_schedule_by_topic(qint64 topic_id)
{
    return record<DailySchedule>(db().from(QStringLiteral("daily_schedules"))
                                     .select(QStringLiteral("*"))
                                     .eq(QStringLiteral("topic_id"), id_value(topic_id))
                                     .maybe_single());
}

QList<DailySchedule> get_all_schedules()
{
    // own_topic_ids is passed, not called: the topics are read only if the schedules lack a
    // user_id column.
    return own_rows<DailySchedule>(QStringLiteral("daily_schedules"), QStringLiteral("topic_id"), own_topic_ids);
}

void delete_schedule(qint64 topic_id)
{
    // Keyed by the topic, not by the schedule's own id, which works because a topic has at most
    // one.
    db().from(QStringLiteral("daily_schedules")).delete_().eq(QStringLiteral("topic_id"), id_value(topic_id)).execute();
}

// ---------------------------------------------------------------- reminder settings

std::optional<ReminderSettings> get_reminder_settings()
{
    const QString user_id = current_user_id();
    // Settings are one row per user, the conflict key of the upsert below, so maybe_single fits; a
    // user who never saved any gets nothing.
    return record<ReminderSettings>(db().from(QStringLiteral("reminder_settings"))
                                        .select(QStringLiteral("*"))
                                        .eq(QStringLiteral("user_id"), user_id)
                                        .maybe_single());
}

std::optional<ReminderSettings> upsert_reminder_settings(bool enabled, const QString &start_time,
                                                         const QString &end_time, int count, int days_of_week,
                                                         const std::optional<QString> &start_date,
                                                         const std::optional<QString> &end_date)
{
    // The whole row is written each time. Both dates go through optional_value even when not
    // given, unlike the start date in upsert_schedule, so a caller who wants to keep a date passes
    // it again.
    const QJsonObject row{{QStringLiteral("user_id"), current_user_id()},
                          {QStringLiteral("enabled"), enabled},
                          {QStringLiteral("start_time"), start_time},
                          {QStringLiteral("end_time"), end_time},
                          {QStringLiteral("count"), count},
                          {QStringLiteral("days_of_week"), days_of_week},
                          {QStringLiteral("start_date"), optional_value(start_date)},
                          {QStringLiteral("end_date"), optional_value(end_date)}};
    return first_record<ReminderSettings>(
        db().from(QStringLiteral("reminder_settings")).upsert(row, QStringLiteral("user_id")).execute());
}

// ---------------------------------------------------------------- reading log and tasks

Progress record_progress(qint64 item_id, const QString &date_read)
{
    QJsonObject row{{QStringLiteral("item_id"), id_value(item_id)}};
    // An empty date is left out, so that the backend fills the column in; an empty string would be
    // sent as a value and is not a date.
    if (!date_read.isEmpty())
        row.insert(QStringLiteral("date_read"), date_read);
    // A plain insert, not an upsert: reading the same item again is a further entry in the log,
    // not a change to the first.
    return inserted<Progress>(db().from(QStringLiteral("progress")).insert(row).execute(), "progress");
}

StudySession record_study_session(qint64 item_id, const QString &started_at, int minutes, bool pomodoro)
{
    const QJsonObject row{{QStringLiteral("item_id"), id_value(item_id)},
                          {QStringLiteral("started_at"), started_at},
                          {QStringLiteral("minutes"), minutes},
                          {QStringLiteral("pomodoro"), pomodoro}};
    return inserted<StudySession>(db().from(QStringLiteral("study_sessions")).insert(row).execute(), "study_sessions");
}

QList<Progress> get_progress_by_item(qint64 item_id)
{
    return records<Progress>(db().from(QStringLiteral("progress"))
                                 .select(QStringLiteral("*"))
                                 .eq(QStringLiteral("item_id"), id_value(item_id))
                                 .order(QStringLiteral("id"))
                                 .execute());
}

QList<Progress> get_all_progress()
{
    return own_rows<Progress>(QStringLiteral("progress"), QStringLiteral("item_id"), own_item_ids);
}

QList<ComprehensionTask> get_tasks_all_pages()
{
    return own_rows<ComprehensionTask>(QStringLiteral("comprehension_tasks"), QStringLiteral("item_id"), own_item_ids);
}

namespace {

// The user's rows (owned through their step) of a table a project may not have yet: none
// there.
template <typename Record>
QList<Record> own_rows_if_there(const QString &table)
{
    try {
        // A missing table is neither of own_rows' concerns: it handles only a missing column and
        // throws this on, so the error arrives here from its first query.
        return own_rows<Record>(table, QStringLiteral("item_id"), own_item_ids);
    } catch (const BackendError &error) {
        // Two codes mean the same thing: PGRST205 is PostgREST not finding the table in its schema
        // cache, 42P01 is PostgreSQL's own undefined table. Other errors must go on, or a failed
        // read would look like an account without rows.
        if (error.code() != QLatin1String("PGRST205") && error.code() != QLatin1String("42P01"))
            throw;
        return {};
    }
}

} // namespace

QList<ReviewState> get_all_review_states()
{
    return own_rows_if_there<ReviewState>(QStringLiteral("review_states"));
}

QList<ReviewLog> get_all_review_logs()
{
    return own_rows_if_there<ReviewLog>(QStringLiteral("review_logs"));
}

QList<StudySession> get_all_study_sessions()
{
    try {
        return all_pages<StudySession>(QStringLiteral("study_sessions"));
    } catch (const BackendError &error) {
        // A project not updated yet: the sessions made on this device wait in the
        // outbox, which says the project needs an update.
        if (error.code() == QLatin1String("42P01") || error.code() == QLatin1String("PGRST205"))
            return {};
        throw;
    }
}

QList<AnswerAttempt> get_all_answer_attempts()
{
    try {
        // The backend's policies limit the rows to those under the user's own steps.
        return all_pages<AnswerAttempt>(QStringLiteral("answer_attempts"));
    } catch (const BackendError &error) {
        // A project not updated yet has no answers to read.
        if (error.code() == QLatin1String("42P01") || error.code() == QLatin1String("PGRST205"))
            return {};
        throw;
    }
}

void delete_progress_by_item(qint64 item_id)
{
    // Removes the item's whole reading log, not just the latest entry.
    db().from(QStringLiteral("progress")).delete_().eq(QStringLiteral("item_id"), id_value(item_id)).execute();
}

std::optional<ComprehensionTask> get_task_by_item(qint64 item_id, const QString &task_type)
{
    return record<ComprehensionTask>(db().from(QStringLiteral("comprehension_tasks"))
                                         .select(QStringLiteral("*"))
                                         .eq(QStringLiteral("item_id"), id_value(item_id))
                                         .eq(QStringLiteral("task_type"), task_type)
                                         .maybe_single());
}

QList<ComprehensionTask> get_tasks_by_item(qint64 item_id)
{
    return records<ComprehensionTask>(db().from(QStringLiteral("comprehension_tasks"))
                                          .select(QStringLiteral("*"))
                                          .eq(QStringLiteral("item_id"), id_value(item_id))
                                          .execute());
}

QList<ComprehensionTask> get_tasks_by_item_ids(const QList<qint64> &item_ids)
{
    // In shares, so that no request's address grows past a few kilobytes however long the
    // roadmap (servers refuse or drop longer ones).
    QList<ComprehensionTask> tasks;
    // The sort after this loop is needed even though pages come ordered, because ids of different
    // shares interleave.
    for (const QList<qint64> &share : chunks(item_ids))
        tasks.append(all_pages<ComprehensionTask>(QStringLiteral("comprehension_tasks"), QStringLiteral("item_id"),
                                                  id_list(share)));
    // Oldest first: the newest of a kind wins.
    std::sort(tasks.begin(), tasks.end(), [](const ComprehensionTask &a, const ComprehensionTask &b) {
        return a.id.value_or(0) < b.id.value_or(0);
    });
    return tasks;
}

QHash<qint64, ComprehensionTask> get_comprehension_tasks_by_item_ids(const QList<qint64> &item_ids)
{
    QHash<qint64, ComprehensionTask> by_item;
    // Relies on the ascending id order of get_tasks_by_item_ids: QHash::insert replaces the value
    // under an existing key, so with tasks 3 and 8 for one item, 8 is what remains. Items without
    // a task of this type have no entry, so look them up with contains() or a default.
    for (const ComprehensionTask &task : get_tasks_by_item_ids(item_ids)) {
        if (task.task_type == QLatin1String(ComprehensionTask::COMPREHENSION))
            by_item.insert(task.item_id, task);
    }
    return by_item;
}

ComprehensionTask create_task(qint64 item_id, const QString &body, const QString &task_type)
{
    const QJsonObject row{{QStringLiteral("item_id"), id_value(item_id)},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("task_type"), task_type}};
    return inserted<ComprehensionTask>(db().from(QStringLiteral("comprehension_tasks")).insert(row).execute(),
                                       "comprehension_tasks");
}

// ---------------------------------------------------------------- users, sync and tips

std::optional<User> get_user(const QString &user_id)
{
    return record<User>(db().from(QStringLiteral("users"))
                            .select(QStringLiteral("*"))
                            .eq(QStringLiteral("id"), user_id)
                            .maybe_single());
}

// Short form for the three basic columns; the row's optional fields are not filled in here and go
// by the rule of the overload it calls.
std::optional<User> upsert_user(const QString &user_id, const QString &email, const QString &name)
{
    User row;
    row.id = user_id;
    row.email = email;
    row.name = name;
    return upsert_user(row);
}

std::optional<User> upsert_user(const User &row)
{
    QJsonObject values{
        {QStringLiteral("id"), row.id}, {QStringLiteral("email"), row.email}, {QStringLiteral("name"), row.name}};
    // The optional columns are sent only when set, so saving a name does not wipe a country or
    // sync mark already stored. It also means that this function cannot clear them.
    if (row.country)
        values.insert(QStringLiteral("country"), *row.country);
    if (row.last_sync_at)
        values.insert(QStringLiteral("last_sync_at"), *row.last_sync_at);
    if (row.last_sync_device)
        values.insert(QStringLiteral("last_sync_device"), *row.last_sync_device);
    return written_user(db().from(QStringLiteral("users")).upsert(values, QStringLiteral("id")).execute());
}

std::optional<User> update_user_country(const QString &user_id, const QString &country)
{
    // Goes through written_user, so code that watches the users row learns of the new country
    // without reading it again.
    return written_user(db().from(QStringLiteral("users"))
                            .update({{QStringLiteral("country"), country}})
                            .eq(QStringLiteral("id"), user_id)
                            .representation()
                            .execute());
}

QString utc_now_iso()
{
    using namespace std::chrono;
    // Counted in microseconds by std::chrono because QDateTime holds only milliseconds. Seconds
    // and fraction are both taken from this one reading, so they cannot fall on different sides of
    // a second.
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(micros / 1000000, Qt::UTC);
    // The fraction is padded with zeros to six digits. A remainder of 42 microseconds must become
    // .000042; unpadded, .42 would read as 420000 microseconds.
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0')) + QStringLiteral("+00:00");
}

std::optional<User> update_last_sync(const QString &user_id, const QString &device)
{
    // The time stored is this device's clock, not the server's.
    return written_user(
        db().from(QStringLiteral("users"))
            .update({{QStringLiteral("last_sync_at"), utc_now_iso()}, {QStringLiteral("last_sync_device"), device}})
            .eq(QStringLiteral("id"), user_id)
            .representation()
            .execute());
}

void add_sync_history(const QString &user_id, const QString &device, const QString &trigger)
{
    db().from(QStringLiteral("sync_history"))
        .insert(QJsonObject{{QStringLiteral("user_id"), user_id},
                            {QStringLiteral("device"), device},
                            {QStringLiteral("trigger"), trigger}})
        .minimal() // the history is written, never read back
        .execute();
}

void record_sync_event(const QString &user_id, const QString &device, const QString &trigger)
{
    // The history is written first: if that throws, last_sync_at stays as it was. The two are
    // separate requests, so a failure of the second leaves the history entry in place. The updated
    // row is not returned, but the observer has heard of it through update_last_sync.
    add_sync_history(user_id, device, trigger);
    update_last_sync(user_id, device);
}

// Asks the tables one after another whether they hold a row newer than `since`, and stops at the
// first that does. The comparison is strict, so a row stamped exactly `since` does not count.
bool has_pending_changes(const std::optional<QString> &since, const std::function<void(int)> &on_progress)
{
    const auto report = [&](int percent) {
        if (on_progress)
            on_progress(percent);
    };
    // Without a last sync there is nothing to compare with, so everything counts as pending and no
    // request is made.
    if (!since) {
        report(100);
        return true;
    }
    SupabaseClient &client = db();
    const QString user_id = current_user_id();
    // Read once before the loop, for the items' check only; the other tables are asked without it.
    const QList<qint64> topic_ids = own_topic_ids();

    struct Check
    {
        const char *table;
        const char *column;
    };
    // The order here is the order of asking. The last two tables are compared by created_at, so
    // there it is added rows that count.
    static constexpr Check checks[] = {
        {"topics", "updated_at"},          {"roadmap_items", "updated_at"},
        {"daily_schedules", "updated_at"}, {"reminder_settings", "updated_at"},
        {"progress", "created_at"},        {"comprehension_tasks", "created_at"},
    };
    // Items are asked by their topics, a share at a time; every other table by its user
    // (a project whose reading log, tasks and budgets do not name their user yet is asked
    // for those unnamed, as before).
    const auto newer_rows = [&](const QString &table, const QString &column, bool by_user) {
        const auto newer = [&](const std::function<void(Query &)> &filter) {
            Query query = client.from(table);
            // Whether a row exists is all that matters, so one id is enough however many rows are
            // newer.
            query.select(QStringLiteral("id")).gt(column, *since).limit(1);
            filter(query);
            return !query.execute().isEmpty();
        };
        if (table == QLatin1String("roadmap_items")) {
            const QList<QList<qint64>> shares = chunks(topic_ids);
            // any_of stops at the first share with a newer item, so later shares cost no request.
            return std::any_of(shares.cbegin(), shares.cend(), [&](const QList<qint64> &share) {
                return newer([&share](Query &query) { query.in(QStringLiteral("topic_id"), id_list(share)); });
            });
        }
        return newer([&](Query &query) {
            if (by_user)
                query.eq(QStringLiteral("user_id"), user_id);
        });
    };
    constexpr int total = static_cast<int>(std::size(checks));
    for (int position = 1; position <= total; ++position) {
        const Check &check = checks[position - 1];
        const QString table = QLatin1String(check.table);
        const QString column = QLatin1String(check.column);
        bool newer = false;
        if (table == QLatin1String("roadmap_items") && topic_ids.isEmpty()) {
            newer = false; // no own topic, so no own item: nothing to ask
        } else {
            try {
                // The first try names the user; only a missing column repeats the question without
                // that filter.
                newer = newer_rows(table, column, true);
            } catch (const BackendError &error) {
                if (!lacks_column(error))
                    throw;
                newer = newer_rows(table, column, false);
            }
        }
        // Whole-number percentages after each of the six tables: 16, 33, 50, 66, 83, 100. A newer
        // row ends the loop early, so if it is found in the topics the last report is 16; callers
        // should take the return value, not 100, as the end.
        report(position * 100 / total);
        if (newer)
            return true;
    }
    return false;
}

QSet<QString> get_dismissed_tip_ids()
{
    const QString user_id = current_user_id();
    QSet<QString> ids;
    const QJsonArray rows = db().from(QStringLiteral("dismissed_tips"))
                                .select(QStringLiteral("tip_id"))
                                .eq(QStringLiteral("user_id"), user_id)
                                .execute();
    for (const QJsonValue &row : rows)
        ids.insert(row.toObject().value(QLatin1String("tip_id")).toString());
    return ids;
}

void dismiss_tip(const QString &tip_id, const std::optional<QString> &user_id)
{
    // The session is asked only when no user is given, so a caller that knows the owner does not
    // depend on the current sign-in.
    const QString owner = user_id ? *user_id : current_user_id();
    // The conflict key is the pair of user and tip, so dismissing a tip twice leaves one row and
    // is no error.
    db().from(QStringLiteral("dismissed_tips"))
        .upsert(QJsonObject{{QStringLiteral("user_id"), owner}, {QStringLiteral("tip_id"), tip_id}},
                QStringLiteral("user_id,tip_id"))
        .execute();
}

// Sends the changes in one call to a function in the database and returns its outcomes as they
// came. Only their being an array is checked; reading the entries, and matching them to the
// changes, is the caller's part.
QJsonArray apply_changes(const QJsonArray &changes)
{
    const QJsonValue outcomes = db().rpc(QStringLiteral("apply_changes"), {{QStringLiteral("changes"), changes}});
    // Reported as a BackendError so that callers handle an unreadable answer where they handle a
    // failed request.
    if (!outcomes.isArray())
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    return outcomes.toArray();
}

// An empty list can mean an empty table or no such table. No order is asked for, so callers should
// test for names and not rely on their position.
QStringList get_applied_migrations()
{
    QStringList names;
    try {
        for (const QJsonValue &row :
             db().from(QStringLiteral("schema_migrations")).select(QStringLiteral("name")).execute())
            names.append(row.toObject().value(QLatin1String("name")).toString());
    } catch (const BackendError &error) {
        // PostgREST's "no such table": a project from before the list.
        if (error.code() != QLatin1String("PGRST205") && error.code() != QLatin1String("42P01"))
            throw;
    }
    return names;
}

} // namespace repository
