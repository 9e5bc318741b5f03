#include "dialogs/edit_topic_dialog.h"

#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

EditTopicDialog::EditTopicDialog(const Topic &topic, QWidget *parent)
    : QDialog(parent), m_colors(theme::colors_for(theme::resolve_is_dark()))
{
    setObjectName(QStringLiteral("EditTopicDialog"));
    setModal(true);
    setFixedWidth(WIDTH);

    m_form = new TopicForm(this, m_colors, topic.color, topic.category, false);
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

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new Md3TextButton(QString(), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_save = new Md3FilledButton(QString(), this);
    m_save->setObjectName(QStringLiteral("SaveButton"));
    m_save->setDefault(true);
    m_form->register_text(strings::DIALOG_BTN_CANCEL, [this](const QString &t) { m_cancel->setText(t); });
    m_form->register_text(strings::DIALOG_BTN_SAVE, [this](const QString &t) { m_save->setText(t); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &EditTopicDialog::confirm);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    m_form->set_confirm_button(m_save);

    setStyleSheet(
        QStringLiteral("QDialog#EditTopicDialog { background-color: %1; border-radius: %2; }\n"
                       "QLabel#EditTopicHeading { color: %3; font-size: %4px; font-weight: 400; "
                       "background: transparent; }\n")
            .arg(m_colors.surface_container_high, QLatin1String(theme::SHAPE_EXTRA_LARGE), m_colors.on_surface)
            .arg(theme::TS_HEADLINE_SMALL) +
        m_form->fields_qss());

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
