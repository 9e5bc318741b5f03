#pragma once

#include <QString>

class DialogTitleBar;
class QDialog;
class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frameless dialogs draw themselves as one rounded card: the window is modal, of a
// fixed width and clear around the card, which fills it edge to edge.
namespace card_dialog {

// Makes `dialog` such a window and gives it its card, named `card_name`; the caller lays
// out the card's content. The application sheet draws both (card_window, dialog_card).
QFrame *make_card(QDialog *dialog, int width, const QString &card_name);

// The card's column as every card dialog starts it: a title bar whose close button
// rejects `dialog`, then a divider; `bottom_margin` lies under whatever the caller adds.
struct TitledColumn
{
    QVBoxLayout *layout;
    DialogTitleBar *title_bar;
};
TitledColumn titled_column(QDialog *dialog, QFrame *card, const QString &title, int bottom_margin = 24);

// Below a titled column, for content that does not scroll: a layout with the card's side
// padding, added to `column` with `stretch`.
QVBoxLayout *padded_content(QVBoxLayout *column, int spacing, int stretch = 0);

// Below a titled column: `content` in a scroll area that keeps `dialog` within its screen
// (scroll_within_screen), and a `footer` for the buttons that stays put.
struct ScrollingBody
{
    QVBoxLayout *content;
    QVBoxLayout *footer;
};
ScrollingBody scrolling_body(QDialog *dialog, QVBoxLayout *column);

// Keeps `dialog` at least as tall as its content needs at its fixed width: texts that
// wrap (a long translation, a question naming a long title) take the lines they need
// instead of the layout squeezing its fields over each other.
void keep_height_for_width(QDialog *dialog);

// Puts `content` (what lies between a card's title and its buttons) in a scroll area,
// returned for the caller to lay out, and keeps `dialog` as tall as its content needs at
// its width but never taller than the available height of its screen: the content
// shows whole while there is room and scrolls when there is not. In place of
// keep_height_for_width.
QScrollArea *scroll_within_screen(QDialog *dialog, QWidget *content);

} // namespace card_dialog
