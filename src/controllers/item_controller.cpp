#include "item_controller.h"

#include "actions/item_actions.h"
#include "ai/ai_task_service.h"
#include "answer_checking.h"
#include "async/async_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "errors/failure_text.h"
#include "fsrs.h"
#include "item_order.h"
#include "locale_service.h"
#include "needs_connection.h"
#include "review_queue.h"
#include "session_store.h"
#include "string_keys.h"
#include "substeps.h"
#include "views/items_panel.h"
#include "widgets/answer_panel.h"
#include "widgets/buttons.h"

#include <QPointer>

#include <optional>

namespace ls = locale_service;

ItemController::ItemController(SessionStore *store, ItemActions *actions, ItemsPanel *panel, QWidget *parent_widget,
                               QObject *parent)
    : QObject(parent), m_store(store), m_actions(actions), m_panel(panel), m_parent_widget(parent_widget),
      m_confirm(&ItemController::confirm_with_dialog)
{
    m_connections = {
        // Straight to the action: the card already shows the tick.
        connect(panel, &ItemsPanel::item_toggled, actions, &ItemActions::set_done),
        connect(panel, &ItemsPanel::open_item_requested, this, &ItemController::on_open_item_requested),
        connect(panel, &ItemsPanel::add_item_requested, this, &ItemController::on_add_item_requested),
        connect(panel, &ItemsPanel::edit_item_requested, this, &ItemController::on_edit_item_requested),
        connect(panel, &ItemsPanel::delete_item_requested, this, &ItemController::on_delete_item_requested),
        connect(panel, &ItemsPanel::reorder_item_requested, this, &ItemController::on_reorder_item_requested),
    };
    // The page follows the store for the topic it shows, and that topic's new id.
    connect(store, &SessionStore::topic_rekeyed, this, [this](qint64 from, qint64 to) {
        if (m_topic_id == from)
            m_topic_id = to;
    });
    connect(store, &SessionStore::items_changed, this, [this](qint64 topic_id) {
        if (topic_id == m_topic_id)
            refresh_page();
    });
    connect(store, &SessionStore::reviews_changed, this, &ItemController::refresh_due_reviews);
    connect(store, &SessionStore::item_changed, this, [this](qint64 topic_id, qint64 item_id) {
        if (topic_id != m_topic_id)
            return;
        if (const std::optional<RoadmapItem> item = m_store->item(item_id))
            m_panel->update_item(*item);
    });
}

ItemController::~ItemController()
{
    // The page may outlive this controller; the action must no longer hear it.
    disconnect_signals();
}

