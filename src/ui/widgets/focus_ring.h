#pragma once

class QPainter;
class QWidget;

// The ring that shows which card or row has the keyboard focus: 2 px in the theme's
// primary colour just inside the widget's edge, painted over what the style sheet drew
// (a style-sheet border would shift the content by its width).
namespace focus_ring {

constexpr int WIDTH = 2;

// Paints the ring while `widget` has the focus; `radius` follows the widget's own corners.
void paint(QWidget *widget, QPainter &painter, double radius);

} // namespace focus_ring
