/*
 * Builds the card for a new topic and turns a confirmed form into one topic_created signal.
 * TopicForm holds the name, description, colour and category, and the dialog puts the title bar,
 * the AI toggle and the buttons around it. The create button and the Return handling both end in
 * confirm, which validates, emits and accepts in that order. Visible texts go through retranslate,
 * run once when everything is built and again on every language change.
 */
#include "dialogs/add_topic_dialog.h"

#include "dialogs/card_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/toggles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

AddTopicDialog::AddTopicDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddTopicDialog"));
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("AddTopicCard"));

    // The form comes first because the rest of the constructor leans on it for fields, texts,
    // divider and buttons. It starts on the first preset colour.
    m_form =
        new TopicForm(card, QString::fromLatin1(topic_form::COLOR_PRESETS().constFirst().color), std::nullopt, true);

    const card_dialog::TitledColumn column =
        card_dialog::titled_column(this, card, locale_service::tr(strings::DIALOG_ADD_TOPIC_TITLE));
    m_title_bar = column.title_bar;

    // The fields scroll when the screen is too short for them; the buttons stay.
    const card_dialog::ScrollingBody body = card_dialog::scrolling_body(this, column.layout);
    QVBoxLayout *content = body.content;
    QVBoxLayout *footer = body.footer;

    m_form->add_fields(content);
    content->addSpacing(16);
    auto *ai_row = new QHBoxLayout;
    ai_row->setSpacing(12);
    auto *ai_text = new QVBoxLayout;
    ai_text->setSpacing(2);
    m_ai_label = new QLabel(card);
    m_ai_label->setObjectName(QStringLiteral("AiLabel"));
    m_ai_label->setTextFormat(Qt::PlainText);
    m_ai_desc = new QLabel(card);
    m_ai_desc->setObjectName(QStringLiteral("AiDescription"));
    m_ai_desc->setTextFormat(Qt::PlainText);
    m_ai_desc->setWordWrap(true);
    m_form->register_text(strings::DIALOG_ADD_TOPIC_AI_LABEL, [this](const QString &t) { m_ai_label->setText(t); });
    m_form->register_text(strings::DIALOG_ADD_TOPIC_AI_DESC, [this](const QString &t) { m_ai_desc->setText(t); });
    ai_text->addWidget(m_ai_label);
    ai_text->addWidget(m_ai_desc);
    // The text column takes all spare width, so a long description wraps while the toggle keeps
    // its own size at the top, level with the label.
    ai_row->addLayout(ai_text, 1);
    m_ai_toggle = new AppleToggle(false, card);
    m_ai_toggle->setObjectName(QStringLiteral("AiToggle"));
    // The toggle is given the label's text as its accessible name too, so a screen reader can say
    // what it switches.
    m_form->register_text(strings::DIALOG_ADD_TOPIC_AI_LABEL,
                          [this](const QString &t) { m_ai_toggle->setAccessibleName(t); });
    ai_row->addWidget(m_ai_toggle, 0, Qt::AlignTop);
    content->addLayout(ai_row);

    footer->addSpacing(8);
    footer->addWidget(m_form->divider());
    footer->addSpacing(16);

    const dialog_buttons::Row buttons =
        m_form->make_button_row(this, QStringLiteral("CreateButton"), strings::DIALOG_BTN_CREATE, card);
    m_cancel = buttons.cancel;
    m_create = buttons.confirm;
    connect(m_create, &QPushButton::clicked, this, &AddTopicDialog::confirm);
    footer->addWidget(buttons.box);

    // Must follow the creation of the title bar and the form, since retranslate uses both.
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
    m_form->name_edit()->setFocus();
}

AddTopicDialog::~AddTopicDialog() = default;

void AddTopicDialog::retranslate()
{
    const QString title = locale_service::tr(strings::DIALOG_ADD_TOPIC_TITLE);
    setWindowTitle(title);
    m_title_bar->_title_lbl->setText(title);
    m_form->retranslate();
}

void AddTopicDialog::confirm()
{
    // A form that does not validate leaves the dialog open and emits nothing.
    if (!m_form->validate())
        return;
    // Emitted before accept, so a directly connected receiver has handled the topic by the time
    // the dialog closes.
    Q_EMIT topic_created(m_form->trimmed_name(), m_form->trimmed_description(), m_form->selected_color(),
                         m_form->category_slug(), m_ai_toggle->isChecked());
    accept();
}

void AddTopicDialog::keyPressEvent(QKeyEvent *event)
{
    // A Return that reaches the dialog from the description (the name field passes its
    // Return on after moving there) confirms; inside the description it is a line break.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_form->description_edit()->hasFocus()) {
        confirm();
        // Stops here because QDialog answers Return by clicking its default button, which could
        // confirm a second time.
        return;
    }
    QDialog::keyPressEvent(event);
}
