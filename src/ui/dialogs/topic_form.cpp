/*
 * Builds the input fields of a topic and keeps them in step: the name switches the confirm button
 * and clears the error, the category decides the suggestion chips, and the switch enables the
 * minutes. The constructor makes and wires the controls; add_fields then places them, with their
 * labels, in the caller's layout, and the getters read most values straight from the controls.
 * register_text sets a text and keeps its setter, so that retranslate can run it again in a new
 * language. Those setters hold plain widget pointers, so the widgets must live as long as
 * retranslate may be called.
 */
#include "dialogs/topic_form.h"

#include "categories.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/form_styles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/stepper.h"
#include "widgets/toggles.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>

namespace topic_form {

const QList<ColorPreset> &COLOR_PRESETS()
{
    static const QList<ColorPreset> presets = {
        {strings::COLOR_NAME_BLUE, "#1A73E8"},   {strings::COLOR_NAME_RED, "#EA4335"},
        {strings::COLOR_NAME_GREEN, "#34A853"},  {strings::COLOR_NAME_YELLOW, "#FBBC04"},
        {strings::COLOR_NAME_ORANGE, "#FF6D00"}, {strings::COLOR_NAME_PURPLE, "#9C27B0"},
    };
    return presets;
}

QString swatch_qss(const QString &object_name, const QString &color)
{
    // The two-argument arg() fills both places in one pass, so %1 may appear twice. The radius is
    // half of the 32 px side the constructor gives a swatch, which makes it a circle.
    return QStringLiteral(
               // No outline: the sheet draws one only with the focus, and square; the
               // application's focus ring goes round the swatch instead.
               "QPushButton#%1 { background-color: %2; border-radius: 16px; border: 3px solid transparent; "
               "outline: none; }\n"
               "QPushButton#%1[selected=\"true\"] { border: 2px solid white; }")
        .arg(object_name, color);
}

} // namespace topic_form

