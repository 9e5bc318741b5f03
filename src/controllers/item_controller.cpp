#include "item_controller.h"

#include "ai/ai_task_service.h"
#include "async/async_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "failure_text.h"
#include "locale_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "session_model.h"
#include "string_keys.h"
#include "views/items_panel.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

#include <climits>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace {

namespace ls = locale_service;

struct OrderWrite
{
    qint64 id;
    int old_order;
    int new_order;
};

// The order writes that put the item at `i` where its neighbour `j` (the next item shown,
// not always the next in the list) is. Two different
// values are simply exchanged. Equal values would exchange to the same list, so the pair
// (and whatever ties follow it) gets distinct, increasing values in the new sequence.
QList<OrderWrite> plan_move(const QList<RoadmapItem> &items, qsizetype i, qsizetype j)
{
    const RoadmapItem &a = items[i];
    const RoadmapItem &b = items[j];
    if (a.item_order != b.item_order)
        return {{*a.id, a.item_order, b.item_order}, {*b.id, b.item_order, a.item_order}};

    QList<RoadmapItem> moved = items;
    moved.swapItemsAt(i, j);
    const qsizetype lo = qMin(i, j);
    const qsizetype hi = qMax(i, j);
    QList<OrderWrite> writes;
    long long previous = lo > 0 ? moved[lo - 1].item_order : LLONG_MIN;
    for (qsizetype k = lo; k < moved.size(); ++k) {
        const int old_order = moved[k].item_order;
        const long long wanted = previous == LLONG_MIN ? old_order : qMax<long long>(old_order, previous + 1);
        if (wanted != old_order)
            writes.append({*moved[k].id, old_order, int(wanted)});
        else if (k > hi)
            break; // from here on the list keeps its own, already sorted values
        previous = wanted;
    }
    return writes;
}

// The order writes that make room for a new item at `order` in `items` (sorted): the
// items holding that value, and the ones following them without a gap, move up by one.
QList<OrderWrite> plan_insert(const QList<RoadmapItem> &items, int order)
{
    QList<OrderWrite> writes;
    int taken = order;
    for (const RoadmapItem &item : items) {
        if (!item.id || item.item_order < order)
            continue;
        if (item.item_order > taken)
            break;
        ++taken;
        writes.append({*item.id, item.item_order, taken});
    }
    return writes;
}

// Writes the old values back after a failed change. Best effort: the report follows anyway.
void put_back(const QList<OrderWrite> &written)
{
    for (const OrderWrite &write : written) {
        try {
            repository::update_item_order(write.id, write.old_order);
        } catch (const std::exception &error) {
            // Two items may now share a place until the next move.
            qCWarning(lc_db, "Putting item %lld back in place %d failed: %s", static_cast<long long>(write.id),
                      write.old_order, error.what());
        }
    }
}

// Asks the AI for a task of the kind and, when the item is stored, saves the text as a
// new task row. Blocking: runs in the background.
QString generate_and_store(const std::optional<qint64> &item_id, const QString &title, const QString &body,
                           const QString &task_type)
{
    const QString text = task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE)
                             ? ai_task_service::generate_practice_exercise(title, body)
                             : ai_task_service::generate_task(title, body);
    if (item_id)
        repository::create_task(*item_id, text, task_type);
    return text;
}

} // namespace

ItemController::ItemController(SessionModel *model, ItemsPanel *panel, qint64 topic_id, QWidget *parent_widget,
                               ErrorCallback on_error, ChangeCallback on_item_changed, QObject *parent)
    : QObject(parent), m_model(model), m_panel(panel), m_topic_id(topic_id), m_parent_widget(parent_widget),
      m_on_error(std::move(on_error)), m_on_item_changed(std::move(on_item_changed)),
      m_confirm(&ItemController::confirm_with_dialog)
{
    m_connections = {
        connect(panel, &ItemsPanel::item_toggled, this, &ItemController::on_item_toggled),
        connect(panel, &ItemsPanel::open_item_requested, this, &ItemController::on_open_item_requested),
        connect(panel, &ItemsPanel::add_item_requested, this, &ItemController::on_add_item_requested),
        connect(panel, &ItemsPanel::edit_item_requested, this, &ItemController::on_edit_item_requested),
        connect(panel, &ItemsPanel::delete_item_requested, this, &ItemController::on_delete_item_requested),
        connect(panel, &ItemsPanel::reorder_item_requested, this, &ItemController::on_reorder_item_requested),
    };
}

