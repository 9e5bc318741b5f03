#pragma once

#include "action_sample.h"
#include "stall_meter.h"

#include "actions/session_actions.h"
#include "session_store.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// The signed-in user's session as the window has it, without the window: the store,
// every action family and the outbox with its sync engine, all the application's own.
// The benchmark takes actions through it and measures each one.
class OfflineSession final : public QObject
{
public:
    OfflineSession();
    ~OfflineSession() override;

    SessionStore &store() { return m_store; }
    SessionActions &actions() { return m_actions; }

    // Opens the user's replica and fills it and the store from the backend, as the
    // first load after a sign-in does. Throws what the backend said.
    void load(const QString &user_id, const QString &backend_url);

    // Takes the action and measures it until its change is committed to the outbox
    // (a job on the replica's lane right behind it has run).
    ActionSample measure(const QString &kind, const std::function<void()> &action);

    // Runs the event loop until `done` holds or `limit` passes; whether it held.
    bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit);
    // How many changes wait in the outbox (read on the replica's lane, after every
    // change recorded so far).
    int waiting();

    StallMeter &stall() { return m_stall; }

private:
    SessionStore m_store;
    SessionActions m_actions;
    StallMeter m_stall;
    int m_waiting = 0;
};
