#include "actions/budget_actions.h"

#include "actions/action_errors.h"
#include "async/async_task.h"
#include "log.h"
#include "pace/budget_store.h"
#include "repository.h"
#include "session_store.h"
#include "string_keys.h"

#include <exception>

BudgetActions::BudgetActions(SessionStore *store, ActionErrors *errors, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors)
{}

BudgetActions::~BudgetActions() = default;

void BudgetActions::save(qint64 topic_id, const std::optional<int> &minutes, const QDate &today)
{
    if (!minutes) {
        remove(topic_id);
        return;
    }
    const std::optional<DailySchedule> known = m_store->schedule(topic_id);
    if (known && known->minutes_per_day == *minutes)
        return;
    std::optional<QString> start_date;
    if (!known)
        start_date = today.toString(Qt::ISODate);
    DailySchedule shown = known.value_or(DailySchedule{});
    shown.topic_id = topic_id;
    shown.minutes_per_day = *minutes;
    if (start_date)
        shown.start_date = start_date;
    m_store->put_schedule(shown);
    async::write(
        this,
        [topic_id, minutes = *minutes, start_date, flag = m_no_start_column] {
            return budget_store::save(topic_id, minutes, start_date, *flag);
        },
        [this](const DailySchedule &stored) { m_store->put_schedule(stored); },
        [this, topic_id, known](std::exception_ptr error) {
            qCWarning(lc_db, "The daily time of topic %lld could not be saved: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            if (known)
                m_store->put_schedule(*known);
            else
                m_store->remove_schedule(topic_id);
            m_errors->report(strings::ERR_SCHEDULE);
        });
}

void BudgetActions::remove(qint64 topic_id)
{
    const std::optional<DailySchedule> known = m_store->schedule(topic_id);
    if (!known)
        return;
    m_store->remove_schedule(topic_id);
    async::write(
        this, [topic_id] { repository::delete_schedule(topic_id); }, [this, topic_id] { Q_EMIT removed(topic_id); },
        [this, topic_id, known](std::exception_ptr error) {
            qCWarning(lc_db, "The daily time of topic %lld could not be removed: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            if (!m_store->schedule(topic_id))
                m_store->put_schedule(*known);
            m_errors->report(strings::ERR_SCHEDULE);
        });
}
