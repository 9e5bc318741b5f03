#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps top-level windows on the part of their screen that panels and docks leave free,
// so no button ends up below a laptop screen's bottom edge.
namespace screen_fit {

// `wanted` shrunk to fit `available`, never below `minimum` (the window's own floor wins:
// a window that cannot be smaller stays usable and the window manager places it).
QSize fitted_size(QSize wanted, QSize minimum, QSize available);

// `frame` moved (not resized) so as much of it as possible lies in `available`: its
// top-left corner is never pushed off the area.
QRect moved_within(QRect frame, QRect available);

// Resizes `window` to `wanted` or the available area of its screen, whichever is smaller,
// and centres it there.
void open_fitted(QWidget *window, QSize wanted);

// Moves `window` back inside its screen's available area each time it is shown (after
// the dialog has placed itself over its parent).
void keep_on_screen(QWidget *window);

} // namespace screen_fit
