/*
 * Sizes and centres a window within the free area of its screen. open_fitted() fits at once, then
 * leaves a filter that fits again on screen changes and deletes itself at the first show. fit()
 * does the work through two pure helpers, one for the size and one for the position.
 */
#include "widgets/screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace screen_fit {

namespace {

QRect available_of(const QWidget *window)
{
    const QScreen *screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Until the window first shows, a move to another screen fits it to that screen.
class FitUntilShown final : public QObject
{
public:
    FitUntilShown(QWidget *window, QSize wanted) : QObject(window), m_wanted(wanted) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ScreenChangeInternal)
            fit(static_cast<QWidget *>(watched), m_wanted);
        else if (event->type() == QEvent::Show)
            deleteLater();
        return QObject::eventFilter(watched, event);
    }

private:
    QSize m_wanted;
};

} // namespace

void fit(QWidget *window, QSize wanted)
{
    const QRect available = available_of(window);
    if (!available.isValid()) {
        window->resize(wanted);
        return;
    }
    const QSize size = fitted_size(wanted, window->minimumSize(), available.size());
    window->resize(size);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    window->move(moved_within(frame, available).topLeft());
}

QSize fitted_size(QSize wanted, QSize minimum, QSize available)
{
    // The minimum comes last and so wins: 1200 wanted, 1000 available and a minimum of 1100 give
    // 1100.
    return wanted.boundedTo(available).expandedTo(minimum);
}

QRect moved_within(QRect frame, QRect available)
{
    // Left and top are corrected last: a frame 1100 wide on an area 0 to 999 first moves to −100,
    // then back to 0.
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    return frame;
}

void open_fitted(QWidget *window, QSize wanted)
{
    fit(window, wanted);
    window->installEventFilter(new FitUntilShown(window, wanted));
}

} // namespace screen_fit
