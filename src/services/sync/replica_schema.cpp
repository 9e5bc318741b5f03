/*
 * Lays out the device's SQLite replica twice over: as SQL text that makes the tables, indexes and
 * triggers, and as lists that describe the replicated tables, their keys, columns and references
 * to code that builds statements from names. An empty database goes through create(), an older one
 * through upgrade(), and both run the same SQL blocks for the tables added since the first format
 * and end by stamping the format number. The two descriptions are kept in step by hand, so a new
 * column belongs in the SQL, in tables() and in a step of upgrade().
 */
#include "sync/replica_schema.h"

#include "sync/sqlite_db.h"

#include <cstring>

namespace replica_schema {

namespace {

// Defaults are the backend's, so a row added on the device reads as it will be stored.
// Deleting a topic or an item takes what hangs off it, as on the backend.
constexpr char TABLES[] = R"sql(
create table meta (
  name text primary key,
  value text not null
);
create table users (
  id text primary key,
  email text not null,
  name text not null default '',
  country text,
  last_sync_at text,
  last_sync_device text
);
create table topics (
  id integer primary key,
  client_key text,
  name text not null,
  description text not null default '',
  color text not null default '#1A73E8',
  category text,
  created_at text not null default ''
);
create table roadmap_items (
  id integer primary key,
  client_key text,
  topic_id integer not null,
  title text not null,
  body text not null default '',
  item_order integer not null default 0,
  estimated_minutes integer not null default 30,
  is_done integer not null default 0,
  created_at text not null default ''
);
create index roadmap_items_topic on roadmap_items (topic_id);
create table daily_schedules (
  topic_id integer primary key,
  id integer,
  minutes_per_day integer not null default 30,
  notify_time text not null default '09:00',
  start_date text
);
create table reminder_settings (
  user_id text primary key,
  id integer,
  enabled integer not null default 0,
  start_time text not null default '09:00',
  end_time text not null default '21:00',
  count integer not null default 2,
  days_of_week integer not null default 127,
  start_date text,
  end_date text
);
create table progress (
  id integer primary key,
  client_key text,
  item_id integer not null,
  date_read text not null default ''
);
create index progress_item on progress (item_id);
create table comprehension_tasks (
  id integer primary key,
  client_key text,
  item_id integer not null,
  body text not null,
  task_type text not null default 'comprehension',
  created_at text not null default ''
);
create index comprehension_tasks_item on comprehension_tasks (item_id);
create table dismissed_tips (
  user_id text not null,
  tip_id text not null,
  primary key (user_id, tip_id)
);
-- (the review tables are made by REVIEW_TABLES below, for new and upgraded databases)
create trigger topics_delete after delete on topics begin
  delete from roadmap_items where topic_id = old.id;
  delete from daily_schedules where topic_id = old.id;
end;
create trigger roadmap_items_delete after delete on roadmap_items begin
  delete from progress where item_id = old.id;
  delete from comprehension_tasks where item_id = old.id;
end;
-- Changes waiting for the backend, in the order the user made them. unit: the changes
-- recorded together (a tick and its log entry, an import) share it and go out in one
-- request; sent: it may have reached the backend (nothing folds into it any more);
-- set_aside: the backend failed on it too often, so it is kept apart and does not hold
-- up the rest.
create table outbox (
  seq integer primary key autoincrement,
  unit integer not null default 0,
  kind text not null,
  tbl text not null,
  client_key text not null default '',
  local_id integer not null default 0,
  fields text not null default '{}',
  match text not null default '{}',
  refs text not null default '{}',
  made_at text not null,
  attempts integer not null default 0,
  sent integer not null default 0,
  set_aside integer not null default 0
);
)sql";

// A step's review state and the grades given; they go with their item, as on the backend.
// The time spent on each step (format 4), for new and upgraded databases; taking it
// again changes nothing.
constexpr char STUDY_SESSION_TABLES[] = R"sql(
create table if not exists study_sessions (
  id integer primary key,
  client_key text,
  item_id integer not null,
  started_at text not null,
  minutes integer not null default 0,
  pomodoro integer not null default 0
);
create index if not exists study_sessions_item on study_sessions (item_id);
create trigger if not exists study_sessions_of_item after delete on roadmap_items begin
  delete from study_sessions where item_id = old.id;
end;
)sql";

