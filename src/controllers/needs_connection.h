#pragma once

#include <QObject>

class QWidget;

// Whether the backend can be reached right now, and the controls that need it: drafting
// with the AI, generating tasks, a restore, an update check or install. Out of reach,
// such a control is unavailable and says why on itself (its tool tip); it comes back by
// itself when the backend answers again. The session's sync status decides the state;
// with nobody signed in the backend counts as reachable (the gate's own requests tell).
namespace needs_connection {

class ReachChanged final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed(bool reachable);
};

// Emitted on the UI thread when the state flips.
ReachChanged *reach_changed();

bool reachable();
void set_reachable(bool reachable);

// `control` follows the state from now on, for as long as it lives: out of reach it is
// disabled with the text of `key` as its tool tip; back in reach it is as it was.
void bind(QWidget *control, const char *key);

} // namespace needs_connection
