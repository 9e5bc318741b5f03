#pragma once

#include "roadmap_item.h"

#include <QList>

// Where a topic's items stand: the order values a move or an insert writes. Pure: the
// lists given are a topic's items sorted by item_order, then id, as the roadmap shows them.
namespace item_order {

// One item's order value changed from old_order to new_order.
struct Write
{
    qint64 id = 0;
    int old_order = 0;
    int new_order = 0;

    friend bool operator==(const Write &, const Write &) = default;
};

// The writes that put the item at `i` where its neighbour `j` (the next item shown, not
// always the next in the list) is. Two different values are simply exchanged. Equal
// values would exchange to the same list, so the pair (and whatever ties follow it) gets
// distinct, increasing values in the new sequence.
QList<Write> plan_move(const QList<RoadmapItem> &items, qsizetype i, qsizetype j);

// The writes that take the item at `i` out of the list and put it in at `j`, the items
// between moving one place towards `i` (a drag over several cards). The places from `i`
// to `j` keep the values they had, handed out in the new sequence; ties among them, and
// whatever ties follow, get distinct, increasing values.
QList<Write> plan_place(const QList<RoadmapItem> &items, qsizetype i, qsizetype j);

// The writes that make room for a new item at `order`: the items holding that value, and
// the ones following them without a gap, move up by one.
QList<Write> plan_insert(const QList<RoadmapItem> &items, int order);

// The writes that take `written` back (each item to its old value), last first.
QList<Write> put_back(const QList<Write> &written);

// The order a new item is offered: the largest of the items' plus 1, or 1 without items.
int proposed(const QList<RoadmapItem> &items);

} // namespace item_order
