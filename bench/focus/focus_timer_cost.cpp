// A focus timer running for a while (60 s each by default) with the app bar shown, then
// with it hidden as when the window is closed to the tray: the repaints of the widgets
// that show the timer, the timer wake-ups of the whole program, and its CPU time read
// from /proc. Targets: shown, at most one repaint a second and under 0.5 % of a core;
// hidden, no repaint and at most one wake-up a minute.
#include "focus/focus_timer.h"
#include "locale_service.h"
#include "scheduling/clock.h"
#include "views/app_bar.h"
#include "views/focus_timer_indicator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// User and system CPU time of this process, in seconds.
double cpu_seconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

class Counter final : public QObject
{
public:
    int paints = 0;
    int timers = 0;
    QObject *watched = nullptr;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object == watched)
            ++paints;
        else if (event->type() == QEvent::Timer)
            ++timers;
        return false;
    }
};

struct Phase
{
    int paints = 0;
    int timers = 0;
    double cpu = 0;
};

Phase run_for(QApplication &app, Counter &counter, int seconds)
{
    counter.paints = 0;
    counter.timers = 0;
    const double cpu_before = cpu_seconds();
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &app, [] { QCoreApplication::exit(0); });
    end.start(seconds * 1000);
    QApplication::exec();
    return {counter.paints, counter.timers - 1, cpu_seconds() - cpu_before}; // less the end timer
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    locale_service::set_locale(QStringLiteral("en"));

    focus::FocusTimer timer(scheduler::system_clock());
    timer.set_account(QStringLiteral("bench"));
    AppBar bar;
    bar.resize(1280, AppBar::HEIGHT);
    QObject::connect(&timer, &focus::FocusTimer::changed, &bar, [&] {
        const auto &state = timer.state();
        bar.set_focus(state ? std::optional<FocusDisplay>(FocusDisplay{state->item_id, state->title,
                                                                       state->counted_seconds, state->running_since})
                            : std::nullopt);
    });
    Counter counter;
    counter.watched = bar.focus_indicator();
    app.installEventFilter(&counter);
    timer.start(1, QStringLiteral("Ownership and borrowing"));
    bar.show();

    const Phase shown = run_for(app, counter, seconds);
    bar.hide();
    const Phase hidden = run_for(app, counter, seconds);

    std::printf("focus timer, %d s each\n", seconds);
    std::printf("shown:  %d repaints (%.2f/s), %d timer wake-ups, CPU %.3f s = %.3f %% of a core\n", shown.paints,
                shown.paints / double(seconds), shown.timers, shown.cpu, 100.0 * shown.cpu / seconds);
    std::printf("hidden: %d repaints, %d timer wake-ups (%.2f/min), CPU %.3f s = %.3f %% of a core\n", hidden.paints,
                hidden.timers, hidden.timers * 60.0 / seconds, hidden.cpu, 100.0 * hidden.cpu / seconds);
    const bool met = shown.paints <= seconds + 1 && 100.0 * shown.cpu / seconds < 0.5 && hidden.paints == 0 &&
                     hidden.timers <= seconds / 60 + 1;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 1;
}
