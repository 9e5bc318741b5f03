// A session offline, killed (SIGKILL) at a random moment of its writes, several times:
// every change it committed is still queued after the restart, and once the backend
// answers each reaches it exactly once.
#include "test_users.h"
#include "testsupport.h"

#include "client.h"
#include "repository.h"
#include "sync/replica_host.h"
#include "sync/sync_engine.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

// A separate writer process is started and killed five times for one user. This process then opens
// that user's replica itself, compares the outbox with the keys the writer printed, and lets the
// engine send everything to the backend.
class TestReplicaCrash final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void killedWhileWriting_losesNoCommittedChange_andSendsEachOnce()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const QString url = client::get_client().url();
        QSet<QString> reported; // keys the writer said were committed
        // Fixed seeds repeat the same five waits, each from 20 to 399 ms. The user and url stay
        // the same, so later writers start on what the earlier kills left.
        for (const quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
            QProcess writer;
            writer.start(QStringLiteral(CRASH_WRITER), {user.id, url});
            QVERIFY(writer.waitForStarted());
            // The first output shows that the writer is past its start, so the kill lands among
            // writes.
            QVERIFY(writer.waitForReadyRead(10000));
            QTest::qWait(static_cast<int>(QRandomGenerator(seed).bounded(20, 400)));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
                // A line cut by the kill names a change that may or may not be committed.
                const QList<QByteArray> keys = line.split(' ');
                // A whole line is a topic key, a space and a 36-character UUID. A shorter second
                // key means the line was cut; the empty piece after the last newline fails the
                // size test.
                if (keys.size() == 2 && keys[1].size() == 36)
                    reported.insert(QString::fromLatin1(keys[0]));
            }
        }
        // Without enough reported keys the containment check below would pass while proving
        // nothing.
        QVERIFY(reported.size() > 5);

        offline::ReplicaHost host;
        host.open(user.id, url);
        offline::SyncEngine engine(&host);
        engine.set_retry_delays(20, 200);
        std::optional<QList<offline::Change>> queued;
        host.run(
            &engine, [](offline::Replica &replica) { return replica.waiting(); },
            [&queued](const QList<offline::Change> &changes) { queued = changes; },
            [](std::exception_ptr error) { qWarning("%s", qPrintable(async::message(error))); });
        // The optional tells an empty queue from an answer that has not come yet.
        QTRY_VERIFY(queued);
        QSet<QString> committed_topics;
        QSet<QString> committed_items;
        for (const offline::Change &change : *queued) {
            if (change.kind != offline::ChangeKind::Insert)
                continue;
            (change.table == QLatin1String("topics") ? committed_topics : committed_items).insert(change.client_key);
            // The tick folded into its item's insert in the same transaction.
            if (change.table == QLatin1String("roadmap_items"))
                QVERIFY(change.fields.value(QLatin1String("is_done")).toBool());
        }
        // One direction only: a kill between the commit and its line leaves a committed key
        // unreported.
        QVERIFY2(committed_topics.contains(reported), "a change reported as committed was lost");
        // Equal counts show that no kill stored a topic without its item.
        QCOMPARE(committed_items.size(), committed_topics.size());

        QSignalSpy saved(&engine, &offline::SyncEngine::all_saved);
        engine.push_now();
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() > 0, 60000);
        const QList<Topic> topics = repository::get_all_topics();
        QHash<QString, int> stored;
        for (const Topic &topic : topics)
            ++stored[topic.client_key.value_or(QString())];
        // The total rules out extra rows, the count per key rules out a duplicate hiding a lost
        // one.
        QCOMPARE(topics.size(), committed_topics.size());
        for (const QString &key : std::as_const(committed_topics))
            QCOMPARE(stored.value(key), 1);
        const QList<RoadmapItem> items = repository::get_all_items();
        QCOMPARE(items.size(), committed_items.size());
        for (const RoadmapItem &item : items)
            QVERIFY(item.is_done);
    }
};

TW_TEST_MAIN(TestReplicaCrash)
#include "tst_replica_crash.moc"
