/*
 * Carries out the user's changes to roadmap steps and reads steps, tasks and answers back. A
 * change resolves the caller's id, updates the store where the store shows that data, and then
 * goes to the outbox, so the screen never waits for the backend. The backend reads for a topic's
 * steps and an item's tasks pass through the outbox's replica, which adds what has not been sent
 * yet, before they reach the store. Their callbacks run later and hold QPointers, because the
 * store, outbox or error reporter may be gone by then.
 */
#include "actions/item_actions.h"

#include "actions/action_errors.h"
#include "actions/review_actions.h"
#include "async/async_task.h"
#include "item_order.h"
#include "log.h"
#include "notifications/notification.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "session/session_backend.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"

#include <QDate>
#include <QPointer>

#include <exception>

namespace {

const QString ITEMS = QStringLiteral("roadmap_items");
const QString LOG = QStringLiteral("progress");
const QString TASKS = QStringLiteral("comprehension_tasks");
const QString ATTEMPTS = QStringLiteral("answer_attempts");

// Gives the store the same plan that order_changes turns into queued updates, so both end up with
// the same numbers.
QHash<qint64, int> orders_of(const QList<item_order::Write> &writes)
{
    QHash<qint64, int> orders;
    for (const item_order::Write &write : writes)
        orders.insert(write.id, write.new_order);
    return orders;
}

// One update for each write, in the order of the plan; an empty plan gives an empty list.
QList<offline::Change> order_changes(const QList<item_order::Write> &writes)
{
    QList<offline::Change> changes;
    for (const item_order::Write &write : writes)
        changes.append(offline::update_row(ITEMS, write.id, {{QStringLiteral("item_order"), write.new_order}}));
    return changes;
}

// Items without an id are skipped. The move and place methods use positions in this list as
// positions in `items`, which holds only while each item has an id.
QList<qint64> ids_of(const QList<RoadmapItem> &items)
{
    QList<qint64> ids;
    for (const RoadmapItem &item : items) {
        if (item.id)
            ids.append(*item.id);
    }
    return ids;
}

// Keeps the order of the input, which matters to comprehension_of because the first match wins
// there.
QList<ComprehensionTask> tasks_of_item(const QList<ComprehensionTask> &tasks, qint64 item_id)
{
    QList<ComprehensionTask> found;
    for (const ComprehensionTask &task : tasks) {
        if (task.item_id == item_id)
            found.append(task);
    }
    return found;
}

// Picks one comprehension task for each item, the first in the list, and passes over other types.
// For an item with a practice exercise, then tasks A and B, the result holds A. Items without such
// a task have no entry.
QHash<qint64, ComprehensionTask> comprehension_of(const QList<ComprehensionTask> &tasks)
{
    QHash<qint64, ComprehensionTask> by_item;
    for (const ComprehensionTask &task : tasks) {
        if (task.task_type == QLatin1String(ComprehensionTask::COMPREHENSION) && !by_item.contains(task.item_id))
            by_item.insert(task.item_id, task);
    }
    return by_item;
}

} // namespace

ItemActions::ItemActions(SessionStore *store, ActionErrors *errors, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors), m_outbox(outbox)
{}

ItemActions::~ItemActions() = default;

