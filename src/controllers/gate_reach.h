#pragma once

#include <QObject>
#include <QTimer>

#include <exception>

// Whether the backend can be reached while nobody is signed in, for the controls of the
// sign-in gate that need it (needs_connection): one small request when the gate opens
// and when the user goes to create an account, and while the backend is out of reach one
// more at the sync engine's backoff (1 s doubling to a minute) until it answers. A
// sign-in that got no answer counts as such a check.
class GateReach final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GateReach)
public:
    // Checks at once; lives as long as `parent` (the gate's dialog). Ending, it leaves
    // the backend counted as reachable, as it is with nobody signed in.
    explicit GateReach(QObject *parent);
    ~GateReach() override;

    // A check unless one is under way or due already.
    void check();
    // What a request of the gate's own ended with: an answer, or none.
    void heard(bool answered);
    void failed(const std::exception_ptr &error);

private:
    QTimer m_retry;
    int m_delay_ms;
    bool m_checking = false;
};
