#include "actions/item_actions.h"

#include "actions/action_errors.h"
#include "async/async_task.h"
#include "item_order.h"
#include "log.h"
#include "notifications/notification.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "session_store.h"
#include "string_keys.h"

#include <QDate>
#include <QPointer>

#include <exception>
#include <vector>

namespace {

// The order values of the writes: the new ones, or the old ones to put them back.
QHash<qint64, int> orders_of(const QList<item_order::Write> &writes, bool old)
{
    QHash<qint64, int> orders;
    for (const item_order::Write &write : writes)
        orders.insert(write.id, old ? write.old_order : write.new_order);
    return orders;
}

// Writes the old values back after a failed change. Best effort: the report follows anyway.
void write_back(const QList<item_order::Write> &written)
{
    for (const item_order::Write &write : item_order::put_back(written)) {
        try {
            repository::update_item_order(write.id, write.new_order);
        } catch (const std::exception &error) {
            // Two items may now share a place until the next move.
            qCWarning(lc_db, "Putting item %lld back in place %d failed: %s", static_cast<long long>(write.id),
                      write.new_order, error.what());
        }
    }
}

QList<qint64> ids_of(const QList<RoadmapItem> &items)
{
    QList<qint64> ids;
    for (const RoadmapItem &item : items) {
        if (item.id)
            ids.append(*item.id);
    }
    return ids;
}

} // namespace

ItemActions::ItemActions(SessionStore *store, ActionErrors *errors, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors)
{}

ItemActions::~ItemActions() = default;

void ItemActions::set_done(qint64 item_id, bool done)
{
    const std::optional<RoadmapItem> known = m_store->item(item_id);
    PendingDone &pending = m_pending_done[item_id];
    if (pending.writes == 0) {
        pending.confirmed = known ? known->is_done : !done;
        pending.confirmed_log = m_store->progress_of(item_id);
    }
    ++pending.writes;
    // The backend's default day is UTC's: the entry carries the user's own date.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    m_store->set_item_done(item_id, done);
    m_store->set_progress_of(item_id, done ? QList<Progress>{{item_id, today, std::nullopt, std::nullopt}} : QList<Progress>{});

    struct Stored
    {
        bool logged = false;
        std::optional<Progress> entry;
    };
    async::write(
        this,
        [item_id, done, today] {
            Stored stored;
            // One round trip: the flag and the log are written side by side. Only the flag
            // decides whether the tick is saved; a log write that fails is put back alone.
            async::together({
                [item_id, done] { repository::update_item_done(item_id, done); },
                [item_id, done, today, &stored] {
                    try {
                        if (done)
                            stored.entry = repository::record_progress(item_id, today);
                        else
                            repository::delete_progress_by_item(item_id);
                        stored.logged = true;
                    } catch (...) {
                        qCWarning(lc_db, "The reading log of item %lld could not be written: %s",
                                  static_cast<long long>(item_id), logging::what().constData());
                    }
                },
            });
            return stored;
        },
        [this, item_id, done](const Stored &stored) {
            PendingDone &entry = m_pending_done[item_id];
            entry.confirmed = done;
            if (stored.logged)
                entry.confirmed_log = stored.entry ? QList<Progress>{*stored.entry} : QList<Progress>{};
            if (--entry.writes == 0) {
                m_store->set_progress_of(item_id, entry.confirmed_log);
                m_pending_done.remove(item_id);
            }
            if (done)
                notification::acknowledge(item_id, scheduler::get_scheduler());
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be marked: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            PendingDone &entry = m_pending_done[item_id];
            if (--entry.writes == 0) {
                // Back to what the backend still holds, so a failed save never looks saved.
                const bool stored = entry.confirmed;
                const QList<Progress> log = entry.confirmed_log;
                m_pending_done.remove(item_id);
                m_store->set_progress_of(item_id, log);
                m_store->set_item_done(item_id, stored);
            }
            m_errors->report(strings::ERR_SAVE_ITEM);
        });
}

void ItemActions::move(qint64 item_id, qint64 neighbour_id)
{
    const std::optional<RoadmapItem> moved = m_store->item(item_id);
    if (!moved || item_id == neighbour_id)
        return;
    const QList<RoadmapItem> items = m_store->items_of(moved->topic_id);
    const QList<qint64> ids = ids_of(items);
    const qsizetype i = ids.indexOf(item_id);
    const qsizetype j = ids.indexOf(neighbour_id);
    if (i < 0 || j < 0)
        return;

    // The new order shows at once; the writes go out side by side.
    const QList<item_order::Write> writes = item_order::plan_move(items, i, j);
    m_store->set_item_orders(orders_of(writes, false));
    const qint64 topic_id = moved->topic_id;
    async::write(
        this,
        [writes] {
            std::vector<char> stored(static_cast<std::size_t>(writes.size()), 0);
            std::vector<std::function<void()>> pieces;
            for (qsizetype w = 0; w < writes.size(); ++w) {
                pieces.push_back([&writes, &stored, w] {
                    repository::update_item_order(writes[w].id, writes[w].new_order);
                    stored[static_cast<std::size_t>(w)] = 1;
                });
            }
            try {
                async::together(pieces);
            } catch (...) {
                // Put back what was written, so no two items are left sharing a value
                // they did not share before.
                QList<item_order::Write> written;
                for (qsizetype w = 0; w < writes.size(); ++w) {
                    if (stored[static_cast<std::size_t>(w)])
                        written.append(writes[w]);
                }
                write_back(written);
                throw;
            }
        },
        [] {},
        [this, writes, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "The new order of topic %lld's items could not be saved: %s",
                      static_cast<long long>(topic_id), logging::what(error).constData());
            m_store->set_item_orders(orders_of(writes, true));
            m_errors->report(strings::ERR_SAVE_ITEM);
        });
}

