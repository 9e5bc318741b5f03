/*
 * Runs the roadmap step and task generators against a fake HTTP server and checks both what they
 * send and what they make of the answer. A test queues an answer, calls a service and then
 * compares the result or failure text, often along with the recorded requests. Endpoint, key and
 * timeout are process-wide settings, so they are set afresh before each test and each data row.
 * Failures fall into two groups: those of the API call carry a prefix naming the operation, while
 * a bad key or an answer without text is reported bare.
 */
#include "ai/ai_client.h"
#include "ai/ai_step_service.h"
#include "ai/ai_task_service.h"
#include "fakes/fake_ai_server.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Builds the complete request body, so comparing against it also catches a field too many. The
// order of keys does not matter, as QJsonObject compares by key and value.
QJsonObject expected_body(const char *system, int max_tokens, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("model"), QStringLiteral("claude-haiku-4-5-20251001")},
        {QStringLiteral("max_tokens"), max_tokens},
        {QStringLiteral("system"), QString::fromUtf8(system)},
        {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                            {QStringLiteral("content"), message}}}},
    };
}

// The text of the failure an operation throws, or a marker when it does not throw.
QString failure_of(const std::function<void()> &call)
{
    // Other exception types pass through and fail the test. The marker turns a missing failure
    // into a readable mismatch in the comparison.
    try {
        call();
    } catch (const ai_client::AiError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

using Operation = std::function<void()>;

// Wraps the call with fixed arguments and drops its result, so that differently shaped operations
// can share one column of a data table.
Operation steps_call()
{
    return [] { ai_step_service::generate_roadmap_steps(QStringLiteral("Graphs"), QStringLiteral("Basics")); };
}
Operation task_call()
{
    return [] { ai_task_service::generate_task(QStringLiteral("BFS"), QStringLiteral("Queues")); };
}
Operation exercise_call()
{
    return [] { ai_task_service::generate_practice_exercise(QStringLiteral("BFS"), QStringLiteral("Queues")); };
}

} // namespace

// Lets QVariant carry the type, which test data columns need. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Operation)

class TestAiServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a row starts with an empty request record
    // and does not inherit a changed key, address or timeout from the one before.
    void init()
    {
        m_server = std::make_unique<FakeAiServer>();
        m_server->use_as_endpoint("sk-test-secret-123");
        // Undoes the 300 ms limit that the stalled-answer test sets, which would otherwise stay in
        // force for the tests after it.
        ai_client::set_request_timeout(60s);
    }
    // Runs after a failed test as well, so the old server is gone before the next one is created.
    void cleanup() { m_server.reset(); }

    void roadmapSteps_sendsTheMessagesRequestAndParsesTitles()
    {
        // Mixes a hyphen, a bullet sign, a blank line and a plain line; three titles must remain.
        m_server->push_text(QStringLiteral("- Arrays\n\u2022 Linked Lists\n\nStacks"));
        const QStringList titles = ai_step_service::generate_roadmap_steps(QStringLiteral("Data Structures"),
                                                                           QStringLiteral("From arrays to graphs"));
        QCOMPARE(titles, (QStringList{"Arrays", "Linked Lists", "Stacks"}));

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        const FakeAiServer::Recorded &request = requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/messages"));
        QCOMPARE(request.header("x-api-key"), QByteArray("sk-test-secret-123"));
        QCOMPARE(request.header("anthropic-version"), QByteArray("2023-06-01"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        QCOMPARE(body.object(),
                 expected_body(ai_step_service::SYSTEM_PROMPT, 400,
                               QStringLiteral("Topic: Data Structures\n\nDescription:\nFrom arrays to graphs")));
    }

    void taskOperations_sendTheirPromptAndTrimTheAnswer_data()
    {
        QTest::addColumn<bool>("practice");
        QTest::addColumn<QString>("prompt");
        // The flag selects the operation and the prompt is the one it must send, so a swap of the
        // two prompts would fail both rows.
        QTest::newRow("comprehension") << false << QString::fromUtf8(ai_task_service::COMPREHENSION_SYSTEM_PROMPT);
        QTest::newRow("practice exercise")
            << true << QString::fromUtf8(ai_task_service::PRACTICE_EXERCISE_SYSTEM_PROMPT);
    }
    void taskOperations_sendTheirPromptAndTrimTheAnswer()
    {
        QFETCH(bool, practice);
        QFETCH(QString, prompt);
        m_server->push_text(QStringLiteral("\n  Explain why BFS uses a queue.   \n"));
        // The accented letter and the line break in the content show that the text reaches the
        // request body unchanged.
        const QString title = QStringLiteral("Breadth-first search \u00e9");
        const QString body = QStringLiteral("Visit neighbours level by level.\nUse a queue.");
        const QString text = practice ? ai_task_service::generate_practice_exercise(title, body)
                                      : ai_task_service::generate_task(title, body);
        QCOMPARE(text, QStringLiteral("Explain why BFS uses a queue."));

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(requests.first().body).object();
        QCOMPARE(sent,
                 expected_body(prompt.toUtf8().constData(), 200,
                               QStringLiteral("Item title: ") + title + QStringLiteral("\n\nItem content:\n") + body));
    }

    void practicePrompt_keepsTheEmDashAndAsterisks()
    {
        // Looks at the constant itself, without a request. Decoding it as UTF-8 would spoil the
        // dash if the source had been saved in another encoding.
        const QString prompt = QString::fromUtf8(ai_task_service::PRACTICE_EXERCISE_SYSTEM_PROMPT);
        QVERIFY(prompt.contains(QStringLiteral("actionable way \u2014 distinct")));
        QVERIFY(prompt.contains(QStringLiteral("something they *do*, not just answer.")));
    }

    void stepTitles_areCleanedLineByLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("bullets, hyphens and a blank line") << QStringLiteral("- Arrays\n\u2022 Linked Lists\n\nStacks")
                                                           << QStringList{"Arrays", "Linked Lists", "Stacks"};
        QTest::newRow("lines of only a hyphen or a bullet")
            << QStringLiteral("-\nQueues\n\u2022\n - \u2022 \n") << QStringList{"Queues"};
        // Hyphens go from both ends but not from the middle, and list numbers and asterisks are no
        // markers: "-- Divide-and-conquer --" gives "Divide-and-conquer", while "1. Big-O
        // notation" stays whole.
        QTest::newRow("numbers and asterisks stay, inner hyphens stay")
            << QStringLiteral("1. Big-O notation\n* Heaps\n-- Divide-and-conquer --")
            << QStringList{"1. Big-O notation", "* Heaps", "Divide-and-conquer"};
        QTest::newRow("white space lines and carriage returns")
            << QStringLiteral("\r\n   \t \r\n- Tries\r\n\u2022\u2022 Graphs \u2022\r\n")
            << QStringList{"Tries", "Graphs"};
        // Removing the hyphens uncovers tabs, so white space has to be stripped after the markers
        // as well as before them.
        QTest::newRow("markers then white space inside") << QStringLiteral("-\tHashing\t-") << QStringList{"Hashing"};
        QTest::newRow("empty answer") << QString() << QStringList{};
    }
    void stepTitles_areCleanedLineByLine()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        m_server->push_text(answer);
        QCOMPARE(ai_step_service::generate_roadmap_steps(QStringLiteral("t"), QString()), titles);
    }

    void apiFailures_arePrefixedWithWhatWasBeingGenerated_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("steps") << steps_call() << QStringLiteral("AI step generation failed: ");
        QTest::newRow("task") << task_call() << QStringLiteral("AI task generation failed: ");
        // Shares the task prefix, as both functions of the task service report failures in the
        // same words.
        QTest::newRow("exercise") << exercise_call() << QStringLiteral("AI task generation failed: ");
    }
    void apiFailures_arePrefixedWithWhatWasBeingGenerated()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, prefix);

        // Each answer is queued right before the call that uses it. The failure text is made of
        // prefix, status and message; the error type does not appear in it.
        m_server->push_error(401, QStringLiteral("authentication_error"), QStringLiteral("invalid x-api-key"));
        QCOMPARE(failure_of(operation), prefix + QStringLiteral("HTTP 401: invalid x-api-key"));

        m_server->push_error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"));
        QCOMPARE(failure_of(operation), prefix + QStringLiteral("HTTP 529: Overloaded"));

        // A gateway's HTML page is not shown to the user.
        m_server->push_raw(502, "<html><body>Bad gateway</body></html>", "text/html");
        QCOMPARE(failure_of(operation), prefix + QStringLiteral("HTTP 502: unexpected answer"));

        // Nothing is retried.
        QCOMPARE(m_server->requests().size(), 3);
        // The key belongs in the request header, so finding it in a recorded body would mean that
        // it was sent twice.
        for (const auto &request : m_server->requests())
            QVERIFY(!request.body.contains("sk-test-secret-123"));
    }

    // Covers two failures without any HTTP status. The wording for a refused connection is not
    // pinned down beyond its prefix, whereas a timeout has a text of its own.
    void unreachableOrStalledApi_failsWrappedWithoutLeakingTheKey()
    {
        // The address of a server that has shut down: nobody listens there any more.
        const QString gone = FakeAiServer().base_url();
        // Overrides the address set before the test; the key stays in place, so the call gets as
        // far as the connection.
        qputenv("ANTHROPIC_BASE_URL", gone.toUtf8());
        const QString refused = failure_of(task_call());
        QVERIFY2(refused.startsWith(QStringLiteral("AI task generation failed: ")), qPrintable(refused));
        QVERIFY(!refused.contains(QStringLiteral("sk-test")));

        m_server->use_as_endpoint("sk-test-secret-123");
        ai_client::set_request_timeout(300ms);
        // The answer is held back for 10 s, far beyond the 300 ms limit, so a slow machine cannot
        // turn this into a success.
        m_server->push_text(QStringLiteral("too late"), 10s);
        const QString stalled = failure_of(steps_call());
        QVERIFY2(stalled.startsWith(QStringLiteral("AI step generation failed: ")), qPrintable(stalled));
        QVERIFY2(stalled.contains(QStringLiteral("did not answer in time")), qPrintable(stalled));
    }

    void missingOrBrokenKey_failsUnwrappedBeforeAnyRequest_data()
    {
        // Borrows the three operations. The prefix column comes along but is not fetched, since
        // these failures carry no prefix.
        apiFailures_arePrefixedWithWhatWasBeingGenerated_data();
    }
    void missingOrBrokenKey_failsUnwrappedBeforeAnyRequest()
    {
        QFETCH(Operation, operation);
        // The key is changed between calls and each call must notice, so the client may not keep
        // the first value it reads.
        qunsetenv("ANTHROPIC_API_KEY");
        QCOMPARE(failure_of(operation), QStringLiteral("ANTHROPIC_API_KEY not set"));
        qputenv("ANTHROPIC_API_KEY", "");
        QCOMPARE(failure_of(operation), QStringLiteral("ANTHROPIC_API_KEY not set"));
        // A line break inside the key would end the header early and turn the rest into a header
        // of its own, so the key has to be refused before anything is sent.
        qputenv("ANTHROPIC_API_KEY", "sk-test\r\nx-injected: 1");
        QCOMPARE(failure_of(operation), QStringLiteral("ANTHROPIC_API_KEY is not valid"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The rows are an empty content list, a first block of another type, a body that is not JSON,
    // and a text field holding a number.
    void answerWithoutTextBlock_failsUnwrapped_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no content") << QByteArray(R"({"type":"message","content":[]})");
        QTest::newRow("tool use first") << QByteArray(
            R"({"type":"message","content":[{"type":"tool_use","id":"t","name":"x","input":{}}]})");
        QTest::newRow("not JSON") << QByteArray("Arrays\nStacks");
        QTest::newRow("text is not a string") << QByteArray(R"({"content":[{"type":"text","text":5}]})");
    }
    void answerWithoutTextBlock_failsUnwrapped()
    {
        QFETCH(QByteArray, answer);
        // Status 200 makes the call itself a success, so the failure arises while reading the
        // answer and has no operation prefix.
        m_server->push_raw(200, answer);
        QCOMPARE(failure_of(steps_call()), QStringLiteral("The AI answer holds no text"));
    }

private:
    // Owned by the test object, but replaced for each test and data row; it holds a server between
    // init and cleanup.
    std::unique_ptr<FakeAiServer> m_server;
};

TW_TEST_MAIN(TestAiServices)
#include "tst_ai_services.moc"
