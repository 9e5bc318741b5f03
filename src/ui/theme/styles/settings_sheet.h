#pragma once

#include <QString>

namespace theme {

// The settings dialog's part of the application style sheet for a mode: the title bar the
// frameless dialogs share, the settings card's rule, segmented control and pages, their
// headings, labels and notes (by their "settings_label" property), the theme choices,
// the weekday buttons and the rounded date and language fields.
QString settings_rules(bool is_dark);

} // namespace theme
