/*
 * A number field whose buttons, wheel and arrow keys all end in step_up() or step_down(). These
 * clamp the value, redraw through refresh() and then emit valueChanged, while the setters clamp
 * and redraw silently. Focus is mirrored into a dynamic property so that the style sheet can react
 * to it.
 */
#include "widgets/stepper.h"

#include "locale_service.h"
#include "string_keys.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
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
    // The stepper takes the focus as a whole, so the arrow keys keep reaching its keyPressEvent().
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Held down, a button keeps stepping.
    button->setAutoRepeat(true);
    return button;
}

} // namespace

AppleStepper::AppleStepper(QWidget *parent)
    : QWidget(parent), m_minus(make_step_button(QStringLiteral("−"), QStringLiteral("stepperMinus"), this)),
      m_label(new QLabel(this)), m_plus(make_step_button(QStringLiteral("+"), QStringLiteral("stepperPlus"), this))
{
    m_label->setObjectName(QStringLiteral("stepperValue"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(70);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_minus);
    layout->addWidget(make_divider(this));
    // Only the label stretches; the buttons and dividers have fixed widths.
    layout->addWidget(m_label, 1);
    layout->addWidget(make_divider(this));
    layout->addWidget(m_plus);

    setMinimumHeight(44);
    setFocusPolicy(Qt::WheelFocus);
    // Set before the first polish, so a selector on the property has a value to match from the
    // start.
    setProperty("focused", false);

    connect(m_minus, &QPushButton::clicked, this, &AppleStepper::step_down);
    connect(m_plus, &QPushButton::clicked, this, &AppleStepper::step_up);
    refresh();
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this,
            &AppleStepper::retranslate);
}

void AppleStepper::retranslate()
{
    // The signs are read by these names; the stepper's own name is its field's.
    m_minus->setAccessibleName(locale_service::tr(strings::STEPPER_DECREASE));
    m_plus->setAccessibleName(locale_service::tr(strings::STEPPER_INCREASE));
}

AppleStepper::~AppleStepper() = default;

void AppleStepper::setValue(int value)
{
    // qBound would assert on an inverted range; the minimum wins there.
    m_value = std::max(m_minimum, std::min(value, m_maximum));
    refresh();
}

void AppleStepper::setRange(int minimum, int maximum)
{
    // Both ends are stored before the old value is clamped: 80 under a new range of 0 to 60
    // becomes 60.
    m_minimum = minimum;
    m_maximum = maximum;
    setValue(m_value);
}

void AppleStepper::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    refresh();
}

void AppleStepper::step_up()
{
    // At the end of the range nothing is emitted, so listeners hear only of real changes.
    if (m_value >= m_maximum)
        return;
    // The last step may be shorter: with a step of 5 and a maximum of 99, 97 goes to 99.
    m_value = qMin(m_maximum, m_value + m_step);
    refresh();
    Q_EMIT valueChanged(m_value);
}

void AppleStepper::step_down()
{
    if (m_value <= m_minimum)
        return;
    // Likewise downwards: with a step of 5 and a minimum of 0, 3 goes to 0.
    m_value = qMax(m_minimum, m_value - m_step);
    refresh();
    Q_EMIT valueChanged(m_value);
}

// Has to run after every change of value, range or suffix, since the text and the enabled state of
// both buttons are derived here.
void AppleStepper::refresh()
{
    m_label->setText(locale_service::format_number(m_value) + m_suffix);
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
}

void AppleStepper::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no style-sheet background or border on its own.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void AppleStepper::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() > 0)
        step_up();
    else
        step_down();
    // Accepted even when the value cannot move, so the wheel does not go on to scroll a parent.
    event->accept();
}

void AppleStepper::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step_up();
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step_down();
        break;
    default:
        // The base class ignores the key, which lets Tab handling aside, a parent or dialog act on
        // it.
        QWidget::keyPressEvent(event);
    }
}

void AppleStepper::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    set_focused(true);
}

void AppleStepper::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    set_focused(false);
}

void AppleStepper::set_focused(bool focused)
{
    setProperty("focused", focused);
    // Dynamic-property selectors are only re-evaluated on a fresh polish.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
