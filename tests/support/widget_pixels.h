#pragma once

#include <QColor>
#include <QImage>

class QWidget;

namespace testsupport {

// What the widget itself paints (children included) over transparent pixels, as
// ARGB32: translucent drawing keeps its alpha. grab() would first fill the window
// colour behind a widget rendered on its own.
QImage paint_alone(QWidget *widget);

// grab() as ARGB32, for colour checks where the background matters.
QImage grab_argb(QWidget *widget);

// Whether any pixel has exactly the colour (text and glyph stems are drawn in it).
bool has_colour(const QImage &image, const QColor &colour);

} // namespace testsupport
