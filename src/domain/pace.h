#pragma once

#include "progress.h"
#include "reminder_settings.h"
#include "roadmap_item.h"
#include "study_session.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

// The arithmetic of studying at a pace: which days are study days, the minutes done on a
// day, where a topic stands against its daily budget, when it will be finished, the
// streak and what to do today. Pure: "today" is always passed in, nothing is read.
namespace pace {

// Bit 0 Monday to bit 6 Sunday, as the reminder settings store weekdays.
inline constexpr int EVERY_DAY = 127;

// The study weekdays of the reminder settings; no settings, or no weekday set, is every day.
int study_mask(const std::optional<ReminderSettings> &settings);
bool is_study_day(const QDate &day, int mask);
// Study days from `from` to `to`, both included; 0 when `to` is before `from`.
int study_days_between(const QDate &from, const QDate &to, int mask);
// The first study day on or after `day`.
QDate next_study_day(const QDate &day, int mask);

// The log's local date text (yyyy-MM-dd, or a timestamp starting with one) as a date.
QDate log_day(const QString &date_read);

// The local day a study session started on (its time stamp, or a bare date).
QDate session_day(const QString &started_at);

// Minutes done per day. A step with study sessions counts the minutes logged, each on
// the day its session started, whether it is done or not. A step without any counts its
// estimate once, when done, on the latest day it was logged (ticked, unticked and ticked
// again counts on the last day); not done, or done without a log entry, it counts
// nowhere. Sessions of steps not in `items` count nowhere.
QMap<QDate, int> minutes_by_day(const QList<RoadmapItem> &items, const QList<Progress> &log,
                                const QList<StudySession> &sessions = {});
// How many steps were done on each day (their counted day, as items_done_on).
QMap<QDate, int> steps_done_by_day(const QList<RoadmapItem> &items, const QList<Progress> &log);
// The ids of the done items whose counted day is `day` (the latest day logged; time
// spent on a step does not make it done).
QSet<qint64> items_done_on(const QList<RoadmapItem> &items, const QList<Progress> &log, const QDate &day);
int minutes_between(const QMap<QDate, int> &by_day, const QDate &from, const QDate &to);

struct Budget
{
    int minutes = 0; // per study day
    QDate start;     // the day it was set
};

enum class Status { NoBudget, OnTrack, Behind, Ahead };

struct Projection
{
    Status status = Status::NoBudget;
    int days = 0;              // behind or ahead by this many days
    int remaining_minutes = 0; // estimates of the undone items
    int days_left = 0;         // study days still needed; 0 when nothing remains
    QDate finish;              // the last of them; invalid when nothing remains
    int planned = 0;           // minutes planned from the start to today
    int done = 0;              // minutes done from the start to today

    friend bool operator==(const Projection &, const Projection &) = default;
};

// Where a topic (its items, with the minutes done per day on them) stands on `today`.
// planned = budget × study days from the start to today; ahead by N days when done −
// planned ≥ budget (N = the difference / budget, rounded down); behind alike when
// planned − done, less what is still open of today's budget, reaches a budget (today is
// owed only once it is over); else on track.
// Days left are counted from today while today's budget is not met (and today is a study
// day), else from the next study day.
Projection project(const QList<RoadmapItem> &topic_items, const QMap<QDate, int> &topic_minutes,
                   const std::optional<Budget> &budget, int mask, const QDate &today);

// Consecutive met study days back from today: a study day is met when its minutes reach
// `daily_total` (the sum of every budget). Days outside the study weekdays neither count
// nor break it; today not met yet does not break it. 0 without a budget.
int streak(const QMap<QDate, int> &minutes, int daily_total, int mask, const QDate &today);

// Today's share of one budgeted topic: the items done today, then the next undone items
// in roadmap order while they fit what is left of the budget (at least one while some is
// left, even a longer one), all in roadmap order.
QList<RoadmapItem> today_items(const QList<RoadmapItem> &topic_items, const QSet<qint64> &done_today,
                               int budget_minutes, int minutes_done_today);

// A cell's shade from 0 (nothing done) to 4 (the day's budget met, or for no budget
// two hours or more).
int shade(int minutes, int daily_total);

} // namespace pace
