/*
 * Works out the figures for the pace displays from the session's store. Budgets come from the
 * stored schedules; one without a usable start day takes the day its topic was first seen, kept in
 * a map that is read from the preferences on first use and written back on each change.
 * projection() covers one topic, while summary() goes through all topics and adds up their budgets
 * before it computes the streak.
 */
#include "pace_presenter.h"

#include "prefs.h"
#include "session_store.h"

#include <QJsonObject>

PacePresenter::PacePresenter(const SessionStore *model) : m_model(model) {}

QDate PacePresenter::today() const
{
    return m_today ? m_today() : QDate::currentDate();
}

namespace {

QString account_of(const SessionStore *model)
{
    return model->user() ? model->user()->id : QString();
}

} // namespace

QDate PacePresenter::first_seen(qint64 topic_id)
{
    // The optional separates "not read yet" from "read and empty", so the preferences are read
    // only once.
    if (!m_first_seen) {
        m_first_seen.emplace();
        const QJsonObject mine = prefs::get(prefs::PACE_FIRST_SEEN, account_of(m_model));
        for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) {
            const QDate day = QDate::fromString(it.value().toString(), Qt::ISODate);
            bool ok = false;
            const qint64 id = it.key().toLongLong(&ok);
            // Entries with a key that is no number or a day that does not parse are skipped: "12"
            // becomes topic 12, "abc" is dropped. The next store writes the map without them.
            if (ok && day.isValid())
                m_first_seen->insert(id, day);
        }
    }
    const auto found = m_first_seen->constFind(topic_id);
    if (found != m_first_seen->constEnd())
        return *found;
    // First sight of this topic: today becomes its start and is stored at once, so later calls
    // return the same day.
    const QDate day = today();
    m_first_seen->insert(topic_id, day);
    store_first_seen();
    return day;
}

void PacePresenter::store_first_seen()
{
    const QString account = account_of(m_model);
    // Without a signed-in user there is no account to file the days under; they stay in memory
    // only.
    if (account.isEmpty() || !m_first_seen)
        return;
    QJsonObject mine;
    for (auto it = m_first_seen->constBegin(); it != m_first_seen->constEnd(); ++it)
        mine.insert(QString::number(it.key()), it.value().toString(Qt::ISODate));
    prefs::set(prefs::PACE_FIRST_SEEN, account, mine);
}

void PacePresenter::forget_start(qint64 topic_id)
{
    // Called only to load the map. It may add the topic with today's date, which the removal below
    // takes out again.
    if (!m_first_seen)
        first_seen(topic_id); // reads what is stored
    if (m_first_seen->remove(topic_id) > 0)
        store_first_seen();
}

std::optional<pace::Budget> PacePresenter::budget_of(qint64 topic_id)
{
    const std::optional<DailySchedule> schedule = m_model->schedule(topic_id);
    // A schedule of zero or fewer minutes a day counts as no budget.
    if (!schedule || schedule->minutes_per_day <= 0)
        return std::nullopt;
    QDate start;
    if (schedule->start_date)
        start = pace::log_day(*schedule->start_date);
    // A default QDate is invalid, so this covers both a missing start date and one that gives no
    // valid day.
    if (!start.isValid())
        start = first_seen(topic_id);
    return pace::Budget{schedule->minutes_per_day, start};
}

pace::Projection PacePresenter::projection(qint64 topic_id)
{
    const QList<RoadmapItem> items = m_model->items_of(topic_id);
    return pace::project(items, pace::minutes_by_day(items, m_model->progress(), m_model->sessions()),
                         budget_of(topic_id), pace::study_mask(m_model->reminder_settings()), today());
}

PaceSummary PacePresenter::summary()
{
    PaceSummary summary;
    summary.today_date = today();
    summary.study_mask = pace::study_mask(m_model->reminder_settings());
    // Without schedules the summary stops here; a budget is offered only if there is a topic to
    // set it on.
    if (m_model->schedules().isEmpty()) {
        summary.offer_budget = !m_model->topics().isEmpty();
        return summary;
    }
    const QList<RoadmapItem> &items = m_model->items();
    const QList<Progress> &log = m_model->progress();
    summary.minutes = pace::minutes_by_day(items, log, m_model->sessions());
    summary.steps_done = pace::steps_done_by_day(items, log);
    const QSet<qint64> done_today = pace::items_done_on(items, log, summary.today_date);
    for (const Topic &topic : m_model->topics()) {
        if (!topic.id)
            continue;
        const std::optional<pace::Budget> budget = budget_of(*topic.id);
        if (!budget)
            continue;
        PaceSummary::TodayTopic entry;
        entry.topic = topic;
        entry.budget = budget->minutes;
        const QList<RoadmapItem> topic_items = m_model->items_of(*topic.id);
        // Counts this topic's items alone, whereas summary.minutes covers the items of every
        // topic.
        entry.done_today = pace::minutes_by_day(topic_items, log, m_model->sessions()).value(summary.today_date);
        entry.items = pace::today_items(topic_items, done_today, entry.budget, entry.done_today);
        summary.daily_total += entry.budget;
        summary.today.append(entry);
    }
    // Must follow the loop, since it needs the full total: budgets of 30 and 45 minutes make a
    // daily total of 75.
    summary.streak = pace::streak(summary.minutes, summary.daily_total, summary.study_mask, summary.today_date);
    return summary;
}
