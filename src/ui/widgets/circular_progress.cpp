/*
 * Draws a ring whose arc follows a progress value from 0 to 1. set_progress either jumps to the
 * target or starts an animation, which writes the "progress" property through set_progress_now;
 * each write schedules a repaint, and paintEvent reads the current palette. The on-screen watch
 * cuts a running animation short when animating is no longer allowed.
 */
#include "widgets/circular_progress.h"

#include "locale_service.h"
#include "theme/motion.h"
#include "theme/theme.h"
#include "widgets/on_screen_watch.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

CircularProgressRing::CircularProgressRing(int diameter, int stroke_width, bool show_label,
                                           std::optional<QString> color, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke_width(stroke_width), m_show_label(show_label),
      m_color(std::move(color)), m_animation(new QPropertyAnimation(this, "progress", this)),
      m_watch(new OnScreenWatch(this))
{
    setFixedSize(diameter, diameter);
    m_animation->setDuration(700);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Leaving sight (or the desktop turning animations off) ends a run at its value.
    connect(m_watch, &OnScreenWatch::may_animate_changed, this, [this](bool may_animate) {
        if (!may_animate && m_animation->state() == QAbstractAnimation::Running) {
            // Stopping leaves the progress at its intermediate value, so the end value is set
            // explicitly.
            m_animation->stop();
            set_progress_now(m_animation->endValue().toReal());
        }
    });
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this] { update(); });
}

CircularProgressRing::~CircularProgressRing() = default;

void CircularProgressRing::set_progress(qreal value, bool animate)
{
    const qreal target = qBound(0.0, value, 1.0);
    // Comes before either branch, so that an earlier run cannot overwrite a value set at once.
    m_animation->stop();
    if (!animate || !theme::motion::animations_enabled()) {
        set_progress_now(target);
        return;
    }
    // Starting from the shown value lets a new target take over in mid-run without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void CircularProgressRing::set_progress_now(qreal value)
{
    // NaN is caught first because it compares false with everything, so clamping cannot be relied
    // on to bring it into range.
    m_progress = std::isnan(value) ? 0.0 : qBound(0.0, value, 1.0);
    update();
}

void CircularProgressRing::set_color(std::optional<QString> color)
{
    m_color = std::move(color);
    update();
}

QString CircularProgressRing::percent_text(qreal progress)
{
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    return locale_service::format_number(static_cast<int>(std::nearbyint(progress * 100.0))) + QLatin1Char('%');
}

void CircularProgressRing::paintEvent(QPaintEvent *)
{
    const theme::Palette &c = theme::colors_for(theme::resolve_is_dark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // A pen paints half its width to either side of the path. For a 56 px ring with a 5 px stroke
    // the inset is 2.5, leaving a 51 px arc box whose stroke just touches the widget's edge.
    const qreal inset = m_stroke_width / 2.0;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    QPen pen(theme::color(c.surface_container_highest));
    pen.setWidthF(m_stroke_width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(arc, 0, 360 * 16);

    if (m_progress > 0.0) {
        pen.setColor(theme::color(m_color.value_or(c.primary)));
        p.setPen(pen);
        // Angles are in sixteenths of a degree, and a negative span runs clockwise: progress 0.25
        // gives -1440, a quarter turn from 12 o'clock.
        p.drawArc(arc, 90 * 16, -static_cast<int>(std::lround(5760.0 * m_progress)));
    }

    if (m_show_label) {
        QFont f = font();
        f.setPixelSize(theme::TS_LABEL_MEDIUM);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme::color(c.on_surface));
        p.drawText(rect(), Qt::AlignCenter, percent_text(m_progress));
    }
}
