// The local backend's realtime channel, driven over real websockets against the fixture's
// server: each account hears the changes of its own rows in every table the app shows and
// nothing of another account's but the key of a deleted row; bindings take only their
// events and rows; the channel answers joins, tokens and mistakes as the hosted service
// does; hundreds of subscribers are held off the HTTP workers; and a subscriber that stops
// reading is let go.
#include "cleanup_on_exit.h"
#include "localbase_admin.h"
#include "raw_http.h"
#include "rest_client.h"
#include "testsupport.h"
#include "ws_client.h"

#include <QtTest/QtTest>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using nlohmann::json;
using ws_client::Connection;

// Exercises a running server from both sides: rows are written over its REST interface, and the
// events they cause are read from websocket connections and compared with what the writes
// returned. Qt Test calls initTestCase first, which finds the URL, key and port and signs up the
// two accounts the tests share. A test of changes opens a connection, joins a channel with
// bindings, writes as an account and waits for a matching message. Connections keep what they have
// seen, so a test can wait for its last expected event and then check all that came before.
// Declaring these types to Qt lets them be data columns.
Q_DECLARE_METATYPE(json)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A signed-up user with a topic and an item in that topic. The order of the first two fields
// matters, since sign_up fills them by position.
struct Account
{
    std::string id;
    std::string access;
    // Both ids stay 0 when the sign-up is refused, which initTestCase takes as failure.
    long long topic = 0;
    long long item = 0;
};

// Every table the app shows, with a row to add and a change to make.
const std::vector<std::string> APP_TABLES = {"users",
                                             "topics",
                                             "roadmap_items",
                                             "daily_schedules",
                                             "reminder_settings",
                                             "progress",
                                             "comprehension_tasks",
                                             "sync_history",
                                             "dismissed_tips"};

// One binding per table, all for the same event in the public schema. With {"topics"} and "INSERT"
// the result is [{"event":"INSERT","schema":"public","table":"topics"}]; the default "*" asks for
// every kind of change.
json bindings_for(const std::vector<std::string> &tables, const std::string &event = "*")
{
    // Starting from an array makes an empty list of tables come out as [] and not as null.
    json bindings = json::array();
    for (const auto &t : tables)
        bindings.push_back({{"event", event}, {"schema", "public"}, {"table", t}});
    return bindings;
}

bool is_change(const json &m, const std::string &table, const std::string &type)
{
    // The event name has to be tested first: replies and system messages need not have
    // payload.data, and reading a missing key of a const json is undefined.
    return m.value("event", "") == "postgres_changes" && m["payload"]["data"].value("table", "") == table &&
           m["payload"]["data"].value("type", "") == type;
}

// `row` with "$user", "$topic" and "$item" put in for the account's own.
json fill_in(const json &row, const Account &who)
{
    // The same row serves both accounts, so a copy is changed. Only whole top-level values are
    // replaced, and ids go in as numbers: for a topic id of 7,
    // {"topic_id":"$topic","title":"Step"} becomes {"topic_id":7,"title":"Step"}.
    json out = row;
    for (auto &[name, value] : out.items()) {
        if (value == "$user")
            value = who.id;
        else if (value == "$topic")
            value = who.topic;
        else if (value == "$item")
            value = who.item;
    }
    return out;
}

} // namespace

class TestLocalbaseRealtime final : public QObject
{
    Q_OBJECT

private:
    std::string m_url;
    std::string m_key;
    int m_port = 0;
    // The owner is the one whose subscriptions are tested; the other account makes the changes
    // that must not reach them.
    Account m_owner;
    Account m_other;

    // Sends one request to the data API as the account that `token` belongs to. The Prefer header
    // makes a write answer with the stored rows, which insert and the update checks rely on. A
    // null body is sent as no text at all. The status is left for the caller to check.
    Reply rest(const std::string &method, const std::string &path, const std::string &token, const json &body = nullptr)
    {
        return send_request(m_url, {method,
                                    "/rest/v1/" + path,
                                    body.is_null() ? std::string() : body.dump(),
                                    {"apikey: " + m_key, "Authorization: Bearer " + token,
                                     "Content-Type: application/json", "Prefer: return=representation"}});
    }

    // Gives back the row as the database stored it, with the ids and defaults it filled in, taken
    // from the front of the answered array. Anything but a 201 gives a null json, after a warning
    // with the server's answer, so callers can test is_null().
    json insert(const Account &who, const std::string &table, const json &row)
    {
        const Reply r = rest("POST", table, who.access, row);
        if (r.status != 201)
            qWarning("insert into %s answered %ld: %s", table.c_str(), r.status, r.body.c_str());
        return r.status == 201 ? r.json()[0] : json();
    }

