// Every repository operation against the local backend over real HTTP, one fresh
// account per test. Request costs are read from the client's own counter and from the
// backend's per-path counters.
#include "client_requests.h"
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "bulk_repository.h"
#include "client.h"
#include "http.h"
#include "repository.h"

#include <QDateTime>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The client here is the one the repository calls go through, so a clock, timeout or session set
// on it takes effect in them too. A change made by one test therefore outlives it unless init()
// puts it back.
SupabaseClient &shared()
{
    return client::get_client();
}

} // namespace

// Qt Test runs each private slot as one test, with init() before it, and before each data row as
// well. A slot ending in _data fills the table for the slot of the same name, which reads its row
// with QFETCH. The cases share one client and one backend, so a test must not count on rows or
// counters left by another, and it zeroes the backend's counters itself before reading them.
class TestRepository final : public QObject
{
    Q_OBJECT

private:
    // The account init() signed up for the running test. It stays the same when a test signs up
    // someone else, so after such a call it no longer names the signed-in user.
    testsupport::TestUser m_user;

private Q_SLOTS:
    // QVERIFY2 returns from the slot when it fails, and a failure in initTestCase() makes Qt Test
    // skip the test functions. Without the fixture the run gives one clear message and not a
    // connection error from every test.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    // Leftovers of the previous test go first and the sign-up comes last, because signing up is
    // itself a request: a pending fault, a short time-out or a clock moved ahead could break it. A
    // test that failed half way is cleaned up here too, as its own last lines may never have run.
    void init()
    {
        localbase_admin::clear_faults();
        localbase_admin::set_max_rows(0);
        shared().set_timeouts(10s, 30s);
        // An empty function takes away the fixed clock that the token renewal test installs.
        shared().set_clock({});
        m_user = testsupport::sign_up_user();
    }

