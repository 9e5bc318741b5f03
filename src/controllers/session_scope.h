#pragma once

#include "session_data.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FocusController;
class HomeView;
class ItemController;
class ItemsPanel;
class MainWindow;
class ReminderActions;
class ReviewController;
class SchedulerController;
class SessionActions;
class SessionStore;
class SyncStatusPresenter;
class TopicController;

// Everything that lives for one signed-in session on the window: the store of the user's
// data, the actions that change it (and the replica and outbox under them), and the controllers that
// bind the window's screens to them. Its parts are wired to each other here, so a new kind
// of data or screen is added to the session in one place. Deleting it ends the session's
// screens; answers still on their way to it are dropped with it.
class SessionScope final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionScope)
public:
    // Brings the window up on the item's detail dialog (a reminder asked to open it).
    using OpenItem = std::function<void(qint64 topic_id, qint64 item_id)>;

    // The two pages are the session's from here on; the window outlives it.
    SessionScope(MainWindow *window, ItemsPanel *items_panel, HomeView *home, const QString &user_id,
                 OpenItem open_item, QObject *parent = nullptr);
    ~SessionScope() override;

    // Takes the account's snoozes and, when there is some, shows the replica's data.
    void start(const std::optional<SessionData> &snapshot);

    SessionStore *store() const { return m_store.get(); }
    SessionActions *actions() const { return m_actions.get(); }
    TopicController *topics() const { return m_topics.get(); }
    ItemController *items() const;
    SchedulerController *scheduler() const { return m_scheduler.get(); }
    ReminderActions *reminder_actions() const { return m_reminder_actions.get(); }
    // The app bar's word on this session's changes.
    SyncStatusPresenter *sync_status() const { return m_sync_status.get(); }
    // The session's focus timer, for whatever starts one.
    FocusController *focus() const { return m_focus.get(); }
    // The home page's count of steps due and the review screen.
    ReviewController *review() const { return m_review.get(); }

private:
    std::unique_ptr<SessionStore> m_store;
    std::unique_ptr<SessionActions> m_actions;
    std::unique_ptr<SchedulerController> m_scheduler;
    std::unique_ptr<TopicController> m_topics;
    std::unique_ptr<ReminderActions> m_reminder_actions;
    std::unique_ptr<SyncStatusPresenter> m_sync_status;
    std::unique_ptr<FocusController> m_focus;
    std::unique_ptr<ReviewController> m_review;
};
