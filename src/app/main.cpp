#include "app.h"
#include "main_controller.h"
#include "startup_probe.h"

int main(int argc, char *argv[])
{
    auto application = app::create_app(argc, argv);
    // Only the start-up benchmark sets its variable; otherwise this does nothing.
    startup_probe::install_if_requested(*application);
    // Declared after the application so that it (and the window it owns) goes first.
    MainController controller(application.get());
    return controller.run();
}
