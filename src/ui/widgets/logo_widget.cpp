/*
 * Draws the mark from vector shapes that scale with the side length given at construction.
 */
#include "widgets/logo_widget.h"

#include <QPainter>

LogoWidget::LogoWidget(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
}

LogoWidget::~LogoWidget() = default;

void LogoWidget::paintEvent(QPaintEvent *)
{
    const qreal s = m_size / 28.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4F, 0x72, 0xFF));
    p.drawRoundedRect(QRectF(0, 0, m_size, m_size), 8 * s, 8 * s);

    QPen line(QColor(0xFF, 0xFF, 0xFF));
    line.setWidthF(2.2 * s);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    const QPointF points[] = {{5.5 * s, 20 * s},  {9.5 * s, 12 * s},  {12.5 * s, 16 * s},
                              {15.5 * s, 10 * s}, {19.5 * s, 20 * s}, {22.5 * s, 14 * s}};
    p.drawPolyline(points, 6);
}
