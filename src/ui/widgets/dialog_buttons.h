#pragma once

#include <QString>

class Md3FilledButton;
class Md3TextButton;
class QDialogButtonBox;
class QWidget;

// The row that ends a form dialog: Cancel, then the button that confirms, at the trailing
// end (right in a left-to-right language). The order is the application style sheet's
// (`button-layout` on QDialogButtonBox), the same on every platform.
namespace dialog_buttons {

struct Row
{
    QDialogButtonBox *box;
    Md3TextButton *cancel;    // "CancelButton", reject role
    Md3FilledButton *confirm; // named by the caller, accept role, the dialog's default button
};

// The buttons have no text yet: the dialog sets and re-translates them, and connects
// their clicks.
Row make_row(const QString &confirm_name, QWidget *parent);

} // namespace dialog_buttons
