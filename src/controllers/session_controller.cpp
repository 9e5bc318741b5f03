#include "session_controller.h"

#include "actions/session_actions.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "backup/backup_service.h"
#include "locale_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "reminder_actions.h"
#include "scheduler_controller.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "session/session_backend.h"
#include "session/session_loader.h"
#include "session/session_replica.h"
#include "session_scope.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/catch_up.h"
#include "sync/replica.h"
#include "sync/server_clock.h"
#include "sync/session_outbox.h"
#include "sync_status_presenter.h"
#include "topic_controller.h"
#include "update/update_service.h"
#include "views/app_bar.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"
#include "window_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPointer>

SessionController::SessionController(WindowController *windows, SignInGate gate, QObject *parent)
    : QObject(parent), m_windows(windows), m_sign_in_gate(std::move(gate))
{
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
    connect(m_windows, &WindowController::sign_out_requested, this, &SessionController::_on_sign_out);
    connect(m_windows, &WindowController::retry_requested, this, &SessionController::retry_now);
    connect(m_windows, &WindowController::quitting, this, &SessionController::wind_up);
    m_retry_timer.setSingleShot(true);
    connect(&m_retry_timer, &QTimer::timeout, this, &SessionController::retry_now);
}

SessionController::~SessionController()
{
    if (m_session)
        m_session->actions()->outbox()->replica().wait_idle(QUIT_WAIT_MS);
    discard_session();
}

bool SessionController::start()
{
    const std::optional<QString> stored_user = auth::stored_session_user_id();
    if (stored_user) {
        open_replica_at_start(*stored_user);
        // Built while the replica is read: the longest work of a start on this thread.
        m_windows->ensure_window();
        return true;
    }
    m_windows->prebuild_behind_gate();
    m_windows->set_start_hidden(false); // whoever signs in is looking for the window
    if (!m_sign_in_gate())
        return false;
    post_sign_in_setup();
    m_windows->show_window();
    return true;
}

void SessionController::reload()
{
    if (m_session)
        load_in_background(Reading::Everything);
}

void SessionController::wind_up()
{
    if (!m_session)
        return;
    try {
        notification::clear_all(m_session->scheduler()->scheduler());
    } catch (...) {
        // Shutdown and quit go on.
        qCWarning(lc_notifications, "The pending notifications could not be cleared: %s", logging::what().constData());
    }
    m_session->scheduler()->shutdown();
    // What the user did last reaches this device's disk before the program ends.
    m_session->actions()->outbox()->replica().wait_idle(QUIT_WAIT_MS);
}

void SessionController::open_replica_at_start(const QString &user_id)
{
    struct Opened
    {
        // Shared only to travel to this thread: a job's result is copied.
        std::shared_ptr<std::unique_ptr<offline::Replica>> replica;
        std::optional<SessionData> data; // nothing when the replica holds no rows yet
    };
    async::run(
        this,
        [user_id, url = session_backend::url()] {
            Opened opened{std::make_shared<std::unique_ptr<offline::Replica>>(session_replica::open(user_id, url)),
                          std::nullopt};
            if ((*opened.replica)->filled())
                opened.data = (*opened.replica)->read();
            return opened;
        },
        [this, user_id](const Opened &opened) {
            // The user's own rows show at once; the backend confirms the session behind them.
            if (opened.data && !m_session) {
                m_session_user_id = user_id;
                begin_session(*opened.data, std::move(*opened.replica));
                m_windows->create_tray();
                m_windows->show_window();
            }
            restore_in_background();
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_sync, "The replica could not be opened at start: %s", logging::what(error).constData());
            restore_in_background();
        });
}

void SessionController::restore_in_background()
{
    async::run(
        this, [] { return static_cast<int>(auth::restore_stored_session()); },
        [this](int result) { on_restored(result); },
        [](std::exception_ptr error) {
            qCWarning(lc_auth, "The stored session could not be restored: %s", logging::what(error).constData());
        });
}

