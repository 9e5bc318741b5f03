#include "app.h"

int main(int argc, char *argv[])
{
    auto application = app::create_app(argc, argv);
    return QApplication::exec();
}
