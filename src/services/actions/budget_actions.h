#pragma once

#include <QDate>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

class SessionOutbox;
class SessionStore;

// Sets and removes topics' daily time budgets: the store shows the change at once and it
// goes to the outbox (see SessionOutbox).
class BudgetActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BudgetActions)
public:
    BudgetActions(SessionStore *store, SessionOutbox *outbox, QObject *parent = nullptr);
    ~BudgetActions() override;

    // Stores the topic's minutes, or removes its budget for nothing, when that changes
    // anything. A new budget starts on `today` (the user's date); new minutes keep the
    // day it started.
    void save(qint64 topic_id, const std::optional<int> &minutes, const QDate &today);

Q_SIGNALS:
    // The topic no longer has a budget.
    void removed(qint64 topic_id);

private:
    void remove(qint64 topic_id);

    SessionStore *m_store;
    SessionOutbox *m_outbox;
};
