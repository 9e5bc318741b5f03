// Hostile and unlucky input against the running local backend, over loopback only, in
// loops bounded in count and time: malformed and oversized request lines, headers,
// bodies and JSON, odd filters and select lists, truncated and forged tokens, random
// mutations of valid requests, and many slow connections. Afterwards the server still
// answers, the owner's rows are as they were, and nothing of them reached the intruder
// who sent it all.
#include "localbase_admin.h"
#include "raw_http.h"
#include "rest_client.h"
#include "testsupport.h"

#include <QtTest/QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

using RawReply = raw_http::Reply;

// Sends bytes as they stand and reads one answer.
RawReply raw(int port, const std::string &bytes, int timeout_ms = 4000)
{
    // Opens a new connection for each request, so the state of one broken request can't spill into
    // the next. If the connection can't be made, the caller gets a value-initialised reply rather
    // than a failure here.
    const int fd = raw_http::connect_to(port);
    if (fd < 0)
        return {};
    raw_http::send_all(fd, bytes); // the server may refuse before reading everything
    // Nothing more comes: a request cut short ends at once instead of at a time-out.
    ::shutdown(fd, SHUT_WR);
    const RawReply reply = raw_http::read_answer(fd, timeout_ms);
    ::close(fd);
    return reply;
}

// Builds a request by plain concatenation and checks nothing, so callers can pass targets and
// header lines that are themselves malformed. Content-Length always matches the body as given
// here; cases that need a false length write out their bytes by hand.
std::string http(const std::string &method, const std::string &target, const std::vector<std::string> &headers,
                 const std::string &body = {})
{
    std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto &h : headers)
        out += h + "\r\n";
    // POST and PATCH state their length even when the body is empty, giving "Content-Length: 0",
    // while a GET or DELETE without a body carries no length at all.
    if (!body.empty() || method == "POST" || method == "PATCH")
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

} // namespace

class TestLocalbaseAbuse final : public QObject
{
    Q_OBJECT

private:
    std::string m_url;
    std::string m_key;
    int m_port = 0;
    std::string m_marker; // in every row of the owner's
    std::string m_owner_id;
    long long m_owner_topic = 0;
    std::string m_owner_token;
    std::string m_intruder_token;
    // Snapshot from owner_rows(), taken before any hostile request and compared as a whole at the
    // end.
    json m_before;
    std::vector<std::string> m_answers; // every answer the intruder got

    // The token decides who is speaking: the set-up calls this with the owner's token too, and the
    // forged tokens go through it as well. The Prefer header makes a write answer with the rows it
    // wrote, which the set-up needs to learn the new topic's id, and which would also expose
    // foreign rows if a write reached them.
    std::vector<std::string> intruder_headers(const std::string &token) const
    {
        return {"apikey: " + m_key, "Authorization: Bearer " + token, "Content-Type: application/json",
                "Prefer: return=representation"};
    }

    // Records each answer for the leak check in cleanupTestCase. A hostile request sent through
    // raw() directly would escape that check.
    RawReply send_as_intruder(const std::string &bytes)
    {
        RawReply r = raw(m_port, bytes);
        m_answers.push_back(r.text);
        return r;
    }

