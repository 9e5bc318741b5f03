/*
 * Selects the reviews due before a cut-off, orders and counts them, and tallies grades per day.
 * Due times are compared as instants, while day borders and daily tallies follow the local
 * calendar. Entries with an invalid time are left out throughout.
 */
#include "review_queue.h"

#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace review_queue {

QDateTime end_of_day(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // Going to the next calendar date instead of adding 24 hours keeps the border right on days
    // when the clocks change.
    return QDateTime(local.date().addDays(1), QTime(0, 0)).toUTC();
}

QList<qint64> due(const QHash<qint64, ReviewState> &reviews, const QDateTime &until, int cap,
                  const QSet<qint64> &reviewed_today)
{
    struct Entry
    {
        qint64 due_ms;
        qint64 item_id;
        bool operator<(const Entry &other) const
        {
            return due_ms != other.due_ms ? due_ms < other.due_ms : item_id < other.item_id;
        }
    };
    const qint64 until_ms = until.toMSecsSinceEpoch();
    std::vector<Entry> again; // graded today and due again
    std::vector<Entry> fresh; // not graded today
    fresh.reserve(std::min<qsizetype>(reviews.size(), 4096));
    for (auto it = reviews.cbegin(); it != reviews.cend(); ++it) {
        if (!it->due.isValid())
            continue;
        const qint64 due_ms = it->due.toMSecsSinceEpoch();
        // The cut-off is exclusive: a review due exactly at midnight belongs to the next day.
        if (due_ms >= until_ms)
            continue;
        (reviewed_today.contains(it.key()) ? again : fresh).push_back({due_ms, it.key()});
    }
    // With a cap of 50 and 12 items graded today, 38 places are left; with 60 graded, the result
    // is held at 0.
    const qsizetype room = std::max<qsizetype>(0, qsizetype(cap) - reviewed_today.size());
    const auto taken = static_cast<std::ptrdiff_t>(std::min<qsizetype>(room, qsizetype(fresh.size())));
    // Only the entries that fit need ordering. Since ties fall back to the item id, the cut does
    // not depend on the hash's iteration order.
    std::partial_sort(fresh.begin(), fresh.begin() + taken, fresh.end());
    fresh.resize(static_cast<std::size_t>(taken));
    fresh.insert(fresh.end(), again.begin(), again.end());
    // The again entries were appended unsorted, so the merged list needs a full sort.
    std::sort(fresh.begin(), fresh.end());
    QList<qint64> ids;
    ids.reserve(qsizetype(fresh.size()));
    for (const Entry &entry : fresh)
        ids.append(entry.item_id);
    return ids;
}

int count_due(const QHash<qint64, ReviewState> &reviews, const QList<qint64> &item_ids, const QDateTime &until)
{
    int count = 0;
    for (const qint64 id : item_ids) {
        const auto review = reviews.constFind(id);
        if (review != reviews.constEnd() && review->due.isValid() && review->due < until)
            ++count;
    }
    return count;
}

QMap<QDate, int> per_day(const QList<ReviewLog> &logs)
{
    QMap<QDate, int> days;
    for (const ReviewLog &log : logs) {
        if (log.reviewed_at.isValid())
            ++days[log.reviewed_at.toLocalTime().date()];
    }
    return days;
}

} // namespace review_queue
