#include "guarded_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set while the task queue runs a connection it has no room for: that connection is
// answered 503 on the accepting thread and closed.
thread_local bool t_refuse = false;

// Set by a handler that takes its connection over; taken by serve() once it returns.
thread_local GuardedServer::Owner t_owner;

// Returns above 0 when ready, 0 on timeout and below 0 on error. An interrupting signal restarts
// the wait with the full timeout, so the total can be longer than asked.
int poll_one(int sock, short events, int timeout_ms)
{
    pollfd p{sock, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeout_ms);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

// Fractions of a millisecond are cut: 5 s and 250000 µs give 5250.
int to_ms(time_t sec, time_t usec)
{
    return static_cast<int>(sec * 1000 + usec / 1000);
}

// A worker pool whose queue of waiting connections is bounded.
class BoundedPool final : public httplib::TaskQueue
{
public:
    BoundedPool(std::size_t threads, std::size_t max_queued, std::shared_ptr<std::atomic<std::size_t>> waiting)
        : m_max_queued(max_queued), m_waiting(std::move(waiting))
    {
        // Started in the body, after the mutex, condition variable and queue exist, because the
        // workers use them at once.
        for (std::size_t i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    // Puts a connection that was already accepted back at the end of the queue: never
    // refused, as it is not a new one.
    void requeue(std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        *m_waiting = m_jobs.size();
        m_cv.notify_one();
    }

    void enqueue(std::function<void()> fn) override
    {
        {
            std::lock_guard lock(m_mutex);
            // The bound covers waiting jobs, not running ones. With 8 busy workers and a limit of
            // 16, 24 connections are held and the next one is refused.
            if (m_jobs.size() < m_max_queued) {
                m_jobs.push_back(std::move(fn));
                *m_waiting = m_jobs.size();
                m_cv.notify_one();
                return;
            }
        }
        // fn still has to run, as it is what closes the socket. It runs right here, outside the
        // lock, and the flag is thread-local, so workers handling other connections do not see it.
        t_refuse = true;
        fn();
        t_refuse = false;
    }

    // Returns after the workers have ended. Jobs still queued are run first, since a worker leaves
    // only when it finds the queue empty.
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
                *m_waiting = m_jobs.size();
            }
            // Called without the lock, so that one long connection does not keep others from being
            // queued or taken.
            fn();
        }
    }

    std::size_t m_max_queued;
    std::shared_ptr<std::atomic<std::size_t>> m_waiting;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// A connection's byte stream with the head limits: while a request head is being read,
// every read waits at most until the head's deadline, and the head's size is counted.
class GuardedStream final : public httplib::Stream
{
public:
    GuardedStream(int sock, const GuardedServer::Limits &limits, const std::atomic<std::size_t> &waiting,
                  int read_timeout_ms, int write_timeout_ms, const std::string &pending)
        : m_sock(sock), m_limits(limits), m_waiting(waiting), m_read_timeout_ms(read_timeout_ms),
          m_write_timeout_ms(write_timeout_ms)
    {
        // The bytes a connection sent beyond its last request before it yielded (at most
        // one buffer: they were read into one).
        m_len = std::min(pending.size(), sizeof m_buffer);
        std::memcpy(m_buffer, pending.data(), m_len);
    }

    // The bytes read from the connection and not handed out yet.
    std::string pending() const { return std::string(m_buffer + m_pos, m_len - m_pos); }

    // Must be called before each request: it restarts the head's clock, size and end detection.
    // The buffer is left alone, as it may already hold the start of the next request.
    void begin_request(Clock::time_point head_start)
    {
        m_in_head = true;
        m_head_start = head_start;
        m_head_deadline = head_start + m_limits.head_timeout;
        m_head_bytes = 0;
        m_matched = 0;
    }
    // True while the current request's head has not been read to its end.
    bool in_head() const { return m_in_head; }
    bool has_buffered() const { return m_pos < m_len; }

    bool is_readable() const override { return has_buffered() || wait_readable(); }
    bool is_writable() const override { return poll_one(m_sock, POLLOUT, m_write_timeout_ms) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!has_buffered()) {
            if (!wait_readable())
                return -1;
            ssize_t n = 0;
            do {
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            } while (n < 0 && errno == EINTR);
            // 0 means the peer closed the connection, below 0 an error; both go to the caller as
            // they are.
            if (n <= 0)
                return n;
            m_pos = 0;
            m_len = static_cast<std::size_t>(n);
        }
        // Hands out at most what is buffered, so a read can return less than asked. Head bytes are
        // counted here and not at recv, because one recv may bring in a head, its body and part of
        // the next request.
        const std::size_t n = std::min(size, m_len - m_pos);
        if (m_in_head && !take_head(m_buffer + m_pos, n))
            return -1;
        std::memcpy(ptr, m_buffer + m_pos, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // The connection is being handed over: what httplib would answer is not sent.
        if (t_owner)
            return static_cast<ssize_t>(size);
        if (!is_writable())
            return -1;
        ssize_t n = 0;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    // Waits for bytes; during a head, looks every 100 ms whether others wait for a worker.
    bool wait_readable() const
    {
        for (;;) {
            const int wait = wait_ms();
            if (wait <= 0)
                return false;
            // With 250 ms left in a head this waits 100, 100 and then 50 ms, looking at the queue
            // in between. Outside a head a single wait covers the full read timeout.
            const int r = poll_one(m_sock, POLLIN, m_in_head ? std::min(wait, 100) : wait);
            if (r != 0)
                return r > 0;
            if (!m_in_head)
                return false;
            // A head older than busy_head_timeout is dropped only while someone is queued; with
            // free workers it may take until head_timeout.
            if (m_waiting > 0 && Clock::now() - m_head_start >= m_limits.busy_head_timeout)
                return false;
        }
    }

    int wait_ms() const
    {
        if (!m_in_head)
            return m_read_timeout_ms;
        // Rounded up, so 0.4 ms left still waits 1 ms and does not count as expired. A deadline
        // already passed gives 0 or less, which wait_readable takes as failure.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_head_deadline - Clock::now()).count();
        return static_cast<int>(std::min<long long>(left, m_read_timeout_ms));
    }

    // Counts head bytes handed out and notices the blank line that ends the head.
    bool take_head(const char *data, std::size_t n)
    {
        static constexpr char END[] = "\r\n\r\n";
        for (std::size_t i = 0; i < n && m_in_head; ++i) {
            if (++m_head_bytes > m_limits.max_head_bytes)
                return false;
            // m_matched is how much of the blank line has been seen. A mismatching "\r" may itself
            // start a new match: for "\r\r\n\r\n" the count goes 1, 1, 2, 3, 4. It is kept across
            // reads, so an end split over two packets is found too.
            if (data[i] == END[m_matched])
                ++m_matched;
            else
                m_matched = data[i] == '\r' ? 1 : 0;
            if (m_matched == 4)
                m_in_head = false;
        }
        return true;
    }

    // Serves both ends of the connection, with getpeername or getsockname as query. The numeric
    // flags avoid a name lookup on the network; on failure ip and port keep the values the caller
    // gave them.
    template <typename Query>
    void address(Query query, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (query(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        char host[NI_MAXHOST] = {};
        char serv[NI_MAXSERV] = {};
        if (::getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }

    int m_sock;
    // Both references point into the server's own state, so a stream must not outlive the server.
    const GuardedServer::Limits &m_limits;
    const std::atomic<std::size_t> &m_waiting;
    int m_read_timeout_ms;
    int m_write_timeout_ms;
    char m_buffer[4096];
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_in_head = true;
    Clock::time_point m_head_start;
    Clock::time_point m_head_deadline;
    std::size_t m_head_bytes = 0;
    int m_matched = 0;
};

// Sends a fixed 503 without reading the request, then closes the socket, so the caller must not
// touch it afterwards.
void refuse(int sock)
{
    static const std::string body = R"({"code":"PGRST000","message":"Server busy","details":null,"hint":null})";
    static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; "
                                      "charset=utf-8\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
    // Never blocks the accepting thread: what does not fit in the socket buffer is dropped.
    [[maybe_unused]] const ssize_t sent = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

GuardedServer::GuardedServer(const Limits &limits)
    : m_limits(limits), m_waiting(std::make_shared<std::atomic<std::size_t>>(0))
{
    new_task_queue = [this] {
        auto *queue = new BoundedPool(m_limits.threads, m_limits.max_queued, m_waiting);
        m_queue = queue;
        return queue;
    };
}

void GuardedServer::hand_over(Owner owner)
{
    t_owner = std::move(owner);
}

// Waits between requests in steps of 50 ms to notice a stopping server, the keep-alive deadline or
// a queued connection. In the last case an idle client loses its worker although its keep-alive
// time is not over.
bool GuardedServer::wait_for_request(socket_t sock) const
{
    const auto deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        const int r = poll_one(sock, POLLIN, 50);
        if (r != 0)
            return r > 0;
        if (Clock::now() >= deadline || *m_waiting > 0)
            return false;
    }
    return false;
}

GuardedServer::Next GuardedServer::after_request(socket_t sock, bool buffered) const
{
    if (*m_waiting == 0)
        return wait_for_request(sock) ? Next::Serve : Next::Close;
    // Others wait for a worker: a next request that is there (or comes at once) waits
    // behind them; an idle connection gives its worker up.
    return buffered || poll_one(sock, POLLIN, 50) > 0 ? Next::Yield : Next::Close;
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    if (t_refuse) {
        refuse(sock);
        return false;
    }
    // Without TCP_NODELAY a kept-alive answer written in two parts waits for the client's
    // delayed acknowledgement (~40 ms on Linux) before its body leaves.
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    serve({sock, {}, 0});
    return true;
}

void GuardedServer::serve(Connection connection)
{
    const socket_t sock = connection.sock;
    GuardedStream stream(sock, m_limits, *m_waiting, to_ms(read_timeout_sec_, read_timeout_usec_),
                         to_ms(write_timeout_sec_, write_timeout_usec_), connection.pending);
    // A connection taken from the queue serves its request at once; one that was just
    // answered first looks whether it may go on.
    bool turn_begins = true;
    for (std::size_t &served = connection.served; served < keep_alive_max_count_ && svr_sock_ != INVALID_SOCKET;
         ++served) {
        if (!turn_begins) {
            const Next next = after_request(sock, stream.has_buffered());
            if (next == Next::Close)
                break;
            auto *queue = static_cast<BoundedPool *>(m_queue.load());
            if (next == Next::Yield && queue && svr_sock_ != INVALID_SOCKET) {
                queue->requeue([this, resumed = Connection{sock, stream.pending(), served}]() mutable {
                    serve(std::move(resumed));
                });
                return;
            }
            if (next == Next::Yield)
                break;
        }
        turn_begins = false;
        stream.begin_request(Clock::now());
        bool closed = false;
        const bool ok = process_request(stream, served + 1 == keep_alive_max_count_, closed, nullptr);
        if (t_owner) {
            const Owner owner = std::move(t_owner);
            t_owner = nullptr;
            owner(sock, stream.pending());
            return;
        }
        // A head cut short (too slow, too big, malformed) leaves the connection's bytes
        // out of step: never read another request from it.
        if (!ok || closed || stream.in_head())
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}
