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

class KeepOnScreen final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            const QRect available = available_of(window);
            if (available.isValid()) {
                const QRect frame = window->frameGeometry();
                const QRect target = moved_within(frame, available);
                if (target.topLeft() != frame.topLeft())
                    window->move(window->pos() + (target.topLeft() - frame.topLeft()));
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QSize fitted_size(QSize wanted, QSize minimum, QSize available)
{
    return wanted.boundedTo(available).expandedTo(minimum);
}

QRect moved_within(QRect frame, QRect available)
{
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    return frame;
}

void open_fitted(QWidget *window, QSize wanted)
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

void keep_on_screen(QWidget *window)
{
    window->installEventFilter(new KeepOnScreen(window));
}

} // namespace screen_fit
