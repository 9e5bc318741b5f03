/*
 * Defines the log categories and turns caught exceptions into text, with what() building on
 * error_text() and adding fixed wording where that has none.
 */
#include "log.h"

// Each category needs its definition here and its declaration in the header.
Q_LOGGING_CATEGORY(lc_db, "trailwright.db")
Q_LOGGING_CATEGORY(lc_auth, "trailwright.auth")
Q_LOGGING_CATEGORY(lc_sync, "trailwright.sync")
Q_LOGGING_CATEGORY(lc_ai, "trailwright.ai")
Q_LOGGING_CATEGORY(lc_update, "trailwright.update")
Q_LOGGING_CATEGORY(lc_notifications, "trailwright.notifications")
Q_LOGGING_CATEGORY(lc_ui, "trailwright.ui")
Q_LOGGING_CATEGORY(lc_config, "trailwright.config")

namespace logging {

std::optional<QByteArray> error_text(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        // Copies the text, since the exception may be gone when the caller uses it.
        return QByteArray(failure.what());
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray what(const std::exception_ptr &error)
{
    // Tested first because error_text() returns nothing both for no error and for an unknown type.
    if (!error)
        return QByteArrayLiteral("no error");
    return error_text(error).value_or(QByteArrayLiteral("an error of unknown type"));
}

} // namespace logging
