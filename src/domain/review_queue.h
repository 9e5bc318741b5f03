#pragma once

#include "review_state.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

// Which finished steps come back today: those due by the end of the user's day, the
// longest overdue first, across topics, no more in a day than the daily cap. Pure: the
// end of the day is passed in.
namespace review_queue {

inline constexpr int DEFAULT_DAILY_CAP = 50;
inline constexpr int DAILY_CAP_MIN = 1;
inline constexpr int DAILY_CAP_MAX = 9999;

// The end of `day` in the local time zone of `now` (the first moment of the next day).
QDateTime end_of_day(const QDateTime &now);

// The items due by `until`, oldest due first (of two due at once, the lower item id).
// `reviewed_today` are the items graded today: they count against the cap, and those of
// them due again (forgotten, still being learned) come back whatever the cap.
QList<qint64> due(const QHash<qint64, ReviewState> &reviews, const QDateTime &until, int cap = DEFAULT_DAILY_CAP,
                  const QSet<qint64> &reviewed_today = {});

// How many of `item_ids` are due by `until` (a topic's header), with no cap.
int count_due(const QHash<qint64, ReviewState> &reviews, const QList<qint64> &item_ids, const QDateTime &until);

// How many grades were given on each local day (the activity grid), counting every grade,
// a step graded twice in a day twice.
QMap<QDate, int> per_day(const QList<ReviewLog> &logs);

} // namespace review_queue
