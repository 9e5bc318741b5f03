#pragma once

#include <QByteArray>
#include <QLoggingCategory>

#include <exception>
#include <optional>

// One logging category per area. Every caught error that the user does not see in full
// leaves one line in its area's category: qCWarning for a failure, qCInfo for an expected
// case (a job already gone, a refused stored session). Lines go to standard error through
// Qt's default handler; QT_LOGGING_RULES="trailwright.sync.info=false" and the like filter
// them. A line never holds a key, a token, a password or a request header.
Q_DECLARE_LOGGING_CATEGORY(lc_db)            // trailwright.db: backend reads and writes
Q_DECLARE_LOGGING_CATEGORY(lc_auth)          // trailwright.auth: sign-in, session, sign-out
Q_DECLARE_LOGGING_CATEGORY(lc_sync)          // trailwright.sync: Sync Now, the local snapshot
Q_DECLARE_LOGGING_CATEGORY(lc_ai)            // trailwright.ai: drafted steps, tasks, exercises
Q_DECLARE_LOGGING_CATEGORY(lc_update)        // trailwright.update: check, download, install
Q_DECLARE_LOGGING_CATEGORY(lc_notifications) // trailwright.notifications: sends, probes, reminder jobs
Q_DECLARE_LOGGING_CATEGORY(lc_ui)            // trailwright.ui: windows, tips, tray
Q_DECLARE_LOGGING_CATEGORY(lc_config)        // trailwright.config: .env files, the preferences file

namespace logging {

// The text of a caught error for a log line: its what(), or a fixed text for anything
// that is no std::exception. The errors of this program name what failed and why, never
// a secret: HTTP errors hold the host and the reason (headers and query strings are
// removed), backend errors the server's message.
QByteArray what(const std::exception_ptr &error = std::current_exception());

// The what() of an error that is a std::exception; nothing for no error or another type.
// What both log lines and the messages users see are made from.
std::optional<QByteArray> error_text(const std::exception_ptr &error);

} // namespace logging
