// Records, the backend client's settings and request building, the HTTP layer's
// failures and the starter seed's shape: everything of the data layer that needs no
// backend.
#include "testsupport.h"

#include "auth/geo.h"
#include "client.h"
#include "http.h"
#include "records.h"
#include "seeds/dsa.h"

#include <QJsonDocument>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Rows are written with single quotes to keep the literals readable.
QJsonObject row(const char *json)
{
    // Every single quote is turned into a double quote, so a value in a test row can't hold an
    // apostrophe. Text that fails to parse isn't reported: it yields an empty object, which a
    // mapper sees as a row with no columns at all.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// A listening loopback socket that never accepts: the kernel completes the connection,
// and nobody ever answers.
class SilentListener
{
public:
    // The address is zero-initialised, so the port handed to bind() is 0 and the kernel picks a
    // free one. That keeps parallel runs from colliding on a fixed number.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: getsockname() can report the chosen port only once bind() has
        // assigned it, and `length` is both its input and its output. The chain stops at the first
        // failure and qFatal ends the process, so a constructed object has a bound, listening
        // socket.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("no loopback socket");
        // The socket address holds the port in network byte order; URLs need it in host order.
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { close(); }
    // May be called early by a test and again by the destructor. Resetting the descriptor to -1
    // makes the second call do nothing; otherwise it could close an unrelated descriptor that had
    // been given the same number since.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Stays valid after close(), which leaves the number untouched.
    quint16 port() const { return m_port; }

private:
    // -1 means no open socket; 0 would be a legal descriptor, hence the `>= 0` test in close().
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

// Qt Test runs each private slot as a test, in the order of declaration. A slot whose name ends in
// `_data` isn't a test itself: it fills the table of rows for the slot it is named after, which
// then runs once per row and reads its values with QFETCH.
class TestRecords final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. sharedClient_withoutSettings_failsOnEveryCall() depends on
    // it, since a developer's shell may have these variables set.
    void initTestCase()
    {
        // No backend configured for this process: the shared client must refuse.
        qunsetenv("SUPABASE_URL");
        qunsetenv("SUPABASE_KEY");
    }

    // Each row carries few columns beyond the required ones, so the values compared here are the
    // mappers' own defaults. Changing a default in a record type means changing it here too.
    void absentColumns_takeDefaults()
    {
        const Topic topic = Topic::from_row(row("{'id': 3, 'name': 'Rust'}"));
        QCOMPARE(topic.id, std::optional<qint64>(3));
        QCOMPARE(topic.color, QStringLiteral("#1A73E8"));
        // An absent column has two forms: optional fields become nullopt, while plain text fields
        // such as the description become an empty string.
        QCOMPARE(topic.category, std::nullopt);
        QCOMPARE(topic.description, QString());

        const ReminderSettings settings = ReminderSettings::from_row(row("{'id': 1}"));
        QCOMPARE(settings.enabled, false);
        QCOMPARE(settings.start_time, QStringLiteral("09:00"));
        QCOMPARE(settings.end_time, QStringLiteral("21:00"));
        QCOMPARE(settings.count, 2);
        // 127 is 1+2+4+8+16+32+64, so bits 0 to 6 are all set and every day of the week is active.
        QCOMPARE(settings.days_of_week, 127);
        QCOMPARE(settings.start_date, std::nullopt);
        QCOMPARE(settings.end_date, std::nullopt);

        const RoadmapItem item = RoadmapItem::from_row(row("{'id': 9, 'topic_id': 3, 'title': 'Ownership'}"));
        QCOMPARE(item.item_order, 0);
        QCOMPARE(item.estimated_minutes, 30);
        QCOMPARE(item.is_done, false);

        const ComprehensionTask task = ComprehensionTask::from_row(row("{'id': 1, 'item_id': 9, 'body': 'Explain.'}"));
        QCOMPARE(task.task_type, QStringLiteral("comprehension"));

        const DailySchedule schedule = DailySchedule::from_row(row("{'id': 1, 'topic_id': 3}"));
        QCOMPARE(schedule.minutes_per_day, 30);
        QCOMPARE(schedule.notify_time, QStringLiteral("09:00"));
    }

    void presentColumns_keepTheirValuesAndTextForms()
    {
        const Topic topic = Topic::from_row(row("{'id': '12', 'name': 'Go', 'color': '#FF0000', 'category': "
                                                "'programming', 'created_at': '2026-01-02T03:04:05+00:00'}"));
        QCOMPARE(topic.id, std::optional<qint64>(12)); // bigint ids may arrive as text
        QCOMPARE(topic.color, QStringLiteral("#FF0000"));
        QCOMPARE(topic.category, std::optional<QString>(QStringLiteral("programming")));
        QCOMPARE(topic.created_at, QStringLiteral("2026-01-02T03:04:05+00:00"));

        // The date arrives as a JSON number and must come out as its plain digits, not in exponent
        // form.
        const Progress progress = Progress::from_row(row("{'id': 1, 'item_id': 2, 'date_read': 20260102}"));
        QCOMPARE(progress.date_read, QStringLiteral("20260102"));

        // A null name is accepted and reads as empty text, unlike a null id, which
        // missingRequiredColumn_failsWithItsName() expects to be refused.
        const User user = User::from_row(row("{'id': 'u-1', 'email': 'a@b.c', 'name': null, 'country': 'DE'}"));
        QCOMPARE(user.name, QString());
        QCOMPARE(user.country, std::optional<QString>(QStringLiteral("DE")));
        QCOMPARE(user.last_sync_at, std::nullopt);
    }

    // The first column is raw JSON text, so the same table can supply booleans, numbers, strings
    // and null.
    void isDone_isTakenByItsTruthValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("text") << "'yes'" << true;
        QTest::newRow("empty text") << "''" << false;
        QTest::newRow("null") << "null" << false;
    }
    void isDone_isTakenByItsTruthValue()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // The value is spliced in before row() swaps the quotes: 'yes' ends up as the JSON string
        // "yes", while 1 stays a number.
        const QByteArray json = "{'id': 1, 'topic_id': 1, 'title': 't', 'is_done': " + value.toUtf8() + "}";
        QCOMPARE(RoadmapItem::from_row(row(json.constData())).is_done, expected);
    }

    // `table` selects the mapper to call and must also appear in the error; `column` is the name
    // the error must quote. The rows cover a column that is absent, one that is null and one whose
    // text is no number.
    void missingRequiredColumn_failsWithItsName_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("column");
        QTest::newRow("topic without name") << "topics" << QByteArray("{'id': 1}") << "name";
        QTest::newRow("topic with null id") << "topics" << QByteArray("{'id': null, 'name': 'x'}") << "id";
        QTest::newRow("item without title") << "roadmap_items" << QByteArray("{'id': 1, 'topic_id': 2}") << "title";
        QTest::newRow("task without body") << "comprehension_tasks" << QByteArray("{'id': 1, 'item_id': 2}") << "body";
        QTest::newRow("user without email") << "users" << QByteArray("{'id': 'u'}") << "email";
        QTest::newRow("settings without id") << "reminder_settings" << QByteArray("{'enabled': true}") << "id";
        // Text ids are accepted when they hold a number, as '12' does for a topic; 'abc' doesn't,
        // and must fail like a missing column.
        QTest::newRow("progress with text id") << "progress" << QByteArray("{'id': 'abc', 'item_id': 2}") << "id";
    }
    void missingRequiredColumn_failsWithItsName()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, json);
        QFETCH(QString, column);
        const QJsonObject object = row(json.constData());
        try {
            // Progress is the fallback, so a new table name in the data needs its own branch here
            // or its row is mapped as Progress.
            if (table == QLatin1String("topics"))
                Topic::from_row(object);
            else if (table == QLatin1String("roadmap_items"))
                RoadmapItem::from_row(object);
            else if (table == QLatin1String("comprehension_tasks"))
                ComprehensionTask::from_row(object);
            else if (table == QLatin1String("users"))
                User::from_row(object);
            else if (table == QLatin1String("reminder_settings"))
                ReminderSettings::from_row(object);
            else
                Progress::from_row(object);
            QFAIL("mapping succeeded");
        } catch (const row_mapping::RecordError &error) {
            const QString message = QString::fromUtf8(error.what());
            // The column is searched for with its quotes: a bare id would also be found inside
            // item_id or topic_id.
            QVERIFY2(message.contains(table) && message.contains(QLatin1Char('"') + column + QLatin1Char('"')),
                     qPrintable(message));
        }
    }

    void daysMask_bitZeroIsMonday()
    {
        // 21 is 1+4+16.
        const int mask = 21; // bits 0, 2 and 4
        QList<int> active;
        for (int day = 0; day < 7; ++day) {
            if (ReminderSettings::is_day_active(mask, day))
                active.append(day);
        }
        QCOMPARE(active, (QList<int>{0, 2, 4})); // Monday, Wednesday, Friday
    }

    void sharedClient_withoutSettings_failsOnEveryCall()
    {
        // Asked twice so that a first failure can't leave behind a state in which the second call
        // succeeds.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                client::get_client();
                QFAIL("a client was created without settings");
            } catch (const BackendError &error) {
                // The address is checked first, even when the key is missing too.
                QCOMPARE(error.message(), QStringLiteral("SUPABASE_URL not set"));
            }
        }
        // The constructor takes both settings as arguments, so with an address given the check
        // reaches the key.
        try {
            SupabaseClient client(QStringLiteral("http://127.0.0.1:1"), QString());
            QFAIL("a client was created without a key");
        } catch (const BackendError &error) {
            QCOMPARE(error.message(), QStringLiteral("SUPABASE_KEY not set"));
        }
    }

    void queryString_encodesValuesAndLists()
    {
        SupabaseClient client(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("key"));
        // The colons and the plus of the timestamp must be escaped: many servers read a bare plus
        // in a query as a space, which would spoil the +00:00 offset.
        QCOMPARE(client.from(QStringLiteral("progress"))
                     .select(QStringLiteral("id"))
                     .gt(QStringLiteral("created_at"), QStringLiteral("2026-01-02T03:04:05.000001+00:00"))
                     .limit(1)
                     .query_string(),
                 QByteArray("select=id&created_at=gt.2026-01-02T03%3A04%3A05.000001%2B00%3A00&limit=1"));
        // Without a select() call the query asks for every column, and two order() calls join into
        // one parameter, item_order first and id as the tie-breaker.
        QCOMPARE(client.from(QStringLiteral("roadmap_items"))
                     .in(QStringLiteral("topic_id"), QJsonArray{1, 22})
                     .order(QStringLiteral("item_order"))
                     .order(QStringLiteral("id"))
                     .query_string(),
                 QByteArray("select=*&topic_id=in.%281%2C22%29&order=item_order.asc%2Cid.asc"));
        // A list element with a separator, a quote or a space is quoted and escaped.
        const QByteArray quoted =
            client.from(QStringLiteral("dismissed_tips"))
                .in(QStringLiteral("tip_id"), QJsonArray{QStringLiteral("a,b"), QStringLiteral("say \"hi\"")})
                .query_string();
        // Decoded before comparing so the quoting is readable. The quotes keep a,b one element
        // instead of two, and the inner quotes of the second element get a backslash each.
        QCOMPARE(QByteArray::fromPercentEncoding(quoted.mid(quoted.indexOf("tip_id="))),
                 QByteArray("tip_id=in.(\"a,b\",\"say \\\"hi\\\"\")"));
    }

    void unreachableServer_failsReadablyWithoutSecrets()
    {
        // Binding a listener first yields a port number that was free a moment ago.
        SilentListener probe;
        const quint16 port = probe.port();
        // Closing has to come before the sign-in: with the listener still open the kernel would
        // complete the connection, and the request would wait for an answer instead of being
        // refused.
        probe.close(); // nothing listens there now

        SupabaseClient client(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("very-secret-key"));
        try {
            client.sign_in_with_password(QStringLiteral("a@b.c"), QStringLiteral("hunter22"));
            QFAIL("sign-in succeeded without a server");
        } catch (const BackendError &error) {
            // No HTTP answer arrived, so there is no status code and 0 is reported. The message
            // should name the host that failed, but neither the key nor the password.
            QCOMPARE(error.status(), 0);
            QVERIFY2(error.message().contains(QStringLiteral("127.0.0.1")), qPrintable(error.message()));
            QVERIFY(!error.message().contains(QStringLiteral("very-secret-key")));
            QVERIFY(!error.message().contains(QStringLiteral("hunter22")));
        }
    }

    void stalledServer_timesOut()
    {
        // The server accepts the connection (the kernel's backlog does) but never answers.
        SilentListener silent;
        http::Request request;
        // The URL carries a query so the last check below can show that the error text leaves it
        // out.
        request.url = QStringLiteral("http://127.0.0.1:%1/rest/v1/topics?select=*").arg(silent.port());
        request.headers = {{"apikey", "very-secret-key"}};
        // The connection itself succeeds, so it is the limit on the whole request that must end
        // the wait. It is short to keep the test quick.
        request.total_timeout = 300ms;
        try {
            http::send(request);
            QFAIL("a silent server answered");
        } catch (const http::Error &error) {
            QCOMPARE(error.kind(), http::ErrorKind::TimedOut);
            QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("very-secret-key")));
            QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("select=")));
        }
    }

    // An empty country stands for no result.
    void deviceCountry_fromLocaleName_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("country");
        QTest::newRow("en_US") << "en_US"
                               << "US";
        QTest::newRow("de_DE") << "de_DE"
                               << "DE";
        QTest::newRow("lower territory") << "pt_br"
                                         << "BR";
        QTest::newRow("C") << "C"
                           << "";
        // Hans is a script, not a territory, so the part after the underscore can't simply be
        // taken as the country.
        QTest::newRow("script, no territory") << "zh_Hans"
                                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void deviceCountry_fromLocaleName()
    {
        QFETCH(QString, locale);
        QFETCH(QString, country);
        geo::set_locale_name_override(locale);
        // value_or() maps a missing country to empty text, which is how the table writes it.
        QCOMPARE(geo::detect_device_country().value_or(QString()), country);
        // Cleared so that later code sees the real locale again.
        geo::set_locale_name_override(std::nullopt);
    }

    void starterSeed_hasTheNineteenStepCurriculum()
    {
        const SeedTopic &seed = seeds::dsa::DSA_SEED;
        QCOMPARE(QString::fromUtf8(seed.name), QStringLiteral("Data Structures & Algorithms"));
        // Counts UTF-16 units after decoding, not the bytes of the UTF-8 source text.
        QCOMPARE(QString::fromUtf8(seed.description).size(), 154);
        QCOMPARE(QString::fromUtf8(seed.color), QStringLiteral("#1A73E8"));
        // Must come before the loop: QCOMPARE leaves the test on a mismatch, so the indexes 0 to
        // 18 below stay in range.
        QCOMPARE(seed.items.size(), size_t(19));
        const QStringList titles{"Complexity Analysis",
                                 "Recursion & Backtracking",
                                 "Arrays",
                                 "Linked Lists",
                                 "Stacks",
                                 "Queues",
                                 "Hash Tables",
                                 "Binary Trees",
                                 "Binary Search Trees",
                                 "Balanced Trees (AVL + Trie)",
                                 "Heaps / Priority Queues",
                                 "Graphs",
                                 "Sorting Algorithms",
                                 "Searching Algorithms",
                                 "Graph Traversals (BFS + DFS)",
                                 "Shortest Path Algorithms",
                                 "Minimum Spanning Trees",
                                 "Dynamic Programming",
                                 "Greedy Algorithms"};
        int minutes = 0;
        for (int i = 0; i < 19; ++i) {
            const SeedItem &item = seed.items[size_t(i)];
            const QString body = QString::fromUtf8(item.body);
            const QString task = QString::fromUtf8(item.task);
            QCOMPARE(QString::fromUtf8(item.title), titles[i]);
            // Orders count from 1 while the list counts from 0: Arrays, at index 2, has order 3.
            QCOMPARE(item.order, i + 1);
            minutes += item.estimated_minutes;
            // Both bounds are inclusive, and the title in the failure message tells which step is
            // off.
            QVERIFY2(body.size() >= 362 && body.size() <= 611, qPrintable(titles[i]));
            QVERIFY2(task.size() >= 453 && task.size() <= 739, qPrintable(titles[i]));
            // Each heading needs a blank line before it and a bullet right after it, so an empty
            // section or a heading that opens the body fails.
            QVERIFY2(body.contains(QStringLiteral("\n\nTopics:\n- ")) &&
                         body.contains(QStringLiteral("\n\nResources:\n- ")),
                     qPrintable(titles[i]));
        }
        // Sum of the estimates of all steps, about 73 minutes each on average; editing a single
        // estimate changes it.
        QCOMPARE(minutes, 1395);
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a source file,
// not a header; without it the class's meta-object code would be missing when linking.
TW_TEST_MAIN(TestRecords)
#include "tst_records.moc"
