/*
 * Watches the whole application's events to keep one ring around the focused button or switch. The
 * event filter keeps two pieces of state: whether the user is working from the keyboard, and which
 * control is the target. attach() records the target with its chain of parents and makes the ring
 * if the window has none, follow() recomputes its place, mask and radius, and detach() forgets the
 * target and hides it. The filter consumes nothing, so each event goes on to its receiver. The
 * pointers are QPointers because windows and controls can be destroyed at any time, the ring along
 * with its window.
 */
#include "widgets/focus_indicator.h"

#include "theme/theme.h"
#include "widgets/toggles.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

FocusIndicator *g_instance = nullptr;

// Drawn over the window, around the control; never takes a click or the focus.
class FocusRing final : public QWidget
{
public:
    explicit FocusRing(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    double radius = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(theme::color(theme::colors_for(theme::resolve_is_dark()).primary));
        pen.setWidth(FocusIndicator::WIDTH);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving the path in by half the pen, 1 px, keeps the
        // whole stroke inside the widget.
        const double inset = FocusIndicator::WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
};

} // namespace

FocusIndicator::FocusIndicator(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FocusIndicator"));
    qApp->installEventFilter(this);
}

FocusIndicator::~FocusIndicator()
{
    // Goes with the application, whose filter list forgets it by itself.
    delete m_ring;
    if (g_instance == this)
        g_instance = nullptr;
}

FocusIndicator *FocusIndicator::install()
{
    if (!g_instance)
        g_instance = new FocusIndicator(qApp);
    return g_instance;
}

FocusIndicator *FocusIndicator::instance()
{
    return g_instance;
}

bool FocusIndicator::shows_ring_for(const QWidget *widget)
{
    // The ring is a child of the window, so it could not show around the window itself.
    if (!widget || widget->isWindow() || widget->property("paints_own_focus").toBool())
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const AppleToggle *>(widget);
}

bool FocusIndicator::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Set before the key reaches its widget, so that a focus change the key causes already
        // counts as keyboard work. A control that had the focus before this first key gets its
        // ring here, since its FocusIn has already passed.
        if (!m_keyboard) {
            m_keyboard = true;
            if (QWidget *focused = QApplication::focusWidget(); shows_ring_for(focused))
                attach(focused);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_keyboard = false;
        detach();
        break;
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Qt gives a window its first focus "by Tab" too: only a key really pressed counts.
            if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
                m_keyboard = false;
            if (widget == QApplication::focusWidget()) {
                if (m_keyboard && shows_ring_for(widget))
                    attach(widget);
                else
                    detach();
            }
        }
        break;
    case QEvent::FocusOut:
        // A popup, such as a context menu, borrows the focus only for a while, so the ring stays
        // meanwhile.
        if (watched == m_target && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            detach();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // When a parent moves, the control gets no Move event of its own although its place in the
        // window changes; hence the whole chain up to the window is watched.
        if (m_target && m_watched.contains(qobject_cast<QWidget *>(watched)))
            follow();
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (watched == m_target && (!m_target->isVisible() || !m_target->isEnabled()))
            detach();
        else if (m_target && m_watched.contains(qobject_cast<QWidget *>(watched)))
            follow();
        break;
    default:
        break;
    }
    return false;
}

void FocusIndicator::attach(QWidget *target)
{
    if (m_target == target && m_ring && m_ring->isVisible())
        return;
    m_target = target;
    m_watched.clear();
    for (QWidget *w = target; w; w = w->parentWidget()) {
        m_watched.append(w);
        if (w->isWindow())
            break;
    }
    // One ring per window: it goes with the window it was made in.
    QWidget *window = target->window();
    if (!m_ring || m_ring->parentWidget() != window) {
        delete m_ring;
        m_ring = new FocusRing(window);
    }
    follow();
}

// The ring is hidden, not deleted, so the next control in the same window can reuse it.
void FocusIndicator::detach()
{
    m_target = nullptr;
    m_watched.clear();
    if (m_ring)
        m_ring->hide();
}

void FocusIndicator::follow()
{
    if (!m_ring)
        return;
    if (!m_target || !m_target->isVisible()) {
        m_ring->hide();
        return;
    }
    QWidget *window = m_ring->parentWidget();
    const int out = GAP + WIDTH;
    // A 100 × 40 control at (20, 30) gets a ring of 108 × 48 at (16, 26): 2 px of gap and 2 px of
    // stroke on each side.
    const QRect control(m_target->mapTo(window, QPoint(0, 0)), m_target->size());
    QRect ring = control.adjusted(-out, -out, out, out);
    // Inside a scroll area the ring ends where the view does, as the control does.
    for (QWidget *w = m_target->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
            ring &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    if (ring.isEmpty()) {
        m_ring->hide();
        return;
    }
    // The geometry is the whole ring; the part cut by a view is masked off.
    const QRect whole = control.adjusted(-out, -out, out, out);
    m_ring->setGeometry(whole);
    // A mask is in the ring's own coordinates, hence the translation. If the view in the example
    // of a ring at (16, 26) ends at y = 50, the mask keeps the top 24 px of its 48.
    if (ring != whole)
        m_ring->setMask(QRegion(ring.translated(-whole.topLeft())));
    else
        m_ring->clearMask();
    static_cast<FocusRing *>(m_ring.data())->radius = ring_radius(m_target);
    m_ring->raise();
    m_ring->show();
    // A change of radius alone alters no geometry, so the repaint is asked for explicitly.
    m_ring->update();
}

double FocusIndicator::ring_radius(const QWidget *target)
{
    bool ok = false;
    const double own = target->property("focus_radius").toDouble(&ok);
    // Every button and switch here up to 56 px high is a pill or a circle.
    const double corner = ok ? own : (target->height() <= 56 ? target->height() / 2.0 : 8.0);
    // This is the radius of the stroke's centre line, 3 px outside the control: a 40 px high one
    // without "focus_radius" has corners of 20, so the ring gets 23.
    return corner + GAP + WIDTH / 2.0;
}
