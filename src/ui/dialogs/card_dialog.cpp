#include "dialogs/card_dialog.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

namespace card_dialog {

namespace {

// Follows the dialog's layout: whenever it is shown or its content changes, the minimum
// height becomes the height its layout asks for at the dialog's width.
class HeightForWidth final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
            auto *dialog = static_cast<QDialog *>(watched);
            if (QLayout *layout = dialog->layout(); layout && layout->hasHeightForWidth()) {
                const int needed = layout->totalHeightForWidth(dialog->width());
                if (dialog->minimumHeight() != needed)
                    dialog->setMinimumHeight(needed);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keep_height_for_width(QDialog *dialog)
{
    dialog->installEventFilter(new HeightForWidth(dialog));
}

QFrame *make_card(QDialog *dialog, int width, const QString &card_name)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setAttribute(Qt::WA_TranslucentBackground, true);
    dialog->setModal(true);
    // The application sheet makes such a window clear and gives the card its colour and
    // rounded corners.
    dialog->setProperty("card_window", true);
    dialog->setFixedWidth(width);

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *card = new QFrame(dialog);
    card->setObjectName(card_name);
    card->setProperty("dialog_card", true);
    outer->addWidget(card);
    return card;
}

} // namespace card_dialog
