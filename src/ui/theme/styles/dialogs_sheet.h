#pragma once

#include <QString>

namespace theme {

// The dialogs' part of the application style sheet for a mode: the card the frameless
// dialogs draw, the shared form pieces (field labels, dividers, fields and their error
// state) and each dialog's own labels, addressed by object name, or by a dynamic property
// where a look follows a state (`[error="true"]`, re-polished when it changes).
QString dialogs_rules(bool is_dark);

} // namespace theme
