/*
 * Paints the sync state as a clickable chip, with an icon for the state and a short text that is
 * elided, or dropped, as the width runs out. A new status, another clock, a language change and
 * the midnight timer all lead to `refresh_texts`, which fetches label and detail, stores them in
 * the button, asks for layout and painting, and sets the timer again. Sizing and painting work
 * from that stored state. `text_rect` decides whether the text fits, and `icon_rect` follows its
 * answer, so the two agree on the icon-only form.
 */
#include "views/sync_indicator.h"

#include "locale_service.h"
#include "theme/theme.h"
#include "views/sync_status_texts.h"
#include "widgets/focus_ring.h"
#include "widgets/labels.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QtMath>

namespace {

using State = SyncStatus::State;

constexpr int PAD_START = 10; // before the icon
constexpr int GAP = 8;        // between the icon and the text
constexpr int PAD_END = 14;   // after the text
constexpr int MIN_TEXT = 40;  // less than this and only the icon shows

// The icons are drawn on an 18-unit grid in the app's line style (the chevrons' and the
// check's): round caps and joins, no fill, one colour.
QPainterPath cloud()
{
    QPainterPath base;
    base.addRoundedRect(QRectF(1.4, 8.2, 15.2, 7.4), 3.7, 3.7);
    QPainterPath left;
    left.addEllipse(QPointF(6.2, 8.6), 3.6, 3.6);
    QPainterPath right;
    right.addEllipse(QPointF(10.8, 7.4), 4.8, 4.8);
    // United into one outline, as stroking the three shapes separately would show their edges
    // inside the cloud.
    return base.united(left).united(right);
}

// Scales the 18-unit grid to the box, pen width included; an 18 pixel box gives a scale of 1. The
// painter is saved and restored because the caller goes on to draw text with it in widget
// coordinates.
void paint_icon(QPainter &p, const QRect &box, State state, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 18.0, box.height() / 18.0);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws the stroke with the outline pen, then switches to a filled dot. It leaves the painter
    // without a pen, so it has to come last in its case.
    const auto exclamation = [&](double top, double bottom, double dot) {
        p.drawLine(QPointF(9, top), QPointF(9, bottom));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, dot), 1.0, 1.0);
    };
    switch (state) {
    case State::Saved:
        p.drawPath(cloud());
        p.drawPolyline(QPolygonF{QPointF(6.4, 10.9), QPointF(8.3, 12.7), QPointF(11.8, 9.2)});
        break;
    case State::Waiting:
        p.drawPath(cloud());
        p.drawLine(QPointF(9, 13.2), QPointF(9, 8.4));
        p.drawPolyline(QPolygonF{QPointF(6.9, 10.5), QPointF(9, 8.4), QPointF(11.1, 10.5)});
        break;
    case State::Offline:
        p.drawPath(cloud());
        p.drawLine(QPointF(2.2, 2.2), QPointF(15.8, 15.8));
        break;
    case State::Refused:
        p.drawEllipse(QPointF(9, 9), 7.4, 7.4);
        exclamation(5.2, 9.8, 12.7);
        break;
    case State::ProjectNeedsUpdate:
        p.drawPolygon(QPolygonF{QPointF(9, 2.0), QPointF(16.6, 15.6), QPointF(1.4, 15.6)});
        exclamation(6.8, 10.6, 13.2);
        break;
    case State::SignInNeeded: // a padlock
        p.drawRoundedRect(QRectF(3.4, 8.0, 11.2, 8.2), 2.0, 2.0);
        // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its
        // middle is at 2.2 + 4.3 = 6.5, where the two short lines take over down to the body at
        // 8.0.
        p.drawArc(QRectF(5.6, 2.2, 6.8, 8.6), 0, 180 * 16);
        p.drawLine(QPointF(5.6, 6.5), QPointF(5.6, 8.0));
        p.drawLine(QPointF(12.4, 6.5), QPointF(12.4, 8.0));
        p.drawLine(QPointF(9, 11.2), QPointF(9, 13.0));
        break;
    }
    p.restore();
}

} // namespace

