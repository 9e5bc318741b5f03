#include "app.h"
#include "controllers/main_controller.h"

int main(int argc, char *argv[])
{
    auto application = app::create_app(argc, argv);
    // Declared after the application so that it (and the window it owns) goes first.
    MainController controller(application.get());
    return controller.run();
}
