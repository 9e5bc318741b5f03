// The starter topic against the local backend over real HTTP: what a first seed adds,
// what counts as seeded, and that a failed seed leaves nothing half-made.
#include "client_requests.h"
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "client.h"
#include "repository.h"
#include "seed.h"
#include "seeds/dsa.h"

using namespace std::chrono_literals;

namespace {

// Returned by reference, so the timeouts that init() sets act on the same client that the seed
// calls are given.
SupabaseClient &shared()
{
    return client::get_client();
}

const SeedTopic &starter()
{
    return seeds::dsa::DSA_SEED;
}

QString starter_name()
{
    return QString::fromUtf8(starter().name);
}

// Goes by the exact name among the topics the account can read, so a renamed copy is not found and
// two topics of one name both are. The tests tell none, one and two apart by its size.
QList<Topic> starter_topics()
{
    QList<Topic> found;
    for (const Topic &topic : repository::get_all_topics()) {
        if (topic.name == starter_name())
            found.append(topic);
    }
    return found;
}

// The starter topic is there with all 19 items in order, each with its one task.
void verify_whole_starter(qint64 topic_id)
{
    // Reads back through the repository instead of using the seed's answer, so the checks are on
    // what was stored. A failed QCOMPARE normally leaves this helper alone: the calling test is
    // marked as failed but runs on.
    const QList<RoadmapItem> items = repository::get_items_by_topic(topic_id);
    QCOMPARE(items.size(), 19);
    QList<qint64> ids;
    // item_order counts from 1 and the seed's array from 0: the third item has i = 2, must carry
    // item_order 3 and takes its title from items[2].
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].item_order, i + 1);
        QCOMPARE(items[i].title, QString::fromUtf8(starter().items[size_t(i)].title));
        ids.append(*items[i].id);
    }
    // The list counts task rows, the hash counts items that have a task. An item with two tasks
    // beside one with none would still give 19 rows, but 18 keys.
    const QList<ComprehensionTask> tasks = repository::get_tasks_by_item_ids(ids);
    QCOMPARE(tasks.size(), 19);
    const QHash<qint64, ComprehensionTask> by_item = repository::get_comprehension_tasks_by_item_ids(ids);
    QCOMPARE(by_item.size(), 19);
    QCOMPARE(by_item.value(ids.first()).body, QString::fromUtf8(starter().items[0].task));
}

} // namespace

