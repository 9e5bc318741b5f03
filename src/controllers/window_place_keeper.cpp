/*
 * Saves a window's geometry to the preferences when it is hidden and puts it back on request. An
 * event filter installed by the constructor sees the hide and calls store(); restore() reads the
 * same four fields and passes them through fit_to_screens(), since the screens may have changed in
 * between. The tray notice is separate from this and depends on a preference of its own.
 */
#include "window_place_keeper.h"

#include "prefs.h"
#include "prefs_keys.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

namespace {

QList<QRect> available_screens()
{
    QList<QRect> out;
    // The available geometry leaves out the space taken by taskbars and docks, where the system
    // reports it.
    for (const QScreen *screen : QGuiApplication::screens())
        out.append(screen->availableGeometry());
    return out;
}

} // namespace

WindowPlaceKeeper::WindowPlaceKeeper(QWidget *window, Notice notice, QObject *parent)
    : QObject(parent), m_window(window), m_notice(std::move(notice))
{
    window->installEventFilter(this);
}

WindowPlaceKeeper::~WindowPlaceKeeper() = default;

QRect WindowPlaceKeeper::fit_to_screens(const QRect &wanted, const QList<QRect> &available)
{
    if (available.isEmpty() || wanted.isEmpty())
        return wanted;
    QRect screen = available.first();
    qint64 best = 0;
    for (const QRect &candidate : available) {
        const QRect shared = candidate.intersected(wanted);
        // Widened to 64 bits before multiplying, so a large area cannot overflow. Rectangles that
        // do not meet give an area of 0, and on a tie the earlier screen wins.
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > best) {
            best = area;
            screen = candidate;
        }
    }
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(screen.size()));
    if (best == 0) {
        fitted.moveCenter(screen.center());
        return fitted;
    }
    // Wholly on that screen: the title bar within reach, no edge off it.
    fitted.moveLeft(qBound(screen.left(), fitted.left(), screen.right() - fitted.width() + 1));
    // QRect::bottom() is top + height - 1, hence the + 1: on a screen from 0 to 1079, a window 800
    // high starts at 280 at the lowest. The size was bounded to the screen above, so the upper
    // limit cannot fall below the lower one.
    fitted.moveTop(qBound(screen.top(), fitted.top(), screen.bottom() - fitted.height() + 1));
    return fitted;
}

void WindowPlaceKeeper::restore()
{
    if (!m_window)
        return;
    const QJsonObject stored = prefs::get(prefs::WINDOW_PLACE);
    const QRect wanted(stored.value(QStringLiteral("x")).toInt(), stored.value(QStringLiteral("y")).toInt(),
                       stored.value(QStringLiteral("width")).toInt(), stored.value(QStringLiteral("height")).toInt());
    // Missing fields read as 0, so with nothing stored the rectangle is empty and the window stays
    // as it is.
    if (wanted.isEmpty())
        return;
    const QRect fitted = fit_to_screens(wanted, available_screens());
    // The stored place is the window's inside (geometry, not its frame), as it is given back.
    m_window->setGeometry(QRect(fitted.topLeft(), fitted.size().expandedTo(m_window->minimumSize())));
}

void WindowPlaceKeeper::closed_to_tray()
{
    if (!prefs::get(prefs::TRAY_NOTICE_SHOWN).isEmpty())
        return;
    prefs::set(prefs::TRAY_NOTICE_SHOWN, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (m_notice)
        m_notice();
}

void WindowPlaceKeeper::store()
{
    // A maximized or full-screen window comes back at the size it had before.
    const QRect place =
        m_window->isMaximized() || m_window->isFullScreen() ? m_window->normalGeometry() : m_window->geometry();
    // The last good place is kept rather than overwritten with one that restore() would ignore.
    if (place.isEmpty())
        return;
    prefs::set(prefs::WINDOW_PLACE, QJsonObject{{QStringLiteral("x"), place.x()},
                                                {QStringLiteral("y"), place.y()},
                                                {QStringLiteral("width"), place.width()},
                                                {QStringLiteral("height"), place.height()}});
}

bool WindowPlaceKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Hide && !m_window->isMinimized())
        store();
    // The hide is only observed: passing it on lets the window handle it as usual.
    return QObject::eventFilter(watched, event);
}
