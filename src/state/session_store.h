#pragma once

#include "comprehension_task.h"
#include "daily_schedule.h"
#include "progress.h"
#include "reminder_settings.h"
#include "roadmap_item.h"
#include "session_data.h"
#include "study_session.h"
#include "topic.h"
#include "user.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// The signed-in user's data for one session, and the one place the screens read it from.
// It is filled from the replica, then changed by the actions as the user works (and by
// what the backend sends back). Every change is signalled, and only when something really
// changed, as finely as a screen redraws: a tick signals its item (and so its topic),
// never every topic. UI thread only.
class SessionStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionStore)
public:
    explicit SessionStore(QObject *parent = nullptr);
    ~SessionStore() override;

    // Takes what the snapshot or a load holds, signalling what differs from what was held.
    void assign(const SessionData &data);
    SessionData to_data() const;
    // Filled at least once: before that, empty lists mean "not read yet", not "none".
    bool loaded() const { return m_loaded; }

    const std::optional<User> &user() const { return m_user; }
    const QList<Topic> &topics() const { return m_topics; }
    // Every item, ordered by item_order, then id.
    const QList<RoadmapItem> &items() const { return m_items; }
    const std::optional<ReminderSettings> &reminder_settings() const { return m_reminder_settings; }
    const QSet<QString> &dismissed_tip_ids() const { return m_dismissed_tip_ids; }
    const QList<DailySchedule> &schedules() const { return m_schedules; }
    const QList<Progress> &progress() const { return m_progress; }
    const QList<StudySession> &sessions() const { return m_sessions; }
    // The review state of each step in review, by item id.
    const QHash<qint64, ReviewState> &reviews() const { return m_reviews; }
    std::optional<ReviewState> review(qint64 item_id) const;
    // The grades given, oldest first.
    const QList<ReviewLog> &review_logs() const { return m_review_logs; }

    std::optional<Topic> topic(qint64 topic_id) const;
    // The topic's items ordered by item_order, then id.
    QList<RoadmapItem> items_of(qint64 topic_id) const;
    std::optional<RoadmapItem> item(qint64 item_id) const;
    // (done, total) of the topic's items.
    QPair<int, int> counts(qint64 topic_id) const;
    // The topic's daily time budget, if it has one.
    std::optional<DailySchedule> schedule(qint64 topic_id) const;
    // The reading log's entries of one item.
    QList<Progress> progress_of(qint64 item_id) const;
    // The study sessions of one item, ordered by id.
    QList<StudySession> sessions_of(qint64 item_id) const;
    // The comprehension tasks known for these items, shown on the roadmap cards.
    QHash<qint64, ComprehensionTask> tasks_of(const QList<RoadmapItem> &items) const;

    void put_topic(const Topic &topic);     // adds or replaces by id
    void remove_topic(qint64 topic_id);     // with its items, their log and its budget
    void put_item(const RoadmapItem &item); // adds or replaces by id
    void put_items(const QList<RoadmapItem> &items);
    void remove_item(qint64 item_id); // with its log and task
    void set_item_done(qint64 item_id, bool done);
    // New item_order values by item id, applied together.
    void set_item_orders(const QHash<qint64, int> &orders);
    // The topic's items as a read of them found them.
    void set_items_of(qint64 topic_id, const QList<RoadmapItem> &items);
    // The comprehension tasks read for these items (an item without an entry has none).
    void put_tasks(const QList<qint64> &item_ids, const QHash<qint64, ComprehensionTask> &tasks);
    void put_task(const ComprehensionTask &task);     // a comprehension task stored for its item
    void put_schedule(const DailySchedule &schedule); // adds or replaces by topic
    void remove_schedule(qint64 topic_id);
    // The item's reading-log entries, replaced as a whole.
    void set_progress_of(qint64 item_id, const QList<Progress> &entries);
    void put_session(const StudySession &session); // adds or replaces by id
    void remove_session(qint64 session_id);
    void set_reminder_settings(const std::optional<ReminderSettings> &settings);
    void set_dismissed_tip_ids(const QSet<QString> &ids);
    // The step's review state, replaced as a whole; nothing takes it out of review.
    void set_review(qint64 item_id, const std::optional<ReviewState> &review);
    void put_reviews(const QList<ReviewState> &reviews); // adds or replaces by item, signalled once
    void add_review_log(const ReviewLog &log);
    void remove_review_log(qint64 log_id);

    // A row added on the device got the backend's id: the row, and everything that refers
    // to it, take the new one. Not a change of the user's (the generation stays).
    void rekey_topic(qint64 from, qint64 to);
    void rekey_item(qint64 from, qint64 to);
    void rekey_progress(qint64 from, qint64 to);
    void rekey_session(qint64 from, qint64 to);
    void rekey_review_log(qint64 from, qint64 to);
    qint64 live_review_log_id(qint64 id) const { return m_review_log_rekeys.value(id, id); }
    // The id a topic or an item has now: a temporary id given way to the backend's is
    // followed, any other comes back as it is. For whoever held on to an id meanwhile.
    qint64 live_topic_id(qint64 id) const { return m_topic_rekeys.value(id, id); }
    qint64 live_item_id(qint64 id) const { return m_item_rekeys.value(id, id); }

    // Counts the changes made in this session and the writes started. A background read
    // that began at an older generation may hold data a change since made stale: it is
    // not taken over it.
    quint64 generation() const { return m_generation; }
    // A write is starting whose change shows only once stored (a new item or topic): reads
    // already on their way become stale all the same.
    quint64 begin_write() { return ++m_generation; }

Q_SIGNALS:
    // A topic was added, removed or changed (name, colour, ...).
    void topics_changed();
    // The topic's items changed as a list: added, removed, moved, read again, or their tasks.
    void items_changed(qint64 topic_id);
    // One item changed in its place (done, title, minutes); its topic's list did not.
    void item_changed(qint64 topic_id, qint64 item_id);
    void budgets_changed();
    void reading_log_changed();
    // A study session was added, edited or removed (or went with its item).
    void sessions_changed();
    void reminder_settings_changed();
    void dismissed_tips_changed();
    // A step entered or left review, or was graded (its state or the grades given changed).
    void reviews_changed();
    // The first fill: empty lists now mean "none".
    void filled();
    // After any of the above, once per change.
    void changed();
    // A row's temporary id gave way to the backend's: whoever holds the old one (the
    // selected topic, an open dialog) takes the new one. Sent before the lists it changes.
    void topic_rekeyed(qint64 from, qint64 to);
    void item_rekeyed(qint64 from, qint64 to);

private:
    void sort_items();
    // A change was made: the generation moves on and `changed` follows.
    void touch();

    bool m_loaded = false;
    std::optional<User> m_user;
    QList<Topic> m_topics;
    QList<RoadmapItem> m_items;
    std::optional<ReminderSettings> m_reminder_settings;
    QSet<QString> m_dismissed_tip_ids;
    QList<DailySchedule> m_schedules;
    QList<Progress> m_progress;
    QList<StudySession> m_sessions;
    QHash<qint64, ComprehensionTask> m_tasks; // by item id
    QHash<qint64, ReviewState> m_reviews;     // by item id
    QList<ReviewLog> m_review_logs;
    QHash<qint64, qint64> m_topic_rekeys; // temporary id -> the backend's
    QHash<qint64, qint64> m_item_rekeys;
    QHash<qint64, qint64> m_review_log_rekeys;
    quint64 m_generation = 0;
};
