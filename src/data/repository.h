#pragma once

#include "records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Every read and write of backend data, over the shared client. Each call blocks on
// the calling thread and caches nothing; every failure propagates as BackendError (or
// row_mapping::RecordError for a row missing a required column). Writes answer with
// the stored row from the write itself, never with a second read. Lists of a user's own
// topics and items are filtered to the signed-in user, because the backend may let
// other users' general topics be read.
namespace repository {

// Rows per page of a read: a hosted backend may cap the rows of one answer (1000 by
// default), so lists are read in pages of this size in id order; an account below it
// pays one request per list. Ids per `in.(...)` filter: a few KB of URL, far below what
// servers and proxies accept.
inline constexpr int PAGE_ROWS = 1000;
inline constexpr int IDS_PER_REQUEST = 200;

// The signed-in user's id, from the session the client holds (no request); fails with
// "Not signed in." when there is none.
QString current_user_id();

// --- topics
Topic create_topic(const QString &name, const QString &description = {},
                   const QString &color = QString::fromLatin1(Topic::DEFAULT_COLOR),
                   const std::optional<QString> &category = std::nullopt);
QList<Topic> get_all_topics(); // own topics, ordered by id
std::optional<Topic> get_topic_by_id(qint64 topic_id);
std::optional<Topic> update_topic(qint64 topic_id, const QString &name, const QString &description,
                                  const QString &color, const std::optional<QString> &category = std::nullopt);
void delete_topic(qint64 topic_id);

// --- roadmap items (lists ordered by item_order, then id)
RoadmapItem create_roadmap_item(qint64 topic_id, const QString &title, const QString &body = {}, int item_order = 0,
                                int estimated_minutes = 30);
// Items titled in the given order, at positions 0, 1, 2, ... (with empty bodies and the
// default time), in one request; the stored items in that order. No titles: no request.
QList<RoadmapItem> create_roadmap_items(qint64 topic_id, const QStringList &titles);
QList<RoadmapItem> get_all_items(); // over all own topics: two requests, one without topics
QList<RoadmapItem> get_items_by_topic(qint64 topic_id);
// Empty list: no request; more than IDS_PER_REQUEST topics: a request per such share.
QList<RoadmapItem> get_items_by_topic_ids(const QList<qint64> &topic_ids);
std::optional<RoadmapItem> get_item_by_id(qint64 item_id);
void update_item_done(qint64 item_id, bool is_done);
std::optional<RoadmapItem> update_roadmap_item(qint64 item_id, const QString &title, const QString &body,
                                               int estimated_minutes);
void update_item_order(qint64 item_id, int new_order);
void delete_roadmap_item(qint64 item_id);

// --- daily schedules (one per topic)
// A start date given is written; left out, a stored row keeps its own (a new row gets
// null). The start date needs the backend's start_date column.
std::optional<DailySchedule> upsert_schedule(qint64 topic_id, int minutes_per_day = 30,
                                             const QString &notify_time = QStringLiteral("09:00"),
                                             const std::optional<QString> &start_date = std::nullopt);
std::optional<DailySchedule> get_schedule_by_topic(qint64 topic_id);
// The budgets of all own topics, ordered by id (the backend serves only rows of the
// signed-in user's topics).
QList<DailySchedule> get_all_schedules();
void delete_schedule(qint64 topic_id);

// --- reminder settings (one per user)
std::optional<ReminderSettings> get_reminder_settings();
// A date given as nothing is stored as null, clearing a stored range.
std::optional<ReminderSettings> upsert_reminder_settings(bool enabled, const QString &start_time,
                                                         const QString &end_time, int count, int days_of_week,
                                                         const std::optional<QString> &start_date = std::nullopt,
                                                         const std::optional<QString> &end_date = std::nullopt);

// --- reading log and tasks
Progress record_progress(qint64 item_id, const QString &date_read = {}); // empty: the server's today
QList<Progress> get_progress_by_item(qint64 item_id);
// The whole reading log of the signed-in user's items, ordered by id; one read that names
// the user (or, on a project whose log rows do not name their user, by the user's items).
QList<Progress> get_all_progress();
// Removes every entry of the item, whatever its day.
void delete_progress_by_item(qint64 item_id);
// Every study session of the signed-in user's items, ordered by id; none on a project
// that does not have the table yet.
QList<StudySession> get_all_study_sessions();
StudySession record_study_session(qint64 item_id, const QString &started_at, int minutes, bool pomodoro);

// --- review (a project without the review migration holds none: empty lists)
QList<ReviewState> get_all_review_states(); // ordered by id
QList<ReviewLog> get_all_review_logs();
QList<AnswerAttempt> get_all_answer_attempts(); // ordered by id; none before the table exists     // ordered by id
std::optional<ComprehensionTask>
get_task_by_item(qint64 item_id, const QString &task_type = QString::fromLatin1(ComprehensionTask::COMPREHENSION));
QList<ComprehensionTask> get_tasks_by_item(qint64 item_id);                    // both types, in the backend's order
QList<ComprehensionTask> get_tasks_by_item_ids(const QList<qint64> &item_ids); // empty list: no request
// Comprehension tasks only; when an item has several, the last in the answer wins.
QHash<qint64, ComprehensionTask> get_comprehension_tasks_by_item_ids(const QList<qint64> &item_ids);
ComprehensionTask create_task(qint64 item_id, const QString &body,
                              const QString &task_type = QString::fromLatin1(ComprehensionTask::COMPREHENSION));

// --- users, sync and tips
inline constexpr char DEVICE_DESKTOP[] = "Desktop";
inline constexpr char TRIGGER_MANUAL[] = "manual";
inline constexpr char TRIGGER_SIGN_IN[] = "sign_in";

// Writes of a `users` row answer with the row as stored, or nothing when no row of
// that id was changed (none yet, or another account's).
std::optional<User> get_user(const QString &user_id);
std::optional<User> upsert_user(const QString &user_id, const QString &email, const QString &name = {});
// The whole row in one write; fields given as nothing are left out, so a row that
// exists keeps its values for them.
std::optional<User> upsert_user(const User &row);
std::optional<User> update_user_country(const QString &user_id, const QString &country);
// Sets last_sync_at to now (UTC, microseconds, "+00:00") and last_sync_device.
std::optional<User> update_last_sync(const QString &user_id, const QString &device);
// One line of the sync history (never read back).
void add_sync_history(const QString &user_id, const QString &device,
                      const QString &trigger = QString::fromLatin1(TRIGGER_MANUAL));
// The history line, then the row's sync stamp.
void record_sync_event(const QString &user_id, const QString &device,
                       const QString &trigger = QString::fromLatin1(TRIGGER_MANUAL));

// Called with the stored row after every write of a `users` row made through this
// namespace, on the writing thread, so a holder of the signed-in user's row stays current
// without reading it again. One observer for the process (the authentication service's);
// it must not call back into the repository.
void set_user_row_observer(std::function<void(const User &)> observer);

// Whether any of the signed-in user's data changed after `since` (nothing = never
// synced: true at once, without a request). Reports 16, 33, 50, 66, 83, 100 after each
// table asked and stops at the first table with a newer row.
bool has_pending_changes(const std::optional<QString> &since, const std::function<void(int)> &on_progress = {});

QSet<QString> get_dismissed_tip_ids();
// Dismissing twice leaves one row. Without a user id, the signed-in user's.
void dismiss_tip(const QString &tip_id, const std::optional<QString> &user_id = std::nullopt);

// --- changes made on the device
// Applies queued changes in the order given, in one request (the backend's
// apply_changes): one outcome per change tried, in that order.
QJsonArray apply_changes(const QJsonArray &changes);
// The migrations the project has applied; empty for one that keeps no list of them (it
// has none of the migrations from 0004_client_keys on).
QStringList get_applied_migrations();

// The current UTC time as the backend stores sync times: 2026-03-01T08:15:30.123456+00:00.
QString utc_now_iso();

} // namespace repository
