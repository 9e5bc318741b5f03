#pragma once

#include <QString>

class Md3LoadingButton;

// The busy state of a button whose click started background work: its loading state
// (disabled, a spinner in place of the label) plus the progress text ("Signing in…") as
// tool tip and accessible name, because the spinner alone tells a screen reader nothing.
namespace busy_button {

// Also updates the text of a button that is busy already (a language switch).
void set_busy(Md3LoadingButton *button, const QString &progress_text);
void set_idle(Md3LoadingButton *button);
// Busy with `progress_text`, or idle with the label `idle_text`: for a button whose state
// is set again when its work starts or ends and when the language changes.
void show(Md3LoadingButton *button, bool busy, const QString &progress_text, const QString &idle_text);

} // namespace busy_button