    Account sign_up(const std::string &name)
    {
        // The counter keeps two addresses apart when accounts of the same name are made within one
        // millisecond; the time keeps them apart from those of earlier runs on the same database.
        static std::atomic<int> n{0};
        const std::string email =
            name + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "_" + std::to_string(++n) + "@example.test";
        const Reply r = send_request(m_url, {"POST",
                                             "/auth/v1/signup",
                                             json({{"email", email}, {"password", "secret-pass"}}).dump(),
                                             {"apikey: " + m_key, "Content-Type: application/json"}});
        if (r.status != 200)
            return {};
        // Only the id and the token are set here; the topic and item ids keep their 0 until the
        // inserts below, which already need the token.
        Account a{r.json()["user"]["id"], r.json()["access_token"]};
        // The topic has to come before the item, whose topic_id refers to it.
        a.topic = insert(a, "topics", {{"name", name + "'s topic"}}).value("id", 0LL);
        a.item = insert(a, "roadmap_items", {{"topic_id", a.topic}, {"title", "First"}}).value("id", 0LL);
        return a;
    }

    // Signs claims of the test's choosing, so that a token can be past its time already or run out
    // a second from now, which an ordinary sign-up does not offer.
    std::string token_with(const json &claims)
    {
        return localbase_admin::sign_token(QString::fromStdString(claims.dump())).toStdString();
    }

    // A subscriber of the owner's changes in every app table.
    std::unique_ptr<Connection> subscribe_owner(const std::string &topic = "realtime:owner")
    {
        // Gives nothing when the connection or the join fails, so callers must check the pointer
        // before use. The subscription lasts as long as the returned connection is held.
        auto c = Connection::open_realtime(m_port, m_key);
        if (!c)
            return nullptr;
        const auto reply = c->join(topic, bindings_for(APP_TABLES), m_owner.access);
        if (!reply || reply->at("payload").value("status", "") != "ok")
            return nullptr;
        return c;
    }

    // A server of this test's own on the fixture's database, with `extra` arguments; ended
    // with the test. Its port, or 0.
    int start_own_server(QProcess &process, const QStringList &extra)
    {
        // The fixture's server is asked for nothing: its database is read off its command line
        // through the pid file. With the same database and the same secret file, tokens issued by
        // the fixture's server are good on this one too.
        const QString data = QFileInfo(qEnvironmentVariable("TW_LOCALBASE_ENV")).path();
        QFile pid_file(data + "/server.pid");
        QFile cmdline;
        // If the pid file cannot be opened, `cmdline` is left without a name and its open below
        // fails, so one check covers both cases.
        if (pid_file.open(QIODevice::ReadOnly))
            cmdline.setFileName(QStringLiteral("/proc/%1/cmdline").arg(pid_file.readAll().trimmed().toLongLong()));
        if (!cmdline.open(QIODevice::ReadOnly))
            return 0;
        // The arguments in /proc are separated by NUL bytes, so a connection string with spaces in
        // it stays in one piece.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        const auto db = args.indexOf("--db");
        // Covers both a missing --db and one that is the last argument with no value after it.
        if (db < 0 || db + 1 >= args.size())
            return 0;
        const QString port_file = testsupport::home_dir() + "/own.port";
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        testsupport::end_with_test(process);
        process.start(qEnvironmentVariable("TW_BINARY_DIR") + "/backend/localbase/localbase",
                      QStringList{"--db", QString::fromLocal8Bit(args[db + 1]), "--jwt-secret-file",
                                  data + "/jwt_secret", "--port-file", port_file} +
                          extra);
        // 400 turns with a wait of 50 ms give the server about 20 seconds, plus the time the
        // health requests take. A process that has already ended stops the loop early.
        for (int i = 0; i < 400 && process.state() != QProcess::NotRunning; ++i) {
            QFile file(port_file);
            if (file.open(QIODevice::ReadOnly)) {
                // A file that is still empty reads as 0 and is tried again. A port alone is not
                // enough either: only a 200 from /health shows that the server is serving on it.
                const int port = file.readAll().trimmed().toInt();
                if (port > 0 && send_request("http://127.0.0.1:" + std::to_string(port),
                                             {"GET", "/health", "", {"Connection: close"}, 2000})
                                        .status == 200)
                    return port;
            }
            // Unlike a plain sleep, this runs the event loop, through which QProcess learns that
            // the process has ended.
            QTest::qWait(50);
        }
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the localbase fixture did not run");
        m_url = testsupport::localbase_url().toStdString();
        m_key = testsupport::localbase_key().toStdString();
        m_port = std::stoi(m_url.substr(m_url.rfind(':') + 1));
        m_owner = sign_up("owner");
        m_other = sign_up("other");
        // The item is the last thing sign_up makes, so its id stands for the steps before it as
        // well.
        QVERIFY(m_owner.item > 0 && m_other.item > 0);
    }