// Ticks or unticks a step along with what depends on it: the reading log and the review state. The
// tick and its log change are collected in one list and the review change is kept apart, so that
// they can be queued as two units at the end.
void ItemActions::set_done(qint64 item_id, bool done)
{
    item_id = m_store->live_item_id(item_id);
    if (!m_store->item(item_id))
        return;
    QList<offline::Change> changes{offline::update_row(ITEMS, item_id, {{QStringLiteral("is_done"), done}})};
    offline::Change review_change;
    m_store->set_item_done(item_id, done);
    if (done) {
        // The backend's default day is UTC's: the entry carries the user's own date.
        Progress entry{item_id, QDate::currentDate().toString(Qt::ISODate), m_outbox->new_id(),
                       SessionOutbox::new_key()};
        // Added to the entries already known for the step, so earlier readings stay.
        m_store->set_progress_of(item_id, m_store->progress_of(item_id) + QList<Progress>{entry});
        // The queued row carries the id and key of the entry just put in the store, so both stand
        // for the same reading.
        changes.append(offline::insert_row(LOG, *entry.id, *entry.client_key,
                                           {{QStringLiteral("item_id"), static_cast<double>(item_id)},
                                            {QStringLiteral("date_read"), entry.date_read}}));
        notification::acknowledge(item_id, scheduler::get_scheduler());
        // Default parameters are used when no review actions are attached. The state is computed
        // once and given to both the store and the queue, so the two agree on the due time.
        const ReviewState review = review_changes::entered(item_id, QDateTime::currentDateTimeUtc(),
                                                           m_reviews ? m_reviews->parameters() : fsrs::Parameters{});
        m_store->set_review(item_id, review);
        review_change = review_changes::put_state(review);
    } else {
        // Unticking clears the step's whole log. The delete matches by item and not by row id, so
        // it also covers entries this device does not know.
        m_store->set_progress_of(item_id, {});
        changes.append(offline::delete_rows(LOG, {{QStringLiteral("item_id"), static_cast<double>(item_id)}}));
        // Sent even when this device knows no state: another may have made one.
        m_store->set_review(item_id, std::nullopt);
        review_change = review_changes::remove_state(item_id);
    }
    // The review state is a unit of its own, right after the tick: a project without the
    // review tables holds it, and the tick still goes.
    m_outbox->record_units({changes, {review_change}});
}

// Reorders a step against a neighbour. Both ids are resolved before they are compared, since two
// different ids from the caller may stand for the same step.
void ItemActions::move(qint64 item_id, qint64 neighbour_id)
{
    item_id = m_store->live_item_id(item_id);
    neighbour_id = m_store->live_item_id(neighbour_id);
    const std::optional<RoadmapItem> moved = m_store->item(item_id);
    if (!moved || item_id == neighbour_id)
        return;
    // Only the moved step's topic is searched, so a neighbour from another topic gives index -1
    // and the call ends without a change.
    const QList<RoadmapItem> items = m_store->items_of(moved->topic_id);
    const QList<qint64> ids = ids_of(items);
    const qsizetype i = ids.indexOf(item_id);
    const qsizetype j = ids.indexOf(neighbour_id);
    if (i < 0 || j < 0)
        return;
    // One plan feeds both the store and the outbox; planning again after the store has changed
    // would start from the new order.
    const QList<item_order::Write> writes = item_order::plan_move(items, i, j);
    m_store->set_item_orders(orders_of(writes));
    m_outbox->record(order_changes(writes));
}

// Runs the same checks as the move method and differs only in the plan: the step is placed
// relative to any target in its topic.
void ItemActions::place(qint64 item_id, qint64 target_id)
{
    item_id = m_store->live_item_id(item_id);
    target_id = m_store->live_item_id(target_id);
    const std::optional<RoadmapItem> moved = m_store->item(item_id);
    if (!moved || item_id == target_id)
        return;
    const QList<RoadmapItem> items = m_store->items_of(moved->topic_id);
    const QList<qint64> ids = ids_of(items);
    const qsizetype i = ids.indexOf(item_id);
    const qsizetype j = ids.indexOf(target_id);
    if (i < 0 || j < 0)
        return;
    const QList<item_order::Write> writes = item_order::plan_place(items, i, j);
    m_store->set_item_orders(orders_of(writes));
    m_outbox->record(order_changes(writes));
}

// Adds a step at a given order and shifts others as the plan requires. The new step is shown under
// an id made on this device until the backend confirms it.
void ItemActions::add(qint64 topic_id, const QString &title, const QString &body, int minutes, int order,
                      QObject *context, std::function<void()> stored)
{
    topic_id = m_store->live_topic_id(topic_id);
    // Planned from the list as it is before the new step joins it, so this has to come before
    // put_items.
    const QList<item_order::Write> shifts = item_order::plan_insert(m_store->items_of(topic_id), order);
    RoadmapItem created;
    created.id = m_outbox->new_id();
    created.client_key = SessionOutbox::new_key();
    created.topic_id = topic_id;
    created.title = title;
    created.body = body;
    created.item_order = order;
    created.estimated_minutes = minutes;
    // The moved items and the new one reach the store together: the page redraws once.
    QList<RoadmapItem> changed;
    for (const item_order::Write &shift : shifts) {
        // This is a copy of the stored step; the new order takes effect only with the put_items
        // call below.
        if (std::optional<RoadmapItem> item = m_store->item(shift.id)) {
            item->item_order = shift.new_order;
            changed.append(*item);
        }
    }
    changed.append(created);
    m_store->put_items(changed);
    // The shifts stand before the insert in one recorded list, so the change that makes room and
    // the one that uses it travel together.
    QList<offline::Change> changes = order_changes(shifts);
    changes.append(offline::insert_row(ITEMS, *created.id, *created.client_key,
                                       {{QStringLiteral("topic_id"), static_cast<double>(topic_id)},
                                        {QStringLiteral("title"), title},
                                        {QStringLiteral("body"), body},
                                        {QStringLiteral("item_order"), order},
                                        {QStringLiteral("estimated_minutes"), minutes}}));
    m_outbox->record(changes);
    // Runs before this method returns and does not wait for the backend. The context is only
    // checked for null here.
    if (context && stored)
        stored();
}

