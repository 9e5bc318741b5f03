/*
 * Filters the application's events for the first exposed window that is not a popup or tooltip,
 * and hands its widget to the callback once.
 */
#include "first_window.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

FirstWindowWatcher::FirstWindowWatcher(QObject *application, Callback callback)
    : QObject(application), m_callback(std::move(callback))
{
    application->installEventFilter(this);
}

bool FirstWindowWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (m_seen || event->type() != QEvent::Expose || !watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    const Qt::WindowType type = window->type();
    if (!window->isTopLevel() || !window->isExposed() || type == Qt::Popup || type == Qt::ToolTip)
        return false;
    // Set before the timer fires, so a second window exposed meanwhile is not reported.
    m_seen = true;
    QPointer<QWindow> guard(window);
    // The window may be gone by the time the timer fires; the guard is then null and the callback
    // gets no widget.
    QTimer::singleShot(0, this, [this, guard] {
        const Clock::time_point painted = Clock::now();
        QWidget *owner = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (guard && widget->windowHandle() == guard.data())
                owner = widget;
        }
        m_callback(owner, painted);
    });
    return false;
}
