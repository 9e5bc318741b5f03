/*
 * Measures a scripted session inside the application's own controller. The script is plugged in as
 * the controller's sign-in gate and event loop, and the controller's status becomes the exit
 * status of the process.
 */
#include "actions_child.h"

#include "action_meter.h"
#include "action_script.h"
#include "backend_counter.h"
#include "child_common.h"
#include "stall_meter.h"

#include "app.h"
#include "main_controller.h"

#include <QSet>

#include <cstdlib>

int run_actions_child(int &argc, char **argv)
{
    const child_common::Settings settings = child_common::from_environment();
    auto application = app::create_app(argc, argv);
    child_common::trust_test_certificate(settings);

    QSet<QString> wanted;
    for (const QString &name :
         qEnvironmentVariable(child_common::ENV_ACTIONS).split(QLatin1Char(','), Qt::SkipEmptyParts))
        wanted.insert(name.trimmed());

    // The meter is given the watcher and the stall meter, and the script is given the meter, so
    // this order matters.
    StallMeter stall;
    CounterWatcher watcher(settings.admin_url);
    ActionMeter meter(settings.admin_url, watcher, stall, settings.quiet);
    MainController controller(application.get());
    ActionScript script(controller, settings, wanted, meter);
    controller.set_sign_in_gate([&script] { return script.gate(); });
    controller.set_event_loop([&script] { return script.run(); });
    const int status = controller.run();
    // Tearing the session down is not measured, and the parent has every line.
    std::_Exit(status);
}
