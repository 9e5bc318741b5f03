// The session's store on its own: each change signals what a screen must redraw and
// nothing more, and an unchanged value signals nothing.
#include "session_store.h"
#include "testsupport.h"

#include <functional>

using Change = std::function<void(SessionStore &)>;
// Makes the function type known to Qt's metatype system, which carries the values of a test data
// column to QFETCH.
Q_DECLARE_METATYPE(Change)

namespace {

constexpr qint64 ALGEBRA = 1;
constexpr qint64 BIOLOGY = 2;

// Sets only the id and the name; the other fields keep their defaults, so two topics built alike
// compare equal.
Topic topic(qint64 id, const QString &name)
{
    Topic t;
    t.id = id;
    t.name = name;
    return t;
}

// The title comes from the id, so item 12 is "Step 12" and items stay distinct without a title
// being passed in.
RoadmapItem item(qint64 id, qint64 topic_id, int order, bool done = false)
{
    RoadmapItem i;
    i.id = id;
    i.topic_id = topic_id;
    i.title = QStringLiteral("Step %1").arg(id);
    i.item_order = order;
    i.is_done = done;
    return i;
}

// Two topics of two items each (in roadmap order, as a load gives them), a budget on the
// first, one logged item, in review with one grade given.
SessionData sample()
{
    SessionData data;
    data.user.id = QStringLiteral("user-1");
    data.topics = {topic(ALGEBRA, QStringLiteral("Algebra")), topic(BIOLOGY, QStringLiteral("Biology"))};
    // Sorted by order and then by topic, so the two topics alternate. Index 1 is item 21 of
    // Biology, which the load test changes by position.
    data.items = {item(11, ALGEBRA, 1, true), item(21, BIOLOGY, 1), item(12, ALGEBRA, 2), item(22, BIOLOGY, 2)};
    DailySchedule budget;
    budget.topic_id = ALGEBRA;
    budget.minutes_per_day = 30;
    data.schedules = {budget};
    // The third value, 5, is the entry's own id, the one rekey_progress replaces; 11 is the item
    // it belongs to.
    data.progress = {Progress{11, QStringLiteral("2027-03-08"), 5, std::nullopt}};
    ReviewState review;
    review.item_id = 11;
    review.due = QDateTime(QDate(2027, 3, 11), QTime(9, 0), Qt::UTC);
    data.reviews = {review};
    // The sixth value, 7, is the grade's own id, the one rekey_review_log replaces.
    data.review_logs = {ReviewLog{11, QDateTime(QDate(2027, 3, 8), QTime(9, 0), Qt::UTC), 3, 0, 3, 7, std::nullopt}};
    return data;
}

// Every signal of the store, as short words in the order they came.
class Recorder final : public QObject
{
public:
    // The connections are direct within one thread, so the log is complete as soon as a call on
    // the store returns and no event loop is needed. Attach the recorder after the setup, or the
    // setup's signals end up in the log too.
    explicit Recorder(SessionStore *store)
    {
        connect(store, &SessionStore::topics_changed, this, [this] { log << QStringLiteral("topics"); });
        connect(store, &SessionStore::items_changed, this,
                [this](qint64 topic_id) { log << QStringLiteral("items %1").arg(topic_id); });
        // Topic first, then item: "item 1/12" is item 12 of topic 1.
        connect(store, &SessionStore::item_changed, this, [this](qint64 topic_id, qint64 item_id) {
            log << QStringLiteral("item %1/%2").arg(topic_id).arg(item_id);
        });
        connect(store, &SessionStore::budgets_changed, this, [this] { log << QStringLiteral("budgets"); });
        connect(store, &SessionStore::reading_log_changed, this, [this] { log << QStringLiteral("log"); });
        connect(store, &SessionStore::reminder_settings_changed, this, [this] { log << QStringLiteral("settings"); });
        connect(store, &SessionStore::dismissed_tips_changed, this, [this] { log << QStringLiteral("tips"); });
        connect(store, &SessionStore::reviews_changed, this, [this] { log << QStringLiteral("reviews"); });
        connect(store, &SessionStore::filled, this, [this] { log << QStringLiteral("filled"); });
        // Recorded like the others, so the expected lists also show that it comes last and once
        // for each change.
        connect(store, &SessionStore::changed, this, [this] { log << QStringLiteral("changed"); });
        connect(store, &SessionStore::topic_rekeyed, this,
                [this](qint64 from, qint64 to) { log << QStringLiteral("topic %1 is %2").arg(from).arg(to); });
        connect(store, &SessionStore::item_rekeyed, this,
                [this](qint64 from, qint64 to) { log << QStringLiteral("item %1 is %2").arg(from).arg(to); });
    }
    QStringList log;
};

} // namespace

