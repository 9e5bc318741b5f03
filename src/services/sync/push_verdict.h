#pragma once

#include <QJsonObject>
#include <QString>

// What the outbox does with a change after the backend answered, or failed to answer, a
// request that carried it. Only a definite refusal drops a change; anything that may
// change with time (the network, a busy server, a project not migrated yet, a session
// to renew) keeps it queued.
namespace offline {

enum class Verdict {
    Confirmed, // stored: it leaves the outbox
    Gone,      // its row was deleted elsewhere: dropped, the user told
    Refused,   // refused for good (rules, values): dropped, the user told
    Retry,     // no answer, a lost one, or a server in trouble: sent again later
    Outdated,  // the project lacks a column, table or function: held until it has them
    SignIn,    // the session was refused: held until the user signs in again
    Split,     // too large: sent again in smaller requests
};

// The outcome apply_changes gave for one change.
Verdict verdict_of(const QJsonObject &outcome);
// A request that failed as a whole: its HTTP status (0 = no answer) and the backend's
// error code.
Verdict verdict_of_failure(int status, const QString &code);

} // namespace offline
