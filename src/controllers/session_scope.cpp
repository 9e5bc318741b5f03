/*
 * Builds one session's object graph on a window that already exists, and takes it down again. The
 * store comes first and the actions are built on it; each controller then gets raw pointers to
 * these and to the window's widgets, so construction follows those dependencies and the destructor
 * releases users before what they use. Changes go through the actions, whose failures surface as
 * window errors, while the controllers are handed the store to read from. The object is usable
 * once constructed, but start() must be called to restore snoozes and put in any saved rows.
 */
#include "session_scope.h"

#include "actions/action_errors.h"
#include "actions/reminder_settings_actions.h"
#include "actions/session_actions.h"
#include "dialogs/item_detail_dialog.h"
#include "focus_controller.h"
#include "item_controller.h"
#include "reminder_actions.h"
#include "review_controller.h"
#include "review_prefs.h"
#include "scheduler_controller.h"
#include "session_store.h"
#include "sync/session_outbox.h"
#include "sync_status_presenter.h"
#include "topic_controller.h"
#include "views/app_bar.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"

SessionScope::SessionScope(MainWindow *window, ItemsPanel *items_panel, HomeView *home, const QString &user_id,
                           OpenItem open_item, QObject *parent)
    : QObject(parent), m_store(std::make_unique<SessionStore>()),
      m_actions(std::make_unique<SessionActions>(m_store.get()))
{
    // Every refused action is the window's error toast.
    connect(m_actions->errors(), &ActionErrors::failed, window, &MainWindow::show_error);
    TopicListWidget *sidebar = window->topic_list();
    m_scheduler = std::make_unique<SchedulerController>(
        [sidebar](const QSet<qint64> &topic_ids) { sidebar->refresh_notification_dots_by_topic(topic_ids); });
    m_scheduler->follow(m_store.get());
    m_topics = std::make_unique<TopicController>(m_store.get(), m_actions.get(), sidebar, window->content_area(),
                                                 items_panel, home, window);
    // Takes a copy of open_item, since the ReminderActions constructor below moves it away;
    // building this one afterwards would hand it a moved-from function.
    m_focus = std::make_unique<FocusController>(window->app_bar(), m_store.get(), m_actions.get(), user_id, open_item,
                                                window);
    m_reminder_actions = std::make_unique<ReminderActions>(
        m_store.get(), m_actions->items(), m_scheduler->scheduler(), user_id, std::move(open_item),
        [window](NotificationAvailability availability) { window->show_notification_permission_banner(availability); });
    connect(m_actions->reminder_settings(), &ReminderSettingsActions::saved, m_reminder_actions.get(),
            &ReminderActions::reminders_saved);
    // An open item deleted on another device closes with a word of why.
    connect(m_topics->item_controller(), &ItemController::notice, window, &MainWindow::show_error);
    m_sync_status = std::make_unique<SyncStatusPresenter>(window->app_bar(), m_actions->outbox());
    if (ItemController *page = items())
        page->set_detail_extras([focus = m_focus.get()](ItemDetailDialog &dialog, qint64 item_id) {
            // The captured focus pointer is raw, so it is valid only as long as m_focus lives.
            focus->serve_time_spent(*dialog.time_spent(), item_id);
        });
    m_review =
        std::make_unique<ReviewController>(m_store.get(), m_actions->reviews(), m_actions->items(), home, window);
    // Stored values apply from the session's start; later edits reach this controller through
    // SettingsController, which saves them and sets them again.
    const review_prefs::Values review = review_prefs::load();
    m_review->set_retention(review.retention);
    m_review->set_daily_cap(review.daily_cap);
    m_reminder_actions->set_open_review([this] { m_review->open_review(); });
}

SessionScope::~SessionScope()
{
    // The screens let go first, then what they followed.
    if (ItemController *page = items())
        page->disconnect_signals();
    m_review.reset();      // the review screen closes with the session
    m_sync_status.reset(); // the indicator hides with the session
    m_focus.reset();       // the timer stays stored for the account's next session
    m_reminder_actions.reset();
    m_topics.reset();
    // Outlives m_reminder_actions, which was given a pointer to its scheduler.
    m_scheduler.reset();
    // Goes before the store, whose raw pointer it was built with.
    m_actions.reset();
    m_store.reset();
}

// Without a snapshot only the snoozes are restored, and the store stays as constructed.
void SessionScope::start(const std::optional<SessionData> &snapshot)
{
    m_reminder_actions->restore_snoozes();
    if (snapshot)
        m_store->assign(*snapshot);
}

// Null once m_topics has been reset, so callers check the result.
ItemController *SessionScope::items() const
{
    return m_topics ? m_topics->item_controller() : nullptr;
}
