// The local backend as scripts/localbase.sh runs it, on a cluster of this test's own:
// where the database and the server's files live and who may read them, settings of a
// test cluster that must not outlive its test-mode start, durability when server and
// cluster are killed in the middle of writes, which relations the data API serves, and
// the move of a cluster left in /tmp by an older script; and that a test killed with its
// backend running leaves no backend process.
#include "cleanup_on_exit.h"
#include "rest_client.h"
#include "testsupport.h"

#include <QtTest/QtTest>

#include <atomic>
#include <csignal>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// An unreadable file gives the same empty text as an empty one, so callers check the parsed result
// instead: a missing pid file, for example, turns into pid 0.
QString read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A path that cannot be examined gives st_mode 0. No existing file has that mode, since its type
// bits are part of st_mode, so callers use "st_mode != 0" as the check that the path exists.
struct stat stat_of(const QString &path)
{
    struct stat st = {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// The process's argument list, NUL-separated in /proc.
QStringList cmdline_of(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting at NUL keeps an argument with spaces in one piece, which matters for the
    // connection string after --db. The NUL that ends the list adds one empty entry, which a
    // lookup by option name never meets.
    QStringList args;
    for (const QByteArray &arg : file.readAll().split('\0'))
        args << QString::fromLocal8Bit(arg);
    return args;
}

// Takes the entry after the first exact match of the name. A missing option and one in last place
// both give an empty string.
QString arg_after(const QStringList &args, const QString &name)
{
    const auto i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

// A zombie counts as dead: a killed process keeps its /proc entry until its parent collects it,
// and waiting for that entry to vanish would depend on who the parent is.
bool alive(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one is the mark to count from. In "7 (x) Z 1" it is at index 4 and the state
    // letter at index 6.
    const auto close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// The first line of a file, as a number (a pid file).
qint64 pid_in(const QString &path)
{
    return read_file(path).section('\n', 0, 0).trimmed().toLongLong();
}

// Children of ours that ended (the script's daemons are reparented to us) are collected.
void reap()
{
    // WNOHANG makes this return at once: 0 while children still run and -1 when there are none,
    // and both end the loop. It takes the status of whichever child ended, so calling it while a
    // QProcess is running could take that child's exit status away from Qt.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace

class TestLocalbaseScript final : public QObject
{
    Q_OBJECT

private:
    QString m_script;
    QString m_server;
    QString m_data;
    std::string m_url;
    std::string m_key;
    std::string m_user_id;
    std::string m_access;
    std::set<long long> m_acknowledged; // topics the server confirmed as stored
    std::optional<testsupport::CleanupOnAnyExit> m_destroy;

    // Runs the script; its exit code, output in `output`.
    int script(const QStringList &arguments, QString *output = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_script, arguments);
        process.waitForFinished(120000);
        reap();
        const QString text = QString::fromLocal8Bit(process.readAll());
        if (output)
            *output = text;
        // The output is logged here because most callers look at the exit code alone and would
        // otherwise fail without a reason.
        if (process.exitCode() != 0)
            qWarning("%s %s: %s", qPrintable(m_script), qPrintable(arguments.join(' ')), qPrintable(text));
        // A script ended by a signal has no exit code of its own, so it is reported as -1 and
        // cannot pass for a success.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Starts or restarts on the same data folder. Test mode is not remembered here: a call without
    // "--test-mode" in `extra` asks for a normal start.
    bool start(const QStringList &extra = {})
    {
        if (script(QStringList{"start", "--data", m_data, "--server", m_server} + extra) != 0)
            return false;
        const QString env = read_file(m_data + "/env");
        for (const QString &line : env.split('\n')) {
            // Both prefixes, "SUPABASE_URL=" and "SUPABASE_KEY=", are 13 characters long, hence
            // mid(13) in either branch.
            if (line.startsWith("SUPABASE_URL="))
                m_url = line.mid(13).toStdString();
            else if (line.startsWith("SUPABASE_KEY="))
                m_key = line.mid(13).toStdString();
        }
        return !m_url.empty() && !m_key.empty();
    }

    // Read anew on each call, because a restart brings a new process. The result is 0 when the
    // file is missing or holds no number.
    qint64 server_pid() { return read_file(m_data + "/server.pid").trimmed().toLongLong(); }

    QStringList server_args() { return cmdline_of(server_pid()); }

    // The cluster's socket folder and port, from the server's connection string.
    QString conninfo(const QString &name, const QStringList &args)
    {
        for (const QString &part : arg_after(args, "--db").split(' '))
            if (part.startsWith(name + "="))
                return part.mid(name.size() + 1);
        return {};
    }
    QString conninfo(const QString &name) { return conninfo(name, server_args()); }

    // The server of the backend in `data` and the cluster's postmaster, with that one's
    // children (PostgreSQL's own processes).
    std::vector<qint64> backend_processes(const QString &data)
    {
        const qint64 server = pid_in(data + "/server.pid");
        const QStringList args = cmdline_of(server);
        // PostgreSQL's lock file beside its socket names the postmaster.
        const qint64 postmaster = pid_in(conninfo("host", args) + "/.s.PGSQL." + conninfo("port", args) + ".lock");
        if (server <= 0 || postmaster <= 0)
            return {};
        std::vector<qint64> found = {server, postmaster};
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            const QString stat = read_file("/proc/" + entry + "/stat");
            const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == postmaster)
                found.push_back(entry.toLongLong());
        }
        return found;
    }

    // Asks the cluster directly as its superuser, past the data API. The options -q, -t and -A
    // leave bare values, so "show fsync" gives just "on" or "off"; -X keeps a personal psql
    // configuration out of it.
    QString psql(const QString &sql)
    {
        QProcess process;
        process.start("/usr/lib/postgresql/15/bin/psql",
                      {"-X", "-q", "-tA", "-v", "ON_ERROR_STOP=1", "-h", conninfo("host"), "-p", conninfo("port"), "-U",
                       "postgres", "-d", "postgres", "-c", sql});
        process.waitForFinished(30000);
        if (process.exitCode() != 0)
            qWarning("psql: %s", process.readAllStandardError().constData());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The key names the project and the token names the caller: m_access acts as the signed-up
    // user, m_key as anon. The Prefer header makes an insert answer with the stored row, from
    // which the writer thread takes the id.
    Reply rest(const std::string &method, const std::string &path, const std::string &token,
               const std::string &body = {})
    {
        return send_request(m_url, {method,
                                    "/rest/v1/" + path,
                                    body,
                                    {"apikey: " + m_key, "Authorization: Bearer " + token,
                                     "Content-Type: application/json", "Prefer: return=representation"},
                                    5000});
    }

    // A failed request gives the same empty set as an account without topics, so callers must not
    // read "empty" as proof of anything.
    std::set<long long> stored_topics()
    {
        std::set<long long> ids;
        const Reply r = rest("GET", "topics?select=id", m_access);
        if (r.status == 200)
            for (const auto &row : r.json())
                ids.insert(row["id"].get<long long>());
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The cluster and the server outlive the script that starts them; as their
        // nearest ancestor we collect them once they end.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        m_script = testsupport::source_path("scripts/localbase.sh");
        m_server = qEnvironmentVariable("TW_BINARY_DIR") + "/backend/localbase/localbase";
        m_data = qEnvironmentVariable("TW_BINARY_DIR") + "/localbase-script-test";
        QVERIFY(QFileInfo(m_server).isExecutable());
        script({"destroy", "--data", m_data});
        m_destroy.emplace(m_script, QStringList{"destroy", "--data", m_data});
        QVERIFY(start({"--fresh", "--test-mode"}));
    }

    void cleanupTestCase()
    {
        m_destroy.reset();
        reap();
    }

    void files_areOwnerOnly_andServerIsUnprivileged()
    {
        // The empty name stands for the data folder itself.
        for (const char *name : {"", "/env", "/server.log", "/initdb.log", "/jwt_secret"}) {
            const auto st = stat_of(m_data + name);
            QVERIFY2(st.st_mode != 0, name);
            // 077 selects the permission bits of group and others: mode 0600 leaves 0, while 0640
            // leaves 040 and fails.
            QVERIFY2((st.st_mode & 077) == 0,
                     qPrintable(QStringLiteral("%1 has mode %2").arg(name).arg(st.st_mode, 0, 8)));
        }
        const QStringList args = server_args();
        QVERIFY(!args.isEmpty());
        // A process's /proc folder normally belongs to the user it runs as, so its owner tells
        // which user the server has.
        const auto server = stat_of(QStringLiteral("/proc/%1").arg(server_pid()));
        for (const QString &option : {QStringLiteral("--jwt-secret-file"), QStringLiteral("--admin-token-file")}) {
            // What the server reads belongs to the user it runs as, and to nobody else.
            const auto st = stat_of(arg_after(args, option));
            QVERIFY2(st.st_mode != 0, qPrintable(option));
            QCOMPARE(st.st_uid, server.st_uid);
            // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
        const QString host = conninfo("host");
        QVERIFY2(!host.startsWith("/tmp/localbase-pg"), qPrintable(host));
        if (::geteuid() == 0) {
            QVERIFY(server.st_uid != 0);
            // PostgreSQL's own user cannot enter root's folders: the database lives in
            // that user's lasting place instead of a temporary folder.
            QVERIFY2(host.startsWith("/var/lib/trailwright-localbase/"), qPrintable(host));
        } else {
            QCOMPARE(host, m_data + "/pg");
        }
    }

    void testModeSettings_areGivenAtStart_neverWritten()
    {
        QCOMPARE(psql("show fsync"), QStringLiteral("off"));
        const QString conf_path = conninfo("host") + "/postgresql.conf";
        // With the multiline option ^ matches at the start of each line, so a commented "#fsync"
        // does not count as a setting.
        QVERIFY(!read_file(conf_path).contains(QRegularExpression("^fsync", QRegularExpression::MultilineOption)));

        // A cluster made by an older script has them written in its configuration.
        QCOMPARE(script({"stop", "--data", m_data}), 0);
        {
            // The lines are appended because PostgreSQL takes the last value given for a setting.
            // The inner block closes the stream, so they are on disk before the script starts the
            // cluster.
            std::ofstream conf(conf_path.toStdString(), std::ios::app);
            conf << "# throwaway test cluster: durability is not needed\nfsync = off\nsynchronous_commit = off\n"
                    "full_page_writes = off\n";
        }
        // This start is without test mode, so the old lines must lose their effect. It also leaves
        // the cluster durable for the crash test that follows.
        QVERIFY(start());
        for (const char *setting : {"fsync", "synchronous_commit", "full_page_writes"})
            QCOMPARE(psql(QStringLiteral("show %1").arg(setting)), QStringLiteral("on"));
        QVERIFY(!read_file(conf_path).contains(QRegularExpression("^fsync", QRegularExpression::MultilineOption)));
    }

    void crash_keepsEveryAcknowledgedWrite()
    {
        const std::string email = "crash" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@example.test";
        const Reply signup = send_request(m_url, {"POST",
                                                  "/auth/v1/signup",
                                                  json({{"email", email}, {"password", "secret-pass"}}).dump(),
                                                  {"apikey: " + m_key, "Content-Type: application/json"}});
        QCOMPARE(signup.status, 200L);
        m_user_id = signup.json()["user"]["id"];
        m_access = signup.json()["access_token"];

        std::atomic<bool> stop{false};
        // The writer sends one topic at a time and stops at the first answer other than 201, which
        // is how it normally notices that the server was killed.
        std::thread writer([&] {
            for (int n = 0; n < 100000 && !stop; ++n) {
                const Reply r = rest("POST", "topics", m_access,
                                     json({{"user_id", m_user_id}, {"name", "t" + std::to_string(n)}}).dump());
                if (r.status != 201)
                    break;
                // An id is recorded only after its 201 has arrived. A write that was stored but
                // whose answer got lost is therefore not in the set, and the test makes no claim
                // about it.
                m_acknowledged.insert(r.json()[0]["id"].get<long long>());
            }
        });
        QTest::qWait(1500);

        // Kill the cluster, every process of it, and the server, all without warning.
        const qint64 postmaster = read_file(conninfo("host") + "/postmaster.pid").section('\n', 0, 0).toLongLong();
        QVERIFY(postmaster > 0);
        std::vector<qint64> victims = {postmaster};
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            const QString stat = read_file("/proc/" + entry + "/stat");
            // Behind the command name come the state and then the parent's pid: "812 (postgres) S
            // 800" gives fields "S" and "800", so fields[1] finds the postmaster's direct
            // children. Folders without a process have no such text and drop out at the
            // comparison.
            const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == postmaster)
                victims.push_back(entry.toLongLong());
        }
        victims.push_back(server_pid());
        // SIGKILL cannot be caught, so nothing is flushed or shut down in order. The postmaster
        // comes first, which leaves it no time to replace the children killed after it.
        for (qint64 pid : victims)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        // Set after the kill, not before, so that writes are still under way when the processes
        // die.
        stop = true;
        writer.join();
        // Without a handful of confirmed writes the comparison below would pass while proving
        // nothing.
        QVERIFY2(m_acknowledged.size() > 5, "the stream of writes did not get going");
        // Each poll collects ended children first and then looks at the victims. The restart has
        // to wait for this, or it could meet processes of the old cluster.
        QTRY_VERIFY_WITH_TIMEOUT(
            (reap(), std::none_of(victims.begin(), victims.end(), [](qint64 pid) { return alive(pid); })), 10000);

        QVERIFY(start());
        const std::set<long long> stored = stored_topics();
        std::vector<long long> lost;
        // Both ranges must be sorted, which std::set ensures. Only ids missing from the database
        // count: with {1, 2, 3} acknowledged and {1, 3, 4} stored, 2 is lost and 4 is ignored.
        std::set_difference(m_acknowledged.begin(), m_acknowledged.end(), stored.begin(), stored.end(),
                            std::back_inserter(lost));
        QVERIFY2(lost.empty(),
                 qPrintable(
                     QStringLiteral("%1 of %2 acknowledged writes lost").arg(lost.size()).arg(m_acknowledged.size())));
    }

    void exposure_onlyRelationsThatKeepRowsApart_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<long>("anon_status");
        QTest::addColumn<QString>("code");
        // The two 404 rows are relations the API must not know at all, although anon was granted
        // select on them. The guarded table is known but refused for want of a grant, and the view
        // running as its caller answers under the row policies of topics.
        QTest::newRow("table without row-level security") << "open_notes" << 404L << "PGRST205";
        QTest::newRow("view running as its owner") << "owner_view" << 404L << "PGRST205";
        QTest::newRow("view running as the caller") << "invoker_view" << 200L << "";
        QTest::newRow("new table with row-level security, not granted") << "guarded" << 401L << "42501";
    }

    void exposure_onlyRelationsThatKeepRowsApart()
    {
        QFETCH(QString, relation);
        QFETCH(long, anon_status);
        // The first row creates the relations for all four, so the later rows rely on it having
        // run. "if not exists" and "or replace" let the statements run again on a database that
        // already has them.
        if (QTest::currentDataTag() == QByteArray("table without row-level security")) {
            // What a migration that forgot its policies (or grants) would leave behind.
            QVERIFY(psql("create table if not exists public.open_notes (id int primary key, body text); "
                         "grant select on public.open_notes to anon, authenticated; "
                         "create or replace view public.owner_view as select id, name from public.topics; "
                         "grant select on public.owner_view to anon, authenticated; "
                         "create or replace view public.invoker_view with (security_invoker = true) as "
                         "select id, name from public.topics; "
                         "grant select on public.invoker_view to anon, authenticated; "
                         "create table if not exists public.guarded (id int primary key); "
                         "alter table public.guarded enable row level security; "
                         "select 'ok'") == "ok");
            QVERIFY(start()); // the server reads the schema at start
        }
        // The key doubles as the bearer token here, which makes the request an anonymous one.
        const Reply r = rest("GET", relation.toStdString(), m_key);
        QCOMPARE(r.status, anon_status);
        if (anon_status == 200)
            QCOMPARE(r.json(), json::array()); // the caller's own rows: none for anon
        else
            QTEST(QString::fromStdString(r.json().value("code", "")), "code");
    }

    // A request on a pooled connection the database has ended: 503 in the server's own
    // words, the database's in the server log; the next request gets a new connection.
    void lostDatabaseConnection_isA503NamingNothingOfTheDatabase()
    {
        QCOMPARE(rest("GET", "topics?select=id", m_access).status, 200L);
        QCOMPARE(psql("select count(*) > 0 from (select pg_terminate_backend(pid) from pg_stat_activity "
                      "where usename = 'authenticator') as ended"),
                 QStringLiteral("t"));
        const Reply lost = rest("GET", "topics?select=id", m_access);
        QCOMPARE(lost.status, 503L);
        QCOMPARE(lost.json()["message"], "Database unavailable");
        QVERIFY2(lost.body.find("terminat") == std::string::npos, lost.body.c_str());
        QVERIFY(read_file(m_data + "/server.log").contains("terminat"));
        QCOMPARE(rest("GET", "topics?select=id", m_access).status, 200L);
    }

    // Requests the database refuses are answered to their clients and leave its log alone;
    // the log goes to one file per hour, overwritten a day later.
    void clientErrors_stayOutOfTheDatabaseLog()
    {
        const QString cluster = conninfo("host");
        if (!QFileInfo::exists(cluster + "/PG_VERSION"))
            QSKIP("the socket is not in the cluster's folder");
        QCOMPARE(psql("show logging_collector"), QStringLiteral("on"));
        QCOMPARE(psql("show log_filename"), QStringLiteral("postgresql-%H.log"));
        QCOMPARE(psql("show log_truncate_on_rotation"), QStringLiteral("on"));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(rest("GET", "topics?id=eq.not-a-number-" + std::to_string(i), m_access).status, 400L);
            QCOMPARE(rest("POST", "topics", m_access, R"({"name":null})").status, 400L);
        }
        QString logged;
        for (const QFileInfo &file : QDir(cluster + "/log").entryInfoList({"*.log"}, QDir::Files))
            logged += read_file(file.filePath());
        logged += read_file(cluster + "/postgres.log");
        QVERIFY2(!logged.contains("not-a-number") && !logged.contains("null value in column"),
                 qPrintable(logged.right(2000)));
    }

