#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class ItemCard;
class QScrollArea;
class QWidget;

// Reordering the roadmap's cards by dragging one: while a card is dragged, a line between
// two cards shows where it would land (the drop indicator), and the list scrolls when the
// pointer nears its top or bottom edge. On the drop it tells how many places, among the
// cards shown, the card moved; the page turns that into its one reorder request.
class CardDragReorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardDragReorder)
public:
    static constexpr int INDICATOR_HEIGHT = 3;
    static constexpr int EDGE_SCROLL_ZONE = 32;
    static constexpr int EDGE_SCROLL_STEP = 12;

    // `container` holds the cards and the indicator; `scroll` shows it.
    CardDragReorder(QScrollArea *scroll, QWidget *container, QObject *parent = nullptr);
    ~CardDragReorder() override;

    // `shown` are the cards on screen, in their order; `card` is one of them.
    void start(ItemCard *card, const QList<ItemCard *> &shown);
    void follow(QPoint global_pos);
    // Ends the drag; the number of places the card moves (negative: up), 0 for none or
    // when the drag was called off.
    int finish(bool dropped);
    void cancel();

    bool active() const { return !m_card.isNull(); }
    // Where the card would land among the other cards shown (0: before the first).
    std::optional<int> slot() const { return m_slot; }
    QWidget *indicator() const { return m_indicator; }

private:
    void place_indicator();

    QScrollArea *m_scroll;
    QWidget *m_container;
    QWidget *m_indicator;
    QPointer<ItemCard> m_card;
    QList<QPointer<ItemCard>> m_others; // the cards shown, without the dragged one
    int m_from = -1;                    // the dragged card's place among the cards shown
    std::optional<int> m_slot;
};
