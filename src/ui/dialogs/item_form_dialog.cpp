/*
 * Builds a form for an item's title, notes and minutes, with a live preview of the notes.
 * Construction has two steps: the constructor makes the fields, and finish_layout, called after
 * it, appends the buttons and sets their first state. Widgets with translated text are recorded in
 * m_texts, which retranslate walks on a language change. Confirming needs a title that is not
 * blank, and hands over trimmed values before the dialog closes.
 */
#include "dialogs/item_form_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/form_styles.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"
#include "widgets/dialog_title_bar.h"
#include "widgets/markdown_view.h"
#include "widgets/minutes_field.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

} // namespace

// The title and confirm keys are kept as pointers and looked up again later, so they must outlive
// the dialog; string constants do.
ItemFormDialog::ItemFormDialog(const char *title_key, const char *card_name, const char *confirm_key, QWidget *parent)
    : QDialog(parent), m_title_key(title_key), m_confirm_key(confirm_key)
{
    QFrame *card = card_dialog::make_card(this, DIALOG_WIDTH, QLatin1String(card_name));
    setWindowTitle(ls::tr(title_key));

    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, ls::tr(title_key));
    auto *card_layout = column.layout;
    m_title_bar = column.title_bar;

    m_content = card_dialog::padded_content(card_layout, 8, 1);

    m_content->addWidget(make_label(strings::DIALOG_ITEM_TITLE_FIELD_LABEL));
    m_title = new QLineEdit(card);
    m_title->setObjectName(QStringLiteral("ItemTitleField"));
    m_title->setFixedHeight(44);
    m_title->installEventFilter(this);
    // The visible label is a separate widget, so the field gets the same text as its accessible
    // name.
    register_text(m_title, strings::DIALOG_ITEM_TITLE_FIELD_LABEL, TextKind::Name);
    m_content->addWidget(m_title);

    m_error = new QLabel(card);
    m_error->setObjectName(QStringLiteral("ItemTitleError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    // Registered while hidden, so the message is already in the current language when on_confirm
    // shows it.
    register_text(m_error, strings::VALIDATION_TITLE_REQUIRED, TextKind::Text);
    m_content->addWidget(m_error);
    m_content->addSpacing(4);

    // The notes are written as plain text; beside them, what the detail dialog will show.
    auto *notes_labels = new QHBoxLayout;
    notes_labels->setSpacing(8);
    notes_labels->addWidget(make_label(strings::DIALOG_ITEM_NOTES_LABEL), 1);
    notes_labels->addWidget(make_label(strings::DIALOG_ITEM_NOTES_PREVIEW), 1);
    m_content->addLayout(notes_labels);
    auto *notes_row = new QHBoxLayout;
    notes_row->setSpacing(8);
    m_notes = new QPlainTextEdit(card);
    m_notes->setObjectName(QStringLiteral("ItemNotesField"));
    m_notes->setFixedHeight(120);
    // Tab leaves the notes for the next field; by default it would insert a tab character and hold
    // keyboard users in the editor.
    m_notes->setTabChangesFocus(true);
    register_text(m_notes, strings::DIALOG_ADD_ITEM_BODY_PLACEHOLDER, TextKind::Placeholder);
    // A widget may be registered more than once with different kinds; here the placeholder and the
    // accessible name are separate entries.
    register_text(m_notes, strings::DIALOG_ITEM_NOTES_LABEL, TextKind::Name);
    notes_row->addWidget(m_notes, 1);
    m_preview = new MarkdownView(card);
    m_preview->setObjectName(QStringLiteral("NotesPreview"));
    m_preview->setFixedHeight(120);
    // The preview is only for looking at, so it is kept out of the Tab order.
    m_preview->setFocusPolicy(Qt::NoFocus);
    notes_row->addWidget(m_preview, 1);
    m_content->addLayout(notes_row);
    m_content->addSpacing(4);
    // Rendered once typing pauses, so long notes do not slow every key press.
    m_preview_timer = new QTimer(this);
    m_preview_timer->setSingleShot(true);
    m_preview_timer->setInterval(150);
    connect(m_preview_timer, &QTimer::timeout, this, [this] { m_preview->set_markdown(m_notes->toPlainText()); });
    // Starting a running timer restarts it, so keys pressed at 0, 100 and 200 ms give one
    // rendering at 350 ms. qOverload<>() picks the start() without arguments.
    connect(m_notes, &QPlainTextEdit::textChanged, m_preview_timer, qOverload<>(&QTimer::start));

    m_minutes = new MinutesField(strings::DIALOG_ITEM_TIME_LABEL, card);
    m_minutes->setObjectName(QStringLiteral("MinutesStepper"));
    m_minutes->setRange(MINUTES_MIN, MINUTES_MAX);
    register_text(m_minutes, strings::DIALOG_ADD_ITEM_TIME_SUFFIX, TextKind::Suffix);

    connect(m_title, &QLineEdit::textChanged, this, &ItemFormDialog::on_title_changed);
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

ItemFormDialog::~ItemFormDialog() = default;

QLabel *ItemFormDialog::make_label(const char *key)
{
    QLabel *label = form_styles::make_field_label(ls::tr(key));
    register_text(label, key, TextKind::Text);
    return label;
}

// Applies the text at once and remembers the entry for later. The widget must live as long as the
// dialog, because retranslate uses the stored pointer without a check.
void ItemFormDialog::register_text(QWidget *widget, const char *key, TextKind kind)
{
    m_texts.append({widget, key, kind});
    apply_text(widget, key, kind);
}

// The kind chooses which property gets the text, and the cast finds the matching setter. A kind
// that does not fit the widget, such as Suffix on a QLabel, changes nothing.
void ItemFormDialog::apply_text(QWidget *widget, const char *key, TextKind kind)
{
    const QString text = ls::tr(key);
    switch (kind) {
    case TextKind::Text:
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(text);
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            button->setText(text);
        break;
    case TextKind::Placeholder:
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            line->setPlaceholderText(text);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            plain->setPlaceholderText(text);
        break;
    case TextKind::Suffix:
        if (auto *field = qobject_cast<MinutesField *>(widget))
            field->setSuffix(text);
        break;
    case TextKind::Name:
        widget->setAccessibleName(text);
        break;
    }
}

// Appends the divider and the button row to m_content, so fields added after this call would end
// up below the buttons. Call it once, as each call would add another row.
void ItemFormDialog::finish_layout()
{
    QWidget *card = m_title->parentWidget();
    m_content->addSpacing(16);
    m_content->addWidget(form_styles::make_divider(card));
    m_content->addSpacing(16);

    const dialog_buttons::Row buttons = dialog_buttons::make_row(QStringLiteral("ConfirmButton"), card);
    m_cancel = buttons.cancel;
    // Keeps Cancel from becoming the default button, and so taking Return from Confirm, when it
    // has the focus.
    m_cancel->setAutoDefault(false);
    register_text(m_cancel, strings::DIALOG_BTN_CANCEL, TextKind::Text);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = buttons.confirm;
    register_text(m_confirm, m_confirm_key, TextKind::Text);
    connect(m_confirm, &QPushButton::clicked, this, &ItemFormDialog::on_confirm);
    m_content->addWidget(buttons.box);

    // Needs m_confirm from above; a form that opens with an empty title starts with Confirm
    // disabled.
    update_confirm_state();
    m_title->setFocus();
}

void ItemFormDialog::set_error_style(bool error)
{
    // An unset property reads as false, so the first call with false also stops here. This spares
    // a repolish on each key press in the title.
    if (m_title->property("error").toBool() == error)
        return;
    m_title->setProperty("error", error);
    theme::repolish(m_title);
}

void ItemFormDialog::on_title_changed(const QString &text)
{
    // Typing can only clear the error; showing it is left to on_confirm, so an emptied field is
    // not marked while the user is still editing.
    if (!text.trimmed().isEmpty()) {
        set_error_style(false);
        m_error->hide();
    }
    update_confirm_state();
}

void ItemFormDialog::update_confirm_state()
{
    // The title can change before finish_layout has made the button, hence the null check.
    if (m_confirm)
        m_confirm->setEnabled(!m_title->text().trimmed().isEmpty());
}

void ItemFormDialog::on_confirm()
{
    const QString title = m_title->text().trimmed();
    // A title of three spaces trims to nothing and is refused here too, so the rule does not
    // depend on the button being disabled.
    if (title.isEmpty()) {
        set_error_style(true);
        m_error->show();
        m_title->setFocus();
        return;
    }
    // Runs before accept(), so the values go out while the dialog is still open. The notes may be
    // empty.
    emit_confirmed(title, m_notes->toPlainText().trimmed());
    accept();
}

void ItemFormDialog::retranslate()
{
    setWindowTitle(ls::tr(m_title_key));
    // The title bar's label is not in m_texts, so it is renewed here by hand, like the window
    // title.
    m_title_bar->_title_lbl->setText(ls::tr(m_title_key));
    for (const TextEntry &entry : std::as_const(m_texts))
        apply_text(entry.widget, entry.key, entry.kind);
}

bool ItemFormDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the title moves on to the notes and nothing more: confirming there
    // would skip the rest of the form the user is filling in.
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_notes->setFocus();
            // Returning true ends the event here, so it reaches neither the line edit nor the
            // dialog, which would press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
