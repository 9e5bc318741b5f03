#pragma once

#include "theme/theme.h"

#include <QString>

namespace theme {

// The main window's part of the application style sheet: the window frame and its app
// bar, the banners, the topic list, the home grid, the spotlight and the traffic-light
// controls (the roadmap page has roadmap_sheet). Rules are addressed by class or object name,
// and by a dynamic property where a widget's look follows its state.
QString views_sheet(const Palette &c);

} // namespace theme
