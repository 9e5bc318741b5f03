// The HTTP layer's kept connections against a small server on plain sockets, so each
// way a server may end a kept-alive connection can be staged exactly: closing after
// every answer without saying so, after an idle pause, or just as the next request
// arrives. No backend needed.
#include "testsupport.h"

#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A loopback HTTP/1.1 server on raw sockets, one thread per connection. Every answer
// says which connection (counted from 1) and which request it is, and echoes the body:
// "connection=2 request=3 body=...". A request for /big is answered with 8 MiB.
class RawServer
{
public:
    enum class Closing {
        Never,           // keeps every connection until the client closes it
        AfterEachAnswer, // closes right after each answer, without "Connection: close"
        WhenIdle,        // closes a connection that has waited `idle` for a request
        OnNextRequest,   // reads the second request on a connection, then closes unanswered
    };

    explicit RawServer(Closing closing, std::chrono::milliseconds idle = 150ms) : m_closing(closing), m_idle(idle)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("no loopback socket");
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { accept_loop(); });
    }

    ~RawServer()
    {
        m_stopping = true;
        m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_connections);
        }
        for (std::thread &connection : connections)
            connection.join();
        ::close(m_listener);
    }

    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    int connections() const { return m_accepted.load(); }
    int closed() const { return m_closed.load(); }
    int requests() const { return m_requests.load(); }

private:
    // Waits for the socket to become readable; false on time-out or shutdown.
    bool readable(int fd, std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_stopping && std::chrono::steady_clock::now() < end) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void accept_loop()
    {
        while (!m_stopping) {
            if (!readable(m_listener, 50ms))
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int number = ++m_accepted;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd, number] {
                serve(fd, number);
                ::close(fd);
                ++m_closed;
            });
        }
    }

    // One request: its path and body; nothing when the client closed or went quiet.
    std::optional<std::pair<QByteArray, QByteArray>> read_request(int fd, QByteArray &buffer,
                                                                  std::chrono::milliseconds limit)
    {
        qsizetype header_end = -1;
        while ((header_end = buffer.indexOf("\r\n\r\n")) < 0) {
            if (!readable(fd, limit) || !receive(fd, buffer))
                return std::nullopt;
        }
        const QByteArray head = buffer.left(header_end);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        while (buffer.size() < header_end + 4 + length) {
            if (!readable(fd, 5s) || !receive(fd, buffer))
                return std::nullopt;
        }
        const QByteArray path = head.split(' ').value(1);
        const QByteArray body = buffer.mid(header_end + 4, length);
        buffer.remove(0, header_end + 4 + length);
        ++m_requests;
        return std::make_pair(path, body);
    }

    static bool receive(int fd, QByteArray &buffer)
    {
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, got);
        return true;
    }

    static bool send_all(int fd, const QByteArray &data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t wrote = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += wrote;
        }
        return true;
    }

    void serve(int fd, int connection)
    {
        QByteArray buffer;
        for (int on_connection = 1; !m_stopping; ++on_connection) {
            const auto wait = m_closing == Closing::WhenIdle && on_connection > 1 ? m_idle : 10000ms;
            const auto request = read_request(fd, buffer, wait);
            if (!request)
                return;
            if (m_closing == Closing::OnNextRequest && on_connection > 1)
                return; // the client's request is lost with the connection
            QByteArray body;
            if (request->first.startsWith("/big"))
                body = QByteArray(8 * 1024 * 1024, 'x');
            else
                body = "connection=" + QByteArray::number(connection) +
                       " request=" + QByteArray::number(m_requests.load()) + " body=" + request->second;
            const QByteArray head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n";
            if (!send_all(fd, head + body))
                return;
            if (m_closing == Closing::AfterEachAnswer)
                return;
        }
    }

    const Closing m_closing;
    const std::chrono::milliseconds m_idle;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_closed{0};
    std::atomic<int> m_requests{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

http::Response post(const QString &url, const QByteArray &body)
{
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.total_timeout = 10s;
    return http::send(request);
}

} // namespace

Q_DECLARE_METATYPE(RawServer::Closing)

