/*
 * Two painted on/off controls, a sliding switch and a round check mark, built the same way. The
 * logical state changes at once and toggled is emitted at once, while m_progress follows through a
 * property animation whose set_progress() calls repaint the widget. Painting reads only the
 * progress, the theme colours and the enabled or hovered state. The switch also registers an
 * accessible interface, so a screen reader can read and toggle it.
 */
#include "widgets/toggles.h"

#include "theme/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <cmath>

namespace {

constexpr int TOGGLE_W = 44;
constexpr int TOGGLE_H = 26;
constexpr int TOGGLE_MARGIN = 3;
constexpr int CIRCLE_SIZE = 24;

// Per channel, round(from + (to − from) × t); opaque.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Rounds to the nearest value instead of cutting off: from 10 to 15 at t = 0.5 gives 12.5, so
    // 13.
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(qBound(0, channel(from.red(), to.red()), 255), qBound(0, channel(from.green(), to.green()), 255),
                  qBound(0, channel(from.blue(), to.blue()), 255));
}

// What a screen reader is told of a switch: a check box, on or off, that can be toggled.
class ToggleAccessible final : public QAccessibleWidget
{
public:
    explicit ToggleAccessible(AppleToggle *toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        // Starts from the base state, which already covers general widget flags such as focus and
        // disabled.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<AppleToggle *>(widget())->isChecked();
        return s;
    }

    QStringList actionNames() const override { return {toggleAction()}; }

    void doAction(const QString &name) override
    {
        auto *toggle = static_cast<AppleToggle *>(widget());
        // Goes through setChecked(), so a toggle by a screen reader animates and emits toggled
        // just as a click does.
        if (name == toggleAction() && toggle->isEnabled())
            toggle->setChecked(!toggle->isChecked());
    }
};

QAccessibleInterface *toggle_accessible(const QString &class_name, QObject *object)
{
    // The factory is asked about other classes too; a null answer leaves those to Qt's other
    // factories. The class name check is what makes the cast below valid.
    if (class_name == QLatin1String("AppleToggle") && object && object->isWidgetType())
        return new ToggleAccessible(static_cast<AppleToggle *>(object));
    return nullptr;
}

} // namespace

// ---- AppleToggle ----

AppleToggle::AppleToggle(bool checked, QWidget *parent)
    : QWidget(parent), m_checked(checked), m_progress(checked ? 1.0 : 0.0),
      m_animation(new QPropertyAnimation(this, "progress", this))
{
    setFixedSize(TOGGLE_W, TOGGLE_H);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop as a check box is; a click toggles without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first toggle and not again for later ones.
    static const bool accessible_installed = [] {
        QAccessible::installFactory(&toggle_accessible);
        return true;
    }();
    Q_UNUSED(accessible_installed);
    m_animation->setDuration(160);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this] { update(); });
}

AppleToggle::~AppleToggle() = default;

void AppleToggle::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    // Restarts from the progress shown now, not from an end: a switch flipped back at 0.4 slides
    // from 0.4 to 0 without a jump.
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(checked ? 1.0 : 0.0);
    m_animation->start();
    // This state names the flag that changed, not its new value. A reader fetches the value
    // through state(), so m_checked must already be set.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent announce(this, changed);
    QAccessible::updateAccessibility(&announce);
    Q_EMIT toggled(checked);
}

void AppleToggle::set_progress(qreal progress)
{
    m_progress = progress;
    update();
}

void AppleToggle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        setChecked(!m_checked);
    // Left unaccepted on purpose: a card under the toggle still sees the press.
    QWidget::mousePressEvent(event);
}

