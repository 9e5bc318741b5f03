#pragma once

#include "pace.h"
#include "views/pace_cards.h"

#include <QDate>
#include <QHash>

#include <functional>
#include <optional>

class SessionStore;

// Builds what the screens show of the user's pace (the topic header's projection, the
// home page's plan for today, activity and streak) from the session's store, without a
// request. A budget stored without its start day (a row written before the backend kept
// it) counts from the day this account first saw it here, remembered in the preferences.
// UI thread only.
class PacePresenter final
{
public:
    using TodaySource = std::function<QDate()>;

    explicit PacePresenter(const SessionStore *model);

    // The local date; tests pass their own.
    void set_today_source(TodaySource source) { m_today = std::move(source); }
    QDate today() const;

    std::optional<pace::Budget> budget_of(qint64 topic_id);
    pace::Projection projection(qint64 topic_id);
    PaceSummary summary();
    // The budget was removed: a budget set again later starts on its own day.
    void forget_start(qint64 topic_id);

private:
    QDate first_seen(qint64 topic_id);
    void store_first_seen();

    const SessionStore *m_model;
    TodaySource m_today;
    std::optional<QHash<qint64, QDate>> m_first_seen; // read on first use
};