    // The range checks of the schema keep the rows stored before them: each kind of value
    // out of range is reported when the migration runs, its rows stay, new ones are refused.
    void rangeMigration_keepsAndReportsRowsStoredBefore()
    {
        // A row as an older schema let another client store it.
        QCOMPARE(psql("alter table public.roadmap_items drop constraint roadmap_items_estimated_minutes_range; "
                      "insert into public.roadmap_items (topic_id, title, estimated_minutes) "
                      "select id, 'legacy', -5 from public.topics order by id limit 1 returning title"),
                 QStringLiteral("legacy"));
        QProcess migration;
        migration.setProcessChannelMode(QProcess::MergedChannels);
        migration.start("/usr/lib/postgresql/15/bin/psql",
                        {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", conninfo("host"), "-p", conninfo("port"), "-U",
                         "postgres", "-d", "postgres", "-f",
                         testsupport::source_path("backend/migrations/0003_value_ranges.sql")});
        QVERIFY(migration.waitForFinished(30000));
        const QString said = QString::fromUtf8(migration.readAll());
        QCOMPARE(migration.exitCode(), 0);
        QVERIFY2(said.contains("WARNING") && said.contains("1 row(s) of public.roadmap_items") &&
                     said.contains("validate constraint roadmap_items_estimated_minutes_range"),
                 qPrintable(said));
        QCOMPARE(psql("select count(*) from public.roadmap_items where estimated_minutes = -5"), QStringLiteral("1"));
        QCOMPARE(psql("select convalidated from pg_constraint where conname = 'roadmap_items_estimated_minutes_range'"),
                 QStringLiteral("f"));
        const std::string topic =
            psql("select id from public.topics order by id limit 1").toStdString(); // the owner's, through the API
        const Reply refused =
            rest("POST", "roadmap_items", m_access,
                 json({{"topic_id", std::stoll(topic)}, {"title", "new"}, {"estimated_minutes", 0}}).dump());
        QCOMPARE(refused.status, 400L);
        QCOMPARE(refused.json()["code"], "23514");
        QCOMPARE(psql("delete from public.roadmap_items where title = 'legacy' returning title"),
                 QStringLiteral("legacy"));
    }

