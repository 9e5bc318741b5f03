#pragma once

#include "theme/theme.h"

#include <QString>

namespace theme {

// The restore and import summary dialog's texts, and the sidebar's import button beside
// the new-topic button.
QString data_move_rules(const Palette &c);

} // namespace theme
