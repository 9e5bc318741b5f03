// The client-keys migration and the conflict rules after it, on a backend of this test's
// own: applied over the earlier schema with data in it, and again, they keep every row;
// ids are the server's alone; and apply_changes, called through the data API as the
// signed-in user, applies a device's queued changes once however often they are sent,
// lets the later edit of a field win, keeps a topic's items at distinct positions, and
// answers for every change what became of it. The live-updates migration after them puts
// every table the app shows in the realtime publication, which the local backend's change
// triggers follow.
#include "cleanup_on_exit.h"
#include "rest_client.h"
#include "testsupport.h"

#include <QtTest/QtTest>

#include <optional>
#include <set>

using nlohmann::json;

namespace {

// The zero-padded number at the front makes plain string order the order of application. The tests
// compare these names both with file names and with the names stored in schema_migrations, so they
// carry no ".sql".
constexpr char CLIENT_KEYS[] = "0004_client_keys";
constexpr char CONFLICT_RULES[] = "0005_conflict_rules";
constexpr char LIVE_UPDATES[] = "0006_live_updates";
constexpr char REVIEW[] = "0007_review";
constexpr char USER_ROWS[] = "0008_user_rows";
constexpr char STUDY_SESSIONS[] = "0009_study_sessions";
constexpr char ANSWER_ATTEMPTS[] = "0010_answer_attempts";
constexpr char PSQL[] = "/usr/lib/postgresql/15/bin/psql";

// An unreadable file gives an empty string, the same as an empty file. The callers notice by what
// is then missing: no address and key in start(), no process id in psql().
QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The kernel keeps a process's arguments here with a NUL after each one, so the split also leaves
// an empty string at the end. A process that is gone gives an empty list.
QStringList process_args(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray &arg : file.readAll().split('\0'))
        args << QString::fromLocal8Bit(arg);
    return args;
}

// A client key in UUID form with n as its last twelve decimal digits: key(90) ends in
// 000000000090. The tests share one backend whose rows stay, so each test takes numbers no other
// uses. A reused number would be taken for a resend of the earlier change.
std::string key(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toStdString();
}

// The values of `before` as `after` holds them: what a migration must not change.
json columns_of(const json &after, const json &before)
{
    // Columns that only `after` has are dropped, so a migration may add some. With before {"a":1}
    // and after {"a":1,"b":2} the result is {"a":1}, equal to before. A column that was lost
    // becomes "<missing>" and so fails the comparison.
    json kept = json::object();
    for (const auto &[name, value] : before.items())
        kept[name] = after.contains(name) ? after[name] : json("<missing>");
    return kept;
}

} // namespace

// All tests run against one backend that initTestCase builds up in stages, and Qt Test calls the
// slots in the order they are declared. Some rely on that order: the first compares the rows
// stored during the set-up before others add to them, and the live-updates test expects the
// migrations to have been applied again by then. A new test should make its own step or topic if
// it deletes or reorders rows.
class TestMigrations final : public QObject
{
    Q_OBJECT

    struct Account
    {
        // The account's user id, as rows carry it in user_id.
        std::string id;
        // The bearer token that makes a request count as this user's.
        std::string access;
    };

    QString m_script;
    QString m_server;
    // The backend's data directory, kept across all starts. The script's env file and the server's
    // server.pid are read from it.
    QString m_data;
    // A private copy of the schema directory. Migrations are copied into it in steps, so the next
    // start finds just those that are due.
    QString m_schema;
    std::string m_url;
    std::string m_key;
    // Built from the script's destroy command for m_data. It is optional because the paths it
    // needs are known only once initTestCase has run.
    std::optional<testsupport::CleanupOnAnyExit> m_destroy;
    // Owns m_topic, m_item and the rows of the snapshot. m_other is the second account, which must
    // neither see nor change them.
    Account m_owner;
    Account m_other;
    std::map<std::string, json> m_before; // every table's rows before the migration
    // A topic and an item of m_owner that many tests use in common, so no test may delete them.
    long long m_topic = 0;
    long long m_item = 0;

    // Starts the backend over m_data with the migrations now in m_schema, and reads its address
    // and key from the env file. initTestCase calls it again after each batch of migrations, over
    // the same data.
    bool start()
    {
        QProcess process;
        // Puts the script's error output into the same stream, so the warning below shows it too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_script, {"start", "--data", m_data, "--test-mode", "--schema", m_schema, "--server", m_server});
        process.waitForFinished(120000);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qWarning("localbase.sh start: %s", process.readAll().constData());
            return false;
        }
        // Both prefixes are 13 characters long, so mid(13) is the value after the equals sign.
        // Other lines of the file are ignored.
        for (const QString &line : read_text(m_data + "/env").split('\n')) {
            if (line.startsWith("SUPABASE_URL="))
                m_url = line.mid(13).toStdString();
            else if (line.startsWith("SUPABASE_KEY="))
                m_key = line.mid(13).toStdString();
        }
        // Exit code 0 alone is not enough: on the first start this also catches an env file that
        // is missing or lacks one of the two values.
        return !m_url.empty() && !m_key.empty();
    }

    // psql as the cluster's owner, on the socket the server uses; standard output, or
    // nothing (and a warning) when it fails.
    std::optional<QString> psql(const QStringList &arguments)
    {
        // The socket is not configured here but read from the running server's own command line:
        // the pid file gives the process, and the argument after --db holds the connection string.
        // In "host=/tmp/s port=5433" the parts give /tmp/s and 5433.
        QString host;
        QString port;
        // Looked up on every call, so it follows whichever process the pid file names after a
        // restart. Without a readable pid file the list is empty and host and port stay empty.
        const QStringList args = process_args(read_text(m_data + "/server.pid").trimmed().toLongLong());
        const qsizetype at = args.indexOf("--db");
        for (const QString &part : at >= 0 && at + 1 < args.size() ? args[at + 1].split(' ') : QStringList()) {
            if (part.startsWith("host="))
                host = part.mid(5);
            else if (part.startsWith("port="))
                port = part.mid(5);
        }
        QProcess process;
        // -X keeps a personal psqlrc out, and -q with -tA leaves the bare value, so a count comes
        // back as "0" and nothing else. Without ON_ERROR_STOP a script run with -f would go on
        // after a failed statement and still exit with 0, and a broken migration would pass.
        process.start(PSQL, QStringList{"-X", "-q", "-tA", "-v", "ON_ERROR_STOP=1", "-h", host, "-p", port, "-U",
                                        "postgres", "-d", "postgres"} +
                                arguments);
        process.waitForFinished(60000);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qWarning("psql: %s", process.readAllStandardError().constData());
            return std::nullopt;
        }
        // Trimmed because psql ends its output with a newline, which would spoil the comparisons
        // with exact strings.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The data API's call of apply_changes, as the signed-in user.
    json apply_as(const Account &who, const json &changes)
    {
        // The answer is an array with one outcome per change that was tried, in the order sent. A
        // refused change still arrives with status 200 and says so in its own outcome. Any other
        // status means the call as a whole failed, and gives a null json of size 0.
        const Reply r = rest("POST", "rpc/apply_changes", who.access, {{"changes", changes}});
        if (r.status != 200)
            qWarning("apply_changes answered %ld: %s", r.status, r.body.c_str());
        return r.status == 200 ? r.json() : json();
    }

    // One request to the data API. The token decides whose rights apply; a test that wants no
    // signed-in user passes m_key. A null body is sent as an empty one, as for reads and deletes.
    Reply rest(const std::string &method, const std::string &path, const std::string &token, const json &body = nullptr)
    {
        // With return=representation a write answers with the rows it touched. The tests depend on
        // it: an empty array from a PATCH or DELETE means that no row was reached.
        return send_request(m_url, {method,
                                    "/rest/v1/" + path,
                                    body.is_null() ? std::string() : body.dump(),
                                    {"apikey: " + m_key, "Authorization: Bearer " + token,
                                     "Content-Type: application/json", "Prefer: return=representation"}});
    }

    // Stores one row as m_owner and gives it back as stored, with the id the server chose. The API
    // answers an insert with an array, hence the [0].
    json insert(const std::string &table, const json &row)
    {
        const Reply r = rest("POST", table, m_owner.access, row);
        if (r.status != 201)
            qWarning("insert into %s answered %ld: %s", table.c_str(), r.status, r.body.c_str());
        return r.status == 201 ? r.json()[0] : json();
    }

    Account sign_up(const std::string &name)
    {
        // The time in milliseconds makes the address a new one on each run.
        const std::string email = name + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@example.test";
        const Reply r = send_request(m_url, {"POST",
                                             "/auth/v1/signup",
                                             json({{"email", email}, {"password", "secret-pass"}}).dump(),
                                             {"apikey: " + m_key, "Content-Type: application/json"}});
        // An account with an empty id tells the caller that the sign-up failed; initTestCase
        // checks for it.
        if (r.status != 200)
            return {};
        return {r.json()["user"]["id"], r.json()["access_token"]};
    }

    // The whole stored row as m_owner reads it. Comparing two of these also catches a change in
    // columns a test does not name, such as the edit times.
    json item_now(long long id)
    {
        return rest("GET", "roadmap_items?id=eq." + std::to_string(id), m_owner.access).json()[0];
    }

