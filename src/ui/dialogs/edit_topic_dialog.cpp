#include "dialogs/edit_topic_dialog.h"

#include "dialogs/card_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

EditTopicDialog::EditTopicDialog(const Topic &topic, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditTopicDialog"));
    // The same frameless card, title bar and spacing as the New topic dialog.
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("EditTopicCard"));

    m_form = new TopicForm(card, topic.color, topic.category, true);
    m_form->name_edit()->setText(topic.name);
    m_form->description_edit()->setPlainText(topic.description);

    const card_dialog::TitledColumn column =
        card_dialog::titled_column(this, card, locale_service::tr(strings::DIALOG_EDIT_TOPIC_TITLE));
    m_title_bar = column.title_bar;

    // The fields scroll when the screen is too short for them; the buttons stay.
    const card_dialog::ScrollingBody body = card_dialog::scrolling_body(this, column.layout);
    QVBoxLayout *content = body.content;
    QVBoxLayout *footer = body.footer;

    m_form->add_fields(content);

    footer->addSpacing(16);
    footer->addWidget(m_form->divider());
    footer->addSpacing(16);

    const dialog_buttons::Row buttons =
        m_form->make_button_row(this, QStringLiteral("SaveButton"), strings::DIALOG_BTN_SAVE, card);
    m_cancel = buttons.cancel;
    m_save = buttons.confirm;
    connect(m_save, &QPushButton::clicked, this, &EditTopicDialog::confirm);
    footer->addWidget(buttons.box);

    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
    m_form->name_edit()->setFocus();
}

EditTopicDialog::~EditTopicDialog() = default;

void EditTopicDialog::retranslate()
{
    const QString title = locale_service::tr(strings::DIALOG_EDIT_TOPIC_TITLE);
    setWindowTitle(title);
    m_title_bar->_title_lbl->setText(title);
    m_form->retranslate();
}

void EditTopicDialog::confirm()
{
    if (!m_form->validate())
        return;
    Q_EMIT topic_updated(m_form->trimmed_name(), m_form->trimmed_description(), m_form->selected_color(),
                         m_form->category_slug());
    accept();
}

void EditTopicDialog::keyPressEvent(QKeyEvent *event)
{
    // As in the add dialog: Return from the name field (now in the description) confirms,
    // so a blank name shows its error instead of doing nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_form->description_edit()->hasFocus()) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}
