/*
 * Keeps one process-wide flag for whether animations may run, announces its changes through a
 * single signal object and, on Linux and FreeBSD, feeds it from the desktop portal.
 */
#include "theme/motion.h"

#include "log.h"
#include "theme/portal_appearance.h"

#include <QApplication>
#include <QPointer>

namespace theme::motion {

namespace {

bool &enabled_now()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

MotionChanged *motion_changed()
{
    // Never deleted, so late disconnects at exit are safe.
    static MotionChanged *instance = new MotionChanged;
    return instance;
}

bool animations_enabled()
{
    return enabled_now();
}

void set_animations_enabled(bool enabled)
{
    if (enabled_now() == enabled)
        return;
    // Stored before the signal goes out, so a slot that asks animations_enabled() already gets the
    // new answer.
    enabled_now() = enabled;
    Q_EMIT motion_changed()->changed(enabled);
}

void follow_desktop(QApplication &app)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // Turns null when the application deletes its child, so a later QApplication can follow again.
    static QPointer<QObject> following;
    if (following)
        return;
    following = new QObject(&app);
    if (!portal_appearance::follow_animations(following, [](bool enabled) { set_animations_enabled(enabled); }))
        qCInfo(lc_ui) << "no session bus: animations run whatever the desktop prefers";
#else
    Q_UNUSED(app);
#endif
}

} // namespace theme::motion
