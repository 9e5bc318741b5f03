#include "log.h"

#include "log_scrub.h"
#include "rotating_log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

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

namespace {

// The file of the FileLog that is installed. The handler holds the mutex while it hands a
// line over (which never waits for the disk), so the file cannot go away meanwhile. What
// the file's own thread says goes to standard error only: it never waits for this mutex,
// which a fatal message holds while it waits for that thread.
std::mutex g_file_mutex;
RotatingLogFile *g_file = nullptr;
std::atomic<QtMessageHandler> g_previous = nullptr;

void write_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString clean = scrub(message);
    if (!RotatingLogFile::on_writing_thread()) {
        const std::lock_guard lock(g_file_mutex);
        if (g_file) {
            const QByteArray time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
            g_file->append(time + ' ' + qFormatLogMessage(type, context, clean).toUtf8());
            if (type == QtFatalMsg)
                g_file->flush(); // the program ends right after this line
        }
    }
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, clean);
}

} // namespace

QString log_dir()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/trailwright");
}

bool make_log_dir(const QString &dir)
{
    constexpr QFile::Permissions OWNER_FOLDER = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // ~/.local/state may not exist yet; the log's own folder is the user's alone.
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (!QFileInfo(dir).isDir() && !QDir().mkdir(dir, OWNER_FOLDER) && !QFileInfo(dir).isDir())
        return false;
    QFile::setPermissions(dir, OWNER_FOLDER);
    return true;
}

FileLog::FileLog(const QString &dir) : m_file(std::make_unique<RotatingLogFile>(dir))
{
    {
        const std::lock_guard lock(g_file_mutex);
        Q_ASSERT(!g_file);
        g_file = m_file.get();
    }
    g_previous = qInstallMessageHandler(&write_message);
}

FileLog::~FileLog()
{
    qInstallMessageHandler(g_previous.load());
    const std::lock_guard lock(g_file_mutex);
    g_file = nullptr;
    // m_file writes what is waiting as it goes, after the lock is released.
}

QString FileLog::path() const
{
    return m_file->path();
}

void FileLog::flush()
{
    m_file->flush();
}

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