void AppleToggle::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        isEnabled()) {
        setChecked(!m_checked);
        // Returning without the base call keeps the key accepted, so Return does not also trigger
        // a dialog's default button.
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppleToggle::paintEvent(QPaintEvent *)
{
    const theme::Palette &c = theme::colors_for(theme::resolve_is_dark());
    // set_progress() stores what it is given, so the range is enforced here, before colours and
    // positions are derived from it.
    const qreal t = qBound(0.0, m_progress, 1.0);
    QColor track = mix(theme::color(c.outline_variant), theme::color(c.primary), t);
    QColor knob(0xFF, 0xFF, 0xFF);
    if (!isEnabled()) {
        track.setAlpha(90);
        knob.setAlpha(180);
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, 0, TOGGLE_W, TOGGLE_H), TOGGLE_H / 2.0, TOGGLE_H / 2.0);

    // The knob is 26 − 2 × 3 = 20 across and travels 44 − 6 − 20 = 18, so its left edge runs from
    // 3 to 21 and the margin of 3 is kept at both ends.
    const qreal knob_d = TOGGLE_H - 2 * TOGGLE_MARGIN;
    const qreal travel = TOGGLE_W - 2 * TOGGLE_MARGIN - knob_d;
    p.setBrush(knob);
    p.drawEllipse(QRectF(TOGGLE_MARGIN + travel * t, TOGGLE_MARGIN, knob_d, knob_d));
}

// ---- AppleCheckCircle ----

AppleCheckCircle::AppleCheckCircle(bool checked, QWidget *parent)
    : QWidget(parent), m_checked(checked), m_progress(checked ? 1.0 : 0.0),
      m_animation(new QPropertyAnimation(this, "progress", this))
{
    setFixedSize(CIRCLE_SIZE, CIRCLE_SIZE);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(280);
    m_animation->setEasingCurve(QEasingCurve::OutBack);
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this] { update(); });
}

AppleCheckCircle::~AppleCheckCircle() = default;

void AppleCheckCircle::setChecked(bool checked, bool animate)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    const qreal target = checked ? 1.0 : 0.0;
    // Stopped in the unanimated case too; a running animation would otherwise overwrite the
    // progress set below.
    m_animation->stop();
    if (animate) {
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        set_progress(target);
    }
    Q_EMIT toggled(checked);
}

void AppleCheckCircle::set_progress(qreal progress)
{
    m_progress = progress;
    update();
}

void AppleCheckCircle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        setChecked(!m_checked, true);
    // Left unaccepted on purpose: the item card opens its item on a left press.
    QWidget::mousePressEvent(event);
}

void AppleCheckCircle::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AppleCheckCircle::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AppleCheckCircle::paintEvent(QPaintEvent *)
{
    const theme::Palette &c = theme::colors_for(theme::resolve_is_dark());
    // The OutBack curve runs past its target, above 1 when checking and below 0 when unchecking.
    // The clamp keeps the alpha and the mixed colours in range.
    const qreal f = qBound(0.0, m_progress, 1.0);
    const qreal s = CIRCLE_SIZE;
    const QColor primary = theme::color(c.primary);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Drawn first, under the ring; once the circle is full the fill would cover it anyway.
    if (m_hovered && f < 1.0) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(c.state_surface_hover));
        p.drawEllipse(QRectF(0, 0, s, s));
    }

    QPen ring(mix(theme::color(c.outline), primary, f));
    ring.setWidthF(2.0);
    p.setPen(ring);
    // With no progress the inside stays unpainted, so the hover disc remains visible.
    if (f > 0.0) {
        QColor fill = primary;
        fill.setAlphaF(f);
        p.setBrush(fill);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the whole ring inside
    // the 24 × 24 widget.
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));

    if (f > 0.01) {
        QPen tick(QColor(0xFF, 0xFF, 0xFF));
        tick.setWidthF(2.0);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        p.setOpacity(f);
        // Fractions of the size: at 24 the tick starts near (6.7, 12.7), turns at (10.6, 16.3) and
        // ends at (17.8, 7.7).
        const QPointF points[] = {{0.28 * s, 0.53 * s}, {0.44 * s, 0.68 * s}, {0.74 * s, 0.32 * s}};
        p.drawPolyline(points, 3);
        p.setOpacity(1.0);
    }
}
