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
class SessionStore;

// What the user does to roadmap items, carried out on the session's store and the
// backend. Ticks and moves show in the store at once and are put back when the backend
// refuses them; new, edited and deleted items show once the backend has stored them.
// Every write goes through the writes lane, in the order the user made it; a refused one
// is reported once through `errors`.
class ItemActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemActions)
public:
    ItemActions(SessionStore *store, ActionErrors *errors, QObject *parent = nullptr);
    ~ItemActions() override;

    // Ticks or unticks the item. The reading log follows: a finished item is logged on the
    // user's own date, an unfinished one leaves the log. The flag decides whether the tick
    // is saved; a refused flag puts back what the backend holds, unless a later tick of
    // the item is on its way. A stored tick stops the item's reminder.
    void set_done(qint64 item_id, bool done);
    // Moves the item to where `neighbour_id` (an item of the same topic) is.
    void move(qint64 item_id, qint64 neighbour_id);
    // A new item at `order`: the items holding that place, and the ones after them up to
    // the first gap, move one place down. `stored` hears, on `context` while that lives,
    // once the store shows the new item.
    void add(qint64 topic_id, const QString &title, const QString &body, int minutes, int order,
             QObject *context = nullptr, std::function<void()> stored = {});
    void edit(qint64 item_id, const QString &title, const QString &body, int minutes);
    void remove(qint64 item_id);

    // Reads the topic's items and their tasks again into the store; a read begun before a
    // change of the user's does not replace the items. A failure is reported while
    // `still_wanted` says so. The answer goes to `context`, and with it.
    void reload_topic(qint64 topic_id, QObject *context, std::function<bool()> still_wanted = {});
    // Reads both tasks of the item (its comprehension task reaches the store) and hands
    // them to `read` on `context`; a failure is reported and `read` gets nothing.
    using TasksRead = std::function<void(const std::optional<QList<ComprehensionTask>> &tasks)>;
    void read_tasks(qint64 item_id, QObject *context, TasksRead read);
    // A comprehension task stored from the item's detail dialog: its card shows it.
    void record_task(qint64 item_id, const QString &body);

private:
    // Ticks on their way for one item, and the state the backend last confirmed.
    struct PendingDone
    {
        int writes = 0;
        bool confirmed = false;
        QList<Progress> confirmed_log;
    };

    SessionStore *m_store;
    ActionErrors *m_errors;
    QHash<qint64, PendingDone> m_pending_done;
};
