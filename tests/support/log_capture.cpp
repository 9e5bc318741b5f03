/*
 * Installs a Qt message handler that appends what it receives to one process-wide list. A mutex
 * guards the list because messages can come from several threads. The destructor puts the previous
 * handler back.
 */
#include "log_capture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex captured_mutex;
QStringList captured;
QtMessageHandler previous = nullptr;

void capture(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    QMutexLocker lock(&captured_mutex);
    captured.append(category + QStringLiteral(": ") + text);
}

} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&captured_mutex);
        captured.clear();
    }
    previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captured_mutex);
    return captured;
}

QStringList LogCapture::lines_of(const char *category) const
{
    const QString prefix = QString::fromLatin1(category) + QStringLiteral(": ");
    QStringList found;
    for (const QString &line : lines()) {
        // The prefix ends in ": ", so asking for "net" does not pick up a line such as "net.http:
        // done".
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    }
    return found;
}
