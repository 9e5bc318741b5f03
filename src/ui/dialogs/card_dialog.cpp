#include "dialogs/card_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QVBoxLayout>

namespace card_dialog {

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