SyncIndicator::SyncIndicator(QWidget *parent)
    : QAbstractButton(parent), m_clock([] { return QDateTime::currentDateTime(); }), m_midnight(new QTimer(this))
{
    setObjectName(QStringLiteral("SyncIndicator"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // as the bar's other buttons: reached by Tab, not taken by a click
    setProperty("paints_own_focus", true); // its ring follows the chip's own shape
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(HEIGHT);
    // Set here for the initial state, since `set_status` sets the property only when the state
    // changes.
    setProperty("state", state_name(m_status.state));
    // One shot is enough: each refresh works out a new delay.
    m_midnight->setSingleShot(true);

    connect(this, &QAbstractButton::clicked, this, &SyncIndicator::sync_requested);
    connect(m_midnight, &QTimer::timeout, this, &SyncIndicator::refresh_texts);
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this,
            &SyncIndicator::refresh_texts);
    // Comes last because it uses both the clock and the timer.
    refresh_texts();
}

SyncIndicator::~SyncIndicator() = default;

QString SyncIndicator::state_name(SyncStatus::State state)
{
    switch (state) {
    case State::Saved:
        return QStringLiteral("saved");
    case State::Waiting:
        return QStringLiteral("waiting");
    case State::Offline:
        return QStringLiteral("offline");
    case State::Refused:
        return QStringLiteral("refused");
    case State::ProjectNeedsUpdate:
        return QStringLiteral("project-update");
    case State::SignInNeeded:
        return QStringLiteral("sign-in");
    }
    // Without a default case, a compiler that checks enum switches can report a state added later.
    // A value outside the enum gives an empty name.
    return {};
}

void SyncIndicator::set_status(const SyncStatus &status)
{
    // Compared before `m_status` is overwritten. Style rules that select by a property are not
    // applied again on their own when it changes, hence the repolish; a count going from 2 to 3
    // needs only new texts.
    const bool restyle = status.state != m_status.state;
    m_status = status;
    if (restyle) {
        setProperty("state", state_name(status.state));
        theme::repolish(this);
    }
    refresh_texts();
}

// The clock must be callable, as the refresh calls it at once; that also moves the midnight timer
// to the new time.
void SyncIndicator::set_clock(Clock clock)
{
    m_clock = std::move(clock);
    refresh_texts();
}

// An invalid colour makes `paintEvent` fall back to the palette's button text colour.
void SyncIndicator::set_icon_color(const QColor &color)
{
    m_icon_color = color;
    update();
}

void SyncIndicator::refresh_texts()
{
    // One reading serves both texts, so they can't disagree about the day around midnight.
    const QDateTime now = m_clock();
    const QString label = sync_status_texts::label(m_status, now);
    const QString detail = sync_status_texts::detail(m_status, now);
    // Saved and waiting take turns with every change the user makes: both ask for the
    // wider of their two texts, so the search field beside them does not shift each time.
    m_twin_label.clear();
    if (m_status.state == State::Saved || m_status.state == State::Waiting) {
        SyncStatus twin = m_status;
        twin.state = m_status.state == State::Saved ? State::Waiting : State::Saved;
        // Saved with a count of 0 is measured against the waiting text for 1, so the step between
        // those two keeps the width.
        twin.waiting = qMax(1, m_status.waiting);
        m_twin_label = sync_status_texts::label(twin, now);
    }
    setText(label);
    setAccessibleName(label);
    setAccessibleDescription(detail);
    // The refused change may quote a title: shown as written, never as markup.
    setToolTip(plain_tool_tip(detail));
    // Asked for even if the text is the same, because the size also depends on the twin label and
    // the icon on the state.
    updateGeometry();
    update();
    schedule_midnight_refresh();
}

void SyncIndicator::schedule_midnight_refresh()
{
    // Stopped first, so an earlier timer doesn't fire once no time of today is shown.
    m_midnight->stop();
    const QDateTime now = m_clock();
    const QDate today = now.date();
    // The offline time counts only while offline, when the label shows it; the last sync counts in
    // every state, as the tool tip always gives it.
    const bool shows_today = (m_status.state == State::Offline && m_status.offline_since &&
                              m_status.offline_since->toLocalTime().date() == today) ||
                             (m_status.last_synced && m_status.last_synced->toLocalTime().date() == today);
    if (!shows_today)
        return;
    // Aims one second past midnight: at 23:00:00 the delay is 3,601,000 ms. The upper bound of a
    // day fits an int. Should the timer fire early, the times are still today's and the refresh
    // schedules it again.
    const qint64 ms = now.msecsTo(QDateTime(today.addDays(1), QTime(0, 0, 1)));
    m_midnight->start(static_cast<int>(qBound<qint64>(1000, ms, 24LL * 3600 * 1000)));
}

QSize SyncIndicator::sizeHint() const
{
    // Rounded up: elision measures the exact advance, and a text a fraction of a pixel
    // wider than its box loses its last letters.
    const QFontMetricsF metrics(font());
    // An advance of 120.3 becomes 121 + 1 = 122, and the whole chip 10 + 18 + 8 + 122 + 14 = 172
    // wide.
    const qreal advance = qMax(metrics.horizontalAdvance(text()), metrics.horizontalAdvance(m_twin_label));
    const int text_width = qMin(qCeil(advance) + 1, MAX_TEXT_WIDTH);
    return {PAD_START + ICON + GAP + text_width + PAD_END, HEIGHT};
}

QSize SyncIndicator::minimumSizeHint() const
{
    // A square that holds just the icon.
    return {HEIGHT, HEIGHT};
}

QRect SyncIndicator::icon_rect() const
{
    const int top = (height() - ICON) / 2;
    // Centred when alone; otherwise at the leading edge, which is the right one in a right-to-left
    // layout.
    if (text_rect().isEmpty())
        return {(width() - ICON) / 2, top, ICON, ICON};
    return QStyle::visualRect(layoutDirection(), rect(), QRect(PAD_START, top, ICON, ICON));
}

QRect SyncIndicator::text_rect() const
{
    const int start = PAD_START + ICON + GAP;
    const int text_width = width() - start - PAD_END;
    // A width of 90 leaves exactly 40 and keeps the text; 89 leaves 39 and drops it.
    if (text_width < MIN_TEXT)
        return {};
    return QStyle::visualRect(layoutDirection(), rect(), QRect(start, 0, text_width, height()));
}

void SyncIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption option;
    // `initFrom` knows nothing of a button being held down, so the pressed state is added by hand
    // for the style.
    option.initFrom(this);
    if (isDown())
        option.state |= QStyle::State_Sunken;
    // The chip's background, corners and hover from the application style sheet.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);

    paint_icon(p, icon_rect(), m_status.state,
               m_icon_color.isValid() ? m_icon_color : palette().color(QPalette::ButtonText));
    if (const QRect box = text_rect(); !box.isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        // Only the painted copy is cut; `text()` and the accessible name stay whole.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
        p.drawText(box, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), shown);
    }
    focus_ring::paint(this, p, height() / 2.0);
}

// Return and Enter click here and are accepted, so they don't travel on to the parent; other keys,
// Space among them, go to the base class.
void SyncIndicator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SyncIndicator::changeEvent(QEvent *event)
{
    // The size hint is measured with the font, so the layout has to ask again or larger text would
    // be squeezed into the old width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}
