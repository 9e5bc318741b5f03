#pragma once

#include <QDate>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

class ActionErrors;
class SessionStore;

// Sets and removes topics' daily time budgets: the store shows the change at once, the
// write goes through the writes lane, and a refused one puts the store back and is
// reported once through `errors`.
class BudgetActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BudgetActions)
public:
    BudgetActions(SessionStore *store, ActionErrors *errors, QObject *parent = nullptr);
    ~BudgetActions() override;

    // Stores the topic's minutes, or removes its budget for nothing, when that changes
    // anything. A new budget starts on `today` (the user's date); new minutes keep the
    // day it started.
    void save(qint64 topic_id, const std::optional<int> &minutes, const QDate &today);

Q_SIGNALS:
    // The backend no longer holds a budget for the topic.
    void removed(qint64 topic_id);

private:
    void remove(qint64 topic_id);

    SessionStore *m_store;
    ActionErrors *m_errors;
    // Set once a write found that the backend keeps no start day for budgets.
    std::shared_ptr<std::atomic_bool> m_no_start_column = std::make_shared<std::atomic_bool>(false);
};
