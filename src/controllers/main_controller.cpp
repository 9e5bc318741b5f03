#include "main_controller.h"

#include "actions/reminder_settings_actions.h"
#include "actions/session_actions.h"
#include "actions/tip_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "auth_controller.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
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
#include "search_service.h"
#include "session/session_backend.h"
#include "session/session_loader.h"
#include "session/session_snapshot.h"
#include "session/snapshot_writer.h"
#include "session_scope.h"
#include "session_store.h"
#include "settings_controller.h"
#include "string_keys.h"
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

} // namespace

MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_update_controller(new UpdateController(this)),
      m_backup_controller(new BackupController(this)),
      m_settings_controller(new SettingsController(m_update_controller, m_backup_controller, this)),
      m_sign_in_gate(&MainController::show_login_dialog), m_event_loop([] { return QApplication::exec(); })
{
    // The sidebar's dots follow the pending notifications (repeats fire on the scheduler's
    // thread, ticks on this one).
    connect(notification::pending_changed(), &notification::PendingChanged::changed, this,
            &MainController::refresh_notification_dots);
    // What the user does on a reminder's notification arrives here, on this thread.
    connect(notification::action_requests(), &notification::ActionRequests::requested, this,
            [this](const notification::ReminderAction &action) {
                if (!m_session) {
                    qCInfo(lc_notifications, "A reminder action on item %lld came while nobody is signed in; ignored",
                           static_cast<long long>(action.item_id));
                    return;
                }
                m_session->reminder_actions()->handle(action);
            });
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    notification::listen_to_server(QDBusConnection::sessionBus(), this);
#endif
    // Topics a restore or an import added show through a reload, as any other change would.
    connect(m_backup_controller, &BackupController::data_added, this, [this] {
        if (m_session)
            load_in_background();
    });
    m_retry_timer.setSingleShot(true);
    connect(&m_retry_timer, &QTimer::timeout, this, &MainController::retry_now);
}

MainController::~MainController()
{
    if (m_session)
        m_session->snapshot()->flush();
    discard_session();
}

TopicController *MainController::topic_controller() const
{
    return m_session ? m_session->topics() : nullptr;
}

ItemController *MainController::item_controller() const
{
    return m_session ? m_session->items() : nullptr;
}

SchedulerController *MainController::scheduler_controller() const
{
    return m_session ? m_session->scheduler() : nullptr;
}

SessionStore *MainController::session_store() const
{
    return m_session ? m_session->store() : nullptr;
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
        if (std::optional<SessionData> snapshot = session_snapshot::load(*stored_user, session_backend::url())) {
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
        if (m_session && session_backend::user_id() == m_session_user_id) {
            m_session->snapshot()->set_confirmed(true);
            set_offline(false);
            load_in_background(); // the snapshot's screens are refreshed in place
            check_for_update();
        } else {
            if (m_session)
                discard_session(); // a snapshot of someone else never stays on screen
            post_sign_in_setup();
            show_window();
        }
        return;
    case auth::RestoreResult::Unreachable:
        if (m_session) {
            set_offline(true);
            return;
        }
        break; // nothing to show offline: the gate, as without a session
    case auth::RestoreResult::Refused:
    case auth::RestoreResult::NoSession:
        SnapshotWriter::remove_soon();
        break;
    }
    return_to_gate();
}

void MainController::post_sign_in_setup()
{
    m_session_confirmed = true;
    const QString user_id = session_backend::user_id();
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
    m_probed = false;
    notification::set_owner(m_session_user_id);
    build_session();
    m_session->start(data);
}

void MainController::load_in_background()
{
    // On the writes lane, the load sees every change the user made before it; one made
    // while it runs is newer than its answer, which is then read again rather than shown.
    const quint64 generation = m_session->store()->generation();
    async::write(
        m_session.get(),
        [] {
            backup::finish_pending_cleanup(); // what a failed restore could not take back
            return session_loader::load();
        },
        [this, generation](const SessionData &data) {
            if (m_session->store()->generation() != generation)
                load_in_background();
            else
                on_loaded(data);
        },
        [this](std::exception_ptr error) { on_load_failed(error); });
}

void MainController::on_loaded(const SessionData &data)
{
    // The screens, the reminders and an open settings dialog follow the store from here.
    m_session->store()->assign(data);
    set_offline(false);
    if (!m_probed) {
        m_probed = true;
        probe_notifications();
    }
    refresh_notification_dots();
    m_session->snapshot()->save_now();
}

void MainController::on_load_failed(std::exception_ptr error)
{
    if (session_backend::is_unreachable(error) && m_session && m_session->store()->loaded()) {
        qCInfo(lc_db, "The backend is out of reach, the window works offline: %s", logging::what(error).constData());
        set_offline(true);
        return;
    }
    qCWarning(lc_db, "The signed-in user's data could not be loaded: %s", logging::what(error).constData());
    if (m_session && !m_session->store()->loaded())
        m_session->topics()->show_unloaded_model();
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
    if (!m_session)
        return;
    if (m_session_confirmed)
        load_in_background();
    else
        restore_in_background();
}

