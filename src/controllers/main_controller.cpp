#include "controllers/main_controller.h"

#include "controllers/item_controller.h"
#include "controllers/scheduler_controller.h"
#include "controllers/topic_controller.h"
#include "db/client.h"
#include "db/repository.h"
#include "db/seed.h"
#include "db/seeds/dsa.h"
#include "services/auth.h"
#include "views/app_bar.h"
#include "views/dialogs/login_dialog.h"
#include "views/home_view.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/spotlight_search.h"
#include "views/topic_list_widget.h"

#include <QApplication>
#include <QStackedWidget>

MainController::MainController(QApplication *application, QObject *parent)
    : QObject(parent), m_application(application), m_sign_in_gate(&MainController::show_login_dialog),
      m_event_loop([] { return QApplication::exec(); })
{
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
    build_session();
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
    if (m_item_controller)
        m_item_controller->disconnect_signals();
    m_item_controller.reset();
    m_topic_controller.reset();
    m_scheduler_controller.reset();
}

void MainController::_on_sign_out()
{
    if (m_scheduler_controller)
        m_scheduler_controller->shutdown();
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
