#pragma once

#include <QString>

// One action taken offline, as the UI thread and the outbox lived it.
struct ActionSample
{
    QString kind;         // "tick", "edit", ...
    double call_ms = 0;   // in the action's call: the store shows the change when it returns
    double stall_ms = 0;  // the UI thread's longest block from the call until the change was committed
    double commit_ms = 0; // from the call until the change was committed to the outbox
    int changes = 0;      // outbox entries it added (a change folded into a queued one adds none)
};
