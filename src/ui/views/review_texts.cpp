/*
 * Picks a unit by the length of the gap between two times, rounds the gap to a whole count of it
 * and has the locale service word the two together.
 */
#include "views/review_texts.h"

#include "locale_service.h"
#include "string_keys.h"

#include <cmath>

namespace review_texts {

QString interval(const QDateTime &from, const QDateTime &to)
{
    // An end before the start counts as no wait, which then reads as 1 minute.
    const double seconds = std::max<qint64>(0, from.secsTo(to));
    const double minutes = seconds / 60.0;
    const double days = seconds / 86400.0;
    const char *key = nullptr;
    double count = 0;
    // The limit is where rounding would reach 60: 59.4 minutes gives 59 min, 59.5 goes on to 1
    // hour.
    if (minutes < 59.5) {
        key = strings::REVIEW_INTERVAL_MINUTES;
        count = std::max(1.0, std::round(minutes));
    } else if (minutes < 23.5 * 60) {
        key = strings::REVIEW_INTERVAL_HOURS;
        count = std::round(minutes / 60.0);
    } else if (days < 13.5) {
        key = strings::REVIEW_INTERVAL_DAYS;
        count = std::max(1.0, std::round(days));
    } else if (days < 59.5) {
        // 13.5 days / 7 is 1.93, so weeks start at 2.
        key = strings::REVIEW_INTERVAL_WEEKS;
        count = std::round(days / 7.0);
    } else if (days < 364.5) {
        key = strings::REVIEW_INTERVAL_MONTHS;
        count = std::round(days / 30.4375);
    } else {
        key = strings::REVIEW_INTERVAL_YEARS;
        count = std::round(days / 365.25);
    }
    return locale_service::tr(key, {{QStringLiteral("count"), locale_service::format_number(static_cast<int>(count))}});
}

} // namespace review_texts
