/*
 * The constructor does nearly all the work: it styles the label, computes its resting place in the
 * parent, shows it and starts the slide, the fade-in and the timer together. The timer leads to
 * start_fade_out(), and the end of that fade deletes the toast. Both fades drive the same opacity
 * effect, so only one may run at a time.
 */
#include "widgets/error_toast.h"

#include "theme/theme.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

ErrorToast::ErrorToast(const QString &message, QWidget *parent, const ToastTiming &timing)
    : QLabel(parent), m_timing(timing), m_effect(new QGraphicsOpacityEffect(this)),
      m_slide(new QPropertyAnimation(this, "pos", this)), m_fade_in(new QPropertyAnimation(m_effect, "opacity", this)),
      m_fade_out(new QPropertyAnimation(m_effect, "opacity", this)), m_timer(new QTimer(this))
{
    // Backend and validation messages may hold anything; never render them as HTML.
    setTextFormat(Qt::PlainText);
    setText(message);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(theme::TS_LABEL_MEDIUM);
    f.setWeight(QFont::Normal);
    setFont(f);

    // Styled once: a toast lives a few seconds and does not follow later theme changes.
    const theme::Palette &c = theme::colors_for(theme::resolve_is_dark());
    setStyleSheet(QStringLiteral("ErrorToast { background-color: %1; color: %2; border-radius: %3; "
                                 "padding: 12px 24px; font-size: %4px; font-weight: 400; }")
                      .arg(c.on_surface, c.surface, QLatin1String(theme::SHAPE_MEDIUM))
                      .arg(theme::TS_LABEL_MEDIUM));

    // Transparent before show(), so the toast can't flash at full opacity before the fade-in
    // begins.
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);

    QRect target(0, 0, 200, 40);
    if (parent) {
        adjustSize();
        const QSize hint = sizeHint();
        // At least 24 px stay free on each side. In a parent 400 px wide, a hint of 500 gives
        // min(548, 352) = 352, and x becomes 24.
        const int w = qMin(hint.width() + 48, parent->width() - 48);
        // With word wrap on, a narrower toast needs more lines: ask for the height at w.
        const int h = (hasHeightForWidth() ? qMax(heightForWidth(w), hint.height()) : hint.height()) + 24;
        const int x = (parent->width() - w) / 2;
        const int y = parent->height() - h - 24;
        target = QRect(x, y, w, h);
    }
    // Placed 16 px below its resting place, exactly where the slide starts, so the first animation
    // step causes no jump.
    setGeometry(target.translated(0, 16));
    show();
    raise();

    m_slide->setStartValue(target.topLeft() + QPoint(0, 16));
    m_slide->setEndValue(target.topLeft());
    m_slide->setDuration(m_timing.slide_in_ms);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);

    m_fade_in->setStartValue(0.0);
    m_fade_in->setEndValue(1.0);
    m_fade_in->setDuration(m_timing.fade_in_ms);
    m_fade_in->setEasingCurve(QEasingCurve::OutCubic);

    m_fade_out->setStartValue(1.0);
    m_fade_out->setEndValue(0.0);
    m_fade_out->setDuration(m_timing.fade_out_ms);
    m_fade_out->setEasingCurve(QEasingCurve::OutCubic);
    // The toast deletes itself here, and its animations, effect and timer go with it as its
    // children. A pointer kept by a caller dangles afterwards.
    connect(m_fade_out, &QPropertyAnimation::finished, this, &QObject::deleteLater);

    m_slide->start();
    m_fade_in->start();

    m_timer->setSingleShot(true);
    m_timer->setInterval(m_timing.visible_ms);
    connect(m_timer, &QTimer::timeout, this, &ErrorToast::start_fade_out);
    m_timer->start();
}

ErrorToast::~ErrorToast() = default;

void ErrorToast::start_fade_out()
{
    // With a visible_ms shorter than fade_in_ms the fade-in is still running and would fight the
    // fade-out over the opacity.
    m_fade_in->stop();
    m_fade_out->start();
}
