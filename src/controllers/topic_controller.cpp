/*
 * Connects the sidebar, the home page and the topic page to the session model, and carries out the
 * user's changes to topics, budgets and AI-drafted steps. What is shown comes from the model at
 * once; backend calls run in the background, and their callbacks update the model first and the
 * widgets after. Budget changes enter the model before they are stored and are rolled back on
 * failure, while creating, editing and deleting a topic wait for the answer. Reads compare the
 * model's write count before and after, so an old answer does not replace a newer change.
 */
#include "topic_controller.h"

#include "ai/ai_step_service.h"
#include "async/async_task.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "item_controller.h"
#include "locale_service.h"
#include "log.h"
#include "pace/budget_store.h"
#include "repository.h"
#include "session_model.h"
#include "string_keys.h"
#include "tips/tip_dismissals.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/topic_list_widget.h"

#include <QDialog>
#include <QStackedWidget>

#include <exception>

namespace {

// Turns an empty form field into no category, both when a topic is created and when it is updated.
std::optional<QString> category_or_null(const QString &category)
{
    if (category.isEmpty())
        return std::nullopt;
    return category;
}

// Items without an id are left out, since tasks are looked up by item id.
QList<qint64> ids_of(const QList<RoadmapItem> &items)
{
    QList<qint64> ids;
    for (const RoadmapItem &item : items) {
        if (item.id)
            ids.append(*item.id);
    }
    return ids;
}

// With equal sizes, finding each key of a in b proves the key sets are the same, so no second pass
// is needed. Only the body is compared, so a difference in another field does not count as a
// change.
bool same_tasks(const QHash<qint64, ComprehensionTask> &a, const QHash<qint64, ComprehensionTask> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || other->body != it->body)
            return false;
    }
    return true;
}

// Carries the results of one background read of a topic back to the callback in
// refresh_selected_topic().
struct TopicPage
{
    QList<RoadmapItem> items;
    QHash<qint64, ComprehensionTask> tasks;
    QList<qint64> task_ids; // the items whose tasks were asked for
};

} // namespace

TopicController::TopicController(SessionModel *model, TopicListWidget *sidebar, QStackedWidget *content_area,
                                 ItemsPanel *items_panel, HomeView *home_view, QWidget *parent_widget,
                                 ErrorCallback on_error, QObject *parent)
    : QObject(parent), m_model(model), m_sidebar(sidebar), m_content(content_area), m_items_panel(items_panel),
      m_parent_widget(parent_widget), m_on_error(std::move(on_error)), m_confirm(&ItemController::confirm_with_dialog),
      m_home(home_view), m_pace(model)
{
    // The caller may have put the pages in the stack already; adding them only when absent keeps
    // their existing positions.
    if (m_content->indexOf(m_items_panel) < 0)
        m_content->addWidget(m_items_panel);
    if (m_content->indexOf(m_home) < 0)
        m_content->addWidget(m_home);

    connect(m_sidebar, &TopicListWidget::topic_selected, this, &TopicController::on_topic_selected);
    connect(m_sidebar, &TopicListWidget::add_topic_requested, this, &TopicController::on_add_topic_requested);
    connect(m_sidebar, &TopicListWidget::edit_topic_requested, this, &TopicController::on_edit_topic_requested);
    connect(m_sidebar, &TopicListWidget::delete_topic_requested, this, &TopicController::on_delete_topic_requested);
    // A topic picked on the home page goes through the sidebar, not straight to
    // on_topic_selected(), so the sidebar's selection follows.
    connect(m_home, &HomeView::topic_selected, m_sidebar, &TopicListWidget::select_topic);
    connect(m_items_panel, &ItemsPanel::drafting_cancel_requested, this, &TopicController::cancel_drafting);
    connect(m_home, &HomeView::dismissed_tip_ids_changed, this,
            [this](const QSet<QString> &ids) { m_model->set_dismissed_tip_ids(ids); });
    connect(m_home, &HomeView::tip_dismissed, this, &tips::dismiss_tip_in_background);
    connect(m_home, &HomeView::today_item_toggled, this, [this](qint64 item_id, bool done) {
        // The item controller is set later through set_item_controller(); until then a toggle on
        // the home page does nothing.
        if (m_item_controller)
            m_item_controller->toggle_item(item_id, done);
    });
    connect(m_home, &HomeView::budget_requested, this, &TopicController::edit_budget);

    show_topics_in_sidebar();
    // Makes the home page current even before the first load, when show_home_data() holds its
    // contents back.
    show_home_page();
}

