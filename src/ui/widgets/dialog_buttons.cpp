#include "widgets/dialog_buttons.h"

#include "widgets/buttons.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QStyle>

namespace dialog_buttons {

Row make_row(const QString &confirm_name, QWidget *parent)
{
    auto *box = new QDialogButtonBox(Qt::Horizontal, parent);
    box->setObjectName(QStringLiteral("DialogButtons"));
    // Where the platform shows icons on a button box's buttons, QPushButton::sizeHint keeps
    // room for one beside the text, icon or not: the icon's width plus 4 px. Ours never
    // show one: the icon is made 0 wide, and the application sheet takes the 4 px off the
    // padding in a box marked "icon_room" (before its buttons take their style), so they
    // are as wide as anywhere else.
    const bool icon_room = box->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons);
    box->setProperty("icon_room", icon_room);
    auto *cancel = new Md3TextButton(QString(), box);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *confirm = new Md3FilledButton(QString(), box);
    confirm->setObjectName(confirm_name);
    confirm->setDefault(true);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    box->addButton(confirm, QDialogButtonBox::AcceptRole);
    if (icon_room) {
        for (QPushButton *button : {static_cast<QPushButton *>(cancel), static_cast<QPushButton *>(confirm)})
            button->setIconSize(QSize(0, 0));
    }
    box->layout()->setSpacing(8);
    return {box, cancel, confirm};
}

} // namespace dialog_buttons
