#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs one measuring child process to its end and collects its result lines.
struct ChildRun
{
    using Clock = std::chrono::steady_clock;

    QList<QJsonObject> results; // the "BENCH" lines with figures
    QStringList errors;         // the "BENCH" lines with an error, and how the child ended
    QString log_tail;           // the end of its standard error, for a failure's report
    Clock::time_point started;
    Clock::time_point ended;

    bool ok() const { return errors.isEmpty(); }
};

namespace child_runner {

ChildRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             const QString &working_folder, std::chrono::milliseconds limit);

} // namespace child_runner
