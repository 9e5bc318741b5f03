// The fault proxy between the app's HTTP client and a small backend of this test: what
// it passes on arrives unchanged, and each fault reaches libcurl as intended, counted
// both at the proxy and at the backend. No local backend needed.
#include "testsupport.h"

#include "client.h"
#include "fakes/fault_proxy.h"
#include "fakes/kept_connections.h"
#include "http.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <variant>

using namespace std::chrono_literals;
using Fault = FaultProxy::Fault;

namespace {

// POST /echo answers with the body it got; GET /hello with "hello"; GET /chunked with
// three chunks; GET /big with 1 MiB.
class EchoBackend
{
public:
    // The routes are in place before the thread starts, and the port is bound before it too, so
    // url() is valid and the server is running once the constructor returns.
    EchoBackend()
    {
        m_server.Post("/echo", [this](const httplib::Request &request, httplib::Response &response) {
            // Counted on the server's side before the answer is made, so a request whose answer
            // gets lost on the way back still counts.
            ++m_echoed;
            response.set_content(request.body, "application/octet-stream");
        });
        m_server.Get("/hello", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("hello", "text/plain");
        });
        m_server.Get("/chunked", [](const httplib::Request &, httplib::Response &response) {
            // httplib calls the provider again and again with the number of bytes written so far:
            // 0 writes "one-", 4 writes "two-", 8 writes "three" and ends the body. The offsets
            // tested must therefore match the lengths written before them.
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                if (offset == 0)
                    sink.write("one-", 4);
                if (offset == 4)
                    sink.write("two-", 4);
                if (offset == 8) {
                    sink.write("three", 5);
                    sink.done();
                }
                // Returning false would break off the answer.
                return true;
            });
        });
        m_server.Get("/big", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(big_body(), "application/octet-stream");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Neither a test nor the destructor's stop() should meet a server whose loop has not
        // begun.
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    ~EchoBackend()
    {
        // The order matters: the kept connections are ended while the port is still this server's,
        // then the loop is stopped, then the thread is joined. Destroying a thread that is still
        // joinable would terminate the process.
        fake_http::end_kept_connections(m_port);
        m_server.stop();
        m_thread.join();
    }

    // Builds the same bytes on each call, so a test can compare the answer with a second copy.
    // Every 97th byte is a letter that varies with its place (0 gives 'a', 97 gives 't', as 97 %
    // 26 is 19), so lost or swapped pieces show up where a body of plain 'x' would hide them.
    static std::string big_body()
    {
        std::string body(1024 * 1024, 'x');
        for (size_t i = 0; i < body.size(); i += 97)
            body[i] = static_cast<char>('a' + i % 26);
        return body;
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // POST /echo requests the backend handled.
    int echoed() const { return m_echoed.load(); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    // Atomic because the server's threads add to it while the test's thread reads it.
    std::atomic<int> m_echoed{0};
};

// The request goes to the proxy's address, not the backend's. The 10 s default is long enough not
// to matter in tests that are not about time-outs, yet ends one that hangs.
http::Request request_to(const FaultProxy &proxy, const QByteArray &method, const QString &path,
                         const QByteArray &body = {}, std::chrono::milliseconds timeout = 10s)
{
    http::Request request;
    request.method = method;
    request.url = proxy.url() + path;
    request.body = body;
    request.total_timeout = timeout;
    // Not curl's default form type, whose bodies the backend caps at 8 KiB.
    request.headers = {{"Content-Type", "application/octet-stream"}};
    return request;
}

// What the client saw: an HTTP status, or the kind of transport failure.
using Outcome = std::variant<int, http::ErrorKind>;

// An error status such as 409 is an answer and comes back as a number; just an http::Error becomes
// a kind. Other exceptions pass through to the caller.
Outcome outcome_of(const http::Request &request)
{
    try {
        return http::send(request).status;
    } catch (const http::Error &error) {
        return error.kind();
    }
}

const char *describe(const Outcome &outcome)
{
    // Static so that the returned pointer outlives the call, as QVERIFY2 needs a plain C string.
    // It holds until the next call on the same thread.
    static thread_local std::string text;
    text = std::holds_alternative<int>(outcome) ? "status " + std::to_string(std::get<int>(outcome))
                                                : "error " + std::to_string(int(std::get<http::ErrorKind>(outcome)));
    return text.c_str();
}

} // namespace

// The data tables below carry these types in their columns, which go through Qt's meta-type
// system.
Q_DECLARE_METATYPE(FaultProxy::Rule)
Q_DECLARE_METATYPE(Outcome)

class TestFaultProxy final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first four requests run one after another so that exact connection and request counts
    // can be checked; the parallel ones come after those checks, as they may open more
    // connections.
    void forwarding_keepsBodiesAndTheClientsConnection()
    {
        EchoBackend backend;
        FaultProxy proxy(backend.url());
        QVERIFY(proxy.is_running());

        // The bytes run through the values 0 to 250 and repeat every 251, so the body has null
        // bytes and bytes above 127 in it, and its pattern does not line up with buffers of a
        // power of two.
        QByteArray payload(200 * 1024, '\0');
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7 % 251);
        const http::Response echoed = http::send(request_to(proxy, "POST", QStringLiteral("/echo"), payload));
        QCOMPARE(echoed.status, 200);
        QCOMPARE(echoed.body, payload);

        // The end of this body is known from its chunks and not from a Content-Length, so the
        // proxy has to read requests in both forms.
        http::Request chunked_upload = request_to(proxy, "POST", QStringLiteral("/echo"), "sent in chunks");
        chunked_upload.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
        QCOMPARE(http::send(chunked_upload).body, QByteArray("sent in chunks"));

        const http::Response chunked = http::send(request_to(proxy, "GET", QStringLiteral("/chunked")));
        QCOMPARE(chunked.body, QByteArray("one-two-three"));
        // The proxy passes the chunked form on, rather than collecting the answer and giving it a
        // length.
        QCOMPARE(chunked.header("transfer-encoding"), QByteArray("chunked"));
        QCOMPARE(http::send(request_to(proxy, "GET", QStringLiteral("/big"))).body,
                 QByteArray::fromStdString(EchoBackend::big_body()));

        QCOMPARE(proxy.connections(), 1); // one after another: one kept connection
        // Two echoes, /chunked and /big.
        QCOMPARE(proxy.arrived(), 4);
        QCOMPARE(proxy.forwarded(), 4);
        QCOMPARE(proxy.arrived("POST", "/echo"), 2);
        QCOMPARE(proxy.forwarded("GET", "/chunked"), 1);

        // Each request carries its own number and must get that number back, so answers mixed up
        // between connections would fail. The futures are declared after the proxy and wait in
        // their destructors, so even when a check returns early no request is still running when
        // the proxy goes away.
        std::vector<std::future<QByteArray>> parallel;
        for (int i = 0; i < 8; ++i) {
            parallel.push_back(std::async(std::launch::async, [&proxy, i] {
                return http::send(request_to(proxy, "POST", QStringLiteral("/echo"), QByteArray::number(i))).body;
            }));
        }
        for (int i = 0; i < 8; ++i)
            QCOMPARE(parallel[size_t(i)].get(), QByteArray::number(i));
        // The two echoes sent one after another and the eight parallel ones.
        QCOMPARE(backend.echoed(), 10);
    }

    // Each fault once, on the client's first connection to the proxy or on one it kept
    // from an earlier request. libcurl sends a request again on a new connection when a
    // kept one ended before any byte of the answer: the rows with a kept connection show
    // that second copy arriving.
    void fault_reachesTheClientAsIntended_data()
    {
        // The columns `arrived` and `backend_got` count POST /echo only, so the GET that opens a
        // kept connection is not in them. `fired` is how often the rule took effect.
        QTest::addColumn<FaultProxy::Rule>("rule");
        QTest::addColumn<bool>("kept_connection");
        QTest::addColumn<int>("timeout_ms");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("arrived");
        QTest::addColumn<int>("backend_got");
        QTest::addColumn<int>("fired");

        // The rule, for POST /echo.
        const auto echo = [](FaultProxy::Rule rule) {
            rule.method = "POST";
            rule.path_prefix = "/echo";
            return rule;
        };
        const Outcome ok = 200;
        const Outcome failed = http::ErrorKind::Transfer;
        const Outcome timed_out = http::ErrorKind::TimedOut;

        // On a new connection libcurl does not send again, so the single copy is lost before the
        // backend sees it.
        QTest::newRow("reset before forwarding, first connection")
            << echo({.fault = Fault::ResetBeforeForward}) << false << 10000 << failed << 1 << 0 << 1;
        // The first copy uses up the rule, and the second passes: two arrive, one is forwarded,
        // and the client sees plain success.
        QTest::newRow("reset before forwarding, kept connection: sent again, passes")
            << echo({.fault = Fault::ResetBeforeForward}) << true << 10000 << ok << 2 << 1 << 1;
        QTest::newRow("reset after forwarding, first connection")
            << echo({.fault = Fault::ResetAfterForward}) << false << 10000 << failed << 1 << 1 << 1;
        // Here the first copy had reached the backend before the reset, so the client's single
        // success stands for two handled requests.
        QTest::newRow("reset after forwarding, kept connection: the backend gets it twice")
            << echo({.fault = Fault::ResetAfterForward}) << true << 10000 << ok << 2 << 2 << 1;
        // With nth = 0 the rule meets the second copy as well. That copy is on a new connection,
        // so libcurl gives up after it: two arrive, two are handled, and the client gets an error.
        QTest::newRow("reset after forwarding every time, kept connection")
            << echo({.fault = Fault::ResetAfterForward, .nth = 0}) << true << 10000 << failed << 2 << 2 << 2;
        // Part of the answer did arrive, so libcurl does not send again even though the connection
        // was a kept one.
        QTest::newRow("truncated answer") << echo({.fault = Fault::Truncate}) << true << 10000 << failed << 1 << 1 << 1;
        // A time-out is not followed by a second copy either. The backend has handled the request,
        // although the client can't tell.
        QTest::newRow("answer stalled past the time-out")
            << echo({.fault = Fault::Stall}) << true << 300 << timed_out << 1 << 1 << 1;
        // With forward = false the request itself is held, so the backend count stays 0 while the
        // client sees the same time-out as in the row above.
        QTest::newRow("request stalled past the time-out")
            << echo({.fault = Fault::Stall, .forward = false}) << true << 300 << timed_out << 1 << 0 << 1;
        QTest::newRow("409 instead of forwarding") << echo({.fault = Fault::Status, .forward = false, .status = 409})
                                                   << true << 10000 << Outcome(409) << 1 << 0 << 1;
        // The client is told of a failure although the backend did the work.
        QTest::newRow("500 after forwarding")
            << echo({.fault = Fault::Status}) << true << 10000 << Outcome(500) << 1 << 1 << 1;
        // The 600 ms delay outlasts the 200 ms time-out; in the next row 200 ms fits well within
        // 10 s.
        QTest::newRow("answer later than the time-out")
            << echo({.fault = Fault::Delay, .delay_ms = 600}) << true << 200 << timed_out << 1 << 1 << 1;
        QTest::newRow("answer late within the time-out")
            << echo({.fault = Fault::Delay, .delay_ms = 200}) << true << 10000 << ok << 1 << 1 << 1;
        // Just one matching request is sent, so a rule for the second never fires.
        QTest::newRow("only the second matching request")
            << echo({.fault = Fault::ResetAfterForward, .nth = 2}) << true << 10000 << ok << 1 << 1 << 0;
        // The body sent is "payload", which does not contain "absent".
        QTest::newRow("body without the wanted text")
            << echo({.body_contains = "absent", .fault = Fault::ResetAfterForward}) << true << 10000 << ok << 1 << 1
            << 0;
    }
    void fault_reachesTheClientAsIntended()
    {
        QFETCH(FaultProxy::Rule, rule);
        QFETCH(bool, kept_connection);
        QFETCH(int, timeout_ms);
        QFETCH(Outcome, outcome);
        QFETCH(int, arrived);
        QFETCH(int, backend_got);
        QFETCH(int, fired);

        EchoBackend backend;
        FaultProxy proxy(backend.url()); // a new port: no connection of the client's yet
        // Goes first and leaves a connection in the client's pool, which the POST then reuses. The
        // rule is added afterwards, so it can't affect this request.
        if (kept_connection)
            QCOMPARE(http::send(request_to(proxy, "GET", QStringLiteral("/hello"))).body, QByteArray("hello"));
        const int number = proxy.add_rule(rule);

        const Outcome seen = outcome_of(
            request_to(proxy, "POST", QStringLiteral("/echo"), "payload", std::chrono::milliseconds(timeout_ms)));
        // The outcome alone would not tell a request handled once from one handled twice, so the
        // counts of the proxy, the backend and the rule are compared too.
        QVERIFY2(seen == outcome, describe(seen));
        QCOMPARE(proxy.arrived("POST", "/echo"), arrived);
        QCOMPARE(proxy.forwarded("POST", "/echo"), backend_got);
        QCOMPARE(backend.echoed(), backend_got);
        QCOMPARE(proxy.fired(number), fired);
    }

    // The app reads the refusal as the data API's own, with the header that goes with it.
    void statusAnswer_isShapedAsTheDataApis_data()
    {
        // An empty `header` means that the row asks for no particular header.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("401") << 401 << QStringLiteral("PGRST301") << QByteArray("www-authenticate");
        QTest::newRow("403") << 403 << QStringLiteral("42501") << QByteArray();
        QTest::newRow("409") << 409 << QStringLiteral("23505") << QByteArray();
        QTest::newRow("413") << 413 << QStringLiteral("413") << QByteArray();
        QTest::newRow("429") << 429 << QStringLiteral("429") << QByteArray("retry-after");
        QTest::newRow("500") << 500 << QStringLiteral("XX000") << QByteArray();
    }
    void statusAnswer_isShapedAsTheDataApis()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QByteArray, header);
        EchoBackend backend;
        FaultProxy proxy(backend.url());
        // The rule is limited to POST, so the GET at the end of the test passes through to the
        // backend.
        proxy.add_rule({.method = "POST", .fault = Fault::Status, .forward = false, .status = status});

        const http::Response answer = http::send(request_to(proxy, "POST", QStringLiteral("/echo"), "x"));
        QCOMPARE(answer.status, status);
        // Read by the app's own parser, so what is checked is what the app would make of the
        // answer, not the text of its body.
        const BackendError error = SupabaseClient::error_from(answer);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code(), code);
        QVERIFY(!error.message().isEmpty());
        if (!header.isEmpty())
            QVERIFY(!answer.header(header).isEmpty());
        // The connection stays usable after an error answer.
        QCOMPARE(http::send(request_to(proxy, "GET", QStringLiteral("/hello"))).status, 200);
        // A second connection here would mean that the refusal had closed the first one. The echo
        // count of 0 shows that the refused POST was not forwarded.
        QCOMPARE(proxy.connections(), 1);
        QCOMPARE(backend.echoed(), 0);
    }

    void stalled_goesOnWhenReleased_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("backend_got_while_held");
        QTest::newRow("held answer") << true << 1;
        QTest::newRow("held request") << false << 0;
    }
    void stalled_goesOnWhenReleased()
    {
        QFETCH(bool, forward);
        QFETCH(int, backend_got_while_held);
        EchoBackend backend;
        FaultProxy proxy(backend.url());
        proxy.add_rule({.method = "POST", .path_prefix = "/echo", .fault = Fault::Stall, .forward = forward});

        // Sent from another thread because the call blocks until the proxy lets go, and this
        // thread is the one that releases it.
        auto answer = std::async(std::launch::async, [&proxy] {
            return outcome_of(request_to(proxy, "POST", QStringLiteral("/echo"), "held"));
        });
        // The backend's count has a settled value only once the proxy holds the request: 1 if the
        // answer is held, 0 if the request is.
        QTRY_COMPARE(proxy.stalled(), 1);
        QCOMPARE(backend.echoed(), backend_got_while_held);
        proxy.release_stalled();
        QCOMPARE(answer.get(), Outcome(200));
        QCOMPARE(proxy.stalled(), 0);
        // One in both rows: a held request is forwarded now, and a held answer is not asked for a
        // second time.
        QCOMPARE(backend.echoed(), 1);
    }

    void backendDown_refusesConnectionsUntilItComesBack()
    {
        EchoBackend backend;
        FaultProxy proxy(backend.url());
        // Leaves the kept connection that the POST below reuses; on a new one libcurl would not
        // send the request again.
        QCOMPARE(outcome_of(request_to(proxy, "GET", QStringLiteral("/hello"))), Outcome(200));
        proxy.add_rule({.method = "POST", .fault = Fault::Stall});
        auto held = std::async(std::launch::async, [&proxy] {
            return outcome_of(request_to(proxy, "POST", QStringLiteral("/echo"), "held"));
        });
        QTRY_COMPARE(proxy.stalled(), 1);

        proxy.set_backend_down(true);
        // The request in flight fails: libcurl sends it again, as its kept connection
        // ended without an answer, and the new connection is refused.
        QCOMPARE(held.get(), Outcome(http::ErrorKind::ConnectFailed));
        // The proxy's thread of the held request notices on its own time.
        QTRY_COMPARE(proxy.stalled(), 0);
        // The kept connection is gone too: the client connects anew and is refused.
        QCOMPARE(outcome_of(request_to(proxy, "GET", QStringLiteral("/hello"))),
                 Outcome(http::ErrorKind::ConnectFailed));
        // Still just the first GET: a refused connection brings no request to the proxy, so the
        // second was not counted.
        QCOMPARE(proxy.arrived("GET"), 1);

        proxy.set_backend_down(false);
        QCOMPARE(outcome_of(request_to(proxy, "GET", QStringLiteral("/hello"))), Outcome(200));
        QCOMPARE(proxy.arrived("GET"), 2);
    }

    void destroying_endsKeptAndHeldConnectionsAtOnce()
    {
        EchoBackend backend;
        // Held by pointer so that the test can destroy the proxy at a chosen moment, while one
        // request is still held.
        auto proxy = std::make_unique<FaultProxy>(backend.url());
        QCOMPARE(outcome_of(request_to(*proxy, "GET", QStringLiteral("/hello"))), Outcome(200)); // kept by libcurl
        proxy->add_rule({.method = "POST", .fault = Fault::Stall});
        // The request is built on this thread and captured by value, so the sending thread never
        // touches the proxy that is about to be destroyed.
        auto held = std::async(std::launch::async, [request = request_to(*proxy, "POST", QStringLiteral("/echo"))] {
            return outcome_of(request);
        });
        QTRY_COMPARE(proxy->stalled(), 1);

        // Destroyed on another thread so that the wait can be bounded. The held request's own
        // time-out is 10 s, so being done within 5 s shows that the destructor does not wait for
        // the client to give up.
        auto destroyed = std::async(std::launch::async, [&proxy] { proxy.reset(); });
        QVERIFY(destroyed.wait_for(5s) == std::future_status::ready);
        // Any transport error will do: which one the client sees depends on how far the proxy's
        // end has got when it tries again.
        QVERIFY(std::holds_alternative<http::ErrorKind>(held.get()));
    }
};

TW_TEST_MAIN(TestFaultProxy)
#include "tst_fault_proxy.moc"
