// Protocol tests of the local backend over real HTTP: the auth API, the data API's
// filters and return shapes, row-level isolation between users, refusal of bad input,
// and the test-mode fault injection other suites rely on.
#include "localbase_admin.h"
#include "rest_client.h"
#include "testsupport.h"

#include "http.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

// One signed-up user with the tokens of its session. An empty access token marks a sign-up that
// failed, and the anonymous test puts the API key there to use it as the bearer.
struct Account
{
    std::string id;
    std::string email;
    std::string access;
    std::string refresh;
};

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

std::string b64url(const std::string &raw)
{
    // Token segments use the URL-safe alphabet without padding, so a segment built here has the
    // same form as one the server issued.
    return QByteArray::fromStdString(raw)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

} // namespace

// Talks to the backend with raw requests and checks status, headers and body. initTestCase()
// creates one set of rows for m_owner that the filter, isolation and bad-input tests read. Tests
// whose writes succeed do so with a fresh account or as m_other, so the owner still has one topic
// and four items, and the counts and orders expected below hold in whatever order the tests run.
class TestLocalbase final : public QObject
{
    Q_OBJECT

private:
    std::string m_url;
    std::string m_key;
    Account m_owner; // holds the rows the filter and isolation tests read
    Account m_other; // a second user who must not reach m_owner's rows
    long long m_topic = 0;
    long long m_item = 0;
    std::map<std::string, long long> m_ids; // owner's row id per table

    Reply call(const std::string &method, const std::string &path, const std::string &token,
               const std::string &body = {}, std::vector<std::string> headers = {})
    {
        // The API key goes with each call made here. The bearer is left out when the token is
        // empty, which lets a test send a request that names no user.
        headers.push_back("apikey: " + m_key);
        if (!token.empty())
            headers.push_back("Authorization: Bearer " + token);
        headers.push_back("Content-Type: application/json");
        // Selects the current error shape, with code and message. Without this header the auth API
        // answers in the legacy shape, which sign_in() can ask for.
        headers.push_back("X-Supabase-Api-Version: 2024-01-01");
        return send_request(m_url, {method, path, body, headers});
    }

    Reply rest(const std::string &method, const std::string &path, const Account &who, const json &body = nullptr,
               std::vector<std::string> headers = {})
    {
        // A null json stands for "no body" and is sent as an empty string, not as the JSON word
        // null.
        return call(method, "/rest/v1/" + path, who.access, body.is_null() ? std::string() : body.dump(),
                    std::move(headers));
    }

    // Inserts one row and returns it as the server stored it.
    json insert(const Account &who, const std::string &table, const json &row)
    {
        // Without this Prefer header the server answers an insert with an empty body, and the new
        // row's id would be unknown.
        const Reply r = rest("POST", table, who, row, {"Prefer: return=representation"});
        if (r.status != 201)
            qWarning("insert into %s answered %ld: %s", table.c_str(), r.status, r.body.c_str());
        const json rows = r.json();
        // Anything other than exactly one returned row becomes a null json, for which
        // contains("id") is false, so callers notice a failed insert with that check.
        return rows.is_array() && rows.size() == 1 ? rows[0] : json();
    }

    std::string unique_email()
    {
        static std::atomic<int> n{0};
        return "user" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "_" + std::to_string(++n) +
               "@example.test";
    }

    Account sign_up(const std::string &name = "Tester")
    {
        Account a;
        a.email = unique_email();
        const Reply r =
            call("POST", "/auth/v1/signup", m_key,
                 json({{"email", a.email}, {"password", "secret-pass"}, {"data", {{"name", name}}}}).dump());
        const json s = r.json();
        // A failed sign-up only warns and returns the account with its e-mail and no tokens.
        // Callers that depend on it see an empty access token or a refused request next.
        if (r.status != 200 || !s.contains("access_token")) {
            qWarning("sign-up answered %ld: %s", r.status, r.body.c_str());
            return a;
        }
        a.id = s["user"]["id"];
        a.access = s["access_token"];
        a.refresh = s["refresh_token"];
        return a;
    }

    Reply sign_in(const std::string &email, const std::string &password, bool api_version = true)
    {
        // Builds its own headers instead of going through call(), which adds the version header to
        // each request; leaving it out is how a test gets the legacy error shape.
        std::vector<std::string> headers = {"apikey: " + m_key, "Content-Type: application/json"};
        if (api_version)
            headers.push_back("X-Supabase-Api-Version: 2024-01-01");
        return send_request(m_url, {"POST", "/auth/v1/token?grant_type=password",
                                    json({{"email", email}, {"password", password}}).dump(), headers});
    }

    Reply refresh(const std::string &token)
    {
        // Returns the raw reply and leaves the caller's Account untouched, so a.refresh still
        // holds the first token and a test can send it again after it was used.
        return call("POST", "/auth/v1/token?grant_type=refresh_token", m_key, json({{"refresh_token", token}}).dump());
    }

    // Reads through a service-role token (no row-level security): what is really stored.
    json stored_rows(const std::string &path)
    {
        // The token is valid for 600 seconds and made anew for each read. The result covers rows
        // of all accounts, not just those of the running test. A failed read gives null rather
        // than an empty array, so callers check is_array() before trusting that nothing is there.
        const QString token = localbase_admin::sign_token(
            QStringLiteral(R"({"role":"service_role","exp":%1})").arg(QDateTime::currentSecsSinceEpoch() + 600));
        const Reply r = call("GET", "/rest/v1/" + path, token.toStdString());
        return r.status == 200 ? r.json() : json();
    }

    QStringList titles(const json &rows)
    {
        // Keeps the server's row order, which the ordering tests compare. An answer that is not an
        // array gives an empty list, the same as no rows, so the status must be checked first.
        QStringList out;
        if (rows.is_array())
            for (const auto &row : rows)
                out << q(row.value("title", std::string("?")));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the localbase fixture did not run");
        m_url = testsupport::localbase_url().toStdString();
        m_key = testsupport::localbase_key().toStdString();
        QVERIFY(localbase_admin::clear_faults());
        QVERIFY(localbase_admin::set_require_email_confirmation(false));

        m_owner = sign_up("Owner");
        m_other = sign_up("Other");
        // sign_up() does not stop the run by itself, so both sessions are checked here before rows
        // are built on them.
        QVERIFY(!m_owner.access.empty() && !m_other.access.empty());

        m_topic = insert(m_owner, "topics", {{"user_id", m_owner.id}, {"name", "Owned"}}).value("id", 0LL);
        QVERIFY(m_topic > 0);
        // Orders 2, 1, 1, 3: ties on item_order are broken by id.
        const std::vector<std::pair<std::string, int>> items = {{"a", 2}, {"b, c", 1}, {"d \"q\"", 1}, {"e", 3}};
        for (const auto &[title, order] : items) {
            const json row =
                insert(m_owner, "roadmap_items", {{"topic_id", m_topic}, {"title", title}, {"item_order", order}});
            QVERIFY(row.contains("id"));
            // Keeps the first item, "a", as the parent of the progress and task rows below.
            if (!m_item)
                m_item = row["id"];
        }
        m_ids["topics"] = m_topic;
        m_ids["roadmap_items"] = m_item;
        // Minimal rows with just their required columns; the server fills in the rest. The
        // isolation test needs one row of the owner in each table, and a later check relies on the
        // default count in reminder_settings.
        m_ids["daily_schedules"] = insert(m_owner, "daily_schedules", {{"topic_id", m_topic}}).value("id", 0LL);
        m_ids["reminder_settings"] = insert(m_owner, "reminder_settings", {{"user_id", m_owner.id}}).value("id", 0LL);
        m_ids["progress"] = insert(m_owner, "progress", {{"item_id", m_item}}).value("id", 0LL);
        m_ids["comprehension_tasks"] =
            insert(m_owner, "comprehension_tasks", {{"item_id", m_item}, {"body", "Why?"}}).value("id", 0LL);
        m_ids["sync_history"] =
            insert(m_owner, "sync_history", {{"user_id", m_owner.id}, {"device", "Desktop"}, {"trigger", "manual"}})
                .value("id", 0LL);
        // These two tables are not in m_ids: a user's id is a string, and a dismissed tip is found
        // by user and tip together.
        QVERIFY(
            insert(m_owner, "users", {{"id", m_owner.id}, {"email", m_owner.email}, {"name", "Owner"}}).contains("id"));
        QVERIFY(insert(m_owner, "dismissed_tips", {{"user_id", m_owner.id}, {"tip_id", "tip-1"}}).contains("tip_id"));
        for (const auto &[table, id] : m_ids)
            QVERIFY2(id > 0, table.c_str());
    }