    // Each line gives a table, a row to insert, a change to patch into it, and the columns of its
    // key. The change has to differ from the row, so that the update has something to show.
    void otherAccountsChanges_neverArrive_andItsDeletesCarryOnlyTheKey_data()
    {
        QTest::addColumn<std::string>("table");
        QTest::addColumn<json>("row");
        QTest::addColumn<json>("change");
        QTest::addColumn<std::vector<std::string>>("key");
        // Most tables are keyed by `id`, so only a table with another key needs to name its
        // columns.
        const auto add = [](const std::string &table, const json &row, const json &change,
                            std::vector<std::string> key = {"id"}) {
            QTest::newRow(table.c_str()) << table << row << change << key;
        };
        add("users", {{"id", "$user"}, {"email", "someone@example.test"}, {"name", "Ann"}}, {{"name", "Bea"}});
        add("topics", {{"name", "Live"}}, {{"name", "Renamed"}});
        add("roadmap_items", {{"topic_id", "$topic"}, {"title", "Step"}}, {{"is_done", true}});
        add("daily_schedules", {{"topic_id", "$topic"}, {"minutes_per_day", 20}}, {{"minutes_per_day", 25}});
        add("reminder_settings", {{"count", 3}}, {{"count", 4}});
        add("progress", {{"item_id", "$item"}, {"date_read", "2027-01-02"}}, {{"date_read", "2027-01-03"}});
        add("comprehension_tasks", {{"item_id", "$item"}, {"body", "Why?"}}, {{"body", "How?"}});
        add("sync_history", {{"device", "Desktop"}}, {{"device", "Laptop"}});
        // This table is keyed by two columns. The user_id is not part of the row sent; it is read
        // from the stored row that the insert returns.
        add("dismissed_tips", {{"tip_id", "live-tip"}}, {{"created_at", "2027-01-01T00:00:00+00:00"}},
            {"user_id", "tip_id"});
    }

    void otherAccountsChanges_neverArrive_andItsDeletesCarryOnlyTheKey()
    {
        QFETCH(std::string, table);
        QFETCH(json, row);
        QFETCH(json, change);
        QFETCH(std::vector<std::string>, key);
        // Subscribed before anything is written, so every change below falls within the
        // subscription.
        auto owner = subscribe_owner();
        QVERIFY(owner);

        // Changes are told in the order they were made, and each row is read when its
        // change is told: the other account's row is added and changed first and still
        // there while the owner's changes are heard, so anything of it would come first.
        const auto key_of = [&](const json &stored) {
            // Cuts a stored row down to its key columns. The result is compared with old_record as
            // a whole, so one column too many in the event fails the test just as a wrong value
            // does.
            json k = json::object();
            for (const auto &column : key)
                k[column] = stored.value(column, json());
            return k;
        };
        // Turns the key into a query for exactly that row: {"id":12} gives "id=eq.12", and a key
        // of two columns gives two conditions joined by "&".
        const auto filter_of = [&](const json &stored) {
            std::string filter;
            const json k = key_of(stored);
            // Strings are taken out with get, because dump would put JSON quotes around them;
            // numbers go through dump.
            for (const auto &[column, value] : k.items())
                filter += (filter.empty() ? "" : "&") + column + "=eq." +
                          percent_encode(value.is_string() ? value.get<std::string>() : value.dump());
            return filter;
        };
        // Waits for the owner's connection to be told a change of this kind to the row with key
        // `k`. A delete has only old_record to go by, while an insert or update has the full row
        // in `record`, which is cut down to its key first.
        const auto heard = [&](const std::string &type, const json &k) {
            return owner
                ->wait_for([&](const json &m) {
                    if (!is_change(m, table, type))
                        return false;
                    const json &data = m["payload"]["data"];
                    return type == "DELETE" ? data["old_record"] == k : key_of(data["record"]) == k;
                })
                .has_value();
        };
        const json theirs = insert(m_other, table, fill_in(row, m_other));
        QVERIFY(!theirs.is_null());
        QCOMPARE(rest("PATCH", table + "?" + filter_of(theirs), m_other.access, change).status, 200L);

        const json mine = insert(m_owner, table, fill_in(row, m_owner));
        QVERIFY(!mine.is_null());
        // The keys are taken while the rows exist; they are what the delete events are compared
        // with later.
        const json my_key = key_of(mine);
        const json their_key = key_of(theirs);
        QVERIFY(heard("INSERT", my_key));
        const Reply changed = rest("PATCH", table + "?" + filter_of(mine), m_owner.access, change);
        QCOMPARE(changed.status, 200L);
        QVERIFY(heard("UPDATE", my_key));
        // The other account's row is deleted first. Once the owner's own delete is heard, the
        // other one must have been told already, so the lists below are complete without waiting
        // for silence.
        QCOMPARE(rest("DELETE", table + "?" + filter_of(theirs), m_other.access).status, 200L);
        QCOMPARE(rest("DELETE", table + "?" + filter_of(mine), m_owner.access).status, 200L);
        QVERIFY(heard("DELETE", my_key));

        std::vector<json> inserted, updated, deleted;
        // Goes through all that the connection was told about this table, not only what was waited
        // for; a row of the other account would turn up here.
        for (const json &m : owner->seen) {
            if (m.value("event", "") != "postgres_changes" || m["payload"]["data"].value("table", "") != table)
                continue;
            const json &data = m["payload"]["data"];
            (data["type"] == "INSERT" ? inserted : data["type"] == "UPDATE" ? updated : deleted).push_back(data);
        }
        // Both accounts inserted and updated a row, so a count of two would mean that the other
        // account's change had come through.
        QCOMPARE(inserted.size(), 1u);
        QCOMPARE(updated.size(), 1u);
        // The event has to carry the row exactly as the REST answer gave it, with the same columns
        // and the same form of each value.
        QCOMPARE(inserted[0]["record"], mine);
        QCOMPARE(updated[0]["record"], changed.json()[0]);
        QCOMPARE(updated[0]["old_record"], my_key);
        // The other account's delete is told, with its key and nothing else of the row.
        QCOMPARE(deleted.size(), 2u);
        // Deletes are listed in the order they were made, the other account's first.
        QCOMPARE(deleted[0]["old_record"], their_key);
        QVERIFY(!deleted[0].contains("record"));
        QCOMPARE(deleted[1]["old_record"], my_key);
        QCOMPARE(deleted[0]["schema"], "public");
        QVERIFY(deleted[0]["commit_timestamp"].is_string());
        QVERIFY(deleted[0]["columns"].is_array() && !deleted[0]["columns"].empty());
    }

