#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ItemController;
class SettingsCloseRefreshWorker;
class SettingsDataWorker;
class TrayIcon;
class MainWindow;
class QApplication;
class SchedulerController;
class TopicController;

// Owns the application's life once the application object exists: the sign-in gate,
// the set-up after each sign-in (starter topic, the one main window), the event loop,
// and sign-out into a fresh sign-in on the same window.
class MainController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainController)
public:
    // Shows the sign-in gate and says whether it ended with a user signed in. The
    // default runs a LoginDialog modally; tests answer the gate without a dialog loop.
    using SignInGate = std::function<bool()>;
    // Runs the event loop and gives its result. The default is QApplication::exec;
    // tests run a script and return.
    using EventLoop = std::function<int()>;

    explicit MainController(QApplication *application, QObject *parent = nullptr);
    ~MainController() override;

    // The process exit status: 0 when the gate was cancelled, else the event loop's result.
    int run();

    // The window, once the first sign-in created it (the same one for every later session).
    MainWindow *window() const { return m_window.get(); }

    void set_sign_in_gate(SignInGate gate);
    void set_event_loop(EventLoop loop);

    // Connected to the app bar's sign_out_requested, once per window.
    void _on_sign_out();

    // The default gate: a parentless LoginDialog, run modally.
    static bool show_login_dialog();

    // The current session's controllers; null before sign-in and while re-login is pending.
    TopicController *topic_controller() const { return m_topic_controller.get(); }
    ItemController *item_controller() const { return m_item_controller.get(); }
    SchedulerController *scheduler_controller() const { return m_scheduler_controller.get(); }

    // Spotlight handlers, connected once per window.
    void _open_spotlight();
    void _on_spotlight_topic(qint64 topic_id);
    void _on_spotlight_item(qint64 item_id, qint64 topic_id);

    // App bar and tray handlers, connected once.
    void _on_settings_requested(bool open_updates = false);
    void _on_update_button_clicked();
    void _on_tips_requested();
    void _on_tray_open();
    void _on_tray_pause_toggled(bool paused);
    void _on_tray_quit();

    TrayIcon *tray() const { return m_tray; }

private:
    void post_sign_in_setup();
    void probe_notifications();
    void check_for_update();
    void create_tray();
    void create_window();
    void build_session();
    void discard_session();
    void show_window();
    // Pushes the sidebar's notification dots for the pending notifications.
    void refresh_notification_dots();
    // Ends the process's life with status 0 after a cancelled gate at re-login.
    void end_with_cancelled_gate();

    QApplication *m_application;
    std::unique_ptr<MainWindow> m_window;
    // The session (its roadmap page belongs to the content area, the topic controller
    // takes it out again when the session is discarded).
    std::unique_ptr<TopicController> m_topic_controller;
    std::unique_ptr<ItemController> m_item_controller;
    std::unique_ptr<SchedulerController> m_scheduler_controller;
    TrayIcon *m_tray = nullptr;
    // Whose session the pending notifications belong to: they carry over a re-login of
    // the same user only.
    QString m_session_user_id;
    // Referenced while they run, so they are never destroyed running.
    QPointer<SettingsDataWorker> m_settings_data_worker;
    QPointer<SettingsCloseRefreshWorker> m_settings_close_worker;
    SignInGate m_sign_in_gate;
    EventLoop m_event_loop;
    bool m_in_event_loop = false;
    bool m_gate_cancelled = false;
};
