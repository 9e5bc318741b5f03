/*
 * Keeps the sidebar, the home page and the roadmap page in step with the session's store, and
 * turns the user's requests into actions. Data flows one way: a request goes to the actions, and
 * the sidebar and pages are redrawn when the store signals a change. The selected topic id ties
 * this together, since it decides which topic's header and pace are refreshed. Home page cards are
 * refilled only when marked stale and needed. An AI draft runs beside all this, one at a time,
 * known by its stop flag.
 */
#include "topic_controller.h"

#include "actions/budget_actions.h"
#include "actions/item_actions.h"
#include "actions/session_actions.h"
#include "actions/tip_actions.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/edit_topic_dialog.h"
#include "dialogs/topic_form.h"
#include "item_controller.h"
#include "locale_service.h"
#include "needs_connection.h"
#include "session_store.h"
#include "string_keys.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/topic_list_widget.h"
#include "widgets/toggles.h"

#include <QDialog>
#include <QHash>
#include <QStackedWidget>

TopicController::TopicController(SessionStore *store, SessionActions *actions, TopicListWidget *sidebar,
                                 QStackedWidget *content_area, ItemsPanel *items_panel, HomeView *home_view,
                                 QWidget *parent_widget, QObject *parent)
    : QObject(parent), m_store(store), m_actions(actions), m_sidebar(sidebar), m_content(content_area),
      m_items_panel(items_panel), m_parent_widget(parent_widget), m_confirm(&ItemController::confirm_with_dialog),
      m_home(home_view), m_items(std::make_unique<ItemController>(store, actions->items(), items_panel, parent_widget)),
      m_pace(store)
{
    if (m_content->indexOf(m_items_panel) < 0)
        m_content->addWidget(m_items_panel);
    if (m_content->indexOf(m_home) < 0)
        m_content->addWidget(m_home);

    connect(m_sidebar, &TopicListWidget::topic_selected, this, &TopicController::on_topic_selected);
    connect(m_sidebar, &TopicListWidget::add_topic_requested, this, &TopicController::on_add_topic_requested);
    connect(m_sidebar, &TopicListWidget::edit_topic_requested, this, &TopicController::edit_topic);
    connect(m_sidebar, &TopicListWidget::delete_topic_requested, this, &TopicController::on_delete_topic_requested);
    // Goes through the sidebar, not straight to on_topic_selected, so the list marks the same
    // topic that the page shows.
    connect(m_home, &HomeView::topic_selected, m_sidebar, &TopicListWidget::select_topic);
    connect(m_items_panel, &ItemsPanel::drafting_cancel_requested, this, &TopicController::cancel_drafting);
    connect(m_home, &HomeView::tip_dismissed, this,
            [actions](const QString &tip_id) { actions->tips()->dismiss(tip_id); });
    connect(m_home, &HomeView::today_item_toggled, this,
            [actions](qint64 item_id, bool done) { actions->items()->set_done(item_id, done); });
    connect(m_home, &HomeView::budget_requested, this, &TopicController::edit_budget);
    // A budget set again later starts on its own day.
    connect(actions->budgets(), &BudgetActions::removed, this,
            [this](qint64 topic_id) { m_pace.forget_start(topic_id); });
    follow_store();

    // The store may have been filled before the connections above were made, so its present
    // content is shown without waiting for a signal.
    show_topics_in_sidebar();
    show_home_page();
}

