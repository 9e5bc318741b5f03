/*
 * Keeps two families of scheduler jobs, told apart by id prefix: reminder slots and snooze ends.
 * Registering settings drops the old slot jobs and adds new ones, whose shared body reads items
 * and topics afresh at each run and hands one item to the notification cycle. Snoozing ends such a
 * cycle, stores the snooze and adds a one-shot job that later takes the snooze back out and starts
 * the cycle again. The job bodies hold a plain pointer to the scheduler, so it must outlive them.
 */
#include "scheduling/reminder_scheduler.h"

#include "log.h"
#include "missed_reminder.h"
#include "notifications/notification.h"
#include "notifications/snoozes.h"
#include "repository.h"
#include "scheduling/scheduler.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace reminder_scheduler {

namespace {

QString job_id(int index)
{
    return QString::fromLatin1(JOB_PREFIX) + QString::number(index);
}

// Raised by catch_up_once() and lowered only when the catch-up job runs, not when it is
// registered. Atomic because job bodies run on the scheduler's worker threads.
std::atomic<bool> g_catch_up{false};

// Registered again with every registration until it has run, so a re-registration right
// after the start (the fresh settings replacing the snapshot's) keeps it.
void add_catch_up_job(const ReminderSettings &settings, scheduler::Scheduler &scheduler)
{
    if (!g_catch_up.load())
        return;
    // The second keeps the time ahead of the clock: a one-shot job whose time has already passed
    // would not be registered.
    const QDateTime at = scheduler.clock()->now().addSecs(1);
    scheduler.add_job(QString::fromLatin1(CATCH_UP_JOB), scheduler::DateTrigger{at}, [settings, sched = &scheduler] {
        // Tests and clears the flag in one step, so only one run gets through. The flag is spent
        // even when no slot turns out to matter.
        if (!g_catch_up.exchange(false))
            return;
        const std::optional<QDateTime> slot = slot_that_matters(settings, sched->clock()->now());
        if (!slot)
            return;
        qCInfo(lc_notifications, "The reminder of %s was missed while the program was not running; it is sent now",
               qUtf8Printable(slot->toString(Qt::ISODate)));
        remind_next_item(*sched);
    });
}

} // namespace

void unschedule_reminders(scheduler::Scheduler &scheduler)
{
    // The prefix also matches CATCH_UP_JOB, so a pending catch-up is removed here as well and has
    // to be added again by the next registration. Snooze jobs have another prefix and stay.
    for (const scheduler::JobInfo &job : scheduler.get_jobs()) {
        if (!job.id.startsWith(QLatin1String(JOB_PREFIX)))
            continue;
        try {
            scheduler.remove_job(job.id);
        } catch (const scheduler::JobLookupError &) {
            // A one-shot slot that ran since the list was taken: nothing to undo.
            qCInfo(lc_notifications, "The reminder job %s was already gone.", qUtf8Printable(job.id));
        }
    }
}

void unschedule_reminders()
{
    unschedule_reminders(scheduler::get_scheduler());
}

void schedule_reminders(const ReminderSettings &settings, scheduler::Scheduler &scheduler)
{
    // A save on the UI thread and the refresh after the settings dialog (a worker
    // thread) may overlap: each replaces the jobs as a whole, one after the other.
    static std::mutex registration_mutex;
    std::lock_guard lock(registration_mutex);
    // Comes before the check of `enabled`, so that switching reminders off also clears the jobs of
    // the earlier settings.
    unschedule_reminders(scheduler);
    if (!settings.enabled)
        return;
    add_catch_up_job(settings, scheduler);
    // One body serves all slots: which item it is about is decided when a slot fires, not now.
    const auto job = [sched = &scheduler] { remind_next_item(*sched); };

    // With both dates set, each slot of the period has its own date, and days_of_week plays no
    // part.
    if (settings.start_date && settings.end_date) {
        const QList<LocalDateTime> slots = compute_period_slot_datetimes(
            *settings.start_date, settings.start_time, *settings.end_date, settings.end_time, settings.count);
        // Slots already past are skipped by the scheduler.
        for (int i = 0; i < slots.size(); ++i)
            scheduler.add_job(job_id(i), scheduler::DateTrigger{slots[i].to_qdatetime()}, job);
        return;
    }

    const QString days = weekday_list(settings.days_of_week);
    if (days.isEmpty())
        return;
    const QList<Micros> slots = compute_slot_times(settings.start_time, settings.end_time, settings.count);
    // Weekdays and date bounds are the same for all slots; the loop below changes only the hour
    // and minute.
    scheduler::CronTrigger trigger;
    trigger.day_of_week = days;
    if (settings.start_date)
        trigger.start_date = parse_date(*settings.start_date);
    // The end is inclusive, so the last second of the day keeps that day's slots, even one at
    // 23:59.
    if (settings.end_date)
        trigger.end = QDateTime(parse_date(*settings.end_date), QTime(23, 59, 59), Qt::LocalTime);
    for (int i = 0; i < slots.size(); ++i) {
        // Seconds and below are dropped, not rounded: 10:42:51 fires at 10:42.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(slots[i]).count();
        // 10:42:51 is 642 whole minutes: 642 / 60 gives hour 10 and 642 % 60 gives minute 42.
        trigger.hour = int(minutes / 60);
        trigger.minute = int(minutes % 60);
        scheduler.add_job(job_id(i), trigger, job);
    }
}

