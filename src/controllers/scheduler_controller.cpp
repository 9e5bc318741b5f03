#include "controllers/scheduler_controller.h"

#include "db/repository.h"
#include "services/locale_service.h"
#include "services/notification.h"
#include "services/reminder_scheduler.h"
#include "services/scheduler.h"
#include "strings.h"

#include <exception>

SchedulerController::SchedulerController(DotsSink refresh_notification_dots_by_topic, ErrorSink on_error,
                                         QObject *parent)
    : QObject(parent),
      m_refresh_dots(std::move(refresh_notification_dots_by_topic)),
      m_on_error(std::move(on_error)),
      m_scheduler(scheduler::get_scheduler())
{
    scheduler::start();
}

SchedulerController::~SchedulerController() = default;

scheduler::Scheduler &SchedulerController::scheduler() const
{
    return m_scheduler;
}

void SchedulerController::pause()
{
    m_scheduler.pause();
}

void SchedulerController::resume()
{
    m_scheduler.resume();
}

void SchedulerController::start_all()
{
    refresh_reminders();
}

void SchedulerController::refresh_reminders()
{
    try {
        reminder_scheduler::start_reminder_schedule(m_scheduler);
    } catch (...) {
        // Best effort: the next sign-in or settings change registers them again.
    }
}

bool SchedulerController::update_reminder_settings(bool enabled, const QString &start_time, const QString &end_time,
                                                   int count, int days_of_week,
                                                   const std::optional<QString> &start_date,
                                                   const std::optional<QString> &end_date)
{
    try {
        const std::optional<ReminderSettings> stored = repository::upsert_reminder_settings(
            enabled, start_time, end_time, count, days_of_week, start_date, end_date);
        if (!stored)
            throw std::runtime_error("the saved reminder settings could not be read back");
        reminder_scheduler::schedule_reminders(*stored, m_scheduler);
        return true;
    } catch (...) {
        if (m_on_error)
            m_on_error(locale_service::tr(strings::ERR_REMINDER));
        return false;
    }
}

void SchedulerController::update_schedule(qint64 topic_id, int minutes_per_day)
{
    try {
        repository::upsert_schedule(topic_id, minutes_per_day);
    } catch (...) {
        if (m_on_error)
            m_on_error(locale_service::tr(strings::ERR_SCHEDULE));
    }
}

void SchedulerController::remove_schedule(qint64 topic_id)
{
    try {
        repository::delete_schedule(topic_id);
    } catch (...) {
        if (m_on_error)
            m_on_error(locale_service::tr(strings::ERR_SCHEDULE));
    }
}

void SchedulerController::refresh_notification_dots()
{
    const QList<qint64> pending_list = notification::pending_ids();
    const QSet<qint64> pending(pending_list.cbegin(), pending_list.cend());
    QSet<qint64> topics_with_dots;
    if (!pending.isEmpty()) {
        try {
            for (const Topic &topic : repository::get_all_topics()) {
                if (!topic.id)
                    continue;
                for (const RoadmapItem &item : repository::get_items_by_topic(*topic.id)) {
                    if (item.id && pending.contains(*item.id)) {
                        topics_with_dots.insert(*topic.id);
                        break;
                    }
                }
            }
        } catch (...) {
            return; // the dots stay as they were
        }
    }
    if (m_refresh_dots)
        m_refresh_dots(topics_with_dots);
}

void SchedulerController::shutdown()
{
    scheduler::shutdown();
}