TopicController::~TopicController()
{
    // Comes first, so a draft still running sees its stop flag; the flag is shared and outlives
    // this object.
    cancel_drafting();
    if (m_sidebar) {
        // Disconnected before the selection is cleared, so that a signal sent by the clearing
        // cannot reach a controller that is being destroyed.
        disconnect(m_sidebar, nullptr, this, nullptr);
        m_sidebar->clear_selection();
    }
    if (m_items_panel)
        disconnect(m_items_panel, nullptr, this, nullptr);
    if (m_home)
        disconnect(m_home, nullptr, this, nullptr);
    // The pages were passed in from outside, but they end with the controller: each one still
    // alive leaves the stack, is hidden, and is deleted once the event loop gets to it.
    for (QWidget *page : {static_cast<QWidget *>(m_home.data()), static_cast<QWidget *>(m_items_panel.data())}) {
        if (!page)
            continue;
        if (m_content)
            m_content->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
}

HomeView *TopicController::home_view() const
{
    return m_home;
}

QList<Topic> TopicController::topics() const
{
    return m_model->topics();
}

// Also empty when the selected id is no longer in the model.
std::optional<Topic> TopicController::current_topic() const
{
    if (!m_selected_id)
        return std::nullopt;
    return m_model->topic(*m_selected_id);
}

void TopicController::set_item_controller(ItemController *controller)
{
    m_item_controller = controller;
}

// An empty function restores the standard confirmation dialog, so m_confirm can be called without
// a check.
void TopicController::set_confirm_function(ConfirmFunction confirm)
{
    m_confirm = confirm ? std::move(confirm) : ConfirmFunction(&ItemController::confirm_with_dialog);
}

void TopicController::set_dialog_runner(DialogRunner runner)
{
    m_run_dialog = std::move(runner);
}

// The runner, when set, takes the place of the modal exec() and supplies the dialog's result.
int TopicController::run_dialog(QDialog &dialog) const
{
    return m_run_dialog ? m_run_dialog(dialog) : dialog.exec();
}

void TopicController::report(const char *error_key) const
{
    if (m_on_error)
        m_on_error(locale_service::tr(error_key));
}

// Redraws everything from the model after its contents changed. The topic's header is always set,
// but the cards are set only if an item differs, so an unchanged page is not rebuilt.
void TopicController::show_model()
{
    show_topics_in_sidebar();
    if (m_selected_id) {
        const std::optional<Topic> topic = m_model->topic(*m_selected_id);
        // The selected topic may have vanished with the new data; the home page takes over then.
        if (!topic) {
            show_home();
            return;
        }
        m_items_panel->set_topic(*topic);
        const QList<RoadmapItem> items = m_model->items_of(*m_selected_id);
        if (!same_items(items, m_items_panel->items()))
            m_items_panel->set_items(items, m_model->tasks_of(items));
        show_pace();
    } else {
        show_home_page();
    }
}

bool TopicController::nothing_known_yet() const
{
    // Before the first load answers, an empty model means "not read yet", not "no topics":
    // the empty states would say the wrong thing for a round trip.
    return !m_model->loaded() && !m_show_unloaded && m_model->topics().isEmpty();
}

// Lifts the hold of nothing_known_yet(), so the empty states appear although no load has filled
// the model. Nothing here sets the flag back.
void TopicController::show_unloaded_model()
{
    m_show_unloaded = true;
    show_model();
}

void TopicController::show_topics_in_sidebar()
{
    // Returns only while no rows are up; once topics have been shown, even an empty model must
    // reach the sidebar.
    if (nothing_known_yet() && m_shown_topics.isEmpty())
        return;
    QList<Topic> shown;
    for (const Topic &topic : m_model->topics()) {
        // A query of nothing but spaces counts as no search, and letter case is ignored: "ma"
        // finds "Math".
        if (m_search.trimmed().isEmpty() || topic.name.toLower().contains(m_search.toLower()))
            shown.append(topic);
    }
    // Rebuilding the rows would flash them and lose their hover; unchanged rows stay.
    if (!same_topics(shown, m_shown_topics) || m_shown_topics.isEmpty()) {
        // An empty earlier list gets here as well, so the sidebar is told about "no topics"
        // instead of that being taken for no change.
        m_shown_topics = shown;
        m_sidebar->set_topics(shown);
    }
    // Runs even when the rows stayed, because items can change while the topics do not.
    refresh_topic_counts();
}

// Updates the numbers of every saved topic, then the pace of the page being shown. It is the usual
// last step after a change to items or budgets.
void TopicController::refresh_topic_counts()
{
    for (const Topic &topic : m_model->topics()) {
        if (!topic.id)
            continue;
        const auto [done, total] = m_model->counts(*topic.id);
        m_sidebar->update_topic_counts(*topic.id, done, total);
    }
    if (m_content && m_content->currentWidget() == m_home)
        show_home_data();
    else
        show_pace();
}

void TopicController::show_pace()
{
    if (m_selected_id && m_items_panel)
        m_items_panel->set_projection(m_pace.projection(*m_selected_id));
}

// Sends data to the home page only when topics or items differ from the copies kept from the last
// time.
void TopicController::show_home_data()
{
    if (nothing_known_yet() && !m_home_shown)
        return;
    // Set before the comparison below, since a budget can change while topics and items stay
    // equal, and the early return would then hide the new pace.
    m_home->set_pace(m_pace.summary());
    // An unchanged home page is left alone: its rings would run up again.
    if (m_home_shown && same_topics(m_home_topics, m_model->topics()) && same_items(m_home_items, m_model->items()))
        return;
    m_home_shown = true;
    m_home_topics = m_model->topics();
    m_home_items = m_model->items();
    m_home->set_data(m_home_topics, m_home_items);
}

void TopicController::show_home()
{
    m_selected_id.reset();
    m_sidebar->clear_selection();
    show_home_page();
}

void TopicController::show_home_page()
{
    show_home_data();
    // Passed on at each visit, outside the comparison in show_home_data(), which does not look at
    // tips.
    m_home->set_dismissed_tip_ids(m_model->dismissed_tip_ids());
    m_content->setCurrentWidget(m_home);
}

void TopicController::on_topic_selected(qint64 topic_id)
{
    m_selected_id = topic_id;
    const std::optional<Topic> topic = m_model->topic(topic_id);
    if (!topic)
        return;
    // The page shows what the session knows at once, then what the backend holds.
    const QList<RoadmapItem> items = m_model->items_of(topic_id);
    m_items_panel->set_topic(*topic);
    m_items_panel->set_items(items, m_model->tasks_of(items));
    // One panel serves all topics, so the drafting state is set at each selection: it is on only
    // if the running draft belongs to this topic.
    m_items_panel->set_drafting(m_drafting && m_drafting_topic == topic_id);
    show_pace();
    m_content->setCurrentWidget(m_items_panel);
    if (m_item_controller)
        m_item_controller->load_topic(topic_id);
    refresh_selected_topic(topic_id);
}

// Reads the topic's items and tasks in the background, stores them in the model and then updates
// the page if it still shows this topic.
void TopicController::refresh_selected_topic(qint64 topic_id)
{
    // Tasks are asked for by the ids known now, so an item that first appears in this answer has
    // no task in it yet.
    const QList<qint64> known_ids = ids_of(m_model->items_of(topic_id));
    // The count to compare when the answer arrives: if it was 5 here and the user ticks an item
    // meanwhile, it is 6 then and the items read are dropped.
    const quint64 writes = m_model->writes();
    // On the writes lane: the read sees every change the user made before it.
    async::write(
        this,
        [topic_id, known_ids] {
            TopicPage page;
            page.task_ids = known_ids;
            // The two reads fill different fields of page, so neither touches what the other
            // writes.
            async::together({
                [&page, topic_id] { page.items = repository::get_items_by_topic(topic_id); },
                [&page, &known_ids] {
                    if (!known_ids.isEmpty())
                        page.tasks = repository::get_comprehension_tasks_by_item_ids(known_ids);
                },
            });
            return page;
        },
        [this, topic_id, writes](const TopicPage &page) {
            // Stored whatever the write count says; put_tasks() does not raise it, so the
            // comparison below is not affected.
            m_model->put_tasks(page.task_ids, page.tasks);
            // A change the user made meanwhile is newer than this answer.
            if (m_model->writes() == writes)
                m_model->set_items_of(topic_id, page.items);
            // The user has opened another page: the model keeps the data, but the panel now
            // belongs to something else.
            if (m_selected_id != topic_id)
                return;
            const QList<RoadmapItem> items = m_model->items_of(topic_id);
            const QHash<qint64, ComprehensionTask> tasks = m_model->tasks_of(items);
            // The page is already up: the cards change in place, without their entry
            // animation, keeping the filter and the scroll position.
            if (!same_items(items, m_items_panel->items()) || !same_tasks(tasks, m_items_panel->tasks()))
                m_items_panel->refresh_items(items, tasks);
            refresh_topic_counts();
        },
        [this, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "The items of topic %lld could not be read: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            // An error about a topic the user has already left goes to the log only.
            if (m_selected_id == topic_id)
                report(strings::ERR_LOAD_ITEMS);
        });
}

void TopicController::on_add_topic_requested()
{
    AddTopicDialog dialog(m_parent_widget);
    std::optional<int> budget;
    connect(&dialog, &AddTopicDialog::topic_created, this,
            [this, &dialog, &budget](const QString &name, const QString &description, const QString &color,
                                     const QString &category, bool ai) {
                // The signal does not carry the budget, so it is read from the form while the
                // dialog still exists.
                budget = dialog.form()->budget();
                create_topic(name, description, color, category, ai, budget);
            });
    run_dialog(dialog);
}

void TopicController::create_topic(const QString &name, const QString &description, const QString &color,
                                   const QString &category, bool ai, const std::optional<int> &budget)
{
    // Counted before the request starts, so a read that is already under way is treated as older
    // than this change.
    m_model->begin_write();
    async::write(
        this,
        [name, description, color, category] {
            return repository::create_topic(name, description, color, category_or_null(category));
        },
        [this, name, description, ai, budget](const Topic &created) {
            m_model->put_topic(created);
            // The new row has to be in the sidebar before it can be selected below.
            show_topics_in_sidebar();
            if (!created.id)
                return;
            // The budget is stored by topic id, which exists only once the backend has created the
            // topic.
            if (budget)
                save_budget(*created.id, budget);
            // Started before the topic is selected, because on_topic_selected() looks at
            // m_drafting and m_drafting_topic to decide whether the page shows a draft.
            if (ai)
                generate_steps(*created.id, name, description);
            // The new topic opens, so the user can add its first step at once; while
            // the AI drafts, its page shows that and lets the user stop it.
            m_sidebar->select_topic(*created.id);
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_db, "The new topic could not be saved: %s", logging::what(error).constData());
            report(strings::ERR_SAVE_TOPIC);
        });
}

