#pragma once

#include <QObject>

#include <functional>
#include <memory>

class MainWindow;
class QApplication;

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

private:
    void post_sign_in_setup();
    void create_window();
    void discard_session();
    void show_window();
    // Ends the process's life with status 0 after a cancelled gate at re-login.
    void end_with_cancelled_gate();

    QApplication *m_application;
    std::unique_ptr<MainWindow> m_window;
    SignInGate m_sign_in_gate;
    EventLoop m_event_loop;
    bool m_in_event_loop = false;
    bool m_gate_cancelled = false;
};