// Unlike the blocks for study sessions and answers, these statements have no "if not exists", so
// running them on a database that has the tables fails; they run once, from create() or from the
// step for formats below 3. The state is keyed by item_id, which allows one per item, while an
// item can have many log rows. The trigger stands apart from roadmap_items_delete because an older
// database already has that one; SQLite fires both. Deleting a topic gets here too, since
// topics_delete deletes its items.
constexpr char REVIEW_TABLES[] = R"sql(
create table review_states (
  item_id integer primary key,
  id integer,
  state integer not null default 0,
  stability real not null default 0,
  difficulty real not null default 0,
  due text not null default '',
  last_review text,
  reps integer not null default 0,
  lapses integer not null default 0
);
create table review_logs (
  id integer primary key,
  client_key text,
  item_id integer not null,
  reviewed_at text not null default '',
  grade integer not null,
  elapsed_days integer not null default 0,
  scheduled_days integer not null default 0
);
create index review_logs_item on review_logs (item_id);
create trigger roadmap_items_delete_reviews after delete on roadmap_items begin
  delete from review_states where item_id = old.id;
  delete from review_logs where item_id = old.id;
end;
)sql";

// Answers checked by the AI, from format 5 on. Safe to run on a database that has them.
constexpr char ATTEMPT_TABLES[] = R"sql(
create table if not exists answer_attempts (
  id integer primary key,
  client_key text,
  item_id integer not null,
  task_type text not null default 'comprehension',
  task text not null default '',
  answer text not null default '',
  feedback text not null default '',
  grade integer,
  attempted_at text not null default ''
);
create index if not exists answer_attempts_item on answer_attempts (item_id);
create trigger if not exists roadmap_items_delete_attempts after delete on roadmap_items begin
  delete from answer_attempts where item_id = old.id;
end;
)sql";

} // namespace

// The replicated tables with their local key, their columns and a flag that is true for exactly
// the tables with a client_key column. meta, users and outbox are left out, so table() does not
// find them. The key is not always id: daily_schedules is keyed by topic_id and review_states by
// item_id, with id as a plain column that may be null, and dismissed_tips needs user_id and tip_id
// together. Type::Flag marks columns that the SQL declares as integer, such as is_done.
const std::vector<Table> &tables()
{
    // Built on the first call and kept until the program ends, so the pointers that table() and
    // column() take from it stay valid. A table comes after the ones it refers to: topics, then
    // roadmap_items, then the tables with an item_id.
    static const std::vector<Table> all = {
        {"topics",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"name", Type::Text},
          {"description", Type::Text},
          {"color", Type::Text},
          {"category", Type::Text},
          {"created_at", Type::Text}},
         true},
        {"roadmap_items",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"topic_id", Type::Integer},
          {"title", Type::Text},
          {"body", Type::Text},
          {"item_order", Type::Integer},
          {"estimated_minutes", Type::Integer},
          {"is_done", Type::Flag},
          {"created_at", Type::Text}},
         true},
        {"daily_schedules",
         {"topic_id"},
         {{"topic_id", Type::Integer},
          {"id", Type::Integer},
          {"minutes_per_day", Type::Integer},
          {"notify_time", Type::Text},
          {"start_date", Type::Text}},
         false},
        {"reminder_settings",
         {"user_id"},
         {{"user_id", Type::Text},
          {"id", Type::Integer},
          {"enabled", Type::Flag},
          {"start_time", Type::Text},
          {"end_time", Type::Text},
          {"count", Type::Integer},
          {"days_of_week", Type::Integer},
          {"start_date", Type::Text},
          {"end_date", Type::Text}},
         false},
        {"progress",
         {"id"},
         {{"id", Type::Integer}, {"client_key", Type::Text}, {"item_id", Type::Integer}, {"date_read", Type::Text}},
         true},
        {"comprehension_tasks",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"item_id", Type::Integer},
          {"body", Type::Text},
          {"task_type", Type::Text},
          {"created_at", Type::Text}},
         true},
        {"study_sessions",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"item_id", Type::Integer},
          {"started_at", Type::Text},
          {"minutes", Type::Integer},
          {"pomodoro", Type::Flag}},
         true},
        {"dismissed_tips", {"user_id", "tip_id"}, {{"user_id", Type::Text}, {"tip_id", Type::Text}}, false},
        {"review_states",
         {"item_id"},
         {{"item_id", Type::Integer},
          {"id", Type::Integer},
          {"state", Type::Integer},
          {"stability", Type::Real},
          {"difficulty", Type::Real},
          {"due", Type::Text},
          {"last_review", Type::Text},
          {"reps", Type::Integer},
          {"lapses", Type::Integer}},
         false},
        {"review_logs",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"item_id", Type::Integer},
          {"reviewed_at", Type::Text},
          {"grade", Type::Integer},
          {"elapsed_days", Type::Integer},
          {"scheduled_days", Type::Integer}},
         true},
        {"answer_attempts",
         {"id"},
         {{"id", Type::Integer},
          {"client_key", Type::Text},
          {"item_id", Type::Integer},
          {"task_type", Type::Text},
          {"task", Type::Text},
          {"answer", Type::Text},
          {"feedback", Type::Text},
          {"grade", Type::Integer},
          {"attempted_at", Type::Text}},
         true},
    };
    return all;
}

