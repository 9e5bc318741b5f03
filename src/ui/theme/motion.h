#pragma once

#include <QObject>

class QApplication;

// Whether animations may run at all. The desktop can ask for none (on Linux the portal's
// org.gnome.desktop.interface enable-animations, which GNOME's "Reduce animation" and
// other desktops' equivalents set); an animated widget then shows its resting picture.
namespace theme::motion {

class MotionChanged final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed(bool enabled);
};

// Tells every change of animations_enabled(); lives for the whole process.
MotionChanged *motion_changed();

// True until the desktop says otherwise.
bool animations_enabled();
// Changes the answer and tells motion_changed() when it differs.
void set_animations_enabled(bool enabled);

// Follows the desktop's choice from now on (once per application); the first answer comes
// without start-up waiting for it.
void follow_desktop(QApplication &app);

} // namespace theme::motion
