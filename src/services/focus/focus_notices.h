#pragma once

#include "focus/focus_state.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace notification {
class Facility;
}

namespace focus {

class FocusTimer;

// The rhythm's turns as desktop notifications: "time for a break" with buttons to start
// it or skip it, "break over" with one to focus again. A button pressed there answers the
// timer; the notification of a turn already answered is taken off the screen.
class FocusNotices final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusNotices)
public:
    static constexpr char ACTION_START_BREAK[] = "focus-start-break";
    static constexpr char ACTION_SKIP_BREAK[] = "focus-skip-break";
    static constexpr char ACTION_FOCUS_AGAIN[] = "focus-again";

    // Listens for the buttons on `bus` (the one the facility sends through).
    FocusNotices(FocusTimer *timer, std::shared_ptr<notification::Facility> facility, const QDBusConnection &bus,
                 QObject *parent = nullptr);
    ~FocusNotices() override;

private:
    void on_turn(Phase phase);
    void on_action(uint id, const QString &key);
    void close_shown();

    FocusTimer *m_timer;
    std::shared_ptr<notification::Facility> m_facility;
    uint m_shown = 0; // the turn's notification on the screen
};

} // namespace focus
