#pragma once

#include "theme/theme.h"

#include <QString>

namespace theme {

// Review's part of the application style sheet: the home page's line of steps due today
// and the review screen.
QString review_sheet(const Palette &c);

} // namespace theme
