/*
 * Ties a backend run by a script to the life of one object and hands out the settings the script
 * writes. The constructor goes in a fixed order: make the folder, run the script's start command,
 * then read backend.env from that folder, so the file is opened only after the script has ended
 * well. A failed start or an unusable settings file becomes std::runtime_error. The destructor
 * runs the same script with destroy on the same folder, and complaints() reads server.log there.
 */
#include "local_backend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace {

// Runs the script to its end; its output, or a reason, when it failed.
std::optional<QString> run_script(const QString &script, const QStringList &arguments, int limit_ms)
{
    QProcess process;
    // Merged, so that readAll() below also returns what the script wrote to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(script, arguments);
    if (!process.waitForFinished(limit_ms)) {
        process.kill();
        // Gives the killed process time to end before the QProcess goes out of scope.
        process.waitForFinished(5000);
        return QStringLiteral("%1 did not finish in time").arg(script);
    }
    // An exit code means something only after a normal exit, so the status is tested first. A
    // script that fails silently yields an empty string, which still counts as a failure because
    // the optional holds a value.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return std::nullopt;
}

// Takes the first line that starts with the name and an equals sign; the sign keeps a longer name
// with the same beginning from matching. Later equals signs stay in the value, so A=b=c gives b=c.
// A missing name gives an empty string.
QString value_of(const QString &env_text, const QString &name)
{
    for (const QString &line : env_text.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

LocalBackend::LocalBackend(const QString &script, const QString &server, const QString &folder)
    : m_script(script), m_folder(folder)
{
    QDir().mkpath(folder);
    const QString env_file = folder + QStringLiteral("/backend.env");
    if (const auto failure = run_script(script,
                                        {QStringLiteral("start"), QStringLiteral("--data"), folder,
                                         QStringLiteral("--fresh"), QStringLiteral("--test-mode"),
                                         QStringLiteral("--env-file"), env_file, QStringLiteral("--server"), server},
                                        180000))
        throw std::runtime_error("the local backend did not start: " + failure->toStdString());
    QFile file(env_file);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the local backend wrote no settings file");
    const QString text = QString::fromUtf8(file.readAll());
    m_url = value_of(text, QStringLiteral("SUPABASE_URL"));
    m_key = value_of(text, QStringLiteral("SUPABASE_KEY"));
    m_port = static_cast<quint16>(QUrl(m_url).port());
    // The backend's test endpoints want the token of this start; the counters read it
    // here and in every child process.
    qputenv("LOCALBASE_ADMIN_TOKEN", value_of(text, QStringLiteral("LOCALBASE_ADMIN_TOKEN")).toUtf8());
    if (m_url.isEmpty() || m_key.isEmpty() || m_port == 0)
        throw std::runtime_error("the local backend's settings file is incomplete");
}

// Waits up to 120 s and drops the result, so a failed clean-up is not reported.
LocalBackend::~LocalBackend()
{
    // Also removes the cluster where the script keeps it outside the data folder (as root).
    run_script(m_script, {QStringLiteral("destroy"), QStringLiteral("--data"), m_folder}, 120000);
}

QString LocalBackend::complaints() const
{
    QFile log(m_folder + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.startsWith("localbase: ") && !line.contains("listening on"))
            lines << QString::fromLocal8Bit(line);
    }
    // Keeps the last ten: with 13 lines the start is 3, with 4 lines std::max holds it at 0
    // instead of -6.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 10)).join(QLatin1Char('\n'));
}
