/*
 * Reads and writes the review settings as one JSON object in the preferences, passing them through
 * clamped() in both directions.
 */
#include "review_prefs.h"

#include "fsrs.h"
#include "prefs.h"
#include "review_queue.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace review_prefs {

namespace {

constexpr char RETENTION[] = "retention";
constexpr char DAILY_CAP[] = "daily_cap";

// Limits first, then rounds: a retention of 0.876 within the limits becomes 0.88.
Values clamped(Values values)
{
    // NaN would pass through std::clamp unchanged, as its comparisons are false; infinities take
    // the default too.
    if (!std::isfinite(values.retention))
        values.retention = fsrs::DEFAULT_RETENTION;
    // Two decimals, as the settings show it, so what is stored reads back the same.
    values.retention = std::round(std::clamp(values.retention, fsrs::RETENTION_MIN, fsrs::RETENTION_MAX) * 100) / 100;
    values.daily_cap = std::clamp(values.daily_cap, review_queue::DAILY_CAP_MIN, review_queue::DAILY_CAP_MAX);
    return values;
}

} // namespace

Values load()
{
    const QJsonObject stored = prefs::get(prefs::REVIEW);
    // A missing key or one of the wrong type yields its default.
    return clamped({stored.value(QLatin1String(RETENTION)).toDouble(fsrs::DEFAULT_RETENTION),
                    stored.value(QLatin1String(DAILY_CAP)).toInt(review_queue::DEFAULT_DAILY_CAP)});
}

void save(const Values &values)
{
    const Values kept = clamped(values);
    prefs::set(prefs::REVIEW,
               QJsonObject{{QLatin1String(RETENTION), kept.retention}, {QLatin1String(DAILY_CAP), kept.daily_cap}});
}

} // namespace review_prefs
