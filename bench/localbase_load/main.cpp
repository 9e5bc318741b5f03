// Loads a local backend of its own and prints what it cost: the server's peak memory
// while it takes eight bodies of almost 8 MB at once (the public key's refused inserts,
// then a signed-in user's stored ones answered in full), and how 128 connections that
// each ask again as soon as they are answered share 64 worker threads. Run by hand; see
// CMakeLists.txt. The targets: peak memory under 300 MB; every busy connection answered,
// none waiting for more than a round or two of the others.
#include "local_backend.h"
#include "raw_http.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Takes one whole answer off the front of `received`; its status, or 0 while incomplete.
int take_answer(std::string &received)
{
    const auto end = received.find("\r\n\r\n");
    const auto length = received.find("Content-Length: ");
    // The answer can be measured only once the blank line after the headers and the length have
    // both arrived. A length found past the blank line belongs to the body and does not count.
    if (end == std::string::npos || length == std::string::npos || length > end)
        return 0;
    // Head, the 4 characters of the blank line, and the body. The number starts 16 characters
    // after the start of the header's name, and stoul stops at the first non-digit. A head of 100
    // characters and a body of 20 give 124.
    const std::size_t total = end + 4 + std::stoul(received.substr(length + 16));
    if (received.size() < total)
        return 0;
    // The status follows the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 201" gives 201. It must be
    // read before the erase below.
    const int status = std::atoi(received.substr(9, 3).c_str());
    received.erase(0, total);
    return status;
}

