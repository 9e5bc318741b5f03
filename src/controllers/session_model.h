#pragma once

#include "comprehension_task.h"
#include "daily_schedule.h"
#include "progress.h"
#include "reminder_settings.h"
#include "roadmap_item.h"
#include "topic.h"
#include "user.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

struct SessionData;

// What the window knows of the signed-in user's data, shared by the controllers of one
// session: filled by the session load (or the snapshot), then kept in step with every
// write the user makes, so screens are built without asking the backend again.
// UI thread only.
class SessionModel final
{
public:
    SessionModel() = default;

    void assign(const SessionData &data);
    SessionData to_data() const;
    bool loaded() const { return m_loaded; }

    const std::optional<User> &user() const { return m_user; }
    const QList<Topic> &topics() const { return m_topics; }
    const QList<RoadmapItem> &items() const { return m_items; }
    const std::optional<ReminderSettings> &reminder_settings() const { return m_reminder_settings; }
    const QSet<QString> &dismissed_tip_ids() const { return m_dismissed_tip_ids; }
    const QList<DailySchedule> &schedules() const { return m_schedules; }
    const QList<Progress> &progress() const { return m_progress; }

    std::optional<Topic> topic(qint64 topic_id) const;
    // The topic's items ordered by item_order, then id.
    QList<RoadmapItem> items_of(qint64 topic_id) const;
    std::optional<RoadmapItem> item(qint64 item_id) const;
    // (done, total) of the topic's items.
    QPair<int, int> counts(qint64 topic_id) const;

    void set_topics(const QList<Topic> &topics);
    void put_topic(const Topic &topic);     // adds or replaces by id
    void remove_topic(qint64 topic_id);     // and its items
    void put_item(const RoadmapItem &item); // adds or replaces by id
    void remove_item(qint64 item_id);
    void set_item_done(qint64 item_id, bool done);
    void set_item_order(qint64 item_id, int order);
    void set_items_of(qint64 topic_id, const QList<RoadmapItem> &items);
    void set_reminder_settings(const std::optional<ReminderSettings> &settings) { m_reminder_settings = settings; }
    void set_dismissed_tip_ids(const QSet<QString> &ids);

    // The topic's daily time budget, if it has one.
    std::optional<DailySchedule> schedule(qint64 topic_id) const;
    void put_schedule(const DailySchedule &schedule); // adds or replaces by topic
    void remove_schedule(qint64 topic_id);
    // The reading log's entries of one item, replaced as a whole (a tick logs the item
    // once, an untick removes every entry of it).
    QList<Progress> progress_of(qint64 item_id) const;
    void set_progress_of(qint64 item_id, const QList<Progress> &entries);

    // Comprehension tasks known for items, shown on the roadmap cards.
    QHash<qint64, ComprehensionTask> tasks_of(const QList<RoadmapItem> &items) const;
    void put_tasks(const QList<qint64> &item_ids, const QHash<qint64, ComprehensionTask> &tasks);
    void put_task(const ComprehensionTask &task);
    // Whether the tasks of every one of these items have been read.
    bool has_tasks_for(const QList<RoadmapItem> &items) const;

    // Counts the writes started and the changes made in this session. A background read
    // that began before the latest of them may hold data it changed: it is not shown over it.
    quint64 begin_write() { return ++m_writes; }
    quint64 writes() const { return m_writes; }

private:
    void sort_items();

    bool m_loaded = false;
    std::optional<User> m_user;
    QList<Topic> m_topics;
    QList<RoadmapItem> m_items;
    std::optional<ReminderSettings> m_reminder_settings;
    QSet<QString> m_dismissed_tip_ids;
    QList<DailySchedule> m_schedules;
    QList<Progress> m_progress;
    QHash<qint64, ComprehensionTask> m_tasks;
    QSet<qint64> m_tasks_read; // items whose tasks were read, with or without one
    quint64 m_writes = 0;
};

// Whether two lists hold the same items with the same shown fields, in the same order.
bool same_items(const QList<RoadmapItem> &a, const QList<RoadmapItem> &b);
// Whether two lists hold the same topics with the same shown fields, in the same order.
bool same_topics(const QList<Topic> &a, const QList<Topic> &b);