void ItemActions::add(qint64 topic_id, const QString &title, const QString &body, int minutes, int order,
                      QObject *context, std::function<void()> stored)
{
    QPointer<QObject> listener(context);
    const QList<item_order::Write> shifts = item_order::plan_insert(m_store->items_of(topic_id), order);
    m_store->begin_write();
    async::write(
        this,
        [topic_id, title, body, minutes, order, shifts] {
            qsizetype stored = 0;
            try {
                for (; stored < shifts.size(); ++stored)
                    repository::update_item_order(shifts[stored].id, shifts[stored].new_order);
                return repository::create_roadmap_item(topic_id, title, body, order, minutes);
            } catch (...) {
                write_back(shifts.mid(0, stored));
                throw;
            }
        },
        [this, shifts, listener, stored](const RoadmapItem &created) {
            // The moved items and the new one reach the store together: the page redraws once.
            QList<RoadmapItem> changed;
            for (const item_order::Write &shift : shifts) {
                if (std::optional<RoadmapItem> item = m_store->item(shift.id)) {
                    item->item_order = shift.new_order;
                    changed.append(*item);
                }
            }
            changed.append(created);
            m_store->put_items(changed);
            if (listener && stored)
                stored();
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_db, "The new item could not be saved: %s", logging::what(error).constData());
            m_errors->report(strings::ERR_SAVE_ITEM);
        });
}

void ItemActions::edit(qint64 item_id, const QString &title, const QString &body, int minutes)
{
    m_store->begin_write();
    async::write(
        this,
        [item_id, title, body, minutes] { return repository::update_roadmap_item(item_id, title, body, minutes); },
        [this](const std::optional<RoadmapItem> &updated) {
            if (updated)
                m_store->put_item(*updated);
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be saved: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            m_errors->report(strings::ERR_SAVE_ITEM);
        });
}

void ItemActions::remove(qint64 item_id)
{
    m_store->begin_write();
    async::write(
        this, [item_id] { repository::delete_roadmap_item(item_id); },
        [this, item_id] { m_store->remove_item(item_id); },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be deleted: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            m_errors->report(strings::ERR_DELETE_ITEM);
        });
}

void ItemActions::reload_topic(qint64 topic_id, QObject *context, std::function<bool()> still_wanted)
{
    struct Page
    {
        QList<RoadmapItem> items;
        QHash<qint64, ComprehensionTask> tasks;
    };
    const QList<qint64> known_ids = ids_of(m_store->items_of(topic_id));
    const quint64 generation = m_store->generation();
    QPointer<SessionStore> store(m_store);
    QPointer<ActionErrors> errors(m_errors);
    // On the writes lane: the read sees every change the user made before it.
    async::write(
        context,
        [topic_id, known_ids] {
            Page page;
            async::together({
                [&page, topic_id] { page.items = repository::get_items_by_topic(topic_id); },
                [&page, &known_ids] {
                    if (!known_ids.isEmpty())
                        page.tasks = repository::get_comprehension_tasks_by_item_ids(known_ids);
                },
            });
            return page;
        },
        [store, topic_id, known_ids, generation](const Page &page) {
            if (!store)
                return;
            store->put_tasks(known_ids, page.tasks);
            // A change the user made meanwhile is newer than this answer.
            if (store->generation() == generation)
                store->set_items_of(topic_id, page.items);
        },
        [errors, topic_id, still_wanted](std::exception_ptr error) {
            qCWarning(lc_db, "The items of topic %lld could not be read: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            if (errors && (!still_wanted || still_wanted()))
                errors->report(strings::ERR_LOAD_ITEMS);
        });
}

void ItemActions::read_tasks(qint64 item_id, QObject *context, TasksRead read)
{
    QPointer<SessionStore> store(m_store);
    QPointer<ActionErrors> errors(m_errors);
    async::run(
        context, [item_id] { return repository::get_tasks_by_item(item_id); },
        [store, item_id, read](const QList<ComprehensionTask> &tasks) {
            if (store) {
                QHash<qint64, ComprehensionTask> comprehension;
                for (const ComprehensionTask &task : tasks) {
                    if (task.task_type == QLatin1String(ComprehensionTask::COMPREHENSION)) {
                        comprehension.insert(item_id, task);
                        break;
                    }
                }
                store->put_tasks({item_id}, comprehension);
            }
            read(tasks);
        },
        [errors, item_id, read](std::exception_ptr error) {
            qCWarning(lc_db, "The tasks of item %lld could not be read: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            if (errors)
                errors->report(strings::ERR_LOAD_ITEMS);
            read(std::nullopt);
        });
}

void ItemActions::record_task(qint64 item_id, const QString &body)
{
    ComprehensionTask written;
    written.item_id = item_id;
    written.body = body;
    m_store->put_task(written);
}
