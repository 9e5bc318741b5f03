#pragma once

#include "theme/theme.h"

#include <QString>

namespace theme {

// The pace's part of the application style sheet: the home page's Today and Activity
// cards, the offer to set a budget, the topic dialogs' budget row and the projection line
// of the topic header.
QString pace_sheet(const Palette &c);

} // namespace theme