    // Runs after each test, also after a failed one, and puts back the settings that tests change.
    // Otherwise a leftover fault, required confirmation or an interval of 0 would alter the
    // answers the next test gets.
    void cleanup()
    {
        localbase_admin::clear_faults();
        localbase_admin::set_require_email_confirmation(false);
        localbase_admin::set_refresh_reuse_interval(10);
    }

    // --- auth ---

    void signUp_withoutConfirmation_returnsUsableSession()
    {
        const std::string email = unique_email();
        const Reply r = call("POST", "/auth/v1/signup", m_key,
                             json({{"email", email}, {"password", "secret-pass"}, {"data", {{"name", "Ada"}}}}).dump());
        QCOMPARE(r.status, 200L);
        const json s = r.json();
        QVERIFY(s["access_token"].is_string() && s["refresh_token"].is_string());
        QCOMPARE(s["token_type"], "bearer");
        QCOMPARE(s["expires_in"], 3600);
        QCOMPARE(s["user"]["email"], email);
        QCOMPARE(s["user"]["user_metadata"]["name"], "Ada");

        // Uses the new token at once: a session that merely looks right in the sign-up answer is
        // not enough, the server must also accept it and find the same user.
        const Reply me = call("GET", "/auth/v1/user", s["access_token"]);
        QCOMPARE(me.status, 200L);
        QCOMPARE(me.json()["id"], s["user"]["id"]);
        QCOMPARE(me.json()["user_metadata"]["name"], "Ada");
    }

    void signUp_withConfirmation_returnsUserOnlyUntilConfirmed()
    {
        QVERIFY(localbase_admin::set_require_email_confirmation(true));
        const std::string email = unique_email();
        const Reply r = call("POST", "/auth/v1/signup", m_key,
                             json({{"email", email}, {"password", "secret-pass"}, {"data", {{"name", "Bo"}}}}).dump());
        QCOMPARE(r.status, 200L);
        const json user = r.json();
        // With confirmation required the answer is the user itself, so the e-mail sits at the top
        // level and not under "user", and there are no tokens.
        QVERIFY(!user.contains("access_token"));
        QCOMPARE(user["email"], email);

        // The password is right, so the refusal comes from the missing confirmation alone. The
        // same call succeeds once the address is confirmed.
        const Reply early = sign_in(email, "secret-pass");
        QCOMPARE(early.status, 400L);
        QCOMPARE(early.json()["code"], "email_not_confirmed");
        QCOMPARE(early.json()["message"], "Email not confirmed");

        QVERIFY(localbase_admin::confirm_email(q(email)));
        const Reply later = sign_in(email, "secret-pass");
        QCOMPARE(later.status, 200L);
        QVERIFY(later.json()["access_token"].is_string());
    }

