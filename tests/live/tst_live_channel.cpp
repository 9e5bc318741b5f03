// The realtime channel's client: what it sends to join, heartbeats left unanswered, a
// refused join and a renewed token (against a fake service that can misbehave), and,
// against the local backend, that another account's rows never reach this one.
#include "fakes/fake_realtime_server.h"
#include "test_users.h"
#include "testsupport.h"

#include "client.h"
#include "realtime_channel.h"
#include "sync/catch_up.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest/QtTest>

using namespace std::chrono_literals;

// Drives RealtimeChannel from outside and judges it by its signals and by what the other end
// receives. Two tests talk to FakeRealtimeServer, which keeps the messages it gets by event name
// and can withhold heartbeat answers or refuse a join. The third uses two accounts on the local
// backend: the channel listens as the first while a separate client writes as the second. Spies
// are created before the channel starts, so that no early signal is missed. Declaring RowChange as
// a metatype lets the third test read it back from a spy's QVariant arguments.
Q_DECLARE_METATYPE(RowChange)

namespace {

// Lists the tables in the order the join names them, keeping only bindings for every event in the
// public schema. A binding for "INSERT" alone would be left out, so comparing the result with
// catch_up::tables() also catches a join that asks for too little.
QStringList tables_joined(const QJsonObject &join)
{
    QStringList tables;
    for (const QJsonValue &binding : join.value("config").toObject().value("postgres_changes").toArray()) {
        const QJsonObject filter = binding.toObject();
        if (filter.value("event") == "*" && filter.value("schema") == "public")
            tables.append(filter.value("table").toString());
    }
    return tables;
}

// A row of `table` of the signed-in user of `client`, made, changed and deleted; the ids
// of what it needed first (a topic, an item) are made on the way.
void make_change_delete(SupabaseClient &client, const QString &table)
{
    // Takes the id from the first row of an insert's answer, so the insert has to return the rows
    // it made.
    const auto id_of = [](const QJsonArray &rows) { return rows.first().toObject().value("id").toInteger(); };
    const qint64 topic = id_of(client.from("topics").insert(QJsonObject{{"name", "Theirs"}}).execute());
    const qint64 item =
        id_of(client.from("roadmap_items").insert(QJsonObject{{"topic_id", topic}, {"title", "Step"}}).execute());
    QJsonObject row;
    QJsonObject change;
    // The topic and the item already exist by now, so these two tables need only the update and
    // the delete.
    if (table == "topics") {
        client.from(table).update({{"name", "Renamed"}}).eq("id", topic).execute();
        client.from(table).delete_().eq("id", topic).execute();
        return;
    }
    if (table == "roadmap_items") {
        client.from(table).update({{"title", "Renamed"}}).eq("id", item).execute();
        client.from(table).delete_().eq("id", item).execute();
        return;
    }
    // Rows here are found by tip_id rather than by an id. The update changes that very value, so
    // the delete has to look for "theirs-too"; looking for "theirs" would match nothing and no
    // deletion would be sent.
    if (table == "dismissed_tips") {
        client.from(table).insert(QJsonObject{{"tip_id", "theirs"}}).execute();
        client.from(table).update({{"tip_id", "theirs-too"}}).eq("tip_id", "theirs").execute();
        client.from(table).delete_().eq("tip_id", "theirs-too").execute();
        return;
    }
    // row is what the insert sends, and change is the one field the update then alters. Both stay
    // empty for a table without a branch here.
    if (table == "daily_schedules") {
        row = {{"topic_id", topic}, {"minutes_per_day", 20}};
        change = {{"minutes_per_day", 25}};
    } else if (table == "reminder_settings") {
        row = {{"enabled", true}};
        change = {{"count", 3}};
    } else if (table == "progress") {
        row = {{"item_id", item}};
        change = {{"date_read", "2027-01-01"}};
    } else if (table == "comprehension_tasks") {
        row = {{"item_id", item}, {"body", "Explain it"}};
        change = {{"body", "Explain it again"}};
    }
    const qint64 id = id_of(client.from(table).insert(row).execute());
    client.from(table).update(change).eq("id", id).execute();
    client.from(table).delete_().eq("id", id).execute();
}

} // namespace

