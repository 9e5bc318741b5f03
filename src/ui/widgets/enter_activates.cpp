#include "widgets/enter_activates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <utility>

namespace enter_activates {

namespace {

class EnterActivates final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Only the focused button itself: the event also passes the filter on its way up
        // to the dialog, and a menu's button opens its menu as it would on Space.
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

bool g_installed = false;

} // namespace

void install()
{
    if (std::exchange(g_installed, true))
        return;
    qApp->installEventFilter(new EnterActivates(qApp));
}

} // namespace enter_activates
