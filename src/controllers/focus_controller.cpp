/*
 * Ties one FocusTimer to the session store, the app bar and an item's time-spent section. Requests
 * go down to the timer or the study session actions; the timer's changed signal comes back up and
 * redraws the bar and an open section from its state. That state is optional, and empty means no
 * timer. Item ids pass through the store's live_item_id at each use, because a step's id can
 * change while a timer or dialog still holds the earlier one.
 */
#include "focus_controller.h"

#include "actions/session_actions.h"
#include "actions/study_session_actions.h"
#include "dialogs/confirm_dialog.h"
#include "focus/away_watch.h"
#include "focus/focus_notices.h"
#include "focus/focus_timer.h"
#include "locale_service.h"
#include "notifications/notification_facility.h"
#include "prefs.h"
#include "scheduling/clock.h"
#include "session_store.h"
#include "string_keys.h"
#include "views/app_bar.h"
#include "views/focus_timer_indicator.h"
#include "views/time_spent_section.h"

#include <QDBusConnection>
#include <QPointer>

namespace ls = locale_service;

// FocusNotices is built from the raw timer pointer, so m_timer has to stay declared before
// m_notices: members are built in that order and destroyed in reverse, which ends the notices
// before the timer they point to.
FocusController::FocusController(AppBar *bar, SessionStore *store, SessionActions *actions, const QString &user_id,
                                 OpenItem open_item, QWidget *dialog_parent, QObject *parent)
    : QObject(parent), m_bar(bar), m_store(store), m_actions(actions),
      m_timer(std::make_unique<focus::FocusTimer>(scheduler::system_clock())),
      m_away(std::make_unique<focus::AwayWatch>(QDBusConnection::systemBus(), QDBusConnection::sessionBus())),
      m_notices(
          std::make_unique<focus::FocusNotices>(m_timer.get(), notification::facility(), QDBusConnection::sessionBus()))
{
    // A length that is missing or not a number falls back to its default.
    const QJsonObject rhythm = prefs::get(prefs::POMODORO_RHYTHM);
    m_timer->set_rhythm(rhythm.value(QLatin1String("focus")).toInt(focus::DEFAULT_FOCUS_MINUTES),
                        rhythm.value(QLatin1String("break")).toInt(focus::DEFAULT_BREAK_MINUTES));
    m_timer->set_actions(actions->study_sessions());
    // The questions may be asked long after construction; should the parent widget be gone by
    // then, the QPointer yields null instead of a dangling pointer.
    QPointer<QWidget> parent_widget(dialog_parent);
    m_timer->set_switch_question([parent_widget](const focus::FocusState &running, qint64) {
        return ConfirmDialog::ask(parent_widget, ls::tr(strings::FOCUS_SWITCH_TITLE),
                                  ls::tr(strings::FOCUS_SWITCH_MSG, {{QStringLiteral("title"), running.title}}),
                                  ls::tr(strings::FOCUS_SWITCH_CONFIRM));
    });
    m_timer->set_gap_question([parent_widget](int minutes) {
        return ConfirmDialog::ask(
            parent_widget, ls::tr(strings::FOCUS_GAP_TITLE),
            ls::tr(strings::FOCUS_GAP_MSG, {{QStringLiteral("minutes"), ls::current_qlocale().toString(minutes)}}),
            ls::tr(strings::FOCUS_GAP_KEEP));
    });
    connect(m_away.get(), &focus::AwayWatch::away_began, m_timer.get(), &focus::FocusTimer::away_began);
    connect(m_away.get(), &focus::AwayWatch::away_ended, m_timer.get(), [this] {
        m_timer->away_ended();
        m_timer->check();
    });
    connect(m_timer.get(), &focus::FocusTimer::changed, this, &FocusController::show_on_bar);
    connect(m_bar, &AppBar::focus_step_requested, this, [this, open = std::move(open_item)](qint64 item_id) {
        if (const std::optional<RoadmapItem> item = m_store->item(m_store->live_item_id(item_id)); item && open)
            open(item->topic_id, *item->id);
    });
    // A step deleted (here or elsewhere) takes its timer with it.
    connect(m_store, &SessionStore::changed, this, [this] {
        // An item missing from the store counts as deleted only once the store has loaded. Without
        // the loaded() test, a change signalled before that would discard a timer whose step is
        // simply not read yet.
        const std::optional<focus::FocusState> &state = m_timer->state();
        if (state && m_store->loaded() && !m_store->item(m_store->live_item_id(state->item_id)))
            m_timer->discard();
    });
    // Comes last, so that a change signalled or a question asked while the account is set finds
    // the actions, the questions and the bar's slot in place.
    m_timer->set_account(user_id);
}