ItemController::~ItemController() = default;

void ItemController::load_topic(qint64 topic_id)
{
    m_topic_id = topic_id;
}

void ItemController::open_item(qint64 item_id)
{
    on_open_item_requested(item_id);
}

void ItemController::disconnect_signals()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections)) {
        if (!QObject::disconnect(connection))
            return;
    }
}

void ItemController::set_confirm_function(ConfirmFunction confirm)
{
    m_confirm = confirm ? std::move(confirm) : ConfirmFunction(&ItemController::confirm_with_dialog);
}

void ItemController::set_dialog_runner(DialogRunner runner)
{
    m_run_dialog = std::move(runner);
}

bool ItemController::confirm_with_dialog(QWidget *parent, const QString &title, const QString &text,
                                         const QString &destructive_label)
{
    return ConfirmDialog::ask(parent, title, text, destructive_label);
}

int ItemController::run_dialog(QDialog &dialog) const
{
    return m_run_dialog ? m_run_dialog(dialog) : dialog.exec();
}

void ItemController::report(const char *error_key) const
{
    if (m_on_error)
        m_on_error(ls::tr(error_key));
}

void ItemController::items_changed()
{
    if (m_on_item_changed)
        m_on_item_changed();
}

void ItemController::refill_page()
{
    const QList<RoadmapItem> items = m_model->items_of(m_topic_id);
    m_panel->set_items(items, m_model->tasks_of(items));
}

void ItemController::refresh_page()
{
    const QList<RoadmapItem> items = m_model->items_of(m_topic_id);
    m_panel->refresh_items(items, m_model->tasks_of(items));
}

void ItemController::persist_done(qint64 item_id, bool done)
{
    const std::optional<RoadmapItem> known = m_model->item(item_id);
    PendingDone &pending = m_pending_done[item_id];
    if (pending.writes == 0) {
        pending.confirmed = known ? known->is_done : !done;
        pending.confirmed_log = m_model->progress_of(item_id);
    }
    ++pending.writes;
    // The reading log follows the tick: a finished item is logged on the user's own date
    // (the backend's default day is UTC's), an unfinished one leaves the log.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    m_model->begin_write();
    m_model->set_item_done(item_id, done);
    m_model->set_progress_of(item_id, done ? QList<Progress>{{item_id, today, std::nullopt}} : QList<Progress>{});
    items_changed();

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
                const bool changed = !stored.logged;
                m_model->set_progress_of(item_id, entry.confirmed_log);
                m_pending_done.remove(item_id);
                if (changed)
                    items_changed();
            }
            if (done)
                notification::acknowledge(item_id, scheduler::get_scheduler());
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be marked: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            PendingDone &entry = m_pending_done[item_id];
            if (--entry.writes == 0) {
                // The page goes back to what the backend still holds, so a failed save
                // never looks saved.
                const bool stored = entry.confirmed;
                m_model->set_progress_of(item_id, entry.confirmed_log);
                m_pending_done.remove(item_id);
                m_model->set_item_done(item_id, stored);
                m_panel->set_item_done(item_id, stored);
                items_changed();
            }
            report(strings::ERR_SAVE_ITEM);
        });
}

void ItemController::on_item_toggled(qint64 item_id, bool done)
{
    // The card already shows the new state.
    persist_done(item_id, done);
}

void ItemController::toggle_item(qint64 item_id, bool done)
{
    on_read_toggled(item_id, done);
}

void ItemController::on_read_toggled(qint64 item_id, bool done)
{
    m_panel->set_item_done(item_id, done);
    persist_done(item_id, done);
}

void ItemController::on_open_item_requested(qint64 item_id)
{
    if (m_opening || !m_model->item(item_id))
        return;
    m_opening = true;
    async::run(
        this, [item_id] { return repository::get_tasks_by_item(item_id); },
        [this, item_id](const QList<ComprehensionTask> &tasks) {
            // Opened from the event loop rather than inside the job's delivery, so the job
            // counts as done while the dialog is up.
            QMetaObject::invokeMethod(
                this,
                [this, item_id, tasks] {
                    m_opening = false;
                    show_detail_dialog(item_id, tasks);
                },
                Qt::QueuedConnection);
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "The tasks of item %lld could not be read: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            m_opening = false;
            report(strings::ERR_LOAD_ITEMS);
        });
}