// Sends one request on a connection of its own and waits for the whole answer.
std::pair<int, std::string> round_trip(int port, const std::string &request)
{
    const int fd = raw_http::connect_to(port);
    if (fd < 0 || !raw_http::send_all(fd, request))
        return {0, {}};
    std::string received;
    char buffer[65536];
    for (;;) {
        // take_answer erases what it takes, so completeness is tested on a copy and the received
        // text stays whole for the body and status below.
        std::string copy = received;
        if (take_answer(copy) != 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::string body = received.substr(std::min(received.size(), received.find("\r\n\r\n") + 4));
    return {received.size() > 12 ? std::atoi(received.substr(9, 3).c_str()) : 0, body};
}

// Builds the whole request as one string. It asks the server to close after answering, so each
// call needs a fresh connection. The default Prefer asks for no rows back; a caller that wants a
// large answer passes return=representation.
std::string post(const std::string &path, const std::string &key, const std::string &token, const std::string &body,
                 const std::string &prefer = "return=minimal")
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: " + key +
           "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\nPrefer: " + prefer +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads one figure in kB from the kernel's status text. `field` must include its colon: "VmHWM:"
// on the line "VmHWM: 20480 kB" leaves "20480 kB", and the part before the space is the result.
// Gives -1 when the text cannot be opened or no line starts with `field`.
long long status_kb(qint64 pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A JSON array of small topic rows, just under `bytes` long.
std::string topic_rows(std::size_t bytes)
{
    std::string body = "[";
    // A row with a six-digit number takes 37 characters, so the margin of 64 leaves room for that
    // last row and the closing bracket. Rows after the first carry the comma in front, and the
    // number makes each name different.
    for (int i = 0; body.size() + 64 < bytes; ++i)
        body += (i ? ",{\"name\":\"t" : "{\"name\":\"t") + std::to_string(i) + "\",\"color\":\"#000000\"}";
    return body + "]";
}

// Sends the same request on eight connections at once; how many were answered `expected`.
int eight_at_once(int port, const std::string &request, int expected)
{
    std::vector<int> statuses(8, 0);
    std::vector<std::thread> senders;
    // Each thread writes only its own element, so the vector needs no lock. `i` is captured by
    // value because the loop changes it while the threads run.
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&, i] { statuses[i] = round_trip(port, request).first; });
    for (auto &t : senders)
        t.join();
    return static_cast<int>(std::count(statuses.begin(), statuses.end(), expected));
}

struct Share
{
    long long answers = 0;
    int fewest = 0;
    int median = 0;
    int most = 0;
    long long longest_wait = 0; // answers to others while one waited
    double longest_wait_ms = 0;
    int never = 0;
};

// One thread drives all connections: each has one request under way and sends the next as soon as
// its answer is complete. `connections` must be at least 1, as the summary reads the first and
// last of the sorted counts.
Share busy_connections(int port, int connections, int seconds)
{
    struct Busy
    {
        int fd = -1;
        std::string received;
        int answers = 0;
        // share.answers at the time of asking. The difference to the total when the answer comes
        // is how many others were served in between: asked at 100 and answered at 227 is a wait of
        // 127, one round of the other 127 connections.
        long long asked_at = 0;
        Clock::time_point asked;
    };
    std::vector<Busy> busy(static_cast<std::size_t>(connections));
    // Without a Connection header HTTP/1.1 keeps the connection open, so the same socket carries
    // the following requests.
    const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    for (auto &c : busy) {
        c.fd = raw_http::connect_to(port);
        // The listening backlog is short: let the server take each one before the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto &c : busy) {
        c.asked = Clock::now();
        raw_http::send_all(c.fd, request);
    }
    Share share;
    std::vector<pollfd> polled(busy.size());
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        for (std::size_t i = 0; i < busy.size(); ++i)
            polled[i] = {busy[i].fd, POLLIN, 0};
        // The 200 ms limit lets the loop look at the end time even when no answer comes.
        if (::poll(polled.data(), polled.size(), 200) <= 0)
            continue;
        for (std::size_t i = 0; i < busy.size(); ++i) {
            Busy &c = busy[i];
            if (!(polled[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(c.fd);
                c.fd = raw_http::connect_to(port); // a closed one comes back as a new connection
                c.asked = Clock::now();
                raw_http::send_all(c.fd, request);
                continue;
            }
            c.received.append(buffer, static_cast<std::size_t>(n));
            while (take_answer(c.received)) {
                // Measured before the total goes up, so a connection's own answer is not part of
                // its wait.
                share.longest_wait = std::max(share.longest_wait, share.answers - c.asked_at);
                share.longest_wait_ms = std::max(
                    share.longest_wait_ms, std::chrono::duration<double, std::milli>(Clock::now() - c.asked).count());
                ++share.answers;
                ++c.answers;
                c.asked_at = share.answers;
                c.asked = Clock::now();
                raw_http::send_all(c.fd, request);
            }
        }
    }
    std::vector<int> answers;
    for (auto &c : busy) {
        answers.push_back(c.answers);
        share.never += c.answers == 0 ? 1 : 0;
        // A connection still waiting at the end counts with its wait so far; otherwise one that
        // was never answered would leave no trace in the longest wait.
        share.longest_wait = std::max(share.longest_wait, share.answers - c.asked_at);
        ::close(c.fd);
    }
    std::sort(answers.begin(), answers.end());
    share.fewest = answers.front();
    share.median = answers[answers.size() / 2];
    share.most = answers.back();
    return share;
}

// The argument after the first `name`, or `fallback` when the name is absent or stands last with
// no value behind it.
QString option(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString server = option(arguments, QStringLiteral("--server"), QStringLiteral(TW_BENCH_LOCALBASE));
    const int seconds = option(arguments, QStringLiteral("--seconds"), QStringLiteral("10")).toInt();
    QTemporaryDir folder;
    try {
        LocalBackend backend(QStringLiteral(TW_BENCH_SCRIPT), server, folder.path());
        QFile pid_file(folder.path() + QStringLiteral("/server.pid"));
        if (!pid_file.open(QIODevice::ReadOnly))
            throw std::runtime_error("no server.pid");
        const qint64 pid = pid_file.readAll().trimmed().toLongLong();
        const int port = backend.port();
        const std::string key = backend.key().toStdString();
        std::printf("server %s\n\n", qPrintable(server));

        const std::string rows = topic_rows(8000 * 1000);
        const long long start_kb = status_kb(pid, "VmHWM:");
        // The public key also stands as the bearer token here, so no user is signed in.
        const int refused = eight_at_once(port, post("/rest/v1/topics", key, key, rows), 401);
        // VmHWM is a peak that does not fall again, so this stage must be read before the next one
        // starts; the later figure is the peak of both.
        const long long anon_kb = status_kb(pid, "VmHWM:");

        const auto [signed_up, session] =
            round_trip(port, post("/auth/v1/signup", key, key,
                                  R"({"email":"load-)" + std::to_string(QDateTime::currentMSecsSinceEpoch()) +
                                      R"(@example.test","password":"load-password-1"})"));
        const auto token_at = session.find("\"access_token\":\"");
        const std::string token = token_at == std::string::npos
                                      ? std::string()
                                      : session.substr(token_at + 16, session.find('"', token_at + 16) - token_at - 16);
        // return=representation makes the server send the stored rows back, so large answers add
        // to the large bodies.
        const int stored = eight_at_once(port, post("/rest/v1/topics", key, token, rows, "return=representation"), 201);
        const long long stored_kb = status_kb(pid, "VmHWM:");
        // VmRSS is what is resident now, unlike the peak, so it can come out lower than the figure
        // before it.
        const long long after_kb = status_kb(pid, "VmRSS:");

        std::printf("%-58s %8s\n", "eight bodies of 8 MB at once", "peak RSS");
        std::printf("%-58s %5lld MB\n", "at start", start_kb / 1024);
        std::printf("%-58s %5lld MB (%d of 8 refused)\n", "public key, inserts refused (401)", anon_kb / 1024, refused);
        std::printf("%-58s %5lld MB (%d of 8 stored, sign-up %d)\n", "signed in, rows stored and answered in full",
                    stored_kb / 1024, stored, signed_up);
        std::printf("%-58s %5lld MB\n\n", "resident after them", after_kb / 1024);

        const Share share = busy_connections(port, 128, seconds);
        std::printf("128 busy connections on 64 workers for %d s: %lld answers\n", seconds, share.answers);
        std::printf("  answers per connection: fewest %d, median %d, most %d; never answered: %d\n", share.fewest,
                    share.median, share.most, share.never);
        std::printf("  longest wait: %lld answers to others, %.0f ms\n", share.longest_wait, share.longest_wait_ms);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_localbase_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
