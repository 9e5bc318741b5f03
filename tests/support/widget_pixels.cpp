/*
 * Renders widgets into images and looks for colours in them.
 */
#include "widget_pixels.h"

#include <QPixmap>
#include <QWidget>

namespace testsupport {

QImage paint_alone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the transparent fill behind the widget.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage grab_argb(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool has_colour(const QImage &image, const QColor &colour)
{
    // rgb() leaves alpha out, so a translucent pixel matches if its red, green and blue agree.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace testsupport
