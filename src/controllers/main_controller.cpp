#include "controllers/main_controller.h"

#include "db/client.h"
#include "db/seed.h"
#include "db/seeds/dsa.h"
#include "services/auth.h"
#include "views/app_bar.h"
#include "views/dialogs/login_dialog.h"
#include "views/main_window.h"

#include <QApplication>

MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_sign_in_gate(&MainController::show_login_dialog),
      m_event_loop([] { return QApplication::exec(); })
{
}

MainController::~MainController() = default;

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

    m_in_event_loop = true;
    const int result = m_event_loop();
    m_in_event_loop = false;
    // A sign-out whose gate was cancelled ends the loop; that end is a clean exit.
    return m_gate_cancelled ? 0 : result;
}

void MainController::post_sign_in_setup()
{
    if (const std::optional<User> user = auth::current_user()) {
        try {
            seed::seed_topic(client::get_client(), user->id, seeds::dsa::DSA_SEED);
        } catch (...) {
            // Best effort: the session goes on without the starter topic.
        }
    }
    if (!m_window)
        create_window();
}

void MainController::create_window()
{
    m_window = std::make_unique<MainWindow>();
    // Made once per window: however many sessions it serves, one request signs out once.
    connect(m_window->app_bar(), &AppBar::sign_out_requested, this, &MainController::_on_sign_out);
}

void MainController::show_window()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainController::discard_session()
{
    // The session's controllers and views join here as they arrive; the window stays.
}

void MainController::_on_sign_out()
{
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