    // Returns the access token, or an empty string if the sign-up isn't answered with 200;
    // initTestCase turns the empty string into a failure. The time in milliseconds in the address
    // keeps a later run on the same database from colliding with an existing account.
    std::string sign_up(const std::string &who)
    {
        const Reply r = send_request(
            m_url, {"POST",
                    "/auth/v1/signup",
                    json({{"email", who + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@example.test"},
                          {"password", "secret-pass"}})
                        .dump(),
                    {"apikey: " + m_key, "Content-Type: application/json"}});
        if (r.status != 200)
            return {};
        // Depends on the exact word "owner" passed by initTestCase. The id must be known before
        // the topic is created and before owner_rows() builds its filter.
        if (who == "owner")
            m_owner_id = r.json()["user"]["id"];
        return r.json()["access_token"];
    }

    // Reads the owner's rows with a freshly signed service_role token instead of the owner's own,
    // valid for 600 seconds from each call. The filters use m_owner_id and m_owner_topic, so both
    // must be set before the first call.
    json owner_rows()
    {
        const QString service = localbase_admin::sign_token(
            QStringLiteral(R"({"role":"service_role","exp":%1})").arg(QDateTime::currentSecsSinceEpoch() + 600));
        const auto read = [&](const std::string &path) {
            return send_request(m_url, {"GET",
                                        "/rest/v1/" + path,
                                        "",
                                        {"apikey: " + m_key, "Authorization: Bearer " + service.toStdString()}})
                .json();
        };
        json rows;
        // The fixed order by id matters because the two snapshots are compared as JSON arrays,
        // where the same rows in another order would count as a difference.
        rows["topics"] = read("topics?order=id.asc&user_id=eq." + m_owner_id);
        rows["roadmap_items"] = read("roadmap_items?order=id.asc&topic_id=eq." + std::to_string(m_owner_topic));
        return rows;
    }

    // A failing QVERIFY2 returns only from this helper. The test is marked as failed, but the
    // calling slot carries on with its next statement.
    void expect_alive(const char *after)
    {
        const Reply health = send_request(m_url, {"GET", "/health", "", {}, 5000});
        QVERIFY2(health.status == 200, after);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the localbase fixture did not run");
        m_url = testsupport::localbase_url().toStdString();
        m_key = testsupport::localbase_key().toStdString();
        m_port = QUrl(QString::fromStdString(m_url)).port();
        m_marker = "owner-secret-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        m_owner_token = sign_up("owner");
        m_intruder_token = sign_up("intruder");
        QVERIFY(!m_owner_token.empty() && !m_intruder_token.empty());
        const std::vector<std::string> owner = intruder_headers(m_owner_token);
        // The status is checked before the body is used: topic.json()[0]["id"] below relies on the
        // answer being an array that holds the created row.
        const Reply topic = send_request(
            m_url, {"POST", "/rest/v1/topics", json({{"user_id", m_owner_id}, {"name", m_marker}}).dump(), owner});
        QCOMPARE(topic.status, 201L);
        const Reply item =
            send_request(m_url, {"POST", "/rest/v1/roadmap_items",
                                 json({{"topic_id", topic.json()[0]["id"]}, {"title", m_marker}}).dump(), owner});
        QCOMPARE(item.status, 201L);
        // Has to come before the snapshot, since owner_rows() selects roadmap items by this topic
        // id.
        m_owner_topic = topic.json()[0]["id"];
        m_before = owner_rows();
        // Without these two checks an empty snapshot would equal an empty result at the end, and
        // the final comparison would prove nothing.
        QCOMPARE(m_before["topics"].size(), 1u);
        QCOMPARE(m_before["roadmap_items"].size(), 1u);
    }

    void cleanupTestCase()
    {
        // Whatever was sent, the owner's rows are as they were and none reached the intruder.
        const json after = owner_rows();
        // One comparison covers rows changed, deleted or added under the owner's id. The message
        // holds both states, cut to 3000 characters.
        QVERIFY2(after == m_before, (m_before.dump() + "\n" + after.dump()).substr(0, 3000).c_str());
        for (const std::string &answer : m_answers) {
            // The marker is the name of the topic and the title of the item, so finding it in an
            // answer means that a row of the owner's was sent out.
            QVERIFY2(answer.find(m_marker) == std::string::npos, answer.substr(0, 300).c_str());
            QVERIFY2(answer.find("Database error") == std::string::npos, answer.substr(0, 300).c_str());
        }
    }

    // Qt Test calls this after initTestCase, so the key and the intruder's token are already
    // filled in. Most rows carry valid credentials, so that the request can get past the login
    // check and reach the code that parses the odd part.
    void malformedRequests_areRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto bytes = [](const std::string &s) { return QByteArray::fromStdString(s); };
        const std::vector<std::string> h = {"apikey: " + m_key, "Authorization: Bearer " + m_intruder_token};
        // 200,000 bytes of properly balanced brackets: the text is valid JSON, and only its depth
        // is extreme. A parser that recurses once per level would need 100,000 stack frames.
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        QTest::newRow("request line of garbage") << bytes("\x01\x02 \xff\xfe\r\n\r\n");
        QTest::newRow("no version") << bytes("GET /rest/v1/topics\r\n\r\n");
        QTest::newRow("URL of 9000 bytes") << bytes(http("GET", "/rest/v1/topics?" + std::string(9000, 'a'), h));
        QTest::newRow("path of 8000 bytes") << bytes(http("GET", "/rest/v1/" + std::string(8000, 't'), h));
        QTest::newRow("invalid UTF-8 in the path") << bytes(http("GET", "/rest/v1/top%ff%feics", h));
        QTest::newRow("invalid UTF-8 as a column") << bytes(http("GET", "/rest/v1/topics?%c3%28=eq.1", h));
        QTest::newRow("NUL in a value") << bytes(http("GET", "/rest/v1/topics?name=eq.a%00b", h));
        QTest::newRow("bad percent escapes") << bytes(http("GET", "/rest/v1/topics?name=eq.%zz%", h));
        QTest::newRow("5000 filters") << bytes(http(
            "GET",
            "/rest/v1/topics?" +
                [] {
                    std::string q;
                    for (int i = 0; i < 5000; ++i)
                        q += "id=gt." + std::to_string(i) + "&";
                    // The cut bounds the query at 8000 characters. Ten filters of 8 characters,
                    // ninety of 9 and 711 of 10 fill it exactly, so 811 filters go out, id=gt.0 to
                    // id=gt.810.
                    return q.substr(0, 8000);
                }(),
            h));
        QTest::newRow("select list of 1500 columns") << bytes(http(
            "GET",
            "/rest/v1/topics?select=" +
                [] {
                    std::string s = "id";
                    for (int i = 0; i < 1500; ++i)
                        s += ",name";
                    return s;
                }(),
            h));
        QTest::newRow("select with nesting")
            << bytes(http("GET", "/rest/v1/topics?select=" + std::string(3000, '('), h));
        QTest::newRow("unterminated in list") << bytes(http("GET", "/rest/v1/topics?id=in.(\"1,2", h));
        QTest::newRow("in list of 2000 elements") << bytes(http(
            "GET",
            "/rest/v1/topics?id=in.(" +
                [] {
                    std::string s;
                    for (int i = 0; i < 2000; ++i)
                        s += std::to_string(i) + ",";
                    // The closing 0 follows the last comma, so the list has no empty element; 0
                    // therefore occurs twice among 2001 values.
                    return s + "0)";
                }(),
            h));
        QTest::newRow("huge limit") << bytes(http("GET", "/rest/v1/topics?limit=999999999999999999999999", h));
        QTest::newRow("negative offset") << bytes(http("GET", "/rest/v1/topics?offset=-5", h));
        QTest::newRow("order on nothing") << bytes(http("GET", "/rest/v1/topics?order=.desc.nullsfirst.x", h));
        QTest::newRow("like with 4000 wildcards")
            << bytes(http("GET", "/rest/v1/topics?name=like." + std::string(4000, '*'), h));
        QTest::newRow("header line of 10000 bytes")
            << bytes(http("GET", "/rest/v1/topics", {"X-Big: " + std::string(10000, 'x')}));
        QTest::newRow("2000 headers") << bytes(
            http("GET", "/rest/v1/topics", std::vector<std::string>(2000, "X-Many: y")));
        QTest::newRow("header without colon") << bytes(http("GET", "/rest/v1/topics", {"no colon here"}));
        QTest::newRow("negative Content-Length")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n{}");
        // One more than the largest unsigned 64-bit number, so a parser that wraps around would
        // read it as 0.
        QTest::newRow("Content-Length of 2^64")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: 18446744073709551616\r\n\r\n{}");
        // Only two bytes follow the huge length. Because raw() closes the sending side, the server
        // sees the end of input and needn't wait for the rest.
        QTest::newRow("Content-Length over the limit")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n{}");
        // A chunk begins with its size in hexadecimal, and "zz" is not a hexadecimal number.
        QTest::newRow("broken chunks") << bytes(
            "POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n");
        QTest::newRow("JSON 100000 levels deep")
            << bytes(http("POST", "/rest/v1/topics", h, "{\"name\":" + deep + "}"));
        QTest::newRow("JSON array of 100000 levels") << bytes(http("POST", "/rest/v1/topics", h, deep));
        QTest::newRow("sign-up data 100000 levels deep") << bytes(http(
            "POST", "/auth/v1/signup", h, "{\"email\":\"d@e.fg\",\"password\":\"secret-pass\",\"data\":" + deep + "}"));
        QTest::newRow("string of 7 MB") << bytes(
            http("POST", "/rest/v1/topics", h, "{\"name\":\"" + std::string(7 * 1024 * 1024, 'x') + "\"}"));
        QTest::newRow("wrong types") << bytes(
            http("POST", "/rest/v1/topics", h, "[{\"user_id\":5,\"name\":[1,2],\"color\":{\"a\":null}}]"));
        // The byte c3 opens a two-byte sequence but 28 can't continue it, and ff never occurs in
        // UTF-8.
        QTest::newRow("invalid UTF-8 in JSON")
            << bytes(http("POST", "/rest/v1/topics", h, "{\"name\":\"\xc3\x28\xff\"}"));
        QTest::newRow("invalid UTF-8 as a key") << bytes(http("POST", "/rest/v1/topics", h, "{\"\xff\xfe\":1}"));
        QTest::newRow("truncated JSON") << bytes(http("PATCH", "/rest/v1/topics?id=gt.0", h, "{\"name\":\"x"));
        QTest::newRow("number out of range")
            << bytes(http("PATCH", "/rest/v1/topics?id=gt.0", h, "{\"name\":1e999999}"));
        // Well formed and properly signed, so it may be answered with success. What matters is
        // that the owner's rows stay out of its reach, which the final snapshot comparison shows.
        QTest::newRow("update of every row, as intruder")
            << bytes(http("PATCH", "/rest/v1/topics?id=gt.0", h, "{\"name\":\"taken\"}"));
        QTest::newRow("delete of every row, as intruder") << bytes(http("DELETE", "/rest/v1/roadmap_items?id=gt.0", h));
        QTest::newRow("refresh with a deep body")
            << bytes(http("POST", "/auth/v1/token?grant_type=refresh_token", h, "{\"refresh_token\":" + deep + "}"));
    }