FocusController::~FocusController()
{
    // Signing out leaves the account's timer stored for its next session.
    m_bar->set_focus(std::nullopt);
}

bool FocusController::start(qint64 item_id, bool pomodoro)
{
    // The timer gets the id and title of the item just looked up, not the caller's id, which may
    // be outdated. An unknown step returns false and leaves a running timer alone.
    const std::optional<RoadmapItem> item = m_store->item(m_store->live_item_id(item_id));
    return item && m_timer->start(*item->id, item->title, pomodoro);
}

void FocusController::toggle(qint64 item_id)
{
    const std::optional<focus::FocusState> &state = m_timer->state();
    if (state && state->item_id == m_store->live_item_id(item_id)) {
        if (state->running())
            m_timer->pause();
        else
            m_timer->resume();
        return;
    }
    // Reached with no timer or with one on another step; in the second case the switch question
    // decides.
    start(item_id, prefs::get(prefs::POMODORO_RHYTHM).value(QLatin1String("on")).toBool());
}

void FocusController::serve_time_spent(TimeSpentSection &section, qint64 item_id)
{
    QPointer<TimeSpentSection> shown(&section);
    // Resolved anew on each call, so an id that changes while the section is open is still
    // followed.
    const auto live = [this, item_id] { return m_store->live_item_id(item_id); };
    const auto sessions = [this, shown, live] {
        // When the step has left the store, the section keeps the figures it last showed.
        if (const std::optional<RoadmapItem> item = m_store->item(live()); shown && item)
            shown->set_sessions(m_store->sessions_of(*item->id), item->estimated_minutes);
    };
    const auto timer = [this, shown, live] {
        if (!shown)
            return;
        // With the timer on step 7, a section for step 9 gets None, while one for step 7 gets
        // Running or Paused.
        const std::optional<focus::FocusState> &state = m_timer->state();
        if (!state || state->item_id != live())
            shown->set_timer(TimeSpentSection::Timer::None);
        else
            shown->set_timer(state->running() ? TimeSpentSection::Timer::Running : TimeSpentSection::Timer::Paused);
    };
    // Fills the section once by hand, since the signals below report later changes only. Using the
    // section as context makes Qt drop both connections when it is destroyed.
    sessions();
    timer();
    connect(m_store, &SessionStore::sessions_changed, &section, sessions);
    connect(m_timer.get(), &focus::FocusTimer::changed, &section, timer);
    connect(&section, &TimeSpentSection::focus_start_requested, this,
            [this, live] { start(live(), prefs::get(prefs::POMODORO_RHYTHM).value(QLatin1String("on")).toBool()); });
    // These three carry no step id and act on whatever the timer holds, so they fit the section
    // only in the Running and Paused states.
    connect(&section, &TimeSpentSection::focus_pause_requested, m_timer.get(), &focus::FocusTimer::pause);
    connect(&section, &TimeSpentSection::focus_resume_requested, m_timer.get(), &focus::FocusTimer::resume);
    connect(&section, &TimeSpentSection::focus_stop_requested, m_timer.get(), &focus::FocusTimer::stop);
    connect(&section, &TimeSpentSection::session_minutes_changed, this,
            [this](qint64 session_id, int minutes) { m_actions->study_sessions()->set_minutes(session_id, minutes); });
    connect(&section, &TimeSpentSection::session_delete_requested, this,
            [this](qint64 session_id) { m_actions->study_sessions()->remove(session_id); });
}

void FocusController::show_on_bar()
{
    const std::optional<focus::FocusState> &state = m_timer->state();
    if (!state) {
        m_bar->set_focus(std::nullopt);
        return;
    }
    // The store's title wins, so a renamed step shows its new name from the timer's next change
    // on; the timer's own copy serves when the item is not found.
    const std::optional<RoadmapItem> item = m_store->item(m_store->live_item_id(state->item_id));
    m_bar->set_focus(
        FocusDisplay{state->item_id, item ? item->title : state->title, state->counted_seconds, state->running_since});
}
