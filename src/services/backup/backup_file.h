#pragma once

#include "answer_attempt.h"
#include "comprehension_task.h"
#include "daily_schedule.h"
#include "reminder_settings.h"
#include "review_state.h"
#include "roadmap_item.h"
#include "study_session.h"
#include "topic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The backup file: everything a user owns, in one versioned JSON document
//
//   {"format": "trailwright-backup", "version": 1, "created_at": "...",
//    "topics": [{"name", "description", "color", "category",
//                "daily_budget": {"minutes_per_day", "notify_time", "start_date"} | null,
//                "items": [{"title", "body", "item_order", "estimated_minutes", "is_done",
//                           "tasks": [{"body", "task_type"}], "reading_log": ["yyyy-MM-dd"],
//                           "review": {"state", "stability", "difficulty", "due",
//                                      "last_review", "reps", "lapses"} | null,
//                           "review_log": [{"reviewed_at", "grade", "elapsed_days",
//                                           "scheduled_days"}],
//                           "study_sessions": [{"started_at", "minutes", "pomodoro"}]}]}],
//    "reminder_settings": {...the table's columns...} | null,
//    "dismissed_tips": ["tip id", ...]}
//
// Rows hang under what they belong to, so a file carries no ids and no reference that
// could point nowhere. Keys a reader does not know are ignored; a file of a newer version
// is refused as a whole. The reader checks each value's type; whether the values are ones
// a restore may store is backup_check.h's to say. Version 2 added an item's review state
// and grades; a file of version 1 has none, and its finished items enter review anew.
// Version 3 added the study sessions; version 4 an item's checked answers ("answers").
// An older file has none of what came after it.
namespace backup {

inline constexpr char FORMAT_NAME[] = "trailwright-backup";
inline constexpr int FORMAT_VERSION = 4;
// Larger files are refused before they are read.
inline constexpr qint64 MAX_FILE_BYTES = 50LL * 1024 * 1024;

struct ItemBackup
{
    RoadmapItem item; // ids are not used
    QList<ComprehensionTask> tasks;
    QStringList reading_log;           // the days read, yyyy-MM-dd
    std::optional<ReviewState> review; // ids and the item are not used
    QList<ReviewLog> review_log;       // oldest first; ids and the item are not used
    QList<AnswerAttempt> answers;      // oldest first; ids and the item are not used
    QList<StudySession> sessions;      // the time spent on it; ids and item ids are not used
};

struct TopicBackup
{
    Topic topic;
    QList<ItemBackup> items; // in roadmap order
    std::optional<DailySchedule> budget;
};

struct Backup
{
    QList<TopicBackup> topics;
    std::optional<ReminderSettings> reminder_settings;
    QStringList dismissed_tip_ids;
};

// How many rows of each kind a backup holds.
struct Counts
{
    int topics = 0;
    int items = 0;
    int tasks = 0;
    int budgets = 0;
    int log_entries = 0;
    int reminder_settings = 0;
    int dismissed_tips = 0;
    int sessions = 0;

    friend bool operator==(const Counts &, const Counts &) = default;
};
Counts count(const Backup &backup);

// A file that cannot be written, read or used. The text says what was wrong for the log;
// the reason is what the user is told.
class FileError : public std::runtime_error
{
public:
    enum class Reason {
        Unreadable, // missing or not readable
        TooLarge,   // over the limit, not read
        Damaged,    // not JSON, not a backup, or a value of the wrong type
        Newer,      // written by a newer version of the format
        Unwritable,
    };
    FileError(Reason reason, const QString &detail);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

QByteArray to_json(const Backup &backup);
// The whole document is checked before anything is returned. Throws FileError.
Backup from_json(const QByteArray &json);

// Writes atomically: a temporary file born owner-only (0600) beside the target, flushed
// to the disk, then renamed over it. Throws FileError (Unwritable).
void write_file(const Backup &backup, const QString &path);
// Throws FileError.
Backup read_file(const QString &path);

// The bytes of a file of at most `max_bytes` (the size is checked before reading).
// Throws FileError (Unreadable, TooLarge).
QByteArray read_limited(const QString &path, qint64 max_bytes);

} // namespace backup
