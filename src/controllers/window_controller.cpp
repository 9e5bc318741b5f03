#include "window_controller.h"

#include "actions/session_actions.h"
#include "actions/tip_actions.h"
#include "backup_controller.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/tips_dialog.h"
#include "item_controller.h"
#include "log.h"
#include "notifications/notification.h"
#include "review_controller.h"
#include "scheduler_controller.h"
#include "search_service.h"
#include "session_scope.h"
#include "session_store.h"
#include "settings_controller.h"
#include "topic_controller.h"
#include "tray_notification_facility.h"
#include "update_controller.h"
#include "update_result.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_overlay.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"
#include "views/window_banners.h"
#include "window_place_keeper.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Long enough for the sign-in dialog to show and paint first; a person takes seconds to type.
constexpr int WINDOW_PREBUILD_DELAY_MS = 100;

void bring_up(QWidget *widget)
{
    widget->show();
    widget->raise();
    widget->activateWindow();
}

} // namespace

WindowController::WindowController(SettingsController *settings, BackupController *backup, UpdateController *updates,
                                   QObject *parent)
    : QObject(parent), m_settings(settings), m_backup(backup), m_updates(updates)
{
    // The sidebar's dots follow the pending notifications (repeats fire on the scheduler's
    // thread, ticks on this one).
    connect(notification::pending_changed(), &notification::PendingChanged::changed, this,
            &WindowController::refresh_notification_dots);
}

WindowController::~WindowController() = default;

MainWindow *WindowController::ensure_window()
{
    if (!m_window)
        create_window();
    return m_window.get();
}

void WindowController::create_window()
{
    m_window = std::make_unique<MainWindow>();
    m_place = std::make_unique<WindowPlaceKeeper>(m_window.get(), [this] {
        if (m_tray)
            m_tray->show_still_running_notice();
    });
    m_place->restore();
    connect(m_window.get(), &MainWindow::closed_to_tray, m_place.get(), &WindowPlaceKeeper::closed_to_tray);
    // Made once per window: however many sessions it serves, one request signs out once.
    connect(m_window->app_bar(), &AppBar::sign_out_requested, this, &WindowController::sign_out_requested);
    // The session's handlers look up the current session when called, so a re-login
    // needs no new connections and a discarded session receives nothing.
    connect(m_window->app_bar(), &AppBar::home_requested, this, [this] {
        if (m_session)
            m_session->topics()->show_home();
    });
    connect(m_window.get(), &MainWindow::spotlight_requested, this, &WindowController::_open_spotlight);
    connect(m_window->spotlight(), &SpotlightOverlay::topic_activated, this, &WindowController::_on_spotlight_topic);
    connect(m_window->spotlight(), &SpotlightOverlay::item_activated, this, &WindowController::_on_spotlight_item);
    connect(m_window->app_bar(), &AppBar::settings_requested, this, [this] { _on_settings_requested(false); });
    connect(m_window->app_bar(), &AppBar::update_button_clicked, this, &WindowController::_on_update_button_clicked);
    connect(m_window->app_bar(), &AppBar::tips_requested, this, &WindowController::_on_tips_requested);
    connect(m_window.get(), &MainWindow::retry_requested, this, &WindowController::retry_requested);
    // Ctrl+Q ends the application as the tray's Quit does.
    connect(m_window.get(), &MainWindow::quit_requested, this, &WindowController::_on_tray_quit);
    // Rebuilt sidebar rows come without their notification dots.
    connect(m_window->topic_list(), &TopicListWidget::rows_rebuilt, this, &WindowController::refresh_notification_dots);
    m_backup->attach_sidebar(m_window.get());
}

void WindowController::create_tray()
{
    if (m_tray || !TrayIcon::is_supported())
        return;
    m_tray = new TrayIcon(ensure_window());
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // These desktops have no notification service of their own for us: the tray shows them.
    notification::set_facility(make_tray_notification_facility(m_tray));
#endif
    connect(m_tray, &TrayIcon::open_requested, this, &WindowController::_on_tray_open);
    connect(m_tray, &TrayIcon::pause_toggled, this, &WindowController::_on_tray_pause_toggled);
    connect(m_tray, &TrayIcon::quit_requested, this, &WindowController::_on_tray_quit);
    m_window->set_tray_mode(true);
    m_tray->show();
}

void WindowController::show_window()
{
    if (std::exchange(m_start_hidden, false) && m_tray)
        return;
    bring_up(ensure_window());
}

void WindowController::hide_window()
{
    if (m_window)
        m_window->hide();
}

void WindowController::set_session(SessionScope *session)
{
    if (!session && m_dialog)
        m_dialog->reject();
    m_session = session;
    if (!session)
        return;
    // The tray's tick is the user's word for every session, one signed in after it too.
    if (m_tray && m_tray->pause_action()->isChecked())
        session->scheduler()->pause();
    refresh_notification_dots(); // pending from an earlier session of the same user
}

WindowController::SessionPages WindowController::take_pages()
{
    MainWindow *window = ensure_window();
    SessionPages pages{m_spare_items_panel, m_spare_home};
    if (!pages.items_panel)
        pages.items_panel = new ItemsPanel(window->content_area());
    if (!pages.home)
        pages.home = new HomeView;
    m_spare_items_panel = nullptr;
    m_spare_home = nullptr;
    return pages;
}

