#pragma once

#include <QObject>
#include <QString>

class SessionStore;

// Dismisses tips: the store forgets the tip at once and the dismissal is stored through
// the writes lane. Best effort, as a tip is: a write that fails leaves one log line, and
// the tip shows as new again the next time the dismissals are read.
class TipActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TipActions)
public:
    explicit TipActions(SessionStore *store, QObject *parent = nullptr);
    ~TipActions() override;

    void dismiss(const QString &tip_id);

private:
    SessionStore *m_store;
};
