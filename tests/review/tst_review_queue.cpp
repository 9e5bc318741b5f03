// Which steps come back today: due by the end of the day, oldest first, across topics,
// no more than the daily cap, and steps graded today but due again always among them.
#include "review_queue.h"
#include "testsupport.h"

#include <QtTest/QtTest>

using DueTimes = QList<QPair<qint64, int>>;

namespace {

const QDateTime NOW(QDate(2027, 3, 10), QTime(12, 0), Qt::UTC);
const QDateTime UNTIL(QDate(2027, 3, 11), QTime(0, 0), Qt::UTC);

// Item id -> minutes from NOW it is due at.
QHash<qint64, ReviewState> reviews_due(const QList<QPair<qint64, int>> &due_in_minutes)
{
    QHash<qint64, ReviewState> reviews;
    for (const auto &[item, minutes] : due_in_minutes) {
        ReviewState review;
        review.item_id = item;
        review.due = NOW.addSecs(qint64(minutes) * 60);
        reviews.insert(item, review);
    }
    return reviews;
}

} // namespace

class TestReviewQueue final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queue_data()
    {
        QTest::addColumn<DueTimes>("due");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QList<qint64>>("reviewed_today");
        QTest::addColumn<QList<qint64>>("expected");
        using Due = DueTimes;
        using Ids = QList<qint64>;
        QTest::newRow("nothing in review") << Due{} << 50 << Ids{} << Ids{};
        QTest::newRow("oldest first, ties by item")
            << Due{{5, 10}, {3, -600}, {9, -600}, {1, 0}} << 50 << Ids{} << Ids{3, 9, 1, 5};
        // 12 hours left in the day: due at 23:59 counts, at midnight it is tomorrow's.
        QTest::newRow("up to the end of the day") << Due{{1, 719}, {2, 720}, {3, 3000}} << 50 << Ids{} << Ids{1};
        QTest::newRow("the cap keeps the oldest") << Due{{1, 5}, {2, -5}, {3, -50}, {4, 0}} << 2 << Ids{} << Ids{3, 2};
        QTest::newRow("a cap of nothing") << Due{{1, 5}} << 0 << Ids{} << Ids{};
        // Two graded today: one of them forgotten and due again; two places are left.
        QTest::newRow("graded today count against the cap")
            << Due{{1, 10}, {2, 3000}, {3, -40}, {4, -30}, {5, -20}} << 4 << Ids{1, 2} << Ids{3, 4, 1};
        QTest::newRow("due again comes back past the cap") << Due{{1, 10}, {3, -40}} << 1 << Ids{1, 2} << Ids{1};
    }

    void queue()
    {
        QFETCH(DueTimes, due);
        QFETCH(int, cap);
        QFETCH(QList<qint64>, reviewed_today);
        QFETCH(QList<qint64>, expected);
        const QSet<qint64> today(reviewed_today.cbegin(), reviewed_today.cend());
        QCOMPARE(review_queue::due(reviews_due(due), UNTIL, cap, today), expected);
    }

    void endOfDay_isTheNextLocalMidnight()
    {
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        // 20:00 UTC is 05:00 the next morning in Tokyo: its day ends at 15:00 UTC that day.
        const QDateTime late(QDate(2027, 3, 10), QTime(20, 0), Qt::UTC);
        QCOMPARE(review_queue::end_of_day(late), QDateTime(QDate(2027, 3, 11), QTime(15, 0), Qt::UTC));
        qunsetenv("TZ");
        tzset();
    }

    void countDue_countsTheGivenStepsOnly()
    {
        const QHash<qint64, ReviewState> reviews = reviews_due({{1, -5}, {2, 5}, {3, 5000}, {4, -1}});
        QCOMPARE(review_queue::count_due(reviews, {1, 2, 3, 7}, UNTIL), 2);
    }
};

TW_TEST_MAIN(TestReviewQueue)
#include "tst_review_queue.moc"
