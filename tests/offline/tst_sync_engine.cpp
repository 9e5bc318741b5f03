// The sync engine against the local backend, through the fault-injecting proxy: changes
// made on the device reach the backend exactly once whatever happens to the request that
// carries them, a refused one is dropped and told, and a project without the migration
// holds the queue without losing anything.
#include "fakes/fault_proxy.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/review_actions.h"
#include "actions/session_actions.h"
#include "client.h"
#include "outbox_support.h"
#include "repository.h"
#include "session_store.h"
#include "sync/replica_files.h"
#include "sync/replica_host.h"
#include "sync/replica_schema.h"
#include "sync/server_clock.h"
#include "sync/session_outbox.h"
#include "sync/sqlite_db.h"
#include "sync/sync_engine.h"

#include <QSignalSpy>
#include <QtTest/QtTest>

using namespace std::chrono_literals;
using offline::Change;
using offline::ChangeKind;
using offline::SyncEngine;
using Fault = FaultProxy::Fault;

// QTest keeps the columns of a data table in QVariants, so a rule needs a metatype before
// addColumn and QFETCH can use it. The macro has to stay outside any namespace.
Q_DECLARE_METATYPE(FaultProxy::Rule)

namespace {

constexpr char APPLY[] = "/rest/v1/rpc/apply_changes";
constexpr char MIGRATIONS[] = "/rest/v1/schema_migrations";

// The project answers that it has every migration but the review tables'.
FaultProxy::Rule without_review_migration()
{
    // A readable list with a 200, where the test of the missing migrations table answers 404: the
    // engine learns which migrations are there, and only the review units have to wait. nth = 0
    // makes the rule apply to every matching request, and forward = false keeps the backend's real
    // list out of it.
    return {.method = "GET",
            .path_prefix = MIGRATIONS,
            .fault = Fault::Status,
            .nth = 0,
            .forward = false,
            .status = 200,
            .body = R"([{"name":"0001_schema"},{"name":"0004_client_keys"}])"};
}

// Negative ids name rows made on the device, positive ones rows the backend has stored. Only an
// insert gets a client key; an update or a delete finds its row through the local id.
Change change(ChangeKind kind, const char *table, qint64 id, const QJsonObject &fields = {})
{
    Change made;
    made.kind = kind;
    made.table = QLatin1String(table);
    made.local_id = id;
    made.fields = fields;
    // The moment is set when the change is recorded, as the session stamps what the user
    // did at once with one time.
    if (kind == ChangeKind::Insert)
        made.client_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return made;
}

// The session's parts that matter here: the replica and the engine sending it.
struct Device
{
    // Declared before the engine, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the host outlives the engine.
    offline::ReplicaHost host;
    SyncEngine engine{&host};

    explicit Device(const QString &user_id)
    {
        // The user id and the url together pick the replica, so a second Device for the same user
        // finds what the first one left. The retry delays are short to let several failed tries
        // fit into a test's time-out.
        host.open(user_id, client::get_client().url());
        engine.set_retry_delays(20, 200);
    }

    // Queues the changes as an action does, and waits until they are.
    bool record(QList<Change> changes)
    {
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        for (Change &made : changes) {
            // Changes of one call share one time, except those that bring their own, such as the
            // review state in projectWithoutReviewTables_holdsOnlyWhatNeedsThem.
            if (made.made_at.isEmpty())
                made.made_at = now;
        }
        bool done = false;
        host.run(
            &engine, [changes](offline::Replica &replica) { replica.record(changes); }, [&done] { done = true; },
            [](std::exception_ptr error) { qWarning("record failed: %s", qPrintable(async::message(error))); });
        // Waiting runs the event loop until the callback sets the flag. A failed record only logs
        // a warning, so it shows here as false after 5 seconds.
        return QTest::qWaitFor([&done] { return done; }, 5000);
    }

    SessionData rows()
    {
        std::optional<SessionData> data;
        host.run(
            &engine, [](offline::Replica &replica) { return replica.read(); },
            [&data](const SessionData &read) { data = read; },
            [](std::exception_ptr error) { qWarning("read failed: %s", qPrintable(async::message(error))); });
        if (!QTest::qWaitFor([&data] { return data.has_value(); }, 5000))
            qWarning("the replica did not answer");
        // After a failure the caller gets empty data, and its comparisons fail instead of an empty
        // optional being read.
        return data.value_or(SessionData{});
    }

