/*
 * Provides the application's push buttons and the spinner that two of them show while work is
 * running. Md3LoadingButton swaps its label for a centred ButtonSpinner in set_loading and puts it
 * back afterwards; the filled and text buttons derive from it and supply only a spinner size and a
 * palette colour. The spinner separates the wish to spin from the permission to animate and runs
 * only while both hold. The tonal, icon and flat buttons are plain push buttons without a loading
 * state.
 */
#include "widgets/buttons.h"

#include "widgets/on_screen_watch.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <cmath>

namespace {

// The theme signal passes its mode along; callers without one get the mode resolved now.
bool current_mode(std::optional<bool> is_dark)
{
    return is_dark.value_or(theme::resolve_is_dark());
}

} // namespace

// ---- ButtonSpinner ----

ButtonSpinner::ButtonSpinner(int diameter, int stroke_width, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke_width(stroke_width),
      m_animation(new QPropertyAnimation(this, "angle", this)), m_watch(new OnScreenWatch(this))
{
    setFixedSize(diameter, diameter);
    // The spinner lies on top of its button, so mouse events must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One turn takes 800 ms. 0 and 360 degrees look the same, so the endless loop shows no jump,
    // and the linear curve keeps the speed even.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(800);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_watch, &OnScreenWatch::may_animate_changed, this, &ButtonSpinner::follow_wish);
}

ButtonSpinner::~ButtonSpinner() = default;

void ButtonSpinner::set_color(const QString &color)
{
    m_color = color;
    update();
}

void ButtonSpinner::start()
{
    m_wanted = true;
    follow_wish();
}

void ButtonSpinner::stop()
{
    m_wanted = false;
    follow_wish();
}

// Called when either condition changes: the wish, through start and stop, or the permission,
// through the watch. A spinner started out of sight therefore begins to turn by itself once it may
// animate. Stopping leaves the arc at its last angle, while starting again begins from 0.
void ButtonSpinner::follow_wish()
{
    // Out of sight, or with the desktop asking for no animations, the arc stands still.
    const bool running = m_animation->state() == QAbstractAnimation::Running;
    if (m_wanted && m_watch->may_animate()) {
        if (!running)
            m_animation->start();
    } else if (running) {
        m_animation->stop();
    }
}

bool ButtonSpinner::is_spinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ButtonSpinner::set_angle(qreal angle)
{
    m_angle = angle;
    update();
}

// drawArc counts sixteenths of a degree, counter-clockwise from 3 o'clock. At angle 90 the arc
// starts at 0, which is 3 o'clock; the negative span sweeps 300 degrees clockwise and leaves a gap
// of 60.
void ButtonSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its width would be cut off at the widget's edge:
    // a stroke of 2 needs an inset of 1.
    const qreal inset = m_stroke_width / 2.0;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(theme::color(m_color));
    pen.setWidthF(m_stroke_width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Starts at 12 o'clock for angle 0 and turns clockwise as the angle grows.
    p.drawArc(arc, qRound((90.0 - m_angle) * 16.0), -300 * 16);
}

// ---- Md3LoadingButton ----

Md3LoadingButton::Md3LoadingButton(const QString &text, int spinner_diameter, QWidget *parent)
    : QPushButton(text, parent), m_restore_text(text), m_spinner(new ButtonSpinner(spinner_diameter, 2, this))
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    m_spinner->hide();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
}

Md3LoadingButton::~Md3LoadingButton() = default;

void Md3LoadingButton::set_loading(bool loading)
{
    // Needed for more than speed: a second set_loading(true) would save the already emptied label
    // as the text to restore.
    if (loading == m_loading)
        return;
    m_loading = loading;
    setEnabled(!loading);
    if (loading) {
        m_restore_text = text();
        setText(QString());
        centre_spinner();
        m_spinner->show();
        m_spinner->raise();
        m_spinner->start();
    } else {
        m_spinner->stop();
        m_spinner->hide();
        setText(m_restore_text);
    }
    // The spinner's colour depends on m_loading, so it is chosen again after each change.
    restyle();
}

void Md3LoadingButton::restyle(std::optional<bool> is_dark)
{
    const theme::Palette &c = theme::colors_for(current_mode(is_dark));
    // Both choices are pointers to Palette members, applied to the palette of the current mode; a
    // subclass thus names a colour once for light and dark.
    m_spinner->set_color(c.*(m_loading ? &theme::Palette::disabled_fg : spinner_color()));
}

void Md3LoadingButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    centre_spinner();
}

// Rounds down to whole pixels: a spinner of 18 in a button of 101 by 40 goes to x 41, y 11.
void Md3LoadingButton::centre_spinner()
{
    const int x = static_cast<int>(std::floor((width() - m_spinner->width()) / 2.0));
    const int y = static_cast<int>(std::floor((height() - m_spinner->height()) / 2.0));
    m_spinner->move(x, y);
}

// ---- the four buttons ----

Md3FilledButton::Md3FilledButton(const QString &text, QWidget *parent) : Md3LoadingButton(text, 18, parent)
{
    // Called here and not in the base constructor, where this class's spinner_color could not be
    // reached yet.
    restyle();
}

Md3FilledButton::~Md3FilledButton() = default;

theme::PaletteColor Md3FilledButton::spinner_color() const
{
    return &theme::Palette::on_primary;
}

Md3TextButton::Md3TextButton(const QString &text, QWidget *parent) : Md3LoadingButton(text, 16, parent)
{
    restyle();
}

Md3TextButton::~Md3TextButton() = default;

theme::PaletteColor Md3TextButton::spinner_color() const
{
    return &theme::Palette::primary;
}

Md3FilledTonalButton::Md3FilledTonalButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
}

Md3FilledTonalButton::~Md3FilledTonalButton() = default;

Md3IconButton::Md3IconButton(const QString &glyph, QWidget *parent) : QPushButton(glyph, parent)
{
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
}

Md3IconButton::~Md3IconButton() = default;

// The object name lets a style sheet address this one button. It has no text yet, and a given
// parent owns it.
QPushButton *make_flat_button(const char *object_name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
