#pragma once

#include "theme/theme.h"

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

// The pieces the sign-in and account dialogs share: the centred brand mark, the tall
// rounded fields, the error label and one style sheet for all of them, so the two
// dialogs look like one family.
namespace auth_form {

inline constexpr int DIALOG_WIDTH = 440;
inline constexpr int FIELD_HEIGHT = 44;
inline constexpr int LOGO_SIZE = 40;

// A row holding the 40 px logo between two equal stretches.
QHBoxLayout *make_brand_row();

// A centred heading (24 px) or subheading (12 px) label; object names "AuthTitle" /
// "AuthSubtitle" so the shared sheet reaches them.
QLabel *make_title(QWidget *parent);
QLabel *make_subtitle(QWidget *parent);

// A one-line field of fixed height 44 px ("AuthField"); `masked` hides the password.
QLineEdit *make_field(const QString &object_name, bool masked, QWidget *parent);

// The word-wrapped plain-text label that shows refusals and validation messages
// ("AuthError"), hidden at first.
QLabel *make_error_label(QWidget *parent);

// A 1 px rule ("AuthDivider").
QFrame *make_divider(QWidget *parent);

// The sheet of a dialog named `dialog_name`: its background and radius, title,
// subtitle, fields, error label and divider.
QString dialog_qss(const QString &dialog_name, const theme::Palette &c);

} // namespace auth_form
