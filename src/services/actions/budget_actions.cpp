/*
 * Applies a topic's daily minutes to the store, then queues the matching upsert or delete in the
 * outbox. A call that would change nothing stops before both, so neither the queue nor the signal
 * sees it.
 */
#include "actions/budget_actions.h"

#include "session_store.h"
#include "sync/session_outbox.h"

namespace {

const QString BUDGETS = QStringLiteral("daily_schedules");

// Budgets are addressed by topic instead of row id, so one whose id is not known yet can still be
// changed or removed.
QJsonObject topic_match(qint64 topic_id)
{
    return {{QStringLiteral("topic_id"), static_cast<double>(topic_id)}};
}

} // namespace

BudgetActions::BudgetActions(SessionStore *store, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_outbox(outbox)
{}

BudgetActions::~BudgetActions() = default;

void BudgetActions::save(qint64 topic_id, const std::optional<int> &minutes, const QDate &today)
{
    topic_id = m_store->live_topic_id(topic_id);
    if (!minutes) {
        remove(topic_id);
        return;
    }
    const std::optional<DailySchedule> known = m_store->schedule(topic_id);
    if (known && known->minutes_per_day == *minutes)
        return;
    DailySchedule shown = known.value_or(DailySchedule{});
    shown.topic_id = topic_id;
    shown.minutes_per_day = *minutes;
    QJsonObject values{{QStringLiteral("minutes_per_day"), *minutes}};
    // Only a new budget sends its start day: going from 30 to 45 minutes queues minutes_per_day
    // alone.
    if (!known) {
        shown.start_date = today.toString(Qt::ISODate);
        values.insert(QStringLiteral("start_date"), *shown.start_date);
    }
    m_store->put_schedule(shown);
    m_outbox->record({offline::upsert_row(BUDGETS, topic_match(topic_id), values)});
}

void BudgetActions::remove(qint64 topic_id)
{
    if (!m_store->schedule(topic_id))
        return;
    m_store->remove_schedule(topic_id);
    m_outbox->record({offline::delete_rows(BUDGETS, topic_match(topic_id))});
    Q_EMIT removed(topic_id);
}