    void topics_createListUpdateDelete()
    {
        // The markup in the name must come back character for character, which shows that nothing
        // on the way escapes or strips it.
        const Topic first = repository::create_topic(QStringLiteral("Rust <b>bold</b>"), QStringLiteral("systems"),
                                                     QStringLiteral("#FF5722"), QStringLiteral("programming"));
        // Ids are optional in the row types. The check comes before the first *first.id below,
        // since reading an empty optional is undefined.
        QVERIFY(first.id);
        QCOMPARE(first.name, QStringLiteral("Rust <b>bold</b>"));
        QCOMPARE(first.category, std::optional<QString>(QStringLiteral("programming")));
        QVERIFY(!first.created_at.isEmpty());
        // Only the name is given, so the colour must be the default one and the category must be
        // absent, not an empty string.
        const Topic second = repository::create_topic(QStringLiteral("Go"));
        QCOMPARE(second.color, QStringLiteral("#1A73E8"));
        QCOMPARE(second.category, std::nullopt);

        const QList<Topic> all = repository::get_all_topics();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].id, first.id); // ordered by id
        QCOMPARE(all[1].id, second.id);

        const std::optional<Topic> updated =
            repository::update_topic(*first.id, QStringLiteral("Rust"), QString(), QStringLiteral("#000000"));
        QVERIFY(updated);
        QCOMPARE(updated->name, QStringLiteral("Rust"));
        QCOMPARE(updated->category, std::nullopt); // nothing clears the category
        // An update that matches no row is not an error: it gives an empty optional. A caller has
        // to check the result before using it.
        QCOMPARE(repository::update_topic(987654321, QStringLiteral("X"), {}, QStringLiteral("#000000")), std::nullopt);

        repository::delete_topic(*first.id);
        QCOMPARE(repository::get_topic_by_id(*first.id), std::nullopt);
        QCOMPARE(repository::get_all_topics().size(), 1);
    }

    void topics_ofOtherUsersAreNotListed()
    {
        repository::create_topic(QStringLiteral("Mine"));
        // Signing up replaces the session in the shared client, so the two reads below run as the
        // new account while the topic still belongs to m_user.
        testsupport::sign_up_user(); // someone else, now signed in
        QVERIFY(repository::get_all_topics().isEmpty());
        QVERIFY(repository::get_all_items().isEmpty());
    }

    // The items are found through the user's topics. With no topics there are no ids to ask by, so
    // the call must stop after its first request. The client's count of 1 and the backend's count
    // of 0 for the items path prove this from both ends.
    void allItems_withoutTopics_makesNoItemRequest()
    {
        localbase_admin::reset_request_counts();
        QList<RoadmapItem> items;
        QCOMPARE(testsupport::client_requests_during([&] { items = repository::get_all_items(); }), quint64(1));
        QVERIFY(items.isEmpty());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items")), 0);
    }

    void allItems_coversOwnTopicsInOrder_withTwoRequests()
    {
        const Topic a = repository::create_topic(QStringLiteral("A"));
        const Topic b = repository::create_topic(QStringLiteral("B"));
        const Topic c = repository::create_topic(QStringLiteral("C"));
        // The items are created out of order on purpose: a2 gets the lowest id but the higher
        // item_order, and b1 is stored before a1. A list sorted by id alone, or grouped by topic,
        // would then differ from the expected one.
        const RoadmapItem a2 = repository::create_roadmap_item(*a.id, QStringLiteral("a2"), {}, 2);
        const RoadmapItem b1 = repository::create_roadmap_item(*b.id, QStringLiteral("b1"), {}, 1);
        const RoadmapItem a1 = repository::create_roadmap_item(*a.id, QStringLiteral("a1"), {}, 1);
        const RoadmapItem c1 = repository::create_roadmap_item(*c.id, QStringLiteral("c1"), {}, 1);

        const auto ids_of = [](const QList<RoadmapItem> &items) {
            QList<qint64> ids;
            for (const RoadmapItem &item : items)
                ids.append(*item.id);
            return ids;
        };
        QList<RoadmapItem> items;
        // One request reads the topics and one reads the items of all three together. The number
        // must not grow with the number of topics.
        QCOMPARE(testsupport::client_requests_during([&] { items = repository::get_all_items(); }), quint64(2));
        // item_order first, then id: b1 was created before a1.
        QCOMPARE(ids_of(items), (QList<qint64>{*b1.id, *a1.id, *c1.id, *a2.id}));

        // The caller already has the topic ids here, so the request for the topics falls away and
        // one is left. c1 must be missing, because its topic was not asked for.
        QCOMPARE(testsupport::client_requests_during([&] {
                     items = repository::get_items_by_topic_ids({*a.id, *b.id});
                 }),
                 quint64(1));
        QCOMPARE(ids_of(items), (QList<qint64>{*b1.id, *a1.id, *a2.id}));
        // An empty id list is answered without asking the backend, and the result is an empty
        // list, not an error.
        QCOMPARE(testsupport::client_requests_during([&] { items = repository::get_items_by_topic_ids({}); }),
                 quint64(0));
        QVERIFY(items.isEmpty());
    }

    // A hosted backend answers a read with at most its cap of rows (1000 by default).
    void listsPastABackendsRowCap_areReadWhole()
    {
        // The cap is set to exactly the page size the repository asks for. A full page may then
        // mean that more rows follow, and the reader has to go on until the list is whole.
        QVERIFY(localbase_admin::set_max_rows(repository::PAGE_ROWS));
        const Topic topic = repository::create_topic(QStringLiteral("Big"));
        QStringList titles;
        // Five rows more than a page is enough to need a second page, and leaves that page partly
        // filled.
        for (int at = 0; at < repository::PAGE_ROWS + 5; ++at)
            titles.append(QStringLiteral("step %1").arg(at));
        QCOMPARE(repository::create_roadmap_items(*topic.id, titles).size(), titles.size());
        QList<RoadmapItem> items;
        // One request for the topics, one for the full page of items and one for the remaining
        // five make 3. The short second page ends the reading, so no further empty page is asked
        // for.
        QCOMPARE(testsupport::client_requests_during([&] { items = repository::get_all_items(); }), quint64(3));
        QCOMPARE(items.size(), repository::PAGE_ROWS + 5);
        // The last title is "step N" with N equal to PAGE_ROWS + 4. It must come last, so the
        // pages have to be joined in order with no row lost or doubled at the seam.
        QCOMPARE(items.last().title, titles.last()); // still in roadmap order
        QVERIFY(localbase_admin::set_max_rows(0));
    }

    void bulkItems_areStoredInTheTitlesOrder_inOneRequest()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        // The titles are neither sorted nor equal, so a result in another order would show up in
        // the loop below.
        const QStringList titles{QStringLiteral("Basics"), QStringLiteral("Practice"), QStringLiteral("Review")};
        QList<RoadmapItem> created;
        QCOMPARE(
            testsupport::client_requests_during([&] { created = repository::create_roadmap_items(*topic.id, titles); }),
            quint64(1));
        QCOMPARE(created.size(), 3);
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(created[i].title, titles[i]);
            // item_order is the index in the title list and starts at 0, so "Basics" gets 0,
            // "Practice" 1 and "Review" 2. The minutes were not given and take the default of 30.
            QCOMPARE(created[i].item_order, i);
            QCOMPARE(created[i].estimated_minutes, 30);
        }
        QCOMPARE(repository::get_items_by_topic(*topic.id).size(), 3);
        // No titles means nothing to insert, so no request is sent at all.
        QCOMPARE(
            testsupport::client_requests_during([&] { created = repository::create_roadmap_items(*topic.id, {}); }),
            quint64(0));
    }

    // What each call costs: the signed-in user comes from the held session, writes answer
    // with their own rows, and nothing asks the authentication service on the way.
    void requestCost_ofEachCall_data()
    {
        // Each row names one call and the number of requests it may make. The names are keys into
        // the hash in the test itself, so a new row needs an entry there as well.
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("requests");
        QTest::newRow("current_user_id") << "current_user_id" << 0;
        QTest::newRow("get_all_topics") << "get_all_topics" << 1;
        QTest::newRow("get_all_items") << "get_all_items" << 2;
        QTest::newRow("get_items_by_topic_ids") << "get_items_by_topic_ids" << 1;
        QTest::newRow("create_topic") << "create_topic" << 1;
        QTest::newRow("update_topic") << "update_topic" << 1;
        QTest::newRow("update_roadmap_item") << "update_roadmap_item" << 1;
        QTest::newRow("upsert_schedule") << "upsert_schedule" << 1;
        QTest::newRow("get_reminder_settings") << "get_reminder_settings" << 1;
        QTest::newRow("upsert_reminder_settings") << "upsert_reminder_settings" << 1;
        QTest::newRow("get_dismissed_tip_ids") << "get_dismissed_tip_ids" << 1;
        QTest::newRow("dismiss_tip") << "dismiss_tip" << 1;
        QTest::newRow("upsert_user") << "upsert_user" << 1;
        QTest::newRow("update_user_country") << "update_user_country" << 1;
        // This is dearer than the other single writes: recording a sync takes two requests.
        QTest::newRow("record_sync_event") << "record_sync_event" << 2;
        // Seven is the dearest case: one request for the topics and one for each of the six tables
        // checked. Nothing is newer, so the search cannot stop early. With a change it costs less,
        // as the tests of pending changes show.
        QTest::newRow("has_pending_changes, nothing newer") << "has_pending_changes" << 7;
    }
    void requestCost_ofEachCall()
    {
        QFETCH(QString, call);
        QFETCH(int, requests);
        // The topic and item are made before the counters start, so their requests do not count
        // towards the call under test.
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        // The time is taken after the rows above are stored. Taken earlier, it would make those
        // rows count as changes, and has_pending_changes would answer true.
        const QString since = repository::utc_now_iso();
        // Building the hash runs none of the calls; just the one picked by name is run, inside the
        // counter. A failing QCOMPARE in a lambda returns from that lambda alone, yet the failure
        // is still recorded for the test.
        const QHash<QString, std::function<void()>> calls{
            {QStringLiteral("current_user_id"),
             [] { QCOMPARE(repository::current_user_id(), client::get_client().get_session()->user.id); }},
            {QStringLiteral("get_all_topics"), [] { QCOMPARE(repository::get_all_topics().size(), 1); }},
            {QStringLiteral("get_all_items"), [] { QCOMPARE(repository::get_all_items().size(), 1); }},
            {QStringLiteral("get_items_by_topic_ids"),
             [&] { QCOMPARE(repository::get_items_by_topic_ids({*topic.id}).size(), 1); }},
            {QStringLiteral("create_topic"), [] { QVERIFY(repository::create_topic(QStringLiteral("U")).id); }},
            {QStringLiteral("update_topic"),
             [&] {
                 // The arrow reads the returned optional directly. It holds a row here because the
                 // topic belongs to the signed-in user, and the new name in it shows that the
                 // write answers with its own row, with no second read.
                 QCOMPARE(repository::update_topic(*topic.id, QStringLiteral("Renamed"), QStringLiteral("d"),
                                                   QStringLiteral("#123456"), QStringLiteral("science"))
                              ->name,
                          QStringLiteral("Renamed"));
             }},
            {QStringLiteral("update_roadmap_item"),
             [&] {
                 const std::optional<RoadmapItem> edited =
                     repository::update_roadmap_item(*item.id, QStringLiteral("New"), QStringLiteral("b"), 50);
                 QCOMPARE(edited->title, QStringLiteral("New"));
                 QCOMPARE(edited->topic_id, *topic.id);
                 QCOMPARE(edited->estimated_minutes, 50);
             }},
            {QStringLiteral("upsert_schedule"),
             [&] { QCOMPARE(repository::upsert_schedule(*topic.id, 45)->minutes_per_day, 45); }},
            {QStringLiteral("get_reminder_settings"),
             [] { QCOMPARE(repository::get_reminder_settings(), std::nullopt); }},
            {QStringLiteral("upsert_reminder_settings"),
             [] {
                 QCOMPARE(repository::upsert_reminder_settings(true, QStringLiteral("08:00"), QStringLiteral("20:00"),
                                                               2, 127)
                              ->count,
                          2);
             }},
            {QStringLiteral("get_dismissed_tip_ids"), [] { QVERIFY(repository::get_dismissed_tip_ids().isEmpty()); }},
            {QStringLiteral("dismiss_tip"), [] { repository::dismiss_tip(QStringLiteral("tray")); }},
            {QStringLiteral("upsert_user"),
             [this] {
                 QCOMPARE(repository::upsert_user(m_user.id, m_user.email, QStringLiteral("New Name"))->name,
                          QStringLiteral("New Name"));
             }},
            {QStringLiteral("update_user_country"),
             [this] {
                 QCOMPARE(repository::update_user_country(m_user.id, QStringLiteral("FR"))->country,
                          std::optional<QString>(QStringLiteral("FR")));
             }},
            {QStringLiteral("record_sync_event"),
             [this] { repository::record_sync_event(m_user.id, QStringLiteral("Laptop")); }},
            {QStringLiteral("has_pending_changes"), [&] { QVERIFY(!repository::has_pending_changes(since)); }},
        };
        // A name missing from the hash would give an empty std::function, and calling that throws
        // std::bad_function_call. This check stops first and points at the table.
        QVERIFY(calls.contains(call));

        QVERIFY(localbase_admin::reset_request_counts());
        // The same number is checked twice: by the client's counter and, for paths starting with
        // "/", by the backend's. A request that passed one of them by would make the two differ.
        QCOMPARE(testsupport::client_requests_during(calls.value(call)), quint64(requests));
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/")), requests);
        // The user id has to come from the held session. Asking the authentication service who is
        // signed in would add a request to each call.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/user")), 0);
    }

    void userRowWrites_answerWithTheRow_orNothingForAnotherAccount()
    {
        // The other account is made without signing it in, so the session still belongs to m_user
        // and the writes below aim at someone else's row.
        const testsupport::TestUser other = testsupport::create_account();
        // Writing to a row of another account changes nothing and gives an empty optional, the
        // same answer as for a row that does not exist. No exception is thrown.
        QCOMPARE(repository::update_user_country(other.id, QStringLiteral("FR")), std::nullopt);
        QCOMPARE(repository::update_last_sync(other.id, QStringLiteral("Laptop")), std::nullopt);
        const std::optional<User> stamped = repository::update_last_sync(m_user.id, QStringLiteral("Laptop"));
        QVERIFY(stamped);
        QCOMPARE(stamped->id, m_user.id);
        QCOMPARE(stamped->email, m_user.email);
        QCOMPARE(stamped->last_sync_device, std::optional<QString>(QStringLiteral("Laptop")));
        // The row the write answered with must carry the time that was really stored, so it is
        // compared with a fresh read and not with a clock.
        QCOMPARE(repository::get_user(m_user.id)->last_sync_at, stamped->last_sync_at);
    }

    // Connections are kept: the local backend keeps them open, and every thread's
    // requests go over the ones already there.
    void manyRequests_fromTwoThreads_openAtMostTwoConnections()
    {
        repository::create_topic(QStringLiteral("T"));
        // The count is taken after a first request, so a connection may already be open by now.
        // Only connections opened from here on are charged to the test.
        const quint64 before = http::connections_opened();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(repository::get_all_topics().size(), 1);
        // The threads count failures in an atomic and leave the checking to the main thread. A
        // QCOMPARE inside them would just return from the lambda, and the loop's result would be
        // lost to the test function.
        std::atomic<int> failures{0};
        const auto reads = [&failures] {
            for (int i = 0; i < 15; ++i) {
                try {
                    if (repository::get_all_topics().size() != 1)
                        ++failures;
                } catch (const std::exception &) {
                    // An exception must not leave the function of a std::thread, as that ends the
                    // whole program through std::terminate. It is counted as a failure instead.
                    ++failures;
                }
            }
        };
        std::thread first(reads);
        std::thread second(reads);
        first.join();
        second.join();
        QCOMPARE(failures.load(), 0);
        // 20 reads in a row and twice 15 at the same time make 50 requests. At most two new
        // connections for them means that connections are used again, across threads as well; one
        // connection per request would give about 50.
        const quint64 opened = http::connections_opened() - before;
        QVERIFY2(opened <= 2, qPrintable(QString::number(opened)));
    }

    void items_createReadUpdateReorderDelete()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item =
            repository::create_roadmap_item(*topic.id, QStringLiteral("Read"), QStringLiteral("notes"), 3, 45);
        QCOMPARE(item.topic_id, *topic.id);
        QCOMPARE(item.body, QStringLiteral("notes"));
        QCOMPARE(item.item_order, 3);
        QCOMPARE(item.estimated_minutes, 45);
        QCOMPARE(item.is_done, false);
        // The same item_order as the first item. The two would be listed by id, with the first
        // item ahead, until the order is changed below.
        const RoadmapItem tie = repository::create_roadmap_item(*topic.id, QStringLiteral("Tie"), {}, 3);

        repository::update_item_done(*item.id, true);
        QCOMPARE(repository::get_item_by_id(*item.id)->is_done, true);

        const std::optional<RoadmapItem> edited =
            repository::update_roadmap_item(*item.id, QStringLiteral("Reread"), QStringLiteral("more"), 60);
        QCOMPARE(edited->title, QStringLiteral("Reread"));
        QCOMPARE(edited->body, QStringLiteral("more"));
        QCOMPARE(edited->estimated_minutes, 60);
        // An edit of title, text and minutes must leave the done mark set just before as it was.
        QCOMPARE(edited->is_done, true);

        // Moving this item from 3 to 1 puts it before the item that stayed at 3, although its id
        // is higher.
        repository::update_item_order(*tie.id, 1);
        const QList<RoadmapItem> ordered = repository::get_items_by_topic(*topic.id);
        QCOMPARE(ordered.size(), 2);
        QCOMPARE(ordered[0].id, tie.id);

        repository::delete_roadmap_item(*item.id);
        QCOMPARE(repository::get_item_by_id(*item.id), std::nullopt);
    }

    // Reads of a single row tell two cases apart: no row is a normal answer and gives an empty
    // optional, while two rows are an error and not a silent choice of one of them.
    void singleRowReads_zeroRowsGiveNothing_twoRowsFail()
    {
        QCOMPARE(repository::get_topic_by_id(987654321), std::nullopt);
        QCOMPARE(repository::get_schedule_by_topic(987654321), std::nullopt);

        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        QCOMPARE(repository::get_task_by_item(*item.id), std::nullopt);
        repository::create_task(*item.id, QStringLiteral("first"));
        repository::create_task(*item.id, QStringLiteral("second"));
        try {
            repository::get_task_by_item(*item.id);
            // QFAIL returns from the slot and throws nothing, so the catch block below does not
            // swallow it.
            QFAIL("two rows were read as one");
        } catch (const BackendError &error) {
            // 406 is the backend's refusal to give several rows where a single one was asked for.
            // It reaches the caller as the status of the error.
            QCOMPARE(error.status(), 406);
        }
    }

    void schedules_upsertKeepsOneRowPerTopic()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const std::optional<DailySchedule> first = repository::upsert_schedule(*topic.id);
        QVERIFY(first);
        QCOMPARE(first->minutes_per_day, 30);
        // Only hours and minutes are compared, because the stored time may come back with seconds,
        // as in "09:00:00".
        QCOMPARE(first->notify_time.left(5), QStringLiteral("09:00"));
        const std::optional<DailySchedule> second = repository::upsert_schedule(*topic.id, 90, QStringLiteral("07:30"));
        // The same id shows that the second call changed the existing row. A second row for the
        // topic would make the single-row read of the schedule fail.
        QCOMPARE(second->id, first->id);
        QCOMPARE(second->minutes_per_day, 90);
        repository::delete_schedule(*topic.id);
        QCOMPARE(repository::get_schedule_by_topic(*topic.id), std::nullopt);
    }

    void schedules_startDateIsKeptWhenOnlyTheMinutesChange_andListedForTheOwnerOnly()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        QCOMPARE(repository::upsert_schedule(*topic.id)->start_date, std::nullopt);
        const auto started =
            repository::upsert_schedule(*topic.id, 30, QStringLiteral("09:00"), QStringLiteral("2026-12-31"));
        QCOMPARE(started->start_date, std::optional<QString>(QStringLiteral("2026-12-31")));
        // A start date that is left out is not sent as empty: the call with 60 minutes must keep
        // 2026-12-31. Reminder settings follow the opposite rule, where dates left out are
        // cleared.
        QCOMPARE(repository::upsert_schedule(*topic.id, 60)->start_date, started->start_date);

        const QList<DailySchedule> mine = repository::get_all_schedules();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].minutes_per_day, 60);
        // A new account has no schedules of its own, so m_user's row must not show up in its list.
        testsupport::sign_up_user();
        QVERIFY(repository::get_all_schedules().isEmpty());
    }

    void reminderSettings_noneUntilSaved_andNothingClearsTheRange()
    {
        // Settings that were never saved are an empty optional, not a row of defaults. The caller
        // has to supply the defaults.
        QCOMPARE(repository::get_reminder_settings(), std::nullopt);
        const std::optional<ReminderSettings> ranged =
            repository::upsert_reminder_settings(true, QStringLiteral("08:00"), QStringLiteral("20:00"), 3, 21,
                                                 QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
        QVERIFY(ranged);
        QCOMPARE(ranged->enabled, true);
        QCOMPARE(ranged->count, 3);
        QCOMPARE(ranged->days_of_week, 21);
        QCOMPARE(ranged->start_date, std::optional<QString>(QStringLiteral("2026-03-01")));

        // The dates are left out here, and that must clear both ends of the stored range. The
        // equal id shows that the row was updated in place, so the old dates really were in it
        // before.
        const std::optional<ReminderSettings> cleared =
            repository::upsert_reminder_settings(false, QStringLiteral("08:00"), QStringLiteral("20:00"), 3, 21);
        QCOMPARE(cleared->id, ranged->id);
        QCOMPARE(cleared->enabled, false);
        QCOMPARE(cleared->start_date, std::nullopt);
        QCOMPARE(cleared->end_date, std::nullopt);
    }

    void progress_serverDateByDefault_listedById()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        // No date is passed, so the day is filled in by the server. The test checks just that
        // there is one, as the day there may differ from the local one.
        const Progress today = repository::record_progress(*item.id);
        QVERIFY(!today.date_read.isEmpty());
        const Progress past = repository::record_progress(*item.id, QStringLiteral("2025-12-24"));
        QCOMPARE(past.date_read.left(10), QStringLiteral("2025-12-24"));
        const QList<Progress> log = repository::get_progress_by_item(*item.id);
        QCOMPARE(log.size(), 2);
        // The entry for today was stored first and comes first, although 2025-12-24 is the earlier
        // day. The log follows the ids and not the dates.
        QCOMPARE(log[0].id, today.id);
        QCOMPARE(log[1].id, past.id);
    }

    void progress_deleteByItem_removesEveryDayOfThatItemOnly()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        const RoadmapItem other = repository::create_roadmap_item(*topic.id, QStringLiteral("J"));
        repository::record_progress(*item.id, QStringLiteral("2026-01-01"));
        repository::record_progress(*item.id, QStringLiteral("2026-01-02"));
        // The same topic and the same day as one of the deleted entries, but another item. A
        // delete that matched by topic or by day would take this row too.
        const Progress kept = repository::record_progress(*other.id, QStringLiteral("2026-01-02"));
        repository::delete_progress_by_item(*item.id);
        const QList<Progress> all = repository::get_all_progress();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].id, kept.id);
        testsupport::sign_up_user();
        QVERIFY(repository::get_all_progress().isEmpty());
    }

    // The reading log, the budgets and the tasks belong to a user through a step or topic;
    // every read of them names the user, so it costs one request however many rows other
    // accounts hold. A project whose rows do not name their user yet answers such a
    // filter with 42703: then the user's topics (and steps) are read and their rows
    // asked by them, with the same answer.
    void ownRowReads_leaveOtherAccountsOut_onEitherKindOfProject_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("rows_name_their_user");
        QTest::addColumn<int>("requests");
        // A fault is set up only for rows with false in the second column. The three rows with
        // true must cost one request although another account holds rows as well.
        QTest::newRow("reading log") << "progress" << true << 1;
        QTest::newRow("budgets") << "daily_schedules" << true << 1;
        QTest::newRow("tasks") << "comprehension_tasks" << true << 1;
        // The refused read, the topics, the steps, the rows by step.
        QTest::newRow("reading log, older project") << "progress" << false << 4;
        // The refused read, the topics, the rows by topic.
        QTest::newRow("budgets, older project") << "daily_schedules" << false << 3;
        QTest::newRow("tasks, older project") << "comprehension_tasks" << false << 4;
    }
    void ownRowReads_leaveOtherAccountsOut_onEitherKindOfProject()
    {
        QFETCH(QString, table);
        QFETCH(bool, rows_name_their_user);
        QFETCH(int, requests);
        // Each of two accounts holds one row of each kind.
        const auto fill = [] {
            const Topic topic = repository::create_topic(QStringLiteral("T"));
            const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
            repository::record_progress(*item.id, QStringLiteral("2026-02-03"));
            repository::upsert_schedule(*topic.id, 25);
            repository::create_task(*item.id, QStringLiteral("Why?"));
            return std::pair(*topic.id, *item.id);
        };
        // The first call fills m_user's account and its ids are not needed. The second runs after
        // the sign-up, so own_topic and own_item belong to the account that does the reading.
        fill();
        testsupport::sign_up_user();
        const auto [own_topic, own_item] = fill();

        if (!rows_name_their_user) {
            // The older project is played by a fault: the first GET of the table gets the
            // database's answer for an unknown column. The later read by topic or by step goes to
            // the same path and must get through, so the fault may answer one request only.
            localbase_admin::Fault older;
            older.path_prefix = QStringLiteral("/rest/v1/") + table;
            older.method = QStringLiteral("GET");
            older.status = 400;
            older.body = QStringLiteral(R"({"code":"42703","details":null,"hint":null,)"
                                        R"("message":"column %1.user_id does not exist"})")
                             .arg(table);
            // The fault is set after the rows are stored, and for GET alone, so it is still
            // waiting when the counted read begins.
            QVERIFY(localbase_admin::inject_fault(older));
        }
        // Each read notes the parent id of every row it gets. A row of the other account would add
        // a second id and make the comparison at the end fail.
        QList<qint64> parents;
        const QHash<QString, std::function<void()>> reads{
            {QStringLiteral("progress"),
             [&] {
                 for (const Progress &entry : repository::get_all_progress())
                     parents.append(entry.item_id);
             }},
            {QStringLiteral("daily_schedules"),
             [&] {
                 for (const DailySchedule &schedule : repository::get_all_schedules())
                     parents.append(schedule.topic_id);
             }},
            {QStringLiteral("comprehension_tasks"),
             [&] {
                 for (const ComprehensionTask &task : repository::get_tasks_all_pages())
                     parents.append(task.item_id);
             }},
        };
        QCOMPARE(testsupport::client_requests_during(reads.value(table)), quint64(requests));
        // The list must hold exactly one id. Schedules are matched by topic and the other two
        // tables by item, which is why the expected id depends on the table.
        QCOMPARE(parents, QList<qint64>{table == QLatin1String("daily_schedules") ? own_topic : own_item});
    }

    // A long roadmap's tasks are asked in shares: one address of every id is refused by
    // servers (414) or dropped, and with it the whole page would fail to load.
    void tasksOfALongRoadmap_areReadInShares()
    {
        const Topic topic = repository::create_topic(QStringLiteral("Long"));
        // Three items with the same title; the test tells them apart by id alone.
        const QList<RoadmapItem> items =
            repository::create_roadmap_items(*topic.id, QStringList(3, QStringLiteral("s")));
        const ComprehensionTask first = repository::create_task(*items[0].id, QStringLiteral("first"));
        const ComprehensionTask last = repository::create_task(*items[2].id, QStringLiteral("last"));
        // The three steps among 2 400 ids, the last of them at the end.
        QList<qint64> ids{*items[0].id, *items[1].id};
        // The loop fills the list from 2 ids up to 2399, and the one added after it makes 2400.
        // The made-up ids are assumed to match no item; they only make the list long.
        for (qint64 unknown = 900000001; ids.size() < 2399; ++unknown)
            ids.append(unknown);
        ids.append(*items[2].id);

        QList<ComprehensionTask> tasks;
        // The division is rounded up, so that a last share that is not full still counts as a
        // request. With a share of 100, for example, (2400 + 99) / 100 gives 24 requests; with 7
        // it would be 2406 / 7 = 343.
        QCOMPARE(testsupport::client_requests_during([&] { tasks = repository::get_tasks_by_item_ids(ids); }),
                 quint64((ids.size() + repository::IDS_PER_REQUEST - 1) / repository::IDS_PER_REQUEST));
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks[0].id, first.id); // oldest first, across shares
        QCOMPARE(tasks[1].id, last.id);
    }

    void tasks_batchReads()
    {
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem one = repository::create_roadmap_item(*topic.id, QStringLiteral("1"));
        const RoadmapItem two = repository::create_roadmap_item(*topic.id, QStringLiteral("2"));
        repository::create_task(*one.id, QStringLiteral("older"));
        const ComprehensionTask newer = repository::create_task(*one.id, QStringLiteral("newer"));
        // A task of another type on the second item. The reads below treat the types differently:
        // the plain batch keeps it and the comprehension batch drops it.
        const ComprehensionTask exercise = repository::create_task(
            *two.id, QStringLiteral("practice"), QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE));
        QCOMPARE(exercise.task_type, QStringLiteral("practice_exercise"));

        QCOMPARE(repository::get_tasks_by_item(*one.id).size(), 2);
        // Naming the type makes the single-row read look for that kind of task.
        QCOMPARE(repository::get_task_by_item(*two.id, QStringLiteral("practice_exercise"))->body,
                 QStringLiteral("practice"));

        QList<ComprehensionTask> none;
        QCOMPARE(testsupport::client_requests_during([&] { none = repository::get_tasks_by_item_ids({}); }),
                 quint64(0));
        QVERIFY(none.isEmpty());

        QList<ComprehensionTask> batch;
        QCOMPARE(testsupport::client_requests_during([&] {
                     batch = repository::get_tasks_by_item_ids({*one.id, *two.id});
                 }),
                 quint64(1));
        // The batch holds both tasks of the first item and the exercise of the second, so neither
        // the type nor the age of a task narrows it.
        QCOMPARE(batch.size(), 3);

        const QHash<qint64, ComprehensionTask> by_item =
            repository::get_comprehension_tasks_by_item_ids({*one.id, *two.id});
        QCOMPARE(by_item.size(), 1); // the practice exercise is left out
        // The hash has one place per item. Of the two tasks on the first item the newer one must
        // win, so the order in which rows are put in matters.
        QCOMPARE(by_item.value(*one.id).id, newer.id);
    }

    void users_countryAndSyncStamp()
    {
        const std::optional<User> row = repository::get_user(m_user.id);
        QVERIFY(row);
        QCOMPARE(row->email, m_user.email);
        QCOMPARE(row->name, m_user.name);

        repository::update_user_country(m_user.id, QStringLiteral("NZ"));
        repository::record_sync_event(m_user.id, QStringLiteral("Laptop"), QStringLiteral("manual"));
        // The row is read again after both writes, so the country set first must have survived the
        // sync stamp written after it.
        const User after = *repository::get_user(m_user.id);
        QCOMPARE(after.country, std::optional<QString>(QStringLiteral("NZ")));
        QCOMPARE(after.last_sync_device, std::optional<QString>(QStringLiteral("Laptop")));
        const QDateTime synced = QDateTime::fromString(*after.last_sync_at, Qt::ISODateWithMs);
        QVERIFY2(synced.isValid(), qPrintable(*after.last_sync_at));
        // The stamp may lie up to two minutes from the local clock in either direction, which
        // leaves room for a slow run or clocks that differ a little.
        QVERIFY(qAbs(synced.secsTo(QDateTime::currentDateTimeUtc())) < 120);

        // The form is fixed to six digits of fraction and a written offset, as in
        // 2026-01-02T03:04:05.123456+00:00. A time ending in Z or with three digits would not
        // match.
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}\\+00:00$"));
        QVERIFY(stamp.match(repository::utc_now_iso()).hasMatch());

        // An upsert over an existing row changes the name it was given and must leave the country
        // alone, as that was not passed.
        const std::optional<User> upserted =
            repository::upsert_user(m_user.id, m_user.email, QStringLiteral("Renamed"));
        QCOMPARE(upserted->name, QStringLiteral("Renamed"));
        QCOMPARE(upserted->country, std::optional<QString>(QStringLiteral("NZ")));
    }

    void dismissTip_twiceLeavesOneRow()
    {
        QVERIFY(repository::get_dismissed_tip_ids().isEmpty());
        repository::dismiss_tip(QStringLiteral("spotlight"));
        repository::dismiss_tip(QStringLiteral("spotlight"));
        // Here the user id is passed in and not taken from the session. Both ways must store the
        // tip for the same account.
        repository::dismiss_tip(QStringLiteral("tray"), m_user.id);
        QCOMPARE(repository::get_dismissed_tip_ids(),
                 (QSet<QString>{QStringLiteral("spotlight"), QStringLiteral("tray")}));
        // The repository returns a set, which would hide a doubled row. The table is therefore
        // asked directly and its rows are counted.
        const QJsonArray rows = shared()
                                    .from(QStringLiteral("dismissed_tips"))
                                    .select(QStringLiteral("tip_id"))
                                    .eq(QStringLiteral("tip_id"), QStringLiteral("spotlight"))
                                    .execute();
        QCOMPARE(rows.size(), 1);
    }

    void pendingChanges_neverSynced_isTrueWithoutRequests()
    {
        QList<int> progress;
        bool changed = false;
        QCOMPARE(testsupport::client_requests_during([&] {
                     // With no time of a last sync there is nothing to compare with, so the answer
                     // is true at once. The progress still reports 100, so that a caller showing
                     // it sees the end.
                     changed = repository::has_pending_changes(std::nullopt, [&](int p) { progress.append(p); });
                 }),
                 quint64(0));
        QVERIFY(changed);
        QCOMPARE(progress, QList<int>{100});
    }

    void pendingChanges_stopAtTheFirstNewerTable_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<bool>("changed");
        // The numbers are the share of the six tables done, in whole percent rounded down: 100 / 6
        // = 16, 200 / 6 = 33, and so on to 100. A newer topic is found in the first table, so 16
        // is the only report.
        QTest::newRow("newer topic") << "topic" << QList<int>{16} << true;
        // The tasks are the last table to be checked, so a change found just there needs the full
        // search and still gives true.
        QTest::newRow("newer task only") << "task" << QList<int>{16, 33, 50, 66, 83, 100} << true;
        // A deleted row leaves nothing behind with a newer time, so the search goes through all
        // the tables and answers false. Deletions are not seen by this check.
        QTest::newRow("deletion only") << "delete" << QList<int>{16, 33, 50, 66, 83, 100} << false;
        QTest::newRow("nothing newer") << "none" << QList<int>{16, 33, 50, 66, 83, 100} << false;
    }
    void pendingChanges_stopAtTheFirstNewerTable()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, progress);
        QFETCH(bool, changed);
        const Topic topic = repository::create_topic(QStringLiteral("T"));
        const RoadmapItem item = repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        // Made for every data row but deleted in one of them, so that the stored rows before the
        // time mark are the same in each case.
        const RoadmapItem doomed = repository::create_roadmap_item(*topic.id, QStringLiteral("gone"));
        // Rows up to here count as already synced. Just the change made after this line may be
        // newer.
        const QString since = repository::utc_now_iso();
        if (change == QLatin1String("topic"))
            repository::create_topic(QStringLiteral("Newer"));
        else if (change == QLatin1String("task"))
            repository::create_task(*item.id, QStringLiteral("new task"));
        else if (change == QLatin1String("delete"))
            repository::delete_roadmap_item(*doomed.id);

        QList<int> reported;
        // The result starts as the opposite of what is expected, so a call that never sets it
        // cannot pass by chance.
        bool result = !changed;
        const quint64 cost = testsupport::client_requests_during(
            [&] { result = repository::has_pending_changes(since, [&](int p) { reported.append(p); }); });
        QCOMPARE(result, changed);
        QCOMPARE(reported, progress);
        // For a newer topic this is 1 + 1 = 2 requests, and for a full search 1 + 6 = 7, the same
        // number as in the cost table.
        QCOMPARE(cost, quint64(1 + reported.size())); // the topics, then one per table
    }

    void signedOut_operationsNeedingTheUserFail()
    {
        shared().sign_out();
        try {
            repository::create_topic(QStringLiteral("T"));
            QFAIL("created a topic without a user");
        } catch (const BackendError &error) {
            // Without a session there is no user id to put in the row. The exact text is checked
            // because the error's message is what a caller has to show.
            QCOMPARE(error.message(), QStringLiteral("Not signed in."));
        }
        QVERIFY_THROWS_EXCEPTION(BackendError, repository::get_dismissed_tip_ids());
    }

    void backendFailures_propagateWithoutRetry()
    {
        localbase_admin::reset_request_counts();
        // The fault is set after the counters are zeroed, so the count below covers just the
        // failing read.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 500));
        try {
            repository::get_all_topics();
            QFAIL("a failed read returned topics");
        } catch (const BackendError &error) {
            QCOMPARE(error.status(), 500);
            QVERIFY(!error.message().isEmpty());
        }
        // A count of 2 would mean that the read was sent again after the 500. A refused token is
        // the case where a retry is wanted, and it has its own test.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/topics")), 1);
    }

    void malformedAnswers_failReadably_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("not json") << "<html>oops";
        // This is correct JSON, but a row without a field it needs. It must fail while the row is
        // read and not turn into a topic with an empty name.
        QTest::newRow("row without name") << "[{\"id\": 1}]";
        QTest::newRow("truncated") << "[{\"id\": 1, \"na";
    }
    void malformedAnswers_failReadably()
    {
        QFETCH(QString, body);
        localbase_admin::Fault fault;
        fault.path_prefix = QStringLiteral("/rest/v1/topics");
        fault.method = QStringLiteral("GET");
        // The status says success, so the error can come only from reading the body and not from
        // the check of the status.
        fault.status = 200;
        fault.body = body;
        QVERIFY(localbase_admin::inject_fault(fault));
        try {
            repository::get_all_topics();
            // As the answer has no error status, the catch takes std::runtime_error, which is
            // wider than BackendError. The text must be longer than ten characters, so that an
            // empty or one-word message does not pass.
            QFAIL("a malformed answer was accepted");
        } catch (const std::runtime_error &error) {
            QVERIFY(QString::fromUtf8(error.what()).size() > 10);
        }
    }

    void stalledBackend_failsAfterTheTimeOut()
    {
        // Both limits are well below the stall of 5000 ms, so the client has to give up before the
        // backend answers. init() sets the usual limits again for the next test.
        shared().set_timeouts(2s, 500ms);
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 5000));
        try {
            repository::get_all_topics();
            QFAIL("a stalled request returned");
        } catch (const BackendError &error) {
            // Status 0 stands for no HTTP answer at all, which lets a caller tell a time-out from
            // a refusal by the backend.
            QCOMPARE(error.status(), 0);
            QVERIFY2(error.message().contains(QStringLiteral("did not answer in time")), qPrintable(error.message()));
        }
    }

    void expiredTokenAnswer_renewsOnceAndRetries()
    {
        localbase_admin::reset_request_counts();
        // Kept to compare later: a renewal must also replace the refresh token held in the
        // session.
        const QString old_refresh = shared().get_session()->refresh_token;
        // The fault is for GET, so the topic created next with a POST does not use it up. The
        // first list read gets the 401.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 401));
        repository::create_topic(QStringLiteral("T"));
        QCOMPARE(repository::get_all_topics().size(), 1);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/token"), QStringLiteral("POST")), 1);
        // The first GET is refused and the second is the retry after the renewal. With the single
        // POST to the token path, that makes three requests for one list read.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET")), 2);
        QVERIFY(shared().get_session()->refresh_token != old_refresh);
    }

    void manyThreads_duringATokenRenewal_allSucceedWithOneRefresh()
    {
        // Sign in again with a short-lived access token, then move the client's clock
        // past its expiry: every thread finds the token due at once.
        QVERIFY(localbase_admin::set_access_token_ttl(120));
        shared().sign_in_with_password(m_user.email, m_user.password);
        // The lifetime is put back at once, because init() does not do it. The token already
        // handed out keeps its 120 seconds, while the renewed one gets 3600.
        QVERIFY(localbase_admin::set_access_token_ttl(3600));
        const Topic topic = repository::create_topic(QStringLiteral("Shared"));
        repository::create_roadmap_item(*topic.id, QStringLiteral("I"));
        // 600 seconds ahead is past the end of the 120-second token but well inside the 3600 of
        // its replacement, which has about 3000 left. A new token that was also due by this clock
        // would be renewed again and spoil the count of one.
        const qint64 later = QDateTime::currentSecsSinceEpoch() + 600;
        shared().set_clock([later] { return later; });
        localbase_admin::reset_request_counts();

        constexpr int thread_count = 8;
        std::atomic<int> succeeded{0};
        std::vector<std::thread> threads;
        // The vector has its full size before the threads start, and each thread writes to its own
        // place in it. So no lock is needed and no string moves while another thread uses it.
        std::vector<std::string> failures(thread_count);
        for (int i = 0; i < thread_count; ++i) {
            threads.emplace_back([i, &succeeded, &failures, topic] {
                try {
                    for (int round = 0; round < 3; ++round) {
                        if (repository::get_all_items().size() != 1)
                            throw std::runtime_error("wrong item count");
                        // Reads and a write are mixed, so the renewal is met by both kinds of
                        // request. 8 threads with 3 rounds each make 24 entries for one item on
                        // the same day, and none of them may be refused.
                        repository::record_progress(*repository::get_items_by_topic(*topic.id).first().id);
                    }
                    ++succeeded;
                } catch (const std::exception &error) {
                    failures[size_t(i)] = error.what();
                }
            });
        }
        // Every thread is joined before anything is checked. A failing QVERIFY2 returns from the
        // slot, and destroying a thread that is not joined would end the program.
        for (std::thread &thread : threads)
            thread.join();
        for (const std::string &failure : failures)
            QVERIFY2(failure.empty(), failure.c_str());
        QCOMPARE(succeeded.load(), thread_count);
        // Eight threads find the token due, yet one renewal has to serve them all: the others wait
        // for it and use its result. A renewal per thread would show here as up to 8.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/token"), QStringLiteral("POST")), 1);
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so the code moc makes for
// it is included below. It has to come after the class, and without it the program would not link.
TW_TEST_MAIN(TestRepository)
#include "tst_repository.moc"