class TestLiveChannel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<RowChange>();
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        client::get_client().set_timeouts(3s, 5s);
    }

    void join_asksForEveryEventOfEveryTable_withTheKeyAndToken()
    {
        FakeRealtimeServer service;
        // The extra slash checks how the address is joined: the path compared below must be
        // "/realtime/v1/websocket", not one that begins with two slashes.
        RealtimeChannel channel(service.backend_url() + "/", "the-key", catch_up::tables());
        QSignalSpy subscribed(&channel, &RealtimeChannel::subscribed);
        channel.start("token-1");
        QVERIFY(subscribed.wait(5000));

        const FakeRealtimeServer::Received join = service.received("phx_join").first();
        QCOMPARE(join.topic, QStringLiteral("realtime:trailwright"));
        QCOMPARE(tables_joined(join.payload), catch_up::tables());
        QCOMPARE(join.payload.value("access_token").toString(), QStringLiteral("token-1"));
        QCOMPARE(join.url.path(), QStringLiteral("/realtime/v1/websocket"));
        QCOMPARE(QUrlQuery(join.url).queryItemValue("apikey"), QStringLiteral("the-key"));
        QCOMPARE(QUrlQuery(join.url).queryItemValue("vsn"), QStringLiteral("1.0.0"));
        QVERIFY(!join.join_ref.isEmpty());
        // The key travels in the join's address, but the endpoint the channel reports must leave
        // it out.
        QVERIFY(!channel.endpoint().toString().contains("the-key"));

        // A renewed token goes to the joined channel, and with every later join.
        channel.set_access_token("token-2");
        QTRY_COMPARE(service.received("access_token").size(), 1);
        const FakeRealtimeServer::Received renewed = service.received("access_token").first();
        QCOMPARE(renewed.payload.value("access_token").toString(), QStringLiteral("token-2"));
        QCOMPARE(renewed.join_ref, join.join_ref);
        // The short pause has to be set before the drop for the second join to come quickly. That
        // join must carry token-2, although start() was given token-1.
        channel.set_reconnect_delays({10ms});
        service.drop_all();
        QTRY_COMPARE_WITH_TIMEOUT(service.received("phx_join").size(), 2, 5000);
        QCOMPARE(service.received("phx_join").last().payload.value("access_token").toString(),
                 QStringLiteral("token-2"));

        // Lost with a long pause ahead: the network's return joins at once.
        channel.set_reconnect_delays({60s});
        // The service has received the second join, but the client may not have handled the answer
        // yet. Waiting for joined() makes the next drop hit a channel that is really joined.
        QTRY_VERIFY(channel.joined());
        service.drop_all();
        QTRY_VERIFY(!channel.joined());
        QTest::qWait(100);
        // Still two joins after 100 ms shows that the 60 s pause holds, so a third within 2 s can
        // only come from reconnect_now().
        QCOMPARE(service.received("phx_join").size(), 2);
        channel.reconnect_now();
        QTRY_COMPARE_WITH_TIMEOUT(service.received("phx_join").size(), 3, 2000);
        QTRY_VERIFY(channel.joined());
    }

    void unansweredHeartbeat_or_refusedJoin_startsAgainAfterAPause_data()
    {
        QTest::addColumn<bool>("answer_heartbeats");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("tells_refusal");
        QTest::newRow("a heartbeat left unanswered") << false << QString() << false;
        QTest::newRow("a join refused") << true << QStringLiteral("Token has expired 0 seconds ago") << true;
    }

    void unansweredHeartbeat_or_refusedJoin_startsAgainAfterAPause()
    {
        QFETCH(bool, answer_heartbeats);
        QFETCH(QString, refusal);
        QFETCH(bool, tells_refusal);
        FakeRealtimeServer service;
        service.set_answer_heartbeats(answer_heartbeats);
        service.set_refusal(refusal);
        RealtimeChannel channel(service.backend_url(), "key", {"topics"});
        channel.set_heartbeat_interval(40ms);
        channel.set_reconnect_delays({20ms, 60ms});
        QSignalSpy refused(&channel, &RealtimeChannel::refused);
        QSignalSpy interrupted(&channel, &RealtimeChannel::interrupted);
        channel.start("token");

        // Three connections mean two fresh starts, so a channel that tried again once and then
        // gave up would fail.
        QTRY_VERIFY_WITH_TIMEOUT(service.connections() >= 3, 5000);
        // Checked both ways: a refused join must emit refused, and a lost heartbeat must not.
        QCOMPARE(!refused.isEmpty(), tells_refusal);
        if (tells_refusal)
            QCOMPARE(refused.first().first().toString(), refusal);
        else
            QVERIFY(!interrupted.isEmpty()); // joined, then lost
        // Stopped, it stays stopped.
        channel.stop();
        const int connections = service.connections();
        // 200 ms is well beyond the longest pause of 60 ms and several 40 ms heartbeats, so a
        // retry left pending by stop() would show up as another connection.
        QTest::qWait(200);
        QCOMPARE(service.connections(), connections);
    }

    // Every table the app follows: another account's inserts and updates never arrive,
    // and its deletions carry nothing but the deleted row's key.
    void anotherAccountsRows_neverArrive_itsDeletionsCarryOnlyAKey_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &table : catch_up::tables())
            QTest::newRow(qPrintable(table)) << table;
    }

    void anotherAccountsRows_neverArrive_itsDeletionsCarryOnlyAKey()
    {
        QFETCH(QString, table);
        const testsupport::TestUser mine = testsupport::sign_up_user();
        RealtimeChannel channel(client::get_client().url(), client::get_client().key(), catch_up::tables());
        QSignalSpy subscribed(&channel, &RealtimeChannel::subscribed);
        QSignalSpy rows(&channel, &RealtimeChannel::row_changed);
        channel.start(client::get_client().get_session()->access_token);
        // The other account writes only after the subscription stands; otherwise rows could be
        // absent merely because nobody was listening yet.
        QVERIFY(subscribed.wait(5000));

        const testsupport::TestUser theirs = testsupport::create_account();
        // A client of its own keeps the shared client signed in as the first account, which
        // inserts "Mine" below.
        SupabaseClient other(client::get_client().url(), client::get_client().key());
        other.sign_in_with_password(theirs.email, theirs.password);
        make_change_delete(other, table);
        // A change of this account's, made after theirs, arrives: theirs would have first.
        client::get_client().from("topics").insert(QJsonObject{{"name", "Mine"}}).execute();
        // Looks through all the rows received, since deletions by the other account may come
        // before "Mine".
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(rows.cbegin(), rows.cend(),
                                             [](const QList<QVariant> &row) {
                                                 const RowChange change = row.first().value<RowChange>();
                                                 return change.table == "topics" &&
                                                        change.record.value("name") == "Mine";
                                             }),
                                 5000);

        for (const QList<QVariant> &row : std::as_const(rows)) {
            const RowChange change = row.first().value<RowChange>();
            // The other account's topic is called "Theirs" or "Renamed", so the name check exposes
            // a leak even when the table is topics.
            if (change.kind != RowChange::Kind::Delete) {
                QCOMPARE(change.table, QStringLiteral("topics"));
                QCOMPARE(change.record.value("name").toString(), QStringLiteral("Mine"));
                continue;
            }
            QVERIFY(change.record.isEmpty());
            const QStringList key = change.old_record.keys();
            // QJsonObject returns its keys sorted, so the composite key reads tip_id, then
            // user_id. Any further column in old_record fails here, and the message names the
            // table and the keys.
            QVERIFY2(key == QStringList{"id"} || key == (QStringList{"tip_id", "user_id"}),
                     qPrintable(change.table + ": " + key.join(',')));
        }
        Q_UNUSED(mine);
    }
};

QTEST_MAIN(TestLiveChannel)
#include "tst_live_channel.moc"
