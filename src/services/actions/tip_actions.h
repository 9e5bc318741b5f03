#pragma once

#include <QObject>
#include <QString>

class SessionOutbox;
class SessionStore;

// Dismisses tips: the store forgets the tip at once and the dismissal goes to the outbox
// (see SessionOutbox). One that is not saved shows as new again after the next read.
class TipActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TipActions)
public:
    TipActions(SessionStore *store, SessionOutbox *outbox, QObject *parent = nullptr);
    ~TipActions() override;

    void dismiss(const QString &tip_id);

private:
    SessionStore *m_store;
    SessionOutbox *m_outbox;
};
