#pragma once

#include <QString>

// The one range of each value the app stores, shared by the forms, the imports, the
// backup's writer and reader, and the database's check constraints (migration
// 0003_value_ranges.sql holds the same numbers): what one part lets through, no other
// part refuses later.
namespace value_ranges {

// An item's estimate and a topic's daily time budget, in minutes: at most one day.
inline constexpr int ESTIMATE_MIN = 1;
inline constexpr int ESTIMATE_MAX = 24 * 60;
inline constexpr int BUDGET_MIN = 1;
inline constexpr int BUDGET_MAX = 24 * 60;
// Reminders a day (or over a date range).
inline constexpr int REMINDER_COUNT_MIN = 1;
inline constexpr int REMINDER_COUNT_MAX = 24;
// The weekday mask: bit 0 Monday ... bit 6 Sunday.
inline constexpr int DAYS_MIN = 0;
inline constexpr int DAYS_MAX = 127;

constexpr bool in_range(int value, int minimum, int maximum)
{
    return value >= minimum && value <= maximum;
}

// "HH:MM" on the 24-hour clock, with both digits of each ("09:00", never "9:00").
bool is_time_of_day(const QString &text);

} // namespace value_ranges