    void bindings_takeOnlyTheirEventsAndRows()
    {
        auto c = Connection::open_realtime(m_port, m_key);
        QVERIFY(c);
        // Made before the join, so that only the writes further down can cause events.
        const long long second_topic = insert(m_owner, "topics", {{"name", "Second"}}).value("id", 0LL);
        const std::string filter = "topic_id=eq." + std::to_string(m_owner.topic);
        // The first binding is narrowed by event and by row, the second by event alone. Of the
        // four writes below, two should be heard: the item inserted into the owner's first topic
        // and the renamed topic.
        const json bindings = {
            {{"event", "INSERT"}, {"schema", "public"}, {"table", "roadmap_items"}, {"filter", filter}},
            {{"event", "UPDATE"}, {"schema", "public"}, {"table", "topics"}}};
        const auto reply = c->join("realtime:filtered", bindings, m_owner.access);
        QVERIFY(reply);
        QCOMPARE(reply->at("payload").value("status", ""), "ok");
        // The bindings come back as they were asked for, each with the id its events carry.
        const json answered = reply->at("payload")["response"]["postgres_changes"];
        QCOMPARE(answered.size(), 2u);
        QCOMPARE(answered[0]["filter"], filter);
        QVERIFY(!answered[1].contains("filter"));
        // Compared with the event's whole list of ids, so an event that named the other binding
        // too would not pass.
        const json item_ids = {answered[0]["id"]};
        const json topic_ids = {answered[1]["id"]};

        // Fits the table and the event of the first binding but not its filter.
        const json elsewhere = insert(m_owner, "roadmap_items", {{"topic_id", second_topic}, {"title", "Elsewhere"}});
        const json here = insert(m_owner, "roadmap_items", {{"topic_id", m_owner.topic}, {"title", "Here"}});
        // The row fits the filter, but this is an update and the binding takes inserts only.
        QCOMPARE(rest("PATCH", "roadmap_items?id=eq." + std::to_string(here["id"].get<long long>()), m_owner.access,
                      {{"title", "Changed"}})
                     .status,
                 200L);
        // The last write is one that must be heard. Since changes are told in order, its arrival
        // shows that the earlier ones have been told or held back by then.
        QCOMPARE(
            rest("PATCH", "topics?id=eq." + std::to_string(second_topic), m_owner.access, {{"name", "Last"}}).status,
            200L);
        QVERIFY(c->wait_for([](const json &m) { return is_change(m, "topics", "UPDATE"); }));

        std::vector<json> changes;
        for (const json &m : c->seen)
            if (m.value("event", "") == "postgres_changes")
                changes.push_back(m["payload"]);
        QCOMPARE(changes.size(), 2u);
        QCOMPARE(changes[0]["data"]["record"]["id"], here["id"]);
        QCOMPARE(changes[0]["ids"], item_ids);
        QCOMPARE(changes[1]["data"]["record"]["name"], "Last");
        QCOMPARE(changes[1]["ids"], topic_ids);
        // Shows that the insert itself worked; otherwise its missing event would say nothing about
        // the filter.
        QVERIFY(elsewhere.contains("id"));
    }