    int queued()
    {
        std::optional<int> count;
        host.run(
            &engine, [](offline::Replica &replica) { return replica.waiting_count(); },
            [&count](int waiting) { count = waiting; },
            [](std::exception_ptr error) { qWarning("count failed: %s", qPrintable(async::message(error))); });
        // -1 keeps a missing answer apart from an empty queue, which all_sent() looks for as 0.
        return QTest::qWaitFor([&count] { return count.has_value(); }, 5000) ? *count : -1;
    }

    // Sends now and waits until the outbox is empty and the engine at rest.
    bool all_sent(int timeout_ms = 30000)
    {
        engine.push_now();
        // The state is tested first, so the replica is asked only once the engine says Saved. True
        // means that nothing waits, not that everything was stored: refused changes and those set
        // aside leave the count too, which is why the tests also look at not_saved and at the
        // backend.
        return QTest::qWaitFor([this] { return engine.state() == SyncEngine::State::Saved && queued() == 0; },
                               timeout_ms);
    }
};

// Reads the backend, not the replica, so it shows what really arrived.
QList<RoadmapItem> stored_items(qint64 topic_id)
{
    return repository::get_items_by_topic(topic_id);
}

} // namespace

// One proxy serves all the tests, and each test signs up its own user, so replicas and stored rows
// do not mix. The usual course is to record changes through a Device, add a rule to the proxy,
// push, and then read the backend through the repository.
class TestSyncEngine final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        // Every request of the shared client goes through the proxy.
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        // Replaces the address after the fixture's environment is loaded and before the client is
        // asked for below. The tests take the replica's url from the client too, so both name the
        // proxy.
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        // Kept to a few seconds so that a stalled answer fails and is tried again well inside the
        // 30 seconds all_sent() waits.
        client::get_client().set_timeouts(3s, 2s);
    }

    void cleanup()
    {
        // Qt runs this after each test and each data row, even when a check returned early, so a
        // rule left by a failed test does not reach the next one.
        m_proxy->clear_rules();
        m_proxy->release_stalled();
    }

    // `dropped`: how many changes are reported as not saved (0: all of them stored).
    void workMeetingFault_reachesTheBackendOnce_data()
    {
        QTest::addColumn<FaultProxy::Rule>("rule");
        QTest::addColumn<int>("dropped");
        // Limits a fault to the posts that carry changes; sign-up, the migration check and the
        // reads that verify the result go through untouched.
        const auto on_apply = [](FaultProxy::Rule rule) {
            rule.method = "POST";
            rule.path_prefix = APPLY;
            return rule;
        };
        // To the device this reset and the next look alike, yet in one the backend has nothing and
        // in the other it has stored everything. The same retry must store the changes in the
        // first case and add no duplicates in the second.
        QTest::newRow("reset before the request") << on_apply({.fault = Fault::ResetBeforeForward}) << 0;
        QTest::newRow("reset after it was forwarded") << on_apply({.fault = Fault::ResetAfterForward}) << 0;
        // -1 is no count but a mark: the test first checks that the queue is kept while every try
        // fails, then clears the rule and expects 0 dropped.
        QTest::newRow("reset after forwarding, twice") << on_apply({.fault = Fault::ResetAfterForward, .nth = 0})
                                                       << -1; // every try fails: nothing confirmed, nothing lost
        QTest::newRow("truncated answer") << on_apply({.fault = Fault::Truncate}) << 0;
        QTest::newRow("answer stalled past the time-out") << on_apply({.fault = Fault::Stall}) << 0;
        QTest::newRow("500 before the backend") << on_apply({.fault = Fault::Status, .forward = false}) << 0;
        QTest::newRow("500 after the backend stored it") << on_apply({.fault = Fault::Status}) << 0;
        QTest::newRow("401 with a session to renew")
            << on_apply({.fault = Fault::Status, .forward = false, .status = 401}) << 0;
        QTest::newRow("409 once") << on_apply({.fault = Fault::Status, .forward = false, .status = 409}) << 0;
        QTest::newRow("413 once: split and sent again")
            << on_apply({.fault = Fault::Status, .forward = false, .status = 413}) << 0;
        // 5 is the number of changes left in the queue after folding, not the 7 that the test
        // records.
        QTest::newRow("403 every time: each change refused")
            << on_apply({.fault = Fault::Status, .nth = 0, .forward = false, .status = 403}) << 5;
    }

    void workMeetingFault_reachesTheBackendOnce()
    {
        QFETCH(FaultProxy::Rule, rule);
        QFETCH(int, dropped);
        const testsupport::TestUser user = testsupport::sign_up_user();
        Device device(user.id);

        // A topic with three items, stored before the fault.
        QVERIFY(device.record(
            {change(ChangeKind::Insert, "topics", -1, {{"name", "Offline"}}),
             change(ChangeKind::Insert, "roadmap_items", -2, {{"topic_id", -1}, {"title", "A"}, {"item_order", 0}}),
             change(ChangeKind::Insert, "roadmap_items", -3, {{"topic_id", -1}, {"title", "B"}, {"item_order", 1}}),
             change(ChangeKind::Insert, "roadmap_items", -4, {{"topic_id", -1}, {"title", "C"}, {"item_order", 2}})}));
        QVERIFY(device.all_sent());
        // Read after everything was sent, when the rows carry the backend's ids. The second round
        // of changes names them by these positive ids instead of -1 to -4.
        const SessionData before = device.rows();
        QCOMPARE(before.topics.size(), 1);
        const qint64 topic = *before.topics[0].id;
        QVERIFY(topic > 0);
        QHash<QString, qint64> id;
        for (const RoadmapItem &item : before.items)
            id.insert(item.title, *item.id);
        QVERIFY(id.value("A") > 0 && id.value("B") > 0 && id.value("C") > 0);

        // Added, ticked (with its reading-log entry), edited, reordered, deleted.
        const int fired = m_proxy->add_rule(rule);
        // Connected before anything is recorded, so no report can come too early to be counted.
        QSignalSpy not_saved(&device.engine, &SyncEngine::not_saved);
        // Seven changes are recorded but five are queued, because updates of one row fold
        // together: the insert of D, the update of A (ticked, order 1), the reading-log entry, the
        // update of B (new title, order 0) and the delete of C.
        QVERIFY(device.record(
            {change(ChangeKind::Insert, "roadmap_items", -5, {{"topic_id", topic}, {"title", "D"}, {"item_order", 3}}),
             change(ChangeKind::Update, "roadmap_items", id["A"], {{"is_done", true}}),
             change(ChangeKind::Insert, "progress", -6, {{"item_id", id["A"]}, {"date_read", "2027-01-04"}}),
             change(ChangeKind::Update, "roadmap_items", id["B"], {{"title", "B edited"}}),
             change(ChangeKind::Update, "roadmap_items", id["A"], {{"item_order", 1}}),
             change(ChangeKind::Update, "roadmap_items", id["B"], {{"item_order", 0}}),
             change(ChangeKind::Delete, "roadmap_items", id["C"])}));
        if (dropped < 0) {
            // No answer ever comes: everything waits, and goes once the network heals.
            device.engine.push_now();
            // Three failures mean that the engine kept retrying by itself after the single
            // push_now().
            QTRY_VERIFY_WITH_TIMEOUT(m_proxy->fired(fired) >= 3, 20000);
            QCOMPARE(device.engine.state(), SyncEngine::State::Waiting);
            QCOMPARE(device.engine.waiting(), 5);
            m_proxy->clear_rules();
            // From here this row must end like those in which every change was stored.
            dropped = 0;
        }
        QVERIFY(device.all_sent());
        // A fault that never fired would let the row pass without testing anything.
        QVERIFY(m_proxy->fired(fired) >= 1);
        m_proxy->clear_rules();
        m_proxy->release_stalled();

        QList<RoadmapItem> items = stored_items(topic);
        QCOMPARE(not_saved.size(), dropped);
        QStringList titles;
        for (const RoadmapItem &item : items)
            titles.append(item.title + (item.is_done ? "+" : ""));
        if (dropped == 0) {
            // B now has order 0, A order 1 and D order 3, while C is deleted. A second D would
            // show here as an extra title.
            QCOMPARE(titles, (QStringList{"B edited", "A+", "D"}));
            // Exactly one entry: a resend that the backend took as new would make two.
            QCOMPARE(repository::get_progress_by_item(id["A"]).size(), 1);
        } else {
            // With all five refused, the backend still holds what was stored before the fault.
            QCOMPARE(titles, (QStringList{"A", "B", "C"}));
            QVERIFY(repository::get_progress_by_item(id["A"]).isEmpty());
        }
    }

    // A server failing again and again on one change: after five tries it is set aside
    // and told, the rest goes on; the next opening tries it again.
    void changeAServerAlwaysFails_isSetAside_andTriedAgainNextTime()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        QString poisoned;
        {
            // The inner block ends this Device before `again` opens the same replica.
            Device device(user.id);
            QSignalSpy not_saved(&device.engine, &SyncEngine::not_saved);
            const Change bad = change(ChangeKind::Insert, "topics", -1, {{"name", "Breaks the server"}});
            // The rule looks for this key in the request's body, so it hits the change both in a
            // shared request and when it travels alone, and lets requests without it pass.
            poisoned = bad.client_key;
            // Recorded apart: a unit set aside holds up none of the others.
            QVERIFY(device.record({bad}));
            QVERIFY(device.record({change(ChangeKind::Insert, "topics", -2, {{"name", "Fine"}})}));
            const int fired = m_proxy->add_rule({.method = "POST",
                                                 .path_prefix = APPLY,
                                                 .body_contains = poisoned.toUtf8(),
                                                 .fault = Fault::Status,
                                                 .nth = 0,
                                                 .forward = false});
            // Succeeds although the bad topic was not stored: a change set aside no longer counts
            // as waiting.
            QVERIFY(device.all_sent());
            // The request with both topics fails once, then the bad one fails five times by
            // itself, 6 in all. The shared failure does not use up one of its own tries.
            QCOMPARE(m_proxy->fired(fired), 1 + SyncEngine::MAX_SERVER_ERRORS); // the batch, then alone
            QCOMPARE(not_saved.size(), 1);
            // Retry, unlike the Refused of a dropped change, goes with one that is kept for the
            // next opening.
            QCOMPARE(not_saved[0][2].value<offline::Verdict>(), offline::Verdict::Retry);
            QCOMPARE(repository::get_all_topics().size(), 1);
        }
        m_proxy->clear_rules();
        // Opening the replica anew is what brings the change back, and with the rule gone it is
        // stored as the second topic.
        Device again(user.id);
        QVERIFY(again.all_sent());
        QCOMPARE(repository::get_all_topics().size(), 2);
    }

    void refusedChange_isDropped_andTheRestStored()
    {
        const testsupport::TestUser stranger = testsupport::sign_up_user(QStringLiteral("Stranger"));
        // Has to run between the two sign-ups: the topic is created in the stranger's session, and
        // the next sign-up makes `user` the current one.
        const qint64 foreign_topic = *repository::create_topic(QStringLiteral("Not yours")).id;
        const testsupport::TestUser user = testsupport::sign_up_user();
        Device device(user.id);
        QSignalSpy not_saved(&device.engine, &SyncEngine::not_saved);
        // All three form one unit, yet only the middle one is refused. Being sent together does
        // not make them stand or fall together, and the item after the refused one still finds its
        // topic through -1.
        QVERIFY(device.record(
            {change(ChangeKind::Insert, "topics", -1, {{"name", "Mine"}}),
             change(ChangeKind::Insert, "roadmap_items", -2, {{"topic_id", foreign_topic}, {"title", "Planted"}}),
             change(ChangeKind::Insert, "roadmap_items", -3, {{"topic_id", -1}, {"title", "Kept"}})}));
        QVERIFY(device.all_sent());
        QCOMPARE(not_saved.size(), 1);
        // The signal's first argument is the table and its third the verdict.
        QCOMPARE(not_saved[0][0].toString(), QStringLiteral("roadmap_items"));
        QCOMPARE(not_saved[0][2].value<offline::Verdict>(), offline::Verdict::Refused);
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(stored_items(*topics[0].id).size(), 1);
        QCOMPARE(stored_items(*topics[0].id)[0].title, QStringLiteral("Kept"));
    }

    // Changes recorded together go in one request even past a batch's size; the units
    // before and after them are not mixed in.
    void unitOfChangesRecordedTogether_goesInOneRequest()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        Device device(user.id);
        QList<Change> import{change(ChangeKind::Insert, "topics", -1, {{"name", "Imported"}})};
        // With the topic this makes BATCH + 51 changes in one unit. The items use the ids from -2
        // down to -(BATCH + 51), which must stay clear of the -1000 and -1001 below, so BATCH has
        // to remain under 949.
        for (int at = 0; at < SyncEngine::BATCH + 50; ++at)
            import.append(change(ChangeKind::Insert, "roadmap_items", -2 - at,
                                 {{"topic_id", -1},
                                  {"title", QStringLiteral("Step %1").arg(at)},
                                  { "item_order",
                                    at }}));
        QVERIFY(device.record({change(ChangeKind::Insert, "topics", -1000, {{"name", "Before"}})}));
        QVERIFY(device.record(import));
        QVERIFY(device.record({change(ChangeKind::Insert, "topics", -1001, {{"name", "After"}})}));
        // Leaves out the requests made before, so that the count below covers only this sending.
        m_proxy->reset_counts();
        QVERIFY(device.all_sent());
        // One request each for Before, the import and After. Cutting the import by size would give
        // more, packing the small units together would give fewer.
        QCOMPARE(m_proxy->arrived("POST", APPLY), 3);
        QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 3);
        for (const Topic &topic : topics) {
            if (topic.name == QLatin1String("Imported"))
                QCOMPARE(stored_items(*topic.id).size(), SyncEngine::BATCH + 50);
        }
    }

    // A replica written by the previous format (no units), holding a row added offline,
    // an item under it and an edit of that item, all waiting: today's code brings it up
    // in place, and its changes reach the backend once.
    void replicaOfThePreviousFormat_isMigrated_andItsChangesGoOnce()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const QString url = client::get_client().url();
        const QString path = replica_files::path_of(user.id, url);
        // SQLite creates the file but not its folder, and no Device has opened this replica yet.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile ddl(qEnvironmentVariable("TW_SOURCE_DIR") + QStringLiteral("/tests/fixtures/replica_format1.sql"));
        QVERIFY(ddl.open(QIODevice::ReadOnly));
        const QString topic_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString item_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            // The block closes this connection before a Device opens the file and migrates it.
            sqlite::Database old(path, true);
            old.exec(ddl.readAll().constData());
            // The item's row already has the edited title, while its queued insert still has the
            // first one and a separate update follows. The insert's refs give the topic's key for
            // the local id -7. The entry with sent = 1 must count as waiting too. The four values
            // go into one arg() call, which replaces in a single pass, so a percent sign inside
            // the url is left alone.
            const QByteArray rows = QStringLiteral(R"sql(
insert into meta (name, value) values ('user_id', '%1'), ('backend_url', '%2'), ('filled', '1');
insert into topics (id, client_key, name) values (-7, '%3', 'Written offline');
insert into roadmap_items (id, client_key, topic_id, title, item_order) values (-8, '%4', -7, 'Edited', 0);
insert into outbox (kind, tbl, client_key, local_id, fields, refs, made_at, sent) values
  ('insert', 'topics', '%3', -7, '{"name":"Written offline"}', '{}', '2027-01-04T10:00:00.000Z', 1),
  ('insert', 'roadmap_items', '%4', -8, '{"topic_id":-7,"title":"First title","item_order":0}',
   '{"topic_id":"%3"}', '2027-01-04T10:00:01.000Z', 0),
  ('update', 'roadmap_items', '%4', -8, '{"title":"Edited"}', '{}', '2027-01-04T10:00:02.000Z', 0);
)sql")
                                        .arg(user.id, url, topic_key, item_key)
                                        .toUtf8();
            old.exec(rows.constData());
        }

        {
            Device device(user.id);
            // All three entries survive the migration, and the insert and its update are not
            // folded.
            QCOMPARE(device.queued(), 3);
            QCOMPARE(device.rows().items.value(0).title, QStringLiteral("Edited"));
            // A connection of its own reads the version from the file, which shows that the same
            // file was brought up to date rather than replaced elsewhere.
            sqlite::Database migrated(path, false);
            QCOMPARE(migrated.pragma("user_version").toInt(), replica_schema::FORMAT_VERSION);
            QVERIFY(device.all_sent());
        }
        // A further opening must find nothing to send again; a repeated insert would show as a
        // second topic or item below.
        Device reopened(user.id);
        QVERIFY(reopened.all_sent());
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics[0].client_key, std::optional<QString>(topic_key));
        const QList<RoadmapItem> items = stored_items(*topics[0].id);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title, QStringLiteral("Edited"));
    }

    void projectWithoutTheMigration_holdsTheQueue_untilItHasIt()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        Device device(user.id);
        m_proxy->reset_counts();
        // PGRST205 is PostgREST's code for a table it does not know, so here even the list of
        // migrations is absent. nth = 0 keeps the answer the same however often the engine asks.
        m_proxy->add_rule(
            {.method = "GET",
             .path_prefix = "/rest/v1/schema_migrations",
             .fault = Fault::Status,
             .nth = 0,
             .forward = false,
             .status = 404,
             .body =
                 R"({"code":"PGRST205","message":"Could not find the table 'public.schema_migrations' in the schema cache","details":null,"hint":null})"});
        QVERIFY(device.record({change(ChangeKind::Insert, "topics", -1, {{"name", "Waits"}})}));
        device.engine.push_now();
        QTRY_COMPARE(device.engine.state(), SyncEngine::State::Outdated);
        QCOMPARE(device.engine.waiting(), 1);
        // Not a single post went out: the engine checks the migrations before it sends, and so
        // loses nothing to a backend that could not take it.
        QCOMPARE(m_proxy->arrived("POST", APPLY), 0);

        m_proxy->clear_rules(); // the project was migrated
        QVERIFY(device.all_sent());
        QCOMPARE(repository::get_all_topics().size(), 1);
    }

    // On a project without the review tables, only the units that need them wait, with
    // those that name a row such a unit adds; the rest goes past them, and the held ones
    // follow in order once the project has the tables.
    void projectWithoutReviewTables_holdsOnlyWhatNeedsThem()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        Device device(user.id);
        m_proxy->add_rule(without_review_migration());
        ReviewLog log;
        // The log names the step "Plain", which is sent while its log is held. On the backend the
        // log must later point to the id that step received.
        log.item_id = -3;
        log.reviewed_at = QDateTime::currentDateTimeUtc();
        log.grade = 3;
        Change state = review_changes::put_state(review_changes::entered(-2, QDateTime::currentDateTimeUtc()));
        // Set by hand because `state` is built outside change(); record() keeps a time that is
        // already there.
        state.made_at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const auto item = [](qint64 id, const char *title, int order) {
            return change(ChangeKind::Insert, "roadmap_items", id,
                          {{"topic_id", -1}, {"title", title}, {"item_order", order}});
        };
        QList<QList<Change>> units{
            {change(ChangeKind::Insert, "topics", -1, {{"name", "Held"}})},
            // A new step with its review state: the unit waits whole.
            {item(-2, "Mixed", 0), state},
            // An edit of the step that waits (it folds into its insert), and a row naming it:
            // both wait behind it.
            {change(ChangeKind::Update, "roadmap_items", -2, {{"title", "Mixed, edited"}})},
            {change(ChangeKind::Insert, "progress", -5, {{"item_id", -2}, {"date_read", "2027-01-04"}})},
            {item(-3, "Plain", 1)},
            {change(ChangeKind::Insert, "review_logs", -4, log.to_fields())},
            {change(ChangeKind::Update, "topics", -1, {{"name", "Held, renamed"}})},
        };
        // A call for each list makes each a unit of its own; a single call would tie them all
        // together and hold the whole queue.
        for (const QList<Change> &unit : units)
            QVERIFY(device.record(unit));
        device.engine.push_now();
        QTRY_VERIFY(device.engine.state() == SyncEngine::State::Outdated && device.engine.holding());
        // The four are the insert of "Mixed" and its review state, the progress entry and the
        // review log. The edit of "Mixed" adds none, as it folds into the insert.
        QCOMPARE(device.engine.waiting(), 4);
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        // The rename was recorded last and still got past the held units, since it names no row
        // that they add.
        QCOMPARE(topics[0].name, QStringLiteral("Held, renamed"));
        QList<RoadmapItem> items = stored_items(*topics[0].id);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title, QStringLiteral("Plain"));
        QVERIFY(repository::get_all_review_logs().isEmpty());
        QVERIFY(repository::get_all_review_states().isEmpty());
        QVERIFY(repository::get_all_progress().isEmpty());

        // A change made meanwhile goes past the held ones without waiting.
        QVERIFY(
            device.record({change(ChangeKind::Update, "roadmap_items", *items[0].id, {{"title", "Plain, edited"}})}));
        // all_sent() would not do here: with four changes held the queue cannot become empty.
        device.engine.push_soon();
        // The backend is asked again on each try, and value(0) gives an empty item rather than
        // failing if the list is empty.
        QTRY_COMPARE(stored_items(*topics[0].id).value(0).title, QStringLiteral("Plain, edited"));
        QTRY_COMPARE(device.engine.state(), SyncEngine::State::Outdated);
        QCOMPARE(device.engine.waiting(), 4);

        m_proxy->clear_rules(); // the project was migrated
        QVERIFY(device.all_sent());
        QVERIFY(!device.engine.holding());
        items = stored_items(*topics[0].id);
        // "Mixed" reached the backend after "Plain", so the rows are put in item order before they
        // are read by position: "Mixed" has 0, "Plain" 1.
        std::sort(items.begin(), items.end(),
                  [](const RoadmapItem &a, const RoadmapItem &b) { return a.item_order < b.item_order; });
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].title, QStringLiteral("Mixed, edited"));
        const QList<ReviewState> states = repository::get_all_review_states();
        QCOMPARE(states.size(), 1);
        // Recorded for -2, the state now has to name the id the backend gave to "Mixed"; the log,
        // recorded for -3, likewise that of "Plain".
        QCOMPARE(states[0].item_id, *items[0].id);
        const QList<ReviewLog> logs = repository::get_all_review_logs();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0].item_id, *items[1].id);
        QCOMPARE(repository::get_progress_by_item(*items[0].id).size(), 1);
    }

    // The backend's clock offset heard by a session goes into its replica, where the
    // next start finds it before it hears the backend.
    void heardClockOffset_isKeptWithTheReplica()
    {
        testsupport::sign_up_user();
        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        // Loading makes the session hear the backend, and with it the clock.
        QVERIFY(testsupport::load_store(actions));
        // The outer optional says whether the replica has answered, the inner one whether it holds
        // an offset.
        std::optional<std::optional<qint64>> kept;
        SessionOutbox *outbox = actions.outbox();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Cleared on each poll, so an earlier answer without an offset is not taken for
                // the new one. The read is repeated because the offset may be written a little
                // after the load.
                kept.reset();
                outbox->replica().run(
                    outbox, [](offline::Replica &replica) { return replica.clock_offset_ms(); },
                    [&kept](std::optional<qint64> offset) { kept = offset; }, [](std::exception_ptr) {});
                return QTest::qWaitFor([&kept] { return kept.has_value(); }, 5000) && kept->has_value();
            },
            10000));
        // Compared within NOISE_MS, as the client's own value may have moved slightly since the
        // replica took its copy.
        QVERIFY(qAbs(**kept - client::get_client().server_clock_offset_ms()) < server_clock::NOISE_MS);
    }
};

TW_TEST_MAIN(TestSyncEngine)
#include "tst_sync_engine.moc"
