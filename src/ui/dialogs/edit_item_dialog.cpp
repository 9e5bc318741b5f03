/*
 * Opens the shared item form filled from an existing item and sends the edits out by signal. The
 * minutes row goes in before finish_layout, which ends the construction.
 */
#include "dialogs/edit_item_dialog.h"

#include "string_keys.h"
#include "widgets/minutes_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

EditItemDialog::EditItemDialog(const RoadmapItem &item, QWidget *parent)
    : ItemFormDialog(strings::DIALOG_EDIT_ITEM_TITLE, "EditItemCard", strings::DIALOG_BTN_SAVE, parent)
{
    title_field()->setText(item.title);
    notes_field()->setPlainText(item.body);
    // The stepper keeps the value inside its range: 2000 minutes open (and save) as 1440.
    minutes_stepper()->setValue(item.estimated_minutes);

    content_layout()->addWidget(make_label(strings::DIALOG_ITEM_TIME_LABEL));
    content_layout()->addWidget(minutes_stepper(), 0, Qt::AlignLeft);

    finish_layout();
}

EditItemDialog::~EditItemDialog() = default;

void EditItemDialog::emit_confirmed(const QString &title, const QString &body)
{
    // Minutes come from the stepper, not the item, so the value sent is within its range.
    Q_EMIT item_updated(title, body, minutes_stepper()->value());
}