    // A row pushes one or more messages on one topic and names the event that must answer the last
    // of them. Rows that expect phx_reply push a single message, so the first reply seen is the
    // one meant.
    void channel_answersAsTheHostedService_data()
    {
        QTest::addColumn<json>("pushes"); // [topic, event, payload]; "$owner" / "$expired" / "$forged" tokens
        QTest::addColumn<std::string>("event");
        QTest::addColumn<json>("payload"); // what the answer's payload holds (a subset)
        const auto row = [](const char *name, json pushes, std::string event, json payload) {
            QTest::newRow(name) << pushes << event << payload;
        };
        // Needs no join, as the phoenix topic belongs to the connection itself. The explicit
        // json::array keeps a lone push as a list holding one push.
        row("heartbeat", json::array({{"phoenix", "heartbeat", json::object()}}), "phx_reply",
            {{"status", "ok"}, {"response", json::object()}});
        row("push to a channel not joined", json::array({{"realtime:none", "access_token", {{"access_token", "x"}}}}),
            "phx_reply", {{"status", "error"}, {"response", {{"reason", "unmatched topic"}}}});
        row("join with an expired token",
            json::array({{"realtime:a", "phx_join", {{"config", json::object()}, {"access_token", "$expired"}}}}),
            "phx_reply", {{"status", "error"}});
        row("join with a token signed by someone else",
            json::array({{"realtime:a", "phx_join", {{"config", json::object()}, {"access_token", "$forged"}}}}),
            "phx_reply", {{"status", "error"}});
        row("join of a topic outside realtime:",
            json::array({{"elsewhere", "phx_join", {{"config", json::object()}, {"access_token", "$owner"}}}}),
            "phx_reply", {{"status", "error"}});
        // The refusal is expected in a system message, not in the reply to the join, and names the
        // channel without its "realtime:" prefix.
        row("a table that is not published",
            json::array({{"realtime:a",
                          "phx_join",
                          {{"config", {{"postgres_changes", bindings_for({"schema_migrations"})}}},
                           {"access_token", "$owner"}}}}),
            "system", {{"extension", "postgres_changes"}, {"status", "error"}, {"channel", "a"}});
        row("subscribed",
            json::array({{"realtime:a",
                          "phx_join",
                          {{"config", {{"postgres_changes", bindings_for({"topics"})}}}, {"access_token", "$owner"}}}}),
            "system", {{"extension", "postgres_changes"}, {"status", "ok"}, {"message", "Subscribed to PostgreSQL"}});
        // The join is good and only the token pushed after it has expired, so the close must come
        // from the renewal.
        row("a renewed token that is no good ends the channel",
            json::array({{"realtime:a",
                          "phx_join",
                          {{"config", {{"postgres_changes", bindings_for({"topics"})}}}, {"access_token", "$owner"}}},
                         {"realtime:a", "access_token", {{"access_token", "$expired"}}}}),
            "phx_close", json::object());
        // Nothing is pushed after the join: the server has to end the channel by itself when the
        // token's second is over.
        row("a token that runs out ends the channel",
            json::array({{"realtime:a",
                          "phx_join",
                          {{"config", {{"postgres_changes", bindings_for({"topics"})}}}, {"access_token", "$brief"}}}}),
            "phx_close", json::object());
        row("leave",
            json::array({{"realtime:a", "phx_join", {{"config", json::object()}, {"access_token", "$owner"}}},
                         {"realtime:a", "phx_leave", json::object()}}),
            "phx_close", json::object());
    }

    void channel_answersAsTheHostedService()
    {
        QFETCH(json, pushes);
        QFETCH(std::string, event);
        QFETCH(json, payload);
        // The tokens are made anew for each row, since their times count from now: $expired ended
        // 30 seconds ago and $brief ends in one second.
        const long long now = QDateTime::currentSecsSinceEpoch();
        const std::map<std::string, std::string> tokens = {
            {"$owner", m_owner.access},
            {"$expired", token_with({{"sub", m_owner.id}, {"role", "authenticated"}, {"exp", now - 30}})},
            {"$brief", token_with({{"sub", m_owner.id}, {"role", "authenticated"}, {"exp", now + 1}})},
            {"$forged", "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIiwiZXhwIjo0MTAyNDQ0ODAwfQ.c2lnbmVk"}};
        auto c = Connection::open_realtime(m_port, m_key);
        QVERIFY(c);
        // Each push is a copy, so the placeholder can be replaced in it. A token that is not in
        // the map, such as the "x" above, is sent as it stands.
        for (json push : pushes) {
            if (push[2].contains("access_token") && tokens.count(push[2]["access_token"]))
                push[2]["access_token"] = tokens.at(push[2]["access_token"]);
            c->push(push[0], push[1], push[2]);
        }
        const std::string topic = pushes.back()[0];
        // Passes over other messages on the way, such as the reply to the join that comes before a
        // system message.
        const auto answer = c->wait_for([&](const json &m) { return m.value("event", "") == event; });
        QVERIFY2(answer, event.c_str());
        QCOMPARE(answer->at("topic"), topic);
        // Only the members named in the row are checked; the answer may hold more. Comparing them
        // as text makes a failure show both values.
        for (const auto &[name, value] : payload.items())
            QCOMPARE(answer->at("payload")[name].dump(), value.dump());
        // The wording of a refusal is left open here, but there has to be one.
        if (event == "phx_reply" && payload["status"] == "error")
            QVERIFY(answer->at("payload")["response"].value("reason", "") != "");
    }

