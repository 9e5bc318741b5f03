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

    auto *card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 24);
    card_layout->setSpacing(0);
    m_title_bar = new DialogTitleBar(locale_service::tr(strings::DIALOG_EDIT_TOPIC_TITLE), card);
    connect(m_title_bar, &DialogTitleBar::close_clicked, this, &QDialog::reject);
    card_layout->addWidget(m_title_bar);
    card_layout->addWidget(m_form->divider());

    // The fields scroll when the screen is too short for them; the buttons stay.
    auto *fields = new QWidget;
    auto *content = new QVBoxLayout(fields);
    content->setContentsMargins(24, 20, 24, 8); // the gap the footer's first spacing had
    content->setSpacing(8);
    card_layout->addWidget(card_dialog::scroll_within_screen(this, fields), 1);
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(24, 0, 24, 0);
    footer->setSpacing(8);
    card_layout->addLayout(footer);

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