void SessionController::on_restored(int result)
{
    switch (static_cast<auth::RestoreResult>(result)) {
    case auth::RestoreResult::Restored:
        m_session_confirmed = true;
        if (m_session && session_backend::user_id() == m_session_user_id) {
            set_offline(false);
            m_session->actions()->outbox()->engine()->push_now();
            load_in_background(); // the replica's screens are refreshed in place
            check_for_update();
        } else {
            if (m_session)
                discard_session(); // a replica of someone else never stays on screen
            post_sign_in_setup();
            m_windows->show_window();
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
        // Waiting changes stay for this account's next sign-in; an empty replica goes.
        if (m_session)
            m_session->actions()->outbox()->replica().close(true);
        break;
    }
    return_to_gate();
}

void SessionController::post_sign_in_setup()
{
    m_session_confirmed = true;
    const QString user_id = session_backend::user_id();
    // Another account's pending notifications would keep showing its topics and items
    // on this user's desktop: they go; the same user's carry on into the new session.
    if (!m_session_user_id.isEmpty() && m_session_user_id != user_id)
        notification::clear_all(scheduler::get_scheduler());
    m_session_user_id = user_id;
    begin_session(std::nullopt, nullptr);
    // The tray comes before the probe: where notifications go through the tray icon,
    // the probe needs it.
    m_windows->create_tray();
    load_in_background();
    check_for_update();
}

void SessionController::begin_session(const std::optional<SessionData> &data, std::unique_ptr<offline::Replica> replica)
{
    m_probed = false;
    notification::set_owner(m_session_user_id);
    MainWindow *window = m_windows->ensure_window();
    if (const std::optional<User> user = session_backend::signed_in_user())
        window->app_bar()->set_account(user->name, user->email);
    const WindowController::SessionPages pages = m_windows->take_pages();
    m_session = std::make_unique<SessionScope>(
        window, pages.items_panel, pages.home, m_session_user_id,
        [this](qint64 topic_id, qint64 item_id) { m_windows->open_item(topic_id, item_id); });
    SessionOutbox *outbox = m_session->actions()->outbox();
    if (replica) {
        outbox->replica().adopt(std::move(replica));
    } else {
        // What this device keeps of the account shows while the backend is read.
        outbox->replica().open(m_session_user_id, session_backend::url());
        SessionStore *store = m_session->store();
        outbox->replica().run(
            m_session.get(),
            [](offline::Replica &opened) { return opened.filled() ? std::optional(opened.read()) : std::nullopt; },
            [store](const std::optional<SessionData> &kept) {
                if (kept && !store->loaded())
                    store->assign(*kept);
            },
            [](std::exception_ptr error) {
                qCWarning(lc_sync, "The replica could not be read: %s", logging::what(error).constData());
            });
    }
    connect(m_session->sync_status(), &SyncStatusPresenter::retry_requested, this, &SessionController::retry_now);
    m_session->sync_status()->count_waiting();
    m_windows->set_session(m_session.get());
    m_session->start(data);
    Q_EMIT session_started();
}

void SessionController::load_in_background(Reading reading)
{
    if (reading == Reading::Everything) {
        load_everything();
        return;
    }
    // A replica of this account and backend that heard the backend until some moment
    // needs only what changed since: a long absence costs no more than a short one.
    m_session->actions()->outbox()->replica().run(
        m_session.get(),
        [](offline::Replica &replica) { return replica.filled() ? replica.heard_until() : std::nullopt; },
        [this](const std::optional<QString> &heard_until) {
            if (heard_until)
                catch_up_in_background(*heard_until);
            else
                load_everything();
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_sync, "The replica could not say when it last heard the backend: %s",
                      logging::what(error).constData());
            load_everything();
        });
}

void SessionController::load_everything()
{
    // The live channel joins beside the load: what changes from here on is read by the load
    // or heard by the channel, and what the channel brings meanwhile waits for the load.
    LiveUpdates *live = m_session->actions()->outbox()->live();
    live->start(server_clock::now_iso(), true);
    async::run(
        m_session.get(),
        [] {
            backup::finish_pending_cleanup(); // what a failed restore could not take back
            return session_loader::load();
        },
        [this, live](const SessionData &data) {
            on_loaded(data);
            live->release(true);
        },
        [this, live](std::exception_ptr error) {
            live->release(false);
            on_load_failed(error);
        });
}

void SessionController::catch_up_in_background(const QString &heard_until)
{
    // As a load: the channel joins beside the read and what it brings waits for the read.
    LiveUpdates *live = m_session->actions()->outbox()->live();
    live->start(server_clock::now_iso(), true);
    async::run(
        m_session.get(),
        [heard_until] {
            backup::finish_pending_cleanup();
            return catch_up::read(heard_until);
        },
        [this, live](const QList<offline::CaughtUpTable> &tables) {
            m_session->actions()->outbox()->take_caught_up(tables, [this, live](bool taken) {
                if (!taken) {
                    load_everything();
                    return;
                }
                on_data_current();
                live->release(true);
            });
        },
        [this, live](std::exception_ptr error) {
            if (session_backend::is_unreachable(error)) {
                live->release(false);
                on_load_failed(error);
                return;
            }
            qCWarning(lc_sync, "What changed since the backend was last heard could not be read; all is read: %s",
                      logging::what(error).constData());
            load_everything();
        });
}

void SessionController::on_loaded(const SessionData &data)
{
    // The screens, the reminders and an open settings dialog follow the store from here.
    m_session->actions()->outbox()->take_backend_rows(data, [this] { on_data_current(); });
}

void SessionController::on_data_current()
{
    set_offline(false);
    if (!m_probed) {
        m_probed = true;
        probe_notifications();
    }
    m_session->scheduler()->refresh_notification_dots();
    m_session->actions()->outbox()->engine()->push_now();
}