    void startFailure_saysWhatIsWrongInOneLine_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("data folder is a file") << "file" << 4 << "is a file, not a folder";
        // root may own /proc/1 yet not write there; anyone else is told whose it is.
        QTest::newRow("data folder not writable")
            << "proc" << 4 << (geteuid() == 0 ? "is not writable" : "belongs to another user");
        QTest::newRow("PostgreSQL missing") << "no postgres" << 3 << "PostgreSQL is not installed";
        QTest::newRow("PostgreSQL too old") << "postgres 12" << 3 << "too old: install version 15 or newer";
        QTest::newRow("database of another version") << "postgres 16" << 3 << "was made by PostgreSQL";
        QTest::newRow("database folder not writable") << "cluster" << 4 << "database folder";
        QTest::newRow("port in use") << "port" << 5 << "is in use by another program";
    }

    void startFailure_saysWhatIsWrongInOneLine()
    {
        QFETCH(QString, problem);
        QFETCH(int, status);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QString data = m_data;
        QStringList extra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString cluster = conninfo("host");
        struct stat cluster_stat = stat_of(cluster);
        int holder = -1; // a listening socket on the port asked for
        const auto close_holder = qScopeGuard([&holder] {
            if (holder >= 0)
                ::close(holder);
        });
        if (problem == "file") {
            data = scratch.filePath("a-file");
            QFile(data).open(QIODevice::WriteOnly);
        } else if (problem == "proc") {
            data = "/proc/1";
        } else if (problem == "no postgres") {
            data = scratch.filePath("data");
            env.insert("LOCALBASE_PGBIN", scratch.filePath("nowhere"));
        } else if (problem.startsWith("postgres ")) {
            // Stand-ins for PostgreSQL's programs that only tell their version.
            const QString bin = scratch.filePath("bin");
            QVERIFY(QDir().mkpath(bin));
            for (const char *program : {"initdb", "pg_ctl", "postgres"}) {
                QFile file(bin + "/" + program);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("#!/bin/sh\necho 'postgres (PostgreSQL) " + problem.mid(9).toLatin1() + ".1'\n");
                file.close();
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
            }
            env.insert("LOCALBASE_PGBIN", bin);
            if (problem == "postgres 12")
                data = scratch.filePath("data");
        } else if (problem == "cluster") {
            QVERIFY(QFileInfo::exists(cluster + "/PG_VERSION"));
            QCOMPARE(script({"stop", "--data", m_data}), 0);
            // Not the cluster's user's any more: root's, or (for an ordinary user) read-only.
            if (::geteuid() == 0)
                QCOMPARE(::chown(cluster.toLocal8Bit().constData(), 0, 0), 0);
            else
                QCOMPARE(::chmod(cluster.toLocal8Bit().constData(), 0500), 0);
        } else if (problem == "port") {
            holder = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof addr;
            QVERIFY(::bind(holder, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(holder, 1) == 0);
            QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr *>(&addr), &length) == 0);
            extra << "--port" << QString::number(ntohs(addr.sin_port));
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(m_script, QStringList{"start", "--data", data, "--server", m_server} + extra);
        QVERIFY(process.waitForFinished(120000));
        reap();
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (problem == "cluster") {
            QCOMPARE(::chown(cluster.toLocal8Bit().constData(), cluster_stat.st_uid, cluster_stat.st_gid), 0);
            QCOMPARE(::chmod(cluster.toLocal8Bit().constData(), cluster_stat.st_mode & 07777), 0);
        }
        QCOMPARE(process.exitCode(), status);
        QVERIFY2(!said.contains('\n'), qPrintable(said));
        QVERIFY2(said.startsWith("localbase: "), qPrintable(said));
        QFETCH(QString, says);
        QVERIFY2(said.contains(says), qPrintable(said));
        // The backend of the tests after this one runs again.
        if (problem == "cluster" || problem == "port")
            QVERIFY(start());
    }

