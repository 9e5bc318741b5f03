// Folding a new change into the changes queued and not sent yet, and the form a change
// takes towards the backend.
#include "sync/change.h"
#include "sync/outbox.h"
#include "sync/replica_schema.h"
#include "sync/sqlite_db.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using offline::Change;
using offline::ChangeKind;

// Table-driven Qt tests that pass hand-built Change values to offline::fold, outbox::held_units
// and offline::to_request and compare what comes back with expected values. The builders give each
// change a chosen seq, so that a case can name by number the changes it expects to be removed or
// rewritten. One table of fold cases serves two tests: the first checks the result itself, the
// second stores the same queue in a SQLite outbox and expects the same result from the candidates
// read back. The metatype declaration lets a QTest column hold a Change.
Q_DECLARE_METATYPE(offline::Change)

namespace {

// The time is derived from seq, padded to two digits as the seconds: seq 7 gives 10:00:07Z. A
// higher seq is therefore also a later time, as long as seq stays below 60. Key, match, refs and
// unit keep their defaults for the caller to set.
Change make(qint64 seq, ChangeKind kind, const char *table, qint64 id, const QJsonObject &fields = {})
{
    Change change;
    change.seq = seq;
    change.kind = kind;
    change.table = QLatin1String(table);
    change.local_id = id;
    change.fields = fields;
    change.made_at = QStringLiteral("2027-01-04T10:00:%1Z").arg(seq, 2, 10, QLatin1Char('0'));
    return change;
}

// The key is the name other changes use for this row in their refs while its id is still a
// negative, temporary one. The refs given here are the row's own: column name to the key of the
// row that column points at.
Change insert(qint64 seq, const char *table, qint64 id, const char *key, const QJsonObject &fields = {},
              const QJsonObject &refs = {})
{
    Change change = make(seq, ChangeKind::Insert, table, id, fields);
    change.client_key = QLatin1String(key);
    change.refs = refs;
    return change;
}

// For changes that name their row by column values: local_id is 0, so match alone says which row
// is meant.
Change by_match(qint64 seq, ChangeKind kind, const char *table, const QJsonObject &match,
                const QJsonObject &fields = {})
{
    Change change = make(seq, kind, table, 0, fields);
    change.match = match;
    return change;
}

// These two belong together: the column holds the temporary id -1, and the ref gives the key of
// the same row. Cases using them must add the topic as id -1 with the key "k-topic", or the two
// would name different rows.
const QJsonObject TOPIC_IN_NEW{{"topic_id", -1}};
const QJsonObject REF_NEW_TOPIC{{"topic_id", "k-topic"}};

} // namespace

