#pragma once

#include "records.h"

#include <QList>
#include <QStringList>

// Writes and reads for moving data in bulk (backup, restore, checklist import).
namespace repository {

// Rows per insert request, and the most bytes of rows one request carries: well under
// the backends' cap on a request's body (8 MiB on the local backend), whatever the rows
// hold. A single row larger than that goes alone.
inline constexpr int BULK_ROWS = 1000;
inline constexpr qsizetype BULK_BYTES = 4 * 1024 * 1024;

// Each inserts in batches of at most BULK_ROWS rows and BULK_BYTES bytes, one request per
// batch, and answers with the stored rows in the order given. The rows' own ids are not
// sent; the other columns are. Topics keep their creation times when every one has one
// (a restore); otherwise the backend sets them.
QList<Topic> insert_topics(const QList<Topic> &topics);
QList<RoadmapItem> insert_items(const QList<RoadmapItem> &items);
// The same without reading the rows back.
void insert_tasks(const QList<ComprehensionTask> &tasks);
// Start days are sent only when one of the budgets has one.
void insert_schedules(const QList<DailySchedule> &schedules);
void insert_progress(const QList<Progress> &entries);
// Study sessions of the user's items (ids and keys are the server's).
void insert_study_sessions(const QList<StudySession> &sessions);
// Fails (409) when the signed-in user has reminder settings already.
ReminderSettings insert_reminder_settings(const ReminderSettings &settings);
// Dismisses every tip given in one request; ones dismissed already stay as they are.
void add_dismissed_tips(const QStringList &tip_ids);
void delete_dismissed_tips(const QStringList &tip_ids);
// Deletes the topics (their items, budgets, tasks and reading log go with them), in
// requests of IDS_PER_REQUEST ids.
void delete_topics(const QList<qint64> &topic_ids);

// The tasks of the signed-in user's items, however many, in pages of PAGE_ROWS rows in id
// order.
QList<ComprehensionTask> get_tasks_all_pages();

} // namespace repository
