/*
 * Checks the shape of a time text before its numbers, so 9:00 fails on length and 24:00 on hours.
 */
#include "value_ranges.h"

namespace value_ranges {

bool is_time_of_day(const QString &text)
{
    if (text.size() != 5 || text.at(2) != QLatin1Char(':'))
        return false;
    // toInt alone would accept a sign, as in "+9:05".
    for (const int at : {0, 1, 3, 4})
        if (text.at(at) < QLatin1Char('0') || text.at(at) > QLatin1Char('9'))
            return false;
    const int hours = text.left(2).toInt();
    const int minutes = text.mid(3).toInt();
    return hours < 24 && minutes < 60;
}

} // namespace value_ranges