void ItemController::show_detail_dialog(qint64 item_id, const QList<ComprehensionTask> &tasks)
{
    const std::optional<RoadmapItem> item = m_model->item(item_id);
    if (!item)
        return;

    std::optional<ComprehensionTask> comprehension;
    std::optional<ComprehensionTask> practice;
    for (const ComprehensionTask &task : tasks) {
        if (!comprehension && task.task_type == QLatin1String(ComprehensionTask::COMPREHENSION))
            comprehension = task;
        else if (!practice && task.task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE))
            practice = task;
    }
    m_model->put_tasks({item_id}, comprehension ? QHash<qint64, ComprehensionTask>{{item_id, *comprehension}}
                                                : QHash<qint64, ComprehensionTask>{});

    ItemDetailDialog dialog(*item, comprehension, practice, m_parent_widget);
    serve_task_generation(dialog, *item);
    connect(&dialog, &ItemDetailDialog::read_toggled, this,
            [this, item_id](bool done) { on_read_toggled(item_id, done); });
    const QString comprehension_type = QString::fromLatin1(ComprehensionTask::COMPREHENSION);
    const QString task_shown = dialog.task_label(comprehension_type)->text();
    run_dialog(dialog);

    // A task written in the dialog was stored before it was shown there; the item's card
    // shows it now rather than at the next visit of the topic.
    const QString task_now = dialog.task_label(comprehension_type)->text();
    if (dialog.task_has_content(comprehension_type) && task_now != task_shown) {
        ComprehensionTask written;
        written.item_id = item_id;
        written.body = task_now;
        m_model->put_task(written);
        if (m_panel->card(item_id)) {
            const QList<RoadmapItem> items = m_model->items_of(m_topic_id);
            m_panel->refresh_items(items, m_model->tasks_of(items));
        }
    }
}

void ItemController::serve_task_generation(ItemDetailDialog &dialog, const RoadmapItem &item)
{
    ItemDetailDialog *shown = &dialog;
    connect(shown, &ItemDetailDialog::task_generation_requested, shown, [shown, item](const QString &task_type) {
        // The dialog is the job's context: closing it drops the answer, never the stored row.
        async::run(
            shown,
            [id = item.id, title = item.title, body = item.body, task_type] {
                return generate_and_store(id, title, body, task_type);
            },
            [shown, task_type](const QString &text) { shown->set_generated_task(task_type, text); },
            [shown, task_type](const std::exception_ptr &error) {
                shown->set_generation_error(task_type, failure_text::for_ai(error));
            });
    });
}

int ItemController::propose_order() const
{
    const QList<RoadmapItem> items = m_model->items_of(m_topic_id);
    if (items.isEmpty())
        return 1;
    int largest = items.first().item_order;
    for (const RoadmapItem &item : items)
        largest = qMax(largest, item.item_order);
    return largest + 1;
}

void ItemController::on_add_item_requested()
{
    struct Entered
    {
        QString title;
        QString body;
        int minutes;
        int order;
    };
    std::optional<Entered> entered;
    {
        AddItemDialog dialog(propose_order(), m_parent_widget);
        connect(&dialog, &AddItemDialog::item_created, this,
                [&entered](const QString &title, const QString &body, int minutes, int order) {
                    entered = Entered{title, body, minutes, order};
                });
        run_dialog(dialog);
    }
    if (!entered)
        return;
    // The new item takes the place it was given: the items already there, and the ones
    // after them up to the first gap, move one place down.
    const QList<OrderWrite> shifts = plan_insert(m_model->items_of(m_topic_id), entered->order);
    const qint64 topic_id = m_topic_id;
    m_model->begin_write();
    async::write(
        this,
        [topic_id, entered = *entered, shifts] {
            qsizetype stored = 0;
            try {
                for (; stored < shifts.size(); ++stored)
                    repository::update_item_order(shifts[stored].id, shifts[stored].new_order);
                return repository::create_roadmap_item(topic_id, entered.title, entered.body, entered.order,
                                                       entered.minutes);
            } catch (...) {
                put_back(shifts.mid(0, stored));
                throw;
            }
        },
        [this, topic_id, shifts](const RoadmapItem &created) {
            for (const OrderWrite &shift : shifts)
                m_model->set_item_order(shift.id, shift.new_order);
            m_model->put_item(created);
            if (m_topic_id == topic_id)
                refill_page();
            items_changed();
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_db, "The new item could not be saved: %s", logging::what(error).constData());
            report(strings::ERR_SAVE_ITEM);
        });
}