private Q_SLOTS:
    // Builds the project in five starts: the schema before the client keys, then the client keys,
    // the conflict rules, everything up to the review migration, and the rest. Rows are stored
    // between the starts, so each later migration meets data written under the schema before it.
    void initTestCase()
    {
        m_script = testsupport::source_path("scripts/localbase.sh");
        m_server = qEnvironmentVariable("TW_BINARY_DIR") + "/backend/localbase/localbase";
        m_data = QDir::tempPath() + "/localbase";
        m_schema = QDir::tempPath() + "/schema";
        // A server that was not built fails here at once, rather than as an unclear error from the
        // script.
        QVERIFY(QFileInfo(m_server).isExecutable());
        // Set up before the first start, so the destroy command is already in place if any later
        // step fails.
        m_destroy.emplace(m_script, QStringList{"destroy", "--data", m_data});

        // A project as it was before the migration: every earlier one applied.
        QVERIFY(QDir().mkpath(m_schema + "/migrations"));
        QVERIFY(QFile::copy(testsupport::source_path("backend/localbase/bootstrap.sql"), m_schema + "/bootstrap.sql"));
        const QDir migrations(testsupport::source_path("backend/migrations"));
        for (const QString &name : migrations.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
            // "0003_x.sql" sorts before "0004_client_keys" and is copied. "0004_client_keys.sql"
            // is longer than the constant it starts with, so it sorts after it and stays out.
            if (name < QLatin1String(CLIENT_KEYS))
                QVERIFY(QFile::copy(migrations.filePath(name), m_schema + "/migrations/" + name));
        }
        QVERIFY(start());

        m_owner = sign_up("owner");
        m_other = sign_up("other");
        // Every later request needs both accounts, so an empty one stops the run here.
        QVERIFY(!m_owner.id.empty() && !m_other.id.empty());
        // One row goes into each of the eight tables of the snapshot. The topic comes first and
        // the item second, because the rows after them refer to their ids.
        m_topic = insert("topics", {{"user_id", m_owner.id}, {"name", "Before"}}).value("id", 0LL);
        m_item = insert("roadmap_items", {{"topic_id", m_topic}, {"title", "Stored before"}}).value("id", 0LL);
        QVERIFY(m_topic > 0 && m_item > 0);
        QVERIFY(!insert("daily_schedules", {{"topic_id", m_topic}, {"minutes_per_day", 40}}).is_null());
        QVERIFY(!insert("reminder_settings", {{"user_id", m_owner.id}, {"count", 3}}).is_null());
        QVERIFY(!insert("progress", {{"item_id", m_item}, {"date_read", "2027-01-02"}}).is_null());
        QVERIFY(!insert("comprehension_tasks", {{"item_id", m_item}, {"body", "Why?"}}).is_null());
        QVERIFY(!insert("dismissed_tips", {{"user_id", m_owner.id}, {"tip_id", "welcome"}}).is_null());
        QVERIFY(!insert("sync_history", {{"user_id", m_owner.id}, {"device", "Desktop"}}).is_null());
        // The snapshot is taken under the old schema, so its rows have no client_key column. The
        // first test tells old rows from keyed ones by just that.
        for (const char *table : {"topics", "roadmap_items", "daily_schedules", "reminder_settings", "progress",
                                  "comprehension_tasks", "dismissed_tips", "sync_history"})
            m_before[table] = rest("GET", std::string(table) + "?select=*", m_owner.access).json();

        // The next starts apply the new migrations, as for any project that takes them:
        // the conflict rules over the client keys with rows stored through them.
        QVERIFY(QFile::copy(migrations.filePath(QString::fromLatin1(CLIENT_KEYS) + ".sql"),
                            m_schema + "/migrations/" + CLIENT_KEYS + ".sql"));
        // The second start, over the same data directory: the client-keys migration now runs over
        // the rows stored above.
        QVERIFY(start());
        // A row stored through its key while the conflict rules are not there yet, so that their
        // migration has to cope with keyed rows as well.
        const json keyed = apply_as(m_owner, json::array({{{"op", "insert"},
                                                           {"table", "roadmap_items"},
                                                           {"key", key(90)},
                                                           {"row", {{"topic_id", m_topic}, {"title", "Keyed"}}}}}));
        QVERIFY(!keyed.empty() && keyed[0]["status"] == "ok");
        // Taken again so that the item "Keyed" is in the snapshot too. Its rows now have a
        // client_key column, so for this table the first test checks the values but skips the test
        // for an empty key.
        m_before["roadmap_items"] = rest("GET", "roadmap_items?select=*", m_owner.access).json();
        QVERIFY(QFile::copy(migrations.filePath(QString::fromLatin1(CONFLICT_RULES) + ".sql"),
                            m_schema + "/migrations/" + CONFLICT_RULES + ".sql"));
        QVERIFY(start());
        // Then every migration after them (live updates, review), as a project takes them.
        const auto take_migrations = [&](const QString &after, const QString &until) {
            // Copies the migrations strictly between the two names, or up to the last one if
            // `until` is empty. The ranges must not overlap: QFile::copy does not overwrite, so
            // copying a migration a second time fails.
            for (const QString &name : migrations.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
                if (name > after + QStringLiteral(".sql") && (until.isEmpty() || name < until))
                    QVERIFY(QFile::copy(migrations.filePath(name), m_schema + "/migrations/" + name));
            }
        };
        // The upper bound has no ".sql", so 0008_user_rows.sql sorts after it and stays out. This
        // call takes 0006_live_updates and 0007_review.
        take_migrations(QLatin1String(CONFLICT_RULES), QLatin1String(USER_ROWS));
        QVERIFY(start());
        // Before the user-rows migration a read naming the user is refused as one naming an
        // unknown column (what the app falls back on).
        const Reply unnamed = rest("GET", "progress?user_id=eq." + m_owner.id, m_owner.access);
        // 42703 is PostgreSQL's code for an undefined column. This is the one moment to test it:
        // the next start adds the column.
        QCOMPARE(unnamed.status, 400L);
        QCOMPARE(unnamed.json()["code"], "42703");
        take_migrations(QLatin1String(REVIEW), {}); // the user rows, then the study sessions
        QVERIFY(start());
    }

    void cleanupTestCase() { m_destroy.reset(); }

    // Compares the snapshot with the stored rows twice: once after the migrations first ran over
    // the data, and once after two more rounds of them.
    void migration_keepsEveryRow_andAppliesAgainWithoutHarm()
    {
        const auto same_rows = [this] {
            for (const auto &[table, rows] : m_before) {
                // Rows are matched by position, so the counts are compared first. A missing row
                // then ends the check before now[i] can run past the end.
                const json now = rest("GET", table + "?select=*", m_owner.access).json();
                QCOMPARE(now.size(), rows.size());
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    // Only the columns the snapshot had are compared; new ones are expected.
                    QCOMPARE(columns_of(now[i], rows[i]), rows[i]);
                    if (!rows[i].contains("client_key")) { // stored before there were keys
                        QVERIFY2(now[i]["client_key"].is_null(), table.c_str());
                        // An old row has no recorded edit time for any field, which is stored as
                        // an empty object rather than null.
                        QCOMPARE(now[i]["edited_at"], json::object());
                    }
                }
            }
        };
        same_rows();
        // All from the client keys on again, in their order, twice: the later ones stay in force.
        const QDir migrations(testsupport::source_path("backend/migrations"));
        // The first round repeats migrations that a start has already applied, and the second
        // repeats the repeat. A statement that works only once, such as a plain create, would fail
        // here.
        for (int round = 0; round < 2; ++round) {
            for (const QString &name : migrations.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
                // The file name is longer than the constant, so >= includes the client-keys
                // migration itself. Name order matters: a later file may redefine what an earlier
                // one defines, and must have the last word.
                if (name >= QLatin1String(CLIENT_KEYS))
                    QVERIFY(psql({"-1", "-f", migrations.filePath(name)}));
            }
        }
        same_rows();

        // Each migration applied is named, for anyone who asks; the version is the latest.
        const Reply names = rest("GET", "schema_migrations?select=name&order=name", m_key);
        QCOMPARE(names.status, 200L);
        std::vector<std::string> listed;
        for (const json &row : names.json())
            listed.push_back(row["name"]);
        // The migrations of the first start must be listed as well, not just those that came
        // later.
        QVERIFY(std::find(listed.begin(), listed.end(), "0001_schema") != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), "0002_schedule_start_date") != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), CLIENT_KEYS) != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), CONFLICT_RULES) != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), LIVE_UPDATES) != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), REVIEW) != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), USER_ROWS) != listed.end());
        QVERIFY(std::find(listed.begin(), listed.end(), STUDY_SESSIONS) != listed.end());
        // The request sorts by name, so the last entry is the newest migration. Adding a migration
        // means changing this name and the version number below together.
        QCOMPARE(listed.back(), std::string(ANSWER_ATTEMPTS));
        const Reply version = rest("GET", "rpc/schema_version", m_key);
        QCOMPARE(version.status, 200L);
        QCOMPARE(version.json(), json(10));
    }

    // The rows owned through a step or topic name their user: those stored before the
    // migration too, new ones by default. Reads, changes and deletes go by that name; an
    // insert or a change must also leave the row under a step or topic of the user's own,
    // so no one plants rows under another's step, nor rows another user would read as theirs.
    void userRows_nameTheirOwner_andNoOneWritesUnderAnothersParent()
    {
        // The filter an app would use to read a user's rows without going through steps and
        // topics.
        const std::string owner_filter = "?user_id=eq." + m_owner.id;
        for (const std::string table :
             {"progress", "comprehension_tasks", "daily_schedules", "review_states", "review_logs"}) {
            // The review tables came later and have no snapshot, so they are skipped here. For the
            // others the counts must agree exactly, which holds because the test before this one
            // adds no rows.
            if (m_before.count(table)) // stored before the migration: all named
                QCOMPARE(rest("GET", table + owner_filter, m_owner.access).json().size(), m_before.at(table).size());
            // Asking for another user's rows is not an error: row-level security filters them out
            // and the answer is an empty list.
            QCOMPARE(rest("GET", table + owner_filter, m_other.access).json(), json::array());
            // Without a filter the list is empty too, because m_other has stored nothing in these
            // tables so far. It must stay that way for the tests that run before this one.
            QCOMPARE(rest("GET", table + "?select=*", m_other.access).json(), json::array());
        }
        const auto insert_as = [this](const Account &who, const std::string &table, const json &row) {
            return rest("POST", table, who.access, row);
        };
        // The other account needs a topic and an item of its own. Only then can an insert have a
        // proper parent and be wrong in its user_id alone.
        const long long other_topic =
            insert_as(m_other, "topics", {{"user_id", m_other.id}, {"name", "Theirs"}}).json()[0].value("id", 0LL);
        const long long other_item =
            insert_as(m_other, "roadmap_items", {{"topic_id", other_topic}, {"title", "T"}}).json()[0].value("id", 0LL);
        QVERIFY(other_topic > 0 && other_item > 0);

        // An insert that must be refused; `what` is printed if it is not.
        struct Attempt
        {
            const char *what;
            std::string table;
            json row;
        };
        // The first four name a parent that belongs to m_owner and leave the user out. The last
        // two use m_other's own item but name m_owner as the user. Either fault must be enough for
        // a refusal.
        const std::vector<Attempt> refused{
            {"a log day under another's step", "progress", {{"item_id", m_item}}},
            {"a task under another's step", "comprehension_tasks", {{"item_id", m_item}, {"body", "Planted"}}},
            {"a budget of another's topic", "daily_schedules", {{"topic_id", m_topic}}},
            {"a grade of another's step", "review_logs", {{"item_id", m_item}, {"grade", 3}}},
            {"an own step's log day named as another's",
             "progress",
             {{"item_id", other_item}, {"user_id", m_owner.id}}},
            {"an own step's task named as another's",
             "comprehension_tasks",
             {{"item_id", other_item}, {"body", "Planted"}, {"user_id", m_owner.id}}},
        };
        for (const Attempt &attempt : refused) {
            const Reply r = insert_as(m_other, attempt.table, attempt.row);
            // 42501 is PostgreSQL's code for insufficient privilege. A row that breaks the insert
            // rule raises an error, whereas reads, changes and deletes of hidden rows simply match
            // nothing.
            QVERIFY2(r.status == 403 && r.json()["code"] == "42501", attempt.what);
        }

        // Named by default; the owner's own changes and deletes go on, another's reach nothing.
        const json day = insert_as(m_other, "progress", {{"item_id", other_item}, {"date_read", "2027-02-01"}}).json();
        QVERIFY(!day.empty());
        // The insert gave no user_id, so the value comes from the column's default, taken from the
        // signed-in user.
        QCOMPARE(day[0]["user_id"], m_other.id);
        const std::string day_filter = "progress?id=eq." + std::to_string(day[0].value("id", 0LL));
        // m_owner cannot see this row, so the change matches nothing and the answer is an empty
        // list, not an error.
        QCOMPARE(rest("PATCH", day_filter, m_owner.access, {{"date_read", "2027-02-02"}}).json(), json::array());
        QCOMPARE(rest("DELETE", day_filter, m_owner.access).json(), json::array());
        // Moved under another's step: refused.
        QCOMPARE(rest("PATCH", day_filter, m_other.access, {{"item_id", m_item}}).status, 403L);
        // One row in the answer also shows that the refused and empty attempts before it left the
        // row in place.
        QCOMPARE(rest("PATCH", day_filter, m_other.access, {{"date_read", "2027-02-03"}}).json().size(), 1u);
        QCOMPARE(rest("DELETE", day_filter, m_other.access).json().size(), 1u);
    }

    void liveUpdates_publishEveryAppTable_andTheLocalTriggersFollowThePublication()
    {
        // Kept in alphabetical order, because both queries below join the names in that order and
        // the comparison is of one whole string. A new app table must be added at its sorted
        // place.
        const QString app_tables =
            "answer_attempts,comprehension_tasks,daily_schedules,dismissed_tips,progress,reminder_settings,"
            "review_logs,review_states,roadmap_items,study_sessions,sync_history,topics,users";
        const auto published = [this] {
            return psql({"-c", "select string_agg(tablename, ',' order by tablename) from pg_publication_tables "
                               "where pubname = 'supabase_realtime'"});
        };
        const auto with_trigger = [this] {
            // Finds the tables by the trigger's name in the catalogue, so it shows what is really
            // installed, independent of the publication's own list.
            return psql({"-c", "select string_agg(c.relname, ',' order by c.relname) from pg_trigger g "
                               "join pg_class c on c.oid = g.tgrelid where g.tgname = 'localbase_notify_change'"});
        };
        // Applied twice by the test above: each table is in the publication once.
        QCOMPARE(published(), std::optional<QString>(app_tables));
        QCOMPARE(with_trigger(), std::optional<QString>(app_tables));
        // A table taken out of the publication stops notifying; put back, it notifies again.
        QVERIFY(psql({"-c", "alter publication supabase_realtime drop table public.sync_history"}));
        // Nothing is restarted between the alter and this look, so the database itself must have
        // removed the trigger in response.
        QVERIFY(!with_trigger().value_or("").contains("sync_history"));
        QVERIFY(psql({"-c", "alter publication supabase_realtime add table public.sync_history"}));
        // The full list is back, which also leaves the publication whole for the tests that
        // follow.
        QCOMPARE(with_trigger(), std::optional<QString>(app_tables));
    }

    // A session is its step's owner's alone, stored once however often it is sent, within
    // a day's minutes, and gone with its step.
    void studySessions_belongToTheStepsOwner_andGoWithTheStep()
    {
        // A step of its own, because the end of this test deletes it; m_item has to survive.
        const long long step = insert("roadmap_items", {{"topic_id", m_topic}, {"title", "Timed"}}).value("id", 0LL);
        QVERIFY(step > 0);
        const json session = json::array(
            {{{"op", "insert"},
              {"table", "study_sessions"},
              {"key", key(500)},
              {"row",
               {{"item_id", step}, {"started_at", "2027-01-04T08:00:00Z"}, {"minutes", 80}, {"pomodoro", true}}}}});
        // The second round sends the same key again and must also answer "ok": to the device, a
        // resend looks like a success.
        for (int round = 0; round < 2; ++round) {
            const json outcome = apply_as(m_owner, session);
            QVERIFY(!outcome.empty());
            QCOMPARE(outcome[0]["status"], "ok");
        }
        const std::string of_step = "study_sessions?select=minutes,pomodoro&item_id=eq." + std::to_string(step);
        // Comparing with the whole array checks the values and, having one element, that the
        // second round stored nothing more.
        QCOMPARE(rest("GET", of_step, m_owner.access).json(), json::parse(R"([{"minutes":80,"pomodoro":true}])"));
        QCOMPARE(rest("GET", of_step, m_other.access).json(), json::array());

        // Another account can neither add to the step nor change or remove its sessions.
        json foreign = session;
        // A new key makes this a new session rather than a resend of the stored one, so what is
        // tested is the right to add to the step.
        foreign[0]["key"] = key(501);
        QCOMPARE(apply_as(m_other, foreign)[0]["status"], "error");
        rest("PATCH", of_step, m_other.access, {{"minutes", 1}});
        rest("DELETE", of_step, m_other.access);
        // Read as m_owner, since an empty answer to m_other could not tell a deleted row from a
        // hidden one.
        QCOMPARE(rest("GET", of_step, m_owner.access).json().size(), std::size_t(1));

        json too_long = session;
        too_long[0]["key"] = key(502);
        // A day has 24 * 60 = 1440 minutes, so 1441 is the first value that must fail. 23514 is
        // PostgreSQL's code for a violated check constraint.
        too_long[0]["row"]["minutes"] = 1441;
        QCOMPARE(apply_as(m_owner, too_long)[0]["code"], "23514");

        QVERIFY(rest("DELETE", "roadmap_items?id=eq." + std::to_string(step), m_owner.access).status < 300);
        // Counted as the cluster's owner, whom row-level security does not restrict: 0 means that
        // the session is gone, not merely hidden.
        QCOMPARE(psql({"-c", "select count(*) from public.study_sessions where client_key = '" +
                                 QString::fromStdString(key(500)) + "'"}),
                 std::optional<QString>("0"));
    }

    void ids_areChosenByTheServerAlone()
    {
        // 428C9 is PostgreSQL's code for writing to a column whose value is always generated. The
        // insert tries it here and the PATCH below tries it on a stored row.
        Reply r =
            rest("POST", "topics", m_owner.access, {{"id", 900000}, {"user_id", m_owner.id}, {"name", "Planted"}});
        QCOMPARE(r.status, 400L);
        QCOMPARE(r.json()["code"], "428C9");
        r = rest("PATCH", "roadmap_items?id=eq." + std::to_string(m_item), m_owner.access, {{"id", 900001}});
        QCOMPARE(r.status, 400L);
        QCOMPARE(r.json()["code"], "428C9");
        // Ids go on from the sequence.
        QVERIFY(insert("topics", {{"user_id", m_owner.id}, {"name", "After"}}).value("id", 0LL) > m_topic);
    }

    // A lost answer sends the same changes again: nothing is stored twice, and what was
    // changed since is kept.
    void sameChangesSentAgain_storeOnce_andAnswerWithTheStoredRows()
    {
        // One batch as a device would queue it offline. The topic and the step have no ids yet, so
        // later changes point to them by client key under "refs", and the backend puts the id in.
        // Each change may refer only to one before it. The upsert has no key: it is found by its
        // topic, whose null in "match" is filled from the refs.
        const json changes = json::array({
            {{"seq", 1},
             {"op", "insert"},
             {"table", "topics"},
             {"key", key(1)},
             {"row", {{"user_id", m_owner.id}, {"name", "Offline"}}}},
            {{"seq", 2},
             {"op", "insert"},
             {"table", "roadmap_items"},
             {"key", key(2)},
             {"row", {{"title", "First step"}, {"item_order", 0}}},
             {"refs", {{"topic_id", key(1)}}}},
            {{"seq", 3}, {"op", "update"}, {"table", "roadmap_items"}, {"key", key(2)}, {"row", {{"is_done", true}}}},
            {{"seq", 4},
             {"op", "insert"},
             {"table", "progress"},
             {"key", key(3)},
             {"row", {{"date_read", "2027-01-03"}}},
             {"refs", {{"item_id", key(2)}}}},
            {{"seq", 5},
             {"op", "upsert"},
             {"table", "daily_schedules"},
             {"match", {{"topic_id", nullptr}}},
             {"refs", {{"topic_id", key(1)}}},
             {"row", {{"minutes_per_day", 25}}}},
        });
        const json first = apply_as(m_owner, changes);
        QCOMPARE(first.size(), changes.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            QCOMPARE(first[i]["status"], "ok");
            // The number is echoed, so a device can tell which queued change an outcome belongs
            // to.
            QCOMPARE(first[i]["seq"], changes[i]["seq"]);
        }
        const long long topic = first[0]["row"]["id"];
        const long long item = first[1]["row"]["id"];
        // The key in "refs" has become the id of the topic that the same call had just stored.
        QCOMPARE(first[1]["row"]["topic_id"].get<long long>(), topic);
        QCOMPARE(first[2]["row"]["is_done"], true);
        QCOMPARE(first[3]["row"]["item_id"].get<long long>(), item);
        QCOMPARE(first[4]["row"]["topic_id"].get<long long>(), topic);

        // Another device renames the step before the resend arrives.
        QCOMPARE(rest("PATCH", "roadmap_items?id=eq." + std::to_string(item), m_owner.access,
                      {{"title", "Renamed elsewhere"}})
                     .status,
                 200L);
        // Exactly the same batch again, as if the first answer had been lost.
        const json again = apply_as(m_owner, changes);
        QCOMPARE(again.size(), changes.size());
        QCOMPARE(again[0]["row"]["id"].get<long long>(), topic);
        QCOMPARE(again[1]["row"]["id"].get<long long>(), item);
        // An insert whose key is already stored answers with the row as it is now. Writing the
        // sent values again would have brought back "First step" and undone the other device's
        // edit.
        QCOMPARE(again[1]["row"]["title"], "Renamed elsewhere");
        // The same id as the first time, so the row was found again and not stored anew.
        QCOMPARE(again[3]["row"]["id"], first[3]["row"]["id"]);
        QCOMPARE(again[4]["row"]["id"], first[4]["row"]["id"]);
        const std::string topic_filter = "topic_id=eq." + std::to_string(topic);
        // The four counts look at the tables themselves, since an answer with the right ids would
        // not show an extra row.
        QCOMPARE(rest("GET", "topics?client_key=eq." + key(1), m_owner.access).json().size(), 1u);
        QCOMPARE(rest("GET", "roadmap_items?" + topic_filter, m_owner.access).json().size(), 1u);
        QCOMPARE(rest("GET", "progress?item_id=eq." + std::to_string(item), m_owner.access).json().size(), 1u);
        QCOMPARE(rest("GET", "daily_schedules?" + topic_filter, m_owner.access).json().size(), 1u);
    }

    // Of two edits of one field the one made later stays, whichever arrives last; an
    // edit that says nothing of when counts as made when it arrives.
    void laterEditOfAField_wins()
    {
        const std::string item = std::to_string(m_item);
        // Sends one update of m_item with a given time of edit and returns its only outcome.
        const auto edit = [&](const std::string &made_at, const json &row) {
            return apply_as(m_owner, json::array({{{"op", "update"},
                                                   {"table", "roadmap_items"},
                                                   {"id", m_item},
                                                   {"row", row},
                                                   {"made_at", made_at}}}))[0];
        };
        json outcome = edit("2027-01-02T10:00:00Z", {{"title", "Tuesday's title"}, {"body", "Tuesday's notes"}});
        QCOMPARE(outcome["status"], "ok");
        QCOMPARE(outcome["row"]["title"], "Tuesday's title");

        // A laptop back online with Monday's edit: the title stays, its untouched minutes change.
        outcome = edit("2027-01-01T10:00:00Z", {{"title", "Monday's title"}, {"estimated_minutes", 45}});
        QCOMPARE(outcome["status"], "ok");
        // The change as a whole counts as "ok" although a field lost. "superseded" names just the
        // fields whose stored value was kept, and the others in the same change are written. The
        // rule works by field, not by row.
        QCOMPARE(outcome["superseded"], json::array({"title"}));
        QCOMPARE(item_now(m_item)["title"], "Tuesday's title");
        QCOMPARE(item_now(m_item)["estimated_minutes"], 45);

        // A plain write now beats any edit made before it ...
        QCOMPARE(rest("PATCH", "roadmap_items?id=eq." + item, m_owner.access, {{"body", "Written now"}}).status, 200L);
        // A minute back is older than the PATCH sent just before, which was stamped on arrival
        // because it gave no time. The edit therefore loses although it arrives last.
        outcome = edit(QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toStdString(),
                       {{"body", "A minute ago"}});
        QCOMPARE(outcome["superseded"], json::array({"body"}));
        // ... and a device whose clock runs ahead cannot claim the future: an edit made
        // a moment after it still wins.
        QCOMPARE(edit("2099-01-01T00:00:00Z", {{"title", "From the future"}})["status"], "ok");
        // The milliseconds matter. The edit before was held to the server's time, so the two are
        // only moments apart; cut to whole seconds, 10:00:00.900 would become 10:00:00 and could
        // fall before it.
        outcome = edit(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(),
                       {{"title", "A moment later"}});
        // The field is absent when nothing lost, rather than an empty list.
        QVERIFY(!outcome.contains("superseded"));
        QCOMPARE(item_now(m_item)["title"], "A moment later");
    }

    // Two devices reordering one topic's items, sending in either order: the items end at
    // distinct positions, in the same order whoever sent first; of two placed at one
    // position the later placing comes first; items moved aside so are named in the
    // answer and keep when their position was chosen. A device's own swap is left alone.
    void itemsReorderedOnTwoDevices_endAtDistinctPositions_data()
    {
        QTest::addColumn<QString>("laptop"); // "<title>:<position>" moves, made three hours ago
        QTest::addColumn<QString>("desk");   // the same, made an hour ago
        // Changes only the order of sending; the times of the edits stay three hours and one hour
        // ago.
        QTest::addColumn<bool>("desk_first");
        QTest::addColumn<QString>("order"); // the titles as stored at the end
        // The items start as A0 B1 C2 D3 E4. The desk's later edit puts C at 3 and D at 2. The
        // laptop's C:1 is older and loses, but its B:2 stands and meets D at 2. D was placed
        // later, so it comes first: A D B C E. The next row must end the same with the calls the
        // other way round.
        QTest::newRow("overlapping swaps, the older one last") << "B:2 C:1"
                                                               << "C:3 D:2" << true << "A D B C E";
        QTest::newRow("overlapping swaps, the older one first") << "B:2 C:1"
                                                                << "C:3 D:2" << false << "A D B C E";
        // Both devices saw five items and chose position 5 for a new one. G was placed later and
        // so stands before F, even though F was stored first.
        QTest::newRow("both add at the end") << "+F:5"
                                             << "+G:5" << false << "A B C D E G F";
        // Between the two changes B and C are both at 2. Nothing may be moved aside for that, so
        // clashes have to be settled for the call as a whole and not after each change.
        QTest::newRow("one device's own swap") << "B:2 C:1"
                                               << "" << false << "A C B D E";
    }

    void itemsReorderedOnTwoDevices_endAtDistinctPositions()
    {
        QFETCH(QString, laptop);
        QFETCH(QString, desk);
        QFETCH(bool, desk_first);
        // Static, so that each data row goes on with unused keys: the rows of the earlier ones are
        // still stored.
        static int keys = 300;
        const auto ago = [](int hours) {
            return QDateTime::currentDateTimeUtc().addSecs(-3600 * hours).toString(Qt::ISODateWithMs).toStdString();
        };
        // A topic for each data row, so the positions start from the same five items every time.
        const json made = apply_as(m_owner, json::array({{{"op", "insert"},
                                                          {"table", "topics"},
                                                          {"key", key(++keys)},
                                                          {"row", {{"user_id", m_owner.id}, {"name", "Order"}}}}}));
        QVERIFY(!made.empty());
        const long long topic = made[0]["row"]["id"];
        std::map<std::string, long long> id;
        json items = json::array();
        for (const char *title : {"A", "B", "C", "D", "E"}) {
            // The size of the list before the push is the position, so A to E get 0 to 4. Made
            // five hours ago, they are older than the moves of both devices, which therefore win
            // over them.
            items.push_back({{"op", "insert"},
                             {"table", "roadmap_items"},
                             {"key", key(++keys)},
                             {"made_at", ago(5)},
                             {"row", {{"topic_id", topic}, {"title", title}, {"item_order", int(items.size())}}}});
        }
        // The titles are unique within the topic, so the map can turn the moves of the test data
        // into ids.
        for (const json &outcome : apply_as(m_owner, items))
            id[outcome["row"]["title"]] = outcome["row"]["id"];
        QCOMPARE(id.size(), 5u);

        // Turns a text such as "B:2 C:1" into the changes a device would send. "B:2" moves the
        // stored item B to position 2, and "+F:5" adds a new item F at 5. An empty text gives an
        // empty list.
        const auto changes = [&](const QString &moves, const std::string &made_at) {
            json list = json::array();
            for (const QString &move : moves.split(' ', Qt::SkipEmptyParts)) {
                const std::string title = move.section(':', 0, 0).remove('+').toStdString();
                const int order = move.section(':', 1).toInt();
                if (move.startsWith('+')) {
                    list.push_back({{"op", "insert"},
                                    {"table", "roadmap_items"},
                                    {"key", key(++keys)},
                                    {"made_at", made_at},
                                    {"row", {{"topic_id", topic}, {"title", title}, {"item_order", order}}}});
                } else {
                    list.push_back({{"op", "update"},
                                    {"table", "roadmap_items"},
                                    {"id", id[title]},
                                    {"made_at", made_at},
                                    {"row", {{"item_order", order}}}});
                }
            }
            return list;
        };
        // The times are fixed here, before the swap, so whoever sends first, the laptop's edits
        // remain the older ones.
        std::vector<json> calls{changes(laptop, ago(3)), changes(desk, ago(1))};
        if (desk_first)
            std::swap(calls[0], calls[1]);
        std::vector<json> answers;
        for (const json &call : calls) {
            // A device without moves sends nothing, so the last data row has a single answer.
            if (!call.empty())
                answers.push_back(apply_as(m_owner, call));
        }

        // The id as second sort key keeps the order definite even if two items shared a position,
        // which the check of the set below would then report.
        const json stored =
            rest("GET", "roadmap_items?topic_id=eq." + std::to_string(topic) + "&order=item_order,id", m_owner.access)
                .json();
        QStringList titles;
        std::set<int> positions;
        std::map<long long, json> by_id;
        for (const json &item : stored) {
            titles.append(QString::fromStdString(item["title"]));
            // A set drops duplicates, so it is as large as the list only if all positions differ.
            positions.insert(item["item_order"].get<int>());
            by_id[item["id"]] = item;
        }
        QTEST(titles.join(' '), "order");
        QCOMPARE(positions.size(), stored.size());

        // Every item the backend moved is named with where it is now; only the last call
        // can have moved any, and a lone device's own moves none.
        std::set<long long> named;
        for (std::size_t call = 0; call < answers.size(); ++call) {
            for (const json &outcome : answers[call]) {
                QCOMPARE(outcome["status"], "ok");
                if (!outcome.contains("moved"))
                    continue;
                // Within one device's batch the positions do not clash, so the first of two calls
                // has nothing to move. The clash appears when the second arrives, and the answer
                // to that call must report it.
                QCOMPARE(call, answers.size() - 1);
                for (const json &moved : outcome["moved"]) {
                    // The reported position has to be the final one, so that a device can take it
                    // over without reading the topic again.
                    QCOMPARE(moved["item_order"], by_id[moved["id"]]["item_order"]);
                    named.insert(moved["id"].get<long long>());
                    // Moved aside, not edited: the time its position was chosen stays.
                    const json stamp = by_id[moved["id"]]["edited_at"]["item_order"];
                    // The edits were made at least an hour ago, so a kept stamp is 3600 seconds
                    // old or more. One renewed by the move would be a few seconds old and fail the
                    // limit of 1800.
                    QVERIFY2(QDateTime::fromString(QString::fromStdString(stamp), Qt::ISODateWithMs)
                                     .secsTo(QDateTime::currentDateTimeUtc()) > 1800,
                             stamp.dump().c_str());
                }
            }
        }
        // In the other data rows the two devices do clash, so an answer that names no moved item
        // would have hidden the move.
        if (desk.isEmpty())
            QVERIFY(named.empty());
        else
            QVERIFY(!named.empty());
    }

    void outcomeOfEachChange_data()
    {
        // %K% becomes a fresh client key and %OWNER% the owner's user id. The marks stand inside
        // JSON text, so those two have quotes around them and the numeric ids have none.
        QTest::addColumn<QByteArray>("change"); // %TOPIC% and %ITEM% are the owner's rows
        QTest::addColumn<bool>("as_other");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        // "gone" tells the device that the row is no longer there for it, as opposed to an "error"
        // in the change itself. No row here has the id 987654.
        QTest::newRow("update of a row deleted elsewhere")
            << QByteArray(R"({"op":"update","table":"roadmap_items","id":987654,"row":{"title":"x"}})") << false
            << "gone"
            << "";
        // The reference is by key and no topic has it, so the new item has no parent to go under.
        // That counts as "gone", like a missing id.
        QTest::newRow("new item of a topic whose key was never stored")
            << QByteArray(R"({"op":"insert","table":"roadmap_items","key":"%K%","row":{"title":"x"},)"
                          R"("refs":{"topic_id":"00000000-0000-4000-8000-999999999999"}})")
            << false << "gone"
            << "";
        // What the delete wanted is already the case, so it is "ok". A resent delete is therefore
        // harmless.
        QTest::newRow("delete of a row deleted elsewhere")
            << QByteArray(R"({"op":"delete","table":"topics","id":987654})") << false << "ok"
            << "";
        // Row-level security cannot tell a deleted row from someone else's; the backend can.
        QTest::newRow("reading-log entry of an item deleted elsewhere")
            << QByteArray(R"({"op":"insert","table":"progress","key":"%K%","row":{"item_id":987654}})") << false
            << "gone"
            << "";
        QTest::newRow("budget of a topic deleted elsewhere")
            << QByteArray(
                   R"({"op":"upsert","table":"daily_schedules","match":{"topic_id":987654},"row":{"minutes_per_day":20}})")
            << false << "gone"
            << "";
        // Differs from the deleted item above only in that the item exists, for another user. The
        // insert is then refused with 42501 instead of being called "gone".
        QTest::newRow("reading-log entry of another account's item")
            << QByteArray(R"({"op":"insert","table":"progress","key":"%K%","row":{"item_id":%ITEM%}})") << true
            << "error"
            << "42501";
        // An update, unlike an insert, finds no row that this user can see, so it answers as if
        // the item had been deleted.
        QTest::newRow("another account's item")
            << QByteArray(R"({"op":"update","table":"roadmap_items","id":%ITEM%,"row":{"title":"mine"}})") << true
            << "gone"
            << "";
        QTest::newRow("new item in another account's topic")
            << QByteArray(
                   R"({"op":"insert","table":"roadmap_items","key":"%K%","row":{"title":"x","topic_id":%TOPIC%}})")
            << true << "error"
            << "42501";
        // The row is the owner's own, so it is the table that is refused: changes to users are not
        // taken this way.
        QTest::newRow("table without changes")
            << QByteArray(R"({"op":"update","table":"users","match":{"id":"%OWNER%"},"row":{"name":"x"}})") << false
            << "error"
            << "42501";
        // 42P01 is PostgreSQL's code for an undefined table. It reaches the device as an outcome,
        // and the call itself still succeeds.
        QTest::newRow("table the project lacks")
            << QByteArray(R"({"op":"insert","table":"focus_sessions","key":"%K%","row":{}})") << false << "error"
            << "42P01";
        QTest::newRow("column the project lacks")
            << QByteArray(R"({"op":"update","table":"roadmap_items","id":%ITEM%,"row":{"difficulty":3}})") << false
            << "error"
            << "42703";
        QTest::newRow("id chosen by the device")
            << QByteArray(R"({"op":"insert","table":"topics","key":"%K%","row":{"id":5,"name":"x"}})") << false
            << "error"
            << "22023";
        QTest::newRow("value of the wrong type")
            << QByteArray(R"({"op":"update","table":"roadmap_items","id":%ITEM%,"row":{"estimated_minutes":"many"}})")
            << false << "error"
            << "22P02";
        // Without a key a resend could not be recognised and would store a second row, so the
        // insert is refused.
        QTest::newRow("insert without its key")
            << QByteArray(R"({"op":"insert","table":"topics","row":{"name":"x"}})") << false << "error"
            << "22023";
        // Only a new topic may say when it was created (a restore keeps the day).
        QTest::newRow("creation time of an edit")
            << QByteArray(
                   R"({"op":"update","table":"topics","id":%TOPIC%,"row":{"created_at":"2020-01-01T00:00:00Z"}})")
            << false << "error"
            << "22023";
        QTest::newRow("creation time of a new item")
            << QByteArray(R"({"op":"insert","table":"roadmap_items","key":"%K%",)"
                          R"("row":{"title":"x","topic_id":%TOPIC%,"created_at":"2020-01-01T00:00:00Z"}})")
            << false << "error"
            << "22023";
        // 22007 is PostgreSQL's code for an invalid date or time, so a creation time is allowed
        // for a new topic but its value is still checked.
        QTest::newRow("creation time that is no time")
            << QByteArray(R"({"op":"insert","table":"topics","key":"%K%","row":{"name":"x","created_at":"some day"}})")
            << false << "error"
            << "22007";
    }

    void outcomeOfEachChange()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, as_other);
        static int keys = 100;
        change.replace("%TOPIC%", QByteArray::number(m_topic))
            .replace("%ITEM%", QByteArray::number(m_item))
            .replace("%OWNER%", QByteArray::fromStdString(m_owner.id))
            .replace("%K%", QByteArray::fromStdString(key(++keys)));
        // None of the changes may alter the owner's item, whatever their outcome. The row is
        // compared whole before and after.
        const json before = item_now(m_item);
        const json outcome = apply_as(as_other ? m_other : m_owner, json::array({json::parse(change.toStdString())}));
        QCOMPARE(outcome.size(), 1u);
        QTEST(QString::fromStdString(outcome[0]["status"]), "status");
        // An outcome without a code reads as an empty string, which is what the rows for "ok" and
        // "gone" expect.
        QTEST(QString::fromStdString(outcome[0].value("code", "")), "code");
        QCOMPARE(item_now(m_item), before);
    }

    // A step's review state and its grades: stored once however often they are sent,
    // seen and changed by the step's owner alone, and gone with the step.
    void reviewRows_storeOnce_areTheOwnersAlone_andGoWithTheirItem()
    {
        // A step of its own, since it is deleted at the end.
        const long long item = insert("roadmap_items", {{"topic_id", m_topic}, {"title", "Reviewed"}}).value("id", 0LL);
        QVERIFY(item > 0);
        // The two rows are made safe to resend in different ways: the state is an upsert found by
        // its item, of which there is one, while a grade is an insert known by its key, as a step
        // can have many.
        const json changes = json::array({
            {{"seq", 1},
             {"op", "upsert"},
             {"table", "review_states"},
             {"match", {{"item_id", item}}},
             {"row",
              {{"state", 2},
               {"stability", 3.17},
               {"difficulty", 5.28},
               {"due", "2027-01-07T08:00:00Z"},
               {"last_review", "2027-01-04T08:00:00Z"},
               {"reps", 1},
               {"lapses", 0}}}},
            {{"seq", 2},
             {"op", "insert"},
             {"table", "review_logs"},
             {"key", key(40)},
             {"row",
              {{"item_id", item},
               {"reviewed_at", "2027-01-04T08:00:00Z"},
               {"grade", 3},
               {"elapsed_days", 0},
               {"scheduled_days", 3}}}},
        });
        for (int round = 0; round < 2; ++round) {
            const json outcome = apply_as(m_owner, changes);
            QCOMPARE(outcome.size(), 2u);
            QCOMPARE(outcome[0]["status"], "ok");
            QCOMPARE(outcome[1]["status"], "ok");
        }
        const std::string of_item = "?item_id=eq." + std::to_string(item);
        const json states = rest("GET", "review_states" + of_item, m_owner.access).json();
        QCOMPARE(states.size(), 1u);
        QCOMPARE(states[0]["stability"].get<double>(), 3.17);
        // One row after two rounds: the second was recognised by its key.
        QCOMPARE(rest("GET", "review_logs" + of_item, m_owner.access).json().size(), 1u);

        // Another account sees none of it and cannot add to it.
        QCOMPARE(rest("GET", "review_states" + of_item, m_other.access).json().size(), 0u);
        QCOMPARE(rest("GET", "review_logs" + of_item, m_other.access).json().size(), 0u);
        const json planted = apply_as(m_other, json::array({{{"op", "insert"},
                                                             {"table", "review_logs"},
                                                             {"key", key(41)},
                                                             {"row", {{"item_id", item}, {"grade", 1}}}}}));
        // The outcome exists and is an error: a refusal is reported, not passed over in silence.
        QCOMPARE(planted.size(), 1u);
        QCOMPARE(planted[0]["status"], "error");
        // A grade outside the four is refused.
        const json bad = apply_as(m_owner, json::array({{{"op", "insert"},
                                                         {"table", "review_logs"},
                                                         {"key", key(42)},
                                                         {"row", {{"item_id", item}, {"grade", 5}}}}}));
        QCOMPARE(bad[0]["status"], "error");

        QCOMPARE(rest("DELETE", "roadmap_items?id=eq." + std::to_string(item), m_owner.access).status, 200L);
        // One sum over both tables, with the same id put in for each %1. It is read as the
        // cluster's owner, so hidden rows would be counted as well.
        const std::optional<QString> left = psql({"-c", QStringLiteral("select (select count(*) from review_states "
                                                                       "where item_id = %1) + (select count(*) from "
                                                                       "review_logs where item_id = %1)")
                                                            .arg(item)});
        QVERIFY(left);
        QCOMPARE(*left, QStringLiteral("0"));
    }

    // The same promises as for the review rows, for stored answers: a resend adds nothing, another
    // account is kept out, values are checked, and deleting the step takes them along.
    void answerAttempts_storeOnce_areTheOwnersAlone_andGoWithTheirItem()
    {
        const long long item = insert("roadmap_items", {{"topic_id", m_topic}, {"title", "Answered"}}).value("id", 0LL);
        QVERIFY(item > 0);
        // A complete and valid insert in which only the key and the grade vary, so a refusal below
        // can be put down to the one thing that was changed.
        const auto attempt = [item](int n, const json &grade) {
            return json{{"op", "insert"},
                        {"table", "answer_attempts"},
                        {"key", key(n)},
                        {"row",
                         {{"item_id", item},
                          {"task_type", "practice_exercise"},
                          {"task", "Sort five cards by hand."},
                          {"answer", "I used insertion."},
                          {"feedback", "Right. Hint: count the moves."},
                          {"grade", grade},
                          {"attempted_at", "2027-01-04T08:00:00Z"}}}};
        };
        // Sent twice, as after an answer lost on the way back: one row. Without a grade is fine.
        for (int round = 0; round < 2; ++round) {
            const json outcome = apply_as(m_owner, json::array({attempt(50, 3), attempt(51, nullptr)}));
            QCOMPARE(outcome.size(), 2u);
            QCOMPARE(outcome[0]["status"], "ok");
            QCOMPARE(outcome[1]["status"], "ok");
        }
        // Sorted by id, so the graded attempt, which was stored first, is rows[0] and the ungraded
        // one rows[1].
        const std::string of_item = "?item_id=eq." + std::to_string(item) + "&order=id";
        const json rows = rest("GET", "answer_attempts" + of_item, m_owner.access).json();
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(rows[0]["grade"], json(3));
        QVERIFY(rows[1]["grade"].is_null());
        QCOMPARE(rows[0]["feedback"], json("Right. Hint: count the moves."));

        // Another account sees none of it and cannot add to it.
        QCOMPARE(rest("GET", "answer_attempts" + of_item, m_other.access).json().size(), 0u);
        QCOMPARE(apply_as(m_other, json::array({attempt(52, 2)}))[0]["status"], "error");
        // Out of range: a grade past the four, an unknown kind of task.
        QCOMPARE(apply_as(m_owner, json::array({attempt(53, 5)}))[0]["status"], "error");
        json unknown_kind = attempt(54, 2);
        // Everything else in the change stays valid, and its key is unused, so only the kind of
        // task can be the cause of the error.
        unknown_kind["row"]["task_type"] = "essay";
        QCOMPARE(apply_as(m_owner, json::array({unknown_kind}))[0]["status"], "error");

        QCOMPARE(rest("DELETE", "roadmap_items?id=eq." + std::to_string(item), m_owner.access).status, 200L);
        const std::optional<QString> left =
            psql({"-c", QStringLiteral("select count(*) from answer_attempts where item_id = %1").arg(item)});
        // Compared as an optional, so a failed query, which gives no value, does not pass for
        // zero.
        QCOMPARE(left, std::optional<QString>(QStringLiteral("0")));
    }

    // A restored topic keeps the day it was created, sent again or not; a creation time
    // ahead of the server's clock is taken as now.
    void newTopicsCreationTime_isKeptButNeverAhead()
    {
        // Two new topics that bring their own creation time: one in the past, written with an
        // offset, and one far ahead of any clock.
        const json outcome = apply_as(
            m_owner,
            json::array({
                {{"op", "insert"},
                 {"table", "topics"},
                 {"key", key(21)},
                 {"row", {{"user_id", m_owner.id}, {"name", "Old"}, {"created_at", "2024-05-06T07:08:09+02:00"}}}},
                {{"op", "insert"},
                 {"table", "topics"},
                 {"key", key(22)},
                 {"row", {{"user_id", m_owner.id}, {"name", "Ahead"}, {"created_at", "2999-01-01T00:00:00Z"}}}},
            }));
        QCOMPARE(outcome.size(), 2u);
        QCOMPARE(outcome[0]["status"], "ok");
        QCOMPARE(outcome[1]["status"], "ok");
        const auto created = [](const json &row) {
            return QDateTime::fromString(QString::fromStdString(row["created_at"].get<std::string>()),
                                         Qt::ISODateWithMs);
        };
        // 07:08:09 at two hours ahead of UTC is 05:08:09Z. The comparison is of the moment, so it
        // does not matter in which zone the server writes it.
        QCOMPARE(created(outcome[0]["row"]), QDateTime::fromString("2024-05-06T05:08:09Z", Qt::ISODate));
        // The minute allows for a small difference between the two clocks; the year 2999 is far
        // beyond it.
        QVERIFY(created(outcome[1]["row"]) <= QDateTime::currentDateTimeUtc().addSecs(60));
        // A creation time is not an edit that could win or lose against another, so it gets no
        // entry among the edit times.
        QVERIFY(!outcome[0]["row"]["edited_at"].contains("created_at"));

        // Sent again after the answer was lost: the same row, its day unchanged.
        const json again = apply_as(
            m_owner,
            json::array(
                {{{"op", "insert"},
                  {"table", "topics"},
                  {"key", key(21)},
                  {"row", {{"user_id", m_owner.id}, {"name", "Old"}, {"created_at", "2025-01-01T00:00:00Z"}}}}}));
        QCOMPARE(again[0]["row"]["id"], outcome[0]["row"]["id"]);
        // The resend deliberately carries another date, 2025 instead of 2024. The stored one must
        // win, since the key is known and the row is only returned.
        QCOMPARE(created(again[0]["row"]), created(outcome[0]["row"]));
    }

    // Changes after a failed one are not tried, so none overtakes it; those before stay.
    void failedChange_stopsTheRest_andKeepsThoseBefore()
    {
        // Three inserts, of which the second has text where a number belongs. The third is valid
        // and would succeed if it were tried.
        const json outcome =
            apply_as(m_owner, json::array({
                                  {{"op", "insert"},
                                   {"table", "topics"},
                                   {"key", key(11)},
                                   {"row", {{"user_id", m_owner.id}, {"name", "Kept"}}}},
                                  {{"op", "insert"},
                                   {"table", "roadmap_items"},
                                   {"key", key(12)},
                                   {"row", {{"title", "Refused"}, {"topic_id", m_topic}, {"estimated_minutes", "x"}}}},
                                  {{"op", "insert"},
                                   {"table", "topics"},
                                   {"key", key(13)},
                                   {"row", {{"user_id", m_owner.id}, {"name", "Not tried"}}}},
                              }));
        // The answer ends with the failed change. A device must take a missing outcome as "not
        // tried" and keep that change in its queue.
        QCOMPARE(outcome.size(), 2u);
        QCOMPARE(outcome[0]["status"], "ok");
        QCOMPARE(outcome[1]["status"], "error");
        // The first topic is stored although the call failed further on: the call is not undone as
        // a whole, so only the changes from the failed one on need sending again.
        QCOMPARE(rest("GET", "topics?client_key=eq." + key(11), m_owner.access).json().size(), 1u);
        QCOMPARE(rest("GET", "roadmap_items?client_key=eq." + key(12), m_owner.access).json().size(), 0u);
        QCOMPARE(rest("GET", "topics?client_key=eq." + key(13), m_owner.access).json().size(), 0u);
    }
};

TW_TEST_MAIN(TestMigrations)
#include "tst_migrations.moc"
