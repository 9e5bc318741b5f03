// The ordering rules of a topic's items, without a backend: which order values a move or
// an insert writes, and what puts them back.
#include "item_order.h"
#include "testsupport.h"

using item_order::Write;

// Registers the list so that the tables below can use it as a column type.
Q_DECLARE_METATYPE(QList<Write>)

namespace {

// Items with ids 1, 2, 3, ... and these orders, sorted as the roadmap shows them.
QList<RoadmapItem> items_with(const QList<int> &orders)
{
    // Ids are given by position in the argument, before sorting, so expected results can name
    // items by where their order stood. Orders {3, 17, 9} give the ids 1, 3, 2 in the returned
    // list.
    QList<RoadmapItem> items;
    for (qsizetype k = 0; k < orders.size(); ++k) {
        RoadmapItem item;
        item.id = k + 1;
        item.topic_id = 7;
        item.item_order = orders[k];
        items.append(item);
    }
    // Equal orders are decided by the id, so each input has exactly one sequence. The tie rows
    // below rely on this.
    std::stable_sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : *a.id < *b.id;
    });
    return items;
}

// The ids in the order the items show once the writes are applied.
QList<qint64> shown_after(QList<RoadmapItem> items, const QList<Write> &writes)
{
    // Writes are applied one after another, so a later write to the same item wins. Only the id
    // and the new order are used here; the old order in a write matters for putting it back.
    for (const Write &write : writes) {
        for (RoadmapItem &item : items) {
            if (item.id == write.id)
                item.item_order = write.new_order;
        }
    }
    // Must sort by the same rule as items_with, or the sequence checked would differ from the one
    // the positions refer to.
    std::stable_sort(items.begin(), items.end(), [](const RoadmapItem &a, const RoadmapItem &b) {
        return a.item_order != b.item_order ? a.item_order < b.item_order : *a.id < *b.id;
    });
    QList<qint64> ids;
    for (const RoadmapItem &item : items)
        ids.append(*item.id);
    return ids;
}

} // namespace