void ItemController::on_edit_item_requested(qint64 item_id)
{
    const std::optional<RoadmapItem> item = m_model->item(item_id);
    if (!item)
        return;

    struct Entered
    {
        QString title;
        QString body;
        int minutes;
    };
    std::optional<Entered> entered;
    {
        EditItemDialog dialog(*item, m_parent_widget);
        connect(&dialog, &EditItemDialog::item_updated, this,
                [&entered](const QString &title, const QString &body, int minutes) {
                    entered = Entered{title, body, minutes};
                });
        run_dialog(dialog);
    }
    if (!entered)
        return;
    m_model->begin_write();
    async::write(
        this,
        [item_id, entered = *entered] {
            return repository::update_roadmap_item(item_id, entered.title, entered.body, entered.minutes);
        },
        [this, topic_id = item->topic_id](const std::optional<RoadmapItem> &updated) {
            if (updated)
                m_model->put_item(*updated);
            if (m_topic_id == topic_id)
                refill_page();
            items_changed();
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be saved: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            report(strings::ERR_SAVE_ITEM);
        });
}

void ItemController::on_delete_item_requested(qint64 item_id)
{
    const std::optional<RoadmapItem> item = m_model->item(item_id);
    const QString title = item ? item->title : ls::tr(strings::DIALOG_DELETE_ITEM_FALLBACK_TITLE);
    if (!m_confirm(m_parent_widget, ls::tr(strings::DIALOG_DELETE_ITEM_TITLE),
                   ls::tr(strings::DIALOG_DELETE_ITEM_MSG, {{QStringLiteral("title"), title}}),
                   ls::tr(strings::DIALOG_BTN_DELETE)))
        return;
    const qint64 topic_id = m_topic_id;
    m_model->begin_write();
    async::write(
        this, [item_id] { repository::delete_roadmap_item(item_id); },
        [this, item_id, topic_id] {
            m_model->remove_item(item_id);
            if (m_topic_id == topic_id)
                refill_page();
            items_changed();
        },
        [this, item_id](std::exception_ptr error) {
            qCWarning(lc_db, "Item %lld could not be deleted: %s", static_cast<long long>(item_id),
                      logging::what(error).constData());
            report(strings::ERR_DELETE_ITEM);
        });
}

void ItemController::on_reorder_item_requested(qint64 item_id, int direction)
{
    const QList<RoadmapItem> items = m_model->items_of(m_topic_id);
    qsizetype i = -1;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (items[k].id == item_id) {
            i = k;
            break;
        }
    }
    if (i < 0 || direction == 0)
        return;
    // The neighbour is the next item the page shows: with a filter on, the items it hides
    // stay where they are.
    const int step = direction < 0 ? -1 : 1;
    qsizetype j = i + step;
    while (j >= 0 && j < items.size() && !m_panel->shows(items[j]))
        j += step;
    if (j < 0 || j >= items.size() || !items[j].id)
        return;

    // The page shows the new order at once; the writes go out side by side.
    const QList<OrderWrite> writes = plan_move(items, i, j);
    m_model->begin_write();
    for (const OrderWrite &write : writes)
        m_model->set_item_order(write.id, write.new_order);
    refresh_page();

    const qint64 topic_id = m_topic_id;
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
                QList<OrderWrite> written;
                for (qsizetype w = 0; w < writes.size(); ++w) {
                    if (stored[static_cast<std::size_t>(w)])
                        written.append(writes[w]);
                }
                put_back(written);
                throw;
            }
        },
        [] {},
        [this, writes, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "The new order of topic %lld's items could not be saved: %s",
                      static_cast<long long>(topic_id), logging::what(error).constData());
            for (const OrderWrite &write : writes)
                m_model->set_item_order(write.id, write.old_order);
            if (m_topic_id == topic_id)
                refresh_page();
            report(strings::ERR_SAVE_ITEM);
        });
}
