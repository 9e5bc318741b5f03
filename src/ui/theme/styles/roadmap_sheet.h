#pragma once

#include "theme/theme.h"

#include <QString>

namespace theme {

// The roadmap page's part of the application style sheet: the items panel (header, filter
// chips, card list, empty state, add button), its item cards and the Edit / Delete menus
// of a card and of a topic row. A card's look follows its "done" property; only the
// progress bar, in the topic's own colour, keeps a sheet of its own.
QString roadmap_sheet(const Palette &c);

} // namespace theme
