/*
 * Builds the controllers that live as long as the program, connects them and runs the event loop.
 * run() asks the session controller to start first and enters the loop only if that succeeds, so a
 * refused sign-in ends the program with status 0. The accessors for session data ask the session
 * controller on each call, because a session can come and go while this object stays. Checklist
 * files to import wait in a list until a session, a window and a filled store are all there.
 */
#include "main_controller.h"

#include "auth_controller.h"
#include "backup_controller.h"
#include "dialogs/login_dialog.h"
#include "session_controller.h"
#include "session_scope.h"
#include "session_store.h"
#include "settings_controller.h"
#include "update_controller.h"
#include "window_controller.h"

#include <QApplication>

// Members are initialised in the order the header declares them, and each step here uses earlier
// ones: the settings controller takes the update and backup controllers, the window controller
// takes all three, and the session controller takes the window controller. Reordering the fields
// would pass on pointers that are not set yet.
MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_updates(new UpdateController(this)),
      m_backup(new BackupController(this)), m_settings(new SettingsController(m_updates, m_backup, this)),
      m_windows(std::make_unique<WindowController>(m_settings, m_backup, m_updates)),
      m_sessions(std::make_unique<SessionController>(m_windows.get(), &MainController::show_login_dialog)),
      m_event_loop([] { return QApplication::exec(); })
{
    // A restore or an import goes to the signed-in session's outbox, as any change does.
    m_backup->set_session_source([sessions = m_sessions.get()] {
        // Looked up on each call, so the backup controller follows sign-ins and sign-outs; with
        // nobody signed in it gets an empty Session.
        const SessionScope *session = sessions->session();
        return session ? BackupController::Session{session->store(), session->actions()} : BackupController::Session{};
    });
    connect(m_sessions.get(), &SessionController::gate_cancelled, this, &MainController::end_with_cancelled_gate);
    connect(m_sessions.get(), &SessionController::session_started, this, &MainController::open_pending_imports);
}

MainController::~MainController() = default;

MainWindow *MainController::window() const
{
    return m_windows->window();
}

TrayIcon *MainController::tray() const
{
    return m_windows->tray();
}

SessionScope *MainController::session() const
{
    return m_sessions->session();
}

TopicController *MainController::topic_controller() const
{
    // Null without a session, so callers must check the result and not keep it beyond the session.
    const SessionScope *session = m_sessions->session();
    return session ? session->topics() : nullptr;
}

ItemController *MainController::item_controller() const
{
    const SessionScope *session = m_sessions->session();
    return session ? session->items() : nullptr;
}

SessionStore *MainController::session_store() const
{
    const SessionScope *session = m_sessions->session();
    return session ? session->store() : nullptr;
}

bool MainController::offline() const
{
    return m_sessions->offline();
}

void MainController::set_sign_in_gate(SignInGate gate)
{
    m_sessions->set_sign_in_gate(std::move(gate));
}

void MainController::set_sign_out_runner(std::function<int(QDialog &dialog)> run)
{
    m_sessions->set_sign_out_runner(std::move(run));
}

void MainController::set_event_loop(EventLoop loop)
{
    m_event_loop = std::move(loop);
}

void MainController::set_start_hidden(bool hidden)
{
    m_windows->set_start_hidden(hidden);
}

bool MainController::show_login_dialog()
{
    LoginDialog dialog;
    auth_controller::attach(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

int MainController::run()
{
    if (!m_sessions->start())
        return 0;

    // Tells end_with_cancelled_gate() whether there is a running loop to end.
    m_in_event_loop = true;
    const int result = m_event_loop();
    m_in_event_loop = false;
    // A sign-out whose gate was cancelled ends the loop; that end is a clean exit.
    return m_gate_cancelled ? 0 : result;
}

void MainController::end_with_cancelled_gate()
{
    // Set even outside the loop, so that run() returns 0 whatever result the loop gives.
    m_gate_cancelled = true;
    if (m_in_event_loop)
        QCoreApplication::exit(0);
}

void MainController::import_checklists(const QStringList &paths)
{
    // Appended, not replaced: two calls before the sign-in lead to one import with the files of
    // both.
    m_pending_imports += paths;
    open_pending_imports();
}

void MainController::open_pending_imports()
{
    const SessionScope *session = m_sessions->session();
    MainWindow *window = m_windows->window();
    if (m_pending_imports.isEmpty() || !session || !window)
        return;
    // The summary counts what is new against the account's topics: it waits for them.
    SessionStore *store = session->store();
    // Calls made while the store is loading each add a connection. The first to fire takes the
    // whole list; the others find it empty and return at the top.
    if (!store->loaded()) {
        connect(store, &SessionStore::filled, this, &MainController::open_pending_imports, Qt::SingleShotConnection);
        return;
    }
    // The exchange empties the list before the import begins, so a later session start does not
    // offer the same files again.
    m_backup->import_checklists(window, std::exchange(m_pending_imports, {}));
}