void schedule_reminders(const ReminderSettings &settings)
{
    schedule_reminders(settings, scheduler::get_scheduler());
}

// Adds no job itself, so it has to be called before the schedule_reminders() that should register
// the catch-up.
void catch_up_once()
{
    g_catch_up = true;
}

void remind_next_item(scheduler::Scheduler &scheduler)
{
    const QList<RoadmapItem> items = repository::get_all_items();
    const QDateTime now = scheduler.clock()->now();
    // The first match wins, so the order in which the repository returns the items decides which
    // one is the earliest.
    const auto next = std::find_if(items.cbegin(), items.cend(), [&now](const RoadmapItem &item) {
        return !item.is_done && !(item.id && snoozes::is_snoozed(*item.id, now));
    });
    // Open items that are all snoozed end the run silently; reviews are brought only when no item
    // is open, which includes an empty list.
    if (next == items.cend() || !next->id) {
        // Today's steps all done: the slot brings what comes back for review instead.
        if (std::none_of(items.cbegin(), items.cend(), [](const RoadmapItem &item) { return !item.is_done; }))
            notification::remind_reviews();
        return;
    }
    const QList<Topic> topics = repository::get_all_topics();
    const auto topic =
        std::find_if(topics.cbegin(), topics.cend(), [&](const Topic &t) { return t.id && *t.id == next->topic_id; });
    if (topic == topics.cend())
        return;
    notification::fire_until_ack(*next->id, topic->name, next->title, notification::DEFAULT_REPEAT_MINUTES, scheduler);
}

namespace {

QString snooze_job_id(qint64 item_id)
{
    return QString::fromLatin1(SNOOZE_JOB_PREFIX) + QString::number(item_id);
}

// The body of "snooze_<id>".
void end_snooze(qint64 item_id, scheduler::Scheduler &scheduler)
{
    // forget_snoozes() clears the held snoozes, so a job already under way at that moment finds
    // nothing here and stops.
    const std::optional<snoozes::Snooze> snooze = snoozes::take(item_id);
    if (!snooze)
        return;
    // Read again because the item may have been finished or deleted during the snooze.
    const std::optional<RoadmapItem> item = repository::get_item_by_id(item_id);
    if (!item || item->is_done) {
        qCInfo(lc_notifications, "The snooze of item %lld ended; the item is done or gone",
               static_cast<long long>(item_id));
        return;
    }
    const std::optional<Topic> topic = repository::get_topic_by_id(item->topic_id);
    if (!topic)
        return;
    notification::fire_until_ack(item_id, topic->name, item->title, notification::DEFAULT_REPEAT_MINUTES, scheduler,
                                 snooze->misses);
}

void add_snooze_job(qint64 item_id, const QDateTime &until, scheduler::Scheduler &scheduler)
{
    // The id is fixed per item (item 42 has "snooze_42"), so snoozing again replaces the earlier
    // job instead of adding a second one.
    scheduler.add_job(snooze_job_id(item_id), scheduler::DateTrigger{until},
                      [item_id, sched = &scheduler] { end_snooze(item_id, *sched); });
}

} // namespace

void snooze_item(qint64 item_id, const QDateTime &until, scheduler::Scheduler &scheduler)
{
    // Without a miss count from an ended cycle, the escalation starts from 0.
    const int misses = notification::end_cycle_for_snooze(item_id, scheduler).value_or(0);
    // Stored before the job is added: a job that fired first would find no snooze and never
    // restart the reminders.
    snoozes::put(item_id, snoozes::Snooze{until, misses});
    add_snooze_job(item_id, until, scheduler);
}

void schedule_snooze_ends(scheduler::Scheduler &scheduler)
{
    const QHash<qint64, snoozes::Snooze> held = snoozes::all();
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        add_snooze_job(it.key(), it->until, scheduler);
}

void forget_snoozes(scheduler::Scheduler &scheduler)
{
    // Cleared before the jobs are removed, so one that fires during the loop has nothing to
    // restart.
    snoozes::clear();
    for (const scheduler::JobInfo &job : scheduler.get_jobs()) {
        if (!job.id.startsWith(QLatin1String(SNOOZE_JOB_PREFIX)))
            continue;
        try {
            scheduler.remove_job(job.id);
        } catch (const scheduler::JobLookupError &) {
            qCInfo(lc_notifications, "The snooze job %s was already gone.", qUtf8Printable(job.id));
        }
    }
}

} // namespace reminder_scheduler