class TestItemOrder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A write reads {id, order before, order after}. The expected lists also fix the sequence of
    // the writes, not just their content.
    void planMove_data()
    {
        QTest::addColumn<QList<int>>("orders"); // of items 1, 2, 3, ...
        QTest::addColumn<int>("from");          // positions in the shown list
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<Write>>("writes");
        QTest::addColumn<QList<qint64>>("shown");
        // Items 3 and 2 swap the values 5 and 2, so the gap in the numbering stays.
        QTest::newRow("different values are exchanged")
            << QList<int>{1, 2, 5} << 2 << 1 << QList<Write>{{3, 5, 2}, {2, 2, 5}} << QList<qint64>{1, 3, 2};
        // Item 2 lies between the two and keeps its value without a write. plan_place would shift
        // it instead.
        QTest::newRow("past a hidden item, still two writes")
            << QList<int>{1, 2, 3} << 2 << 0 << QList<Write>{{3, 3, 1}, {1, 1, 3}} << QList<qint64>{3, 2, 1};
        // Swapping equal values would change nothing, so item 3 takes 2 and item 2 takes 3. Item 4
        // stood at 2 and has to go on to 4 to remain last.
        QTest::newRow("a tie in the middle spreads to the end")
            << QList<int>{1, 1, 1, 2} << 2 << 1 << QList<Write>{{3, 1, 2}, {2, 1, 3}, {4, 2, 4}}
            << QList<qint64>{1, 3, 2, 4};
        // Item 2 already has the lowest value and needs no write; items 1, 3 and 4 are numbered 2,
        // 3, 4 behind it.
        QTest::newRow("a tie at the top keeps the first value")
            << QList<int>{1, 1, 1, 2} << 1 << 0 << QList<Write>{{1, 1, 2}, {3, 1, 3}, {4, 2, 4}}
            << QList<qint64>{2, 1, 3, 4};
        QTest::newRow("moving down is the same exchange")
            << QList<int>{1, 1, 1, 2} << 0 << 1 << QList<Write>{{1, 1, 2}, {3, 1, 3}, {4, 2, 4}}
            << QList<qint64>{2, 1, 3, 4};
        // Item 2 stays at 1 and item 1 goes to 2. Item 3 at 5 is already higher, so the
        // renumbering stops before it.
        QTest::newRow("a gap after the pair ends the run")
            << QList<int>{1, 1, 5} << 1 << 0 << QList<Write>{{1, 1, 2}} << QList<qint64>{2, 1, 3};
    }
    void planMove()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<Write>, writes);
        QFETCH(QList<qint64>, shown);
        // The positions from and to count in this sorted list, not in the orders column.
        const QList<RoadmapItem> items = items_with(orders);
        const QList<Write> planned = item_order::plan_move(items, from, to);
        QCOMPARE(planned, writes);
        // Checks the effect apart from the values: the writes must lead to the sequence the user
        // asked for.
        QCOMPARE(shown_after(items, planned), shown);
    }

    // A drag over several cards: the moved run keeps its values, handed out in the new
    // sequence; the items outside it are not written.
    void planPlace_data()
    {
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<Write>>("writes");
        QTest::addColumn<QList<qint64>>("shown");
        // The values 1, 2, 3 are dealt out again to items 3, 1, 2. Item 4 lies outside the run and
        // gets no write.
        QTest::newRow("up to the top, the others move down")
            << QList<int>{1, 2, 3, 4} << 2 << 0 << QList<Write>{{3, 3, 1}, {1, 1, 2}, {2, 2, 3}}
            << QList<qint64>{3, 1, 2, 4};
        // The values 1, 5, 9, 20 stay in place while the items move past them, so the gaps survive
        // the drag.
        QTest::newRow("down to the end over gaps")
            << QList<int>{1, 5, 9, 20} << 0 << 3 << QList<Write>{{2, 5, 1}, {3, 9, 5}, {4, 20, 9}, {1, 1, 20}}
            << QList<qint64>{2, 3, 4, 1};
        // The new sequence is 2, 3, 1. Item 2 keeps 1, the others get 2 and 3, which pushes item 4
        // from 3 to 4. Item 5 at 9 leaves room, so it stays.
        QTest::newRow("ties get increasing values, up to the first gap after")
            << QList<int>{1, 1, 1, 3, 9} << 0 << 2 << QList<Write>{{3, 1, 2}, {1, 1, 3}, {4, 3, 4}}
            << QList<qint64>{2, 3, 1, 4, 5};
        QTest::newRow("one place is the exchange")
            << QList<int>{1, 2, 5} << 2 << 1 << QList<Write>{{3, 5, 2}, {2, 2, 5}} << QList<qint64>{1, 3, 2};
    }
    void planPlace()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<Write>, writes);
        QFETCH(QList<qint64>, shown);
        const QList<RoadmapItem> items = items_with(orders);
        const QList<Write> planned = item_order::plan_place(items, from, to);
        QCOMPARE(planned, writes);
        QCOMPARE(shown_after(items, planned), shown);
    }

    void planInsert_data()
    {
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<Write>>("writes");
        QTest::newRow("the first of three")
            << QList<int>{1, 2, 3} << 1 << QList<Write>{{1, 1, 2}, {2, 2, 3}, {3, 3, 4}};
        // Only item 2 stands in the way at 2. It moves to 3, which is free, so item 3 at 5 needs
        // no write.
        QTest::newRow("the run stops at a gap") << QList<int>{1, 2, 5} << 2 << QList<Write>{{2, 2, 3}};
        // Items 1 and 2 share order 1 and come out as 2 and 3 instead of sharing 2, which then
        // pushes item 3 from 2 to 4.
        QTest::newRow("items sharing the place move together")
            << QList<int>{1, 1, 2} << 1 << QList<Write>{{1, 1, 2}, {2, 1, 3}, {3, 2, 4}};
        QTest::newRow("a free place moves nothing") << QList<int>{1, 3, 4} << 2 << QList<Write>{};
        QTest::newRow("after the last") << QList<int>{1, 2} << 3 << QList<Write>{};
        QTest::newRow("no items") << QList<int>{} << 1 << QList<Write>{};
    }
    void planInsert()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, order);
        QFETCH(QList<Write>, writes);
        QCOMPARE(item_order::plan_insert(items_with(orders), order), writes);
    }

    void putBack_undoesTheWrittenLastFirst()
    {
        const QList<Write> written{{3, 5, 2}, {2, 2, 5}};
        // Undoing reverses the list and swaps old and new in each write: the last one, {2, 2, 5},
        // becomes the first, {2, 5, 2}.
        QCOMPARE(item_order::put_back(written), (QList<Write>{{2, 5, 2}, {3, 2, 5}}));
        const QList<RoadmapItem> items = items_with({1, 2, 5});
        // Applying the writes and then their undo must end at the starting sequence.
        QCOMPARE(shown_after(items, written + item_order::put_back(written)), (QList<qint64>{1, 2, 3}));
        QVERIFY(item_order::put_back({}).isEmpty());
    }

    void proposed_data()
    {
        // The proposal is one more than the highest order, or 1 for an empty list. With 3, 17 and
        // 9 it is 18, so neither the number of items nor the gaps matter.
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<int>("proposal");
        QTest::newRow("generated steps 0..4") << QList<int>{0, 1, 2, 3, 4} << 5;
        QTest::newRow("no items") << QList<int>{} << 1;
        QTest::newRow("gaps") << QList<int>{3, 17, 9} << 18;
    }
    void proposed()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, proposal);
        QCOMPARE(item_order::proposed(items_with(orders)), proposal);
    }
};

TW_TEST_MAIN(TestItemOrder)
#include "tst_item_order.moc"
