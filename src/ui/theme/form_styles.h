#pragma once

#include "theme/theme.h"

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// Pieces the dialogs share: the divider and the field labels, whose look is in the
// application style sheet, so they look alike wherever they appear.
namespace form_styles {

// A 1 px horizontal rule in outline_variant (object name "Divider", styled by the
// application sheet).
QFrame *make_divider(QWidget *parent = nullptr);

// A small medium-weight label in on_surface_variant above a field (object name
// "FieldLabel", styled by the application sheet).
QLabel *make_field_label(const QString &text, QWidget *parent = nullptr);

} // namespace form_styles
