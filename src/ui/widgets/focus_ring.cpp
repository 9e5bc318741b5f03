/*
 * Strokes a rounded outline over a focused widget and leaves the painter's state as it found it,
 * so the caller can go on painting.
 */
#include "widgets/focus_ring.h"

#include "theme/theme.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace focus_ring {

void paint(QWidget *widget, QPainter &painter, double radius)
{
    if (!widget->hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme::color(theme::colors_for(theme::resolve_is_dark()).primary));
    pen.setWidth(WIDTH);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width, 1 px here, keeps the whole stroke inside the widget.
    const double inset = WIDTH / 2.0;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace focus_ring