// Compares the three editable fields with the stored step and queues just those that differ. A new
// title alone sends only "title", which leaves the body and minutes in the backend as they are.
void ItemActions::edit(qint64 item_id, const QString &title, const QString &body, int minutes)
{
    item_id = m_store->live_item_id(item_id);
    std::optional<RoadmapItem> item = m_store->item(item_id);
    if (!item)
        return;
    QJsonObject changed;
    if (item->title != title)
        changed.insert(QStringLiteral("title"), title);
    if (item->body != body)
        changed.insert(QStringLiteral("body"), body);
    if (item->estimated_minutes != minutes)
        changed.insert(QStringLiteral("estimated_minutes"), minutes);
    // Saving the dialog without a change touches neither the store nor the queue.
    if (changed.isEmpty())
        return;
    item->title = title;
    item->body = body;
    item->estimated_minutes = minutes;
    m_store->put_item(*item);
    m_outbox->record({offline::update_row(ITEMS, item_id, changed)});
}

// Removes the step from the store and queues its delete. A repeated call finds no step and stops,
// so the delete is queued once.
void ItemActions::remove(qint64 item_id)
{
    item_id = m_store->live_item_id(item_id);
    if (!m_store->item(item_id))
        return;
    m_store->remove_item(item_id);
    m_outbox->record({offline::delete_row(ITEMS, item_id)});
}

