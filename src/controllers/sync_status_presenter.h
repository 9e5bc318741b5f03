#pragma once

#include "sync/change.h"
#include "sync/push_verdict.h"
#include "sync_status.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class AppBar;
class SessionOutbox;

// The app bar's sync indicator for one session: what the outbox's engine reports (changes
// waiting, the backend out of reach, a project that needs an update, a refused session),
// the session's own word that the backend cannot be reached, and a change the backend
// refused (shown until every change is saved or the user clicks), made into one status.
// A click sends what waits now, and asks the session to try the backend again while it
// is offline. The controls that need the backend follow the same reachability.
class SyncStatusPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusPresenter)
public:
    SyncStatusPresenter(AppBar *bar, SessionOutbox *outbox, QObject *parent = nullptr);
    // The indicator hides: nobody's changes are shown over the sign-in gate.
    ~SyncStatusPresenter() override;

    // The session found the backend out of reach (or back).
    void set_offline(bool offline);
    // Sends what waits now (the indicator's click, Settings' Sync now).
    void sync_now();
    // Counts what waits in the replica (open now): changes kept from an earlier session
    // show before any is sent.
    void count_waiting();

    const SyncStatus &status() const { return m_status; }

Q_SIGNALS:
    // The user asked to sync while the session is offline: the backend is to be tried now.
    void retry_requested();

private:
    void on_not_saved(const QString &table, offline::ChangeKind kind, offline::Verdict why);
    void on_all_saved();
    void refresh();

    QPointer<AppBar> m_bar; // the window's, which outlives the session
    SessionOutbox *m_outbox;
    bool m_session_offline = false;
    QDateTime m_offline_since; // when the session found the backend out of reach
    int m_waiting = 0;
    QList<const char *> m_refused; // what was not saved, each once, as translation keys
    std::optional<QDateTime> m_last_synced;
    SyncStatus m_status;
};
