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
// and centres it there; until it is first shown, again on each move to another screen.
void open_fitted(QWidget *window, QSize wanted);
// The same, once, now.
void fit(QWidget *window, QSize wanted);

} // namespace screen_fit