// Reads a topic's steps and their tasks again in three stages: the backend read, the merge into
// the replica, and the update of the store. Each stage starts from the callback of the one before,
// and a failure in the first leaves the store as it was.
void ItemActions::reload_topic(qint64 topic_id, QObject *context, std::function<bool()> still_wanted)
{
    topic_id = m_store->live_topic_id(topic_id);
    if (topic_id < 0)
        return; // the backend does not know the topic yet: nothing of it to read
    struct Page
    {
        QList<RoadmapItem> items;
        QList<ComprehensionTask> tasks;
    };
    // Fixed at the start and used in all stages. A step that first appears in this read is shown,
    // but its tasks are not fetched in this pass.
    const QList<qint64> known_ids = ids_of(m_store->items_of(topic_id));
    QPointer<SessionStore> store(m_store);
    QPointer<ActionErrors> errors(m_errors);
    QPointer<SessionOutbox> outbox(m_outbox);
    async::run(
        context,
        [topic_id, known_ids] {
            Page page;
            QList<qint64> stored_ids;
            for (const qint64 id : known_ids) {
                // Negative ids exist only on this device, so the backend is not asked about them:
                // from 12, -3 and 15 it gets 12 and 15.
                if (id > 0)
                    stored_ids.append(id);
            }
            // The two reads fill separate members of `page`. They capture it by reference, which
            // relies on together() returning only after both have finished.
            async::together({
                [&page, topic_id] { page.items = repository::get_items_by_topic(topic_id); },
                [&page, &stored_ids] { page.tasks = repository::get_tasks_by_item_ids(stored_ids); },
            });
            return page;
        },
        [store, outbox, context, topic_id, known_ids](const Page &page) {
            if (!store || !outbox)
                return;
            struct Shown
            {
                QList<offline::Rekey> rekeys;
                SessionData data;
            };
            // Taken before the replica work starts, so that a change made while it runs shows up
            // as a different number in the comparison below.
            const quint64 generation = store->generation();
            outbox->replica().run(
                context,
                [topic_id, page, known_ids](offline::Replica &replica) {
                    Shown shown;
                    // The rows just read are merged with what the replica holds for the topic.
                    // Steps whose id changed in the process are returned as pairs of old and new
                    // id.
                    shown.rekeys = replica.rebase_items_of(topic_id, page.items);
                    replica.put_tasks(known_ids, page.tasks);
                    // Read after both updates, so the snapshot has the fresh rows together with
                    // this device's own changes.
                    shown.data = replica.read();
                    return shown;
                },
                [store, topic_id, known_ids, generation](const Shown &shown) {
                    if (!store)
                        return;
                    // The ids are moved over before the step list is set, because that list comes
                    // from the replica after the merge and already uses the new ones.
                    for (const offline::Rekey &rekey : shown.rekeys)
                        store->rekey_item(rekey.from, rekey.to);
                    QHash<qint64, ComprehensionTask> tasks;
                    for (const qint64 id : known_ids) {
                        const QHash<qint64, ComprehensionTask> found =
                            comprehension_of(tasks_of_item(shown.data.tasks, id));
                        // A step without a comprehension task gets no entry, yet its id is still
                        // passed in known_ids, which tells "read and none found" from "not read".
                        if (found.contains(id))
                            tasks.insert(id, found.value(id));
                    }
                    store->put_tasks(known_ids, tasks);
                    // A change the user made meanwhile is newer than this read.
                    if (store->generation() != generation)
                        return;
                    QList<RoadmapItem> items;
                    // The snapshot spans all topics, so the steps of this one are filtered out of
                    // it.
                    for (const RoadmapItem &item : shown.data.items) {
                        if (item.topic_id == topic_id)
                            items.append(item);
                    }
                    store->set_items_of(topic_id, items);
                },
                [topic_id](std::exception_ptr error) {
                    qCWarning(lc_sync, "The items of topic %lld could not be kept on this device: %s",
                              static_cast<long long>(topic_id), logging::what(error).constData());
                });
        },
        [errors, topic_id, still_wanted](std::exception_ptr error) {
            // Being offline is expected: it is logged as information and the user gets no message.
            // Other errors are logged as warnings and may be reported.
            if (session_backend::is_unreachable(error)) {
                // The store shows what this device keeps.
                qCInfo(lc_db, "The items of topic %lld were not read again: %s", static_cast<long long>(topic_id),
                       logging::what(error).constData());
                return;
            }
            qCWarning(lc_db, "The items of topic %lld could not be read: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            // Without a still_wanted function the error counts as wanted. The function is asked
            // when the failure arrives, not when the read starts, so a user who has moved on is
            // not disturbed.
            if (errors && (!still_wanted || still_wanted()))
                errors->report(strings::ERR_LOAD_ITEMS);
        });
}

// Reads all tasks of a step and hands them to `read`: a list, possibly empty, or nothing when
// neither the backend nor this device could supply one. When the backend cannot be reached, the
// tasks kept in the replica take its place.
void ItemActions::read_tasks(qint64 item_id, QObject *context, TasksRead read)
{
    item_id = m_store->live_item_id(item_id);
    QPointer<SessionStore> store(m_store);
    QPointer<ActionErrors> errors(m_errors);
    QPointer<SessionOutbox> outbox(m_outbox);
    // The shared last step of the paths that found tasks. The store takes only the comprehension
    // task, while `read` gets the full list and is called even when the store is gone.
    const auto show = [store, item_id, read](const QList<ComprehensionTask> &tasks) {
        if (store)
            store->put_tasks({item_id}, comprehension_of(tasks));
        read(tasks);
    };
    async::run(
        context,
        [item_id] { return item_id > 0 ? repository::get_tasks_by_item(item_id) : QList<ComprehensionTask>(); },
        [outbox, context, item_id, show](const QList<ComprehensionTask> &tasks) {
            if (!outbox || item_id <= 0) {
                show(tasks);
                return;
            }
            // Shown with the tasks written on this device that have not reached the backend.
            outbox->replica().run(
                context,
                [item_id, tasks](offline::Replica &replica) {
                    replica.put_tasks({item_id}, tasks);
                    return tasks_of_item(replica.tasks(), item_id);
                },
                show,
                [item_id, tasks, show](std::exception_ptr error) {
                    qCWarning(lc_sync, "The tasks of item %lld could not be kept on this device: %s",
                              static_cast<long long>(item_id), logging::what(error).constData());
                    // Failing to keep the tasks does not hide them: what the backend sent is shown
                    // without the replica's additions.
                    show(tasks);
                });
        },
        [errors, outbox, context, item_id, read, show](std::exception_ptr error) {
            // The outbox is needed because the fallback comes from its replica. Without it, even
            // an unreachable backend ends in the reported error below.
            if (session_backend::is_unreachable(error) && outbox) {
                qCInfo(lc_db, "The tasks of item %lld come from this device: %s", static_cast<long long>(item_id),
                       logging::what(error).constData());
                outbox->replica().run(
                    context, [item_id](offline::Replica &replica) { return tasks_of_item(replica.tasks(), item_id); },
                    show,
                    [item_id, read](std::exception_ptr failure) {
                        qCWarning(lc_sync, "The tasks of item %lld kept on this device could not be read: %s",
                                  static_cast<long long>(item_id), logging::what(failure).constData());
                        // This failure is only logged; the caller learns of it through the empty
                        // optional and no message is sent to the user.
                        read(std::nullopt);
                    });
                // Leaves before the reporting below, since `read` is answered by the replica's
                // callbacks on this path.
                return;
            }
            qCWarning(lc_db, "The tasks of item %lld could not be read: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            if (errors)
                errors->report(strings::ERR_LOAD_ITEMS);
            read(std::nullopt);
        });
}

// Answers come from the replica alone, without asking the backend. On failure the error is logged
// and `read` is not called, so a caller cannot count on being called back.
void ItemActions::read_attempts(qint64 item_id, QObject *context,
                                std::function<void(const QList<AnswerAttempt> &)> read)
{
    item_id = m_store->live_item_id(item_id);
    m_outbox->replica().run(
        context, [item_id](offline::Replica &replica) { return replica.attempts_of(item_id); }, read,
        [item_id](std::exception_ptr error) {
            qCWarning(lc_sync, "The answers to item %lld could not be read: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
        });
}

// Queues an answer together with its feedback. The store is not updated, as answers are read
// through the replica and not from there.
void ItemActions::add_attempt(qint64 item_id, const QString &task_type, const QString &task, const QString &answer,
                              const QString &feedback, std::optional<int> grade, const QDateTime &at)
{
    item_id = m_store->live_item_id(item_id);
    if (!m_store->item(item_id))
        return; // the step went while the AI wrote
    // The time is converted to UTC before it becomes text: an answer given at 10:00 in a +02:00
    // zone is stored as 08:00.
    QJsonObject row{{QStringLiteral("item_id"), static_cast<double>(item_id)},
                    {QStringLiteral("task_type"), task_type},
                    {QStringLiteral("task"), task},
                    {QStringLiteral("answer"), answer},
                    {QStringLiteral("feedback"), feedback},
                    {QStringLiteral("attempted_at"), at.toUTC().toString(Qt::ISODateWithMs)}};
    // A missing grade goes out as null, so the row always has the column.
    row.insert(QStringLiteral("grade"), grade ? QJsonValue(*grade) : QJsonValue(QJsonValue::Null));
    m_outbox->record({offline::insert_row(ATTEMPTS, m_outbox->new_id(), SessionOutbox::new_key(), row)});
}

// Shows a new task at once and queues its insert. The creation time is neither set on the record
// nor sent.
void ItemActions::add_task(qint64 item_id, const QString &body, const QString &task_type)
{
    item_id = m_store->live_item_id(item_id);
    if (!m_store->item(item_id))
        return; // deleted while the AI wrote: nothing to hang the task on
    ComprehensionTask task;
    task.id = m_outbox->new_id();
    task.client_key = SessionOutbox::new_key();
    task.item_id = item_id;
    task.body = body;
    task.task_type = task_type;
    m_store->put_task(task);
    // Uses the id and key already given to the store's copy, so the queued row and the shown task
    // are the same one.
    m_outbox->record({offline::insert_row(TASKS, *task.id, *task.client_key,
                                          {{QStringLiteral("item_id"), static_cast<double>(item_id)},
                                           {QStringLiteral("body"), body},
                                           {QStringLiteral("task_type"), task_type}})});
}
