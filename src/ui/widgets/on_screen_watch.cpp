/*
 * Turns show, hide, reparent, window-state and motion-setting changes into two signals about one
 * widget. The event filter and the motion service both lead to reconsider(), which compares the
 * fresh state with the cached flags, so a signal goes out only on a change. follow_window() keeps
 * the filter on the widget's current window too.
 */
#include "widgets/on_screen_watch.h"

#include "theme/motion.h"

#include <QEvent>
#include <QWidget>

OnScreenWatch::OnScreenWatch(QWidget *widget) : QObject(widget), m_widget(widget)
{
    m_widget->installEventFilter(this);
    follow_window();
    connect(theme::motion::motion_changed(), &theme::motion::MotionChanged::changed, this, &OnScreenWatch::reconsider);
    // No one can be connected yet, so an owner has to read the starting state through
    // may_animate().
    reconsider();
}

OnScreenWatch::~OnScreenWatch() = default;

bool OnScreenWatch::on_screen() const
{
    const QWidget *window = m_widget->window();
    return m_widget->isVisible() && window->isVisible() && !window->isMinimized();
}

bool OnScreenWatch::may_animate() const
{
    return on_screen() && theme::motion::animations_enabled();
}

void OnScreenWatch::follow_window()
{
    QWidget *window = m_widget->window();
    if (window == m_window)
        return;
    // A widget that is its own window must keep the filter the constructor gave it.
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window != m_widget)
        m_window->installEventFilter(this);
}

bool OnScreenWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_widget)
            follow_window();
        reconsider();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        reconsider();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OnScreenWatch::reconsider()
{
    const bool on_screen_now = on_screen();
    const bool may_animate_now = on_screen_now && theme::motion::animations_enabled();
    if (on_screen_now != m_on_screen) {
        m_on_screen = on_screen_now;
        Q_EMIT on_screen_changed(on_screen_now);
    }
    if (may_animate_now != m_may_animate) {
        m_may_animate = may_animate_now;
        Q_EMIT may_animate_changed(may_animate_now);
    }
}
