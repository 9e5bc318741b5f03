// Rows the backend changed since they were read, taken into the replica: another device's
// rows replace this device's copies under the changes still waiting, this device's own
// inserts coming back confirm themselves, deletions name rows by their key only, and a
// catch-up read finds what was added, changed and deleted meanwhile.
#include "realtime_channel.h"
#include "sync/catch_up.h"
#include "sync/replica.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest/QtTest>

using offline::CaughtUpTable;
using offline::Change;
using offline::ChangeKind;
using offline::RemoteRow;
using offline::Replica;

Q_DECLARE_METATYPE(QList<offline::RemoteRow>)

namespace {

const QString URL = QStringLiteral("https://abc.example.co");
const QString ANN = QStringLiteral("6f1c1f0e-3b0a-4c77-9a54-1d2e3f405162");

Change change(ChangeKind kind, const char *table, qint64 id, const QJsonObject &fields = {})
{
    Change made;
    made.kind = kind;
    made.table = QLatin1String(table);
    made.local_id = id;
    made.fields = fields;
    made.made_at = QStringLiteral("2027-01-04T10:00:00.000Z");
    if (kind == ChangeKind::Insert)
        made.client_key = QStringLiteral("key-%1").arg(-id);
    return made;
}

// As the backend sends them: every column, those the replica does not keep included.
QJsonObject item_row(qint64 id, const QString &title, bool done, qint64 topic_id = 10)
{
    return {{"id", id},
            {"topic_id", topic_id},
            {"title", title},
            {"body", ""},
            {"item_order", static_cast<int>(id - 100)},
            {"estimated_minutes", 30},
            {"is_done", done},
            {"client_key", QJsonValue()},
            {"created_at", "2027-01-01T09:00:00+00:00"},
            {"updated_at", "2027-01-04T10:05:00+00:00"},
            {"edited_at", QJsonObject{}}};
}

// What the backend held at the last read: topic 10 with items 100 and 102, a budget, a tip.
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
    DailySchedule budget;
    budget.id = 7;
    budget.topic_id = 10;
    data.schedules = {budget};
    data.dismissed_tip_ids = {QStringLiteral("welcome")};
    return data;
}

