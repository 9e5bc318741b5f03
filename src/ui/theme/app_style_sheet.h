#pragma once

#include <QString>

namespace theme {

// The one style sheet the application carries in a mode: the stock widgets' rules, then
// our own widgets' rules, addressed by class or object name and, where a widget's look
// follows its state, by a dynamic property (the widget re-polishes itself when it
// changes). apply_theme sets it once per theme change; a widget keeps a sheet of its own
// only for what this one cannot express (a per-topic colour, a look frozen when shown).
QString app_style_sheet(bool is_dark);

} // namespace theme