    void signUp_refusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("already registered") << q(m_owner.email) << "another-pass" << 422L << "user_already_exists"
                                            << "User already registered";
        // The owner's address in capitals must count as taken, so addresses are compared without
        // regard to case.
        QTest::newRow("same address, other case")
            << q(m_owner.email).toUpper() << "another-pass" << 422L << "user_already_exists"
            << "User already registered";
        // Five characters, one below the minimum of six. The address is new, so the password is
        // the only reason to refuse.
        QTest::newRow("password too short") << q(unique_email()) << "12345" << 422L << "weak_password"
                                            << "Password should be at least 6 characters.";
        QTest::newRow("not an address") << "no-at-sign"
                                        << "secret-pass" << 400L << "validation_failed"
                                        << "Unable to validate email address: invalid format";
    }

    void signUp_refusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(long, status);
        const Reply r = call("POST", "/auth/v1/signup", m_key,
                             json({{"email", email.toStdString()}, {"password", password.toStdString()}}).dump());
        QCOMPARE(r.status, status);
        // value() with an empty default turns a missing field into an ordinary mismatch with the
        // expected text.
        QTEST(q(r.json().value("code", std::string())), "code");
        QTEST(q(r.json().value("message", std::string())), "message");
    }

    void signIn_failures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // A wrong password for a known address and an address nobody registered must get the same
        // code and the same words, so the answer does not tell which addresses have an account.
        QTest::newRow("wrong password") << q(m_owner.email) << "wrong-pass";
        QTest::newRow("unknown address") << q(unique_email()) << "secret-pass";
        QTest::newRow("empty password") << q(m_owner.email) << "x";
    }

    void signIn_failures()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        const Reply current = sign_in(email.toStdString(), password.toStdString());
        QCOMPARE(current.status, 400L);
        QCOMPARE(current.json()["code"], "invalid_credentials");
        QCOMPARE(current.json()["message"], "Invalid login credentials");

        // Without the API version header the same refusal comes in the legacy shape.
        const Reply legacy = sign_in(email.toStdString(), password.toStdString(), false);
        QCOMPARE(legacy.status, 400L);
        // In the legacy shape "code" is the numeric HTTP status, the name of the error moves to
        // error_code and the text to msg. A client that reads "code" as a string would stumble
        // here.
        QCOMPARE(legacy.json()["code"], 400);
        QCOMPARE(legacy.json()["error_code"], "invalid_credentials");
        QCOMPARE(legacy.json()["msg"], "Invalid login credentials");
    }

    void refresh_rotatesToken()
    {
        const Account a = sign_up();
        const Reply first = refresh(a.refresh);
        QCOMPARE(first.status, 200L);
        const std::string second_token = first.json()["refresh_token"];
        // A refresh replaces the refresh token as well as the access token, so the client has to
        // store the new one each time.
        QVERIFY(second_token != a.refresh);
        QCOMPARE(call("GET", "/auth/v1/user", first.json()["access_token"]).status, 200L);

        const Reply unknown = refresh("not-a-token");
        QCOMPARE(unknown.status, 400L);
        QCOMPARE(unknown.json()["message"], "Invalid Refresh Token: Refresh Token Not Found");
    }

    void refresh_reuseOfUsedToken_data()
    {
        QTest::addColumn<int>("interval");  // seconds a used token answers with its successor
        QTest::addColumn<int>("rotations"); // refreshes after the reused token's own use
        QTest::addColumn<bool>("answered"); // the reuse gets the current session back
        // With 0 further rotations the reused token is the direct parent of the current one.
        // Within 10 seconds that looks like a lost answer and is forgiven; with an interval of 0
        // it is already too late. After 1 further rotation it is the grandparent, and then even 10
        // seconds do not help.
        QTest::newRow("parent, within the interval") << 10 << 0 << true;
        QTest::newRow("parent, after the interval") << 0 << 0 << false;
        QTest::newRow("grandparent, within the interval") << 10 << 1 << false;
    }

    void refresh_reuseOfUsedToken()
    {
        QFETCH(int, interval);
        QFETCH(int, rotations);
        QFETCH(bool, answered);
        QVERIFY(localbase_admin::set_refresh_reuse_interval(interval));
        const Account a = sign_up();
        std::string current = a.refresh;
        // Runs rotations + 1 times, because the first pass spends a.refresh itself. With rotations
        // = 1 the chain is a.refresh, then a second token, then a third in current, which leaves
        // a.refresh two steps behind.
        for (int i = 0; i <= rotations; ++i) {
            const Reply r = refresh(current);
            QCOMPARE(r.status, 200L);
            current = r.json()["refresh_token"];
        }

        const Reply reused = refresh(a.refresh);
        if (answered) {
            // A refresh whose answer was lost: the same session goes on with the same token.
            QCOMPARE(reused.status, 200L);
            // The reuse returns the successor already handed out, not a third token. Both holders
            // therefore continue on one chain, and the refresh of current two lines below still
            // works.
            QCOMPARE(reused.json()["refresh_token"], current);
            QCOMPARE(call("GET", "/auth/v1/user", reused.json()["access_token"]).status, 200L);
            QCOMPARE(refresh(current).status, 200L);
        } else {
            // Reuse means the token may have leaked: the whole session ends, the newer
            // token included.
            QCOMPARE(reused.status, 400L);
            QCOMPARE(reused.json()["message"], "Invalid Refresh Token: Already Used");
            const Reply after = refresh(current);
            QCOMPARE(after.status, 400L);
            // "Not Found" rather than "Already Used": current was never spent, it disappeared
            // together with its session.
            QCOMPARE(after.json()["message"], "Invalid Refresh Token: Refresh Token Not Found");
        }
    }

    void refresh_twoWindowsAtOnce_shareTheSuccessor()
    {
        const Account a = sign_up();
        Reply replies[2];
        // The same token is sent from two threads. Each writes its own element of replies, and
        // join() comes before the results are read, so the test itself needs no lock.
        std::thread other([&] { replies[1] = refresh(a.refresh); });
        replies[0] = refresh(a.refresh);
        other.join();
        QCOMPARE(replies[0].status, 200L);
        QCOMPARE(replies[1].status, 200L);
        // Whichever request arrives second reuses a token that was just spent and gets the
        // successor the first one received. Two different tokens would split the session.
        QCOMPARE(replies[0].json()["refresh_token"], replies[1].json()["refresh_token"]);
        // The shared successor is still unused at this point, so it must refresh normally.
        QCOMPARE(refresh(replies[0].json()["refresh_token"]).status, 200L);
    }

    void logout_endsSession()
    {
        const Account a = sign_up();
        // The empty token makes call() leave out the Authorization header, so this is a sign-out
        // that names no session.
        QCOMPARE(call("POST", "/auth/v1/logout", "").status, 401L);
        QCOMPARE(call("POST", "/auth/v1/logout", "").json()["code"], "no_authorization");

        QCOMPARE(call("POST", "/auth/v1/logout?scope=global", a.access).status, 204L);
        // The access token has not expired and its signature is still good. It is refused because
        // its session is gone, so the server looks the session up and does not rely on the token
        // alone.
        const Reply me = call("GET", "/auth/v1/user", a.access);
        QCOMPARE(me.status, 403L);
        QCOMPARE(me.json()["code"], "session_not_found");
        QCOMPARE(refresh(a.refresh).status, 400L);
        // Signing out twice is harmless.
        QCOMPARE(call("POST", "/auth/v1/logout", a.access).status, 204L);
    }

    // --- data API ---

    void filters_data()
    {
        QTest::addColumn<QStringList>("params"); // name=value pairs, value not yet encoded
        QTest::addColumn<QStringList>("expected");
        // The rows were inserted as a, "b, c", d "q", e with item_order 2, 1, 1, 3, so
        // order=id.asc gives them back in that sequence. Rows that expect more than one title name
        // an order, because the titles are compared as a list.
        QTest::newRow("eq") << QStringList{"title=eq.a"} << QStringList{"a"};
        QTest::newRow("eq keeps dots and commas") << QStringList{"title=eq.b, c"} << QStringList{"b, c"};
        QTest::newRow("not.eq") << QStringList{"title=not.eq.a", "order=id.asc"} << QStringList{"b, c", "d \"q\"", "e"};
        // Inside a quoted element a comma is plain text and \" stands for a quote, so this list
        // has three elements. The unquoted zzz matches no title and is simply not found.
        QTest::newRow("in with quoted elements")
            << QStringList{"title=in.(\"b, c\",\"d \\\"q\\\"\",zzz)", "order=id.asc"} << QStringList{"b, c", "d \"q\""};
        QTest::newRow("in, empty list") << QStringList{"title=in.()"} << QStringList{};
        // The item_order values above 1 are 2 and 3, which belong to a and e; the two items at
        // exactly 1 stay out.
        QTest::newRow("gt") << QStringList{"item_order=gt.1", "order=id.asc"} << QStringList{"a", "e"};
        // The plus sign of the offset would be read as a blank in a query string, so this row also
        // depends on filters() encoding the value.
        QTest::newRow("gt on a timestamp with offset")
            << QStringList{"created_at=gt.2000-01-01T00:00:00+00:00", "order=id.asc"}
            << QStringList{"a", "b, c", "d \"q\"", "e"};
        QTest::newRow("gt on a future timestamp")
            << QStringList{"updated_at=gt.2999-01-01T00:00:00+00:00"} << QStringList{};
        // Both items at 1 come first, ordered by id as "b, c" and then d "q", followed by a at 2
        // and e at 3. The descending row below is the exact reverse.
        QTest::newRow("order by two columns")
            << QStringList{"order=item_order.asc,id.asc"} << QStringList{"b, c", "d \"q\"", "a", "e"};
        QTest::newRow("order descending")
            << QStringList{"order=item_order.desc,id.desc"} << QStringList{"e", "a", "d \"q\"", "b, c"};
        QTest::newRow("limit") << QStringList{"order=item_order.asc,id.asc", "limit=1"} << QStringList{"b, c"};
        // Filters are joined with "and": item_order 1 leaves "b, c" and d "q", the title list
        // leaves a and "b, c", and just "b, c" is in both.
        QTest::newRow("two filters") << QStringList{"item_order=eq.1", "title=in.(a,\"b, c\")"} << QStringList{"b, c"};
    }

    void filters()
    {
        QFETCH(QStringList, params);
        QFETCH(QStringList, expected);
        // Limits each query to the owner's shared topic, so the expected lists depend on its four
        // items alone.
        std::string path = "roadmap_items?topic_id=eq." + std::to_string(m_topic);
        for (const QString &p : params) {
            // Splits at the first equals sign, so "title=eq.a" becomes the name title and the
            // value eq.a. The value is then encoded, which is why the data rows can be written in
            // plain text.
            const auto eq = p.indexOf(QLatin1Char('='));
            path += "&" + p.left(eq).toStdString() + "=" + percent_encode(p.mid(eq + 1).toStdString());
        }
        const Reply r = rest("GET", path, m_owner);
        QCOMPARE(r.status, 200L);
        QCOMPARE(titles(r.json()), expected);
    }

    void select_returnsOnlyNamedColumns()
    {
        const Reply r =
            rest("GET", "roadmap_items?select=id,title&topic_id=eq." + std::to_string(m_topic) + "&limit=1", m_owner);
        QCOMPARE(r.status, 200L);
        // Exactly two keys: a third would mean that the select list was ignored and whole rows
        // were sent.
        QCOMPARE(r.json()[0].size(), 2u);
        QVERIFY(r.json()[0].contains("id") && r.json()[0].contains("title"));
    }

    void singleObject_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("details");
        QTest::newRow("one row") << QString("topics?id=eq.%1").arg(m_topic) << 200L << "";
        QTest::newRow("no row") << "topics?id=eq.-1" << 406L << "The result contains 0 rows";
        // The 4 is the number of items initTestCase() inserted, so a further item added under the
        // shared topic would change the expected text.
        QTest::newRow("many rows") << QString("roadmap_items?topic_id=eq.%1").arg(m_topic) << 406L
                                   << "The result contains 4 rows";
    }

    void singleObject()
    {
        QFETCH(QString, query);
        QFETCH(long, status);
        QFETCH(QString, details);
        // This Accept header asks for one bare object instead of an array. The server can honour
        // it for exactly one row; for none or several it answers 406 and says how many there were.
        const Reply r =
            rest("GET", query.toStdString(), m_owner, nullptr, {"Accept: application/vnd.pgrst.object+json"});
        QCOMPARE(r.status, status);
        const json body = r.json();
        if (status == 200) {
            QVERIFY(body.is_object());
            QCOMPARE(body["id"], m_topic);
        } else {
            QCOMPARE(body["code"], "PGRST116");
            QCOMPARE(body["message"], "Cannot coerce the result to a single JSON object");
            QCOMPARE(q(body["details"]), details);
            QVERIFY(body.contains("hint"));
        }
    }

    void writes_returnShapes()
    {
        const Account a = sign_up();
        // Without a Prefer header a successful insert has an empty body, so a client that needs
        // the new id must ask for the row.
        Reply r = rest("POST", "topics", a, {{"user_id", a.id}, {"name", "minimal"}});
        QCOMPARE(r.status, 201L);
        QVERIFY(r.body.empty());

        // An array body inserts several rows in one request and, when asked to, returns them all.
        r = rest("POST", "topics", a,
                 json::array({{{"user_id", a.id}, {"name", "one"}}, {{"user_id", a.id}, {"name", "two"}}}),
                 {"Prefer: return=representation"});
        QCOMPARE(r.status, 201L);
        json rows = r.json();
        QVERIFY(rows.is_array());
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(rows[0]["color"], "#1A73E8"); // server default
        QVERIFY(rows[0]["created_at"].is_string() && rows[0]["updated_at"].is_string());
        const long long id = rows[0]["id"];
        // Taken from the answer to the insert, before either update, as the mark that updated_at
        // has to pass.
        const std::string created = rows[0]["updated_at"];

        // The plain update answers 204 without a body, while the next one asks for the row and
        // gets 200. That second answer still has the new name, so an update changes just the
        // columns it is given.
        r = rest("PATCH", "topics?id=eq." + std::to_string(id), a, {{"name", "renamed"}});
        QCOMPARE(r.status, 204L);
        QVERIFY(r.body.empty());
        r = rest("PATCH", "topics?id=eq." + std::to_string(id), a, {{"description", "d"}},
                 {"Prefer: return=representation"});
        QCOMPARE(r.status, 200L);
        rows = r.json();
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["name"], "renamed");
        // The timestamps are compared as text, which follows time order because both come from the
        // same column in the same format, year first.
        QVERIFY2(rows[0]["updated_at"].get<std::string>() > created, "updated_at must advance on a change");

        r = rest("DELETE", "topics?id=eq." + std::to_string(id), a, nullptr, {"Prefer: return=representation"});
        QCOMPARE(r.status, 200L);
        QCOMPARE(r.json().size(), 1u);
        QCOMPARE(r.json()[0]["id"], id);
        // The row is already gone, and deleting it again still answers 204: a filter that matches
        // nothing is not an error.
        r = rest("DELETE", "topics?id=eq." + std::to_string(id), a);
        QCOMPARE(r.status, 204L);

        // Server-filled defaults of the reading log and tasks.
        const json topic = insert(a, "topics", {{"user_id", a.id}, {"name", "t"}});
        const json item = insert(a, "roadmap_items", {{"topic_id", topic["id"]}, {"title", "i"}});
        const json progress = insert(a, "progress", {{"item_id", item["id"]}});
        // The default reading date is the UTC date, so the expected value is built from UTC and
        // not from the machine's local day.
        QCOMPARE(q(progress["date_read"]), QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
        QCOMPARE(insert(a, "comprehension_tasks", {{"item_id", item["id"]}, {"body", "b"}})["task_type"],
                 "comprehension");
        r = rest("POST", "comprehension_tasks", a, {{"item_id", item["id"]}, {"body", "b"}, {"task_type", "essay"}});
        QCOMPARE(r.status, 400L);
        // 23514 is PostgreSQL's code for a violated check constraint: the set of task types is
        // enforced by the database, whatever a client sends.
        QCOMPARE(r.json()["code"], "23514");
    }

    void upsert_onUniqueKey_changesOneRow()
    {
        const Account a = sign_up();
        // merge-duplicates turns an insert that hits the key named in on_conflict into an update
        // of the row already there.
        const std::vector<std::string> upsert = {"Prefer: resolution=merge-duplicates, return=representation"};
        Reply r = rest("POST", "reminder_settings?on_conflict=user_id", a,
                       {{"user_id", a.id},
                        {"enabled", true},
                        {"count", 3},
                        {"start_date", "2025-01-01"},
                        {"end_date", "2025-02-01"}},
                       upsert);
        QCOMPARE(r.status, 201L);
        const long long id = r.json()[0]["id"];
        r = rest("POST", "reminder_settings?on_conflict=user_id", a,
                 {{"user_id", a.id}, {"enabled", false}, {"count", 4}, {"start_date", nullptr}, {"end_date", nullptr}},
                 upsert);
        QCOMPARE(r.status, 201L);
        // The same id as before: the row was updated in place rather than deleted and inserted
        // again, so an id the client remembers stays valid.
        QCOMPARE(r.json()[0]["id"], id);
        const json stored = rest("GET", "reminder_settings?user_id=eq." + a.id, a).json();
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0]["count"], 4);
        QCOMPARE(stored[0]["enabled"], false);
        // A null that is sent clears the stored date. Leaving the field out would be a different
        // request, so a client has to send null to remove a value.
        QVERIFY(stored[0]["start_date"].is_null() && stored[0]["end_date"].is_null());

        // This row consists of nothing but its key, so the second pass finds nothing to change and
        // must still succeed. The read afterwards shows a single tip.
        for (int i = 0; i < 2; ++i) {
            r = rest("POST", "dismissed_tips?on_conflict=user_id,tip_id", a, {{"user_id", a.id}, {"tip_id", "t1"}},
                     {"Prefer: resolution=merge-duplicates"});
            QCOMPARE(r.status, 201L);
        }
        QCOMPARE(rest("GET", "dismissed_tips?select=tip_id", a).json(), json::parse(R"([{"tip_id":"t1"}])"));

        const json topic = insert(a, "topics", {{"user_id", a.id}, {"name", "t"}});
        // The first pass creates the schedule with 20 minutes and the second changes it to 45. One
        // row with 45 afterwards shows that the second was merged by topic.
        for (int minutes : {20, 45}) {
            r = rest("POST", "daily_schedules?on_conflict=topic_id", a,
                     {{"topic_id", topic["id"]}, {"minutes_per_day", minutes}, {"notify_time", "08:30"}}, upsert);
            QCOMPARE(r.status, 201L);
        }
        const json schedules =
            rest("GET", "daily_schedules?topic_id=eq." + std::to_string(topic["id"].get<long long>()), a).json();
        QCOMPARE(schedules.size(), 1u);
        QCOMPARE(schedules[0]["minutes_per_day"], 45);

        // Without a resolution the same insert is a conflict.
        r = rest("POST", "dismissed_tips", a, {{"user_id", a.id}, {"tip_id", "t1"}});
        QCOMPARE(r.status, 409L);
        // 23505 is PostgreSQL's code for a unique violation, so a plain insert reports the
        // duplicate where the upserts above merged it.
        QCOMPARE(r.json()["code"], "23505");
    }

    void deleteTopic_removesDependentRows()
    {
        const Account a = sign_up();
        const json topic = insert(a, "topics", {{"user_id", a.id}, {"name", "doomed"}});
        const json item = insert(a, "roadmap_items", {{"topic_id", topic["id"]}, {"title", "i"}});
        QVERIFY(insert(a, "comprehension_tasks", {{"item_id", item["id"]}, {"body", "b"}}).contains("id"));
        QVERIFY(insert(a, "progress", {{"item_id", item["id"]}}).contains("id"));
        QVERIFY(insert(a, "daily_schedules", {{"topic_id", topic["id"]}}).contains("id"));
        // The ids are kept as text before the delete, since the rows that hold them cannot be
        // looked up afterwards.
        const std::string topic_id = std::to_string(topic["id"].get<long long>());
        const std::string item_id = std::to_string(item["id"].get<long long>());

        // Tasks and progress hang on the item, not on the topic, so this one delete has to reach
        // two levels down.
        QCOMPARE(rest("DELETE", "topics?id=eq." + topic_id, a).status, 204L);
        for (const std::string &path :
             {"roadmap_items?topic_id=eq." + topic_id, "daily_schedules?topic_id=eq." + topic_id,
              "comprehension_tasks?item_id=eq." + item_id, "progress?item_id=eq." + item_id}) {
            // Reads past row-level security on purpose. A leftover row whose topic is gone could
            // be hidden from its owner, and an ordinary read would then look just as empty as a
            // real removal.
            const json rows = stored_rows(path);
            QVERIFY2(rows.is_array() && rows.empty(), path.c_str());
        }
    }

    // --- isolation ---

    void isolation_otherUserCannotReachRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("column");  // patched by the intruder
        QTest::addColumn<QString>("foreign"); // an insert the intruder makes in the owner's name
        // Builds a filter such as id=eq.5 from the ids stored in initTestCase(). Each data row
        // must select exactly one row of the owner, which the test checks before it does anything
        // else.
        const auto id = [this](const char *t) { return QString("id=eq.%1").arg(m_ids[t]); };
        const QString owner = q(m_owner.id);
        QTest::newRow("topics") << "topics" << id("topics") << "name"
                                << QString(R"({"user_id":"%1","name":"x"})").arg(owner);
        QTest::newRow("roadmap_items") << "roadmap_items" << id("roadmap_items") << "title"
                                       << QString(R"({"topic_id":%1,"title":"x"})").arg(m_topic);
        QTest::newRow("daily_schedules") << "daily_schedules" << id("daily_schedules") << "notify_time"
                                         << QString(R"({"topic_id":%1})").arg(m_topic);
        QTest::newRow("reminder_settings") << "reminder_settings" << id("reminder_settings") << "start_time"
                                           << QString(R"({"user_id":"%1"})").arg(owner);
        QTest::newRow("progress") << "progress" << id("progress") << "date_read"
                                  << QString(R"({"item_id":%1})").arg(m_item);
        QTest::newRow("comprehension_tasks") << "comprehension_tasks" << id("comprehension_tasks") << "body"
                                             << QString(R"({"item_id":%1,"body":"x"})").arg(m_item);
        QTest::newRow("users") << "users"
                               << "id=eq." + owner << "name"
                               << QString(R"({"id":"%1","email":"x@example.test"})").arg(owner);
        QTest::newRow("sync_history") << "sync_history" << id("sync_history") << "device"
                                      << QString(R"({"user_id":"%1","device":"x"})").arg(owner);
        QTest::newRow("dismissed_tips") << "dismissed_tips"
                                        << "tip_id=eq.tip-1&user_id=eq." + owner << "tip_id"
                                        << QString(R"({"user_id":"%1","tip_id":"tip-2"})").arg(owner);
    }

    void isolation_otherUserCannotReachRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(QString, column);
        QFETCH(QString, foreign);
        const std::string path = table.toStdString() + "?" + filter.toStdString();
        const std::vector<std::string> repr = {"Prefer: return=representation"};
        const json before = rest("GET", path, m_owner).json();
        // If the owner's own read found nothing, the empty answers to the other user would prove
        // nothing.
        QCOMPARE(before.size(), 1u);

        QCOMPARE(rest("GET", path, m_other).json(), json::array());
        // "10:10" is accepted as a time and as plain text, while date_read needs a real date. The
        // value must suit the column, so that the update has no effect because of who asks and not
        // because of its type.
        const json patch = {{column.toStdString(), column == "date_read" ? "2001-01-01" : "10:10"}};
        Reply r = rest("PATCH", path, m_other, patch, repr);
        // Not an error: the other user's update finds no row it may see, changes none and returns
        // an empty list. The delete below behaves the same way.
        QCOMPARE(r.status, 200L);
        QCOMPARE(r.json(), json::array());
        r = rest("DELETE", path, m_other, nullptr, repr);
        QCOMPARE(r.status, 200L);
        QCOMPARE(r.json(), json::array());
        // Compares the whole row with the earlier copy, so a change to a column the update did not
        // name would show as well.
        QCOMPARE(rest("GET", path, m_owner).json(), before);

        r = rest("POST", table.toStdString(), m_other, json::parse(foreign.toStdString()));
        QCOMPARE(r.status, 403L);
        // An insert has no existing row to hide, so here the refusal is open: 42501 is
        // PostgreSQL's code for insufficient privilege.
        QCOMPARE(r.json()["code"], "42501");
    }

    void isolation_cannotMoveOwnRowUnderOtherUsersTopic()
    {
        const json topic = insert(m_other, "topics", {{"user_id", m_other.id}, {"name", "mine"}});
        const json item = insert(m_other, "roadmap_items", {{"topic_id", topic["id"]}, {"title", "mine"}});
        // The other user may change this item, since it is their own. What has to be refused is
        // the result, a row that would then sit under the owner's topic, so the new values are
        // checked and not just the old ones.
        const Reply r = rest("PATCH", "roadmap_items?id=eq." + std::to_string(item["id"].get<long long>()), m_other,
                             {{"topic_id", m_topic}});
        QCOMPARE(r.status, 403L);
        // An upsert that would take over the owner's settings row is refused too.
        const Reply up = rest("POST", "reminder_settings?on_conflict=user_id", m_other,
                              {{"user_id", m_owner.id}, {"count", 9}}, {"Prefer: resolution=merge-duplicates"});
        QCOMPARE(up.status, 403L);
        // The owner's row was created without a count and still has the default of 2; the 9 from
        // the refused upsert must not appear.
        QCOMPARE(rest("GET", "reminder_settings", m_owner).json()[0]["count"], 2);
    }

    void anonymous_seesAndChangesNothing()
    {
        // The API key itself serves as the bearer token here, which is a request from someone who
        // has not signed in.
        const Account anon{"", "", m_key, ""};
        for (const char *table : {"topics", "roadmap_items", "daily_schedules", "reminder_settings", "progress",
                                  "comprehension_tasks", "users", "sync_history", "dismissed_tips"}) {
            const Reply r = rest("GET", table, anon);
            QCOMPARE(r.status, 200L);
            QVERIFY2(r.json() == json::array(), table);
        }
        // The same key without an Authorization header must be treated in the same way as with it.
        const Reply no_bearer = send_request(m_url, {"GET", "/rest/v1/topics", "", {"apikey: " + m_key}});
        QCOMPARE(no_bearer.json(), json::array());
        const Reply insert_anon = rest("POST", "topics", anon, {{"user_id", m_owner.id}, {"name", "anon"}});
        // 401 rather than the 403 a signed-in user gets for a foreign row: signing in could help
        // here.
        QCOMPARE(insert_anon.status, 401L);
        // 204 says that the request was carried out, not that a row was removed. The owner's read
        // on the next line shows that the topic is still there.
        QCOMPARE(rest("DELETE", "topics?id=eq." + std::to_string(m_topic), anon).status, 204L);
        QCOMPARE(rest("GET", "topics?id=eq." + std::to_string(m_topic), m_owner).json().size(), 1u);
    }

    // --- bad input ---

    void badInput_isRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("code");
        const QString t = QString::number(m_topic);
        // The paths are already percent-encoded and are sent as they stand. Codes beginning with
        // PGRST come from the API layer, which could not read the request, while the others are
        // PostgreSQL error codes such as 22P02 for a value that does not fit its type.
        QTest::newRow("quote in a bigint value") << "GET"
                                                 << "topics?id=eq.1%27%3Bdelete%20from%20topics%3B--"
                                                 << "" << 400L << "22P02";
        QTest::newRow("injection in a list") << "GET"
                                             << "topics?id=in.(1)%20or%201%3D1--)"
                                             << "" << 400L << "PGRST100";
        QTest::newRow("injection in a column name") << "DELETE"
                                                    << "topics?id%22%3Bdelete%20from%20topics%3B--=eq.1"
                                                    << "" << 400L << "42703";
        QTest::newRow("injection in order") << "GET"
                                            << "topics?order=id%3Bdrop%20table%20topics"
                                            << "" << 400L << "42703";
        QTest::newRow("injection in select") << "GET"
                                             << "topics?select=id,(select%201)"
                                             << "" << 400L << "PGRST100";
        QTest::newRow("injection in on_conflict") << "POST"
                                                  << "topics?on_conflict=id)%20do%20nothing%3B--"
                                                  << R"({"name":"x"})" << 400L << "42703";
        QTest::newRow("injection in a body key") << "POST"
                                                 << "topics"
                                                 << "{\"name\\\") values ('x');--\":\"x\"}" << 400L << "PGRST204";
        // Tables outside the served schema are answered as unknown, with the same 404 and code as
        // a name that does not exist. The auth tables cannot be told apart from a typing error.
        QTest::newRow("schema-qualified table") << "GET"
                                                << "auth.users"
                                                << "" << 404L << "PGRST205";
        QTest::newRow("unknown table") << "GET"
                                       << "refresh_tokens"
                                       << "" << 404L << "PGRST205";
        QTest::newRow("unknown operator") << "GET"
                                          << "topics?id=like2.1"
                                          << "" << 400L << "PGRST100";
        QTest::newRow("malformed json") << "POST"
                                        << "topics"
                                        << R"({"name": )" << 400L << "PGRST102";
        QTest::newRow("malformed json in an update") << "PATCH"
                                                     << "topics?id=eq." + t << "[1," << 400L << "PGRST102";
        // A well-formed request that names no rows. It would touch each row the user owns, so the
        // server insists on a filter for updates and deletes.
        QTest::newRow("update without filter") << "PATCH"
                                               << "topics"
                                               << R"({"name":"all"})" << 400L << "21000";
        QTest::newRow("delete without filter") << "DELETE"
                                               << "roadmap_items"
                                               << "" << 400L << "21000";
    }

    void badInput_isRefusedAndChangesNothing()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(long, status);
        // Copies the topics of all accounts through the service role, so damage to another user's
        // rows would be noticed too. The fixed order makes the two copies comparable.
        const json before = stored_rows("topics?order=id.asc");
        QVERIFY(before.is_array() && !before.empty());
        const Reply r =
            call(method.toStdString(), "/rest/v1/" + path.toStdString(), m_owner.access, body.toStdString());
        QCOMPARE(r.status, status);
        QTEST(q(r.json().value("code", std::string())), "code");
        QVERIFY(r.json().contains("message"));
        // The refusal code alone is not enough: this shows that no part of the request took effect
        // before it was refused.
        QCOMPARE(stored_rows("topics?order=id.asc"), before);
    }

    void injectedFilterValue_matchesNothing()
    {
        // The value is encoded, so its quotes reach the server intact. They must be compared as
        // part of a name: 200 with no rows is right, while a list of topics would mean the text
        // was run as a condition.
        const Reply r = rest("GET", "topics?name=eq." + percent_encode("x' or '1'='1"), m_owner);
        QCOMPARE(r.status, 200L);
        QCOMPARE(r.json(), json::array());
    }

    void badTokens_areRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("rest_code");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const std::string payload =
            b64url(json({{"sub", m_other.id}, {"role", "authenticated"}, {"exp", now + 600}}).dump());
        // A genuine token of the owner with the other user's claims pasted in.
        const std::string genuine = m_owner.access;
        // A token is header.payload.signature. The two dots found here let the row below keep the
        // genuine header and signature and swap just the part in between.
        const auto first = genuine.find('.');
        const auto second = genuine.find('.', first + 1);
        QTest::newRow("forged claims") << q(genuine.substr(0, first + 1) + payload + genuine.substr(second))
                                       << "PGRST301";
        // Declares that it is not signed and ends in a dot with nothing after it, so it must be
        // refused although its claims are well formed.
        QTest::newRow("alg none") << q(b64url(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".") << "PGRST301";
        QTest::newRow("garbage") << "not.a.token"
                                 << "PGRST301";
        // Properly signed, with an expiry 60 seconds in the past. It has its own code, PGRST303,
        // which lets a client tell "refresh the session" from "this token is no good".
        QTest::newRow("expired")
            << localbase_admin::sign_token(
                   QStringLiteral(R"({"sub":"%1","role":"authenticated","exp":%2})").arg(q(m_owner.id)).arg(now - 60))
            << "PGRST303";
        // Other spellings of a genuine signature: one token, one spelling.
        const std::string signature = genuine.substr(second + 1);
        QTest::newRow("padded signature") << q(genuine + "=") << "PGRST301";
        std::string stray = genuine;
        // The last character of an unpadded signature has spare low bits. Moving it on by one, A
        // to B or Q to R, changes just those, so a lenient decoder would still get the same
        // signature bytes.
        stray.back() = static_cast<char>(stray.back() == 'A' ? 'B' : stray.back() == 'Q' ? 'R' : stray.back() + 1);
        QTest::newRow("signature with stray low bits") << q(stray) << "PGRST301";
        std::string standard;
        // Not each signature contains a character that differs between the two alphabets, so the
        // claim n is varied until one does. In the signature part, - then becomes + and _ becomes
        // /, which leaves the same bytes in another spelling.
        for (int n = 0; n < 64 && standard.empty(); ++n) {
            const std::string t =
                localbase_admin::sign_token(QStringLiteral(R"({"sub":"%1","role":"authenticated","exp":%2,"n":%3})")
                                                .arg(q(m_owner.id))
                                                .arg(now + 600)
                                                .arg(n))
                    .toStdString();
            const auto dot = t.rfind('.');
            if (t.find_first_of("-_", dot) != std::string::npos) {
                standard = t;
                std::replace(standard.begin() + static_cast<long>(dot), standard.end(), '-', '+');
                std::replace(standard.begin() + static_cast<long>(dot), standard.end(), '_', '/');
            }
        }
        QTest::newRow("signature in the standard alphabet") << q(standard) << "PGRST301";
        // The signature is right and the token has not expired; it is refused for the role it asks
        // for.
        QTest::newRow("role we do not serve")
            << localbase_admin::sign_token(QStringLiteral(R"({"role":"postgres","exp":%1})").arg(now + 600))
            << "PGRST301";
    }

    void badTokens_areRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, rest_code);
        // Tokens signed through the test hook, or found by the search in the data function, could
        // come out empty. call() would then send no bearer at all, and the row would test
        // something else.
        QVERIFY(!token.isEmpty());
        const std::string t = token.toStdString();
        // Tries an insert in the owner's name, which leaves a trace if the token is accepted. The
        // read with the genuine token below looks for that trace.
        const Reply r = call("POST", "/rest/v1/topics", t, json({{"user_id", m_owner.id}, {"name", "sneaky"}}).dump());
        QCOMPARE(r.status, 401L);
        QCOMPARE(q(r.json()["code"]), rest_code);
        QVERIFY(r.headers.count("www-authenticate") &&
                r.headers.at("www-authenticate").find("invalid_token") != std::string::npos);
        QCOMPARE(rest("GET", "topics?name=eq.sneaky", m_owner).json(), json::array());

        const Reply me = call("GET", "/auth/v1/user", t);
        // The auth API refuses the same tokens with 403 and bad_jwt, where the data API says 401,
        // so a client has to handle both.
        QCOMPARE(me.status, 403L);
        QCOMPARE(me.json()["code"], "bad_jwt");
    }

    void apiKey_isRequired()
    {
        Reply r = send_request(m_url, {"GET", "/rest/v1/topics", "", {}});
        QCOMPARE(r.status, 401L);
        QCOMPARE(r.json()["message"], "No API key found in request");
        // One extra character at the end: the whole key has to match, not just its beginning.
        r = send_request(m_url, {"GET", "/rest/v1/topics", "", {"apikey: " + m_key + "x"}});
        QCOMPARE(r.status, 401L);
        QCOMPARE(r.json()["message"], "Invalid API key");
    }

    void nestedJson_isRefusedBeforeUse_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key"); // the nested value goes under this key
        QTest::addColumn<int>("depth");
        QTest::addColumn<long>("status");
        const QString topic = QStringLiteral("/rest/v1/topics?id=eq.%1").arg(m_topic);
        // 100000 levels make 200000 brackets, far deeper than any real value. A parser that calls
        // itself for each level could run out of stack on this.
        QTest::newRow("insert, 100000 levels") << "POST"
                                               << "/rest/v1/roadmap_items"
                                               << "title" << 100000 << 400L;
        QTest::newRow("update, 100000 levels") << "PATCH" << topic << "name" << 100000 << 400L;
        // Auth bodies larger than 64 KB are refused for their size alone (413).
        QTest::newRow("sign-up data, 20000 levels") << "POST"
                                                    << "/auth/v1/signup"
                                                    << "data" << 20000 << 400L;
        // The counterpart of the row above: 100 levels are accepted, so it is the depth that is
        // refused and not nesting as such.
        QTest::newRow("sign-up data, 100 levels") << "POST"
                                                  << "/auth/v1/signup"
                                                  << "data" << 100 << 200L;
    }

    void nestedJson_isRefusedBeforeUse()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(int, depth);
        // Gives {"x":[[...]]} with as many opening as closing brackets. The JSON is valid, so a
        // 400 cannot be put down to a syntax error.
        const std::string nested = "{\"x\":" + std::string(static_cast<std::size_t>(depth), '[') +
                                   std::string(static_cast<std::size_t>(depth), ']') + "}";
        // Holds fields for the sign-up and for the data rows together, so one body serves each
        // endpoint in the table.
        json outer = {{"email", unique_email()}, {"password", "secret-pass"}, {"topic_id", m_topic}};
        std::string body = outer.dump();
        // Drops the closing brace and appends the nested part as text. This way the test does not
        // have to build or print the deep value with the JSON library itself.
        body.pop_back();
        body += ",\"" + key.toStdString() + "\":" + nested + "}";
        const Reply r = call(method.toStdString(), path.toStdString(), m_owner.access, body);
        QTEST(r.status, "status");
        // The server must still be running afterwards; a crash on the deep value would show here
        // even if an answer had been sent.
        QCOMPARE(send_request(m_url, {"GET", "/health", "", {}}).status, 200L);
    }

    void nulInSignUpData_isRefusedBeforeTheDatabase()
    {
        // PostgreSQL refuses \u0000 in jsonb: the server refuses it first, in plain words.
        std::string body = json({{"email", unique_email()}, {"password", "secret-pass"}}).dump();
        body.pop_back();
        body += ",\"data\":{\"n\":\"a\\u0000\"}}";
        const Reply r = call("POST", "/auth/v1/signup", m_key, body);
        QCOMPARE(r.status, 400L);
        QVERIFY2(r.body.find("NUL characters") != std::string::npos, r.body.c_str());
        // This wording would come from PostgreSQL and would mean that the value got as far as the
        // database.
        QVERIFY2(r.body.find("Unicode escape") == std::string::npos, r.body.c_str());
    }

    void signIn_unknownAddress_takesAsLongAsWrongPassword()
    {
        const auto millis = [this](const std::string &email) {
            const auto start = std::chrono::steady_clock::now();
            const Reply r = sign_in(email, "not-the-password");
            const auto end = std::chrono::steady_clock::now();
            // An answer other than 400 is recorded as -1. Sorting brings it to the front, so a
            // single check of front() covers all seven samples.
            return r.status == 400 ? std::chrono::duration<double, std::milli>(end - start).count() : -1.0;
        };
        std::vector<double> unknown, wrong;
        // The two kinds of attempt alternate, so a slow moment on the machine weighs on both lists
        // alike.
        for (int i = 0; i < 7; ++i) {
            unknown.push_back(millis(unique_email()));
            wrong.push_back(millis(m_owner.email));
        }
        std::sort(unknown.begin(), unknown.end());
        std::sort(wrong.begin(), wrong.end());
        QVERIFY(unknown.front() >= 0 && wrong.front() >= 0);
        // The test server hashes at cost 4 (about 1 ms); a stand-in hash of a fixed cost
        // 10 would take some 60 times longer for every unknown address.
        QVERIFY2(unknown[3] < 3 * wrong[3] + 20,
                 qPrintable(QStringLiteral("unknown %1 ms, wrong password %2 ms").arg(unknown[3]).arg(wrong[3])));
    }

    // --- test-mode hooks ---

    void testEndpoints_needTokenAndJson_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("content_type");
        QTest::addColumn<long>("status");
        QTest::newRow("no token") << "GET"
                                  << "/__test/faults" << false << "" << 401L;
        // Has a valid content type but no token, so the 401 can only be about the token. The two
        // 415 rows are the reverse: they carry the token and fail on the content type.
        QTest::newRow("no token, with a body") << "POST"
                                               << "/__test/jwt" << false << "application/json" << 401L;
        QTest::newRow("form body") << "POST"
                                   << "/__test/jwt" << true << "application/x-www-form-urlencoded" << 415L;
        QTest::newRow("plain text body") << "POST"
                                         << "/__test/config" << true << "text/plain" << 415L;
        // The charset parameter must not matter; the media type before the semicolon decides.
        QTest::newRow("json body") << "POST"
                                   << "/__test/jwt" << true << "application/json; charset=utf-8" << 200L;
        QTest::newRow("read with the token") << "GET"
                                             << "/__test/faults" << true << "" << 200L;
    }

    void testEndpoints_needTokenAndJson()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, token);
        QFETCH(QString, content_type);
        std::vector<std::string> headers;
        // These endpoints take the admin token instead of an API key, so no apikey header is sent.
        if (token)
            headers.push_back("Authorization: Bearer " + testsupport::localbase_admin_token().toStdString());
        if (!content_type.isEmpty())
            headers.push_back("Content-Type: " + content_type.toStdString());
        // A complete set of claims, so in the refused rows nothing is wrong with the body. The
        // JSON row is answered with 200 for this same body.
        const std::string body = method == "POST" ? R"({"claims":{"role":"service_role","exp":9999999999}})" : "";
        const Reply r = send_request(m_url, {method.toStdString(), path.toStdString(), body, headers});
        QTEST(r.status, "status");
        // A refusal must not hand out a signed token along with its error.
        if (r.status != 200)
            QVERIFY(!r.json().contains("token"));
    }

    void faults_answerCountedRequests()
    {
        const Account a = sign_up();
        QVERIFY(localbase_admin::reset_request_counts());
        // The last argument is the number of requests to fail: the first insert gets the 503, and
        // the identical second one goes through with 201.
        QVERIFY(localbase_admin::inject_fault("/rest/v1/topics", "POST", 503, 1));
        const json topic = {{"user_id", a.id}, {"name", "t"}};
        Reply r = rest("POST", "topics", a, topic);
        QCOMPARE(r.status, 503L);
        QCOMPARE(r.json()["message"], "Injected fault (HTTP 503)");
        QCOMPARE(rest("POST", "topics", a, topic).status, 201L);
        QCOMPARE(rest("GET", "topics", a).json().size(), 1u); // the faulted insert stored nothing
        // Faulted requests are counted as well: two inserts and one read make 2 and 1, and the
        // call without a method adds them up to 3 for the whole prefix.
        QCOMPARE(localbase_admin::request_count("/rest/v1/topics", "POST"), 2);
        QCOMPARE(localbase_admin::request_count("/rest/v1/topics", "GET"), 1);
        QCOMPARE(localbase_admin::request_count("/rest/v1/"), 3);

        localbase_admin::Fault malformed;
        malformed.path_prefix = "/rest/v1/";
        malformed.status = 200;
        malformed.count = 0; // until cleared
        // A 200 with a body that is cut short, for testing how a client copes with an answer it
        // cannot parse.
        malformed.body = "{\"truncated";
        QVERIFY(localbase_admin::inject_fault(malformed));
        // Asked twice, because a fault with a count of 0 must go on answering after its first use.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(rest("GET", "topics", a).body, std::string("{\"truncated"));
        QVERIFY(localbase_admin::clear_faults());
        QCOMPARE(rest("GET", "topics", a).status, 200L);

        QVERIFY(localbase_admin::reset_request_counts());
        QCOMPARE(localbase_admin::request_count("/rest/v1/"), 0);
    }

    void faultAnswer_toARequestWithABody_endsItsKeptConnection()
    {
        // The app's HTTP layer keeps connections: the faulted insert's body, left unread,
        // must not be read as the next request on the same connection.
        QVERIFY(localbase_admin::inject_fault("/rest/v1/topics", "POST", 503, 1));
        const QByteArray bearer = "Bearer " + QByteArray::fromStdString(m_owner.access);
        http::Request insert;
        insert.method = "POST";
        insert.url = q(m_url + "/rest/v1/topics");
        insert.headers = {{"apikey", QByteArray::fromStdString(m_key)},
                          {"Authorization", bearer},
                          {"Content-Type", "application/json"}};
        // A name of 4000 characters gives the faulted request a body large enough to matter if it
        // were left behind on the connection.
        insert.body =
            QByteArray::fromStdString(json({{"user_id", m_owner.id}, {"name", std::string(4000, 'x')}}).dump());
        const http::Response faulted = http::send(insert);
        QCOMPARE(faulted.status, 503);
        // The server announces that it closes the connection, which tells the client's HTTP layer
        // to open a new one for its next request.
        QCOMPARE(faulted.header("connection"), QByteArray("close"));

        // Copies the insert to keep its headers, then removes the body and changes method and
        // address. It goes through the same http::send(), which would reuse a connection that was
        // still open.
        http::Request read = insert;
        read.method = "GET";
        read.body.clear();
        read.url = q(m_url + "/rest/v1/topics?select=id&id=eq." + std::to_string(m_topic));
        const http::Response next = http::send(read);
        QCOMPARE(next.status, 200);
        // One row, the owner's topic, shows that the answer belongs to this request and that
        // nothing of the earlier body was mixed in.
        QCOMPARE(json::parse(next.body.toStdString()).size(), 1u);
    }

    void stall_holdsOnlyTheStalledRequest()
    {
        QVERIFY(localbase_admin::inject_stall("/rest/v1/topics", "GET", 8000, 1));
        Request stalled{"GET", "/rest/v1/topics", "", {"apikey: " + m_key, "Authorization: Bearer " + m_owner.access}};
        // The client gives up after 300 ms while the server holds the request for 8000, so the
        // status is 0, meaning no answer.
        stalled.timeout_ms = 300;
        QCOMPARE(send_request(m_url, stalled).status, 0L); // the client gave up waiting
        // The server still serves everyone else (and the same path, the fault being used up)
        // while that request is held.
        Request next = stalled;
        // 4000 ms is less than what remains of the stall. If the held request blocked the server,
        // this one would time out with status 0 instead of getting its 200.
        next.timeout_ms = 4000;
        QCOMPARE(send_request(m_url, next).status, 200L);
        QCOMPARE(call("GET", "/auth/v1/user", m_owner.access).status, 200L);

        // Stalls are bounded.
        localbase_admin::Fault endless;
        endless.path_prefix = "/rest/v1/topics";
        endless.stall_ms = 3600 * 1000;
        // A stall of an hour must be turned down when it is set, so inject_fault() reports false
        // and the fault does not take hold.
        QVERIFY(!localbase_admin::inject_fault(endless));
    }
};

TW_TEST_MAIN(TestLocalbase)
#include "tst_localbase.moc"
