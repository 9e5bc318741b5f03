/*
 * Shows each turn of the focus timer as a desktop notification and passes the button pressed on it
 * back to the timer. The timer's turn signal leads to a notice sent through the facility, whose id
 * is kept; the server's ActionInvoked is matched against that id. The timer's changed signal takes
 * the notice away once the state no longer waits for an answer.
 */
#include "focus/focus_notices.h"

#include "focus/focus_timer.h"
#include "locale_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "string_keys.h"

#include <QDBusAbstractInterface>

namespace focus {

namespace {

namespace ls = locale_service;

// The server's ActionInvoked signal, received on the thread that made this object.
class ServerActions final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    ServerActions(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"), "org.freedesktop.Notifications", bus,
                                 parent)
    {}

Q_SIGNALS:
    // Name and argument types must match the server's signal, or the subscription receives
    // nothing.
    void ActionInvoked(uint id, const QString &action_key);
};

} // namespace

FocusNotices::FocusNotices(FocusTimer *timer, std::shared_ptr<notification::Facility> facility,
                           const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_timer(timer), m_facility(std::move(facility))
{
    connect(m_timer, &FocusTimer::turn, this, &FocusNotices::on_turn);
    // A turn answered in the window (or the timer stopped) leaves nothing to press.
    connect(m_timer, &FocusTimer::changed, this, [this] {
        const std::optional<FocusState> &state = m_timer->state();
        // The timer also emits changed right after announcing a turn; the phase is still a due one
        // then, so the fresh notice stays.
        if (m_shown && (!state || (state->phase != Phase::BreakDue && state->phase != Phase::FocusDue)))
            close_shown();
    });
    auto *server = new ServerActions(bus, this);
    connect(server, &ServerActions::ActionInvoked, this, &FocusNotices::on_action);
}

FocusNotices::~FocusNotices() = default;

void FocusNotices::on_turn(Phase phase)
{
    const std::optional<FocusState> &state = m_timer->state();
    if (!state || !m_facility)
        return;
    // The timer sets last_check just before it announces a turn, so these are the minutes up to
    // now.
    const QVariantHash args{{QStringLiteral("title"), state->title},
                            {QStringLiteral("minutes"), state->minutes(state->last_check)}};
    notification::Notice notice;
    notice.app_name = QString::fromLatin1(notification::APP_NAME_LITERAL);
    // Zero asks for a new notification; a notice still shown is replaced instead of stacked.
    notice.replaces_id = m_shown;
    if (phase == Phase::BreakDue) {
        notice.title = ls::tr(strings::FOCUS_BREAK_DUE_TITLE);
        notice.message = ls::tr(strings::FOCUS_BREAK_DUE_BODY, args);
        // A flat list of pairs: the key that comes back in on_action, then the label on the
        // button.
        notice.actions = {QString::fromLatin1(ACTION_START_BREAK), ls::tr(strings::FOCUS_START_BREAK),
                          QString::fromLatin1(ACTION_SKIP_BREAK), ls::tr(strings::FOCUS_SKIP_BREAK)};
    } else {
        notice.title = ls::tr(strings::FOCUS_BREAK_OVER_TITLE);
        notice.message = ls::tr(strings::FOCUS_BREAK_OVER_BODY, args);
        notice.actions = {QString::fromLatin1(ACTION_FOCUS_AGAIN), ls::tr(strings::FOCUS_AGAIN)};
    }
    const notification::SendResult sent = m_facility->send(notice);
    // A failed send leaves m_shown as it was and the timer waiting; the turn can still be answered
    // through the timer itself.
    if (sent.status != notification::SendResult::Status::Sent) {
        qCWarning(lc_notifications, "The focus turn could not be notified: %s", qUtf8Printable(sent.error));
        return;
    }
    m_shown = sent.id;
}

void FocusNotices::on_action(uint id, const QString &key)
{
    if (id == 0 || id != m_shown)
        return; // a reminder's, another program's, or a turn answered already
    // Cleared before the timer is answered: its changed signal arrives during the call below and
    // would otherwise close the notice just pressed.
    m_shown = 0;
    if (key == QLatin1String(ACTION_START_BREAK))
        m_timer->start_break();
    else if (key == QLatin1String(ACTION_SKIP_BREAK) || key == QLatin1String(ACTION_FOCUS_AGAIN))
        m_timer->skip_break();
}

void FocusNotices::close_shown()
{
    if (m_facility)
        m_facility->close(m_shown);
    m_shown = 0;
}

} // namespace focus

#include "focus_notices.moc"
