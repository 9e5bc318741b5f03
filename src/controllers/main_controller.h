#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BackupController;
class HomeView;
class ItemController;
class QDialog;
class ItemsPanel;
class TrayIcon;
class MainWindow;
class QApplication;
class SchedulerController;
class SessionScope;
class SessionStore;
class SettingsController;
class TopicController;
class UpdateController;
struct SessionData;

// Owns the application's life once the application object exists: the sign-in gate,
// the set-up after each sign-in (starter topic, the one main window), the event loop,
// and sign-out into a fresh sign-in on the same window.
//
// Nothing here waits for the backend on the UI thread. With a stored session the
// window is built at once from the signed-in user's snapshot, when there is one, while
// the session is confirmed and the data reloaded in the background; the screens are
// then updated in place. A backend that cannot be reached leaves the snapshot on screen
// with an offline notice and is tried again in the background; one that refuses the
// session ends at the sign-in gate.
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

    // Waits before the backend is tried again while it cannot be reached.
    static constexpr int FIRST_RETRY_MS = 5000;
    static constexpr int LAST_RETRY_MS = 60000;

    explicit MainController(QApplication *application, QObject *parent = nullptr);
    ~MainController() override;

    // The process exit status: 0 when the gate was cancelled, else the event loop's result.
    int run();

    // The window, once the first sign-in created it (the same one for every later session).
    MainWindow *window() const { return m_window.get(); }

    void set_sign_in_gate(SignInGate gate);
    void set_event_loop(EventLoop loop);
    // Started at login: a restored session's window waits in the tray (where there is
    // one) until asked for; the sign-in gate shows all the same.
    void set_start_hidden(bool hidden) { m_start_hidden = hidden; }

    // The default gate: a parentless LoginDialog, run modally.
    static bool show_login_dialog();

    // The current session's controllers; null before sign-in and while re-login is pending.
    TopicController *topic_controller() const;
    ItemController *item_controller() const;
    SchedulerController *scheduler_controller() const;
    // The signed-in user's data the screens follow.
    SessionStore *session_store() const;
    // Serves the update banner and the settings dialog's pages, for the life of this object.
    UpdateController *update_controller() const { return m_update_controller; }
    // Backup, restore and checklist import, for the life of this object.
    BackupController *backup_controller() const { return m_backup_controller; }

    // Whether the screens show saved data because the backend could not be reached.
    bool offline() const { return m_offline; }

    TrayIcon *tray() const { return m_tray; }

private Q_SLOTS:
    // Connected to the app bar's sign_out_requested, once per window.
    void _on_sign_out();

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

private:
    // Chooses the first screen: the snapshot's window, a background restore, or the gate.
    void start();
    void restore_in_background();
    void on_restored(int result);
    // Builds the session's controllers on the (one) window; the model starts as given.
    void begin_session(const std::optional<SessionData> &data);
    void post_sign_in_setup();
    void load_in_background();
    void on_loaded(const SessionData &data);
    void on_load_failed(std::exception_ptr error);
    void set_offline(bool offline);
    void retry_now();
    void probe_notifications();
    void check_for_update();
    void create_tray();
    void create_window();
    void build_session();
    void discard_session();
    void show_window();
    // Hides the window and shows the gate again (sign-out, a refused session).
    void return_to_gate();
    // Pushes the sidebar's notification dots for the pending notifications.
    void refresh_notification_dots();
    // A reminder's notification asked to open its item: the window comes up on the item's
    // detail dialog (unless a dialog of the window is open, which comes to the front).
    void open_item_from_reminder(qint64 topic_id, qint64 item_id);
    // Builds the main window and a session's pages, hidden, a moment after the gate shows
    // (while the person types); the next session takes those pages.
    void prebuild_window_behind_gate();
    void build_spare_pages();
    // Ends the process's life with status 0 after a cancelled gate at re-login.
    void end_with_cancelled_gate();
    // Runs a session's dialog (settings, tips) modally over the window, at most one at a
    // time: asked again while one is open, that one comes to the front instead. Whether
    // the dialog ran (it is closed unanswered when the session ends meanwhile).
    bool run_session_dialog(QDialog &dialog);

    QApplication *m_application;
    std::unique_ptr<MainWindow> m_window;
    struct SparePages
    {
        QPointer<ItemsPanel> items_panel;
        QPointer<HomeView> home;
    };
    SparePages m_spare_pages;
    // The session: its data, its actions and the controllers showing it (its pages leave
    // the content area again when it is discarded). Background answers for the session
    // are delivered to it; discarding it drops every answer still on its way.
    std::unique_ptr<SessionScope> m_session;
    UpdateController *m_update_controller;
    BackupController *m_backup_controller;
    SettingsController *m_settings_controller;
    TrayIcon *m_tray = nullptr;
    // Whose session the pending notifications belong to: they carry over a re-login of
    // the same user only.
    QString m_session_user_id;
    bool m_session_confirmed = false; // the backend accepted the session this run
    bool m_probed = false;            // the notification probe ran for this session
    bool m_offline = false;
    int m_retry_ms = FIRST_RETRY_MS;
    QTimer m_retry_timer;
    SignInGate m_sign_in_gate;
    EventLoop m_event_loop;
    bool m_in_event_loop = false;
    bool m_gate_cancelled = false;
    // The settings or tips dialog open over the window, if any.
    QPointer<QDialog> m_session_dialog;
    bool m_start_hidden = false;
};