TopicController::~TopicController()
{
    // Comes first because it still tells the roadmap page that drafting ended, and the draft must
    // not run on for a controller that is going away.
    cancel_drafting();
    if (m_sidebar) {
        // Cut before the selection is cleared, so the sidebar cannot call back into a
        // half-destroyed controller.
        disconnect(m_sidebar, nullptr, this, nullptr);
        m_sidebar->clear_selection();
    }
    if (m_items_panel)
        disconnect(m_items_panel, nullptr, this, nullptr);
    if (m_home)
        disconnect(m_home, nullptr, this, nullptr);
    // The item controller was built on the roadmap page, so it goes before that page is given up
    // below.
    m_items.reset();
    for (QWidget *page : {static_cast<QWidget *>(m_home.data()), static_cast<QWidget *>(m_items_panel.data())}) {
        if (!page)
            continue;
        // Taking a page out of the stack does not delete it, hence the explicit deletion below;
        // deleteLater waits for the event loop, so a signal the page is still sending can finish.
        if (m_content)
            m_content->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
}

void TopicController::follow_store()
{
    connect(m_store, &SessionStore::topics_changed, this, &TopicController::on_topics_changed);
    connect(m_store, &SessionStore::items_changed, this, &TopicController::on_topic_items_changed);
    connect(m_store, &SessionStore::item_changed, this,
            [this](qint64 topic_id, qint64) { on_topic_items_changed(topic_id); });
    // What the pace is computed from besides the items.
    for (const auto change : {&SessionStore::budgets_changed, &SessionStore::reading_log_changed,
                              &SessionStore::reminder_settings_changed}) {
        // The cards are not marked stale here: a new budget or log entry changes the pace summary,
        // while the cards keep their place and do not animate again.
        connect(m_store, change, this, [this] {
            show_pace();
            if (home_shown())
                show_home_data();
        });
    }
    // A new topic got the backend's id: it stays the one selected, drafting or shown.
    connect(m_store, &SessionStore::topic_rekeyed, this, [this](qint64 from, qint64 to) {
        // The two ids are followed separately, as one topic can be drafting while another is open.
        // With from 7 and to 42, a selected 7 becomes 42 and a selected 9 stays.
        if (m_selected_id == from)
            m_selected_id = to;
        if (m_drafting_topic == from)
            m_drafting_topic = to;
        m_sidebar->follow_topic(from, to);
    });
    connect(m_store, &SessionStore::dismissed_tips_changed, this,
            [this] { m_home->set_dismissed_tip_ids(m_store->dismissed_tip_ids()); });
    // An account without topics: only now may the empty states show.
    connect(m_store, &SessionStore::filled, this, [this] {
        if (!m_store->topics().isEmpty())
            return;
        show_topics_in_sidebar();
        if (home_shown())
            show_home_data();
    });
}

HomeView *TopicController::home_view() const
{
    return m_home;
}

QList<Topic> TopicController::topics() const
{
    return m_store->topics();
}

std::optional<Topic> TopicController::current_topic() const
{
    if (!m_selected_id)
        return std::nullopt;
    return m_store->topic(*m_selected_id);
}

void TopicController::set_confirm_function(ConfirmFunction confirm)
{
    // Calling an empty std::function throws, so an empty argument brings back the standard dialog.
    // The dialog runner may stay empty instead, because run_dialog checks it.
    m_confirm = confirm ? std::move(confirm) : ConfirmFunction(&ItemController::confirm_with_dialog);
}

void TopicController::set_dialog_runner(DialogRunner runner)
{
    m_run_dialog = std::move(runner);
}

int TopicController::run_dialog(QDialog &dialog) const
{
    return m_run_dialog ? m_run_dialog(dialog) : dialog.exec();
}

bool TopicController::nothing_known_yet() const
{
    // Before the first load answers, an empty store means "not read yet", not "no topics":
    // the empty states would say the wrong thing for a round trip.
    return !m_store->loaded() && !m_show_unloaded && m_store->topics().isEmpty();
}

bool TopicController::home_shown() const
{
    return m_content && m_content->currentWidget() == m_home;
}

void TopicController::show_unloaded_model()
{
    // Nothing resets this flag, so for the rest of the controller's life an empty store is shown
    // as empty.
    m_show_unloaded = true;
    show_topics_in_sidebar();
    if (home_shown())
        show_home_data();
}

void TopicController::on_topics_changed()
{
    // A draft for a topic that is gone has nowhere to put its steps.
    if (m_drafting && !m_store->topic(m_drafting_topic))
        cancel_drafting();
    show_topics_in_sidebar();
    // Must be set before show_home is called below, or the home page would open with the old
    // cards. While the home page is hidden the mark simply waits until it is shown.
    m_home_cards_stale = true;
    if (m_selected_id) {
        const std::optional<Topic> topic = m_store->topic(*m_selected_id);
        if (!topic) {
            show_home();
            return;
        }
        // Only the header changes; the cards stay as they are.
        m_items_panel->set_topic(*topic);
    }
    if (home_shown())
        show_home_data();
}

void TopicController::on_topic_items_changed(qint64 topic_id)
{
    show_counts(topic_id);
    m_home_cards_stale = true;
    if (home_shown())
        show_home_data();
    else if (m_selected_id == topic_id)
        show_pace();
}

void TopicController::show_topics_in_sidebar()
{
    if (nothing_known_yet())
        return;
    const QList<Topic> &shown = m_store->topics();
    m_sidebar->set_topics(shown);
    // One pass over the items serves all topics. For a topic with three items, two of them done,
    // the pair ends as (2, 3).
    QHash<qint64, QPair<int, int>> counts; // topic id → (done, total)
    for (const RoadmapItem &item : m_store->items()) {
        auto &count = counts[item.topic_id];
        count.second += 1;
        count.first += item.is_done ? 1 : 0;
    }
    // The counts follow set_topics, since they belong to entries it has just put in the list. A
    // topic without items is not in the hash and gets (0, 0).
    for (const Topic &topic : shown) {
        const auto [done, total] = counts.value(topic.id.value_or(0));
        m_sidebar->update_topic_counts(topic.id.value_or(0), done, total);
    }
}

void TopicController::show_counts(qint64 topic_id)
{
    const auto [done, total] = m_store->counts(topic_id);
    m_sidebar->update_topic_counts(topic_id, done, total);
}

void TopicController::show_pace()
{
    if (m_selected_id && m_items_panel)
        m_items_panel->set_projection(m_pace.projection(*m_selected_id));
}

void TopicController::show_home_data()
{
    if (nothing_known_yet())
        return;
    // The pace is set on each call, even when the cards below are left as they are.
    m_home->set_pace(m_pace.summary());
    // An unchanged home page is left alone: its rings would run up again.
    if (!m_home_cards_stale)
        return;
    m_home_cards_stale = false;
    m_home->set_data(m_store->topics(), m_store->items());
}

void TopicController::show_home()
{
    m_selected_id.reset();
    m_sidebar->clear_selection();
    show_home_page();
}

void TopicController::show_home_page()
{
    // Filled before the switch, so the page does not appear with old content first.
    show_home_data();
    m_home->set_dismissed_tip_ids(m_store->dismissed_tip_ids());
    m_content->setCurrentWidget(m_home);
}

void TopicController::on_topic_selected(qint64 topic_id)
{
    m_selected_id = topic_id;
    const std::optional<Topic> topic = m_store->topic(topic_id);
    if (!topic)
        return;
    // The page shows what the session knows at once, then what the backend holds.
    m_items_panel->set_topic(*topic);
    m_items->load_topic(topic_id);
    // Set at each opening because the page is shared by all topics: opening topic 9 while topic 7
    // is being drafted must show no drafting mark.
    m_items_panel->set_drafting(m_drafting && m_drafting_topic == topic_id);
    show_pace();
    m_content->setCurrentWidget(m_items_panel);
    // A topic this session has just created holds nothing the backend could add.
    if (m_just_created == topic_id) {
        // Spares only the first opening; later ones ask the backend as for other topics.
        m_just_created.reset();
        return;
    }
    // The check compares with the selection at the moment it is called, so it turns false once the
    // user has moved to another topic.
    m_actions->items()->reload_topic(topic_id, this, [this, topic_id] { return m_selected_id == topic_id; });
}

void TopicController::on_add_topic_requested()
{
    // Lives on the stack, and the handler below holds a reference to it; this works because
    // run_dialog returns only after the dialog has closed.
    AddTopicDialog dialog(m_parent_widget);
    // Drafting needs the AI; the topic itself is made offline all the same.
    needs_connection::bind(dialog.ai_toggle(), strings::NEEDS_CONNECTION_AI);
    connect(&dialog, &AddTopicDialog::topic_created, this,
            [this, &dialog](const QString &name, const QString &description, const QString &color,
                            const QString &category, bool ai) {
                // The toggle can still be on after the connection was lost and it was disabled;
                // the topic is then created without a draft.
                create_topic(name, description, color, category, ai && dialog.ai_toggle()->isEnabled(),
                             dialog.form()->budget());
            });
    run_dialog(dialog);
}

void TopicController::create_topic(const QString &name, const QString &description, const QString &color,
                                   const QString &category, bool ai, const std::optional<int> &budget)
{
    // The budget, the draft and the selection all need the new topic's id, so they wait in the
    // callback, which relies on that id being set.
    m_actions->topics()->create(name, description, color, category, this,
                                [this, name, description, ai, budget](const Topic &created) {
                                    if (budget)
                                        m_actions->budgets()->save(*created.id, budget, m_pace.today());
                                    // Started before the topic is selected, so that
                                    // on_topic_selected already finds the draft and shows its
                                    // mark.
                                    if (ai)
                                        draft_steps(*created.id, name, description);
                                    // The new topic opens, so the user can add its first step at once; while the
                                    // AI drafts, its page shows that and lets the user stop it.
                                    m_just_created = created.id;
                                    m_sidebar->select_topic(*created.id);
                                });
}

void TopicController::draft_steps(qint64 topic_id, const QString &name, const QString &description)
{
    // There is only one stop flag, so an earlier draft is stopped before a new one takes its
    // place.
    cancel_drafting();
    // The callback needs the stop flag that the call only returns, so both share this holder,
    // filled once the call is back. The callback has to come later than that, since m_drafting is
    // also set afterwards.
    auto flag = std::make_shared<TopicActions::Cancel>();
    *flag = m_actions->topics()->draft_steps(topic_id, name, description, this, [this, flag, topic_id] {
        if (m_drafting != *flag)
            return; // stopped, or another draft took its place
        m_drafting.reset();
        m_items_panel->set_drafting(false);
        // The drafted steps enter the page as a topic's items do when it opens.
        if (m_selected_id == topic_id)
            m_items->load_topic(topic_id);
    });
    m_drafting = *flag;
    m_drafting_topic = topic_id;
}

void TopicController::cancel_drafting()
{
    if (!m_drafting)
        return;
    // The job shares this flag and learns of the stop through it. Dropping our pointer next makes
    // drafting() false at once, and a late callback no longer finds its flag in m_drafting and
    // does nothing.
    m_drafting->store(true);
    m_drafting.reset();
    if (m_items_panel)
        m_items_panel->set_drafting(false);
}

void TopicController::edit_topic(qint64 topic_id)
{
    const std::optional<Topic> topic = m_store->topic(topic_id);
    if (!topic)
        return;
    EditTopicDialog dialog(*topic, m_parent_widget);
    const std::optional<DailySchedule> schedule = m_store->schedule(topic_id);
    // A topic without a schedule opens with no budget, which is not the same as 0 minutes.
    dialog.form()->set_budget(schedule ? std::optional<int>(schedule->minutes_per_day) : std::nullopt);
    connect(&dialog, &EditTopicDialog::topic_updated, this,
            [this, topic_id, &dialog](const QString &name, const QString &description, const QString &color,
                                      const QString &category) {
                m_actions->topics()->edit(topic_id, name, description, color, category);
                // Unlike in create_topic, an empty budget is passed on too, because the topic may
                // have had one that the user has now cleared.
                m_actions->budgets()->save(topic_id, dialog.form()->budget(), m_pace.today());
            });
    run_dialog(dialog);
}

void TopicController::edit_budget()
{
    std::optional<qint64> chosen;
    for (const Topic &topic : m_store->topics()) {
        if (!topic.id)
            continue;
        if (!chosen)
            chosen = topic.id;
        // With topics at 3 of 3, 1 of 4 and 0 of 2, the second is chosen. If all are done, or have
        // no items (0 of 0), the first stays chosen; without topics no dialog opens.
        const auto [done, total] = m_store->counts(*topic.id);
        if (done < total) {
            chosen = topic.id;
            break;
        }
    }
    if (chosen)
        edit_topic(*chosen);
}

void TopicController::on_delete_topic_requested(qint64 topic_id)
{
    // The topic may have left the store since the sidebar listed it; the question then uses a
    // general name.
    const std::optional<Topic> topic = m_store->topic(topic_id);
    const QString name = topic ? topic->name : locale_service::tr(strings::DIALOG_DELETE_TOPIC_FALLBACK_NAME);
    const QString title = locale_service::tr(strings::DIALOG_DELETE_TOPIC_TITLE);
    if (!m_confirm(m_parent_widget, title,
                   locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), name}}),
                   locale_service::tr(strings::DIALOG_BTN_DELETE)))
        return;
    // Nothing is changed on the pages here: when the store drops the topic, on_topics_changed
    // updates the list and leaves for the home page if that topic was open.
    m_actions->topics()->remove(topic_id);
}
