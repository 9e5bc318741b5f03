/*
 * Runs one focus timer for the signed-in account and keeps it in the preferences. Actions such as
 * start, pause and the break calls change the state and end in save(), which stores it, plans the
 * next look at the clock and emits changed. Two timers lead to check(): a steady one each minute
 * and a single shot at the end of a turn. check() settles unexplained gaps first, then brings due
 * turns, so a gap left out does not end a turn. Ending a timer clears the state before it logs the
 * session.
 */
#include "focus/focus_timer.h"

#include "actions/study_session_actions.h"
#include "log.h"
#include "prefs.h"
#include "scheduling/clock.h"

#include <algorithm>

namespace focus {

namespace {

constexpr int MINUTE_MS = 60 * 1000;

} // namespace

FocusTimer::FocusTimer(std::shared_ptr<scheduler::Clock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    m_minute.setInterval(MINUTE_MS);
    // A look a few seconds late costs nothing: let the system bundle the wake-ups.
    m_minute.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_minute, &QTimer::timeout, this, [this] {
        check();
        // check() can open a question, and the timer may have been ended by the time it returns.
        if (m_state)
            Q_EMIT minute_passed();
    });
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &FocusTimer::check);
}

FocusTimer::~FocusTimer() = default;

QDateTime FocusTimer::now() const
{
    return m_clock->now();
}

void FocusTimer::set_account(const QString &account)
{
    if (account == m_account)
        return;
    m_account = account;
    m_state = account.isEmpty() ? std::nullopt : FocusState::from_json(prefs::get(prefs::FOCUS_TIMER, account));
    // Only timers are planned here, as the state was just read and needs no saving. The check
    // after the signal compares the stored last_check with now, so time since an earlier run can
    // raise the gap question.
    plan_next_check();
    Q_EMIT changed();
    check();
}

void FocusTimer::set_rhythm(int focus_minutes, int break_minutes)
{
    // At least one minute each, so a turn cannot be due the moment it begins. New lengths also
    // apply to the turn under way, whose end is worked out afresh each time.
    m_focus_minutes = std::max(1, focus_minutes);
    m_break_minutes = std::max(1, break_minutes);
    plan_next_check();
}

bool FocusTimer::start(qint64 item_id, const QString &title, bool pomodoro)
{
    if (m_account.isEmpty() || item_id == 0)
        return false;
    // The same step again continues its timer; the title and rhythm given now are ignored.
    if (m_state && m_state->item_id == item_id) {
        resume();
        return true;
    }
    if (m_state) {
        // Without someone to ask, the running timer wins and the start is refused.
        if (!m_ask_switch || !m_ask_switch(*m_state, item_id))
            return false;
        end(true);
    }
    const QDateTime at = now();
    FocusState started;
    started.item_id = item_id;
    started.title = title;
    started.started_at = at;
    started.running_since = at;
    started.pomodoro = pomodoro;
    started.last_check = at;
    m_state = started;
    save();
    return true;
}

void FocusTimer::pause()
{
    if (!m_state || !m_state->running())
        return;
    const QDateTime at = now();
    // Moves the current run into the total before running_since goes: 600 s counted plus a run of
    // 300 s becomes 900 s. The other order would lose the run.
    m_state->counted_seconds = m_state->elapsed_seconds(at);
    m_state->running_since.reset();
    m_state->away_since.reset();
    save();
}

void FocusTimer::resume()
{
    if (!m_state || m_state->running())
        return;
    // Between turns or on a break, resuming means starting the next focus turn, which needs a new
    // turn base as well.
    if (m_state->phase != Phase::Focus) {
        skip_break();
        return;
    }
    m_state->running_since = now();
    // Without this, the length of the pause would look like a gap at the next check.
    m_state->last_check = *m_state->running_since;
    save();
}

void FocusTimer::stop()
{
    end(true);
}

void FocusTimer::discard()
{
    end(false);
}

void FocusTimer::end(bool log)
{
    if (!m_state)
        return;
    // Works on a copy, with the state cleared and saved first, so whoever reacts to the log call
    // or to finished sees no timer and can start another.
    const FocusState ended = *m_state;
    const int minutes = ended.minutes(now());
    m_state.reset();
    save();
    if (log && m_actions)
        m_actions->log(ended.item_id, ended.started_at, minutes, ended.pomodoro);
    Q_EMIT finished(ended.item_id, ended.started_at, minutes, ended.pomodoro);
}

void FocusTimer::start_break()
{
    if (!m_state || !m_state->pomodoro)
        return;
    // Closes the run in case the break starts before the turn is due; after a due turn the timer
    // is already stopped and this does nothing.
    pause();
    m_state->phase = Phase::Break;
    m_state->break_since = now();
    save();
}

void FocusTimer::skip_break()
{
    if (!m_state || m_state->phase == Phase::Focus)
        return;
    const QDateTime at = now();
    m_state->phase = Phase::Focus;
    m_state->break_since.reset();
    // The next turn is measured from here: after 1500 s of focus, a 25-minute turn ends at 3000 s.
    m_state->turn_base_seconds = m_state->counted_seconds;
    m_state->running_since = at;
    m_state->last_check = at;
    save();
}

