/*
 * Applies or clears the loading state of a button together with its tool tip and accessible name.
 */
#include "widgets/busy_button.h"

#include "widgets/buttons.h"

namespace busy_button {

void set_busy(Md3LoadingButton *button, const QString &progress_text)
{
    button->set_loading(true);
    button->setToolTip(progress_text);
    button->setAccessibleName(progress_text);
}

void set_idle(Md3LoadingButton *button)
{
    button->set_loading(false);
    button->setToolTip(QString());
    button->setAccessibleName(QString());
}

void show(Md3LoadingButton *button, bool busy, const QString &progress_text, const QString &idle_text)
{
    if (busy) {
        set_busy(button, progress_text);
        return;
    }
    // Must precede setText: leaving the loading state restores the label saved when it began,
    // which may be in the previous language.
    set_idle(button);
    button->setText(idle_text);
}

} // namespace busy_button