// Looks the name up by a plain scan of the short list and returns a pointer into it, which the
// caller must not free. The comparison is exact and case-sensitive, although SQLite itself ignores
// case in table names: "topics" is found, "Topics" gives null.
const Table *table(const QString &name)
{
    for (const Table &candidate : tables()) {
        if (name == QLatin1String(candidate.name))
            return &candidate;
    }
    // Null also stands for tables that exist in the database but are not replicated, such as
    // outbox.
    return nullptr;
}

// The result points into the table passed in and lives only as long as that table does, which for
// an entry of tables() is the whole run. Null means that this table has no such column: client_key
// is found for topics but not for daily_schedules.
const Column *column(const Table &table, const QString &name)
{
    for (const Column &candidate : table.columns) {
        if (name == QLatin1String(candidate.name))
            return &candidate;
    }
    return nullptr;
}

// Each entry reads: this table, in this column, holds the id of a row of that table. The SQL
// declares no foreign keys, so SQLite will not follow an id that changes; the list tells which
// columns have to change with it. If an item goes from -3 to 41, six tables may hold -3 in
// item_id. Deletion does not use this list but the triggers, so a new reference needs an entry
// here and a delete in a trigger.
const std::vector<Reference> &references()
{
    static const std::vector<Reference> all = {
        {"roadmap_items", "topic_id", "topics"},        {"daily_schedules", "topic_id", "topics"},
        {"progress", "item_id", "roadmap_items"},       {"comprehension_tasks", "item_id", "roadmap_items"},
        {"review_states", "item_id", "roadmap_items"},  {"review_logs", "item_id", "roadmap_items"},
        {"study_sessions", "item_id", "roadmap_items"}, {"answer_attempts", "item_id", "roadmap_items"},
    };
    return all;
}

// For an empty database only, as TABLES has plain "create table" statements that fail on existing
// tables. TABLES has to run first: the other blocks put triggers on roadmap_items, and
// create_indexes() needs outbox.
void create(sqlite::Database &db)
{
    db.exec(TABLES);
    db.exec(REVIEW_TABLES);
    db.exec(STUDY_SESSION_TABLES);
    db.exec(ATTEMPT_TABLES);
    create_indexes(db);
    db.exec(("pragma user_version = " + std::to_string(FORMAT_VERSION)).c_str());
}

// Can be run again, since an index that exists is skipped. outbox_unit needs the unit column, so a
// format 1 database has to pass the first step of upgrade() before this is called.
void create_indexes(sqlite::Database &db)
{
    // Queueing a change reads the changes of its row and the inserts of the rows it
    // refers to, and takes the next unit, without reading the whole outbox.
    db.exec("create index if not exists outbox_row on outbox (tbl, local_id);"
            "create index if not exists outbox_client_key on outbox (client_key);"
            "create index if not exists outbox_unit on outbox (unit)");
}

// The conditions are separate ifs, not a chain of else, so a database runs each step above its own
// format: from 3 skips the first two and adds study sessions and answers, from 1 runs all four.
// The database must already hold the first format's tables. One that was never stamped reads as 0
// and would fail on altering an outbox that is not there; it belongs in create().
void upgrade(sqlite::Database &db, int from)
{
    // Each older format gets a step here that brings it one version up, in order.
    if (from < 2) {
        // The changes of a format without units were recorded one by one: each is a unit
        // of its own, in the order it was queued.
        db.exec("alter table outbox add column unit integer not null default 0");
        // The new column starts as 0 in every row, which would make all waiting changes one unit
        // and send them together. Copying seq, which is unique, keeps them apart and in order:
        // changes 3 and 7 become units 3 and 7.
        db.exec("update outbox set unit = seq");
    }
    if (from < 3)
        db.exec(REVIEW_TABLES);
    if (from < 4) {
        // Study sessions: a table of their own, and they go with their item.
        db.exec(STUDY_SESSION_TABLES);
    }
    if (from < 5)
        db.exec(ATTEMPT_TABLES);
    // Stamped after the steps, so the number does not claim a format whose tables are still to be
    // made.
    db.exec(("pragma user_version = " + std::to_string(FORMAT_VERSION)).c_str());
}

} // namespace replica_schema
