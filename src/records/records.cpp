/*
 * Builds records from backend rows, one mapping for each table. Required columns are read with the
 * table's name, which goes into the text of the RecordError; optional ones fall back quietly and
 * need no name. The first required column that is missing throws out of the mapping, so a caller
 * never receives a half-filled record. The mappings share no state and can run in any order.
 */
#include "records.h"

using namespace row_mapping;

Topic Topic::from_row(const QJsonObject &row)
{
    Topic topic;
    topic.id = required_int(row, "topics", "id");
    topic.name = required_text(row, "topics", "name");
    topic.description = text_or(row, "description", QString());
    topic.color = text_or(row, "color", QString::fromLatin1(DEFAULT_COLOR));
    // Kept optional rather than defaulted to empty text, so a topic without a category stays
    // distinct from one whose category is "".
    topic.category = optional_text(row, "category");
    topic.created_at = text_or(row, "created_at", QString());
    topic.client_key = optional_text(row, "client_key");
    return topic;
}

RoadmapItem RoadmapItem::from_row(const QJsonObject &row)
{
    RoadmapItem item;
    item.id = required_int(row, "roadmap_items", "id");
    item.topic_id = required_int(row, "roadmap_items", "topic_id");
    item.title = required_text(row, "roadmap_items", "title");
    item.body = text_or(row, "body", QString());
    // The helper returns 64 bits while the record holds an int, hence the narrowing cast; a row
    // without an order counts as 0.
    item.item_order = static_cast<int>(int_or(row, "item_order", 0));
    item.estimated_minutes = static_cast<int>(int_or(row, "estimated_minutes", 30));
    item.is_done = truth_or(row, "is_done", false);
    item.created_at = text_or(row, "created_at", QString());
    item.client_key = optional_text(row, "client_key");
    return item;
}

DailySchedule DailySchedule::from_row(const QJsonObject &row)
{
    DailySchedule schedule;
    schedule.id = required_int(row, "daily_schedules", "id");
    schedule.topic_id = required_int(row, "daily_schedules", "topic_id");
    // This fallback and the notify time's repeat the member defaults in the struct, so a change to
    // one has to be made in both places.
    schedule.minutes_per_day = static_cast<int>(int_or(row, "minutes_per_day", 30));
    schedule.notify_time = text_or(row, "notify_time", QStringLiteral("09:00"));
    schedule.start_date = optional_text(row, "start_date");
    return schedule;
}

ReminderSettings ReminderSettings::from_row(const QJsonObject &row)
{
    ReminderSettings settings;
    settings.id = required_int(row, "reminder_settings", "id");
    settings.enabled = truth_or(row, "enabled", false);
    settings.start_time = text_or(row, "start_time", QStringLiteral("09:00"));
    settings.end_time = text_or(row, "end_time", QStringLiteral("21:00"));
    settings.count = static_cast<int>(int_or(row, "count", 2));
    // A missing mask means every day (127 has bits 0 to 6 set), while a stored 0 is kept and means
    // no day at all.
    settings.days_of_week = static_cast<int>(int_or(row, "days_of_week", ALL_DAYS));
    settings.start_date = optional_text(row, "start_date");
    settings.end_date = optional_text(row, "end_date");
    return settings;
}

Progress Progress::from_row(const QJsonObject &row)
{
    Progress progress;
    progress.id = required_int(row, "progress", "id");
    progress.item_id = required_int(row, "progress", "item_id");
    progress.date_read = text_or(row, "date_read", QString());
    progress.client_key = optional_text(row, "client_key");
    return progress;
}

StudySession StudySession::from_row(const QJsonObject &row)
{
    StudySession session;
    session.id = required_int(row, "study_sessions", "id");
    session.item_id = required_int(row, "study_sessions", "item_id");
    // The start has no fallback, unlike the date of a reading-log entry: a session row without it
    // throws.
    session.started_at = required_text(row, "study_sessions", "started_at");
    session.minutes = static_cast<int>(int_or(row, "minutes", 0));
    session.pomodoro = truth_or(row, "pomodoro", false);
    session.client_key = optional_text(row, "client_key");
    return session;
}

ComprehensionTask ComprehensionTask::from_row(const QJsonObject &row)
{
    ComprehensionTask task;
    task.id = required_int(row, "comprehension_tasks", "id");
    task.item_id = required_int(row, "comprehension_tasks", "item_id");
    task.body = required_text(row, "comprehension_tasks", "body");
    // A row without a type is taken as a comprehension task, so it can be picked as the one shown
    // for its item.
    task.task_type = text_or(row, "task_type", QString::fromLatin1(COMPREHENSION));
    task.created_at = text_or(row, "created_at", QString());
    task.client_key = optional_text(row, "client_key");
    return task;
}

User User::from_row(const QJsonObject &row)
{
    User user;
    // The user's id is text, not a number like the ids of the other tables.
    user.id = required_text(row, "users", "id");
    user.email = required_text(row, "users", "email");
    user.name = text_or(row, "name", QString());
    user.country = optional_text(row, "country");
    user.last_sync_at = optional_text(row, "last_sync_at");
    user.last_sync_device = optional_text(row, "last_sync_device");
    return user;
}
