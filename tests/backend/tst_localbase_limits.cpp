// What one client can cost the local backend, on servers of this test's own over the
// fixture's database (loopback only, bounded in count and time): requests are recorded
// per method and path only in test mode, so distinct paths do not make a server's memory
// grow; and when every worker is busy and the queue of waiting connections is full, a
// new connection is answered 503 at once while the waiting ones are still served.
#include "cleanup_on_exit.h"
#include "raw_http.h"
#include "rest_client.h"
#include "testsupport.h"

#include <QtTest/QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Accepted connections the server lets wait for a worker before it refuses new ones.
constexpr int QUEUE_BOUND = 256;
// The most the server may grow while it holds eight bodies of 8 MB.
constexpr long long HEAVY_BODIES_BOUND_KB = 400 * 1024;

qint64 open_files(qint64 pid)
{
    std::error_code error;
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? -1 : std::distance(begin(fds), end(fds));
}

long long rss_kb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

long long peak_rss_kb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A JSON array of small topic rows, just under `bytes` long: the shape that costs most per
// byte when a server builds the whole document in memory.
std::string topic_rows(std::size_t bytes)
{
    std::string body = "[";
    for (int i = 0; body.size() + 64 < bytes; ++i)
        body += (i ? ",{\"name\":\"t" : "{\"name\":\"t") + std::to_string(i) + "\",\"color\":\"#000000\"}";
    return body + "]";
}

// A kept-alive connection sending one request after another, as fast as it is answered.
struct BusyConnection
{
    int fd = -1;
    std::string received;
    int answers = 0;
    long long sent_at = 0; // the answers all connections had when this one last asked
    bool closed = false;
};

// Takes one whole answer off the front of `received`; false while it is incomplete.
bool take_answer(std::string &received)
{
    const auto end = received.find("\r\n\r\n");
    const auto length = received.find("Content-Length: ");
    if (end == std::string::npos || length == std::string::npos || length > end)
        return false;
    const std::size_t total = end + 4 + std::stoul(received.substr(length + 16));
    if (received.size() < total)
        return false;
    received.erase(0, total);
    return true;
}

} // namespace

class TestLocalbaseLimits final : public QObject
{
    Q_OBJECT

private:
    // A localbase process of this test's own on the fixture's database.
    struct Server
    {
        QProcess process;
        int port = 0;
        std::string admin_token;
        std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
        Reply admin(const std::string &method, const std::string &path, const json &body = {}) const
        {
            return send_request(
                url(), {method,
                        path,
                        body.is_null() ? std::string() : body.dump(),
                        {"Authorization: Bearer " + admin_token, "Content-Type: application/json", "Connection: close"},
                        5000});
        }
        ~Server()
        {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    };

    QString m_binary;
    QString m_conninfo;
    QString m_secret_file;
    QTemporaryDir m_dir;
    QString m_pgbin = QStringLiteral("/usr/lib/postgresql/15/bin");

