#pragma once

#include <QString>

class QDialog;
class QFrame;

// The frameless dialogs draw themselves as one rounded card: the window is modal, of a
// fixed width and clear around the card, which fills it edge to edge.
namespace card_dialog {

// Makes `dialog` such a window and gives it its card, named `card_name`; the caller lays
// out the card's content. The application sheet draws both (card_window, dialog_card).
QFrame *make_card(QDialog *dialog, int width, const QString &card_name);

} // namespace card_dialog
