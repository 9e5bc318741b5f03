#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <csignal>

class QProcess;

// Stopping what a test started however the test ends. A ctest time-out kills the test
// with SIGKILL, which runs no destructor and no atexit handler; the processes it started
// directly end with it, and a watchdog outside its process tree does the rest.
namespace testsupport {

// Starts the watchdog of `folder` (the test's own temporary folder): once this process
// has ended, by any means, it runs the commands the guards below left behind and removes
// the folder. Called once by isolate_home(), before any thread exists.
void watch_test_folder(const QByteArray &folder);

// Runs `program arguments` when the guard ends, and after the test's death should the
// test be killed first. The command must be safe to run twice (a stop, a destroy): when
// the test is killed while the guard runs it, the watchdog runs it again.
class CleanupOnAnyExit final
{
public:
    CleanupOnAnyExit(const QString &program, const QStringList &arguments);
    ~CleanupOnAnyExit();
    CleanupOnAnyExit(const CleanupOnAnyExit &) = delete;
    CleanupOnAnyExit &operator=(const CleanupOnAnyExit &) = delete;

private:
    QString m_program;
    QStringList m_arguments;
    QString m_file; // the command as the watchdog would run it
};

// The process gets `signal` when this test ends, however it ends. For a program the test
// starts itself, from its main thread (the signal comes when the starting thread ends);
// a daemon it leaves behind needs a CleanupOnAnyExit.
void end_with_test(QProcess &process, int signal = SIGKILL);

} // namespace testsupport
