#pragma once

#include <QObject>

#include <memory>

class ActionErrors;
class BudgetActions;
class ItemActions;
class ReminderSettingsActions;
class ReviewActions;
class SessionOutbox;
class SessionStore;
class StudySessionActions;
class TipActions;
class TopicActions;

// Every action the user can take on the session's data, one family each, sharing the
// session's store and the one error signal. Answers on their way are dropped with it.
class SessionActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionActions)
public:
    explicit SessionActions(SessionStore *store, QObject *parent = nullptr);
    ~SessionActions() override;

    // Where every refused action is told, once, in the user's words.
    ActionErrors *errors() const { return m_errors.get(); }
    // Where every change goes: the replica, its outbox and the engine sending it.
    SessionOutbox *outbox() const { return m_outbox.get(); }
    ItemActions *items() const { return m_items.get(); }
    TopicActions *topics() const { return m_topics.get(); }
    BudgetActions *budgets() const { return m_budgets.get(); }
    ReminderSettingsActions *reminder_settings() const { return m_reminder_settings.get(); }
    TipActions *tips() const { return m_tips.get(); }
    StudySessionActions *study_sessions() const { return m_study_sessions.get(); }
    ReviewActions *reviews() const { return m_reviews.get(); }

private:
    std::unique_ptr<ActionErrors> m_errors;
    std::unique_ptr<SessionOutbox> m_outbox;
    std::unique_ptr<ItemActions> m_items;
    std::unique_ptr<TopicActions> m_topics;
    std::unique_ptr<BudgetActions> m_budgets;
    std::unique_ptr<ReminderSettingsActions> m_reminder_settings;
    std::unique_ptr<TipActions> m_tips;
    std::unique_ptr<StudySessionActions> m_study_sessions;
    std::unique_ptr<ReviewActions> m_reviews;
};
