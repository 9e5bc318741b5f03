#pragma once

class QObject;

// Return and Enter press the button that has the keyboard focus, wherever it is: in a
// dialog (where Qt would press the dialog's default button instead when the focused one
// is not "auto default", so Tab to Delete then Enter would cancel) and in the main
// window (where Qt presses nothing). Elsewhere the keys go on as before: a field still
// gets them, and a dialog's default button still answers them from a field.
namespace enter_activates {

// Installs the rule on the application once; later calls do nothing.
void install();

} // namespace enter_activates
