#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A focus timer as it is kept between runs: start times and the seconds already counted,
// never a count of ticks, so closing the window, a restart or a night asleep leaves it
// right. Focus time is what the learner spent on the step: pauses, breaks and time away
// (asleep, locked) are left out.
namespace focus {

enum class Phase {
    Focus,    // counting while running
    BreakDue, // a focus turn of the rhythm ended: waiting for the break to start or be skipped
    Break,    // on a break of the rhythm
    FocusDue, // the break ended: waiting to focus again
};

struct FocusState
{
    qint64 item_id = 0;
    QString title;                          // the step's title when it started, for the app bar and the tray
    QDateTime started_at;                   // the first start (the session's start)
    qint64 counted_seconds = 0;             // focus time of the runs already ended
    std::optional<QDateTime> running_since; // nothing while paused or between turns
    bool pomodoro = false;
    Phase phase = Phase::Focus;
    qint64 turn_base_seconds = 0;         // focus time when the current focus turn began
    std::optional<QDateTime> break_since; // the break's start
    std::optional<QDateTime> away_since;  // asleep or locked since, as the platform told
    QDateTime last_check;                 // the timer's latest look at the clock

    bool running() const { return running_since.has_value(); }
    // Focus time up to `now`.
    qint64 elapsed_seconds(const QDateTime &now) const;
    // Whole minutes to log: rounded to the nearest minute.
    int minutes(const QDateTime &now) const;

    QJsonObject to_json() const;
    // Nothing for an entry that is empty or not a timer.
    static std::optional<FocusState> from_json(const QJsonObject &json);

    friend bool operator==(const FocusState &, const FocusState &) = default;
};

} // namespace focus
