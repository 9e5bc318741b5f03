/*
 * Writes a budget through repository::upsert_schedule, with the start date first where one is
 * given, and without it once the backend has refused the column. The caller owns the flag that
 * remembers the refusal, so passing the same one to later saves spares them the failing attempt.
 * The result is the backend's row or, failing that, one built from the arguments.
 */
#include "pace/budget_store.h"

#include "backend_error.h"
#include "log.h"
#include "repository.h"

namespace budget_store {

bool is_missing_start_column(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &backend) {
        // The data API's answer for a column it does not know.
        return backend.code() == QLatin1String("PGRST204") && backend.message().contains(QLatin1String("start_date"));
    } catch (...) {
        return false;
    }
}

DailySchedule save(qint64 topic_id, int minutes_per_day, const std::optional<QString> &start_date,
                   std::atomic_bool &no_start_column)
{
    std::optional<DailySchedule> stored;
    if (start_date && !no_start_column.load()) {
        try {
            stored = repository::upsert_schedule(topic_id, minutes_per_day, QStringLiteral("09:00"), start_date);
        } catch (...) {
            // Only the missing column is recovered from; other errors reach the caller with their
            // original type.
            if (!is_missing_start_column(std::current_exception()))
                throw;
            qCInfo(lc_db, "The backend keeps no start day for budgets; they count from the day they are first seen");
            no_start_column.store(true);
        }
    }
    if (!stored)
        stored = repository::upsert_schedule(topic_id, minutes_per_day);
    if (stored)
        return *stored;
    DailySchedule written; // the backend stored the row but returned none
    written.topic_id = topic_id;
    written.minutes_per_day = minutes_per_day;
    return written;
}

} // namespace budget_store
