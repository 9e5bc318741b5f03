#pragma once

#include <QByteArray>
#include <QLoggingCategory>

#include <QString>

#include <exception>
#include <memory>
#include <optional>

class RotatingLogFile;

// One logging category per area. Every caught error that the user does not see in full
// leaves one line in its area's category: qCWarning for a failure, qCInfo for an expected
// case (a job already gone, a refused stored session). Lines go to standard error and,
// once the program has called install_file_log, to the log file a user can send;
// QT_LOGGING_RULES="trailwright.sync.info=false" and the like filter them. A line never
// holds a key, a token, a password or a request header (and scrub() removes what still
// looks like one).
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

// Where the log file is kept: ${XDG_STATE_HOME:-~/.local/state}/trailwright (a relative
// XDG_STATE_HOME is ignored, as the XDG rules say).
QString log_dir();
// Makes `dir` owner-only (0700), with any missing parents; whether it is a folder now.
bool make_log_dir(const QString &dir);

// While the returned object lives, every message (from any thread) is scrubbed, written to
// standard error as before and appended, after its UTC time, to a RotatingLogFile in
// `dir` (1 MB × 3 files). Destroying it writes what is still waiting and goes back to
// standard error alone. One at a time.
class FileLog final
{
public:
    explicit FileLog(const QString &dir);
    ~FileLog();
    FileLog(const FileLog &) = delete;
    FileLog &operator=(const FileLog &) = delete;

    QString path() const;
    // Waits until every line so far is in the file.
    void flush();

private:
    std::unique_ptr<RotatingLogFile> m_file;
};

} // namespace logging