// Members are initialised in the header's order, which matters here: m_strip_content must exist
// before the layout made on it, and m_budget_row before the switch and stepper it parents.
// m_strip_content starts without a parent; setWidget hands it to the scroll area.
TopicForm::TopicForm(QWidget *owner, const QString &initial_color, const std::optional<QString> &category,
                     bool swatch_hand_cursor)
    : QObject(owner), m_owner(owner), m_selected_color(initial_color), m_name(new QLineEdit(owner)),
      m_error(new QLabel(owner)), m_description(new QPlainTextEdit(owner)), m_color_row(new QWidget(owner)),
      m_combo(new QComboBox(owner)), m_strip(new QScrollArea(owner)), m_strip_content(new QWidget),
      m_strip_layout(new QHBoxLayout(m_strip_content)), m_budget_row(new QWidget(owner)),
      m_budget_toggle(new AppleToggle(false, m_budget_row)), m_budget_minutes(new AppleStepper(m_budget_row))
{
    m_name->setObjectName(QStringLiteral("TopicNameField"));
    m_name->setFixedHeight(44);
    connect(m_name, &QLineEdit::textChanged, this, &TopicForm::on_name_changed);
    // Return in the name moves on to the description; the key then goes on to the dialog.
    connect(m_name, &QLineEdit::returnPressed, m_description, [this] { m_description->setFocus(); });

    m_error->setObjectName(QStringLiteral("TopicNameError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    register_text(strings::VALIDATION_NAME_REQUIRED, [this](const QString &t) { m_error->setText(t); });

    m_description->setObjectName(QStringLiteral("TopicDescriptionField"));
    m_description->setFixedHeight(88);
    m_description->setTabChangesFocus(true);
    register_text(strings::DIALOG_ADD_TOPIC_DESC_HINT,
                  [this](const QString &t) { m_description->setPlaceholderText(t); });

    m_color_row->setObjectName(QStringLiteral("TopicColorRow"));
    auto *row = new QHBoxLayout(m_color_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    int index = 0;
    for (const topic_form::ColorPreset &preset : topic_form::COLOR_PRESETS()) {
        auto *swatch = new QPushButton(m_color_row);
        // Numbered from 0. The name has to be set before the style sheet is built, since the
        // sheet's selectors address it.
        swatch->setObjectName(QStringLiteral("ColorSwatch%1").arg(index++));
        swatch->setFixedSize(32, 32);
        swatch->setProperty("swatch_color", QString::fromLatin1(preset.color));
        // A fixed colour of its own, whatever the theme: set once; the selection is a
        // property its sheet selects on.
        swatch->setStyleSheet(topic_form::swatch_qss(swatch->objectName(), QString::fromLatin1(preset.color)));
        if (swatch_hand_cursor)
            swatch->setCursor(Qt::PointingHandCursor);
        const char *key = preset.name_key;
        register_text(key, [swatch](const QString &t) {
            swatch->setToolTip(t);
            swatch->setAccessibleName(t);
        });
        swatch->installEventFilter(this);
        const QString color = QString::fromLatin1(preset.color);
        connect(swatch, &QPushButton::clicked, this, [this, color] { select_color(color); });
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    row->addStretch(1);
    restyle_swatches();

    m_combo->setObjectName(QStringLiteral("TopicCategoryCombo"));
    m_combo->setFixedHeight(40);
    m_combo->addItem(locale_service::tr(strings::DIALOG_ADD_TOPIC_NO_CATEGORY), QString());
    // register_text calls the setter straight away, so entry 0 must already be there.
    register_text(strings::DIALOG_ADD_TOPIC_NO_CATEGORY, [this](const QString &t) { m_combo->setItemText(0, t); });
    for (const categories::Category &cat : categories::CATEGORIES())
        m_combo->addItem(cat.label, cat.slug);
    if (category && !category->isEmpty()) {
        const int found = m_combo->findData(*category);
        // findData gives -1 for a slug that is not in the list; the combo then stays on entry 0,
        // no category.
        if (found > 0)
            m_combo->setCurrentIndex(found);
    }

    m_strip->setObjectName(QStringLiteral("SuggestionStrip"));
    m_strip->setFixedHeight(40);
    m_strip->setWidgetResizable(true);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip_content->setObjectName(QStringLiteral("SuggestionStripContent"));
    m_strip_layout->setContentsMargins(0, 0, 0, 0);
    m_strip_layout->setSpacing(6);
    m_strip->setWidget(m_strip_content);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { rebuild_suggestions(); });
    // The connection is made after the preselection above, so the first chips are built by this
    // call.
    rebuild_suggestions();

    m_budget_row->setObjectName(QStringLiteral("TopicBudgetRow"));
    auto *budget_row = new QHBoxLayout(m_budget_row);
    budget_row->setContentsMargins(0, 0, 0, 0);
    budget_row->setSpacing(12);
    m_budget_toggle->setObjectName(QStringLiteral("TopicBudgetToggle"));
    m_budget_minutes->setObjectName(QStringLiteral("TopicBudgetMinutes"));
    m_budget_minutes->setRange(BUDGET_MIN, BUDGET_MAX);
    m_budget_minutes->setSingleStep(BUDGET_STEP);
    m_budget_minutes->setValue(BUDGET_DEFAULT);
    m_budget_minutes->setEnabled(false);
    // The field label says "daily"; the number carries the minutes.
    register_text(strings::DIALOG_ADD_ITEM_TIME_SUFFIX, [this](const QString &t) { m_budget_minutes->setSuffix(t); });
    register_text(strings::PACE_BUDGET_LABEL, [this](const QString &t) {
        m_budget_toggle->setAccessibleName(t);
        m_budget_minutes->setAccessibleName(t);
    });
    connect(m_budget_toggle, &AppleToggle::toggled, m_budget_minutes, &QWidget::setEnabled);
    budget_row->addWidget(m_budget_toggle, 0, Qt::AlignVCenter);
    budget_row->addWidget(m_budget_minutes, 0, Qt::AlignVCenter);
    budget_row->addStretch(1);

    // Tab goes down the form as it is laid out; the swatches, made after the fields
    // below them, would otherwise come last. Only the chosen swatch takes Tab.
    QList<QWidget *> order{m_name, m_description};
    // Swatches without Tab focus are linked too: when restyle_swatches makes another one the Tab
    // stop, it already has its place in the chain.
    for (QPushButton *swatch : std::as_const(m_swatches))
        order << swatch;
    order << m_combo << m_budget_toggle << m_budget_minutes;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// The minutes stay in the stepper while the switch is off, so turning it on again brings back the
// same number.
std::optional<int> TopicForm::budget() const
{
    if (!m_budget_toggle->isChecked())
        return std::nullopt;
    return m_budget_minutes->value();
}

// With no minutes the stepper falls back to BUDGET_DEFAULT: set_budget(std::nullopt) leaves 30 in
// it, disabled, and budget() returns nullopt.
void TopicForm::set_budget(const std::optional<int> &minutes)
{
    m_budget_minutes->setValue(minutes.value_or(BUDGET_DEFAULT));
    // Set as it stands, without the switch's animation.
    m_budget_toggle->setChecked(minutes.has_value());
    // Stopped before the progress is set, so that no running animation moves the switch
    // afterwards.
    m_budget_toggle->animation()->stop();
    m_budget_toggle->set_progress(minutes ? 1.0 : 0.0);
    // Set here as well, since toggled may not be sent when the switch was already in that state.
    m_budget_minutes->setEnabled(minutes.has_value());
}

TopicForm::~TopicForm() = default;

QLabel *TopicForm::field_label(const char *key, QWidget *field)
{
    QLabel *label = form_styles::make_field_label(locale_service::tr(key), m_owner);
    if (field)
        label->setBuddy(field);
    register_text(key, [label](const QString &t) { label->setText(t); });
    return label;
}

// Meant to be called once per form: another call would make new labels and a new hint and register
// their texts again.
void TopicForm::add_fields(QBoxLayout *content)
{
    // Each field is named by its label (a screen reader reads the buddy's text).
    content->addWidget(field_label(strings::DIALOG_ADD_TOPIC_NAME_LABEL, m_name));
    content->addWidget(m_name);
    register_text(strings::DIALOG_ADD_TOPIC_NAME_HINT, [this](const QString &t) { m_name->setPlaceholderText(t); });
    content->addWidget(m_error);

    // Each field label keeps clear of the field above it in every language.
    content->addSpacing(8);
    content->addWidget(field_label(strings::DIALOG_ADD_TOPIC_DESC_LABEL, m_description));
    content->addWidget(m_description);
    // Return is a line break in the description; the keys that confirm from there are said.
    auto *hint = new QLabel(m_owner);
    hint->setObjectName(QStringLiteral("TopicDescriptionHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    // The setter ignores the text it is given, because the message needs its keys placeholder
    // filled in; it looks the message up again with the key names. Registering it still makes it
    // run on retranslate().
    register_text(strings::DIALOG_DESCRIPTION_CONFIRM_HINT, [hint](const QString &) {
        const QString keys = QKeySequence(Qt::CTRL | Qt::Key_Enter).toString(QKeySequence::NativeText);
        hint->setText(locale_service::tr(strings::DIALOG_DESCRIPTION_CONFIRM_HINT, {{QStringLiteral("keys"), keys}}));
    });
    content->addWidget(hint);

    content->addSpacing(8);
    // No buddy here: the row holds several buttons, and each has its colour's name as its
    // accessible name.
    content->addWidget(field_label(strings::DIALOG_ADD_TOPIC_COLOR_LABEL));
    content->addWidget(m_color_row);

    content->addSpacing(16);
    content->addWidget(field_label(strings::DIALOG_ADD_TOPIC_CATEGORY_LABEL, m_combo));
    content->addWidget(m_combo);

    content->addSpacing(8);
    content->addWidget(m_strip);

    content->addSpacing(8);
    content->addWidget(field_label(strings::PACE_BUDGET_LABEL));
    content->addWidget(m_budget_row);
}

QWidget *TopicForm::divider()
{
    return form_styles::make_divider(m_owner);
}

// Only the pointer in key is stored, so the characters must outlive the form, as a string
// literal's do.
void TopicForm::register_text(const char *key, std::function<void(const QString &)> setter)
{
    setter(locale_service::tr(key));
    m_texts.append({key, std::move(setter)});
}

void TopicForm::retranslate()
{
    for (const auto &[key, setter] : std::as_const(m_texts))
        setter(locale_service::tr(key));
}

// The button is held in a QPointer, which turns null when the button is deleted;
// update_confirm_state() then does nothing. A second call replaces the first button, which the
// form no longer enables or disables.
void TopicForm::set_confirm_button(QPushButton *button)
{
    m_confirm = button;
    update_confirm_state();
}

dialog_buttons::Row TopicForm::make_button_row(QDialog *dialog, const QString &confirm_name, const char *confirm_key,
                                               QWidget *parent)
{
    const dialog_buttons::Row row = dialog_buttons::make_row(confirm_name, parent);
    Md3TextButton *cancel = row.cancel;
    Md3FilledButton *confirm = row.confirm;
    register_text(strings::DIALOG_BTN_CANCEL, [cancel](const QString &t) { cancel->setText(t); });
    register_text(confirm_key, [confirm](const QString &t) { confirm->setText(t); });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    set_confirm_button(confirm);
    return row;
}

// The colour need not be a preset: then no swatch is marked, and selected_color() still returns
// it.
void TopicForm::select_color(const QString &color)
{
    m_selected_color = color;
    restyle_swatches();
}

QString TopicForm::trimmed_name() const
{
    return m_name->text().trimmed();
}

QString TopicForm::trimmed_description() const
{
    return m_description->toPlainText().trimmed();
}

QString TopicForm::category_slug() const
{
    return m_combo->currentData().toString();
}

// Only raises the error; on_name_changed takes it down once the name has text. The name is trimmed
// first, so spaces alone fail.
bool TopicForm::validate()
{
    if (!trimmed_name().isEmpty())
        return true;
    set_name_error(true);
    m_error->show();
    m_name->setFocus();
    return false;
}

// Blank text leaves a shown error standing. This runs for setText() too, so a name filled in by a
// chip clears the error and enables the confirm button.
void TopicForm::on_name_changed(const QString &text)
{
    if (!text.trimmed().isEmpty()) {
        set_name_error(false);
        m_error->hide();
    }
    update_confirm_state();
}

void TopicForm::update_confirm_state()
{
    if (m_confirm)
        m_confirm->setEnabled(!trimmed_name().isEmpty());
}

void TopicForm::set_name_error(bool error)
{
    if (m_name->property("error").toBool() == error)
        return;
    m_name->setProperty("error", error);
    // Qt does not look at property selectors again when a property changes; repolishing applies
    // them.
    theme::repolish(m_name);
}

// With an unknown colour selected_swatch() is -1: the first swatch takes Tab, yet none has
// "selected" set to true.
void TopicForm::restyle_swatches()
{
    // The chosen swatch (the first while the colour is none of them) is the row's Tab stop.
    const qsizetype chosen = std::max<qsizetype>(0, selected_swatch());
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        QPushButton *swatch = m_swatches.at(i);
        swatch->setProperty("selected", i == selected_swatch());
        swatch->setFocusPolicy(i == chosen ? Qt::StrongFocus : Qt::ClickFocus);
        theme::repolish(swatch);
    }
}

// Compares without case, so "#1a73e8" finds the preset "#1A73E8" at index 0.
qsizetype TopicForm::selected_swatch() const
{
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        if (m_swatches.at(i)->property("swatch_color").toString().compare(m_selected_color, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Other objects and events go to the base class, which lets them pass. A handled key stops here,
// so the button does not act on it too.
bool TopicForm::eventFilter(QObject *watched, QEvent *event)
{
    const qsizetype index = m_swatches.indexOf(qobject_cast<QPushButton *>(watched));
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Along the row as it reads: in a right-to-left layout Left moves to the next swatch.
    const bool rtl = m_color_row->layoutDirection() == Qt::RightToLeft;
    qsizetype next = index;
    switch (key->key()) {
    case Qt::Key_Right:
        // From index 2, Right gives 3 in a left-to-right layout and 1 in a right-to-left one.
        next += rtl ? -1 : 1;
        break;
    case Qt::Key_Left:
        next += rtl ? 1 : -1;
        break;
    case Qt::Key_Down:
        ++next;
        break;
    case Qt::Key_Up:
        --next;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = m_swatches.size() - 1;
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    // Clamped, with no wrap-around: from the last of the six swatches, index 5, a step on gives 6,
    // which comes back to 5.
    QPushButton *swatch = m_swatches.at(qBound<qsizetype>(0, next, m_swatches.size() - 1));
    select_color(swatch->property("swatch_color").toString());
    swatch->setFocus(Qt::TabFocusReason);
    return true;
}

// Replaces the chips with those of the chosen category. m_suggested_name is left alone, so a chip
// of the new category can still replace a name filled in by one of the old.
void TopicForm::rebuild_suggestions()
{
    while (QLayoutItem *item = m_strip_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop, so the old chip is hidden now. The layout
            // item does not own its widget, hence the two separate deletions.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_chips.clear();

    const QStringList names = categories::suggested_topics_for(category_slug());
    m_strip->setVisible(!names.isEmpty());
    for (const QString &name : names) {
        // A button reads "&" as a shortcut mark: "Statistics & Probability" needs it doubled.
        auto *chip = new QPushButton(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), m_strip_content);
        chip->setObjectName(QStringLiteral("SuggestionChip"));
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        connect(chip, &QPushButton::clicked, this, [this, name] {
            // Fills an empty name, or one a chip filled, never one the user typed.
            const QString current = m_name->text().trimmed();
            // If a chip filled in "Algebra", another chip may replace it; once the user has made
            // it "Algebra 2", the two differ and the click does nothing.
            if (!current.isEmpty() && current != m_suggested_name)
                return;
            m_suggested_name = name;
            // The captured name keeps its single "&"; the doubling is for the button's text only.
            m_name->setText(name);
        });
        m_strip_layout->addWidget(chip);
        m_chips.append(chip);
    }
    // Takes up the spare width, so the chips stay together at the start of the strip.
    m_strip_layout->addStretch(1);
}
