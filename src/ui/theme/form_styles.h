#pragma once

#include "theme/theme.h"

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// Style fragments shared by the roadmap page and the item dialogs: pop-up menus, the
// dialog divider, field labels and the rounded input fields. Each builds rules for one
// selector from a palette, so the pieces look alike wherever they appear.
namespace form_styles {

// A pop-up menu: outlined, rounded, with padded rounded entries.
QString menu_qss(const theme::Palette &c);

// A 1 px horizontal rule in outline_variant (object name "Divider").
QFrame *make_divider(const theme::Palette &c, QWidget *parent = nullptr);

// A small medium-weight label in on_surface_variant above a field.
QLabel *make_field_label(const QString &text, const theme::Palette &c, int font_px = theme::TS_LABEL_MEDIUM,
                         QWidget *parent = nullptr);

// A text field (QLineEdit / QPlainTextEdit, named by `selector`, e.g. "QLineEdit#TitleField").
// Normal: 1.5px transparent border turning primary on focus. Error: 1.5px error border.
// `padding` defaults to 12px 14px; a one-line field of fixed height passes "0 14px" so
// descenders are not clipped.
QString field_qss(const QString &selector, const theme::Palette &c,
                  const QString &padding = QStringLiteral("12px 14px"));
QString field_error_qss(const QString &selector, const theme::Palette &c,
                        const QString &padding = QStringLiteral("12px 14px"));

} // namespace form_styles