    void oldClusterInTmp_isMovedToItsLastingPlace()
    {
        const QString lasting = conninfo("host");
        const std::set<long long> before = stored_topics();
        QVERIFY(!before.empty());
        QCOMPARE(script({"stop", "--data", m_data}), 0);
        // What an older script did when the postgres user could not enter the data folder.
        QTemporaryDir tmp(QDir::tempPath() + "/localbase-pg.XXXXXX");
        tmp.setAutoRemove(false);
        QVERIFY(QDir().rmdir(tmp.path()));
        // mv, since the temporary folder may be another file system (a tmpfs /tmp).
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {lasting, tmp.path()}), 0);
        {
            std::ofstream path(QString(m_data + "/cluster_path").toStdString());
            path << tmp.path().toStdString() << "\n";
        }
        QVERIFY(start());
        QCOMPARE(conninfo("host"), lasting);
        QVERIFY(!QFileInfo::exists(tmp.path()));
        QVERIFY(!QFileInfo::exists(m_data + "/cluster_path"));
        QCOMPARE(stored_topics(), before);
    }

    // A ctest time-out kills the test with SIGKILL: no destructor runs, and the backend's
    // daemons are not the test's children. Here only the fixture's own process is killed.
    void killedFixture_leavesNoBackendProcess()
    {
        QProcess fixture;
        fixture.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::end_with_test(fixture);
        fixture.start(QStringLiteral(HELD_BACKEND), {m_script, m_server});
        QVERIFY(fixture.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.canReadLine() || fixture.state() == QProcess::NotRunning, 120000);
        const QString data = QString::fromLocal8Bit(fixture.readLine()).trimmed();
        QVERIFY2(!data.isEmpty(), "the fixture did not start its backend");
        const std::vector<qint64> backend = backend_processes(data);
        QVERIFY(backend.size() >= 2);
        QVERIFY(std::all_of(backend.begin(), backend.end(), [](qint64 pid) { return alive(pid); }));

        ::kill(static_cast<pid_t>(fixture.processId()), SIGKILL);
        QVERIFY(fixture.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            (reap(), std::none_of(backend.begin(), backend.end(), [](qint64 pid) { return alive(pid); })), 60000);
        // Its temporary folder, the backend's data folder inside it, goes too.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(data), 10000);
    }

    void destroy_removesDatabaseAndSecrets()
    {
        // As in the move test, the path has to be known before the server is gone.
        const QString lasting = conninfo("host");
        QCOMPARE(script({"destroy", "--data", m_data}), 0);
        QVERIFY(!QFileInfo::exists(lasting));
        QVERIFY(!QFileInfo::exists(m_data + "/jwt_secret"));
        QVERIFY(!QFileInfo::exists(m_data + "/env"));
        // The log survives a destroy, so a failed run can still be looked into.
        QVERIFY(QFileInfo::exists(m_data + "/server.log"));
    }
};

TW_TEST_MAIN(TestLocalbaseScript)
#include "tst_localbase_script.moc"
