#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

class SessionOutbox;
class SessionStore;

// Logs, edits and removes the time spent on a step: the store shows it at once and the
// change goes to the outbox (see SessionOutbox).
class StudySessionActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudySessionActions)
public:
    StudySessionActions(SessionStore *store, SessionOutbox *outbox, QObject *parent = nullptr);
    ~StudySessionActions() override;

    // A session of at least a minute (shorter ones are not logged); its id in the store.
    std::optional<qint64> log(qint64 item_id, const QDateTime &started_at, int minutes, bool pomodoro);
    void set_minutes(qint64 session_id, int minutes);
    void remove(qint64 session_id);

private:
    SessionStore *m_store;
    SessionOutbox *m_outbox;
};
