/*
 * Tracks one card drag from start through repeated follow calls to finish or cancel. start records
 * the card, its index and the other cards; follow scrolls near the edges, turns the pointer into a
 * slot among those others and places the line there; finish turns slot and index into a distance.
 * All ways out go through cancel, which restores the card and clears the state.
 */
#include "views/card_drag_reorder.h"

#include "theme/theme.h"
#include "views/item_card.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr double DRAGGED_OPACITY = 0.55;

// The line where a dragged card would land, in the theme's primary colour.
class DropIndicator final : public QWidget
{
public:
    explicit DropIndicator(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("CardDropIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(CardDragReorder::INDICATOR_HEIGHT);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a theme change shows at the next repaint.
        painter.setBrush(theme::color(theme::colors_for(theme::resolve_is_dark()).primary));
        const qreal r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }
};

} // namespace

CardDragReorder::CardDragReorder(QScrollArea *scroll, QWidget *container, QObject *parent)
    : QObject(parent), m_scroll(scroll), m_container(container), m_indicator(new DropIndicator(container))
{}

CardDragReorder::~CardDragReorder() = default;

void CardDragReorder::start(ItemCard *card, const QList<ItemCard *> &shown)
{
    // Ends a drag still in progress, so its card does not stay faded. If the card is not in shown,
    // nothing is recorded and follow does nothing.
    cancel();
    m_from = int(shown.indexOf(card));
    if (m_from < 0)
        return;
    m_card = card;
    for (ItemCard *other : shown) {
        if (other != card)
            m_others.append(other);
    }
    // The card stays in its place, faded, while the line shows where it would go. A card
    // still running its entry keeps that effect.
    if (!card->graphicsEffect()) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(DRAGGED_OPACITY);
        card->setGraphicsEffect(fade);
    }
}

void CardDragReorder::follow(QPoint global_pos)
{
    if (!m_card)
        return;
    // Scrolling comes before the slot is worked out, because it moves the container under the
    // pointer. One call scrolls one step; in a viewport 500 px high that happens above y 32 and
    // below y 468.
    QWidget *viewport = m_scroll->viewport();
    const int in_view = viewport->mapFromGlobal(global_pos).y();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (in_view < EDGE_SCROLL_ZONE)
        bar->setValue(bar->value() - EDGE_SCROLL_STEP);
    else if (in_view > viewport->height() - EDGE_SCROLL_ZONE)
        bar->setValue(bar->value() + EDGE_SCROLL_STEP);

    // The card lands before the first other card whose middle is below the pointer.
    const int y = m_container->mapFromGlobal(global_pos).y();
    int slot = 0;
    for (const QPointer<ItemCard> &other : std::as_const(m_others)) {
        if (other && other->geometry().center().y() < y)
            ++slot;
    }
    m_slot = slot;
    place_indicator();
}

void CardDragReorder::place_indicator()
{
    if (!m_slot || m_others.isEmpty()) {
        m_indicator->hide();
        return;
    }
    // Half-way between the cards on either side of the slot.
    const int slot = *m_slot;
    const ItemCard *above = slot > 0 ? m_others.value(slot - 1).data() : nullptr;
    const ItemCard *below = slot < m_others.size() ? m_others.value(slot).data() : nullptr;
    int y = 0;
    int left = 0;
    int width = m_container->width();
    // Between a card ending at 149 and one starting at 166, y is 157 and the 3 px line starts at
    // 156. Past either end of the list the line sits just outside the last or first card.
    if (above && below)
        y = (above->geometry().bottom() + below->geometry().top()) / 2;
    else if (above)
        y = above->geometry().bottom() + INDICATOR_HEIGHT;
    else if (below)
        y = below->geometry().top() - INDICATOR_HEIGHT;
    if (const ItemCard *edge = above ? above : below) {
        left = edge->geometry().left();
        width = edge->geometry().width();
    }
    m_indicator->setGeometry(left, y - INDICATOR_HEIGHT / 2, width, INDICATOR_HEIGHT);
    m_indicator->show();
    // The cards are siblings of the line and could otherwise be painted over it.
    m_indicator->raise();
}

int CardDragReorder::finish(bool dropped)
{
    // Worked out before cancel wipes the state. The slot leaves out the dragged card, so the
    // difference is the distance: dragging B of A B C D (index 1) below C gives slot 2 and 1 place
    // down, while slot 1 gives 0.
    const int places = dropped && m_card && m_slot ? *m_slot - m_from : 0;
    cancel();
    return places;
}

void CardDragReorder::cancel()
{
    // Only the fade set by start is removed, recognised by its opacity; an entry effect stays.
    if (m_card && qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect()) &&
        qFuzzyCompare(static_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect())->opacity(), DRAGGED_OPACITY))
        m_card->setGraphicsEffect(nullptr);
    m_card.clear();
    m_others.clear();
    m_from = -1;
    m_slot.reset();
    m_indicator->hide();
}
