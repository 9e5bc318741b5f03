/*
 * Puts a stunnel process in front of a local plain-HTTP port. The constructor's order matters: the
 * folder must exist before the certificate is written into it, and the configuration needs the
 * certificate, the key and the chosen port before the process can start. fail() throws, so a
 * constructor that returns has seen the port listening. The destructor ends the process.
 */
#include "tls_terminator.h"

#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &reason)
{
    throw std::runtime_error("TLS terminator: " + reason.toStdString());
}

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // write() returns the number of bytes it took, or -1, so anything but the full size is an
    // error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

QString TlsTerminator::find_stunnel()
{
    // The first name found on the PATH wins, so stunnel4 is preferred where both exist.
    for (const QString &name : {QStringLiteral("stunnel4"), QStringLiteral("stunnel")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void TlsTerminator::make_certificate(const QString &folder)
{
    m_certificate = folder + QStringLiteral("/cert.pem");
    m_key = folder + QStringLiteral("/key.pem");
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        fail(QStringLiteral("openssl is not installed (apt-get install openssl)"));
    // A P-256 key: the handshake then costs little CPU, and what the benchmark shows is
    // the round trips.
    QProcess openssl_run;
    // With standard error merged into standard output, the readAll() below can put openssl's own
    // messages into the exception.
    openssl_run.setProcessChannelMode(QProcess::MergedChannels);
    openssl_run.start(openssl,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), m_key,
                       QStringLiteral("-out"), m_certificate});
    // A false from waitForFinished() covers a program that did not start as well as one still
    // running after 30 seconds; a crash shows in the exit status and a refusal in the exit code.
    if (!openssl_run.waitForFinished(30000) || openssl_run.exitStatus() != QProcess::NormalExit ||
        openssl_run.exitCode() != 0)
        fail(QStringLiteral("openssl could not make a test certificate: ") +
             QString::fromLocal8Bit(openssl_run.readAll()).trimmed());
}

TlsTerminator::TlsTerminator(const QString &folder, quint16 target_port)
{
    const QString stunnel = find_stunnel();
    if (stunnel.isEmpty())
        fail(QStringLiteral("stunnel is not installed; as root: apt-get install stunnel4 "
                            "(bench/latency/run.sh does that when it runs as root)"));
    QDir().mkpath(folder);
    make_certificate(folder);
    m_port = free_port::pick();
    if (m_port == 0)
        fail(QStringLiteral("no free port"));

    // Running in the foreground keeps stunnel a direct child of m_process, so that stopping
    // m_process stops the terminator; the empty pid setting means no pid file is written.
    const QString config = folder + QStringLiteral("/stunnel.conf");
    const QString log = folder + QStringLiteral("/stunnel.log");
    // Its log goes to a file only: nobody reads its standard error while it runs, and a
    // full pipe would stop every one of its threads at the next log line.
    write_file(config, QStringLiteral("foreground = quiet\n"
                                      "pid =\n"
                                      "syslog = no\n"
                                      "output = %1\n"
                                      "debug = warning\n"
                                      "[backend]\n"
                                      "accept = 127.0.0.1:%2\n"
                                      "connect = 127.0.0.1:%3\n"
                                      "cert = %4\n"
                                      "key = %5\n"
                                      // as the relay: no Nagle delay in either direction
                                      "socket = l:TCP_NODELAY=1\n"
                                      "socket = r:TCP_NODELAY=1\n")
                           .arg(log)
                           .arg(m_port)
                           .arg(target_port)
                           .arg(m_certificate, m_key)
                           .toUtf8());

    m_process.setStandardOutputFile(QProcess::nullDevice());
    // The configuration's output option names this same file, so it is opened for appending and
    // not truncated.
    m_process.setStandardErrorFile(log, QIODevice::Append);
    m_process.start(stunnel, {config});
    if (!m_process.waitForStarted(10000))
        fail(QStringLiteral("could not start %1").arg(stunnel));
    // A started process may not have bound its port yet, or may still reject its configuration, so
    // the port itself is probed.
    if (!free_port::wait_until_listening(m_port, std::chrono::seconds(10))) {
        // ~TlsTerminator() does not run when the constructor throws, so the process is stopped
        // here. Waiting for its end also lets it finish with the log before that is read.
        m_process.kill();
        m_process.waitForFinished(5000);
        QFile log_file(log);
        const QString detail =
            log_file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log_file.readAll()) : QString();
        fail(QStringLiteral("stunnel did not start listening: ") + detail);
    }
}

TlsTerminator::~TlsTerminator()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only a process still running after 5 seconds, so destruction
    // can block for up to about 10 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