class TestHttp final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptConnections_areReusedFromEveryThread()
    {
        RawServer server(RawServer::Closing::Never);
        const quint64 connections_before = http::connections_opened();
        const quint64 requests_before = http::requests_sent();

        for (int i = 0; i < 10; ++i)
            QCOMPARE(post(server.url(), "main").status, 200);
        QCOMPARE(server.connections(), 1);

        // Threads sending at once need a connection each, no more; more of them than
        // libcurl keeps by default must not close each other's connections either.
        std::atomic<int> failures{0};
        const auto at_once = [&](int threads, int requests) {
            std::vector<std::thread> senders;
            for (int t = 0; t < threads; ++t) {
                senders.emplace_back([&] {
                    for (int i = 0; i < requests; ++i) {
                        try {
                            if (post(server.url(), "worker").status != 200)
                                ++failures;
                        } catch (const http::Error &) {
                            ++failures;
                        }
                    }
                });
            }
            for (std::thread &sender : senders)
                sender.join();
        };
        at_once(2, 20);
        QVERIFY(server.connections() <= 2);
        at_once(8, 20);
        const int kept = server.connections();
        QVERIFY(kept <= 8);

        // A thread that never sent before, and the first one, go out on kept connections.
        at_once(1, 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(post(server.url(), "main").status, 200);
        QCOMPARE(server.connections(), kept);
        QCOMPARE(failures.load(), 0);
        QCOMPARE(http::connections_opened() - connections_before, quint64(server.connections()));
        QCOMPARE(http::requests_sent() - requests_before, quint64(10 + 2 * 20 + 8 * 20 + 10 + 10));
    }

    void connectionClosedByTheServer_isReplacedWithoutAFailure_data()
    {
        QTest::addColumn<RawServer::Closing>("closing");
        QTest::newRow("closed after each answer, unannounced") << RawServer::Closing::AfterEachAnswer;
        QTest::newRow("closed after an idle pause") << RawServer::Closing::WhenIdle;
        QTest::newRow("closed as the next request arrives") << RawServer::Closing::OnNextRequest;
    }
    void connectionClosedByTheServer_isReplacedWithoutAFailure()
    {
        QFETCH(RawServer::Closing, closing);
        RawServer server(closing);
        const quint64 before = http::connections_opened();
        for (int i = 1; i <= 3; ++i) {
            if (closing == RawServer::Closing::WhenIdle && i > 1)
                QTRY_COMPARE(server.closed(), i - 1); // the kept connection has gone
            const QByteArray sent = "request " + QByteArray::number(i);
            const http::Response response = post(server.url(), sent);
            QCOMPARE(response.status, 200);
            // Answered on a connection of its own, with its own body sent again in full.
            const QByteArray connection = "connection=" + QByteArray::number(i) + " ";
            const QByteArray echoed = " body=" + sent;
            QVERIFY2(response.body.startsWith(connection), response.body.constData());
            QVERIFY2(response.body.endsWith(echoed), response.body.constData());
        }
        QCOMPARE(server.connections(), 3);
        QCOMPARE(http::connections_opened() - before, quint64(3));
    }

    void streamAbortedByItsCallback_leavesTheThreadsHandleClean()
    {
        RawServer server(RawServer::Closing::Never);
        http::Request big;
        big.url = server.url(QStringLiteral("/big"));
        qint64 received = 0;
        big.on_body_data = [&received](const char *, qsizetype size) {
            received += size;
            return false;
        };
        int progress_calls = 0;
        big.on_progress = [&progress_calls](qint64, qint64) {
            ++progress_calls;
            return true;
        };
        try {
            http::send(big);
            QFAIL("an aborted download succeeded");
        } catch (const http::Error &error) {
            QCOMPARE(error.kind(), http::ErrorKind::Aborted);
        }
        QVERIFY(received > 0);
        const int progress_after_abort = progress_calls;

        // The next request on this thread neither streams into the old callback nor reads
        // the rest of the abandoned body: it gets its own answer on a fresh connection.
        const http::Response response = post(server.url(), "after");
        QCOMPARE(response.status, 200);
        QVERIFY2(response.body.startsWith("connection=2 ") && response.body.endsWith(" body=after"),
                 response.body.left(200).constData());
        QCOMPARE(post(server.url(), "again").body.left(13), QByteArray("connection=2 "));
        QCOMPARE(progress_calls, progress_after_abort); // the old callbacks are not called

        // An answer over the body cap fails the same way without harming the next one.
        http::Request capped;
        capped.url = server.url(QStringLiteral("/big"));
        capped.max_body_bytes = 1024;
        QVERIFY_THROWS_EXCEPTION(http::Error, http::send(capped));
        QVERIFY(post(server.url(), "last").body.endsWith(" body=last"));
    }

    void caFile_isUsedForSecureConnections()
    {
        RawServer server(RawServer::Closing::Never);
        const QString secure = server.url().replace(QStringLiteral("http://"), QStringLiteral("https://"));
        const QString missing = testsupport::home_dir() + QStringLiteral("/no-such-ca.pem");
        http::set_ca_file(missing);
        try {
            post(secure, "x");
            QFAIL("a secure request went through without its certificate bundle");
        } catch (const http::Error &error) {
            QCOMPARE(error.kind(), http::ErrorKind::TlsFailed);
            QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("no-such-ca.pem")), error.what());
        }
        // Back to the system's bundle: it loads, the handshake starts, and the plain
        // server never answers it.
        http::set_ca_file({});
        http::Request request;
        request.url = secure;
        request.total_timeout = 500ms;
        try {
            http::send(request);
            QFAIL("a plain server answered a secure request");
        } catch (const http::Error &error) {
            QCOMPARE(error.kind(), http::ErrorKind::TimedOut);
        }
    }
};

TW_TEST_MAIN(TestHttp)
#include "tst_http.moc"
