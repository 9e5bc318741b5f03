#include "main_controller.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "auth_controller.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
#include "client.h"
#include "dialogs/login_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/tips_dialog.h"
#include "item_controller.h"
#include "locale_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "reminder_actions.h"
#include "scheduler_controller.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "session/session_loader.h"
#include "session/session_snapshot.h"
#include "session_model.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "tips/tip_dismissals.h"
#include "topic_controller.h"
#include "tray_notification_facility.h"
#include "update/update_service.h"
#include "update_controller.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_search.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"
#include "views/window_banners.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Long enough for the sign-in dialog to show and paint first; a person takes seconds to type.
constexpr int WINDOW_PREBUILD_DELAY_MS = 100;

// Snapshot writes and its removal happen in the order they were asked for, so a late
// write never brings back the file of a user who signed out.
async::Lane &snapshot_lane()
{
    static auto *lane = new async::Lane;
    return *lane;
}

QString backend_url()
{
    try {
        return client::get_client().url();
    } catch (const std::exception &error) {
        qCWarning(lc_db, "The backend address could not be read: %s", error.what());
        return {};
    }
}

// The signed-in user's id as the held session says it (no request).
QString session_user_id()
{
    try {
        const std::optional<AuthSession> session = client::get_client().get_session();
        return session ? session->user.id : QString();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The signed-in user's id could not be read: %s", error.what());
        return {};
    }
}

// Whether a failure says the backend could not be reached (rather than refused).
bool is_unreachable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const http::Error &) {
        return true;
    } catch (const BackendError &failure) {
        return failure.status() == 0 || failure.status() >= 500;
    } catch (...) {
        return false;
    }
}

} // namespace

MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_update_controller(new UpdateController(this)),
      m_settings_controller(new SettingsController(m_update_controller, this)),
      m_backup_controller(new BackupController(this)), m_sign_in_gate(&MainController::show_login_dialog),
      m_event_loop([] { return QApplication::exec(); })
{
    // The sidebar's dots follow the pending notifications (repeats fire on the scheduler's
    // thread, ticks on this one).
    connect(notification::pending_changed(), &notification::PendingChanged::changed, this,
            &MainController::refresh_notification_dots);
    // What the user does on a reminder's notification arrives here, on this thread.
    connect(notification::action_requests(), &notification::ActionRequests::requested, this,
            [this](const notification::ReminderAction &action) {
                if (!m_reminder_actions) {
                    qCInfo(lc_notifications, "A reminder action on item %lld came while nobody is signed in; ignored",
                           static_cast<long long>(action.item_id));
                    return;
                }
                m_reminder_actions->handle(action);
            });
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    notification::listen_to_server(QDBusConnection::sessionBus(), this);
#endif
    // Topics a restore or an import added show through a reload, as any other change would.
    connect(m_backup_controller, &BackupController::data_added, this, [this] {
        if (m_model)
            load_in_background();
    });
    m_retry_timer.setSingleShot(true);
    connect(&m_retry_timer, &QTimer::timeout, this, &MainController::retry_now);
    // Local changes reach the snapshot a moment later, in one write for a burst of them.
    m_snapshot_timer.setSingleShot(true);
    m_snapshot_timer.setInterval(1000);
    connect(&m_snapshot_timer, &QTimer::timeout, this, &MainController::save_snapshot);
}

