/*
 * Puts a yes-or-no question in a modal card and turns the way it closes into a bool. The
 * constructor works from the outside in: card, titled column, padded content, then question and
 * button row. The buttons only accept or reject the dialog, so ask has nothing to read but the
 * result of exec.
 */
#include "dialogs/confirm_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/form_styles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const QString &title, const QString &text, const QString &confirm_label, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmDialog"));
    setWindowTitle(title);
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("ConfirmCard"));

    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, title);
    auto *card_layout = column.layout;

    QVBoxLayout *content = card_dialog::padded_content(card_layout, 20);

    m_text = new QLabel(text, card);
    m_text->setObjectName(QStringLiteral("ConfirmText"));
    m_text->setTextFormat(Qt::PlainText); // the question carries a topic's or an item's name
    m_text->setWordWrap(true);
    content->addWidget(m_text);

    const dialog_buttons::Row row = dialog_buttons::make_row(QStringLiteral("ConfirmButton"), card);
    m_cancel = row.cancel;
    m_confirm = row.confirm;
    m_cancel->setText(locale_service::tr(strings::DIALOG_BTN_CANCEL));
    m_confirm->setText(confirm_label);
    m_confirm->setProperty("destructive", true);
    // The button took its style when it was made; the property's rule needs a new polish.
    theme::repolish(m_confirm);
    // A push button in a dialog is auto-default unless told otherwise, and would take over the
    // default role from Cancel on gaining focus.
    m_confirm->setDefault(false);
    m_confirm->setAutoDefault(false);
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    content->addWidget(row.box);
    card_dialog::keep_height_for_width(this);
    m_cancel->setFocus();
}

ConfirmDialog::~ConfirmDialog() = default;

// The dialog lives on the stack while exec runs its own event loop, so other events still arrive
// during the wait. Cancel, Escape and the title bar's close button all give false.
bool ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text, const QString &confirm_label)
{
    ConfirmDialog dialog(title, text, confirm_label, parent);
    return dialog.exec() == QDialog::Accepted;
}
