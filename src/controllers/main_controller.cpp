#include "controllers/main_controller.h"

#include "controllers/item_controller.h"
#include "controllers/scheduler_controller.h"
#include "controllers/settings_workers.h"
#include "controllers/topic_controller.h"
#include "controllers/tray_notification_facility.h"
#include "db/client.h"
#include "db/repository.h"
#include "db/seed.h"
#include "db/seeds/dsa.h"
#include "services/auth.h"
#include "services/notification.h"
#include "services/reminder_scheduler.h"
#include "services/scheduler.h"
#include "services/tips.h"
#include "services/update_service.h"
#include "views/app_bar.h"
#include "views/dialogs/login_dialog.h"
#include "views/dialogs/settings_dialog.h"
#include "views/dialogs/tips_dialog.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_search.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"

#include <QApplication>
#include <QStackedWidget>

MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_sign_in_gate(&MainController::show_login_dialog),
      m_event_loop([] { return QApplication::exec(); })
{
    // The sidebar's dots follow the pending notifications (repeats fire on the scheduler's
    // thread, ticks on this one).
    connect(notification::pending_changed(), &notification::PendingChanged::changed, this,
            &MainController::refresh_notification_dots);
}

MainController::~MainController()
{
    discard_session();
}

void MainController::set_sign_in_gate(SignInGate gate)
{
    m_sign_in_gate = std::move(gate);
}

void MainController::set_event_loop(EventLoop loop)
{
    m_event_loop = std::move(loop);
}

bool MainController::show_login_dialog()
{
    LoginDialog dialog;
    return dialog.exec() == QDialog::Accepted;
}

int MainController::run()
{
    // The first backend use: restores a stored session, if any, on this thread.
    if (!auth::current_user() && !m_sign_in_gate())
        return 0;

    post_sign_in_setup();
    show_window();
    if (m_tray)
        m_tray->show();

    m_in_event_loop = true;
    const int result = m_event_loop();
    m_in_event_loop = false;
    // A sign-out whose gate was cancelled ends the loop; that end is a clean exit.
    return m_gate_cancelled ? 0 : result;
}

void MainController::post_sign_in_setup()
{
    const std::optional<User> user = auth::current_user();
    const QString user_id = user ? user->id : QString();
    // Another account's pending notifications would keep showing its topics and items
    // on this user's desktop: they go; the same user's carry on into the new session.
    if (!m_session_user_id.isEmpty() && m_session_user_id != user_id)
        notification::clear_all(scheduler::get_scheduler());
    m_session_user_id = user_id;
    if (user) {
        try {
            seed::seed_topic(client::get_client(), user->id, seeds::dsa::DSA_SEED);
        } catch (...) {
            // Best effort: the session goes on without the starter topic.
        }
    }
    if (!m_window)
        create_window();
    build_session();
    // The tray comes before the probe: where notifications go through the tray icon,
    // the probe needs it.
    create_tray();
    probe_notifications();
    check_for_update();
}

void MainController::probe_notifications()
{
    std::optional<ReminderSettings> settings;
    try {
        settings = repository::get_reminder_settings();
    } catch (...) {
        // Unreadable settings count as none: no probe, since it shows a real notification.
    }
    if (!settings || !settings->enabled)
        return;
    const NotificationAvailability availability = notification::check_availability();
    if (availability != NotificationAvailability::OK)
        m_window->show_notification_permission_banner(availability);
}

void MainController::check_for_update()
{
    try {
        const std::optional<UpdateResult> result = update_service::check();
        if (result && result->available) {
            m_window->show_update_banner(result->version, result->download_url);
            m_window->app_bar()->set_update_available(true);
        }
    } catch (...) {
        // No result, no banner.
    }
}