    std::unique_ptr<Server> start(bool test_mode, int threads = 64)
    {
        auto server = std::make_unique<Server>();
        const QString port_file = m_dir.filePath(test_mode ? "test.port" : "plain.port");
        QFile::remove(port_file);
        QStringList args = {"--db",    m_conninfo,  "--jwt-secret-file",      m_secret_file,   "--port-file",
                            port_file, "--threads", QString::number(threads), "--bcrypt-cost", "4"};
        if (test_mode) {
            server->admin_token = "admin-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + std::string(32, 'k');
            QFile token(m_dir.filePath("admin_token"));
            if (!token.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return nullptr;
            token.write(QByteArray::fromStdString(server->admin_token));
            token.close();
            args << "--test-mode"
                 << "--admin-token-file" << token.fileName();
        }
        return launch(std::move(server), args, port_file);
    }

    // A plain server of this test's own with extra arguments, on the fixture's database
    // reached with `conninfo`.
    std::unique_ptr<Server> start_with(const QString &conninfo, const QStringList &extra)
    {
        const QString port_file = m_dir.filePath("extra.port");
        QFile::remove(port_file);
        return launch(std::make_unique<Server>(),
                      QStringList{"--db", conninfo, "--jwt-secret-file", m_secret_file, "--port-file", port_file,
                                  "--bcrypt-cost", "4"} +
                          extra,
                      port_file);
    }

    // Starts the server with `args`, ended with the test however it ends, and waits until
    // it answers on the port it writes to `port_file`; nothing when it does not.
    std::unique_ptr<Server> launch(std::unique_ptr<Server> server, const QStringList &args, const QString &port_file)
    {
        server->process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A sanitizer build holds freed memory back from reuse (256 MB by default), which
        // the measures below would take for growth; other builds ignore the setting.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
        server->process.setProcessEnvironment(env);
        testsupport::end_with_test(server->process);
        server->process.start(m_binary, args);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && server->process.state() != QProcess::NotRunning) {
            QFile file(port_file);
            if (file.open(QIODevice::ReadOnly)) {
                server->port = file.readAll().trimmed().toInt();
                if (server->port > 0 &&
                    send_request(server->url(), {"GET", "/health", "", {"Connection: close"}, 2000}).status == 200)
                    return server;
            }
            QTest::qWait(50);
        }
        return nullptr;
    }

    // Runs SQL as the cluster's owner, through the socket the fixture's server uses.
    QString psql(const QString &sql, QProcess *background = nullptr)
    {
        QString host;
        QString port;
        for (const QString &part : m_conninfo.split(' ')) {
            if (part.startsWith("host="))
                host = part.mid(5);
            else if (part.startsWith("port="))
                port = part.mid(5);
        }
        QProcess local;
        QProcess &process = background ? *background : local;
        process.start(QFileInfo(m_pgbin + "/psql").exists() ? m_pgbin + "/psql" : QStringLiteral("psql"),
                      {"-X", "-q", "-tA", "-h", host, "-p", port, "-U", "postgres", "-d", "postgres", "-c", sql});
        if (background)
            return {};
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the localbase fixture did not run");
        QVERIFY(m_dir.isValid());
        m_binary = qEnvironmentVariable("TW_BINARY_DIR") + "/backend/localbase/localbase";
        QVERIFY(QFileInfo(m_binary).isExecutable());
        // The fixture's server shows the database it uses on its command line.
        const QString data = QFileInfo(qEnvironmentVariable("TW_LOCALBASE_ENV")).path();
        QFile pid_file(data + "/server.pid");
        QVERIFY(pid_file.open(QIODevice::ReadOnly));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid_file.readAll().trimmed().toLongLong()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        const auto db = args.indexOf("--db");
        QVERIFY(db >= 0 && db + 1 < args.size());
        m_conninfo = QString::fromLocal8Bit(args[db + 1]);
        m_secret_file = data + "/jwt_secret";
    }

    void distinctPaths_areRecordedOnlyInTestMode_data()
    {
        QTest::addColumn<bool>("test_mode");
        QTest::newRow("test mode") << true;
        QTest::newRow("normal") << false;
    }