void SessionController::on_load_failed(std::exception_ptr error)
{
    if (session_backend::is_unreachable(error) && m_session && m_session->store()->loaded()) {
        qCInfo(lc_db, "The backend is out of reach, the window works offline: %s", logging::what(error).constData());
        set_offline(true);
        return;
    }
    qCWarning(lc_db, "The signed-in user's data could not be loaded: %s", logging::what(error).constData());
    if (m_session && !m_session->store()->loaded())
        m_session->topics()->show_unloaded_model();
    if (MainWindow *window = m_windows->window())
        window->show_error(locale_service::tr(strings::ERR_LOAD_TOPICS));
}

void SessionController::set_offline(bool offline)
{
    m_offline = offline;
    if (MainWindow *window = m_windows->window())
        window->set_offline(offline);
    if (m_session)
        m_session->sync_status()->set_offline(offline);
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

void SessionController::retry_now()
{
    m_retry_timer.stop();
    if (!m_session)
        return;
    if (m_session_confirmed)
        load_in_background();
    else
        restore_in_background();
}

void SessionController::probe_notifications()
{
    const std::optional<ReminderSettings> &settings = m_session->store()->reminder_settings();
    if (!settings || !settings->enabled)
        return;
    // Shows nothing where the desktop's server can be asked (see check_at_start).
    async::run(
        m_session.get(), [] { return notification::check_at_start(); },
        [this](NotificationAvailability availability) {
            MainWindow *window = m_windows->window();
            if (availability != NotificationAvailability::OK && window)
                window->show_notification_permission_banner(availability);
        },
        [](std::exception_ptr error) {
            qCWarning(lc_notifications, "The notification probe failed: %s", logging::what(error).constData());
        });
}

void SessionController::check_for_update()
{
    async::run(
        m_session.get(), [] { return update_service::check(); },
        [this](const std::optional<UpdateResult> &result) {
            if (result && result->available)
                m_windows->show_update(*result);
        },
        [](std::exception_ptr error) {
            // No result, no banner.
            qCWarning(lc_update, "The update check failed: %s", logging::what(error).constData());
        });
}

void SessionController::discard_session()
{
    // Detach completely: the window lets go of the session (its dialog closes), answers
    // still on their way are dropped, the item controller lets go of the page's signals,
    // the topic controller takes the home view and the roadmap page out of the content
    // area and deletes them later, and the scheduler stays down until the next session
    // starts it.
    m_windows->set_session(nullptr);
    m_session.reset();
    m_retry_timer.stop();
    m_offline = false;
    m_session_confirmed = false;
    if (MainWindow *window = m_windows->window()) {
        window->set_offline(false);
        // The sidebar belongs to the window, not the session: it forgets the user's topics.
        window->topic_list()->set_topics({});
    }
}

void SessionController::_on_sign_out()
{
    if (!m_session) {
        auth::sign_out_in_background();
        return_to_gate();
        return;
    }
    if (m_signing_out)
        return; // one sign-out at a time
    m_signing_out = true;
    // Counted on the replica's lane, after every change the user made before asking.
    QPointer<SessionScope> session(m_session.get());
    m_session->actions()->outbox()->replica().count_waiting(
        this,
        [this, session](int waiting) {
            m_signing_out = false;
            if (session && session == m_session.get())
                sign_out_with(waiting);
        },
        [this, session](std::exception_ptr error) {
            // Nothing counted: the changes stay for the next sign-in, as with Keep.
            qCWarning(lc_sync, "The waiting changes could not be counted at sign-out: %s",
                      logging::what(error).constData());
            m_signing_out = false;
            if (session && session == m_session.get())
                sign_out_with(0);
        });
}

void SessionController::sign_out_with(int waiting)
{
    using Choice = PendingSignOutDialog::Choice;
    Choice choice = Choice::KeepForNextSignIn;
    if (waiting > 0) {
        const QPointer<SessionScope> session(m_session.get());
        m_signing_out = true;
        choice = PendingSignOutDialog::ask(m_windows->window(), waiting, m_sign_out_runner);
        m_signing_out = false;
        if (choice == Choice::Cancel || !session || session != m_session.get())
            return; // stays signed in, or the session ended while the question was open
    }
    // The session ends here at once; the backend is told in the background.
    m_session->actions()->outbox()->engine()->stop();
    if (choice == Choice::DiscardAndSignOut)
        m_session->actions()->outbox()->replica().discard();
    else
        m_session->actions()->outbox()->replica().close(true); // kept for this account's next sign-in
    auth::sign_out_in_background();
    return_to_gate();
}

void SessionController::return_to_gate()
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
    m_windows->hide_window();
    discard_session();

    // With the window hidden, the gate's dialog is the only window: closing it must
    // not count as closing the application's last window.
    const bool quit_on_last = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    m_windows->prebuild_behind_gate();
    m_windows->set_start_hidden(false);
    const bool signed_in = m_sign_in_gate();
    QApplication::setQuitOnLastWindowClosed(quit_on_last);
    if (!signed_in) {
        Q_EMIT gate_cancelled();
        return;
    }
    post_sign_in_setup();
    m_windows->show_window();
}