    void handshake_isRefusedWithTheReason_data()
    {
        QTest::addColumn<std::string>("target");
        QTest::addColumn<std::string>("headers");
        QTest::addColumn<int>("status");
        // Connection is given as a list, so the server must find Upgrade among its entries and not
        // compare the whole header.
        const std::string upgrade = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n";
        const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
        // The key missing here is the apikey in the URL; the Sec-WebSocket-Key header is sent.
        QTest::newRow("no key") << std::string("/realtime/v1/websocket?vsn=1.0.0")
                                << upgrade + key + "Sec-WebSocket-Version: 13\r\n"
                                << 401;
        QTest::newRow("a key not ours") << std::string("/realtime/v1/websocket?apikey=abc.def.ghi")
                                        << upgrade + key + "Sec-WebSocket-Version: 13\r\n"
                                        << 401;
        // The apikey is good in this row, so the refusal can only come from the missing upgrade
        // headers.
        QTest::newRow("no upgrade") << std::string("/realtime/v1/websocket?apikey=$key") << std::string() << 400;
        QTest::newRow("old version") << std::string("/realtime/v1/websocket?apikey=$key")
                                     << upgrade + key + "Sec-WebSocket-Version: 8\r\n"
                                     << 426;
        QTest::newRow("binary serializer") << std::string("/realtime/v1/websocket?apikey=$key&vsn=2.0.0")
                                           << upgrade + key + "Sec-WebSocket-Version: 13\r\n"
                                           << 400;
        // The one row that must succeed. Its headers go unused, because the websocket client sends
        // its own.
        QTest::newRow("accepted") << std::string("/realtime/v1/websocket?apikey=$key&vsn=1.0.0")
                                  << upgrade + key + "Sec-WebSocket-Version: 13\r\n"
                                  << 101;
    }

    void handshake_isRefusedWithTheReason()
    {
        QFETCH(std::string, target);
        QFETCH(std::string, headers);
        QFETCH(int, status);
        if (const auto at = target.find("$key"); at != std::string::npos)
            target.replace(at, 4, m_key);
        if (status == 101) {
            // The accept value for the key sent is checked by the client.
            QVERIFY(Connection::open(m_port, target));
            return;
        }
        // Refusals are read over a plain socket, to get at the body of the HTTP answer as well as
        // its status.
        const int fd = raw_http::connect_to(m_port);
        QVERIFY(fd >= 0);
        const auto close_fd = qScopeGuard([fd] { ::close(fd); });
        // Each header line already ends in CRLF, so the final one makes the blank line that ends
        // the request, also when `headers` is empty.
        QVERIFY(raw_http::send_all(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n"));
        const raw_http::Reply reply = raw_http::read_answer(fd, 5000);
        QCOMPARE(reply.status, status);
        // With exceptions turned off, a body that is not JSON gives a discarded value that
        // contains nothing, so the check fails instead of throwing.
        QVERIFY(json::parse(reply.text.substr(reply.text.find("\r\n\r\n") + 4), nullptr, false).contains("message"));
    }

    void frames_areAnsweredByTheProtocol()
    {
        auto c = Connection::open_realtime(m_port, m_key);
        QVERIFY(c);
        // A ping is answered with its payload.
        QVERIFY(c->send_frame(9, "are you there"));
        // The very next frame has to be the pong, opcode 10, since nothing else was asked for on
        // this connection.
        const auto pong = c->read_frame(5000);
        QVERIFY(pong);
        QCOMPARE(pong->opcode, 10);
        QCOMPARE(pong->payload, std::string("are you there"));
        // A message in three fragments, a ping between them, is one message.
        const std::string heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"f1"})";
        // The text is cut into bytes 0 to 9, 10 to 29 and the rest. Only the first piece carries
        // the text opcode, the others are continuations with opcode 0, and only the last has fin
        // set. A reply with ref f1 shows that they were joined in order.
        QVERIFY(c->send_frame(1, heartbeat.substr(0, 10), false));
        QVERIFY(c->send_frame(9, "between"));
        QVERIFY(c->send_frame(0, heartbeat.substr(10, 20), false));
        QVERIFY(c->send_frame(0, heartbeat.substr(30), true));
        QVERIFY(c->reply_to("f1"));
        // Lengths in two and in eight bytes.
        for (const std::size_t pad : {std::size_t(300), std::size_t(200000)}) {
            // A payload over 125 bytes needs the two-byte length and one over 65,535 the
            // eight-byte length. Both sizes stay below the 1 MiB at which a message is refused.
            const json big = {{"topic", "phoenix"},
                              {"event", "heartbeat"},
                              {"payload", {{"pad", std::string(pad, 'p')}}},
                              {"ref", "big" + std::to_string(pad)}};
            QVERIFY(c->send_frame(1, big.dump()));
            QVERIFY2(c->reply_to("big" + std::to_string(pad)), std::to_string(pad).c_str());
        }
    }

