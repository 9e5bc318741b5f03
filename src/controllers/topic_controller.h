#pragma once

#include "actions/topic_actions.h"
#include "pace_presenter.h"
#include "topic.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HomeView;
class ItemController;
class ItemsPanel;
class QDialog;
class QStackedWidget;
class QWidget;
class SessionActions;
class SessionStore;
class TopicListWidget;

// Binds the topic sidebar and the two pages of the content area (home and roadmap) to
// the session: they follow the store (topics and their done counts, the home page's
// cards, plan for today and tips, the roadmap page's header and pace), this decides
// which page is shown, and what the user asks for goes to the actions: creating a topic
// (optionally with AI-drafted steps), editing it with its daily budget, deleting it,
// dismissing a tip. The roadmap page's cards have their own controller, made here.
class TopicController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicController)
public:
    // Asks before something is destroyed; true only when the destructive button was chosen.
    using ConfirmFunction = std::function<bool(QWidget *parent, const QString &title, const QString &text,
                                               const QString &destructive_label)>;
    // Runs a dialog modally (QDialog::exec by default); tests answer it through this.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    // Adds the roadmap page and the home view to the content area (unless already there),
    // connects the sidebar and shows what the store holds: it starts on the home page.
    // The two pages are the session's (deleted with it); the sidebar, content area, store
    // and actions are owned elsewhere.
    TopicController(SessionStore *store, SessionActions *actions, TopicListWidget *sidebar,
                    QStackedWidget *content_area, ItemsPanel *items_panel, HomeView *home_view, QWidget *parent_widget,
                    QObject *parent = nullptr);
    // Detaches from the window's widgets and takes the home view and the roadmap page out
    // of the content area (both are deleted later), so a new session starts clean.
    ~TopicController() override;

    QList<Topic> topics() const;
    std::optional<Topic> current_topic() const;
    std::optional<qint64> selected_id() const { return m_selected_id; }
    HomeView *home_view() const;
    // The roadmap page's controller.
    ItemController *item_controller() const { return m_items.get(); }

    // The first load failed: shows the store as it is, empty states included, instead of
    // waiting for data that is not coming. (Until the first load, an empty store shows
    // neither "no topics" state.)
    void show_unloaded_model();
    // Forgets the selection and shows the home page.
    void show_home();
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

private:
    void follow_store();
    void on_topics_changed();
    void on_topic_items_changed(qint64 topic_id);
    void show_topics_in_sidebar();
    void show_counts(qint64 topic_id);
    void show_home_page();
    // The home page's data, when the home page is shown; its cards only when they changed.
    void show_home_data();
    void show_pace();
    void on_topic_selected(qint64 topic_id);
    void on_add_topic_requested();
    void on_delete_topic_requested(qint64 topic_id);
    void create_topic(const QString &name, const QString &description, const QString &color, const QString &category,
                      bool ai, const std::optional<int> &budget);
    void draft_steps(qint64 topic_id, const QString &name, const QString &description);
    int run_dialog(QDialog &dialog) const;
    bool nothing_known_yet() const;
    bool home_shown() const;

    SessionStore *m_store;
    SessionActions *m_actions;
    QPointer<TopicListWidget> m_sidebar;
    QPointer<QStackedWidget> m_content;
    QPointer<ItemsPanel> m_items_panel;
    QWidget *m_parent_widget;
    ConfirmFunction m_confirm;
    DialogRunner m_run_dialog;
    std::optional<qint64> m_selected_id;
    // The topic created last, until its page first opens: nothing to read for it yet.
    std::optional<qint64> m_just_created;
    bool m_show_unloaded = false;   // the first load failed: empty states may show
    bool m_home_cards_stale = true; // the store changed what the home page's cards show
    QPointer<HomeView> m_home;
    std::unique_ptr<ItemController> m_items;
    // The drafting job's stop flag; null while nothing is drafted.
    TopicActions::Cancel m_drafting;
    qint64 m_drafting_topic = 0;
    PacePresenter m_pace;
};
