#include "controllers/topic_controller.h"

#include "controllers/item_controller.h"
#include "db/repository.h"
#include "services/ai_step_service.h"
#include "services/locale_service.h"
#include "strings.h"
#include "views/dialogs/add_topic_dialog.h"
#include "views/dialogs/edit_topic_dialog.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/topic_list_widget.h"

#include <QDialog>
#include <QStackedWidget>

#include <exception>

namespace {

std::optional<QString> category_or_null(const QString &category)
{
    if (category.isEmpty())
        return std::nullopt;
    return category;
}

} // namespace

TopicController::TopicController(TopicListWidget *sidebar, QStackedWidget *content_area, ItemsPanel *items_panel,
                                 QWidget *parent_widget, ErrorCallback on_error, QObject *parent)
    : QObject(parent),
      m_sidebar(sidebar),
      m_content(content_area),
      m_items_panel(items_panel),
      m_parent_widget(parent_widget),
      m_on_error(std::move(on_error)),
      m_confirm(&ItemController::confirm_with_message_box),
      m_home(new HomeView)
{
    if (m_content->indexOf(m_items_panel) < 0)
        m_content->addWidget(m_items_panel);
    if (m_content->indexOf(m_home) < 0)
        m_content->addWidget(m_home);

    connect(m_sidebar, &TopicListWidget::topic_selected, this, &TopicController::on_topic_selected);
    connect(m_sidebar, &TopicListWidget::add_topic_requested, this, &TopicController::on_add_topic_requested);
    connect(m_sidebar, &TopicListWidget::edit_topic_requested, this, &TopicController::on_edit_topic_requested);
    connect(m_sidebar, &TopicListWidget::delete_topic_requested, this, &TopicController::on_delete_topic_requested);
    connect(m_home, &HomeView::topic_selected, m_sidebar, &TopicListWidget::select_topic);

    load_topics();
}

