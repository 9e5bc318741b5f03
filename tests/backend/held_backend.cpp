// A test fixture in miniature, for tst_localbase_script to kill: it starts a local
// backend of its own through the script, under the guard the tests that start one use,
// prints the backend's data folder and waits to be killed.
//
//   held_backend <localbase.sh> <localbase server>
#include "cleanup_on_exit.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>

#include <unistd.h>

int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString script = QString::fromLocal8Bit(argv[1]);
    const QString server = QString::fromLocal8Bit(argv[2]);
    const QString data = QDir::tempPath() + QStringLiteral("/localbase");
    const testsupport::CleanupOnAnyExit destroy(script, {QStringLiteral("destroy"), QStringLiteral("--data"), data});

    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::end_with_test(start);
    start.start(script, {QStringLiteral("start"), QStringLiteral("--data"), data, QStringLiteral("--fresh"),
                         QStringLiteral("--test-mode"), QStringLiteral("--server"), server});
    if (!start.waitForFinished(120000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0)
        return 1;
    std::printf("%s\n", qPrintable(data));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