std::optional<RoadmapItem> item_of(const SessionData &data, qint64 id)
{
    for (const RoadmapItem &item : data.items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

QList<qint64> item_ids(const SessionData &data)
{
    QList<qint64> ids;
    for (const RoadmapItem &item : data.items)
        ids.append(item.id.value_or(0));
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestLiveMerge final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Replica> m_replica;

private Q_SLOTS:
    void init()
    {
        m_replica = Replica::open(ANN, URL);
        m_replica->rebase(backend());
    }

    void cleanup()
    {
        m_replica.reset();
        Replica::discard(ANN, URL);
    }

    // Until the backend confirms it, the device's edit of a field stays; the fields the
    // device did not touch take the other device's values.
    void waitingEdit_winsItsField_otherFieldsTakeTheRemoteRow()
    {
        m_replica->record({change(ChangeKind::Update, "roadmap_items", 100, {{"title", "Mine"}})});
        m_replica->take_remote({{QStringLiteral("roadmap_items"), item_row(100, "Theirs", true), false}});

        const std::optional<RoadmapItem> item = item_of(m_replica->read(), 100);
        QCOMPARE(item->title, QStringLiteral("Mine"));
        QVERIFY(item->is_done);
        QCOMPARE(m_replica->waiting_count(), 1);

        // Once confirmed, the next event is the backend's word.
        m_replica->confirm(m_replica->waiting().first().seq, item_row(100, "Mine", true));
        m_replica->take_remote({{QStringLiteral("roadmap_items"), item_row(100, "Later", true), false}});
        QCOMPARE(item_of(m_replica->read(), 100)->title, QStringLiteral("Later"));
    }

    // This device's insert coming back through the channel before its answer: the row is
    // that insert's (one row, the backend's id), not a second copy.
    void ownInsertComingBack_confirmsIt_withoutACopy()
    {
        m_replica->record({change(ChangeKind::Insert, "roadmap_items", -5, {{"topic_id", 10}, {"title", "Step"}})});
        QJsonObject echo = item_row(130, "Step", false);
        echo.insert("client_key", "key-5");

        const QList<offline::Rekey> rekeys = m_replica->take_remote({{QStringLiteral("roadmap_items"), echo, false}});

        QCOMPARE(rekeys, (QList<offline::Rekey>{{QStringLiteral("roadmap_items"), -5, 130}}));
        QCOMPARE(item_ids(m_replica->read()), (QList<qint64>{100, 102, 130}));
        QCOMPARE(m_replica->waiting_count(), 0);
        // The answer arriving afterwards changes nothing.
        QCOMPARE(m_replica->confirm(1, echo), std::nullopt);
    }

    void remoteDelete_data()
    {
        QTest::addColumn<QList<RemoteRow>>("rows");
        QTest::addColumn<QList<qint64>>("items");
        QTest::addColumn<int>("budgets");
        QTest::addColumn<int>("tips");
        const auto gone = [](const char *table, const QJsonObject &key) {
            return RemoteRow{QLatin1String(table), key, true};
        };
        QTest::newRow("a topic, with its items and budget")
            << QList<RemoteRow>{gone("topics", {{"id", 10}})} << QList<qint64>{} << 0 << 1;
        QTest::newRow("an item") << QList<RemoteRow>{gone("roadmap_items", {{"id", 102}})} << QList<qint64>{100} << 1
                                 << 1;
        // A deleted row's event names it by its primary key only: the budget's is its id.
        QTest::newRow("a budget by its id")
            << QList<RemoteRow>{gone("daily_schedules", {{"id", 7}})} << QList<qint64>{100, 102} << 0 << 1;
        QTest::newRow("a tip by its composite key")
            << QList<RemoteRow>{gone("dismissed_tips", {{"user_id", ANN}, {"tip_id", "welcome"}})}
            << QList<qint64>{100, 102} << 1 << 0;
        // Another account's deletions reach every subscriber as a bare key: nothing here.
        QTest::newRow("rows this device does not hold")
            << QList<RemoteRow>{gone("topics", {{"id", 999}}), gone("roadmap_items", {{"id", 998}}),
                                gone("dismissed_tips", {{"user_id", "someone"}, {"tip_id", "welcome"}})}
            << QList<qint64>{100, 102} << 1 << 1;
        QTest::newRow("a table the app does not keep")
            << QList<RemoteRow>{gone("sync_history", {{"id", 10}})} << QList<qint64>{100, 102} << 1 << 1;
    }

    void remoteDelete()
    {
        QFETCH(QList<RemoteRow>, rows);
        QFETCH(QList<qint64>, items);
        QFETCH(int, budgets);
        QFETCH(int, tips);
        m_replica->take_remote(rows);
        const SessionData data = m_replica->read();
        QCOMPARE(item_ids(data), items);
        QCOMPARE(data.schedules.size(), budgets);
        QCOMPARE(data.dismissed_tip_ids.size(), tips);
    }

    // A read that left before another device's deletion reached this one answers after
    // it: what it found does not bring the deleted rows back.
    void readFromBeforeADeletion_doesNotBringTheRowBack()
    {
        m_replica->take_remote({{QStringLiteral("roadmap_items"), {{"id", 102}}, true}});
        m_replica->rebase(backend());
        QCOMPARE(item_ids(m_replica->read()), (QList<qint64>{100}));
        m_replica->rebase_items_of(10, backend().items);
        QCOMPARE(item_ids(m_replica->read()), (QList<qint64>{100}));

        // The same for a topic found gone by a catch-up: its page's late read adds nothing.
        m_replica->take_caught_up({{QStringLiteral("topics"), {}, {}}});
        QVERIFY(m_replica->read().topics.isEmpty());
        m_replica->rebase_items_of(10, backend().items);
        QVERIFY(m_replica->read().items.isEmpty());
    }

    // After a gap: rows added and changed elsewhere show, rows deleted elsewhere go, and
    // what the device added or changed meanwhile stays on top.
    void catchUp_findsInsertsUpdatesAndDeletions_underWaitingChanges()
    {
        m_replica->record({change(ChangeKind::Insert, "roadmap_items", -5, {{"topic_id", 10}, {"title", "Step"}}),
                           change(ChangeKind::Update, "topics", 10, {{"name", "Mine"}})});
        QJsonObject topic{{"id", 10}, {"name", "Theirs"}, {"description", "new"}, {"color", "#000000"}};
        CaughtUpTable topics{QStringLiteral("topics"), {topic}, {{{"id", 10}}}};
        CaughtUpTable items{QStringLiteral("roadmap_items"),
                            {item_row(100, "Renamed", true), item_row(103, "Added", false)},
                            {{{"id", 100}}, {{"id", 103}}}};
        CaughtUpTable budgets{QStringLiteral("daily_schedules"), {}, {}};
        CaughtUpTable tips{QStringLiteral("dismissed_tips"), {}, {{{"user_id", ANN}, {"tip_id", "welcome"}}}};

        m_replica->take_caught_up({topics, items, budgets, tips});

        const SessionData data = m_replica->read();
        QCOMPARE(item_ids(data), (QList<qint64>{-5, 100, 103}));
        QCOMPARE(item_of(data, 100)->title, QStringLiteral("Renamed"));
        QCOMPARE(data.topics.size(), 1);
        QCOMPARE(data.topics[0].name, QStringLiteral("Mine"));
        QCOMPARE(data.topics[0].description, QStringLiteral("new"));
        QVERIFY(data.schedules.isEmpty());
        QCOMPARE(data.dismissed_tip_ids, (QSet<QString>{QStringLiteral("welcome")}));
        QCOMPARE(m_replica->waiting_count(), 2);
    }

    void catchUp_readsFromAMinuteBeforeTheLastHeard()
    {
        QCOMPARE(catch_up::since(QStringLiteral("2027-01-04T10:00:30.250Z")),
                 QStringLiteral("2027-01-04T09:59:30.250Z"));
        QCOMPARE(catch_up::since(QStringLiteral("2027-01-04T12:00:30+02:00")),
                 QStringLiteral("2027-01-04T09:59:30.000Z"));
        m_replica->set_heard_until(QStringLiteral("2027-01-04T10:00:30.250Z"));
        QCOMPARE(m_replica->heard_until(), std::optional<QString>(QStringLiteral("2027-01-04T10:00:30.250Z")));
    }

    // The hosted service's own messages, as its official client reads them.
    void channelMessages_readAsTheHostedServiceWritesThem()
    {
        const QByteArray update = R"({"ids":[38606455],"data":{"columns":[{"name":"id","type":"int8"},
            {"name":"title","type":"text"}],"commit_timestamp":"2027-01-04T10:00:00.123Z","errors":null,
            "old_record":{"id":100},"record":{"id":100,"title":"Theirs"},"schema":"public",
            "table":"roadmap_items","type":"UPDATE"}})";
        const std::optional<RowChange> changed = RealtimeChannel::row_change(QJsonDocument::fromJson(update).object());
        QVERIFY(changed);
        QCOMPARE(changed->table, QStringLiteral("roadmap_items"));
        QCOMPARE(changed->kind, RowChange::Kind::Update);
        QCOMPARE(changed->record.value("title").toString(), QStringLiteral("Theirs"));
        QCOMPARE(changed->commit_timestamp, QStringLiteral("2027-01-04T10:00:00.123Z"));

        const QByteArray removed = R"({"ids":[1],"data":{"old_record":{"id":7},"schema":"public",
            "table":"topics","type":"DELETE","commit_timestamp":"2027-01-04T10:00:00Z","columns":[],"errors":null}})";
        const std::optional<RowChange> deleted = RealtimeChannel::row_change(QJsonDocument::fromJson(removed).object());
        QCOMPARE(deleted->kind, RowChange::Kind::Delete);
        QCOMPARE(deleted->old_record, (QJsonObject{{"id", 7}}));
        QVERIFY(deleted->record.isEmpty());

        // A subscription's confirmation is not a row change.
        QVERIFY(!RealtimeChannel::row_change(
            QJsonDocument::fromJson(R"({"status":"ok","message":"Subscribed"})").object()));

        const QJsonObject heartbeat =
            QJsonDocument::fromJson(RealtimeChannel::message("phoenix", "heartbeat", {}, "3", {})).object();
        QCOMPARE(heartbeat, (QJsonObject{{"topic", "phoenix"},
                                         {"event", "heartbeat"},
                                         {"payload", QJsonObject{}},
                                         {"ref", "3"},
                                         {"join_ref", QJsonValue()}}));
    }
};

QTEST_GUILESS_MAIN(TestLiveMerge)
#include "tst_live_merge.moc"
