#include "dialogs/edit_topic_dialog.h"

#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

EditTopicDialog::EditTopicDialog(const Topic &topic, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditTopicDialog"));
    setModal(true);
    setFixedWidth(WIDTH);

    m_form = new TopicForm(this, topic.color, topic.category, false);
    m_form->name_edit()->setText(topic.name);
    m_form->description_edit()->setPlainText(topic.description);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("EditTopicHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_form->register_text(strings::DIALOG_EDIT_TOPIC_TITLE, [this](const QString &t) { m_heading->setText(t); });
    layout->addWidget(m_heading);

    layout->addWidget(m_form->field_label(strings::DIALOG_ADD_TOPIC_NAME_LABEL));
    layout->addWidget(m_form->name_edit());
    layout->addWidget(m_form->name_error());

    layout->addWidget(m_form->field_label(strings::DIALOG_ADD_TOPIC_DESC_LABEL));
    layout->addWidget(m_form->description_edit());

    layout->addWidget(m_form->field_label(strings::DIALOG_ADD_TOPIC_COLOR_LABEL));
    layout->addWidget(m_form->color_row());

    layout->addSpacing(8);
    layout->addWidget(m_form->field_label(strings::DIALOG_ADD_TOPIC_CATEGORY_LABEL));
    layout->addWidget(m_form->category_combo());
    layout->addWidget(m_form->suggestion_strip());

    layout->addSpacing(8);
    layout->addWidget(m_form->divider());

    const dialog_buttons::Row buttons =
        m_form->make_button_row(this, QStringLiteral("SaveButton"), strings::DIALOG_BTN_SAVE, this);
    m_cancel = buttons.cancel;
    m_save = buttons.confirm;
    connect(m_save, &QPushButton::clicked, this, &EditTopicDialog::confirm);
    layout->addWidget(buttons.box);

    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
    m_form->name_edit()->setFocus();
}

EditTopicDialog::~EditTopicDialog() = default;

void EditTopicDialog::retranslate()
{
    setWindowTitle(locale_service::tr(strings::DIALOG_EDIT_TOPIC_TITLE));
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
