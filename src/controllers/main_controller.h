#pragma once

#include <QObject>
#include <QStringList>

class QDialog;

#include <functional>
#include <memory>

class BackupController;
class ItemController;
class MainWindow;
class QApplication;
class SessionController;
class SessionScope;
class SessionStore;
class SettingsController;
class TopicController;
class TrayIcon;
class UpdateController;
class WindowController;

// Owns the application's life once the application object exists: it makes the
// controllers that outlive every session (the window, the session's life, settings,
// updates, backups), connects them to each other, and runs the event loop. What happens
// in a session is the SessionController's, what belongs to the window the
// WindowController's; what a session holds and shows is SessionScope's.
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
    MainWindow *window() const;
    TrayIcon *tray() const;

    void set_sign_in_gate(SignInGate gate);
    // How the question before a sign-out with changes waiting runs (modally by default).
    void set_sign_out_runner(std::function<int(QDialog &dialog)> run);
    void set_event_loop(EventLoop loop);
    // Started at login: a restored session's window waits in the tray (where there is
    // one) until asked for; the sign-in gate shows all the same.
    void set_start_hidden(bool hidden);

    // Opens the checklist import of these files (absolute paths) over the window: at once
    // when a session shows its data, else once one does (after the sign-in).
    void import_checklists(const QStringList &paths);

    // The default gate: a parentless LoginDialog, run modally.
    static bool show_login_dialog();

    // The current session's controllers and store; null before sign-in and while re-login
    // is pending.
    TopicController *topic_controller() const;
    ItemController *item_controller() const;
    SessionStore *session_store() const;
    SessionScope *session() const;
    // Whether the screens show saved data because the backend could not be reached.
    bool offline() const;

private:
    // Ends the process's life with status 0 after a cancelled gate at re-login.
    void end_with_cancelled_gate();
    void open_pending_imports();

    QApplication *m_application;
    UpdateController *m_updates;
    BackupController *m_backup;
    SettingsController *m_settings;
    // Declared before the session controller, which uses the window while it goes.
    std::unique_ptr<WindowController> m_windows;
    std::unique_ptr<SessionController> m_sessions;
    EventLoop m_event_loop;
    bool m_in_event_loop = false;
    bool m_gate_cancelled = false;
    QStringList m_pending_imports; // asked for before a session showed its data
};
