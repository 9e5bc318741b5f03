/*
 * Extends the shared item form with what a new roadmap item needs beyond title and body: a default
 * number of minutes and a stepper for its order. The constructor places both steppers side by side
 * in the form's content column. On confirmation emit_confirmed joins the title and body it is
 * handed with the two stepper values and sends them out in a single item_created signal.
 */
#include "dialogs/add_item_dialog.h"

#include "string_keys.h"
#include "widgets/minutes_field.h"
#include "widgets/stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

AddItemDialog::AddItemDialog(int proposed_order, QWidget *parent)
    : ItemFormDialog(strings::DIALOG_ADD_ITEM_TITLE, "AddItemCard", strings::DIALOG_BTN_ADD, parent)
{
    register_text(title_field(), strings::DIALOG_ITEM_TITLE_FIELD_HINT, TextKind::Placeholder);
    minutes_stepper()->setValue(DEFAULT_MINUTES);

    m_order = new AppleStepper(title_field()->parentWidget());
    m_order->setObjectName(QStringLiteral("OrderStepper"));
    m_order->setRange(ORDER_MIN, ORDER_MAX);
    // Set after the range, so the proposed order is taken against the limits 1 to 9999.
    m_order->setValue(proposed_order);
    register_text(m_order, strings::DIALOG_ADD_ITEM_ORDER_LABEL, TextKind::Name);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto *minutes_column = new QVBoxLayout;
    minutes_column->setSpacing(6);
    minutes_column->addWidget(make_label(strings::DIALOG_ITEM_TIME_LABEL));
    minutes_column->addWidget(minutes_stepper());
    auto *order_column = new QVBoxLayout;
    order_column->setSpacing(6);
    order_column->addWidget(make_label(strings::DIALOG_ADD_ITEM_ORDER_LABEL));
    order_column->addWidget(m_order);
    row->addLayout(minutes_column);
    row->addLayout(order_column);
    // The trailing stretch takes the spare width, keeping both columns together at the leading
    // edge.
    row->addStretch();
    content_layout()->addLayout(row);

    finish_layout();
}

AddItemDialog::~AddItemDialog() = default;

void AddItemDialog::emit_confirmed(const QString &title, const QString &body)
{
    Q_EMIT item_created(title, body, minutes_stepper()->value(), m_order->value());
}
