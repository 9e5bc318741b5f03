/*
 * Switches a loading button between busy, with the progress text as tooltip and accessible name,
 * and idle, with both texts cleared.
 */
#include "views/busy_button.h"

#include "views/buttons.h"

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

} // namespace busy_button
