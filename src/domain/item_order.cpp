/*
 * Computes which items need a new order value when one is moved or inserted, and hands the changes
 * back as old and new value pairs without touching the lists passed in. The planners walk the list
 * in order and stop once the remaining values already fit, so unsorted input would end the walk
 * too early.
 */
#include "item_order.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace item_order {

QList<Write> plan_move(const QList<RoadmapItem> &items, qsizetype i, qsizetype j)
{
    // Both indexes must be valid, and each item that gets a write must have an id, since it is
    // dereferenced unchecked.
    const RoadmapItem &a = items[i];
    const RoadmapItem &b = items[j];
    if (a.item_order != b.item_order)
        return {{*a.id, a.item_order, b.item_order}, {*b.id, b.item_order, a.item_order}};

    QList<RoadmapItem> moved = items;
    moved.swapItemsAt(i, j);
    const qsizetype lo = qMin(i, j);
    const qsizetype hi = qMax(i, j);
    QList<Write> writes;
    // LLONG_MIN means there is no predecessor, so the first item keeps its value. Orders 5, 5, 5,
    // 6 with the first two swapped become 5, 6, 7, 8.
    long long previous = lo > 0 ? moved[lo - 1].item_order : LLONG_MIN;
    for (qsizetype k = lo; k < moved.size(); ++k) {
        const int old_order = moved[k].item_order;
        const long long wanted = previous == LLONG_MIN ? old_order : qMax<long long>(old_order, previous + 1);
        if (wanted != old_order)
            writes.append({*moved[k].id, old_order, int(wanted)});
        else if (k > hi)
            break; // from here on the list keeps its own, already sorted values
        previous = wanted;
    }
    return writes;
}

QList<Write> plan_place(const QList<RoadmapItem> &items, qsizetype i, qsizetype j)
{
    QList<RoadmapItem> moved = items;
    moved.move(i, j);
    const qsizetype lo = qMin(i, j);
    const qsizetype hi = qMax(i, j);
    QList<Write> writes;
    long long previous = lo > 0 ? items[lo - 1].item_order : LLONG_MIN;
    for (qsizetype k = lo; k < moved.size(); ++k) {
        const int old_order = moved[k].item_order;
        // Inside the moved run each place keeps its value; after it, each item its own.
        const int slot_value = k <= hi ? items[k].item_order : old_order;
        // Moving the first of 1, 2, 3 to the end writes 2 to 1, 3 to 2 and 1 to 3.
        const long long wanted = previous == LLONG_MIN ? slot_value : qMax<long long>(slot_value, previous + 1);
        if (wanted != old_order)
            writes.append({*moved[k].id, old_order, int(wanted)});
        else if (k > hi)
            break;
        previous = wanted;
    }
    return writes;
}

QList<Write> plan_insert(const QList<RoadmapItem> &items, int order)
{
    QList<Write> writes;
    int taken = order;
    for (const RoadmapItem &item : items) {
        if (!item.id || item.item_order < order)
            continue;
        // A gap ends the shift: inserting at 3 into 1, 3, 4, 6 writes 3 to 4 and 4 to 5, and 6
        // stays.
        if (item.item_order > taken)
            break;
        ++taken;
        writes.append({*item.id, item.item_order, taken});
    }
    return writes;
}

QList<Write> put_back(const QList<Write> &written)
{
    QList<Write> undo;
    undo.reserve(written.size());
    for (auto it = written.crbegin(); it != written.crend(); ++it)
        undo.append({it->id, it->new_order, it->old_order});
    return undo;
}

int proposed(const QList<RoadmapItem> &items)
{
    if (items.isEmpty())
        return 1;
    // Gaps are not filled: 1, 2, 7 gives 8.
    const auto largest = std::max_element(items.cbegin(), items.cend(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order < b.item_order;
    });
    return largest->item_order + 1;
}

} // namespace item_order