// Each private slot is a test, and a slot ending in _data fills the table for the slot of the same
// name without that ending. The class has Q_OBJECT and is defined in a .cpp, so moc's output has
// to be included at the end.
class TestChangeFold final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row reads: the queue, the new change, then the expected fold. Replaced 0 with append true
    // means the new change joins the queue as it is; replaced 0 with append false means it is not
    // queued at all.
    void fold_data()
    {
        QTest::addColumn<QList<Change>>("queued");
        QTest::addColumn<Change>("next");
        QTest::addColumn<QList<qint64>>("removed");
        QTest::addColumn<qint64>("replaced");    // seq of the rewritten change, 0 for none
        QTest::addColumn<QJsonObject>("fields"); // its fields
        QTest::addColumn<bool>("append");

        const Change tick = make(1, ChangeKind::Update, "roadmap_items", 7, {{"is_done", true}});
        // The new change sets both fields the queued one had, so no older value is left to be
        // given a later time. The result keeps seq 1, and with it its place in the queue.
        QTest::newRow("update of every field of an update: later values win")
            << QList<Change>{make(1, ChangeKind::Update, "roadmap_items", 7, {{"title", "a"}, {"is_done", true}})}
            << make(2, ChangeKind::Update, "roadmap_items", 7, {{"is_done", false}, {"title", "b"}}) << QList<qint64>{}
            << qint64(1) << QJsonObject{{"title", "b"}, {"is_done", false}} << false;
        QTest::newRow("update of other fields made at the same time: merged")
            <<
            [] {
                QList<Change> queued{make(1, ChangeKind::Update, "roadmap_items", 7, {{"title", "a"}})};
                // make() would give 10:00:01 for seq 1. With the time of seq 2 instead, the title
                // can share a change with item_order without its time moving.
                queued[0].made_at = QStringLiteral("2027-01-04T10:00:02Z");
                return queued;
            }()
            << make(2, ChangeKind::Update, "roadmap_items", 7, {{"item_order", 3}}) << QList<qint64>{} << qint64(1)
            << QJsonObject{{"title", "a"}, {"item_order", 3}} << false;
        // Merged, the title would claim the tick's later time.
        QTest::newRow("update of some fields of an update: queued with its own time")
            << QList<Change>{make(1, ChangeKind::Update, "roadmap_items", 7, {{"title", "a"}, {"is_done", true}})}
            << make(2, ChangeKind::Update, "roadmap_items", 7, {{"is_done", false}}) << QList<qint64>{} << qint64(0)
            << QJsonObject{} << true;
        QTest::newRow("update of another row")
            << QList<Change>{tick} << make(2, ChangeKind::Update, "roadmap_items", 8, {{"is_done", true}})
            << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
        // Unlike an update folded into an update, this merges although topic_id is not set again
        // and the times differ. The title is replaced and topic_id 5 stays from the insert.
        QTest::newRow("update after an insert not sent: into the insert")
            << QList<Change>{insert(1, "roadmap_items", -3, "k3", {{"title", "new"}, {"topic_id", 5}})}
            << make(2, ChangeKind::Update, "roadmap_items", -3, {{"title", "newer"}}) << QList<qint64>{} << qint64(1)
            << QJsonObject{{"title", "newer"}, {"topic_id", 5}} << false;
        // Folded into the tick, the move would sit at seq 1 and name the topic before seq 2 adds
        // it. It has to stay behind that insert, at seq 3.
        QTest::newRow("update refers to a row added after: queued as it is")
            << QList<Change>{tick, insert(2, "topics", -1, "k-topic", {{"name", "T"}})} <<
            [] {
                Change move = make(3, ChangeKind::Update, "roadmap_items", 7, TOPIC_IN_NEW);
                move.refs = REF_NEW_TOPIC;
                return move;
            }()
            << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
        // An insert not sent normally takes in later updates, but here the topic it would point at
        // is only added at seq 2, after the item at seq 1. The order of the queue decides against
        // the merge.
        QTest::newRow("new row moved to a topic added after it: queued as it is")
            << QList<Change>{insert(1, "roadmap_items", -3, "k3", {{"title", "new"}, {"topic_id", 5}}),
                             insert(2, "topics", -1, "k-topic", {{"name", "T"}})}
            <<
            [] {
                Change move = make(3, ChangeKind::Update, "roadmap_items", -3, TOPIC_IN_NEW);
                move.refs = REF_NEW_TOPIC;
                return move;
            }()
            << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
        // The delete neither absorbs the update nor is cancelled by it; both stay queued in order.
        QTest::newRow("update after a delete") << QList<Change>{make(1, ChangeKind::Delete, "roadmap_items", 7)}
                                               << make(2, ChangeKind::Update, "roadmap_items", 7, {{"title", "x"}})
                                               << QList<qint64>{} << qint64(0) << QJsonObject{} << true;

        // Dependence is followed over several steps: 1 adds the topic and 6 edits it, 2 adds an
        // item in it, 3 edits that item and 4 logs progress on it. Only 5 stays, as it concerns
        // the stored row 9. The delete itself is not queued either, because the topic's insert was
        // never sent and there is nothing to delete at the backend.
        QTest::newRow("delete after an insert not sent: both vanish, with what depends on the row")
            << QList<Change>{insert(1, "topics", -1, "k-topic", {{"name", "T"}}),
                             insert(2, "roadmap_items", -2, "k-item", TOPIC_IN_NEW, REF_NEW_TOPIC),
                             make(3, ChangeKind::Update, "roadmap_items", -2, {{"is_done", true}}),
                             insert(4, "progress", -3, "k-log", {{"item_id", -2}}, {{"item_id", "k-item"}}),
                             make(5, ChangeKind::Update, "roadmap_items", 9, {{"title", "other"}}),
                             make(6, ChangeKind::Update, "topics", -1, {{"name", "T2"}})}
            << make(7, ChangeKind::Delete, "topics", -1) << QList<qint64>{1, 2, 3, 4, 6} << qint64(0) << QJsonObject{}
            << false;
        // Updates 1 and 3 concern row 7 and go; 2 concerns row 8 and stays. The delete is still
        // queued, since a row with a positive id is one the backend has.
        QTest::newRow("delete of a stored row drops its queued updates")
            << QList<Change>{tick, make(2, ChangeKind::Update, "roadmap_items", 8, {{"title", "b"}}),
                             make(3, ChangeKind::Update, "roadmap_items", 7, {{"title", "c"}})}
            << make(4, ChangeKind::Delete, "roadmap_items", 7) << QList<qint64>{1, 3} << qint64(0) << QJsonObject{}
            << true;
        // The match is compared with the fields of the queued inserts: item_id 7 fits seq 1 but
        // not seq 2, although both have the same date. The delete is queued all the same, because
        // its values can also fit rows other than the dropped insert.
        QTest::newRow("delete by value drops the inserts it would delete")
            << QList<Change>{insert(1, "progress", -4, "k4", {{"item_id", 7}, {"date_read", "2027-01-04"}}),
                             insert(2, "progress", -5, "k5", {{"item_id", 8}, {"date_read", "2027-01-04"}})}
            << by_match(3, ChangeKind::Delete, "progress", {{"item_id", 7}}) << QList<qint64>{1} << qint64(0)
            << QJsonObject{} << true;
        // The two changes have the same match, so the upsert is pointless once the delete follows.
        // The delete must still go out: an upsert may have been meant for a row that was already
        // stored.
        QTest::newRow("budget removed after it was set, not sent")
            << QList<Change>{by_match(1, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}},
                                      {{"minutes_per_day", 20}})}
            << by_match(2, ChangeKind::Delete, "daily_schedules", {{"topic_id", 5}}) << QList<qint64>{1} << qint64(0)
            << QJsonObject{} << true;
        // Rows named by match follow the same rule as updates by id: the new upsert sets every
        // field of the queued one, so seq 1 is rewritten with 25 minutes and the later start date.
        QTest::newRow("upsert after upsert of one row")
            << QList<Change>{by_match(1, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}},
                                      {{"minutes_per_day", 20}, {"start_date", "2027-01-04"}})}
            << by_match(2, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}},
                        {{"minutes_per_day", 25}, {"start_date", "2027-01-05"}})
            << QList<qint64>{} << qint64(1) << QJsonObject{{"minutes_per_day", 25}, {"start_date", "2027-01-05"}}
            << false;
        // start_date is missing from the new upsert, so a merge would give the old date the later
        // time. Both stay queued.
        QTest::newRow("upsert of some fields of an upsert: queued with its own time")
            << QList<Change>{by_match(1, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}},
                                      {{"minutes_per_day", 20}, {"start_date", "2027-01-04"}})}
            << by_match(2, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}}, {{"minutes_per_day", 25}})
            << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
        QTest::newRow("upsert of another topic's budget")
            << QList<Change>{by_match(1, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 5}},
                                      {{"minutes_per_day", 20}})}
            << by_match(2, ChangeKind::Upsert, "daily_schedules", {{"topic_id", 6}}, {{"minutes_per_day", 25}})
            << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
        QTest::newRow("insert") << QList<Change>{tick} << insert(2, "topics", -1, "k", {{"name", "T"}})
                                << QList<qint64>{} << qint64(0) << QJsonObject{} << true;
    }

    void fold()
    {
        QFETCH(QList<Change>, queued);
        QFETCH(Change, next);
        const offline::Fold folded = offline::fold(queued, next);
        QTEST(folded.removed, "removed");
        // QTEST needs a value in every case, so a fold without a rewritten change is compared as
        // seq 0 and an empty object, which is what the table holds for it.
        QTEST(folded.replaced ? folded.replaced->seq : qint64(0), "replaced");
        QTEST(folded.replaced ? folded.replaced->fields : QJsonObject{}, "fields");
        QTEST(folded.append, "append");
        if (folded.replaced)
            QCOMPARE(folded.replaced->made_at, next.made_at); // the merged change is as late as its last part
    }

    // The outbox reads only the changes a new one can fold into; folding into those must
    // give what folding into the whole queue gives, for every case above.
    void foldIntoTheOutboxsCandidates_equalsFoldIntoTheWholeQueue_data() { fold_data(); }

    // Runs each case twice, once on the list in memory and once on what fold_candidates reads for
    // the new change, so a candidate missed by the query shows up as a different fold.
    void foldIntoTheOutboxsCandidates_equalsFoldIntoTheWholeQueue()
    {
        QFETCH(QList<Change>, queued);
        QFETCH(Change, next);
        QTemporaryDir dir;
        sqlite::Database db(dir.filePath(QStringLiteral("replica.db")), true);
        replica_schema::create(db);
        // Removed and replaced name changes by seq, so the stored changes must have the same
        // numbers as those in the list. The queues in the table count up from 1 without gaps; a
        // new case should do the same.
        for (const Change &change : std::as_const(queued))
            QCOMPARE(outbox::append(db, change), change.seq);
        const offline::Fold whole = offline::fold(queued, next);
        const offline::Fold read = offline::fold(outbox::fold_candidates(db, next), next);
        QCOMPARE(read.removed, whole.removed);
        // Checked before the values are compared: a mismatch ends the test here, so the
        // dereference below is reached only when both folds have a rewritten change.
        QCOMPARE(read.replaced.has_value(), whole.replaced.has_value());
        if (whole.replaced)
            QCOMPARE(*read.replaced, *whole.replaced);
        QCOMPARE(read.append, whole.append);
    }

    // A merged change keeps no ref for a column now set to a known id.
    void mergedUpdate_dropsRefOfAColumnSetToAKnownId()
    {
        Change move = make(1, ChangeKind::Update, "roadmap_items", 7, TOPIC_IN_NEW);
        move.refs = REF_NEW_TOPIC;
        // The new update sets topic_id, the only field of the queued move, so the two merge. The
        // result must hold 12 and no ref; a ref left over would still name "k-topic" for a column
        // that now points at topic 12.
        const offline::Fold folded = offline::fold({insert(0, "topics", -1, "k-topic"), move},
                                                   make(2, ChangeKind::Update, "roadmap_items", 7, {{"topic_id", 12}}));
        QVERIFY(folded.replaced);
        QCOMPARE(folded.replaced->fields, (QJsonObject{{"topic_id", 12}}));
        QVERIFY(folded.replaced->refs.isEmpty());
    }

    // A stored row is named by its id, one not confirmed yet by its key, one without an
    // id by its values.
    // Which units wait while the review tables cannot take changes: those changing them,
    // and those naming a row such a unit adds, however far down the queue; never one a
    // held unit only depends on.
    void heldUnits_data()
    {
        QTest::addColumn<QList<Change>>("queue");
        QTest::addColumn<QList<qint64>>("held");
        // Takes the change by value and returns the copy, so that one change can be placed in
        // different units, as the review state is below.
        const auto in = [](Change change, qint64 unit) {
            change.unit = unit;
            return change;
        };
        const Change topic = in(insert(1, "topics", -1, "k-topic"), 1);
        const Change item = in(insert(2, "roadmap_items", -2, "k-item", TOPIC_IN_NEW, REF_NEW_TOPIC), 2);
        const Change state = by_match(3, ChangeKind::Upsert, "review_states", {{"item_id", -2}}, {{"reps", 1}});
        Change state_of_item = in(state, 3);
        state_of_item.refs = {{"item_id", "k-item"}};
        // The same review state, but in the unit that adds the item. Unit 2 now mixes a table that
        // can take changes with one that cannot.
        const Change item_with_state = in(state_of_item, 2);
        Change progress = in(insert(4, "progress", -4, "k-progress", {{"item_id", -2}}), 4);
        progress.refs = {{"item_id", "k-item"}};
        // Named by its temporary id alone.
        const Change edit = in(make(5, ChangeKind::Update, "roadmap_items", -2, {{"title", "B"}}), 5);
        Change log = in(insert(6, "review_logs", -6, "k-log", {{"item_id", -2}}), 6);
        log.refs = {{"item_id", "k-item"}};
        // Deletes the row the log added. It also changes review_logs itself, so its table alone is
        // enough to hold it.
        const Change grade_undone = in(make(7, ChangeKind::Delete, "review_logs", -6), 7);

        QTest::newRow("nothing needs the tables") << QList<Change>{topic, item, progress} << QList<qint64>{};
        // Unit 3 changes review_states and waits. Units 1 and 2 add the topic and the item it
        // depends on, and still go out.
        QTest::newRow("a review unit alone, after what it names")
            << QList<Change>{topic, item, state_of_item} << QList<qint64>{3};
        // The review state holds unit 2, and the insert of item -2 with it. Unit 4 names that item
        // by its key and unit 5 by its id, so both wait too. Unit 1 goes out, as unit 2 depends on
        // it and not the other way round.
        QTest::newRow("a unit mixing both waits whole, with what names its rows")
            << QList<Change>{topic, item, item_with_state, progress, edit} << QList<qint64>{2, 4, 5};
        QTest::newRow("a held row's later changes wait")
            << QList<Change>{topic, item, log, grade_undone} << QList<qint64>{6, 7};
    }

    void heldUnits()
    {
        QFETCH(QList<Change>, queue);
        QFETCH(QList<qint64>, held);
        const QSet<qint64> found =
            outbox::held_units(queue, {QStringLiteral("review_states"), QStringLiteral("review_logs")});
        // A QSet has no fixed order, while the table lists the expected units in ascending order.
        QList<qint64> sorted(found.begin(), found.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, held);
        // With no table closed to changes no unit may wait, whatever the queue holds.
        QVERIFY(outbox::held_units(queue, {}).isEmpty());
    }

    void request_namesTheRowAsTheBackendKnowsIt()
    {
        Change stored = make(3, ChangeKind::Update, "roadmap_items", 7, {{"is_done", true}});
        // The change has both an id the backend knows and a key. The request must carry the id
        // only.
        stored.client_key = QStringLiteral("k7");
        QJsonObject request = offline::to_request(stored);
        QCOMPARE(request.value("id").toInteger(), 7);
        QVERIFY(!request.contains("key"));
        QCOMPARE(request.value("op").toString(), QStringLiteral("update"));
        QCOMPARE(request.value("seq").toInteger(), 3);
        QCOMPARE(request.value("made_at").toString(), stored.made_at);

        // The id is negative, so the backend cannot know it and the key takes its place. A delete
        // has no fields, and its request has no "row" at all rather than an empty one.
        Change added = make(4, ChangeKind::Delete, "roadmap_items", -2);
        added.client_key = QStringLiteral("k-item");
        request = offline::to_request(added);
        QCOMPARE(request.value("key").toString(), QStringLiteral("k-item"));
        QVERIFY(!request.contains("id") && !request.contains("row"));

        const Change budget =
            by_match(5, ChangeKind::Upsert, "daily_schedules", TOPIC_IN_NEW, {{"minutes_per_day", 5}});
        // The ref belongs to a column of the match here, not of the fields. The match goes out
        // with the temporary -1 still in it, and the refs beside it give the key of the topic
        // meant.
        Change with_ref = budget;
        with_ref.refs = REF_NEW_TOPIC;
        request = offline::to_request(with_ref);
        QCOMPARE(request.value("match").toObject(), TOPIC_IN_NEW);
        QCOMPARE(request.value("refs").toObject(), REF_NEW_TOPIC);
        QCOMPARE(request.value("row").toObject(), (QJsonObject{{"minutes_per_day", 5}}));
    }
};

TW_TEST_MAIN(TestChangeFold)
#include "tst_change_fold.moc"
