#pragma once

#include "dialogs/pending_sign_out_dialog.h"
#include "session_data.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace offline {
class Replica;
}
class SessionScope;
class WindowController;

// The signed-in session's life: the sign-in gate, the session built on the window after
// each sign-in, the background load, the offline state and its retries, sign-out and the
// gate again, and what the session does once it starts (the notification probe, the
// update check, the reminders' actions from their notifications).
//
// Nothing here waits for the backend on the UI thread. With a stored session the window
// is built at once from the signed-in user's replica, when it holds the account's data,
// while the session is confirmed and the data reloaded in the background; the screens then
// follow the store. A backend that cannot be reached leaves the replica on screen with an
// offline notice (everything can still be changed; the changes wait in the outbox) and is
// tried again in the background; one that refuses the session ends at the sign-in gate,
// its waiting changes kept for the account's next sign-in.
class SessionController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionController)
public:
    // Shows the sign-in gate and says whether it ended with a user signed in.
    using SignInGate = std::function<bool()>;

    // Waits before the backend is tried again while it cannot be reached.
    static constexpr int FIRST_RETRY_MS = 5000;
    static constexpr int LAST_RETRY_MS = 60000;
    // Quitting waits this long at most for the user's last changes to reach the disk.
    static constexpr int QUIT_WAIT_MS = 2000;

    SessionController(WindowController *windows, SignInGate gate, QObject *parent = nullptr);
    // Lets a session still running write its last changes to this device, and discards it.
    ~SessionController() override;

    void set_sign_in_gate(SignInGate gate) { m_sign_in_gate = std::move(gate); }
    // How the question before a sign-out with changes waiting is shown (modally by
    // default); tests answer it through this.
    void set_sign_out_runner(PendingSignOutDialog::DialogRunner run) { m_sign_out_runner = std::move(run); }

    // Chooses the first screen: the snapshot's window with a restore behind it, a restore
    // in the background, or the gate. False when the gate shown here was cancelled.
    bool start();

    // The current session; null before sign-in and while the gate is shown again.
    SessionScope *session() const { return m_session.get(); }
    // Whether the screens show saved data because the backend could not be reached.
    bool offline() const { return m_offline; }

    // Reads the session's data again in the background (a restore or an import added some).
    void reload();
    // Quitting from the tray: pending notifications are cleared, the reminders stop and the
    // last changes reach the disk.
    void wind_up();

Q_SIGNALS:
    // The gate shown again after the session ended was cancelled: the program ends, with
    // status 0.
    void gate_cancelled();
    // A session began on the window (after a sign-in, or from the stored session).
    void session_started();

private Q_SLOTS:
    // Connected to the window's sign-out request.
    void _on_sign_out();

private:
    // At a start with a stored session: the user's replica is opened and read on a
    // worker while the window is built here; the window shows with its rows, then the
    // backend is asked about the session.
    void open_replica_at_start(const QString &user_id);
    void restore_in_background();
    void on_restored(int result);
    void post_sign_in_setup();
    // Builds the session on the window; the store starts as given, on the replica given
    // (one is opened for the user when none is).
    void begin_session(const std::optional<SessionData> &data, std::unique_ptr<offline::Replica> replica);
    // How the session's data is read in the background.
    enum class Reading {
        // What changed since the replica last heard the backend, when it holds the
        // account's rows and that moment; everything otherwise.
        ChangesWhenKept,
        // Every row (a restore or an import added some).
        Everything,
    };
    void load_in_background(Reading reading = Reading::ChangesWhenKept);
    void load_everything();
    void catch_up_in_background(const QString &heard_until);
    void on_loaded(const SessionData &data);
    // The backend's rows are in the store: the session goes on from there.
    void on_data_current();
    void on_load_failed(std::exception_ptr error);
    void set_offline(bool offline);
    void retry_now();
    // Signs out once the user has answered for the `waiting` changes, if any.
    void sign_out_with(int waiting);
    void probe_notifications();
    void check_for_update();
    void discard_session();
    // Hides the window and shows the gate again (sign-out, a refused session).
    void return_to_gate();

    WindowController *m_windows;
    SignInGate m_sign_in_gate;
    PendingSignOutDialog::DialogRunner m_sign_out_runner;
    bool m_signing_out = false; // the waiting changes are being counted, or the question is open
    // The session: its data, its actions and the controllers showing it (its pages leave
    // the content area again when it is discarded). Background answers for the session
    // are delivered to it; discarding it drops every answer still on its way.
    std::unique_ptr<SessionScope> m_session;
    // Whose session the pending notifications belong to: they carry over a re-login of
    // the same user only.
    QString m_session_user_id;
    bool m_session_confirmed = false; // the backend accepted the session this run
    bool m_probed = false;            // the notification probe ran for this session
    bool m_offline = false;
    int m_retry_ms = FIRST_RETRY_MS;
    QTimer m_retry_timer;
};