    void distinctPaths_areRecordedOnlyInTestMode()
    {
        QFETCH(bool, test_mode);
        const auto server = start(test_mode);
        QVERIFY(server);
        const qint64 pid = server->process.processId();

        // 20,000 requests for distinct paths of 2 KB each, over one kept-alive connection:
        // kept per path, they would take 40 MB.
        constexpr int COUNT = 20000;
        const std::string filler(2048, 'p');
        const int fd = raw_http::connect_to(server->port);
        QVERIFY(fd >= 0);
        const auto close_fd = qScopeGuard([fd] { ::close(fd); });
        const auto send_paths = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                if (!raw_http::send_all(fd, "GET /nowhere/" + std::to_string(i) + "/" + filler +
                                                " HTTP/1.1\r\nHost: x\r\n\r\n"))
                    return false;
                if (raw_http::read_answer(fd, 5000).status != 404)
                    return false;
            }
            return true;
        };
        // The first requests settle the worker's own allocations.
        QVERIFY(send_paths(-200, 0));
        const long long before = rss_kb(pid);
        const auto started = Clock::now();
        QVERIFY(send_paths(0, COUNT));
        const long long grown = rss_kb(pid) - before;
        qInfo("%d requests in %lld ms; the server grew by %lld kB", COUNT,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()),
              grown);
        QVERIFY(before > 0);

        if (test_mode) {
            // The counter sees each of them; the growth shows what the measure catches.
            for (int i : {0, COUNT / 2, COUNT - 1}) {
                const Reply r =
                    server->admin("GET", "/__test/requests?path_prefix=/nowhere/" + std::to_string(i) + "/&method=GET");
                QCOMPARE(r.status, 200L);
                QCOMPARE(r.json()["count"].get<int>(), 1);
            }
            QVERIFY2(grown > 30 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
        } else {
            QVERIFY2(grown < 8 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
            // And there is nothing to read them through.
            QCOMPARE(server->admin("GET", "/__test/requests").status, 404L);
        }
    }

    void fullQueue_refusesNewConnectionsAtOnce_andServesTheWaiting()
    {
        const auto server = start(true, 4);
        QVERIFY(server);
        const int stall_ms = 5000;
        QCOMPARE(
            server->admin("POST", "/__test/faults", {{"path_prefix", "/stall"}, {"stall_ms", stall_ms}, {"count", 4}})
                .status,
            201L);

        // The server takes new connections from a short listening backlog: each one is
        // opened once it holds a descriptor for every one before, or the kernel would hold
        // it back for a second.
        const qint64 pid = server->process.processId();
        QTest::qWait(100); // the admin connection is closed
        const qint64 files = open_files(pid);
        std::vector<int> opened;
        const auto cleanup = qScopeGuard([&] {
            for (int fd : opened)
                ::close(fd);
        });
        const auto open_connection = [&](const std::string &request) {
            const int fd = raw_http::connect_to(server->port);
            if (fd < 0)
                return -1;
            opened.push_back(fd);
            if (!raw_http::send_all(fd, request))
                return -1;
            const auto deadline = Clock::now() + std::chrono::seconds(1);
            while (open_files(pid) < files + static_cast<qint64>(opened.size())) {
                if (Clock::now() > deadline)
                    return -1;
                QThread::usleep(200);
            }
            return fd;
        };
        const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

        // Every worker busy with a slow request ...
        std::vector<int> busy;
        for (int i = 0; i < 4; ++i) {
            busy.push_back(open_connection("GET /stall HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
            QVERIFY2(busy.back() >= 0, "a busy connection was not taken");
        }
        const auto stalled = Clock::now();
        QTest::qWait(100);
        // ... and the queue full of connections waiting for one.
        std::vector<int> waiting;
        for (int i = 0; i < QUEUE_BOUND; ++i) {
            waiting.push_back(open_connection(health));
            QVERIFY2(waiting.back() >= 0, qPrintable(QStringLiteral("waiting connection %1 was not kept").arg(i)));
        }

        // One more is answered at once, without waiting for a worker (the request it sent
        // is never read).
        const int extra = raw_http::connect_to(server->port);
        QVERIFY(extra >= 0);
        opened.push_back(extra);
        QVERIFY(raw_http::send_all(extra, health));
        const auto [status, text] = raw_http::read_answer(extra, 1000);
        QVERIFY2(Clock::now() - stalled < std::chrono::milliseconds(stall_ms), "the workers freed up too early");
        QCOMPARE(status, 503);
        QVERIFY2(text.find("Retry-After: ") != std::string::npos, text.c_str());
        QCOMPARE(QString::fromStdString(json::parse(text.substr(text.find("\r\n\r\n") + 4)).value("code", "")),
                 QStringLiteral("PGRST000"));

        // The waiting ones were kept: each is served once the workers are free again.
        for (int fd : busy)
            QCOMPARE(raw_http::read_answer(fd, 10000).status, 404);
        int served = 0;
        for (int fd : waiting)
            served += raw_http::read_answer(fd, 10000).status == 200 ? 1 : 0;
        QCOMPARE(served, QUEUE_BOUND);
        QVERIFY(Clock::now() - stalled < std::chrono::seconds(15));
        QCOMPARE(send_request(server->url(), {"GET", "/health", "", {}, 2000}).status, 200L);
    }

    // Eight bodies of almost 8 MB at once, each a JSON array of small rows sent with the
    // public key alone: the server's memory grows with the bodies it holds, not with what
    // a parse of them would build (a whole document costs some 25 times its text).
    void heavyBodiesAtOnce_keepServerMemoryNearTheirSize()
    {
        const auto server = start(false);
        QVERIFY(server);
        const qint64 pid = server->process.processId();
        const long long before = peak_rss_kb(pid);
        const std::string key = testsupport::localbase_key().toStdString();
        const std::string body = topic_rows(8000 * 1000);
        const std::string request =
            "POST /rest/v1/topics HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: " + key +
            "\r\nAuthorization: Bearer " + key +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        constexpr int BODIES = 8;
        std::vector<int> statuses(BODIES, 0);
        std::vector<std::thread> senders;
        for (int i = 0; i < BODIES; ++i) {
            senders.emplace_back([&, i] {
                const int fd = raw_http::connect_to(server->port);
                if (fd < 0)
                    return;
                if (raw_http::send_all(fd, request))
                    statuses[i] = raw_http::read_answer(fd, 60000).status;
                ::close(fd);
            });
        }
        for (auto &t : senders)
            t.join();
        const long long peak = peak_rss_kb(pid);
        qInfo("peak server memory: %lld MB (%lld MB before the bodies)", peak / 1024, before / 1024);
        for (int status : statuses)
            QCOMPARE(status, 401); // the public key may not insert anything
        // Eight bodies held at once are some 64 MB; what a bound test can promise on any
        // machine is far from the 2 GB of a server that parses them whole.
        QVERIFY2(peak - before < HEAVY_BODIES_BOUND_KB, qPrintable(QStringLiteral("%1 MB").arg(peak / 1024)));
        QCOMPARE(send_request(server->url(), {"GET", "/health", "", {}, 2000}).status, 200L);
    }

    // Twice as many busy connections as worker threads: each takes its turn, so every one
    // is answered again and again, and none waits while the others are served more than a
    // few times each (counted in answers, not in time; before turns were taken, half of
    // them were never answered at all).
    void busyConnectionsPastTheWorkers_takeTurnsInArrivalOrder()
    {
        constexpr int THREADS = 64;
        constexpr int CONNECTIONS = 2 * THREADS;
        const auto server = start(false, THREADS);
        QVERIFY(server);
        const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
        std::vector<BusyConnection> busy(CONNECTIONS);
        const auto cleanup = qScopeGuard([&] {
            for (const auto &c : busy)
                if (c.fd >= 0)
                    ::close(c.fd);
        });
        long long answered = 0;
        // All connected first, then all asking: none is answered before the loop below
        // is there to ask again at once, as a busy client would. Each connection is opened
        // once the server holds the ones before (its listening backlog is short).
        const qint64 pid = server->process.processId();
        const qint64 files = open_files(pid);
        for (int i = 0; i < CONNECTIONS; ++i) {
            busy[i].fd = raw_http::connect_to(server->port);
            QVERIFY(busy[i].fd >= 0);
            const auto accepted = Clock::now() + std::chrono::seconds(2);
            while (open_files(pid) < files + i + 1 && Clock::now() < accepted)
                QThread::usleep(200);
        }
        for (auto &c : busy)
            QVERIFY(raw_http::send_all(c.fd, request));
        long long longest_wait = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::vector<pollfd> polled(CONNECTIONS);
        while (answered < CONNECTIONS * 20 && Clock::now() < deadline) {
            for (int i = 0; i < CONNECTIONS; ++i)
                polled[i] = {busy[i].closed ? -1 : busy[i].fd, POLLIN, 0};
            if (::poll(polled.data(), polled.size(), 1000) <= 0)
                continue;
            for (int i = 0; i < CONNECTIONS; ++i) {
                BusyConnection &c = busy[i];
                if (!(polled[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    c.closed = true;
                    continue;
                }
                c.received.append(buffer, static_cast<std::size_t>(n));
                while (take_answer(c.received)) {
                    longest_wait = std::max(longest_wait, answered - c.sent_at);
                    ++answered;
                    ++c.answers;
                    c.sent_at = answered;
                    if (!raw_http::send_all(c.fd, request))
                        c.closed = true;
                }
            }
        }
        int fewest = answered;
        int closed = 0;
        for (const auto &c : busy) {
            longest_wait = std::max(longest_wait, answered - c.sent_at); // one still waiting counts too
            fewest = std::min(fewest, c.answers);
            closed += c.closed ? 1 : 0;
        }
        qInfo("%lld answers to %d busy connections on %d workers: the fewest one connection got %d, the longest wait "
              "%lld answers to others",
              answered, CONNECTIONS, THREADS, fewest, longest_wait);
        QCOMPARE(closed, 0);
        QVERIFY2(fewest >= 10, qPrintable(QStringLiteral("a connection got %1 answers").arg(fewest)));
        // A connection that asks again goes behind the ones already waiting: it waits for
        // the others to be answered a round or two (this loop reads answers a round late at
        // worst), never for all of the run.
        QVERIFY2(longest_wait <= 6 * CONNECTIONS, qPrintable(QStringLiteral("waited %1 answers").arg(longest_wait)));
    }

    // A burst of requests that all wait for the database at once opens many connections;
    // once they have been idle for the pool's idle time, all but a couple are closed.
    void poolShrinks_afterABurst()
    {
        const QString name = "pool-test-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        const auto server = start_with(m_conninfo + " application_name=" + name, {"--pool-idle-seconds", "1"});
        QVERIFY(server);
        const QString count_sql =
            QStringLiteral("select count(*) from pg_stat_activity where application_name = '%1'").arg(name);
        // The requests queue behind a lock held for a moment, each on a connection of its own.
        QProcess holder;
        psql("begin; lock table public.topics in access exclusive mode; select pg_sleep(2); commit;", &holder);
        QTRY_VERIFY_WITH_TIMEOUT(psql("select count(*) from pg_locks where mode = 'AccessExclusiveLock' and "
                                      "relation = 'public.topics'::regclass") == "1",
                                 10000);
        constexpr int BURST = 30;
        const std::string key = testsupport::localbase_key().toStdString();
        std::vector<long> statuses(BURST, 0);
        std::vector<std::thread> senders;
        for (int i = 0; i < BURST; ++i) {
            senders.emplace_back([&, i] {
                statuses[i] = send_request(server->url(), {"GET",
                                                           "/rest/v1/topics?select=id",
                                                           "",
                                                           {"apikey: " + key, "Authorization: Bearer " + key},
                                                           20000})
                                  .status;
            });
        }
        int busiest = 0;
        QTRY_VERIFY_WITH_TIMEOUT((busiest = std::max(busiest, psql(count_sql).toInt())) >= BURST / 2, 10000);
        for (auto &t : senders)
            t.join();
        holder.waitForFinished(10000);
        for (long status : statuses)
            QCOMPARE(status, 200L);
        QTRY_VERIFY_WITH_TIMEOUT(psql(count_sql).toInt() <= 2, 15000);
        qInfo("the pool held %d connections during the burst, %s after it", busiest, qPrintable(psql(count_sql)));
        QCOMPARE(send_request(server->url(), {"GET", "/health", "", {}, 2000}).status, 200L);
    }
};

TW_TEST_MAIN(TestLocalbaseLimits)
#include "tst_localbase_limits.moc"