// Drafts the steps and stores them in one background job. Only one draft is current at a time, so
// starting one stops the previous one.
void TopicController::generate_steps(qint64 topic_id, const QString &name, const QString &description)
{
    cancel_drafting();
    // The flag does two jobs: the worker reads it to learn of a stop, and its address tells this
    // draft from a later one.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_drafting = cancelled;
    m_drafting_topic = topic_id;
    m_model->begin_write();
    async::run(
        this,
        [topic_id, name, description, cancelled] {
            const QStringList titles = ai_step_service::generate_roadmap_steps(name, description, cancelled.get());
            // Checked between drafting and storing, so a stop that arrives while the text is being
            // generated leaves no steps in the backend.
            if (cancelled->load())
                return QList<RoadmapItem>();
            return repository::create_roadmap_items(topic_id, titles);
        },
        [this, topic_id, cancelled](const QList<RoadmapItem> &items) {
            // If another draft has started since, m_drafting points to its flag, and this late
            // answer must not switch off the newer draft's display.
            if (m_drafting == cancelled) {
                m_drafting.reset();
                m_items_panel->set_drafting(false);
            }
            if (cancelled->load())
                return;
            // A page read that began before the steps were stored must not empty the page.
            m_model->begin_write();
            for (const RoadmapItem &item : items)
                m_model->put_item(item);
            // The steps are in the model either way; the cards are set only if this topic is the
            // open one.
            if (m_selected_id == topic_id) {
                const QList<RoadmapItem> shown = m_model->items_of(topic_id);
                m_items_panel->set_items(shown, m_model->tasks_of(shown));
            }
            refresh_topic_counts();
        },
        [this, topic_id, cancelled](std::exception_ptr error) {
            if (m_drafting == cancelled) {
                m_drafting.reset();
                m_items_panel->set_drafting(false);
            }
            // After a stop, an error is an expected ending: it is logged as information and the
            // user sees no message.
            if (cancelled->load()) {
                qCInfo(lc_ai, "Drafting the steps of topic %lld was stopped: %s", static_cast<long long>(topic_id),
                       logging::what(error).constData());
                return;
            }
            qCWarning(lc_ai, "The steps of topic %lld could not be drafted: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            report(strings::ERR_GENERATE_STEPS);
        });
}

// Raises the flag and forgets the draft without waiting for the job, which notices the flag at its
// next check. Does nothing when no draft is running.
void TopicController::cancel_drafting()
{
    if (!m_drafting)
        return;
    m_drafting->store(true);
    m_drafting.reset();
    // The destructor calls this too, when the panel may already be gone.
    if (m_items_panel)
        m_items_panel->set_drafting(false);
}

void TopicController::on_edit_topic_requested(qint64 topic_id)
{
    edit_topic(topic_id);
}

void TopicController::edit_topic(qint64 topic_id)
{
    const std::optional<Topic> topic = m_model->topic(topic_id);
    if (!topic)
        return;
    EditTopicDialog dialog(*topic, m_parent_widget);
    const std::optional<DailySchedule> schedule = m_model->schedule(topic_id);
    // A topic without a schedule shows an empty budget field, which save_budget() later takes as
    // "no budget".
    dialog.form()->set_budget(schedule ? std::optional<int>(schedule->minutes_per_day) : std::nullopt);
    connect(&dialog, &EditTopicDialog::topic_updated, this,
            [this, topic_id, &dialog](const QString &name, const QString &description, const QString &color,
                                      const QString &category) {
                // The topic and its budget are stored by separate requests, so one can fail and be
                // reported while the other is saved.
                update_topic(topic_id, name, description, color, category);
                save_budget(topic_id, dialog.form()->budget());
            });
    run_dialog(dialog);
}

// Opens the editor for the first topic with unfinished items, or for the first topic if none has
// any. With counts 3/3, 1/4 and 0/2 the second is chosen; with 3/3 and 0/0 the first remains.
void TopicController::edit_budget()
{
    std::optional<qint64> chosen;
    for (const Topic &topic : m_model->topics()) {
        if (!topic.id)
            continue;
        if (!chosen)
            chosen = topic.id;
        const auto [done, total] = m_model->counts(*topic.id);
        if (done < total) {
            chosen = topic.id;
            break;
        }
    }
    if (chosen)
        edit_topic(*chosen);
}

// Shows the new budget at once and stores it afterwards. No minutes means removal; minutes equal
// to the known ones mean no request at all, so confirming the edit dialog without touching the
// budget costs nothing.
void TopicController::save_budget(qint64 topic_id, const std::optional<int> &minutes)
{
    // Copied before the model changes, because the failure callbacks put this value back.
    const std::optional<DailySchedule> known = m_model->schedule(topic_id);
    if (!minutes) {
        if (!known)
            return;
        m_model->remove_schedule(topic_id);
        refresh_topic_counts();
        async::write(
            this, [topic_id] { repository::delete_schedule(topic_id); },
            [this, topic_id] {
                // The remembered start is dropped only once the removal is stored, so a failed
                // removal keeps it.
                m_pace.forget_start(topic_id);
                refresh_topic_counts();
                Q_EMIT budget_saved();
            },
            [this, topic_id, known](std::exception_ptr error) {
                qCWarning(lc_db, "The daily time of topic %lld could not be removed: %s",
                          static_cast<long long>(topic_id), logging::what(error).constData());
                // The old budget returns only if the topic still has none; one set while the
                // request was running is kept.
                if (!m_model->schedule(topic_id))
                    m_model->put_schedule(*known);
                refresh_topic_counts();
                report(strings::ERR_SCHEDULE);
            });
        return;
    }
    if (known && known->minutes_per_day == *minutes)
        return;
    // A new budget starts today (the user's date); new minutes keep the day it started.
    std::optional<QString> start_date;
    if (!known)
        start_date = m_pace.today().toString(Qt::ISODate);
    // Starts from the known schedule so its other fields survive: going from 30 to 45 minutes
    // changes only the minutes, and start_date is sent empty.
    DailySchedule shown = known.value_or(DailySchedule{});
    shown.topic_id = topic_id;
    shown.minutes_per_day = *minutes;
    if (start_date)
        shown.start_date = start_date;
    m_model->put_schedule(shown);
    refresh_topic_counts();
    async::write(
        this,
        [topic_id, minutes = *minutes, start_date, flag = m_no_start_column] {
            return budget_store::save(topic_id, minutes, start_date, *flag);
        },
        [this](const DailySchedule &stored) {
            // The stored row replaces the provisional one, so the model ends up with what the
            // backend returned.
            m_model->put_schedule(stored);
            refresh_topic_counts();
            Q_EMIT budget_saved();
        },
        [this, topic_id, known](std::exception_ptr error) {
            qCWarning(lc_db, "The daily time of topic %lld could not be saved: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            // Undoes the early change: the previous minutes come back, or the topic has no budget
            // again.
            if (known)
                m_model->put_schedule(*known);
            else
                m_model->remove_schedule(topic_id);
            refresh_topic_counts();
            report(strings::ERR_SCHEDULE);
        });
}

void TopicController::update_topic(qint64 topic_id, const QString &name, const QString &description,
                                   const QString &color, const QString &category)
{
    m_model->begin_write();
    async::write(
        this,
        [topic_id, name, description, color, category] {
            return repository::update_topic(topic_id, name, description, color, category_or_null(category));
        },
        [this, topic_id](const std::optional<Topic> &updated) {
            // An empty answer leaves the model's topic as it was, and the sidebar and header are
            // then drawn from that.
            if (updated)
                m_model->put_topic(*updated);
            show_topics_in_sidebar();
            if (m_selected_id == topic_id) {
                // Only the header changes; the cards stay as they are.
                if (const std::optional<Topic> fresh = m_model->topic(topic_id))
                    m_items_panel->set_topic(*fresh);
            }
        },
        [this, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "Topic %lld could not be saved: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            report(strings::ERR_SAVE_TOPIC);
        });
}

void TopicController::on_delete_topic_requested(qint64 topic_id)
{
    const std::optional<Topic> topic = m_model->topic(topic_id);
    // The topic may be missing from the model; the question then uses a general name.
    const QString name = topic ? topic->name : locale_service::tr(strings::DIALOG_DELETE_TOPIC_FALLBACK_NAME);
    const QString title = locale_service::tr(strings::DIALOG_DELETE_TOPIC_TITLE);
    if (!m_confirm(m_parent_widget, title,
                   locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), name}}),
                   locale_service::tr(strings::DIALOG_BTN_DELETE)))
        return;
    m_model->begin_write();
    async::write(
        this, [topic_id] { repository::delete_topic(topic_id); },
        [this, topic_id] {
            // Stops a draft for the deleted topic so its steps are not added to the model; a draft
            // for another topic goes on.
            if (m_drafting && m_drafting_topic == topic_id)
                cancel_drafting();
            m_model->remove_topic(topic_id);
            // Cleared before the sidebar is refreshed, because that refresh also updates the pace
            // of the selected topic, which is gone from the model.
            if (m_selected_id == topic_id) {
                m_selected_id.reset();
                m_sidebar->clear_selection();
            }
            show_topics_in_sidebar();
            // If the user has opened another topic meanwhile, that page stays in front.
            if (!m_selected_id)
                show_home_page();
        },
        [this, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "Topic %lld could not be deleted: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            report(strings::ERR_DELETE_TOPIC);
        });
}

void TopicController::on_search(const QString &query)
{
    // Kept, so later redraws of the sidebar apply the same filter.
    m_search = query;
    show_topics_in_sidebar();
}
