#pragma once

#include "comprehension_task.h"
#include "pace_presenter.h"
#include "roadmap_item.h"
#include "topic.h"
#include "views/home_view.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HomeView;
class ItemController;
class ItemsPanel;
class QDialog;
class QStackedWidget;
class QWidget;
class SessionModel;
class TopicListWidget;

// Glue between the topic sidebar, the two pages of the content area (home and roadmap)
// and the backend: shows the session's topics, decides which page is shown, fills the
// roadmap page on a selection, pushes done counts into the sidebar and runs the create
// (optionally with AI-drafted steps), edit and delete flows. Screens are built from the
// session model at once; backend work runs in the background and its answer updates the
// model and the screens. Every backend failure is reported through on_error with a
// translated message; none escapes.
class TopicController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicController)
public:
    using ErrorCallback = std::function<void(const QString &message)>;
    // Asks before something is destroyed; true only when the destructive button was chosen.
    using ConfirmFunction = std::function<bool(QWidget *parent, const QString &title, const QString &text,
                                               const QString &destructive_label)>;
    // Runs a dialog modally (QDialog::exec by default); tests answer it through this.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    // Adds the roadmap page and the home view to the content area (unless already there),
    // connects the sidebar and shows what the model holds: it starts on the home page.
    // The two pages are the session's (deleted with it); the sidebar, content area and
    // model are owned elsewhere.
    TopicController(SessionModel *model, TopicListWidget *sidebar, QStackedWidget *content_area,
                    ItemsPanel *items_panel, HomeView *home_view, QWidget *parent_widget, ErrorCallback on_error,
                    QObject *parent = nullptr);
    // Detaches from the window's widgets and takes the home view and the roadmap page out
    // of the content area (both are deleted later), so a new session starts clean.
    ~TopicController() override;

    QList<Topic> topics() const;
    std::optional<Topic> current_topic() const;
    std::optional<qint64> selected_id() const { return m_selected_id; }
    HomeView *home_view() const;

    void set_item_controller(ItemController *controller);

    // Shows the model again after it was refilled (start-up, a background refresh): the
    // sidebar and pages change only where the data did, keeping selection and scroll.
    void show_model();
    // The first load failed: shows the model as it is, empty states included, instead of
    // waiting for data that is not coming. (Until the first load, an empty model shows
    // neither "no topics" state.)
    void show_unloaded_model();
    // Forgets the selection and shows the home page.
    void show_home();
    // Pushes done / total per topic into the sidebar and, on the home page, its rings.
    void refresh_topic_counts();
    // Shows the sidebar rows whose name contains the query (case-insensitive); a blank
    // query shows all of them.
    void on_search(const QString &query);
    // Whether the AI is drafting the steps of a new topic; cancel_drafting stops it.
    bool drafting() const { return m_drafting != nullptr; }
    void cancel_drafting();

    void set_confirm_function(ConfirmFunction confirm);
    void set_dialog_runner(DialogRunner runner);

    // The pace shown on the pages; tests set its day.
    PacePresenter &pace() { return m_pace; }
    // Opens the topic's edit dialog, where its daily time budget is set.
    void edit_topic(qint64 topic_id);
    // Opens the edit dialog of the first topic with something left to do (else the first
    // topic): where the offers to set a daily time budget lead.
    void edit_budget();

Q_SIGNALS:
    // A topic's daily time budget was stored or removed on the backend.
    void budget_saved();

private:
    void show_topics_in_sidebar();
    void show_home_page();
    void show_home_data();
    void on_topic_selected(qint64 topic_id);
    void refresh_selected_topic(qint64 topic_id);
    void on_add_topic_requested();
    void on_edit_topic_requested(qint64 topic_id);
    void on_delete_topic_requested(qint64 topic_id);
    void create_topic(const QString &name, const QString &description, const QString &color, const QString &category,
                      bool ai, const std::optional<int> &budget);
    void generate_steps(qint64 topic_id, const QString &name, const QString &description);
    void update_topic(qint64 topic_id, const QString &name, const QString &description, const QString &color,
                      const QString &category);
    // Stores the topic's daily time budget (nothing removes it) when it changed; a new
    // budget starts today, changed minutes keep the start.
    void save_budget(qint64 topic_id, const std::optional<int> &minutes);
    void show_pace();
    void report(const char *error_key) const;
    int run_dialog(QDialog &dialog) const;
    bool nothing_known_yet() const;

    SessionModel *m_model;
    QPointer<TopicListWidget> m_sidebar;
    QPointer<QStackedWidget> m_content;
    QPointer<ItemsPanel> m_items_panel;
    QWidget *m_parent_widget;
    ErrorCallback m_on_error;
    ConfirmFunction m_confirm;
    DialogRunner m_run_dialog;
    QList<Topic> m_shown_topics; // what the sidebar rows were built from
    bool m_home_shown = false;   // and what the home page was built from
    QList<Topic> m_home_topics;
    QList<RoadmapItem> m_home_items;
    QString m_search;
    std::optional<qint64> m_selected_id;
    bool m_show_unloaded = false; // the first load failed: empty states may show
    QPointer<ItemController> m_item_controller;
    QPointer<HomeView> m_home;
    // The drafting job's stop flag, shared with the job; null while nothing is drafted.
    std::shared_ptr<std::atomic_bool> m_drafting;
    PacePresenter m_pace;
    // Set once a write found that the backend keeps no start day for budgets.
    std::shared_ptr<std::atomic_bool> m_no_start_column = std::make_shared<std::atomic_bool>(false);
    qint64 m_drafting_topic = 0;
};