void ItemController::load_topic(qint64 topic_id)
{
    m_topic_id = topic_id;
    const QList<RoadmapItem> items = m_store->items_of(topic_id);
    m_panel->set_items(items, m_store->tasks_of(items));
    refresh_due_reviews();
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

void ItemController::refresh_page()
{
    const QList<RoadmapItem> items = m_store->items_of(m_topic_id);
    m_panel->refresh_items(items, m_store->tasks_of(items));
    refresh_due_reviews();
}

void ItemController::refresh_due_reviews()
{
    QList<qint64> ids;
    for (const RoadmapItem &item : m_store->items_of(m_topic_id)) {
        if (item.id)
            ids.append(*item.id);
    }
    m_panel->set_due_reviews(
        review_queue::count_due(m_store->reviews(), ids, review_queue::end_of_day(QDateTime::currentDateTimeUtc())));
}

void ItemController::on_open_item_requested(qint64 item_id)
{
    if (m_opening || !m_store->item(item_id))
        return;
    m_opening = true;
    m_actions->read_tasks(item_id, this, [this, item_id](const std::optional<QList<ComprehensionTask>> &tasks) {
        if (!tasks) {
            m_opening = false;
            return;
        }
        // Opened from the event loop rather than inside the job's delivery, so the job
        // counts as done while the dialog is up.
        QMetaObject::invokeMethod(
            this,
            [this, item_id, tasks] {
                m_opening = false;
                show_detail_dialog(item_id, *tasks);
            },
            Qt::QueuedConnection);
    });
}

void ItemController::close_when_deleted(QDialog &dialog, qint64 item_id)
{
    const auto check = [this, &dialog, item_id] {
        if (!dialog.isVisible() || m_store->item(m_store->live_item_id(item_id)))
            return;
        dialog.reject();
        Q_EMIT notice(ls::tr(strings::ITEM_DELETED_ELSEWHERE));
    };
    // A row removed from the store is a change of its topic's list, or of the topics.
    connect(m_store, &SessionStore::items_changed, &dialog, check);
    connect(m_store, &SessionStore::topics_changed, &dialog, check);
}

void ItemController::show_detail_dialog(qint64 item_id, const QList<ComprehensionTask> &tasks)
{
    const std::optional<RoadmapItem> item = m_store->item(item_id);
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

    ItemDetailDialog dialog(*item, comprehension, practice, m_parent_widget);
    serve_task_generation(dialog, *item, m_actions);
    serve_answers(dialog, *item);
    connect(&dialog, &ItemDetailDialog::read_toggled, this,
            [actions = m_actions, item_id](bool done) { actions->set_done(item_id, done); });
    // A tick is an edit of the notes as the store holds them now, so a change that arrived
    // while the dialog was open is kept; the title and the estimate stay as they are.
    // The item may get the backend's id while the dialog is open.
    connect(&dialog, &ItemDetailDialog::substep_toggled, this, [this, item_id](int index, bool done) {
        const std::optional<RoadmapItem> now = m_store->item(m_store->live_item_id(item_id));
        if (!now)
            return;
        const QString notes = substeps::set_done(now->body, index, done);
        if (notes != now->body)
            m_actions->edit(*now->id, now->title, notes, now->estimated_minutes);
    });
    // The dialog follows the store: a refused tick (put back by a read of the backend's
    // rows) comes back unticked there too.
    const auto follow = [this, &dialog, item_id] {
        if (const std::optional<RoadmapItem> now = m_store->item(m_store->live_item_id(item_id)))
            dialog.follow_notes(now->body);
    };
    connect(m_store, &SessionStore::item_changed, &dialog, [this, follow, item_id](qint64, qint64 changed) {
        if (changed == m_store->live_item_id(item_id))
            follow();
    });
    connect(m_store, &SessionStore::items_changed, &dialog, follow);
    if (m_detail_extras)
        m_detail_extras(dialog, item_id);
    close_when_deleted(dialog, item_id);
    run_dialog(dialog);
}

void ItemController::serve_task_generation(ItemDetailDialog &dialog, const RoadmapItem &item, ItemActions *actions)
{
    QPointer<ItemDetailDialog> shown(&dialog);
    QPointer<ItemActions> keeper(actions);
    // The AI needs the network; the task it writes waits in the outbox like any change.
    for (const QString &task_type : {QString::fromLatin1(ComprehensionTask::COMPREHENSION),
                                     QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE)}) {
        if (QWidget *button = dialog.generate_button(task_type))
            needs_connection::bind(button, strings::NEEDS_CONNECTION_AI);
    }
    connect(&dialog, &ItemDetailDialog::task_generation_requested, &dialog,
            [shown, keeper, item](const QString &task_type) {
                // The answer goes to the actions, which outlive the dialog: closing it drops
                // only the display, never the task the AI wrote.
                QObject *context = keeper ? static_cast<QObject *>(keeper.data()) : shown.data();
                async::run(
                    context,
                    [title = item.title, body = item.body, task_type] {
                        return ai_task_service::generate_of_type(title, body, task_type);
                    },
                    [shown, keeper, item, task_type](const QString &text) {
                        if (keeper && item.id)
                            keeper->add_task(*item.id, text, task_type);
                        if (shown)
                            shown->set_generated_task(task_type, text);
                    },
                    [shown, task_type](const std::exception_ptr &error) {
                        if (shown)
                            shown->set_generation_error(task_type, failure_text::for_ai(error));
                    });
            });
}

