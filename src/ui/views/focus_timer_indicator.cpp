/*
 * Shows the focus timer as a pill with a dot, a title and the time, and repaints it as the seconds
 * turn. The display holds the seconds already counted and, while running, the start of the current
 * stretch; the time is worked out from these and the clock at each paint, so no counter has to be
 * kept. A single-shot timer is planned again after each tick, on a new display and when the widget
 * is shown, and stopped when it is hidden or the focus timer waits.
 */
#include "views/focus_timer_indicator.h"

#include "locale_service.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace ls = locale_service;

namespace {

constexpr int PADDING = 12;
constexpr int DOT = 8;
constexpr int GAP = 8;

QString two_digits(const QLocale &locale, qint64 value)
{
    // Pads with the locale's own zero, so that 5 becomes "05" in that language's digits.
    return locale.toString(value).rightJustified(2, locale.zeroDigit().at(0));
}

} // namespace

FocusTimerIndicator::FocusTimerIndicator(QWidget *parent)
    : QAbstractButton(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("FocusTimerIndicator"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(HEIGHT);
    m_tick.setSingleShot(true);
    // A coarse timer may fire a little early, before the second has turned, and the old digits
    // would be painted again.
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        update();
        plan_tick();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_display)
            Q_EMIT step_requested(m_display->item_id);
    });
    hide();
}

FocusTimerIndicator::~FocusTimerIndicator() = default;

void FocusTimerIndicator::set_display(const std::optional<FocusDisplay> &display)
{
    m_display = display;
    // Comes before plan_tick, which stops the timer while the widget is not visible. If only a
    // parent is hidden, showEvent plans the tick later.
    setVisible(display.has_value());
    refresh_texts();
    updateGeometry();
    update();
    plan_tick();
}

void FocusTimerIndicator::set_clock(Clock clock)
{
    m_clock = std::move(clock);
    update();
}

qint64 FocusTimerIndicator::elapsed_seconds() const
{
    if (!m_display)
        return 0;
    // A clock that reads earlier than running_since adds 0 instead of taking counted time away.
    // With 90 seconds counted and 35 running the result is 125.
    const qint64 running =
        m_display->running_since ? std::max<qint64>(0, m_display->running_since->secsTo(m_clock())) : 0;
    return m_display->counted_seconds + running;
}

QString FocusTimerIndicator::time_text() const
{
    const QLocale locale = ls::current_qlocale();
    const qint64 seconds = elapsed_seconds();
    // 3725 seconds give 62 % 60 = 2 minutes and 5 seconds, with 1 hour put in front: "1:02:05".
    // Below 3600 the hour is left out: 125 gives "02:05".
    const QString mm_ss = two_digits(locale, (seconds / 60) % 60) + QLatin1Char(':') + two_digits(locale, seconds % 60);
    return seconds >= 3600 ? locale.toString(seconds / 3600) + QLatin1Char(':') + mm_ss : mm_ss;
}

void FocusTimerIndicator::plan_tick()
{
    if (!m_display || !m_display->running_since || !isVisible()) {
        m_tick.stop();
        return;
    }
    // The next whole second of focus time, so the digits turn with the clock.
    const qint64 ms = m_display->running_since->msecsTo(m_clock());
    // Waits for the rest of the current second: 12340 ms into the stretch leaves 660. Adding 1000
    // before the second modulo handles a start in the future: -300 gives 300. The result lies
    // between 1 and 1000, so the timer never restarts with a zero delay.
    m_tick.start(static_cast<int>(1000 - ((ms % 1000) + 1000) % 1000));
}

void FocusTimerIndicator::refresh_texts()
{
    const QString title = m_display ? m_display->title : QString();
    setAccessibleName(title);
    setToolTip(title);
}

QSize FocusTimerIndicator::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int title = std::min(MAX_TITLE_WIDTH, metrics.horizontalAdvance(m_display ? m_display->title : QString()));
    // Room for the hour is reserved from the start, so the widget does not grow when the time
    // passes 59:59. paintEvent uses the same width.
    const int time = metrics.horizontalAdvance(QStringLiteral("0:00:00"));
    return {PADDING + DOT + GAP + title + GAP + time + PADDING, HEIGHT};
}

void FocusTimerIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.color(QPalette::Button));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), HEIGHT / 2.0, HEIGHT / 2.0);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFontMetrics metrics(font());
    const QString time = time_text();
    const int time_width = metrics.horizontalAdvance(QStringLiteral("0:00:00"));
    QRect content = rect().adjusted(PADDING, 0, -PADDING, 0);
    const QRect dot_rect =
        QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, {DOT, DOT}, content);
    // A filled dot while it runs, a ring while it waits.
    painter.setBrush(m_display && m_display->running_since ? colors.color(QPalette::Highlight) : Qt::transparent);
    painter.setPen(QPen(colors.color(QPalette::Highlight), 1.5));
    // The inset is half the 1.5 px pen, which keeps the outline inside the dot's square.
    painter.drawEllipse(QRectF(dot_rect).adjusted(0.75, 0.75, -0.75, -0.75));

    painter.setPen(colors.color(QPalette::ButtonText));
    const QRect time_rect =
        QStyle::alignedRect(layoutDirection(), Qt::AlignRight | Qt::AlignVCenter, {time_width, HEIGHT}, content);
    painter.drawText(time_rect, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), time);
    // The title gets what lies between the dot and the time; the two margins swap sides in a
    // right-to-left layout.
    QRect title_rect = content.adjusted(DOT + GAP, 0, -(time_width + GAP), 0);
    if (rtl)
        title_rect = content.adjusted(time_width + GAP, 0, -(DOT + GAP), 0);
    const QString title =
        metrics.elidedText(m_display ? m_display->title : QString(), Qt::ElideRight, title_rect.width());
    painter.drawText(title_rect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, title);
}

void FocusTimerIndicator::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    plan_tick();
}

void FocusTimerIndicator::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    m_tick.stop();
}