void MainController::probe_notifications()
{
    const std::optional<ReminderSettings> &settings = m_session->store()->reminder_settings();
    if (!settings || !settings->enabled)
        return;
    // Shows nothing where the desktop's server can be asked (see check_at_start).
    async::run(
        m_session.get(), [] { return notification::check_at_start(); },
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
        m_session.get(), [] { return update_service::check(); },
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
    if (!m_window || !m_session)
        return;
    // A second click (or the update indicator) while a dialog is open brings that one up.
    if (m_session_dialog) {
        m_session_dialog->raise();
        m_session_dialog->activateWindow();
        return;
    }
    // Everything the dialog shows is already held by the session: it opens at once.
    const SessionStore *store = m_session->store();
    const std::optional<User> &user = store->user();
    SettingsDialog dialog(open_updates ? SettingsDialog::SECTION_UPDATES : SettingsDialog::SECTION_APPEARANCE,
                          user ? user->last_sync_at : std::nullopt, user ? user->last_sync_device : std::nullopt,
                          store->reminder_settings(), m_window.get());
    m_settings_controller->attach(&dialog, m_session.get());
    run_session_dialog(dialog);
}

void MainController::_on_update_button_clicked()
{
    _on_settings_requested(true);
}

void MainController::_on_tips_requested()
{
    if (!m_window || !m_session)
        return;
    if (m_session_dialog) {
        m_session_dialog->raise();
        m_session_dialog->activateWindow();
        return;
    }
    TipsDialog dialog(m_session->store()->dismissed_tip_ids(), m_window.get());
    // The home page's banner follows the store: a tip dismissed here goes from it at once,
    // not once the dialog closes.
    connect(&dialog, &TipsDialog::tip_dismissed, m_session->actions()->tips(), &TipActions::dismiss);
    run_session_dialog(dialog);
}

void MainController::_on_tray_open()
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
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::_on_tray_pause_toggled(bool paused)
{
    // Signed out, the tick is kept by the tray and applied when the next session starts.
    if (!m_session)
        return;
    if (paused)
        m_session->scheduler()->pause();
    else
        m_session->scheduler()->resume();
}

void MainController::_on_tray_quit()
{
    if (m_session) {
        try {
            notification::clear_all(m_session->scheduler()->scheduler());
        } catch (...) {
            // Shutdown and quit go on.
            qCWarning(lc_notifications, "The pending notifications could not be cleared: %s",
                      logging::what().constData());
        }
        m_session->scheduler()->shutdown();
        m_session->snapshot()->flush();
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
        if (m_session)
            m_session->topics()->show_home();
    });
    connect(m_window.get(), &MainWindow::spotlight_requested, this, &MainController::_open_spotlight);
    connect(m_window->spotlight(), &SpotlightOverlay::topic_activated, this, &MainController::_on_spotlight_topic);
    connect(m_window->spotlight(), &SpotlightOverlay::item_activated, this, &MainController::_on_spotlight_item);
    connect(m_window->app_bar(), &AppBar::settings_requested, this, [this] { _on_settings_requested(false); });
    connect(m_window->app_bar(), &AppBar::update_button_clicked, this, &MainController::_on_update_button_clicked);
    connect(m_window->app_bar(), &AppBar::tips_requested, this, &MainController::_on_tips_requested);
    connect(m_window.get(), &MainWindow::retry_requested, this, &MainController::retry_now);
    // Rebuilt sidebar rows come without their notification dots.
    connect(m_window->topic_list(), &TopicListWidget::rows_rebuilt, this, &MainController::refresh_notification_dots);
    m_backup_controller->attach_sidebar(m_window.get());
}

void MainController::build_session()
{
    MainWindow *window = m_window.get();
    // The pages built behind the gate, when there are any; else new ones.
    ItemsPanel *items_panel =
        m_spare_pages.items_panel ? m_spare_pages.items_panel.data() : new ItemsPanel(window->content_area());
    HomeView *home = m_spare_pages.home ? m_spare_pages.home.data() : new HomeView;
    m_spare_pages = {};
    m_session = std::make_unique<SessionScope>(
        window, items_panel, home, m_session_user_id,
        [this](qint64 topic_id, qint64 item_id) { open_item_from_reminder(topic_id, item_id); });
    m_session->snapshot()->set_confirmed(m_session_confirmed);
    // The tray's tick is the user's word for every session, one signed in after it too.
    if (m_tray && m_tray->pause_action()->isChecked())
        m_session->scheduler()->pause();
    refresh_notification_dots(); // pending from an earlier session of the same user
}

void MainController::refresh_notification_dots()
{
    if (m_session)
        m_session->scheduler()->refresh_notification_dots();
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
    if (!m_window || !m_session)
        return;
    // The session holds every topic and item: the overlay searches them without a request,
    // as they are when the query is typed.
    QPointer<SessionStore> store(m_session->store());
    m_window->spotlight()->show_spotlight([store](const QString &query) {
        return store ? search_service::search(query, store->topics(), store->items()) : QList<SearchResult>();
    });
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
    if (m_session)
        m_session->items()->open_item(item_id);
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
    m_session.reset();
    m_retry_timer.stop();
    if (m_window)
        m_window->set_offline(false);
    m_offline = false;
    m_session_confirmed = false;
    // The sidebar belongs to the window, not the session: it forgets the user's topics.
    if (m_window)
        m_window->topic_list()->set_topics({});
}

void MainController::_on_sign_out()
{
    // The session ends here at once; the backend is told in the background.
    auth::sign_out_in_background();
    SnapshotWriter::remove_soon();
    return_to_gate();
}

void MainController::return_to_gate()
{
    if (m_session) {
        SchedulerController *reminders = m_session->scheduler();
        reminders->shutdown();
        // The next sign-in registers its own user's reminders; one without stored
        // settings registers none, and this user's must not fire in that session.
        reminder_scheduler::unschedule_reminders(reminders->scheduler());
        reminder_scheduler::forget_snoozes(reminders->scheduler());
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
    if (!m_window || m_session)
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
