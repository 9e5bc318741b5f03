// The floor for the start-up measurement (bench/startup.sh): an empty Qt Widgets window
// on the same machine, with the same first-window probe as the application. It links
// Qt Widgets and nothing of ours beyond the probe, so it shows what any Qt Widgets
// program costs before doing anything of its own.
#include "startup_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    startup_probe::install_if_requested(application);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