void FocusTimer::away_began()
{
    // A second report keeps the first moment, so the whole absence is left out later.
    if (!m_state || !m_state->running() || m_state->away_since)
        return;
    m_state->away_since = now();
    save();
}

void FocusTimer::away_ended()
{
    if (!m_state || !m_state->away_since)
        return;
    const QDateTime at = now();
    // Moves the run's start forward by the absence: running since 10:00 and away from 10:20 to
    // 11:00 becomes running since 10:40, which at 11:00 still gives 20 minutes.
    if (m_state->running())
        m_state->running_since = m_state->running_since->addSecs(std::max<qint64>(0, m_state->away_since->secsTo(at)));
    m_state->away_since.reset();
    m_state->last_check = at; // the platform told: no question about this silence
    save();
}

void FocusTimer::check()
{
    if (!m_state || m_checking)
        return;
    // The minute and turn timers can fire inside that loop; the flag keeps them from asking a
    // second time.
    m_checking = true; // a question's dialog runs an event loop
    const QDateTime at = now();
    if (m_state->running() && !m_state->away_since && m_state->last_check.isValid()) {
        const qint64 silent = m_state->last_check.secsTo(at);
        if (silent > GAP_QUESTION_MINUTES * 60) {
            const int minutes = static_cast<int>(silent / 60);
            // Without a handler the silent time is left out.
            const bool keep = m_ask_gap && m_ask_gap(minutes);
            qCInfo(lc_ui, "The focus timer was not checked for %d min: %s", minutes, keep ? "kept" : "left out");
            // Looked up again, because the timer may have been paused or ended while the question
            // was open.
            if (!keep && m_state && m_state->running()) {
                // Counted up to the last check, running again from now.
                m_state->counted_seconds = m_state->elapsed_seconds(m_state->last_check);
                m_state->running_since = at;
            }
        }
    }
    if (m_state) {
        m_state->last_check = at;
        // Before save(), so the ended turn is stored and the next check is planned for the new
        // phase.
        bring_turns_due();
        save();
    }
    m_checking = false;
}

// Expects a state to be present; check() makes sure of it. At most one turn changes per call.
void FocusTimer::bring_turns_due()
{
    if (!m_state->pomodoro)
        return;
    const QDateTime at = now();
    if (m_state->phase == Phase::Focus && m_state->running()) {
        // With a base of 1500 s and 25 minutes this is 3000 s; a check at 3040 s still records
        // 3000.
        const qint64 turn_end = m_state->turn_base_seconds + qint64(m_focus_minutes) * 60;
        if (m_state->elapsed_seconds(at) >= turn_end) {
            // The turn ends where it was due: what came after it is not focus time.
            m_state->counted_seconds = turn_end;
            m_state->running_since.reset();
            m_state->phase = Phase::BreakDue;
            // Emitted once the new phase is in place, as listeners read the state; storing follows
            // in check().
            Q_EMIT turn(Phase::BreakDue);
        }
    } else if (m_state->phase == Phase::Break && m_state->break_since &&
               m_state->break_since->secsTo(at) >= qint64(m_break_minutes) * 60) {
        m_state->phase = Phase::FocusDue;
        m_state->break_since.reset();
        Q_EMIT turn(Phase::FocusDue);
    }
}

qint64 FocusTimer::elapsed_seconds() const
{
    return m_state ? m_state->elapsed_seconds(now()) : 0;
}

// Nothing without a timer or rhythm, and 0 while a turn waits for an answer. During a paused focus
// turn the value stands still.
std::optional<qint64> FocusTimer::seconds_left_in_turn() const
{
    if (!m_state || !m_state->pomodoro)
        return std::nullopt;
    const QDateTime at = now();
    switch (m_state->phase) {
    case Phase::Focus:
        return std::max<qint64>(0, m_state->turn_base_seconds + qint64(m_focus_minutes) * 60 -
                                       m_state->elapsed_seconds(at));
    case Phase::Break:
        return std::max<qint64>(0, qint64(m_break_minutes) * 60 - m_state->break_since.value_or(at).secsTo(at));
    case Phase::BreakDue:
    case Phase::FocusDue:
        break;
    }
    return 0;
}

void FocusTimer::save()
{
    // An empty object replaces the entry when no timer is left, which from_json reads back as
    // nothing.
    if (!m_account.isEmpty())
        prefs::set(prefs::FOCUS_TIMER, m_account, m_state ? m_state->to_json() : QJsonObject());
    plan_next_check();
    Q_EMIT changed();
}

void FocusTimer::plan_next_check()
{
    if (!m_state) {
        m_minute.stop();
        m_turn.stop();
        return;
    }
    // Not restarted while active, or frequent saves would keep pushing the minute's check away.
    if (!m_minute.isActive())
        m_minute.start();
    const std::optional<qint64> left = seconds_left_in_turn();
    const bool counting_down =
        left && (m_state->phase == Phase::Focus ? m_state->running() : m_state->phase == Phase::Break);
    // Capped at a day, 86,400,000 ms, which fits an int. A shot that comes before the turn is due
    // does no harm: check() saves, and that plans the remaining time anew.
    if (counting_down)
        m_turn.start(static_cast<int>(std::min<qint64>(*left, 24 * 3600) * 1000));
    else
        m_turn.stop();
}

} // namespace focus