void MainController::create_tray()
{
    if (m_tray || !TrayIcon::is_supported())
        return;
    m_tray = new TrayIcon(m_window.get());
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // These desktops have no notification service of their own for us: the tray shows them.
    notification::set_facility(make_tray_notification_facility(m_tray));
#endif
    connect(m_tray, &TrayIcon::open_requested, this, &MainController::_on_tray_open);
    connect(m_tray, &TrayIcon::pause_toggled, this, &MainController::_on_tray_pause_toggled);
    connect(m_tray, &TrayIcon::quit_requested, this, &MainController::_on_tray_quit);
    m_window->set_tray_mode(true);
}

void MainController::_on_settings_requested(bool open_updates)
{
    if (!m_window)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *worker = new SettingsDataWorker(m_window.get());
    m_settings_data_worker = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &SettingsDataWorker::succeeded, this,
            [this, open_updates](const std::optional<ReminderSettings> &reminder_settings,
                                 const std::optional<User> &user) {
                QApplication::restoreOverrideCursor();
                SettingsDialog dialog(open_updates ? SettingsDialog::SECTION_UPDATES : 0,
                                      user ? user->last_sync_at : std::nullopt,
                                      user ? user->last_sync_device : std::nullopt, reminder_settings,
                                      m_window.get());
                connect(&dialog, &SettingsDialog::reminder_settings_saved, &dialog,
                        [this, &dialog](bool enabled, const QString &start, const QString &end, int count, int days,
                                        const std::optional<QString> &start_date,
                                        const std::optional<QString> &end_date) {
                            const bool ok = m_scheduler_controller
                                && m_scheduler_controller->update_reminder_settings(enabled, start, end, count,
                                                                                     days, start_date, end_date);
                            dialog.set_reminders_save_result(ok);
                        });
                dialog.exec();
                if (m_scheduler_controller) {
                    auto *refresh = new SettingsCloseRefreshWorker(m_scheduler_controller.get(), m_window.get());
                    m_settings_close_worker = refresh;
                    connect(refresh, &QThread::finished, refresh, &QObject::deleteLater);
                    refresh->start();
                }
            },
            Qt::QueuedConnection);
    worker->start();
}

void MainController::_on_update_button_clicked()
{
    _on_settings_requested(true);
}

void MainController::_on_tips_requested()
{
    if (!m_window)
        return;
    TipsDialog dialog(tips::dismissed_tip_ids(), m_window.get());
    dialog.exec();
}

void MainController::_on_tray_open()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::_on_tray_pause_toggled(bool paused)
{
    if (!m_scheduler_controller)
        return;
    if (paused)
        m_scheduler_controller->pause();
    else
        m_scheduler_controller->resume();
}

void MainController::_on_tray_quit()
{
    if (m_scheduler_controller) {
        try {
            notification::clear_all(m_scheduler_controller->scheduler());
        } catch (...) {
            // Shutdown and quit go on.
        }
        m_scheduler_controller->shutdown();
    }
    if (m_window)
        m_window->quit_for_real();
    QCoreApplication::quit();
}

void MainController::create_window()
{
    m_window = std::make_unique<MainWindow>();
    // Made once per window: however many sessions it serves, one request signs out once.
    connect(m_window->app_bar(), &AppBar::sign_out_requested, this, &MainController::_on_sign_out);
    // The session's handlers look up the current session when called, so a re-login
    // needs no new connections and a discarded session receives nothing.
    connect(m_window->app_bar(), &AppBar::home_requested, this, [this] {
        if (m_topic_controller)
            m_topic_controller->show_home();
    });
    connect(m_window.get(), &MainWindow::spotlight_requested, this, &MainController::_open_spotlight);
    connect(m_window->spotlight(), &SpotlightOverlay::topic_activated, this, &MainController::_on_spotlight_topic);
    connect(m_window->spotlight(), &SpotlightOverlay::item_activated, this, &MainController::_on_spotlight_item);
    connect(m_window->app_bar(), &AppBar::settings_requested, this, [this] { _on_settings_requested(false); });
    connect(m_window->app_bar(), &AppBar::update_button_clicked, this, &MainController::_on_update_button_clicked);
    connect(m_window->app_bar(), &AppBar::tips_requested, this, &MainController::_on_tips_requested);
    // Rebuilt sidebar rows come without their notification dots.
    connect(m_window->topic_list(), &TopicListWidget::rows_rebuilt, this, &MainController::refresh_notification_dots);
}