// The tests sign up a user of their own, so topics left by one do not count in the next. They seed
// through the shared client, then read back what the account now has; request counts show which
// path the seed took.
class TestSeed final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        QVERIFY(localbase_admin::set_require_email_confirmation(false));
    }

    void init()
    {
        // Qt Test runs this before each test function and each data row, so a fault armed in one
        // cannot reach the next.
        localbase_admin::clear_faults();
        shared().set_timeouts(10s, 30s);
    }

    void seed_firstTime_addsTheWholeTopicInFourRequests_andNothingTheSecondTime()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        qint64 topic_id = 0;
        // Four requests are one look for an existing topic plus the three of the insert, which a
        // later test counts alone. The repeated seed below stops after the look and makes one.
        QCOMPARE(
            testsupport::client_requests_during([&] { topic_id = seed::seed_topic(shared(), user.id, starter()); }),
            quint64(4));
        const Topic topic = *repository::get_topic_by_id(topic_id);
        QCOMPARE(topic.name, starter_name());
        QCOMPARE(topic.description, QString::fromUtf8(starter().description));
        QCOMPARE(topic.color, QStringLiteral("#1A73E8"));
        QCOMPARE(topic.category, std::nullopt);
        verify_whole_starter(topic_id);

        // Starts at 0, so the later comparison shows that the second call returned the existing
        // topic's id.
        qint64 again = 0;
        QCOMPARE(testsupport::client_requests_during([&] { again = seed::seed_topic(shared(), user.id, starter()); }),
                 quint64(1));
        QCOMPARE(again, topic_id);
        QCOMPARE(starter_topics().size(), 1);
        QCOMPARE(repository::get_items_by_topic(topic_id).size(), 19);
    }

    void insertSeedTopic_answersWithWhatItStored_inThreeRequests()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        QVERIFY(!seed::is_seeded(repository::get_all_topics(), starter()));
        seed::SeededTopic seeded;
        QCOMPARE(testsupport::client_requests_during(
                     [&] { seeded = seed::insert_seed_topic(shared(), user.id, starter()); }),
                 quint64(3));
        QCOMPARE(seeded.topic.name, starter_name());
        QCOMPARE(seeded.topic.color, QStringLiteral("#1A73E8"));
        verify_whole_starter(*seeded.topic.id);
        // The answer is what a read gives now, in the roadmap's order.
        const QList<RoadmapItem> stored = repository::get_items_by_topic(*seeded.topic.id);
        QCOMPARE(seeded.items.size(), stored.size());
        for (int i = 0; i < stored.size(); ++i) {
            QCOMPARE(seeded.items[i].id, stored[i].id);
            QCOMPARE(seeded.items[i].title, stored[i].title);
            QCOMPARE(seeded.items[i].item_order, stored[i].item_order);
        }
        QVERIFY(seed::is_seeded(repository::get_all_topics(), starter()));
        QVERIFY(!seed::is_seeded({}, starter()));
        // Same id and colour under another name: the name alone decides what counts as seeded.
        Topic renamed = seeded.topic;
        renamed.name = QStringLiteral("My algorithms");
        QVERIFY(!seed::is_seeded({renamed}, starter()));
    }

    void seed_aTopicOfThatName_countsAsSeeded()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        // This topic has no items and another description, yet the seed returns its id and adds
        // nothing to it.
        const Topic own = repository::create_topic(starter_name(), QStringLiteral("my own"));
        QCOMPARE(seed::seed_topic(shared(), user.id, starter()), *own.id);
        QVERIFY(repository::get_items_by_topic(*own.id).isEmpty());
    }

    void seed_renamedStarterTopic_getsAFreshCopy()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const qint64 first = seed::seed_topic(shared(), user.id, starter());
        repository::update_topic(first, QStringLiteral("My algorithms"), {}, QStringLiteral("#1A73E8"));
        const qint64 second = seed::seed_topic(shared(), user.id, starter());
        QVERIFY(second != first);
        verify_whole_starter(second);
    }

    void seed_failureAfterTheTopicInsert_leavesNoTopic_andTheNextSeedIsWhole_data()
    {
        QTest::addColumn<QString>("failing_path");
        // The two rows fail with different amounts already stored: the topic alone, or the topic
        // with its items.
        QTest::newRow("items refused") << "/rest/v1/roadmap_items";
        QTest::newRow("tasks refused") << "/rest/v1/comprehension_tasks";
    }
    void seed_failureAfterTheTopicInsert_leavesNoTopic_andTheNextSeedIsWhole()
    {
        QFETCH(QString, failing_path);
        const testsupport::TestUser user = testsupport::sign_up_user();
        // The fault is spent on one POST, so the second seed below succeeds without another
        // clear_faults(), and reads on the same path are not refused.
        QVERIFY(localbase_admin::inject_fault(failing_path, QStringLiteral("POST"), 500));
        QVERIFY_THROWS_EXCEPTION(BackendError, seed::seed_topic(shared(), user.id, starter()));
        QVERIFY(starter_topics().isEmpty());

        const qint64 topic_id = seed::seed_topic(shared(), user.id, starter());
        verify_whole_starter(topic_id);
    }

    void seed_twoTopicsOfThatName_failsAndAddsNothing()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        // With two matches there is no single id to return, so the seed has to throw instead of
        // picking one or adding a third.
        repository::create_topic(starter_name());
        repository::create_topic(starter_name());
        QVERIFY_THROWS_EXCEPTION(BackendError, seed::seed_topic(shared(), user.id, starter()));
        QCOMPARE(starter_topics().size(), 2);
        QVERIFY(repository::get_all_items().isEmpty());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, in this
// same file.
TW_TEST_MAIN(TestSeed)
#include "tst_seed.moc"