TopicController::~TopicController()
{
    if (m_sidebar) {
        disconnect(m_sidebar, nullptr, this, nullptr);
        m_sidebar->clear_selection();
    }
    for (QWidget *page : {static_cast<QWidget *>(m_home.data()), static_cast<QWidget *>(m_items_panel.data())}) {
        if (!page)
            continue;
        if (m_content)
            m_content->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
}

std::optional<Topic> TopicController::current_topic() const
{
    if (!m_selected_id)
        return std::nullopt;
    return cached(*m_selected_id);
}

std::optional<Topic> TopicController::cached(qint64 topic_id) const
{
    for (const Topic &topic : m_topics) {
        if (topic.id == topic_id)
            return topic;
    }
    return std::nullopt;
}

void TopicController::set_item_controller(ItemController *controller)
{
    m_item_controller = controller;
}

void TopicController::set_confirm_function(ConfirmFunction confirm)
{
    m_confirm = confirm ? std::move(confirm) : ConfirmFunction(&ItemController::confirm_with_message_box);
}

void TopicController::set_dialog_runner(DialogRunner runner)
{
    m_run_dialog = std::move(runner);
}

int TopicController::run_dialog(QDialog &dialog) const
{
    return m_run_dialog ? m_run_dialog(dialog) : dialog.exec();
}

void TopicController::report(const char *error_key) const
{
    if (m_on_error)
        m_on_error(locale_service::tr(error_key));
}

void TopicController::load_topics()
{
    try {
        m_topics = repository::get_all_topics();
    } catch (const std::exception &) {
        report(strings::ERR_LOAD_TOPICS);
        m_topics.clear();
    }
    m_sidebar->set_topics(m_topics);
    refresh_topic_counts();
    if (!m_selected_id)
        show_home_page();
}

void TopicController::refresh_topic_counts()
{
    QList<RoadmapItem> items;
    try {
        items = repository::get_all_items();
    } catch (const std::exception &) {
        return; // the rows keep their fills
    }
    QHash<qint64, QPair<int, int>> counts; // topic id → (done, total)
    for (const RoadmapItem &item : std::as_const(items)) {
        auto &count = counts[item.topic_id];
        count.second += 1;
        if (item.is_done)
            count.first += 1;
    }
    for (const Topic &topic : std::as_const(m_topics)) {
        if (!topic.id)
            continue;
        const auto [done, total] = counts.value(*topic.id, qMakePair(0, 0));
        m_sidebar->update_topic_counts(*topic.id, done, total);
    }
}

void TopicController::show_home()
{
    m_selected_id.reset();
    m_sidebar->clear_selection();
    show_home_page();
}

void TopicController::show_home_page()
{
    QList<RoadmapItem> items;
    try {
        items = repository::get_all_items();
    } catch (const std::exception &) {
        items.clear();
    }
    m_home->set_data(m_topics, items);
    m_content->setCurrentWidget(m_home);
}

QHash<qint64, ComprehensionTask> TopicController::tasks_for(const QList<RoadmapItem> &items) const
{
    QList<qint64> ids;
    for (const RoadmapItem &item : items) {
        if (item.id)
            ids.append(*item.id);
    }
    try {
        return repository::get_comprehension_tasks_by_item_ids(ids);
    } catch (const std::exception &) {
        return {};
    }
}

void TopicController::on_topic_selected(qint64 topic_id)
{
    m_selected_id = topic_id;
    const std::optional<Topic> topic = cached(topic_id);
    if (!topic)
        return;
    QList<RoadmapItem> items;
    try {
        items = repository::get_items_by_topic(topic_id);
    } catch (const std::exception &) {
        report(strings::ERR_LOAD_TOPICS);
        items.clear();
    }
    m_items_panel->set_topic(*topic);
    m_items_panel->set_items(items, tasks_for(items));
    m_content->setCurrentWidget(m_items_panel);
    if (m_item_controller)
        m_item_controller->load_topic(topic_id);
}

void TopicController::on_add_topic_requested()
{
    AddTopicDialog dialog(m_parent_widget);
    connect(&dialog, &AddTopicDialog::topic_created, this,
            [this](const QString &name, const QString &description, const QString &color, const QString &category,
                   bool ai) { create_topic(name, description, color, category, ai); });
    run_dialog(dialog);
}

void TopicController::create_topic(const QString &name, const QString &description, const QString &color,
                                   const QString &category, bool ai)
{
    Topic created;
    try {
        created = repository::create_topic(name, description, color, category_or_null(category));
    } catch (const std::exception &) {
        report(strings::ERR_SAVE_TOPIC);
        return;
    }
    if (ai && created.id)
        generate_steps(*created.id, name, description);
    load_topics();
}

void TopicController::generate_steps(qint64 topic_id, const QString &name, const QString &description)
{
    QStringList titles;
    try {
        titles = ai_step_service::generate_roadmap_steps(name, description);
    } catch (const std::exception &) {
        report(strings::ERR_GENERATE_STEPS);
        return;
    }
    for (int position = 0; position < titles.size(); ++position) {
        try {
            repository::create_roadmap_item(topic_id, titles.at(position), QString(), position);
        } catch (const std::exception &) {
            report(strings::ERR_GENERATE_STEPS);
            return; // the steps stored so far stay
        }
    }
}

void TopicController::on_edit_topic_requested(qint64 topic_id)
{
    const std::optional<Topic> topic = cached(topic_id);
    if (!topic)
        return;
    EditTopicDialog dialog(*topic, m_parent_widget);
    connect(&dialog, &EditTopicDialog::topic_updated, this,
            [this, topic_id](const QString &name, const QString &description, const QString &color,
                             const QString &category) { update_topic(topic_id, name, description, color, category); });
    run_dialog(dialog);
}

void TopicController::update_topic(qint64 topic_id, const QString &name, const QString &description,
                                   const QString &color, const QString &category)
{
    try {
        repository::update_topic(topic_id, name, description, color, category_or_null(category));
    } catch (const std::exception &) {
        report(strings::ERR_SAVE_TOPIC);
        return;
    }
    load_topics();
    if (m_selected_id == topic_id) {
        // Only the header changes; the cards stay as they are.
        if (const std::optional<Topic> fresh = cached(topic_id))
            m_items_panel->set_topic(*fresh);
    }
}

void TopicController::on_delete_topic_requested(qint64 topic_id)
{
    const std::optional<Topic> topic = cached(topic_id);
    const QString name = topic ? topic->name : locale_service::tr(strings::DIALOG_DELETE_TOPIC_FALLBACK_NAME);
    const QString title = locale_service::tr(strings::DIALOG_DELETE_TOPIC_TITLE);
    if (!m_confirm(m_parent_widget, title, locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG, {{QStringLiteral("name"), name}}),
                   title))
        return;
    try {
        repository::delete_topic(topic_id);
    } catch (const std::exception &) {
        report(strings::ERR_DELETE_TOPIC);
        return;
    }
    if (m_selected_id == topic_id) {
        m_selected_id.reset();
        m_sidebar->clear_selection();
    }
    load_topics();
}

void TopicController::on_search(const QString &query)
{
    if (query.trimmed().isEmpty()) {
        m_sidebar->set_topics(m_topics);
        return;
    }
    QList<Topic> matches;
    for (const Topic &topic : std::as_const(m_topics)) {
        if (topic.name.toLower().contains(query.toLower()))
            matches.append(topic);
    }
    m_sidebar->set_topics(matches);
}
