#pragma once

#include "comprehension_task.h"
#include "daily_schedule.h"
#include "progress.h"
#include "reminder_settings.h"
#include "review_state.h"
#include "roadmap_item.h"
#include "study_session.h"
#include "topic.h"
#include "user.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the home page and the sidebar show for one user: what the replica keeps between
// runs. Rows added on the device and not confirmed by the backend yet have negative ids
// and come after the others, in the order they were added.
struct SessionData
{
    User user;                // the users row (name, email, sync times)
    QList<Topic> topics;      // ordered by id
    QList<RoadmapItem> items; // all of the user's items, ordered by item_order, id
    std::optional<ReminderSettings> reminder_settings;
    QSet<QString> dismissed_tip_ids;
    QList<DailySchedule> schedules; // the daily time budgets of the user's topics, ordered by id
    QList<Progress> progress;       // the reading log of the user's items, ordered by id
    QList<StudySession> sessions;   // the time spent on the user's items, ordered by id
    // The comprehension tasks known for the items (read when a topic opens), one per item.
    QList<ComprehensionTask> tasks;
    // The review state of the steps in review (one per item, ordered by item id) and the
    // grades given, ordered by id.
    QList<ReviewState> reviews;
    QList<ReviewLog> review_logs;
};
