#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppBar;
class TimeSpentSection;
class QWidget;
class SessionActions;
class SessionStore;

namespace focus {
class AwayWatch;
class FocusNotices;
class FocusTimer;
} // namespace focus

// The signed-in session's focus timer and what shows it: the app bar's indicator (a click
// opens the step), the rhythm's notifications, the platform's word on sleep and locking,
// and the two questions it asks (another step while one runs; a long silence). Stopped
// sessions are logged through the session's actions. The places that start a timer (the
// item's card and detail dialog, spotlight, the tray, the shortcut) call start/toggle.
class FocusController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusController)
public:
    using OpenItem = std::function<void(qint64 topic_id, qint64 item_id)>;

    FocusController(AppBar *bar, SessionStore *store, SessionActions *actions, const QString &user_id,
                    OpenItem open_item, QWidget *dialog_parent, QObject *parent = nullptr);
    ~FocusController() override;

    focus::FocusTimer *timer() const { return m_timer.get(); }

    // Starts a timer on the step (asking first when another runs); with the rhythm when
    // `pomodoro`, or as Settings has it.
    bool start(qint64 item_id, bool pomodoro);
    // The shortcut: starts on the step, pauses it when it runs there, resumes it when paused.
    void toggle(qint64 item_id);
    // An item's detail dialog: its time spent follows the store, its buttons drive the
    // timer on that step, its rows edit and delete sessions.
    void serve_time_spent(TimeSpentSection &section, qint64 item_id);

private:
    void show_on_bar();

    AppBar *m_bar;
    SessionStore *m_store;
    SessionActions *m_actions;
    std::unique_ptr<focus::FocusTimer> m_timer;
    std::unique_ptr<focus::AwayWatch> m_away;
    std::unique_ptr<focus::FocusNotices> m_notices;
};