void MainController::build_session()
{
    MainWindow *window = m_window.get();
    const auto on_error = [window](const QString &message) { window->show_error(message); };
    auto *items_panel = new ItemsPanel(window->content_area());
    m_topic_controller = std::make_unique<TopicController>(window->topic_list(), window->content_area(),
                                                           items_panel, window, on_error);
    TopicController *topics = m_topic_controller.get();
    m_item_controller = std::make_unique<ItemController>(items_panel, -1, window, on_error,
                                                         [topics] { topics->refresh_topic_counts(); });
    m_topic_controller->set_item_controller(m_item_controller.get());
    TopicListWidget *sidebar = window->topic_list();
    m_scheduler_controller = std::make_unique<SchedulerController>(
        [sidebar](const QSet<qint64> &topic_ids) { sidebar->refresh_notification_dots_by_topic(topic_ids); },
        on_error);
    m_scheduler_controller->start_all();
    refresh_notification_dots(); // pending from an earlier session of the same user
}

void MainController::refresh_notification_dots()
{
    if (m_scheduler_controller)
        m_scheduler_controller->refresh_notification_dots();
}

void MainController::_open_spotlight()
{
    if (!m_window)
        return;
    const QList<Topic> topics = m_topic_controller ? m_topic_controller->topics() : QList<Topic>{};
    QList<RoadmapItem> items;
    try {
        items = repository::get_all_items();
    } catch (...) {
        // The overlay opens with topics only.
    }
    m_window->spotlight()->show_spotlight(topics, items);
}

void MainController::_on_spotlight_topic(qint64 topic_id)
{
    if (m_window)
        m_window->topic_list()->select_topic(topic_id);
}

void MainController::_on_spotlight_item(qint64 item_id, qint64 topic_id)
{
    if (!m_window)
        return;
    m_window->topic_list()->select_topic(topic_id);
    if (m_item_controller)
        m_item_controller->open_item(item_id);
}

void MainController::show_window()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::discard_session()
{
    // Detach completely: the item controller lets go of the page's signals, the topic
    // controller takes the home view and the roadmap page out of the content area and
    // deletes them later, and the scheduler stays down until the next session starts it.
    if (m_settings_close_worker)
        m_settings_close_worker->wait(); // it calls into the scheduler controller
    if (m_item_controller)
        m_item_controller->disconnect_signals();
    m_item_controller.reset();
    m_topic_controller.reset();
    m_scheduler_controller.reset();
}

void MainController::_on_sign_out()
{
    if (m_scheduler_controller) {
        m_scheduler_controller->shutdown();
        // The next sign-in registers its own user's reminders; one without stored
        // settings registers none, and this user's must not fire in that session.
        reminder_scheduler::unschedule_reminders(m_scheduler_controller->scheduler());
    }
    try {
        auth::sign_out();
    } catch (...) {
        // The stored session is gone all the same; the next sign-in starts afresh.
    }
    if (m_window)
        m_window->hide();
    discard_session();

    // With the window hidden, the gate's dialog is the only window: closing it must
    // not count as closing the application's last window.
    const bool quit_on_last = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    const bool signed_in = m_sign_in_gate();
    QApplication::setQuitOnLastWindowClosed(quit_on_last);
    if (!signed_in) {
        end_with_cancelled_gate();
        return;
    }
    post_sign_in_setup();
    show_window();
}

void MainController::end_with_cancelled_gate()
{
    m_gate_cancelled = true;
    if (m_in_event_loop)
        QCoreApplication::exit(0);
}
