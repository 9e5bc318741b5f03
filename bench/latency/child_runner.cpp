/*
 * Starts one child program in a runtime folder of its own and waits for it in short slices until
 * it ends, its limit passes or an interrupt is noted. Its two output streams are read only after
 * that. Result lines become figures or errors, other standard output is skipped, and a bad ending
 * is added as an error, so callers judge a run by ChildRun::ok().
 */
#include "child_runner.h"

#include "child_common.h"
#include "interrupt.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace child_runner {

ChildRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             const QString &working_folder, std::chrono::milliseconds limit)
{
    // Every child has a runtime folder of its own (owner-only, as QTemporaryDir makes it):
    // what a Trailwright already running keeps there, its one-program-per-user lock and
    // socket, never meets a measured start.
    const QTemporaryDir runtime(working_folder + QStringLiteral("/runtime-XXXXXX"));
    if (!runtime.isValid())
        throw std::runtime_error("could not make a runtime folder for a child: " + runtime.errorString().toStdString());
    QProcessEnvironment child_environment = environment;
    child_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    ChildRun run;
    QProcess process;
    process.setProcessEnvironment(child_environment);
    process.setWorkingDirectory(working_folder);
    run.started = ChildRun::Clock::now();
    process.start(program, arguments);
    // In slices, so that an interrupted run stops the child and goes on to clean up.
    bool finished = false;
    const auto deadline = run.started + limit;
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // asked as well; otherwise such a child would be waited for until the deadline.
    while (!finished && !interrupt::requested() && ChildRun::Clock::now() < deadline)
        finished = process.waitForFinished(200) || process.state() == QProcess::NotRunning;
    run.ended = ChildRun::Clock::now();
    if (interrupt::requested()) {
        // The child is killed and waited for before the throw, because unwinding removes its
        // runtime folder.
        process.kill();
        process.waitForFinished(5000);
        throw std::runtime_error("interrupted");
    }
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        run.errors << QStringLiteral("the child did not end within %1 s").arg(limit.count() / 1000);
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.errors << QStringLiteral("the child ended with status %1").arg(process.exitCode());
    }

    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith(child_common::RESULT_PREFIX))
            continue;
        // sizeof counts the terminating zero: "BENCH " gives 7, so the JSON starts at offset 6.
        const QJsonObject object =
            QJsonDocument::fromJson(line.mid(qsizetype(sizeof child_common::RESULT_PREFIX) - 1)).object();
        // The child's own error goes in front of the ending noted above, as it says more than an
        // exit status.
        if (object.contains(QLatin1String("error")))
            run.errors.prepend(object.value(QLatin1String("error")).toString());
        else if (!object.isEmpty())
            run.results << object;
    }
    const QByteArray log = process.readAllStandardError();
    run.log_tail = QString::fromLocal8Bit(log.right(2000));
    return run;
}

} // namespace child_runner