MainController::~MainController()
{
    if (m_snapshot_timer.isActive())
        save_snapshot();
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
    auth_controller::attach(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

int MainController::run()
{
    start();
    if (m_gate_cancelled)
        return 0;

    m_in_event_loop = true;
    const int result = m_event_loop();
    m_in_event_loop = false;
    // A sign-out whose gate was cancelled ends the loop; that end is a clean exit.
    return m_gate_cancelled ? 0 : result;
}

void MainController::start()
{
    const std::optional<QString> stored_user = auth::stored_session_user_id();
    if (stored_user) {
        // The user's own snapshot shows at once; the backend confirms the session behind it.
        if (std::optional<SessionData> snapshot = session_snapshot::load(*stored_user, backend_url())) {
            m_session_user_id = *stored_user;
            if (!m_window)
                create_window();
            begin_session(std::move(snapshot));
            create_tray();
            show_window();
        }
        restore_in_background();
        return;
    }
    prebuild_window_behind_gate();
    m_start_hidden = false; // whoever signs in is looking for the window
    if (!m_sign_in_gate()) {
        m_gate_cancelled = true;
        return;
    }
    post_sign_in_setup();
    show_window();
}

void MainController::restore_in_background()
{
    async::run(
        this, [] { return static_cast<int>(auth::restore_stored_session()); },
        [this](int result) { on_restored(result); },
        [](std::exception_ptr error) {
            qCWarning(lc_auth, "The stored session could not be restored: %s", logging::what(error).constData());
        });
}

void MainController::on_restored(int result)
{
    switch (static_cast<auth::RestoreResult>(result)) {
    case auth::RestoreResult::Restored:
        m_session_confirmed = true;
        if (m_model && session_user_id() == m_session_user_id) {
            set_offline(false);
            load_in_background(); // the snapshot's screens are refreshed in place
            check_for_update();
        } else {
            if (m_model)
                discard_session(); // a snapshot of someone else never stays on screen
            post_sign_in_setup();
            show_window();
        }
        return;
    case auth::RestoreResult::Unreachable:
        if (m_model) {
            set_offline(true);
            return;
        }
        break; // nothing to show offline: the gate, as without a session
    case auth::RestoreResult::Refused:
    case auth::RestoreResult::NoSession:
        snapshot_lane().post([] { session_snapshot::remove(); });
        break;
    }
    return_to_gate();
}

void MainController::post_sign_in_setup()
{
    m_session_confirmed = true;
    const QString user_id = session_user_id();
    // Another account's pending notifications would keep showing its topics and items
    // on this user's desktop: they go; the same user's carry on into the new session.
    if (!m_session_user_id.isEmpty() && m_session_user_id != user_id)
        notification::clear_all(scheduler::get_scheduler());
    m_session_user_id = user_id;
    if (!m_window)
        create_window();
    begin_session(std::nullopt);
    // The tray comes before the probe: where notifications go through the tray icon,
    // the probe needs it.
    create_tray();
    load_in_background();
    check_for_update();
}

void MainController::begin_session(const std::optional<SessionData> &data)
{
    m_model = std::make_unique<SessionModel>();
    if (data)
        m_model->assign(*data);
    m_session_context = std::make_unique<QObject>();
    m_probed = false;
    notification::set_owner(m_session_user_id);
    build_session();
    m_reminder_actions->restore_snoozes();
    if (data)
        m_scheduler_controller->start_with(data->reminder_settings);
}

void MainController::load_in_background()
{
    // On the writes lane, the load sees every change the user made before it; one made
    // while it runs is newer than its answer, which is then read again rather than shown.
    const quint64 writes = m_model->writes();
    async::write(
        m_session_context.get(),
        [] {
            backup::finish_pending_cleanup(); // what a failed restore could not take back
            return session_loader::load();
        },
        [this, writes](const SessionData &data) {
            if (m_model->writes() != writes)
                load_in_background();
            else
                on_loaded(data);
        },
        [this](std::exception_ptr error) { on_load_failed(error); });
}

void MainController::on_loaded(const SessionData &data)
{
    const bool first_load = !m_model->loaded();
    const bool settings_changed = first_load || m_model->reminder_settings() != data.reminder_settings;
    m_model->assign(data);
    // Settings opened before the data arrived showed its reminders page unread.
    if (auto *settings = qobject_cast<SettingsDialog *>(m_session_dialog.data()); settings && first_load)
        settings->reminders_page()->set_read(data.reminder_settings);
    set_offline(false);
    m_topic_controller->show_model();
    if (settings_changed)
        m_scheduler_controller->start_with(data.reminder_settings);
    if (!m_probed) {
        m_probed = true;
        probe_notifications();
    }
    refresh_notification_dots();
    save_snapshot();
}

void MainController::on_load_failed(std::exception_ptr error)
{
    if (is_unreachable(error) && m_model && m_model->loaded()) {
        qCInfo(lc_db, "The backend is out of reach, the window works offline: %s", logging::what(error).constData());
        set_offline(true);
        return;
    }
    qCWarning(lc_db, "The signed-in user's data could not be loaded: %s", logging::what(error).constData());
    if (m_topic_controller && !m_model->loaded())
        m_topic_controller->show_unloaded_model();
    if (m_window)
        m_window->show_error(locale_service::tr(strings::ERR_LOAD_TOPICS));
}

void MainController::set_offline(bool offline)
{
    m_offline = offline;
    if (m_window)
        m_window->set_offline(offline);
    if (!offline) {
        m_retry_timer.stop();
        m_retry_ms = FIRST_RETRY_MS;
        return;
    }
    if (!m_retry_timer.isActive()) {
        m_retry_timer.start(m_retry_ms);
        m_retry_ms = qMin(m_retry_ms * 2, LAST_RETRY_MS);
    }
}

void MainController::retry_now()
{
    m_retry_timer.stop();
    if (!m_model)
        return;
    if (m_session_confirmed)
        load_in_background();
    else
        restore_in_background();
}

void MainController::save_snapshot_soon()
{
    if (m_model && m_model->loaded() && m_session_confirmed)
        m_snapshot_timer.start();
}

void MainController::save_snapshot()
{
    m_snapshot_timer.stop();
    if (!m_model || !m_model->loaded() || !m_session_confirmed)
        return;
    const SessionData data = m_model->to_data();
    const QString url = backend_url();
    snapshot_lane().post([data, url] { session_snapshot::save(data, url); });
}

void MainController::probe_notifications()
{
    const std::optional<ReminderSettings> &settings = m_model->reminder_settings();
    if (!settings || !settings->enabled)
        return;
    // Shows nothing where the desktop's server can be asked (see check_at_start).
    async::run(
        m_session_context.get(), [] { return notification::check_at_start(); },
        [this](NotificationAvailability availability) {
            if (availability != NotificationAvailability::OK && m_window)
                m_window->show_notification_permission_banner(availability);
        },
        [](std::exception_ptr error) {
            qCWarning(lc_notifications, "The notification probe failed: %s", logging::what(error).constData());
        });
}

void MainController::check_for_update()
{
    async::run(
        m_session_context.get(), [] { return update_service::check(); },
        [this](const std::optional<UpdateResult> &result) {
            if (result && result->available && m_window) {
                m_window->show_update_banner(result->version, result->download_url);
                m_update_controller->attach(m_window->banners()->update_banner());
                m_window->app_bar()->set_update_available(true);
            }
        },
        [](std::exception_ptr error) {
            // No result, no banner.
            qCWarning(lc_update, "The update check failed: %s", logging::what(error).constData());
        });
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
    m_tray->show();
}

bool MainController::run_session_dialog(QDialog &dialog)
{
    if (m_session_dialog)
        return false;
    m_session_dialog = &dialog;
    dialog.exec();
    return true;
}

void MainController::_on_settings_requested(bool open_updates)
{
    if (!m_window || !m_model)
        return;
    // A second click (or the update indicator) while a dialog is open brings that one up.
    if (m_session_dialog) {
        m_session_dialog->raise();
        m_session_dialog->activateWindow();
        return;
    }
    // Everything the dialog shows is already held by the session: it opens at once.
    const std::optional<User> &user = m_model->user();
    SettingsDialog dialog(open_updates ? SettingsDialog::SECTION_UPDATES : 0, user ? user->last_sync_at : std::nullopt,
                          user ? user->last_sync_device : std::nullopt, m_model->reminder_settings(), m_window.get());
    m_settings_controller->attach(&dialog);
    m_backup_controller->attach(dialog.data_page());
    // Until the session's data has been read, the page would show the defaults, and its
    // Save would store them over the user's real settings.
    if (!m_model->loaded())
        dialog.reminders_page()->set_unread();
    QPointer<SettingsDialog> shown(&dialog);
    connect(&dialog, &SettingsDialog::reminder_settings_saved, &dialog,
            [this, shown](bool enabled, const QString &start, const QString &end, int count, int days,
                          const std::optional<QString> &start_date, const std::optional<QString> &end_date) {
                if (!m_scheduler_controller) {
                    shown->set_reminders_save_result(false);
                    return;
                }
                m_model->begin_write();
                m_scheduler_controller->save_reminder_settings(
                    ReminderSettings{.enabled = enabled,
                                     .start_time = start,
                                     .end_time = end,
                                     .count = count,
                                     .days_of_week = days,
                                     .start_date = start_date,
                                     .end_date = end_date,
                                     .id = std::nullopt},
                    [this, shown](const std::optional<ReminderSettings> &stored) {
                        if (stored && m_model) {
                            m_model->set_reminder_settings(stored);
                            save_snapshot_soon();
                            if (m_reminder_actions)
                                m_reminder_actions->reminders_saved(*stored);
                        }
                        if (shown)
                            shown->set_reminders_save_result(stored.has_value());
                    });
            });
    run_session_dialog(dialog);
}

void MainController::_on_update_button_clicked()
{
    _on_settings_requested(true);
}

void MainController::_on_tips_requested()
{
    if (!m_window || !m_model)
        return;
    if (m_session_dialog) {
        m_session_dialog->raise();
        m_session_dialog->activateWindow();
        return;
    }
    TipsDialog dialog(m_model->dismissed_tip_ids(), m_window.get());
    connect(&dialog, &TipsDialog::tip_dismissed, this, &tips::dismiss_tip_in_background);
    // The home page's banner stops showing a tip as soon as it is dismissed here, not once
    // the dialog closes; answers go to the session the dialog was opened for, and end with it.
    connect(&dialog, &TipsDialog::tip_dismissed, m_session_context.get(), [this, &dialog] {
        m_model->set_dismissed_tip_ids(dialog.dismissed_ids());
        if (m_topic_controller)
            m_topic_controller->home_view()->set_dismissed_tip_ids(dialog.dismissed_ids());
    });
    run_session_dialog(dialog);
}

void MainController::_on_tray_open()
{
    if (!m_window)
        return;
    // Signed out, the window holds nobody's data: the sign-in dialog is what opens.
    if (!m_model) {
        if (QWidget *gate = QApplication::activeModalWidget()) {
            gate->raise();
            gate->activateWindow();
        }
        return;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::_on_tray_pause_toggled(bool paused)
{
    // Signed out, the tick is kept by the tray and applied when the next session starts.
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
            qCWarning(lc_notifications, "The pending notifications could not be cleared: %s",
                      logging::what().constData());
        }
        m_scheduler_controller->shutdown();
    }
    if (m_snapshot_timer.isActive())
        save_snapshot();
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
    connect(m_window.get(), &MainWindow::retry_requested, this, &MainController::retry_now);
    // Rebuilt sidebar rows come without their notification dots; they follow topic
    // changes, which the snapshot follows too.
    connect(m_window->topic_list(), &TopicListWidget::rows_rebuilt, this, [this] {
        refresh_notification_dots();
        save_snapshot_soon();
    });
    m_backup_controller->attach_sidebar(m_window.get());
}

void MainController::build_session()
{
    MainWindow *window = m_window.get();
    const auto on_error = [window](const QString &message) { window->show_error(message); };
    // The pages built behind the gate, when there are any; else new ones.
    ItemsPanel *items_panel =
        m_spare_pages.items_panel ? m_spare_pages.items_panel.data() : new ItemsPanel(window->content_area());
    HomeView *home = m_spare_pages.home ? m_spare_pages.home.data() : new HomeView;
    m_spare_pages = {};
    m_topic_controller = std::make_unique<TopicController>(m_model.get(), window->topic_list(), window->content_area(),
                                                           items_panel, home, window, on_error);
    TopicController *topics = m_topic_controller.get();
    m_item_controller =
        std::make_unique<ItemController>(m_model.get(), items_panel, -1, window, on_error, [this, topics] {
            topics->refresh_topic_counts();
            save_snapshot_soon();
        });
    m_topic_controller->set_item_controller(m_item_controller.get());
    connect(topics, &TopicController::budget_saved, this, &MainController::save_snapshot_soon);
    TopicListWidget *sidebar = window->topic_list();
    m_scheduler_controller = std::make_unique<SchedulerController>(
        [sidebar](const QSet<qint64> &topic_ids) { sidebar->refresh_notification_dots_by_topic(topic_ids); }, on_error);
    SessionModel *model = m_model.get();
    m_scheduler_controller->set_items_source([model] { return model->items(); });
    MainWindow *banner_window = m_window.get();
    m_reminder_actions = std::make_unique<ReminderActions>(
        m_model.get(), m_item_controller.get(), m_scheduler_controller->scheduler(), m_session_user_id,
        [this](qint64 topic_id, qint64 item_id) { open_item_from_reminder(topic_id, item_id); },
        [banner_window](NotificationAvailability availability) {
            banner_window->show_notification_permission_banner(availability);
        });
    // The tray's tick is the user's word for every session, one signed in after it too.
    if (m_tray && m_tray->pause_action()->isChecked())
        m_scheduler_controller->pause();
    refresh_notification_dots(); // pending from an earlier session of the same user
}

void MainController::refresh_notification_dots()
{
    if (m_scheduler_controller)
        m_scheduler_controller->refresh_notification_dots();
}

void MainController::open_item_from_reminder(qint64 topic_id, qint64 item_id)
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    _on_spotlight_item(item_id, topic_id);
}

void MainController::_open_spotlight()
{
    if (!m_window || !m_model)
        return;
    // The session holds every topic and item: the overlay opens without a request.
    m_window->spotlight()->show_spotlight(m_model->topics(), m_model->items());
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
    if (std::exchange(m_start_hidden, false) && m_tray)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::discard_session()
{
    // Detach completely: answers still on their way are dropped, the item controller
    // lets go of the page's signals, the topic controller takes the home view and the
    // roadmap page out of the content area and deletes them later, and the scheduler
    // stays down until the next session starts it.
    // A dialog of the session closes with it (reject() returns at once; its exec() ends
    // when the event loop next turns), so nothing of this user stays over the gate.
    if (m_session_dialog)
        m_session_dialog->reject();
    m_session_context.reset();
    m_retry_timer.stop();
    m_snapshot_timer.stop();
    if (m_window)
        m_window->set_offline(false);
    m_offline = false;
    if (m_item_controller)
        m_item_controller->disconnect_signals();
    m_reminder_actions.reset();
    m_item_controller.reset();
    m_topic_controller.reset();
    m_scheduler_controller.reset();
    m_model.reset();
    m_session_confirmed = false;
    // The sidebar belongs to the window, not the session: it forgets the user's topics.
    if (m_window)
        m_window->topic_list()->set_topics({});
}

void MainController::_on_sign_out()
{
    // The session ends here at once; the backend is told in the background.
    auth::sign_out_in_background();
    snapshot_lane().post([] { session_snapshot::remove(); });
    return_to_gate();
}

void MainController::return_to_gate()
{
    if (m_scheduler_controller) {
        m_scheduler_controller->shutdown();
        // The next sign-in registers its own user's reminders; one without stored
        // settings registers none, and this user's must not fire in that session.
        reminder_scheduler::unschedule_reminders(m_scheduler_controller->scheduler());
        reminder_scheduler::forget_snoozes(m_scheduler_controller->scheduler());
    }
    notification::set_owner(QString());
    if (m_window)
        m_window->hide();
    discard_session();

    // With the window hidden, the gate's dialog is the only window: closing it must
    // not count as closing the application's last window.
    const bool quit_on_last = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    prebuild_window_behind_gate();
    m_start_hidden = false;
    const bool signed_in = m_sign_in_gate();
    QApplication::setQuitOnLastWindowClosed(quit_on_last);
    if (!signed_in) {
        end_with_cancelled_gate();
        return;
    }
    post_sign_in_setup();
    show_window();
}

void MainController::prebuild_window_behind_gate()
{
    // Building the main window and a session's pages is the longest work on this thread;
    // done while the person types, a sign-in or sign-up only fills them and the window
    // stays live. Each piece runs in a turn of its own, so the dialog never pauses long.
    QTimer::singleShot(WINDOW_PREBUILD_DELAY_MS, this, [this] {
        if (!m_window)
            create_window();
        QTimer::singleShot(0, this, &MainController::build_spare_pages);
    });
}

void MainController::build_spare_pages()
{
    if (!m_window || m_topic_controller)
        return; // a session began in the meantime and has its own pages
    QStackedWidget *content = m_window->content_area();
    if (!m_spare_pages.items_panel)
        m_spare_pages.items_panel = new ItemsPanel(content);
    if (!m_spare_pages.home)
        m_spare_pages.home = new HomeView;
    // In the content area now, so their layout and style work is done before the sign-in.
    for (QWidget *page :
         {static_cast<QWidget *>(m_spare_pages.items_panel), static_cast<QWidget *>(m_spare_pages.home)}) {
        if (content->indexOf(page) < 0)
            content->addWidget(page);
    }
}

void MainController::end_with_cancelled_gate()
{
    m_gate_cancelled = true;
    if (m_in_event_loop)
        QCoreApplication::exit(0);
}