class TestSessionStore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstFill_signalsEverythingOnce_andTheSameDataAgainNothing()
    {
        SessionStore store;
        Recorder recorder(&store);
        QVERIFY(!store.loaded());
        store.assign(sample());
        QVERIFY(store.loaded());
        // The order is part of the check: the topics come before their items, and the two general
        // signals close the list.
        QCOMPARE(recorder.log,
                 (QStringList{"topics", "items 1", "items 2", "budgets", "log", "reviews", "filled", "changed"}));
        QCOMPARE(store.generation(), 0u); // what was read is no change of the user's

        recorder.log.clear();
        // The second call gets separately built but equal data, so the store has to compare
        // contents to stay silent.
        store.assign(sample()); // the load finding what the snapshot showed
        QVERIFY(recorder.log.isEmpty());
        QCOMPARE(store.to_data().items, sample().items);
    }

    void load_signalsOnlyTheTopicWhoseItemsDiffer()
    {
        SessionStore store;
        store.assign(sample());
        // Attached after the first fill, so the log holds only what the second load signals.
        Recorder recorder(&store);
        SessionData fresh = sample();
        // Item 21 belongs to topic 2, so topic 1 must stay silent. "filled" is missing from the
        // expected list because the store was filled before.
        fresh.items[1].title = QStringLiteral("Cells, renamed elsewhere");
        store.assign(fresh);
        QCOMPARE(recorder.log, (QStringList{"items 2", "changed"}));
    }

    // Each change made in the session: the signals it gives, and whether background
    // reads begun before it are stale.
    void change_signalsWhatItTouches_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("stales_reads");

        QTest::newRow("tick: the item and its topic, no other")
            << Change([](SessionStore &s) { s.set_item_done(12, true); }) << QStringList{"item 1/12", "changed"}
            << true;
        QTest::newRow("tick to the state it has: nothing")
            << Change([](SessionStore &s) { s.set_item_done(11, true); }) << QStringList{} << false;
        QTest::newRow("an unknown item: nothing")
            << Change([](SessionStore &s) { s.set_item_done(99, true); }) << QStringList{} << false;
        // The id exists and neither topic nor order changes, so the item alone is signalled and
        // not its topic's list.
        QTest::newRow("edit in place: the item") << Change([](SessionStore &s) {
            RoadmapItem edited = *s.item(21);
            edited.title = QStringLiteral("Cells");
            s.put_item(edited);
        }) << QStringList{"item 2/21", "changed"} << true;
        // Swaps the two Biology items. Both rows change, but the call gives one list signal for
        // the topic.
        QTest::newRow("reorder: the topic's list") << Change([](SessionStore &s) {
            s.set_item_orders({{21, 2}, {22, 1}});
        }) << QStringList{"items 2", "changed"} << true;
        // Id 13 is not in the sample, so the same put_item now adds a row and the whole list is
        // signalled instead of one item.
        QTest::newRow("new item: its topic's list") << Change([](SessionStore &s) { s.put_item(item(13, ALGEBRA, 3)); })
                                                    << QStringList{"items 1", "changed"} << true;
        // Item 11 has a progress entry and a review besides its place in the list, hence three
        // signals before the general one.
        QTest::newRow("delete a logged item in review: its list, the log and the reviews")
            << Change([](SessionStore &s) { s.remove_item(11); }) << QStringList{"items 1", "log", "reviews", "changed"}
            << true;
        QTest::newRow("a step enters review: the reviews") << Change([](SessionStore &s) {
            ReviewState review;
            review.item_id = 12;
            s.set_review(12, review);
        }) << QStringList{"reviews", "changed"} << true;
        // Puts back the very state the store returned, so it must be recognised as equal.
        QTest::newRow("the same review state again: nothing")
            << Change([](SessionStore &s) { s.set_review(11, s.review(11)); }) << QStringList{} << false;
        QTest::newRow("a grade: the reviews") << Change([](SessionStore &s) {
            s.add_review_log(ReviewLog{11, QDateTime::currentDateTimeUtc(), 4, 3, 9, -4, std::nullopt});
        }) << QStringList{"reviews", "changed"}
                                              << true;
        QTest::newRow("rename a topic: the topics") << Change([](SessionStore &s) {
            Topic renamed = *s.topic(BIOLOGY);
            renamed.name = QStringLiteral("Zoology");
            s.put_topic(renamed);
        }) << QStringList{"topics", "changed"} << true;
        // Algebra owns items 11 and 12, the only budget, the only log entry and the only review.
        // Biology's list must not be signalled.
        QTest::newRow("delete a topic: what it held")
            << Change([](SessionStore &s) { s.remove_topic(ALGEBRA); })
            << QStringList{"topics", "items 1", "log", "budgets", "reviews", "changed"} << true;
        QTest::newRow("budget") << Change([](SessionStore &s) {
            DailySchedule budget;
            budget.topic_id = BIOLOGY;
            s.put_schedule(budget);
        }) << QStringList{"budgets", "changed"}
                                << true;
        QTest::newRow("reading log") << Change([](SessionStore &s) {
            s.set_progress_of(12, {Progress{12, QStringLiteral("2027-03-09"), {}, {}}});
        }) << QStringList{"log", "changed"}
                                     << true;
        // Even default settings count as a change here, since the sample sets none.
        QTest::newRow("reminder settings")
            << Change([](SessionStore &s) { s.set_reminder_settings(ReminderSettings{}); })
            << QStringList{"settings", "changed"} << true;
        QTest::newRow("dismissed tips") << Change([](SessionStore &s) {
            s.set_dismissed_tip_ids({QStringLiteral("build_roadmap")});
        }) << QStringList{"tips", "changed"}
                                        << true;
        QTest::newRow("a page read finding the same items: nothing")
            << Change([](SessionStore &s) { s.set_items_of(BIOLOGY, s.items_of(BIOLOGY)); }) << QStringList{} << false;
        // Both items were asked about but only 22 has a task. Tasks that were read are no change
        // of the user's, so the generation stays, although the list is signalled for redrawing.
        QTest::newRow("tasks read for a topic: its list, reads stay fresh") << Change([](SessionStore &s) {
            ComprehensionTask task;
            task.item_id = 22;
            task.body = QStringLiteral("Explain mitosis.");
            s.put_tasks({21, 22}, {{22, task}});
        }) << QStringList{"items 2", "changed"} << false;
    }
    void change_signalsWhatItTouches()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        QFETCH(bool, stales_reads);
        SessionStore store;
        store.assign(sample());
        Recorder recorder(&store);
        // Taken after the fill and just before the change, so only the change itself can move it.
        const quint64 before = store.generation();
        change(store);
        // Compares the whole list, so a surplus signal or a different order fails just as a
        // missing one does.
        QCOMPARE(recorder.log, expected);
        // Asks only whether the number moved, not by how much.
        QCOMPARE(store.generation() != before, stales_reads);
    }

    // A new topic with an item, its budget, a logged tick and a task, confirmed by the
    // backend one row at a time: what refers to each row follows it, holders of the old
    // id hear first, and rows added on the device stay after the stored ones.
    void confirmedRows_takeTheBackendsIds_andWhatReferToThemFollows()
    {
        SessionStore store;
        store.assign(sample());
        // Negative ids mark rows made on the device that the backend has not confirmed yet.
        store.put_topic(topic(-70, QStringLiteral("New")));
        store.put_topic(topic(-71, QStringLiteral("Newer")));
        store.put_item(item(-80, -70, 1));
        DailySchedule budget;
        budget.topic_id = -70;
        store.put_schedule(budget);
        // The entry has an id of its own, -90, besides the item's -80, so each has to be replaced
        // by a separate call.
        store.set_progress_of(-80, {Progress{-80, QStringLiteral("2027-03-09"), -90, {}}});
        ComprehensionTask task;
        task.item_id = -80;
        task.body = QStringLiteral("Why?");
        store.put_task(task);
        ReviewState review;
        review.item_id = -80;
        store.set_review(-80, review);
        store.add_review_log(ReviewLog{-80, QDateTime::currentDateTimeUtc(), 3, 0, 0, -91, std::nullopt});
        QList<qint64> ids;
        for (const Topic &t : store.topics())
            ids << *t.id;
        // The new topics stay in the order they were added. Sorting by plain id would put -71 and
        // -70 ahead of the stored ones.
        QCOMPARE(ids, (QList<qint64>{ALGEBRA, BIOLOGY, -70, -71}));

        Recorder recorder(&store);
        const quint64 generation = store.generation();
        // The topic goes first, so when the item is confirmed it already sits under topic 3, and
        // its signal names 3 and not -70.
        store.rekey_topic(-70, 3);
        store.rekey_item(-80, 31);
        store.rekey_progress(-90, 6);
        // Each rekeyed signal comes ahead of the redraw signals, so whoever holds the old id can
        // swap it before reading the store again. rekey_progress adds nothing to the log.
        QCOMPARE(recorder.log, (QStringList{"topic -70 is 3", "topics", "items 3", "changed", "item -80 is 31",
                                            "items 3", "log", "changed"}));
        // A new id is no change of the user's, so background reads already under way stay valid.
        QCOMPARE(store.generation(), generation);
        ids.clear();
        for (const Topic &t : store.topics())
            ids << *t.id;
        // Topic 3 now counts as stored and -71 still comes after it.
        QCOMPARE(ids, (QList<qint64>{ALGEBRA, BIOLOGY, 3, -71}));
        QCOMPARE(store.items_of(3).size(), 1);
        QCOMPARE(store.items_of(3)[0].id, std::optional<qint64>(31));
        QVERIFY(store.schedule(3));
        QCOMPARE(store.progress_of(31).size(), 1);
        QCOMPARE(store.progress_of(31)[0].id, std::optional<qint64>(6));
        // value() gives a default task when the key is missing, so the text is compared to prove
        // that the task really moved to 31.
        QCOMPARE(store.tasks_of(store.items_of(3)).value(31).body, QStringLiteral("Why?"));
        QVERIFY(store.review(31) && !store.review(-80));
        QCOMPARE(store.review(31)->item_id, 31);
        store.rekey_review_log(-91, 8);
        // Here the item id was changed earlier by rekey_item; the call above replaces only the
        // grade's own id.
        QCOMPARE(store.review_logs().last().item_id, 31);
        QCOMPARE(store.review_logs().last().id, std::optional<qint64>(8));
        // The old id still leads to the new one, for a caller that kept -91 from before the
        // confirmation.
        QCOMPARE(store.live_review_log_id(-91), 8);
    }

    void changes_keepItemsInRoadmapOrder()
    {
        SessionStore store;
        store.assign(sample());
        // Moves item 11 from order 1 to 3, behind item 12 at 2. Item 13 then arrives with order 0,
        // so the orders 0, 2, 3 give 13, 12, 11.
        store.set_item_orders({{11, 3}});
        store.put_item(item(13, ALGEBRA, 0));
        QList<qint64> ids;
        for (const RoadmapItem &i : store.items_of(ALGEBRA))
            ids << *i.id;
        QCOMPARE(ids, (QList<qint64>{13, 12, 11}));
        // The pair is done and total: only item 11 is ticked, out of three.
        QCOMPARE(store.counts(ALGEBRA), qMakePair(1, 3));
    }
};

TW_TEST_MAIN(TestSessionStore)
#include "tst_session_store.moc"
