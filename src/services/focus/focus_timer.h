#pragma once

#include "focus/focus_state.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace scheduler {
class Clock;
}
class StudySessionActions;

namespace focus {

inline constexpr int DEFAULT_FOCUS_MINUTES = 25;
inline constexpr int DEFAULT_BREAK_MINUTES = 5;
// A longer silence between two looks at the clock (the machine slept without saying so)
// asks whether that time counts.
inline constexpr int GAP_QUESTION_MINUTES = 10;

// The one focus timer of the signed-in account: on one step at a time, paused and
// resumed, stopped into a study session. Kept in the preferences as start times after
// every change, so a restart carries on where it was. With the rhythm on, each focus turn
// ends in a break due, each break in a focus turn due (see turn()). Time away (asleep,
// locked: away_began/away_ended) is not counted; a gap longer than GAP_QUESTION_MINUTES
// between two checks is counted only if the user keeps it.
//
// It looks at its clock once a minute while a timer exists and at the moment a turn
// falls due, never more often: whoever shows the time asks elapsed_seconds() at its own
// pace. UI thread.
class FocusTimer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusTimer)
public:
    // Whether to stop the running timer (on `running`) to start one on another step.
    using SwitchQuestion = std::function<bool(const FocusState &running, qint64 new_item_id)>;
    // Whether the `minutes` the timer did not hear from the clock count as studied.
    using GapQuestion = std::function<bool(int minutes)>;

    explicit FocusTimer(std::shared_ptr<scheduler::Clock> clock, QObject *parent = nullptr);
    ~FocusTimer() override;

    // The account whose timer this is: its stored timer is taken up (checked at once).
    // Empty: nobody signed in, no timer.
    void set_account(const QString &account);
    // Stopped sessions are logged through these (nothing logged without).
    void set_actions(StudySessionActions *actions) { m_actions = actions; }
    void set_rhythm(int focus_minutes, int break_minutes);
    void set_switch_question(SwitchQuestion ask) { m_ask_switch = std::move(ask); }
    void set_gap_question(GapQuestion ask) { m_ask_gap = std::move(ask); }

    // Starts on the step; a timer on another step is stopped and logged first if the
    // user agrees (false when not). The same step again resumes it.
    bool start(qint64 item_id, const QString &title, bool pomodoro = false);
    void pause();
    void resume();
    // Ends the timer and logs its minutes as a session of the step (none under a minute).
    void stop();
    // Ends the timer without logging anything.
    void discard();
    // The rhythm's answers to a turn.
    void start_break();
    void skip_break();

    // The platform says the machine sleeps or the session is locked, and when it is back.
    void away_began();
    void away_ended();
    // Looks at the clock: asks about a gap, brings the rhythm's turns due.
    void check();

    const std::optional<FocusState> &state() const { return m_state; }
    qint64 elapsed_seconds() const;
    // Seconds left of the current focus turn or break; nothing without the rhythm.
    std::optional<qint64> seconds_left_in_turn() const;

Q_SIGNALS:
    // Started, paused, resumed, stopped, a turn: whoever shows the timer redraws.
    void changed();
    // A session ended (stop, or stopped for another step), logged or not.
    void finished(qint64 item_id, const QDateTime &started_at, int minutes, bool pomodoro);
    // A turn of the rhythm fell due: BreakDue after a focus turn, FocusDue after a break.
    void turn(focus::Phase phase);
    // Once a minute while a timer exists (the tray's tool tip follows it).
    void minute_passed();

private:
    QDateTime now() const;
    void save();
    void end(bool log);
    void plan_next_check();
    void bring_turns_due();

    std::shared_ptr<scheduler::Clock> m_clock;
    QString m_account;
    StudySessionActions *m_actions = nullptr;
    int m_focus_minutes = DEFAULT_FOCUS_MINUTES;
    int m_break_minutes = DEFAULT_BREAK_MINUTES;
    SwitchQuestion m_ask_switch;
    GapQuestion m_ask_gap;
    std::optional<FocusState> m_state;
    QTimer m_minute;
    QTimer m_turn;
    bool m_checking = false;
};

} // namespace focus