    // The heartbeat used in several rows is a good message in itself, so only the way it is framed
    // can be the reason for the close.
    void brokenFrames_closeTheConnectionWithTheirCode_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<std::string>("payload");
        QTest::addColumn<bool>("fin");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<int>("code");
        const std::string heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})";
        // The protocol requires a client to mask every frame it sends.
        QTest::newRow("not masked") << 1 << heartbeat << true << false << 1002;
        QTest::newRow("a continuation without a message") << 0 << heartbeat << true << true << 1002;
        QTest::newRow("a ping in fragments") << 9 << std::string("x") << false << true << 1002;
        QTest::newRow("binary") << 2 << heartbeat << true << true << 1003;
        QTest::newRow("not JSON") << 1 << std::string("hello") << true << true << 1007;
        // One byte past 1,048,576. Blanks are not valid JSON either, so getting 1009 and not 1007
        // shows that the size is judged before the text.
        QTest::newRow("over 1 MiB") << 1 << std::string(1024 * 1024 + 1, ' ') << true << true << 1009;
    }

    void brokenFrames_closeTheConnectionWithTheirCode()
    {
        QFETCH(int, opcode);
        QFETCH(std::string, payload);
        QFETCH(bool, fin);
        QFETCH(bool, masked);
        QFETCH(int, code);
        auto c = Connection::open_realtime(m_port, m_key);
        QVERIFY(c);
        // The server may close before all of a large frame is sent.
        c->send_frame(opcode, payload, fin, masked);
        std::optional<ws_client::Frame> close;
        // Skips whatever the server sent before its close frame. When none comes, the loop ends
        // with an empty `close`, which the next check reports.
        while ((close = c->read_frame(5000)) && close->opcode != 8) {
        }
        QVERIFY(close);
        QVERIFY(close->payload.size() >= 2);
        // The code is the first two bytes of the payload, high byte first: 3 and 234 give 3 * 256
        // + 234 = 1002. The casts keep a byte above 127 from turning negative where char is
        // signed.
        QCOMPARE((static_cast<unsigned char>(close->payload[0]) << 8) | static_cast<unsigned char>(close->payload[1]),
                 code);
        QVERIFY(c->closed_within(10000));
    }

    void testHooks_cutEveryConnection_andRefuseHandshakes()
    {
        auto first = subscribe_owner("realtime:first");
        auto second = subscribe_owner("realtime:second");
        QVERIFY(first && second);
        const Reply cut =
            send_request(m_url, {"POST",
                                 "/__test/realtime/cut",
                                 "{}",
                                 {"Authorization: Bearer " + testsupport::localbase_admin_token().toStdString(),
                                  "Content-Type: application/json"}});
        QCOMPARE(cut.status, 200L);
        // At least the two opened here; other connections to the fixture's server would be counted
        // too.
        QVERIFY(cut.json()["cut"].get<int>() >= 2);
        for (auto *c : {first.get(), second.get()}) {
            // No close frame: the connection just ends.
            std::optional<ws_client::Frame> frame;
            // Reads off what was sent before the cut. The loop also ends when nothing comes for
            // five seconds, so the check after it is what proves that the connection is gone.
            while ((frame = c->read_frame(5000)))
                QVERIFY(frame->opcode != 8);
            QVERIFY(c->closed_within(1000));
        }
        // A fault on the endpoint refuses the next handshake with its status.
        QVERIFY(localbase_admin::inject_fault("/realtime/v1/websocket", "GET", 503));
        std::string refusal;
        QVERIFY(!Connection::open(m_port, "/realtime/v1/websocket?apikey=" + m_key + "&vsn=1.0.0", &refusal));
        QVERIFY2(refusal.find(" 503") != std::string::npos, refusal.c_str());
        // A new subscription works again, so the fault was used up by the one handshake it
        // refused.
        QVERIFY(subscribe_owner());
    }

    void twoHundredSubscribers_areHeld_whileTheDataApiAnswers()
    {
        // More subscribers than the server has HTTP workers: were they held by workers,
        // the requests below would wait for one.
        std::vector<std::unique_ptr<Connection>> subscribers;
        // Joins are sent without waiting for each answer, and the answers are collected
        // afterwards. Keeping the connections in the vector is what holds them open.
        for (int i = 0; i < 200; ++i) {
            auto c = Connection::open_realtime(m_port, m_key);
            QVERIFY2(c, std::to_string(i).c_str());
            c->push("realtime:many", "phx_join",
                    {{"config", {{"postgres_changes", bindings_for({"topics"}, "INSERT")}}},
                     {"access_token", m_owner.access}});
            subscribers.push_back(std::move(c));
        }
        // The system message tells that the subscription is in place, so the insert below cannot
        // come too early for any of them.
        for (auto &c : subscribers)
            QVERIFY(c->wait_for([](const json &m) { return m.value("event", "") == "system"; }));

        // Signing up also inserts a topic of the newcomer's, which these subscribers must not
        // hear. Their first topics insert therefore has to be the owner's "For all".
        const Account newcomer = sign_up("newcomer");
        QVERIFY(newcomer.item > 0);
        QCOMPARE(rest("GET", "topics?select=id", m_owner.access).status, 200L);
        const json added = insert(m_owner, "topics", {{"name", "For all"}});
        for (auto &c : subscribers) {
            const auto change = c->wait_for([](const json &m) { return is_change(m, "topics", "INSERT"); });
            QVERIFY(change);
            QCOMPARE(change->at("payload")["data"]["record"]["id"], added["id"]);
        }
    }

    void subscriberThatStopsReading_isDropped_whileOthersGetEveryChange()
    {
        QProcess process;
        // The limit is set to 1 MiB, so that a few thousand rows are enough to pass it.
        const int port = start_own_server(process, {"--realtime-buffer-bytes", "1048576"});
        // Declared after the process and before the connections: on return the connections close
        // first, then the server is ended, and only then is the QProcess destroyed.
        const auto stop = qScopeGuard([&process] {
            process.terminate();
            process.waitForFinished(5000);
        });
        QVERIFY(port > 0);
        // Both listen on the server started here, while the rows are written through the fixture's
        // server; the changes reach the listeners by way of the shared database.
        auto slow = Connection::open_realtime(port, m_key);
        auto reader = Connection::open_realtime(port, m_key);
        QVERIFY(slow && reader);
        const json bindings = bindings_for({"topics"}, "INSERT");
        QVERIFY(slow->join("realtime:slow", bindings, m_owner.access));
        QVERIFY(reader->join("realtime:reader", bindings, m_owner.access));
        QVERIFY(slow->wait_for([](const json &m) { return m.value("event", "") == "system"; }));

        // About 18 MB of changes: far beyond the limit and what the sockets' buffers hold.
        constexpr int BATCHES = 8;
        // 8 batches of 500 rows are 4,000 changes, with 4,096 characters of description in each.
        constexpr int ROWS = 500;
        std::atomic<bool> written{true};
        // Writing happens on a thread of its own so that the reader can read meanwhile. If it
        // started only after the last batch, it would fall behind like the slow one and be dropped
        // too.
        std::thread writer([&] {
            for (int b = 0; b < BATCHES; ++b) {
                json rows = json::array();
                for (int i = 0; i < ROWS; ++i)
                    rows.push_back({{"name", "bulk"}, {"description", std::string(4096, 'x')}});
                if (rest("POST", "topics", m_owner.access, rows).status != 201)
                    written = false;
            }
        });
        // Frames are only counted, not parsed, so that this reader keeps up however busy the machine is.
        int heard = 0;
        // Ends early when no frame comes for 30 seconds, so a lost change shows up as a low count
        // and not as a hang.
        while (heard < BATCHES * ROWS) {
            const auto frame = reader->read_frame(30000);
            if (!frame)
                break;
            if (frame->payload.find(R"("type":"INSERT")") != std::string::npos)
                ++heard;
        }
        // Has to come before the checks: a failed check returns from the function, and destroying
        // a thread that was not joined ends the whole program.
        writer.join();
        QVERIFY(written);
        QCOMPARE(heard, BATCHES * ROWS);

        // The one that did not read was let go: what it still gets ends with the connection.
        int slow_heard = 0;
        // Counts the changes that were already on their way when the server gave up on this
        // connection.
        while (slow->wait_for([](const json &m) { return is_change(m, "topics", "INSERT"); }, 5000))
            ++slow_heard;
        QVERIFY(slow_heard < BATCHES * ROWS);
        // The loop above also ends after mere silence, so this is what tells a dropped connection
        // from a quiet one.
        QVERIFY(slow->closed_within(5000));
    }
};

TW_TEST_MAIN(TestLocalbaseRealtime)
#include "tst_localbase_realtime.moc"