void ItemController::serve_answers(ItemDetailDialog &dialog, const RoadmapItem &item)
{
    if (!item.id || !m_store->user())
        return;
    const answer_checking::Step step{m_store->user()->id, *item.id, item.title, item.body};
    QPointer<ItemDetailDialog> shown(&dialog);
    QPointer<ItemActions> keeper(m_actions);
    const qint64 item_id = *item.id;
    for (const QString &task_type : {QString::fromLatin1(ComprehensionTask::COMPREHENSION),
                                     QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE)}) {
        AnswerPanel *panel = dialog.answer_panel(task_type);
        QPointer<AnswerPanel> answering(panel);
        // Read on the replica's lane, so an attempt just recorded is among them.
        const auto list_earlier = [keeper, answering, item_id, task_type] {
            if (!keeper || !answering)
                return;
            keeper->read_attempts(item_id, answering, [answering, task_type](const QList<AnswerAttempt> &attempts) {
                QList<AnswerPanel::Earlier> earlier;
                for (const AnswerAttempt &attempt : attempts) {
                    if (attempt.task_type != task_type)
                        continue;
                    const QDateTime when = QDateTime::fromString(attempt.attempted_at, Qt::ISODateWithMs);
                    earlier.append({locale_service::format_date_time(when.toLocalTime()), attempt.answer,
                                    attempt.feedback, attempt.grade});
                }
                if (answering)
                    answering->show_earlier(earlier);
            });
        };
        list_earlier();
        answer_checking::serve(
            panel, step, task_type, [shown, task_type] { return shown ? shown->task_text(task_type) : QString(); },
            [shown, answering, keeper, item_id, task_type, list_earlier](const answer_checking::Checked &checked) {
                if (keeper)
                    keeper->add_attempt(item_id, task_type, checked.task, checked.answer, checked.feedback,
                                        checked.grade, QDateTime::currentDateTimeUtc());
                list_earlier();
                // A good answer on a step not yet done is a sign it can be marked done.
                if (shown && answering && checked.grade && *checked.grade >= int(fsrs::Grade::Good) &&
                    !shown->is_done())
                    answering->offer_done();
            });
        connect(panel, &AnswerPanel::mark_done_requested, &dialog, [shown] {
            if (shown && !shown->is_done())
                shown->mark_button()->click();
        });
    }
}

int ItemController::propose_order() const
{
    return item_order::proposed(m_store->items_of(m_topic_id));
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
    // Once stored, the store's signal has redrawn the page; every filter goes off, so
    // the new item shows.
    const qint64 topic_id = m_topic_id;
    m_actions->add(topic_id, entered->title, entered->body, entered->minutes, entered->order, this, [this, topic_id] {
        if (m_topic_id == topic_id)
            m_panel->set_filter(ItemsPanel::Filter::All);
    });
}

void ItemController::on_edit_item_requested(qint64 item_id)
{
    const std::optional<RoadmapItem> item = m_store->item(item_id);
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
        close_when_deleted(dialog, item_id);
        run_dialog(dialog);
    }
    if (entered)
        m_actions->edit(item_id, entered->title, entered->body, entered->minutes);
}

void ItemController::on_delete_item_requested(qint64 item_id)
{
    const std::optional<RoadmapItem> item = m_store->item(item_id);
    const QString title = item ? item->title : ls::tr(strings::DIALOG_DELETE_ITEM_FALLBACK_TITLE);
    if (!m_confirm(m_parent_widget, ls::tr(strings::DIALOG_DELETE_ITEM_TITLE),
                   ls::tr(strings::DIALOG_DELETE_ITEM_MSG, {{QStringLiteral("title"), title}}),
                   ls::tr(strings::DIALOG_BTN_DELETE)))
        return;
    m_actions->remove(item_id);
}

void ItemController::on_reorder_item_requested(qint64 item_id, int direction)
{
    const QList<RoadmapItem> items = m_store->items_of(m_topic_id);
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
    // stay where they are. A drag moves further: to the place of the item shown that many
    // places away (or the last one there is), the ones between moving up or down by one.
    const int step = direction < 0 ? -1 : 1;
    int places = qAbs(direction);
    qsizetype target = -1;
    for (qsizetype j = i + step; j >= 0 && j < items.size() && places > 0; j += step) {
        if (!m_panel->shows(items[j]))
            continue;
        target = j;
        --places;
    }
    if (target < 0 || !items[target].id)
        return;
    if (qAbs(direction) == 1)
        m_actions->move(item_id, *items[target].id);
    else
        m_actions->place(item_id, *items[target].id);
}
