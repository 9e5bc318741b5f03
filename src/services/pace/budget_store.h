#pragma once

#include "daily_schedule.h"

#include <QString>

#include <atomic>
#include <optional>

// Writes a topic's daily time budget. Blocking: run it as a job. Failures propagate.
namespace budget_store {

// Stores the minutes; a start date given (the user's local date of a new budget) is
// written with them, none keeps the row's own. A backend whose daily_schedules table has
// no start_date column yet (a project not migrated) refuses the column: the write is
// made again without it, and `no_start_column` is set so later writes leave it out.
DailySchedule save(qint64 topic_id, int minutes_per_day, const std::optional<QString> &start_date,
                   std::atomic_bool &no_start_column);

// Whether a backend error says that the start_date column does not exist.
bool is_missing_start_column(const std::exception_ptr &error);

} // namespace budget_store
