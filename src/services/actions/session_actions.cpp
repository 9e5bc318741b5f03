#include "actions/session_actions.h"

#include "actions/action_errors.h"
#include "actions/budget_actions.h"
#include "actions/item_actions.h"
#include "actions/reminder_settings_actions.h"
#include "actions/review_actions.h"
#include "actions/study_session_actions.h"
#include "actions/tip_actions.h"
#include "actions/topic_actions.h"
#include "sync/session_outbox.h"

#include <QDateTime>

SessionActions::SessionActions(SessionStore *store, QObject *parent)
    : QObject(parent), m_errors(std::make_unique<ActionErrors>()),
      m_outbox(std::make_unique<SessionOutbox>(store, m_errors.get())),
      m_items(std::make_unique<ItemActions>(store, m_errors.get(), m_outbox.get())),
      m_topics(std::make_unique<TopicActions>(store, m_errors.get(), m_outbox.get())),
      m_budgets(std::make_unique<BudgetActions>(store, m_outbox.get())),
      m_reminder_settings(std::make_unique<ReminderSettingsActions>(store, m_outbox.get())),
      m_tips(std::make_unique<TipActions>(store, m_outbox.get())),
      m_study_sessions(std::make_unique<StudySessionActions>(store, m_outbox.get())),
      m_reviews(std::make_unique<ReviewActions>(store, m_outbox.get()))
{
    m_items->set_reviews(m_reviews.get());
    // Steps done before review existed enter it once the backend's rows are shown, so that
    // states stored from another device are known first.
    connect(m_outbox.get(), &SessionOutbox::backend_rows_shown, m_reviews.get(),
            [reviews = m_reviews.get()] { reviews->enter_done_steps(QDateTime::currentDateTime()); });
}

SessionActions::~SessionActions()
{
    // The families go first: nothing records into an outbox that has gone.
    m_study_sessions.reset();
    m_reviews.reset();
    m_tips.reset();
    m_reminder_settings.reset();
    m_budgets.reset();
    m_topics.reset();
    m_items.reset();
    m_outbox.reset();
}