    void malformedRequests_areRefused()
    {
        QFETCH(QByteArray, bytes);
        const RawReply r = send_as_intruder(bytes.toStdString());
        // Refused (or, for writes the policies let through, touching nothing of others):
        // never a server error, never the end of the server.
        QVERIFY2(r.status == 0 || (r.status >= 200 && r.status < 500), r.text.substr(0, 200).c_str());
        expect_alive("after the request");
    }

    // What the server must not read two ways or cut short: a 400 that says so plainly,
    // with nothing of a statement in it.
    void ambiguousOrTruncatingInput_isAPlain400_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const auto bytes = [](const std::string &s) { return QByteArray::fromStdString(s); };
        const std::vector<std::string> h = intruder_headers(m_intruder_token);
        const QString nul = QStringLiteral("NUL characters");
        const QString length = QStringLiteral("given more than once");
        QTest::newRow("NUL in a filter value") << bytes(http("GET", "/rest/v1/topics?name=eq.foo%00bar", h)) << nul;
        QTest::newRow("NUL in a select alias") << bytes(http("GET", "/rest/v1/topics?select=a%00b:name", h)) << nul;
        QTest::newRow("NUL in a column name") << bytes(http("GET", "/rest/v1/topics?na%00me=eq.x", h)) << nul;
        QTest::newRow("NUL in the path") << bytes(http("GET", "/rest/v1/top%00ics", h)) << nul;
        QTest::newRow("NUL in an or group")
            << bytes(http("GET", "/rest/v1/topics?or=(name.eq.a%00b,id.eq.1)", h)) << nul;
        QTest::newRow("NUL in a JSON value")
            << bytes(http("POST", "/rest/v1/topics", h, R"({"name":"foo\u0000bar"})")) << nul;
        QTest::newRow("NUL in a JSON key")
            << bytes(http("POST", "/rest/v1/topics", h, R"([{"na\u0000me":"x"}])")) << nul;
        QTest::newRow("NUL in a function's arguments")
            << bytes(http("POST", "/rest/v1/rpc/owns_topic", h, R"({"p_topic_id":"1\u0000"})")) << nul;
        QTest::newRow("NUL in a sign-up address")
            << bytes(http("POST", "/auth/v1/signup", h, R"({"email":"a\u0000@b.cd","password":"secret-pass"})")) << nul;
        QTest::newRow("two equal Content-Length headers")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}")
            << length;
        QTest::newRow("two different Content-Length headers")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\n{}")
            << length;
        QTest::newRow("Content-Length beside Transfer-Encoding")
            << bytes("POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nTransfer-Encoding: "
                     "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
            << length;
    }

    void ambiguousOrTruncatingInput_isAPlain400()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const RawReply r = send_as_intruder(bytes.toStdString());
        QCOMPARE(r.status, 400);
        const std::string body = r.text.substr(r.text.find("\r\n\r\n") + 4);
        QVERIFY2(QString::fromStdString(body).contains(says), body.c_str());
        for (const char *sql : {"select", "SELECT", "syntax error", "42601"})
            QVERIFY2(body.find(sql) == std::string::npos, body.c_str());
        expect_alive("after the request");
    }

    void tokens_truncatedOrForged_areRefused()
    {
        std::mt19937 random(20); // fixed: every run sends the same tokens
        const std::string genuine = m_owner_token;
        std::vector<std::string> tokens;
        // Cuts at 1, 8, 15 and so on, so the shortened tokens end within the header, the payload
        // and the signature.
        for (std::size_t cut = 1; cut < genuine.size(); cut += 7)
            tokens.push_back(genuine.substr(0, cut));
        for (int i = 0; i < 60; ++i) {
            std::string t = genuine;
            t[random() % t.size()] = "AZaz09-_.=+/ \x01"[random() % 14];
            // The replacement may happen to equal the character it replaces; the token would then
            // still be genuine and rightly accepted, so it is left out.
            if (t != genuine)
                tokens.push_back(t);
        }
        const auto first = genuine.find('.');
        const auto second = genuine.find('.', first + 1);
        // Claims the role that owner_rows() reads with, and an expiry far in the future, so that a
        // refusal can't be put down to an expired token.
        const std::string payload =
            QByteArray::fromStdString(json({{"sub", m_owner_id}, {"role", "service_role"}, {"exp", 9999999999}}).dump())
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                .toStdString();
        // Keeps the genuine header and signature and swaps only the payload between them. The
        // signature was made over the old payload and no longer fits. substr(second) starts at the
        // second dot, so none is added here.
        tokens.push_back(genuine.substr(0, first + 1) + payload + genuine.substr(second));
        tokens.push_back(std::string(7000, 'e') + "." + payload + ".x");
        tokens.push_back("..");
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (const std::string &token : tokens) {
            // Running out of time ends the loop without a failure; the remaining tokens are simply
            // not sent.
            if (Clock::now() > deadline)
                break;
            const RawReply read = send_as_intruder(http("GET", "/rest/v1/topics", intruder_headers(token)));
            // 400 is allowed beside 401 because some tokens contain a control character or are
            // very long, and the request may be turned down before the token is judged.
            QVERIFY2(read.status == 401 || read.status == 400, token.c_str());
            const RawReply me = send_as_intruder(http("GET", "/auth/v1/user", intruder_headers(token)));
            QVERIFY2(me.status == 403 || me.status == 400 || me.status == 401, token.c_str());
        }
        expect_alive("after the tokens");
    }

    void mutatedRequests_neverStopTheServer()
    {
        std::mt19937 random(42);
        // Valid requests to start from, so that a few edits still leave much of each intact and
        // get deeper than pure noise. The second tries to create a topic under the owner's id; if
        // it ever succeeded, the final snapshot would show an extra row. Content-Length is fixed
        // here, before the edits, so a change to the body's size also makes the length wrong.
        const std::vector<std::string> seeds = {
            http("GET", "/rest/v1/roadmap_items?select=id,title&order=item_order.asc,id.asc&limit=5",
                 intruder_headers(m_intruder_token)),
            http("POST", "/rest/v1/topics?on_conflict=id", intruder_headers(m_intruder_token),
                 json::array({{{"user_id", m_owner_id}, {"name", "x"}, {"color", "#fff"}}}).dump()),
            http("PATCH", "/rest/v1/topics?id=in.(1,2,3)&name=not.is.null", intruder_headers(m_intruder_token),
                 json({{"name", "y"}, {"description", nullptr}}).dump()),
            http("POST", "/auth/v1/token?grant_type=password", {"apikey: " + m_key, "Content-Type: application/json"},
                 json({{"email", "a@b.cd"}, {"password", "secret-pass"}}).dump()),
        };
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        for (int i = 0; i < 400 && Clock::now() < deadline; ++i) {
            std::string bytes = seeds[random() % seeds.size()];
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    // erase stops at the end of the string, so a count that reaches past it is
                    // harmless. This is the one edit that can leave the request empty.
                    bytes.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    // Inserts 1 to 64 copies of a single character that has a meaning in JSON,
                    // URLs, filters or HTTP line ends.
                    bytes.insert(at, std::string(1 + random() % 64, "[{\"\\%\r\n.,()*"[random() % 12]));
                    break;
                default:
                    // Repeats up to 199 of the following bytes, which can double a header, a
                    // filter or a piece of JSON. substr makes a copy first, so the insertion
                    // doesn't read from the string it is changing.
                    bytes.insert(at, bytes.substr(at, random() % 200));
                    break;
                }
                // Keeps the string non-empty for the next edit, whose position is taken modulo its
                // size; a size of zero would be a division by zero.
                if (bytes.empty())
                    bytes = "x";
            }
            const RawReply r = send_as_intruder(bytes);
            // Unlike the fixed cases, 503 is accepted here, while other server errors still fail.
            QVERIFY2(r.status == 0 || r.status < 500 || r.status == 503, r.text.substr(0, 300).c_str());
            if (i % 50 == 49)
                expect_alive("during the mutations");
        }
        expect_alive("after the mutations");
    }

    void slowClients_doNotLockOthersOut()
    {
        // More connections than the server has worker threads, each sending its request
        // head a byte at a time.
        std::vector<int> slow;
        for (int i = 0; i < 96; ++i) {
            const int fd = raw_http::connect_to(m_port);
            if (fd >= 0) {
                ::send(fd, "G", 1, MSG_NOSIGNAL);
                slow.push_back(fd);
            }
        }
        // A few failed connections are tolerated, but with too few open ones the test would no
        // longer put the server under pressure.
        QVERIFY(slow.size() > 80);
        const auto started = Clock::now();
        // Gives the server time to take up the waiting connections before the ordinary request
        // arrives.
        QTest::qWait(300);
        for (int fd : slow)
            ::send(fd, "E", 1, MSG_NOSIGNAL);
        const Reply r = send_request(
            m_url,
            {"GET", "/rest/v1/topics", "", {"apikey: " + m_key, "Authorization: Bearer " + m_owner_token}, 5000});
        QCOMPARE(r.status, 200L);
        // The clock started before the 300 ms pause, so the ordinary request has about 3.7
        // seconds, less than its own time-out of 5000.
        QVERIFY(Clock::now() - started < std::chrono::seconds(4));

        // And none of them keeps its worker for long: each is closed within the deadline
        // for a whole request head, however steadily it trickles.
        int closed = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(14);
        while (closed < static_cast<int>(slow.size()) && Clock::now() < deadline) {
            // Counted afresh on each pass, since a closed connection stays in the list and would
            // otherwise be counted again every time.
            closed = 0;
            for (int fd : slow) {
                // The first send after the server has closed can still succeed, so the recv below
                // is needed as well. MSG_NOSIGNAL turns a write to a closed connection into an
                // error instead of a SIGPIPE that would end the test program.
                if (::send(fd, "T", 1, MSG_NOSIGNAL) < 0) {
                    ++closed;
                    continue;
                }
                char c;
                // Zero means the server has closed its side. With MSG_DONTWAIT an open connection
                // that has nothing to read gives -1 at once, so one client doesn't hold up the
                // round.
                if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0)
                    ++closed;
            }
            QTest::qWait(500);
        }
        // Closed before the comparison, because a failing QCOMPARE leaves the function and would
        // leave the descriptors open.
        for (int fd : slow)
            ::close(fd);
        QCOMPARE(closed, static_cast<int>(slow.size()));
        expect_alive("after the slow clients");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class is complete.
TW_TEST_MAIN(TestLocalbaseAbuse)
#include "tst_localbase_abuse.moc"
