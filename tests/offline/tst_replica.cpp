// The replica: the account's rows and its outbox in one SQLite file of its own, a change
// applied and queued in one transaction, inserts taking the backend's ids everywhere,
// the backend's rows read under the waiting changes, and databases that cannot be used
// set aside without losing their changes.
#include "log_capture.h"
#include "session/session_replica.h"
#include "session/session_snapshot.h"
#include "sync/replica.h"
#include "sync/replica_files.h"
#include "sync/replica_host.h"
#include "sync/server_clock.h"
#include "sync/sqlite_db.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTimeZone>
#include <QtTest/QtTest>

#include <sys/stat.h>

using offline::Change;
using offline::ChangeKind;
using offline::Replica;

namespace {

const QString URL = QStringLiteral("https://abc.example.co");
const QString ANN = QStringLiteral("6f1c1f0e-3b0a-4c77-9a54-1d2e3f405162");
const QString BOB = QStringLiteral("0b0b0b0b-3b0a-4c77-9a54-1d2e3f405162");

Change change(ChangeKind kind, const char *table, qint64 id, const QJsonObject &fields = {})
{
    Change made;
    made.kind = kind;
    made.table = QLatin1String(table);
    made.local_id = id;
    made.fields = fields;
    made.made_at = QStringLiteral("2027-01-04T10:00:00.000Z");
    return made;
}

Change insert(const char *table, qint64 id, const char *key, const QJsonObject &fields)
{
    Change made = change(ChangeKind::Insert, table, id, fields);
    made.client_key = QLatin1String(key);
    return made;
}

// What the backend held at the last read: topic 10 with items 100 and 102.
SessionData backend()
{
    SessionData data;
    data.user.id = ANN;
    data.user.email = QStringLiteral("ann@example.org");
    Topic topic;
    topic.id = 10;
    topic.name = QStringLiteral("Rust");
    data.topics = {topic};
    for (const qint64 id : {100, 102}) {
        RoadmapItem item;
        item.id = id;
        item.topic_id = 10;
        item.title = QStringLiteral("Item %1").arg(id);
        item.item_order = static_cast<int>(id - 100);
        data.items.append(item);
    }
    data.progress = {Progress{100, QStringLiteral("2027-01-03"), 900, std::nullopt}};
    data.dismissed_tip_ids = {QStringLiteral("welcome")};
    return data;
}

// A new topic with a ticked item in it, and a stored item renamed.
QList<Change> offline_work()
{
    return {insert("topics", -1, "k-topic", {{"name", "New"}}),
            insert("roadmap_items", -2, "k-item", {{"topic_id", -1}, {"title", "Step"}, {"item_order", 0}}),
            change(ChangeKind::Update, "roadmap_items", -2, {{"is_done", true}}),
            change(ChangeKind::Update, "roadmap_items", 100, {{"title", "Renamed"}})};
}

std::optional<RoadmapItem> item_of(const SessionData &data, qint64 id)
{
    for (const RoadmapItem &item : data.items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

QList<qint64> ids_of(const QList<Topic> &topics)
{
    QList<qint64> ids;
    for (const Topic &topic : topics)
        ids.append(topic.id.value_or(0));
    return ids;
}

unsigned mode_of(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

class TestReplica final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Replica::discard(ANN, URL);
        Replica::discard(BOB, URL);
    }

    void recordedChanges_showInTheRows_andWaitInTheOutbox_acrossReopening()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        QVERIFY(!replica->filled());
        replica->rebase(backend());
        replica->record(offline_work());

        const auto check = [](Replica &r) {
            const SessionData data = r.read();
            QCOMPARE(ids_of(data.topics), (QList<qint64>{10, -1}));
            const std::optional<RoadmapItem> step = item_of(data, -2);
            QVERIFY(step);
            QCOMPARE(step->topic_id, -1);
            QVERIFY(step->is_done);
            QCOMPARE(step->client_key, std::optional<QString>(QStringLiteral("k-item")));
            QCOMPARE(item_of(data, 100)->title, QStringLiteral("Renamed"));
            QCOMPARE(data.dismissed_tip_ids, (QSet<QString>{QStringLiteral("welcome")}));

            // The tick folded into the new item's insert, which names its topic by key.
            const QList<Change> waiting = r.waiting();
            QCOMPARE(waiting.size(), 3);
            QCOMPARE(waiting[1].kind, ChangeKind::Insert);
            QCOMPARE(waiting[1].fields.value("is_done").toBool(), true);
            QCOMPARE(waiting[1].refs, (QJsonObject{{"topic_id", "k-topic"}}));
            QCOMPARE(waiting[2].local_id, 100);
            QVERIFY(waiting[0].seq < waiting[1].seq && waiting[1].seq < waiting[2].seq);
        };
        check(*replica);
        QCOMPARE(replica->lowest_id(), -2);
        const QString path = replica->path();
        replica.reset();
        replica = Replica::open(ANN, URL);
        QVERIFY(replica->filled());
        check(*replica);

        QCOMPARE(mode_of(QFileInfo(path).path()), 0700u);
        QCOMPARE(mode_of(path), 0600u);
        QVERIFY(QFile::exists(path + "-wal"));
        QCOMPARE(mode_of(path + "-wal"), 0600u);
        QVERIFY(!QFileInfo(path).fileName().contains(ANN)); // the name says nothing of whose it is
    }

    // A device that has not heard the backend since it started dates its changes by the
    // offset its replica of that backend kept, not by its own clock alone.
    void keptClockOffset_datesChangesUntilTheBackendIsHeard()
    {
        QVERIFY(!server_clock::heard_offset_ms()); // this test talks to no backend
        const auto ahead_ms = [] {
            return QDateTime::currentDateTimeUtc().msecsTo(
                QDateTime::fromString(server_clock::now_iso(), Qt::ISODateWithMs));
        };
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        QCOMPARE(replica->clock_offset_ms(), std::nullopt);
        QVERIFY(qAbs(ahead_ms()) < 1000);
        replica->keep_clock_offset_ms(3600 * 1000);
        replica.reset();

        replica = Replica::open(ANN, URL); // the next start
        QCOMPARE(replica->clock_offset_ms(), std::optional<qint64>(3600 * 1000));
        QVERIFY2(qAbs(ahead_ms() - 3600 * 1000) < 1000, qPrintable(QString::number(ahead_ms())));

        // Another account's replica knows nothing of it.
        std::unique_ptr<Replica> other = Replica::open(BOB, URL);
        QVERIFY(qAbs(ahead_ms()) < 1000);
    }

    // A change is applied and queued in one transaction: when a later one of the same
    // action fails, nothing of the action is left, neither in the rows nor queued.
    void failedChange_leavesNeitherRowNorQueuedChange()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->rebase(backend());
        const QList<Change> action{insert("topics", -1, "k-topic", {{"name", "New"}}),
                                   change(ChangeKind::Update, "no_such_table", 5, {{"x", 1}})};
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError, replica->record(action));
        QCOMPARE(ids_of(replica->read().topics), QList<qint64>{10});
        QCOMPARE(replica->waiting_count(), 0);
    }

    void confirmedInsert_takesTheBackendsId_inRowsAndQueue()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->rebase(backend());
        replica->record(offline_work());
        const QList<Change> waiting = replica->waiting();

        const std::optional<offline::Rekey> topic = replica->confirm(
            waiting[0].seq, {{"id", 55}, {"name", "New"}, {"created_at", "2027-01-04T10:00:01+00:00"}});
        QCOMPARE(topic, (offline::Rekey{QStringLiteral("topics"), -1, 55}));
        SessionData data = replica->read();
        QCOMPARE(ids_of(data.topics), (QList<qint64>{10, 55}));
        QCOMPARE(data.topics[1].created_at, QStringLiteral("2027-01-04T10:00:01+00:00"));
        QCOMPARE(item_of(data, -2)->topic_id, 55);
        QCOMPARE(replica->waiting()[0].fields.value("topic_id").toInteger(), 55);

        const std::optional<offline::Rekey> item = replica->confirm(waiting[1].seq, {{"id", 300}});
        QCOMPARE(item, (offline::Rekey{QStringLiteral("roadmap_items"), -2, 300}));
        QVERIFY(item_of(replica->read(), 300)->is_done);

        // The rename met a later one made elsewhere: the later one shows.
        QCOMPARE(replica->confirm(waiting[2].seq, {{"id", 100}, {"title", "Elsewhere"}}, {QStringLiteral("title")}),
                 std::nullopt);
        QCOMPARE(item_of(replica->read(), 100)->title, QStringLiteral("Elsewhere"));
        QCOMPARE(replica->waiting_count(), 0);
        // Confirmed twice (a rebase found it first): nothing happens.
        QCOMPARE(replica->confirm(waiting[0].seq, {{"id", 55}}), std::nullopt);
    }

    // Items the backend moved aside take their new positions, but for one the user has
    // moved again meanwhile: that move still goes out and wins.
    void itemsMovedByTheBackend_takeTheirPositions_unlessMovedAgain()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->rebase(backend());
        replica->record({change(ChangeKind::Update, "roadmap_items", 102, {{"item_order", 7}})});
        replica->take_moved(QStringLiteral("roadmap_items"), QJsonArray{QJsonObject{{"id", 100}, {"item_order", 4}},
                                                                        QJsonObject{{"id", 102}, {"item_order", 5}}});
        const SessionData data = replica->read();
        QCOMPARE(item_of(data, 100)->item_order, 4);
        QCOMPARE(item_of(data, 102)->item_order, 7);
        QCOMPARE(replica->waiting_count(), 1);
    }

    void rebase_showsWaitingChangesOverTheBackendsRows()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->rebase(backend());
        replica->record({insert("topics", -1, "k-topic", {{"name", "New"}}),
                         change(ChangeKind::Update, "roadmap_items", 100, {{"title", "Mine"}})});

        // Read again: item 100 renamed elsewhere, 102 deleted elsewhere, 101 added, and
        // the new topic stored already (its answer was lost).
        SessionData now = backend();
        now.items[0].title = QStringLiteral("Theirs");
        now.items[1].id = 101;
        Topic stored;
        stored.id = 56;
        stored.name = QStringLiteral("New");
        stored.client_key = QStringLiteral("k-topic");
        now.topics.append(stored);
        const QList<offline::Rekey> rekeys = replica->rebase(now);

        QCOMPARE(rekeys, (QList<offline::Rekey>{{QStringLiteral("topics"), -1, 56}}));
        const SessionData data = replica->read();
        QCOMPARE(ids_of(data.topics), (QList<qint64>{10, 56}));
        QCOMPARE(item_of(data, 100)->title, QStringLiteral("Mine"));
        QVERIFY(item_of(data, 101));
        QVERIFY(!item_of(data, 102));
        const QList<Change> waiting = replica->waiting();
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].local_id, 100);
    }

    void refusedInsert_leavesWithWhatDependsOnIt()
    {
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->rebase(backend());
        replica->record(offline_work());
        const QList<Change> waiting = replica->waiting();
        replica->mark_sent({waiting[0].seq, waiting[1].seq, waiting[2].seq});
        QCOMPARE(replica->drop(waiting[0].seq), (QList<qint64>{waiting[0].seq, waiting[1].seq}));
        QCOMPARE(replica->waiting().size(), 1);
        QVERIFY(replica->waiting()[0].sent);
    }

    void changeFailingAgainAndAgain_isSetAside()
    {
        // The changes recorded together are set aside together; one recorded apart waits on.
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        replica->record(offline_work());
        replica->record({change(ChangeKind::Update, "roadmap_items", 101, {{"title", "Apart"}})});
        const qint64 seq = replica->waiting()[0].seq;
        QCOMPARE(replica->count_failure(seq), 1);
        QCOMPARE(replica->count_failure(seq), 2);
        replica->set_aside(seq);
        QCOMPARE(replica->waiting_count(), 1);
        QCOMPARE(replica->waiting()[0].local_id, 101);
        QCOMPARE(replica->set_aside_changes().size(), 3);
        QCOMPARE(replica->set_aside_changes()[0].attempts, 2);
    }

    void unusableDatabase_isSetAside_andANewOneMade_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("taken_over"); // by the account it belongs to, at its next opening
        QTest::newRow("damaged") << "damaged" << false;
        QTest::newRow("of a newer format") << "newer" << false;
        QTest::newRow("holding another account") << "foreign" << true;
    }

    void unusableDatabase_isSetAside_andANewOneMade()
    {
        QFETCH(QString, reason);
        QFETCH(bool, taken_over);
        QString path;
        {
            std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
            replica->record(offline_work());
            path = replica->path();
        }
        if (reason == "damaged") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write(QByteArray(4096, '\x5a')) == 4096);
        } else {
            sqlite::Database db(path, false);
            if (reason == "newer")
                db.exec("pragma user_version = 99");
            else
                db.exec(("update meta set value = '" + BOB.toStdString() + "' where name = 'user_id'").c_str());
        }

        LogCapture log;
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        QCOMPARE(replica->waiting_count(), 0);
        QVERIFY(!replica->filled());
        const QStringList sync_lines = log.lines_of("trailwright.sync");
        QVERIFY2(sync_lines.filter("set aside").size() == 1, qPrintable(sync_lines.join('\n')));
        const QString owner = reason == "foreign" ? replica_files::path_of(BOB, URL) : path;
        const QStringList aside = replica_files::set_aside_from(owner);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QFileInfo(aside[0]).fileName().contains("." + reason + "-"), qPrintable(aside[0]));

        // Opened again, nothing is set aside twice, and what this version cannot read stays.
        replica.reset();
        replica = Replica::open(ANN, URL);
        QCOMPARE(replica_files::set_aside_from(path).size(), reason == "foreign" ? 0 : 1);
        if (taken_over) {
            std::unique_ptr<Replica> bobs = Replica::open(BOB, URL);
            QCOMPARE(bobs->waiting_count(), 3);
            QVERIFY(replica_files::set_aside_from(owner).isEmpty());
            const QList<Change> waiting = bobs->waiting();
            QVERIFY(waiting[0].local_id < 0);
            QCOMPARE(waiting[1].fields.value("topic_id").toInteger(), waiting[0].local_id);
        }
    }

    // A step's review state and grades: kept with real numbers and times, named by the
    // step's key until it is stored, following its id, and gone with it. A database of
    // the format before them gains the tables and keeps its rows and waiting changes.
    void reviewRows_followTheirStep_andAnOlderFormatGainsThem()
    {
        {
            std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
            replica->rebase(backend());
            replica->record(offline_work());
            const QString path = replica->path();
            replica.reset();
            sqlite::Database db(path, false);
            db.exec("drop trigger roadmap_items_delete_reviews; drop table review_states; drop table review_logs; "
                    "pragma user_version = 2");
        }
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        QVERIFY(replica->filled());
        QCOMPARE(replica->waiting_count(), 3);
        QCOMPARE(item_of(replica->read(), 100)->title, QStringLiteral("Renamed"));

        ReviewState review;
        review.item_id = -2;
        review.state = 2;
        review.stability = 3.173;
        review.difficulty = 5.2820534;
        review.due = QDateTime(QDate(2027, 1, 7), QTime(8, 0, 0, 250), Qt::UTC);
        review.last_review = QDateTime(QDate(2027, 1, 4), QTime(8, 0), Qt::UTC);
        review.reps = 1;
        Change state = change(ChangeKind::Upsert, "review_states", 0, review.to_fields());
        state.match = {{"item_id", -2}};
        ReviewLog log{-2, review.last_review, 3, 0, 3, -3, QStringLiteral("k-log")};
        replica->record({state, insert("review_logs", -3, "k-log", log.to_fields())});
        SessionData data = replica->read();
        QCOMPARE(data.reviews, QList<ReviewState>{review});
        QCOMPARE(data.review_logs, QList<ReviewLog>{log});
        const QList<Change> waiting = replica->waiting();
        QCOMPARE(waiting[waiting.size() - 2].refs, (QJsonObject{{"item_id", "k-item"}}));
        QCOMPARE(waiting.last().refs, (QJsonObject{{"item_id", "k-item"}}));

        // The step is stored: its review rows name its new id.
        replica->confirm(waiting[0].seq, {{"id", 11}});
        replica->confirm(waiting[1].seq, {{"id", 104}, {"topic_id", 11}});
        data = replica->read();
        QCOMPARE(data.reviews.size(), 1);
        QCOMPARE(data.reviews[0].item_id, 104);
        QCOMPARE(data.review_logs[0].item_id, 104);

        replica->record({change(ChangeKind::Delete, "roadmap_items", 104)});
        data = replica->read();
        QVERIFY(data.reviews.isEmpty());
        QVERIFY(data.review_logs.isEmpty());
    }

    // An answer checked on a step not stored yet names the step's key, follows its id and
    // goes with it. A database of the format before attempts gains their table.
    void answerAttempts_followTheirStep_andAnOlderFormatGainsThem()
    {
        {
            std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
            replica->rebase(backend());
            replica->record(offline_work());
            const QString path = replica->path();
            replica.reset();
            sqlite::Database db(path, false);
            db.exec("drop trigger roadmap_items_delete_attempts; drop table answer_attempts; pragma user_version = 4");
        }
        std::unique_ptr<Replica> replica = Replica::open(ANN, URL);
        QCOMPARE(replica->waiting_count(), 3);
        const QJsonObject fields{{"item_id", -2},
                                 {"task_type", "comprehension"},
                                 {"task", "Why?"},
                                 {"answer", "Because."},
                                 {"feedback", "Right."},
                                 {"grade", 3},
                                 {"attempted_at", "2027-01-04T08:00:00.000Z"}};
        replica->record({insert("answer_attempts", -5, "k-attempt", fields)});
        const QList<Change> waiting = replica->waiting();
        QCOMPARE(waiting.last().refs, (QJsonObject{{"item_id", "k-item"}}));
        const QString path = replica->path();
        const auto attempts_of = [&path](qint64 item_id) {
            sqlite::Database db(path, false);
            sqlite::Statement read = db.prepare("select count(*) from answer_attempts where item_id = ?");
            read.bind(1, item_id);
            return read.step() ? read.integer(0) : -1;
        };
        QCOMPARE(attempts_of(-2), 1);

        replica->confirm(waiting[0].seq, {{"id", 11}});
        replica->confirm(waiting[1].seq, {{"id", 104}, {"topic_id", 11}});
        QCOMPARE(attempts_of(104), 1);
        replica->record({change(ChangeKind::Delete, "roadmap_items", 104)});
        QCOMPARE(attempts_of(104), 0);
    }

    // Closing at sign-out: an empty replica goes, one with waiting changes stays, unless
    // the user chose to discard them.
    void closingTheSessionsReplica_deletesItOnlyWhenNothingWaits_orWhenDiscarded()
    {
        const QString path = replica_files::path_of(ANN, URL);
        QObject context;
        const auto run_to_end = [&context](offline::ReplicaHost &host, bool with_work) {
            bool done = false;
            host.run(
                &context,
                [with_work](Replica &replica) {
                    if (with_work)
                        replica.record(offline_work());
                },
                [&done] { done = true; },
                [](std::exception_ptr error) { qWarning("%s", qPrintable(async::message(error))); });
            return QTest::qWaitFor([&done] { return done; }, 5000);
        };
        for (const bool with_work : {false, true}) {
            offline::ReplicaHost host;
            host.open(ANN, URL);
            QVERIFY(run_to_end(host, with_work));
            host.close(true);
            QVERIFY(QTest::qWaitFor([] { return async::in_flight() == 0; }, 5000));
            QCOMPARE(QFile::exists(path), with_work);
        }
        offline::ReplicaHost host;
        host.open(ANN, URL);
        QVERIFY(run_to_end(host, false));
        host.discard();
        QVERIFY(QTest::qWaitFor([] { return async::in_flight() == 0; }, 5000));
        QVERIFY(!QFile::exists(path));
    }

    void snapshot_isReadIntoAnEmptyReplicaOnce_andDeleted()
    {
        QVERIFY(session_snapshot::save(backend(), URL));
        std::unique_ptr<Replica> replica = session_replica::open(ANN, URL);
        QVERIFY(!QFile::exists(session_snapshot::path()));
        QVERIFY(replica->filled());
        const SessionData data = replica->read();
        QCOMPARE(data.user, backend().user);
        QCOMPARE(data.topics, backend().topics);
        QCOMPARE(data.items, backend().items);
        QCOMPARE(data.progress, backend().progress);
        QCOMPARE(data.dismissed_tip_ids, backend().dismissed_tip_ids);

        // A snapshot left by an older version running since does not overwrite the replica.
        replica->record({change(ChangeKind::Update, "roadmap_items", 100, {{"title", "Mine"}})});
        replica.reset();
        QVERIFY(session_snapshot::save(backend(), URL));
        replica = session_replica::open(ANN, URL);
        QCOMPARE(item_of(replica->read(), 100)->title, QStringLiteral("Mine"));
        QVERIFY(!QFile::exists(session_snapshot::path()));
    }
};

TW_TEST_MAIN(TestReplica)
#include "tst_replica.moc"
