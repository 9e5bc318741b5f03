#include "start_child.h"

#include "action_meter.h"
#include "backend_counter.h"
#include "child_common.h"
#include "first_window.h"
#include "stall_meter.h"

#include "app.h"
#include "main_controller.h"
#include "session/session_snapshot.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int run_start_child(int &argc, char **argv, const QString &which, std::chrono::steady_clock::time_point started)
{
    const child_common::Settings settings = child_common::from_environment();
    auto application = app::create_app(argc, argv);
    child_common::trust_test_certificate(settings);
    if (which == QLatin1String("session"))
        session_snapshot::remove(); // this start is the one without a snapshot

    StallMeter stall;
    CounterWatcher watcher(settings.admin_url);
    ActionMeter meter(settings.admin_url, watcher, stall, settings.quiet);
    bool window_seen = false;
    QString window_class;
    // The parent reset the counters just before starting us.
    meter.begin(
        QStringLiteral("start:") + which, [&window_seen] { return window_seen; }, started, RequestCounts{});
    meter.mark_returned();

    const bool quit_normally = which == QLatin1String("warm");
    FirstWindowWatcher first_window(application.get(), [&](QWidget *widget, FirstWindowWatcher::Clock::time_point at) {
        window_seen = true;
        window_class = widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("?");
        meter.mark_ready(at);
        // Before the first window no event loop ran: the stall is measured from here on.
        stall.restart();
        QTimer::singleShot(0, application.get(), [&] {
            const ActionResult result = meter.finish(std::chrono::seconds(120));
            child_common::report(result, {{QStringLiteral("window"), window_class}});
            if (!quit_normally)
                std::_Exit(0); // tearing the session down is not part of a start
            QApplication::quit();
        });
    });

    MainController controller(application.get());
    const int status = controller.run();
    if (!window_seen)
        child_common::report_error(QStringLiteral("no window came up"));
    return status;
}
