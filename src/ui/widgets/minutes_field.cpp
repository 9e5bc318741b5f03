/*
 * A number field with minus and plus buttons that keeps a whole value within a range and shows it
 * with a suffix. Buttons, arrow and page keys and the wheel all go through step_by(), typed text
 * through commit_typed(), and both end in set_user_value(), which signals real changes. The text
 * is only a view of m_value: refresh() rewrites it after every change, and the line edit's
 * modified flag tells typing not yet taken from text the field wrote itself.
 */
#include "widgets/minutes_field.h"

#include "locale_service.h"
#include "minutes_input.h"
#include "string_keys.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

namespace {

QFrame *make_divider(QWidget *parent)
{
    auto *div = new QFrame(parent);
    div->setObjectName(QStringLiteral("stepperDiv"));
    div->setFrameShape(QFrame::VLine);
    div->setFixedWidth(1);
    return div;
}

QPushButton *make_step_button(const QString &sign, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(sign, parent);
    button->setObjectName(name);
    button->setFixedWidth(44);
    // The field takes the keys; the buttons are for the pointer, and repeat while held.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(MinutesField::REPEAT_DELAY_MS);
    button->setAutoRepeatInterval(MinutesField::REPEAT_INTERVAL_MS);
    return button;
}

} // namespace

MinutesField::MinutesField(const char *name_key, QWidget *parent)
    : QWidget(parent), m_name_key(name_key),
      m_minus(make_step_button(QStringLiteral("−"), QStringLiteral("stepperMinus"), this)), m_edit(new QLineEdit(this)),
      m_plus(make_step_button(QStringLiteral("+"), QStringLiteral("stepperPlus"), this))
{
    m_edit->setObjectName(QStringLiteral("minutesEdit"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setMinimumWidth(70);
    // Keys, wheel turns and focus changes of the line edit pass through eventFilter() before it
    // handles them.
    m_edit->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_minus);
    layout->addWidget(make_divider(this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(make_divider(this));
    layout->addWidget(m_plus);

    setMinimumHeight(44);
    setFocusProxy(m_edit);
    setProperty("focused", false);

    connect(m_minus, &QPushButton::clicked, this, &MinutesField::step_down);
    connect(m_plus, &QPushButton::clicked, this, &MinutesField::step_up);
    connect(m_edit, &QLineEdit::returnPressed, this, &MinutesField::commit_typed);
    refresh();
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this,
            &MinutesField::retranslate);
}

MinutesField::~MinutesField() = default;

// Clamps and emits nothing, so code can set the value without being told of its own change. With a
// range of 10 to 60, 75 becomes 60 and 3 becomes 10. The text is rewritten even when the value
// stays the same, which drops anything typed but not yet taken.
void MinutesField::setValue(int value)
{
    m_value = std::max(m_minimum, std::min(value, m_maximum));
    refresh();
}

void MinutesField::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // Brings the held value into the new range, again without a signal.
    setValue(m_value);
}

void MinutesField::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    refresh();
}

void MinutesField::step_up()
{
    step_by(1, STEP);
}

void MinutesField::step_down()
{
    step_by(-1, STEP);
}

// The buttons take no focus, so a click on them does not make the line edit lose it and commit its
// text; that has to happen here. Typing 42 and pressing + can therefore signal twice, for 42 and
// then for 45.
void MinutesField::step_by(int steps, int size)
{
    // Text typed and not yet taken counts first: "42" then + is 45, not the old value's step.
    if (m_edit->isModified())
        commit_typed();
    // Other sizes are added to the value as it is, without landing on the grid.
    if (size != STEP) {
        set_user_value(m_value + steps * size);
        return;
    }
    // Off the five-minute grid, the first step lands on it in that direction (42 up is
    // 45, down 40).
    const int base = steps > 0 ? m_value / size : (m_value + size - 1) / size;
    // At 42, base is 8 going up and 9 going down, giving 9 × 5 and 8 × 5. At 45 it is 9 both ways,
    // so a value already on the grid moves a full step, to 50 or 40.
    set_user_value((base + steps) * size);
}

void MinutesField::set_user_value(int value)
{
    // Compared after clamping, so a step up at the maximum signals nothing.
    const int before = m_value;
    setValue(value);
    if (m_value != before)
        Q_EMIT valueChanged(m_value);
}

void MinutesField::commit_typed()
{
    // Text that does not parse leaves the value alone, and the refresh below puts the old one
    // back.
    const std::optional<int> typed = minutes_input::parse(m_edit->text(), m_suffix);
    if (typed)
        set_user_value(*typed);
    // Whatever was typed, the field shows the value it holds now, in its own form.
    refresh();
}

void MinutesField::refresh()
{
    m_edit->setText(locale_service::format_number(m_value) + m_suffix); // the screen's digits
    // Marks the text as the field's own, so that neither a step nor a loss of focus commits it
    // again.
    m_edit->setModified(false);
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
}

// Runs once from the constructor and again on each language change, looking the name up anew from
// its key.
void MinutesField::retranslate()
{
    const QString name = locale_service::tr(m_name_key);
    setAccessibleName(name);
    m_edit->setAccessibleName(name);
    m_edit->setToolTip(locale_service::tr(strings::MINUTES_FIELD_HINT));
    m_edit->setAccessibleDescription(m_edit->toolTip());
    m_minus->setAccessibleName(locale_service::tr(strings::STEPPER_DECREASE));
    m_plus->setAccessibleName(locale_service::tr(strings::STEPPER_INCREASE));
}

bool MinutesField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Returning true keeps the key from the line edit, which would otherwise handle it
            // too.
            step_by(key == Qt::Key_Up ? 1 : -1, STEP);
            return true;
        }
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            step_by(key == Qt::Key_PageUp ? 1 : -1, PAGE_STEP);
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        // Only the direction counts, one step per event. A purely sideways turn has a delta of 0
        // and is consumed without a step.
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0)
            step_by(delta > 0 ? 1 : -1, STEP);
        return true;
    }
    // The filter runs before the line edit's own focus handling, which could change the selection;
    // the queued call selects once that is done.
    case QEvent::FocusIn:
        set_focused(true);
        // As a spin box does: the whole value is selected, ready to be typed over.
        QMetaObject::invokeMethod(m_edit, &QLineEdit::selectAll, Qt::QueuedConnection);
        break;
    // Leaving the field takes the typed text, just as Enter does; untouched text is not parsed
    // again.
    case QEvent::FocusOut:
        if (m_edit->isModified())
            commit_typed();
        set_focused(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MinutesField::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no style-sheet background or border on its own.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Exposes the line edit's focus as a property of the whole field, so the style sheet can draw one
// focused border around edit and buttons.
void MinutesField::set_focused(bool focused)
{
    setProperty("focused", focused);
    // Dynamic-property selectors are only re-evaluated on a fresh polish.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
