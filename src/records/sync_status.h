#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Where this device's changes stand with the backend, as the app bar shows it at a glance.
struct SyncStatus
{
    enum class State {
        Saved,              // nothing waiting: the backend has every change
        Waiting,            // changes kept on this machine, going out now
        Offline,            // the backend can't be reached; changes wait on this machine
        Refused,            // the backend refused a change; it was put back
        ProjectNeedsUpdate, // the backend lacks a migration the app needs; the queue waits
        SignInNeeded        // the backend refused the session; the queue waits for the same user
    };

    State state = State::Saved;
    int waiting = 0;                        // changes not yet confirmed by the backend
    std::optional<QDateTime> offline_since; // when the backend stopped answering
    QString refused;                        // what was not saved, in the user's words
    std::optional<QDateTime> last_synced;   // the backend's last confirmation
};
