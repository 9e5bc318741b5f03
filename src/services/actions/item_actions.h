#pragma once

#include "comprehension_task.h"
#include "progress.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ActionErrors;
class ReviewActions;
class SessionOutbox;
class SessionStore;

// What the user does to roadmap items: each shows in the store at once, online or not,
// and goes to the outbox (see SessionOutbox), which sends it in the order the user made
// it; a change the backend refuses is reported there, once.
class ItemActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemActions)
public:
    ItemActions(SessionStore *store, ActionErrors *errors, SessionOutbox *outbox, QObject *parent = nullptr);
    ~ItemActions() override;

    // Where a tick takes its review settings from.
    void set_reviews(ReviewActions *reviews) { m_reviews = reviews; }

    // Ticks or unticks the item. The reading log follows: a finished item is logged on the
    // user's own date, an unfinished one leaves the log. A tick stops the item's reminder.
    // A finished item enters review as if graded Good now; an unfinished one leaves it.
    void set_done(qint64 item_id, bool done);
    // Moves the item to where `neighbour_id` (an item of the same topic) is.
    void move(qint64 item_id, qint64 neighbour_id);
    // Puts the item where `target_id` is, the items between moving one place towards the
    // item's old place; all the order values go out as one change.
    void place(qint64 item_id, qint64 target_id);
    // A new item at `order`: the items holding that place, and the ones after them up to
    // the first gap, move one place down. `stored` hears, on `context` while that lives,
    // once the store shows the new item (at once).
    void add(qint64 topic_id, const QString &title, const QString &body, int minutes, int order,
             QObject *context = nullptr, std::function<void()> stored = {});
    void edit(qint64 item_id, const QString &title, const QString &body, int minutes);
    void remove(qint64 item_id);

    // Reads the topic's items and their tasks from the backend again; the store shows them
    // under the changes still waiting. A backend out of reach leaves what the store holds;
    // another failure is reported while `still_wanted` says so. The answer goes to
    // `context`, and with it.
    void reload_topic(qint64 topic_id, QObject *context, std::function<bool()> still_wanted = {});
    // Reads both tasks of the item (its comprehension task reaches the store) and hands
    // them to `read` on `context`; out of reach, the tasks kept on this device; another
    // failure is reported and `read` gets nothing.
    using TasksRead = std::function<void(const std::optional<QList<ComprehensionTask>> &tasks)>;
    void read_tasks(qint64 item_id, QObject *context, TasksRead read);
    // A task the AI wrote for the item (a comprehension task or a practice exercise): in
    // the store at once (its card shows a comprehension task), and to the outbox.
    void add_task(qint64 item_id, const QString &body, const QString &task_type);

private:
    SessionStore *m_store;
    ActionErrors *m_errors;
    SessionOutbox *m_outbox;
    ReviewActions *m_reviews = nullptr;
};
