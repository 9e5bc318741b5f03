/*
 * Runs a backend control script as a child process and turns its exit status and printed output
 * into a result. start() and stop() each build an argument list that opens with the verb and pass
 * it to run_script(), which folds every kind of failure to run into -1. start() then picks the
 * address and the key out of the script's standard output with value_of(). shipped_setup() decides
 * beforehand whether there is anything to run. Nothing is remembered between calls, so stop() has
 * to get the data folder that start() was given.
 */
#include "localbase/local_backend.h"

#include "config.h"
#include "log.h"
#include "resources.h"

#include <QDir>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace local_backend {

namespace {

// The script's status when PostgreSQL's programs are missing.
constexpr int POSTGRES_MISSING_STATUS = 3;
// 90 * 1000 ms is 90 seconds; a script still running then is killed and stop() returns false.
constexpr int STOP_LIMIT_MS = 90 * 1000;

QStringList common_args(const Setup &setup)
{
    return {QStringLiteral("--data"), setup.data_dir};
}

// Runs the script to its end; its exit code, or -1 when it did not start or end in time.
int run_script(const Setup &setup, const QStringList &args, std::chrono::milliseconds limit, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_UNIX
    // A session of its own: Ctrl+C in the terminal the program runs in reaches the program,
    // which then lets a start finish and stops the backend, and never cuts the script short.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start(setup.script, args);
    if (!process.waitForStarted()) {
        qCWarning(lc_db, "The local backend's script could not be started: %s", qUtf8Printable(process.errorString()));
        return -1;
    }
    // The default limit of three minutes arrives here as 180000. QProcess takes an int and reads
    // -1 as no limit, so the limit must be non-negative and fit an int.
    if (!process.waitForFinished(int(limit.count()))) {
        qCWarning(lc_db, "The local backend's script did not finish in time");
        process.kill();
        // kill() does not wait for the process to go; this wait lets it be reaped before the
        // QProcess is destroyed.
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError().trimmed();
    if (!errors.isEmpty())
        qCInfo(lc_db, "The local backend's script said: %s", errors.constData());
    // After a crash the exit code means nothing, so that case becomes -1 too.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The value of a NAME=value line of the script's output.
QString value_of(const QByteArray &output, const QByteArray &name)
{
    // The first matching line wins. The "=" belongs to the prefix, so a longer name that merely
    // starts the same does not match, and a value may itself contain "=": "NAME=a=b" gives "a=b".
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(QByteArray(name + "=")))
            return QString::fromUtf8(line.mid(name.size() + 1)).trimmed();
    }
    return {};
}

} // namespace

QString default_data_dir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules call for a relative path to be ignored, as if the variable were unset.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/trailwright/localbase");
}

std::optional<Setup> shipped_setup()
{
    const QString dir = resources::shipped_localbase_dir();
    const QString schema = resources::shipped_localbase_schema_dir();
    if (dir.isEmpty() || schema.isEmpty())
        return std::nullopt;
    // A configured project takes precedence over the shipped backend; a value of blanks counts as
    // none.
    if (!config::load_settings().supabase_url.trimmed().isEmpty())
        return std::nullopt;
    return Setup{.script = dir + QStringLiteral("/localbase.sh"),
                 .server = dir + QStringLiteral("/localbase"),
                 .schema_dir = schema,
                 .data_dir = default_data_dir(),
                 .extra_args = {}};
}

StartResult start(const Setup &setup, std::chrono::milliseconds limit)
{
    StartResult result;
    result.log_path = setup.data_dir + QStringLiteral("/server.log");
    QStringList args{QStringLiteral("start")};
    args << common_args(setup) << QStringLiteral("--server") << setup.server << QStringLiteral("--schema")
         << setup.schema_dir << setup.extra_args;
    QByteArray output;
    const int status = run_script(setup, args, limit, &output);
    if (status == POSTGRES_MISSING_STATUS) {
        result.outcome = Outcome::PostgresMissing;
        return result;
    }
    result.url = value_of(output, "SUPABASE_URL");
    result.key = value_of(output, "SUPABASE_KEY");
    // Status 0 alone is not enough: without both values a caller could not connect, so a missing
    // one is a failed start.
    if (status != 0 || result.url.isEmpty() || result.key.isEmpty()) {
        qCWarning(lc_db, "The local backend did not start (status %d); see %s", status,
                  qUtf8Printable(result.log_path));
        result.outcome = Outcome::Failed;
        return result;
    }
    result.outcome = Outcome::Started;
    return result;
}

bool stop(const Setup &setup)
{
    QStringList args{QStringLiteral("stop")};
    args << common_args(setup);
    const bool stopped = run_script(setup, args, std::chrono::milliseconds(STOP_LIMIT_MS), nullptr) == 0;
    if (!stopped)
        qCWarning(lc_db, "The local backend could not be stopped");
    return stopped;
}

} // namespace local_backend
