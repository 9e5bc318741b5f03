#include "cleanup_on_exit.h"

#include <QFile>
#include <QProcess>

#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

QByteArray &watched_folder()
{
    static QByteArray folder;
    return folder;
}

// The watchdog. Its standard input is the read end of a pipe whose other end only the
// test holds, so `cat` returns once the test has ended, however it ended. Then the
// commands left in on-exit/ run, the latest first, and the test's folder goes.
constexpr char WATCHDOG_SCRIPT[] = "cd / || exit 1\n"
                                   "cat >/dev/null\n"
                                   "for f in $(ls -r \"$1/on-exit\" 2>/dev/null); do sh \"$1/on-exit/$f\"; done\n"
                                   "rm -rf \"$1\"\n";

QByteArray shell_quoted(const QString &word)
{
    return '\'' + word.toLocal8Bit().replace('\'', "'\\''") + '\'';
}

} // namespace

void watch_test_folder(const QByteArray &folder)
{
    if (!watched_folder().isEmpty())
        return;
    const QByteArray on_exit = folder + "/on-exit";
    int ends[2];
    if (::mkdir(on_exit.constData(), 0700) != 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    const long max_fd = ::sysconf(_SC_OPEN_MAX);
    const pid_t child = ::fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec. A session and a parent of its
        // own take the watchdog out of the test's process tree and terminal group, so
        // neither ctest's kill of that tree nor a Ctrl-C reaches it.
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(ends[0], STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO); // never ctest's pipes: ctest would wait for them
        ::dup2(null, STDERR_FILENO);
        if (::close_range(3, ~0U, 0) != 0) {
            for (long fd = 3; fd < max_fd; ++fd)
                ::close(static_cast<int>(fd));
        }
        ::execl("/bin/sh", "sh", "-c", WATCHDOG_SCRIPT, "tw-test-watchdog", folder.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    // ends[1] stays open and unwritten for as long as this process lives; children do not
    // inherit it (close-on-exec), so only this process's end closes the pipe.
    watched_folder() = folder;
}

CleanupOnAnyExit::CleanupOnAnyExit(const QString &program, const QStringList &arguments)
    : m_program(program), m_arguments(arguments)
{
    if (watched_folder().isEmpty())
        qFatal("CleanupOnAnyExit needs testsupport::isolate_home() first");
    static int made = 0;
    m_file = QFile::decodeName(watched_folder()) + QStringLiteral("/on-exit/") +
             QString::number(++made).rightJustified(6, QLatin1Char('0'));
    QByteArray line = "exec " + shell_quoted(program);
    for (const QString &argument : arguments)
        line += ' ' + shell_quoted(argument);
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(line + '\n') != line.size() + 1)
        qFatal("cannot write %s", qPrintable(m_file));
}

CleanupOnAnyExit::~CleanupOnAnyExit()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    end_with_test(process);
    process.start(m_program, m_arguments);
    const bool finished = process.waitForFinished(180000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s %s: %s", qPrintable(m_program), qPrintable(m_arguments.join(QLatin1Char(' '))),
                 process.readAll().constData());
    QFile::remove(m_file);
}

void end_with_test(QProcess &process, int signal)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, signal] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        // The test may have ended before the line above took effect.
        if (::getppid() != test)
            ::raise(signal);
    });
}

} // namespace testsupport
