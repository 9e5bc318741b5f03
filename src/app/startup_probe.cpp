#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <ctime>
#include <unistd.h>
#endif

namespace startup_probe {

namespace {

// Watches every event of the process for the first exposure of a top-level window. It
// reports from a zero timer, that is after the exposure has been delivered and the
// window painted, and leaves with _Exit: the measurement ends there, and tearing the
// session down (or leaving a modal dialog's nested loop) is not part of it.
class FirstWindowProbe final : public QObject
{
public:
    FirstWindowProbe(Details details, QObject *parent) : QObject(parent), m_details(std::move(details)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        const auto *window = static_cast<QWindow *>(watched);
        const Qt::WindowType type = window->type();
        if (!window->isTopLevel() || !window->isExposed() || type == Qt::Popup || type == Qt::ToolTip)
            return false;
        m_seen = true;
        const QByteArray title = window->title().toUtf8();
        QTimer::singleShot(0, this, [title, details = m_details] {
            std::printf("first window after %lld ms: %s\n", static_cast<long long>(elapsed_since_process_start_ms()),
                        title.constData());
            if (details)
                std::fputs(details().constData(), stdout);
            std::fflush(stdout);
            std::_Exit(0);
        });
        return false;
    }

private:
    Details m_details;
    bool m_seen = false;
};

} // namespace

bool install_if_requested(QCoreApplication &application, Details details)
{
    if (qgetenv(ENV_VAR) != "1")
        return false;
    application.installEventFilter(new FirstWindowProbe(std::move(details), &application));
    return true;
}

qint64 elapsed_since_process_start_ms()
{
#if defined(Q_OS_LINUX)
    // Field 22 of /proc/self/stat is the start in clock ticks since boot. The command
    // name (field 2) may hold spaces and parentheses, so count from its closing one.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const qsizetype name_end = line.lastIndexOf(')');
    if (name_end < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(name_end + 2).split(' ');
    constexpr int START_TIME_INDEX = 22 - 3; // fields after the name start at field 3
    if (fields.size() <= START_TIME_INDEX)
        return -1;
    bool ok = false;
    const qint64 start_ticks = fields.at(START_TIME_INDEX).toLongLong(&ok);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ok || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const qint64 now_ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return now_ms - start_ticks * 1000 / ticks_per_second;
#else
    return -1;
#endif
}

} // namespace startup_probe
