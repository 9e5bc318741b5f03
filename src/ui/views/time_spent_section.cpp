/*
 * Lists study sessions with editable minutes, under a summary of total and estimated time and the
 * buttons of a focus timer. It stores no edits itself: clicks and changed minutes go out as
 * signals, and new data comes in through `set_sessions` and `set_timer`. Both end in
 * `retranslate`, which rebuilds the summary and the timer buttons from the stored sessions,
 * estimate and timer state. The session rows are built in `set_sessions`.
 */
#include "views/time_spent_section.h"

#include "locale_service.h"
#include "string_keys.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace ls = locale_service;

namespace {

// The minutes in a day, the most one session's field accepts.
constexpr int MOST_MINUTES = 24 * 60;

} // namespace

TimeSpentSection::TimeSpentSection(QWidget *parent)
    : QFrame(parent), m_summary(new QLabel(this)), m_focus(new QPushButton(this)), m_stop(new QPushButton(this)),
      m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("TimeSpentSection"));
    m_summary->setObjectName(QStringLiteral("TimeSpentSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_focus->setObjectName(QStringLiteral("FocusButton"));
    m_stop->setObjectName(QStringLiteral("FocusStopButton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(m_summary, 1);
    top->addWidget(m_focus);
    top->addWidget(m_stop);
    layout->addLayout(top);
    m_list->setSpacing(2);
    // The list layout was created without a parent and gets its owner here.
    layout->addLayout(m_list);
    // One button sends three different requests, chosen by the timer state. `m_timer` is not
    // touched here, so the button keeps its text until `set_timer` is called.
    connect(m_focus, &QPushButton::clicked, this, [this] {
        if (m_timer == Timer::None)
            Q_EMIT focus_start_requested();
        else if (m_timer == Timer::Running)
            Q_EMIT focus_pause_requested();
        else
            Q_EMIT focus_resume_requested();
    });
    connect(m_stop, &QPushButton::clicked, this, &TimeSpentSection::focus_stop_requested);
    // Gives the buttons and the summary their first texts and decides whether the stop button
    // shows.
    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, &TimeSpentSection::retranslate);
}

TimeSpentSection::~TimeSpentSection() = default;

// Below an hour the minutes stand alone with the suffix; from 60 on they are split, so 60 gives 1
// and 0, and 135 gives 2 and 15.
QString TimeSpentSection::duration_text(int minutes)
{
    const QLocale locale = ls::current_qlocale();
    if (minutes < 60)
        return locale.toString(minutes) + ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX);
    return ls::tr(strings::TIME_HOURS_MINUTES, {{QStringLiteral("hours"), locale.toString(minutes / 60)},
                                                {QStringLiteral("minutes"), locale.toString(minutes % 60)}});
}

void TimeSpentSection::set_sessions(const QList<StudySession> &sessions, int estimated_minutes)
{
    m_sessions = sessions;
    m_estimate = estimated_minutes;
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    const QLocale locale = ls::current_qlocale();
    for (const StudySession &session : sessions) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("SessionRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *when = new QLabel(row);
        when->setTextFormat(Qt::PlainText);
        const QDateTime started = QDateTime::fromString(session.started_at, Qt::ISODate);
        // A start time that can't be parsed is shown as it was stored, so the row still has
        // something to tell it by.
        when->setText(started.isValid() ? ls::format_date_time(started.toLocalTime()) : session.started_at);
        auto *minutes = new QSpinBox(row);
        minutes->setObjectName(QStringLiteral("SessionMinutes"));
        minutes->setRange(1, MOST_MINUTES);
        minutes->setLocale(locale);
        minutes->setValue(std::max(1, session.minutes));
        minutes->setSuffix(ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
        minutes->setKeyboardTracking(false); // one change when the user is done typing
        auto *remove = new QPushButton(QStringLiteral("\u2715"), row);
        remove->setObjectName(QStringLiteral("SessionDelete"));
        remove->setToolTip(ls::tr(strings::SESSION_DELETE));
        remove->setAccessibleName(ls::tr(strings::SESSION_DELETE));
        line->addWidget(when, 1);
        line->addWidget(minutes);
        line->addWidget(remove);
        // Copied out because the handlers outlive this loop and its `session` reference. A session
        // without an id is reported as 0.
        const qint64 id = session.id.value_or(0);
        // Connected after `setValue`, so filling the field doesn't report a change the user never
        // made.
        connect(minutes, &QSpinBox::valueChanged, this,
                [this, id](int value) { Q_EMIT session_minutes_changed(id, value); });
        connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT session_delete_requested(id); });
        m_list->addWidget(row);
        m_rows.append(row);
    }
    // The total and the count depend on the sessions just stored.
    retranslate();
}

// Changes only what is shown and emits no request, so it can be called in answer to one.
void TimeSpentSection::set_timer(Timer timer)
{
    m_timer = timer;
    retranslate();
}

void TimeSpentSection::retranslate()
{
    // Summed from the stored sessions each time: 30 and 45 give 75, written as 1 hour and 15
    // minutes. An edit in a row reaches this total with the next `set_sessions`.
    int spent = 0;
    for (const StudySession &session : std::as_const(m_sessions))
        spent += session.minutes;
    const QLocale locale = ls::current_qlocale();
    m_summary->setText(
        ls::tr(strings::TIME_SPENT_LINE, {{QStringLiteral("time"), duration_text(spent)},
                                          {QStringLiteral("count"), locale.toString(m_sessions.size())}}) +
        QStringLiteral(" · ") + ls::tr(strings::TIME_ESTIMATED, {{QStringLiteral("time"), duration_text(m_estimate)}}));
    // These three cases must match the click handler in the constructor, or the button would ask
    // for something other than it says.
    m_focus->setText(ls::tr(m_timer == Timer::None      ? strings::FOCUS_START
                            : m_timer == Timer::Running ? strings::FOCUS_PAUSE
                                                        : strings::FOCUS_RESUME));
    m_stop->setText(ls::tr(strings::FOCUS_STOP));
    // Shown while the timer runs or is paused, as there is nothing to stop otherwise.
    m_stop->setVisible(m_timer != Timer::None);
}
