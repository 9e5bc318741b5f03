#include "app.h"
#include "app_version.h"
#include "import_arguments.h"
#include "import_preview_command.h"
#include "local_backend_starter.h"
#include "log.h"
#include "main_controller.h"
#include "resources.h"
#include "scheduling/reminder_scheduler.h"
#include "single_instance.h"
#include "startup_probe.h"
#include "termination_signals.h"
#include "views/main_window.h"

#include <QDir>

int main(int argc, char *argv[])
{
    // A command for scripts: it needs no window, no backend and no other instance.
    if (const std::optional<int> status = import_preview_command::run_if_asked(argc, argv))
        return *status;
    auto application = app::create_app(argc, argv);
    termination_signals::quit_on_termination(*application);
    // Started at login (the autostart entry): the window waits in the tray.
    const QStringList arguments = QCoreApplication::arguments();
    const bool hidden = arguments.contains(QStringLiteral("--hidden")) || arguments.contains(QStringLiteral("--tray"));

    // Files opened with the program: its import preview, in this start or the running one.
    const std::optional<QStringList> imports = import_arguments::files(arguments, QDir::currentPath());

    // One program per user: the session file and the local backend have one driver.
    SingleInstance instance;
    if (!instance.claim()) {
        if (imports)
            return instance.hand_over_import(*imports) ? 0 : 1;
        return instance.hand_over(hidden ? SingleInstance::STAY_HIDDEN : SingleInstance::RAISE) ? 0 : 1;
    }
    // The lines of standard error also go to a file a user can send with a bug report;
    // only the running program writes it. Declared before the backend and the controller,
    // so it keeps their last lines.
    const logging::FileLog file_log(logging::log_dir());
    qCInfo(lc_ui, "Trailwright %s started", app_version::TEXT);

    // Only the start-up benchmark and the package test set its variable; otherwise this
    // does nothing. The details say which shipped files this start found.
    startup_probe::install_if_requested(*application, [] {
        return QStringLiteral("locales: %1\nicons: %2\nlocal backend: %3\n")
            .arg(resources::locales_dir(), resources::icons_dir(), resources::shipped_localbase_dir())
            .toUtf8();
    });
    // Declared before the controller so that it stops the backend after everything else.
    LocalBackendStarter backend(local_backend::shipped_setup());
    switch (backend.run()) {
    case LocalBackendStarter::Outcome::Ready:
        break;
    case LocalBackendStarter::Outcome::Failed:
        return 1;
    case LocalBackendStarter::Outcome::Quit:
        return 0; // after `backend` has stopped what its start brought up
    }
    if (hidden) // the machine was off: the reminder that matters now, not all it missed
        reminder_scheduler::catch_up_once();

    // Declared after the application so that it (and the window it owns) goes first.
    MainController controller(application.get());
    controller.set_start_hidden(hidden);
    QObject::connect(&instance, &SingleInstance::raise_requested, &controller, [&controller] {
        app::bring_to_front(controller.session_store() ? controller.window() : nullptr);
    });
    QObject::connect(&instance, &SingleInstance::import_requested, &controller,
                     [&controller](const QStringList &paths) {
                         app::bring_to_front(controller.session_store() ? controller.window() : nullptr);
                         controller.import_checklists(paths);
                     });
    if (imports)
        controller.import_checklists(*imports);
    return controller.run();
}
