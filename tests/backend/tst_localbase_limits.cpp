// What one client can cost the local backend, on servers of this test's own over the
// fixture's database (loopback only, bounded in count and time): requests are recorded
// per method and path only in test mode, so distinct paths do not make a server's memory
// grow; and when every worker is busy and the queue of waiting connections is full, a
// new connection is answered 503 at once while the waiting ones are still served.
#include "raw_http.h"
#include "rest_client.h"
#include "testsupport.h"

#include <QtTest/QtTest>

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
        server->process.setProcessChannelMode(QProcess::ForwardedChannels);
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
};

TW_TEST_MAIN(TestLocalbaseLimits)
#include "tst_localbase_limits.moc"
