/*
 * Keeps logged study time in two places: each operation changes the store first, then records the
 * matching row change in the outbox. Input that would change nothing, such as an unknown session
 * or an equal length, returns before either is touched. A new session carries one id and one
 * client key into both places, so the stored copy and the recorded row name the same session.
 */
#include "actions/study_session_actions.h"

#include "session_store.h"
#include "sync/session_outbox.h"

#include <algorithm>

namespace {

const QString SESSIONS = QStringLiteral("study_sessions");
constexpr int MOST_MINUTES = 24 * 60; // the backend's range for one session

std::optional<StudySession> find(const SessionStore &store, qint64 session_id)
{
    for (const StudySession &session : store.sessions()) {
        if (session.id == session_id)
            return session;
    }
    return std::nullopt;
}

} // namespace

StudySessionActions::StudySessionActions(SessionStore *store, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_outbox(outbox)
{}

StudySessionActions::~StudySessionActions() = default;

std::optional<qint64> StudySessionActions::log(qint64 item_id, const QDateTime &started_at, int minutes, bool pomodoro)
{
    // The caller's id may be out of date, so the check below, the stored session and the recorded
    // row all use the one returned here.
    item_id = m_store->live_item_id(item_id);
    if (minutes < 1 || !m_store->item(item_id))
        return std::nullopt;
    // Too long a session is cut rather than refused: 2000 minutes are stored as 1440.
    StudySession session{item_id,
                         started_at.toUTC().toString(Qt::ISODate),
                         std::min(minutes, MOST_MINUTES),
                         pomodoro,
                         m_outbox->new_id(),
                         SessionOutbox::new_key()};
    m_store->put_session(session);
    m_outbox->record({offline::insert_row(SESSIONS, *session.id, *session.client_key,
                                          {{QStringLiteral("item_id"), static_cast<double>(item_id)},
                                           {QStringLiteral("started_at"), session.started_at},
                                           {QStringLiteral("minutes"), session.minutes},
                                           {QStringLiteral("pomodoro"), session.pomodoro}})});
    return session.id;
}

void StudySessionActions::set_minutes(qint64 session_id, int minutes)
{
    std::optional<StudySession> session = find(*m_store, session_id);
    // Unlike log(), this raises 0 to 1 instead of refusing it. Clamping comes before the
    // comparison, so asking for 2000 on a session already at 1440 records nothing.
    minutes = std::clamp(minutes, 1, MOST_MINUTES);
    if (!session || session->minutes == minutes)
        return;
    session->minutes = minutes;
    m_store->put_session(*session);
    m_outbox->record({offline::update_row(SESSIONS, session_id, {{QStringLiteral("minutes"), minutes}})});
}

void StudySessionActions::remove(qint64 session_id)
{
    if (!find(*m_store, session_id))
        return;
    m_store->remove_session(session_id);
    m_outbox->record({offline::delete_row(SESSIONS, session_id)});
}