void WindowController::prebuild_behind_gate()
{
    // Building the main window and a session's pages is the longest work on this thread;
    // done while the person types, a sign-in or sign-up only fills them and the window
    // stays live. Each piece runs in a turn of its own, so the dialog never pauses long.
    QTimer::singleShot(WINDOW_PREBUILD_DELAY_MS, this, [this] {
        ensure_window();
        QTimer::singleShot(0, this, &WindowController::build_spare_pages);
    });
}

void WindowController::build_spare_pages()
{
    if (!m_window || m_session)
        return; // a session began in the meantime and has its own pages
    QStackedWidget *content = m_window->content_area();
    if (!m_spare_items_panel)
        m_spare_items_panel = new ItemsPanel(content);
    if (!m_spare_home)
        m_spare_home = new HomeView;
    // In the content area now, so their layout and style work is done before the sign-in.
    for (QWidget *page : {static_cast<QWidget *>(m_spare_items_panel), static_cast<QWidget *>(m_spare_home)}) {
        if (content->indexOf(page) < 0)
            content->addWidget(page);
    }
}

void WindowController::refresh_notification_dots()
{
    if (m_session)
        m_session->scheduler()->refresh_notification_dots();
}

void WindowController::open_item(qint64 topic_id, qint64 item_id)
{
    if (!m_window)
        return;
    bring_up(m_window.get());
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    _on_spotlight_item(item_id, topic_id);
}

void WindowController::show_update(const UpdateResult &result)
{
    if (!m_window)
        return;
    m_window->show_update_banner(result.version, result.download_url);
    m_updates->attach(m_window->banners()->update_banner());
    m_window->app_bar()->set_update_available(true);
}

void WindowController::_open_spotlight()
{
    if (!m_window || !m_session)
        return;
    // The session holds every topic and item: the overlay searches them without a request,
    // as they are when the query is typed.
    QPointer<SessionStore> store(m_session->store());
    QPointer<ReviewController> review(m_session->review());
    m_window->spotlight()->show_spotlight([store, review](const QString &query) {
        if (!store)
            return QList<SearchResult>();
        const QList<qint64> due = review ? review->queue() : QList<qint64>();
        return search_service::search(query, store->topics(), store->items(), QSet<qint64>(due.cbegin(), due.cend()));
    });
}

void WindowController::_on_spotlight_topic(qint64 topic_id)
{
    if (m_window)
        m_window->topic_list()->select_topic(topic_id);
}

void WindowController::_on_spotlight_item(qint64 item_id, qint64 topic_id)
{
    if (!m_window)
        return;
    m_window->topic_list()->select_topic(topic_id);
    if (m_session)
        m_session->items()->open_item(item_id);
}

bool WindowController::raise_open_dialog()
{
    // A second click (or the update indicator) while a dialog is open brings that one up.
    if (!m_dialog)
        return false;
    m_dialog->raise();
    m_dialog->activateWindow();
    return true;
}

void WindowController::run_dialog(QDialog &dialog)
{
    m_dialog = &dialog;
    dialog.exec();
}

void WindowController::_on_settings_requested(bool open_updates)
{
    if (!m_window || !m_session || raise_open_dialog())
        return;
    // Everything the dialog shows is already held by the session: it opens at once.
    const SessionStore *store = m_session->store();
    const std::optional<User> &user = store->user();
    SettingsDialog dialog(open_updates ? SettingsDialog::SECTION_UPDATES : SettingsDialog::SECTION_APPEARANCE,
                          user ? user->last_sync_at : std::nullopt, user ? user->last_sync_device : std::nullopt,
                          store->reminder_settings(), m_window.get());
    m_settings->attach(&dialog, m_session);
    run_dialog(dialog);
}

void WindowController::_on_update_button_clicked()
{
    _on_settings_requested(true);
}

void WindowController::_on_tips_requested()
{
    if (!m_window || !m_session || raise_open_dialog())
        return;
    TipsDialog dialog(m_session->store()->dismissed_tip_ids(), m_window.get());
    // The home page's banner follows the store: a tip dismissed here goes from it at once,
    // not once the dialog closes.
    connect(&dialog, &TipsDialog::tip_dismissed, m_session->actions()->tips(), &TipActions::dismiss);
    run_dialog(dialog);
}

void WindowController::_on_tray_open()
{
    if (!m_window)
        return;
    // Signed out, the window holds nobody's data: the sign-in dialog is what opens.
    if (!m_session) {
        if (QWidget *gate = QApplication::activeModalWidget()) {
            gate->raise();
            gate->activateWindow();
        }
        return;
    }
    m_place->restore(); // where it was, should the window manager have placed it anew
    bring_up(m_window.get());
}

void WindowController::_on_tray_pause_toggled(bool paused)
{
    // Signed out, the tick is kept by the tray and applied when the next session starts.
    if (!m_session)
        return;
    if (paused)
        m_session->scheduler()->pause();
    else
        m_session->scheduler()->resume();
}

void WindowController::_on_tray_quit()
{
    Q_EMIT quitting();
    if (m_window)
        m_window->quit_for_real();
    QCoreApplication::quit();
}
