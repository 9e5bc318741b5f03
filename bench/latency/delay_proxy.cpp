/*
 * Relays loopback connections and holds what passes through for half a round trip each way. One
 * acceptor thread polls the listener and gives each accepted pair of sockets to a detached thread,
 * which queues what it reads as chunks with a due time and sleeps in ppoll until the next one is
 * due or more arrives. The settings are atomics shared by the threads; the count of running relays
 * and the accept times are under the mutex. Stopping goes through a pipe that wakes every poll,
 * and the destructor waits for the last relay before it closes what they use.
 */
#include "delay_proxy.h"

#include "loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = DelayProxy::Clock;

void set_no_delay(int fd)
{
    // Nagle's algorithm would hold small writes back for tens of milliseconds and blur
    // the round trips we add on purpose.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Gives a connected socket that the caller must close, or -1 with nothing left open.
int connect_loopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback_address(port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    set_no_delay(fd);
    return fd;
}

// Closes with a reset rather than an orderly end.
void reset(int fd)
{
    // Lingering switched on with a time of zero makes close() drop unsent data and send a reset,
    // so the peer sees an error instead of an end of stream.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// send() may take only part of the data, so this goes on from where it stopped; false means that
// the receiver can no longer be written to.
bool write_all(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by
        // default ends the whole process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

struct Chunk
{
    Clock::time_point due;
    std::string data; // empty: the sender closed its side
};

// One direction of a relayed connection.
struct Direction
{
    // The sockets are borrowed: both directions of a connection name the same two, and relay()
    // closes them.
    int from = -1;
    int to = -1;
    bool reading = true;
    bool broken = false;
    // Bytes held in `chunks`, kept in step by push() and deliver(); relay() stops reading from the
    // sender once it reaches MAX_QUEUED_BYTES.
    std::size_t queued = 0;
    Clock::time_point last_due{};
    std::deque<Chunk> chunks;

    void push(Clock::time_point due, std::string data)
    {
        // Never earlier than what is already waiting: the byte order is the stream's.
        due = std::max(due, last_due);
        last_due = due;
        queued += data.size();
        chunks.push_back({due, std::move(data)});
    }

    // Passes on every chunk that is due; false once the receiver is gone.
    bool deliver(Clock::time_point now)
    {
        while (!chunks.empty() && chunks.front().due <= now) {
            Chunk &chunk = chunks.front();
            if (chunk.data.empty()) {
                // The end of the stream waits its turn in the queue, so it follows all data sent
                // before it. Only this direction is shut; the other may still carry an answer.
                shutdown(to, SHUT_WR);
            } else if (!write_all(to, chunk.data.data(), chunk.data.size())) {
                broken = true;
                return false;
            }
            queued -= chunk.data.size();
            chunks.pop_front();
        }
        return true;
    }

    // An end mark still waiting counts as unfinished, so the receiver is told of the close before
    // the relay stops.
    bool finished() const { return !reading && chunks.empty(); }
};

} // namespace

DelayProxy::DelayProxy(std::uint16_t target_port) : m_target_port(target_port)
{
    if (pipe2(m_stop_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("delay proxy: no pipe");
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the kernel pick a free one; getsockname() below writes the chosen port back into
    // `address`.
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_listener, 128) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // Taken before the close() calls, which may change errno.
        const std::string reason = std::strerror(errno);
        if (m_listener >= 0)
            close(m_listener);
        close(m_stop_pipe[0]);
        close(m_stop_pipe[1]);
        throw std::runtime_error("delay proxy: cannot listen on 127.0.0.1: " + reason);
    }
    m_port = ntohs(address.sin_port);
    // Started last, since the loop uses the listener, the pipe and the other members at once.
    m_acceptor = std::thread([this] { accept_loop(); });
}

DelayProxy::~DelayProxy()
{
    // Nobody reads this byte, so the pipe stays readable and wakes the acceptor and every relay,
    // however many there are.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_stop_pipe[1], &byte, 1);
    m_acceptor.join();
    {
        // The acceptor has been joined, so m_active can only fall from here. The relay threads are
        // detached and use this object, which must outlive them.
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_active == 0; });
    }
    close(m_listener);
    close(m_stop_pipe[0]);
    close(m_stop_pipe[1]);
}

void DelayProxy::set_round_trip(std::chrono::milliseconds round_trip)
{
    m_round_trip_us = std::chrono::duration_cast<std::chrono::microseconds>(round_trip).count();
}

void DelayProxy::set_handshake_emulation(bool enabled)
{
    m_handshake = enabled;
}

void DelayProxy::set_reachable(bool reachable)
{
    m_reachable = reachable;
}

std::uint64_t DelayProxy::accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accept_times.size();
}

int DelayProxy::accepted_between(Clock::time_point from, Clock::time_point to) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_accept_times.cbegin(), m_accept_times.cend(),
                                          [&](Clock::time_point t) { return t >= from && t <= to; }));
}

void DelayProxy::accept_loop()
{
    for (;;) {
        std::array<pollfd, 2> fds{{{m_listener, POLLIN, 0}, {m_stop_pipe[0], POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (!m_reachable) {
            reset(client);
            ++m_refused;
            continue;
        }
        const Clock::time_point accepted_at = Clock::now();
        {
            // Connections reset above or closed here never reach m_accept_times, so accepted() and
            // accepted_between() leave them out.
            std::lock_guard lock(m_mutex);
            if (m_active >= MAX_CONNECTIONS) {
                close(client);
                continue;
            }
            m_accept_times.push_back(accepted_at);
        }
        set_no_delay(client);
        const int upstream = connect_loopback(m_target_port);
        if (upstream < 0) {
            close(client);
            continue;
        }
        {
            // Counted before the thread exists; a relay that counted itself could be missed by a
            // destructor already waiting for zero.
            std::lock_guard lock(m_mutex);
            ++m_active;
        }
        // Read once and copied into the thread, so a later change of the settings leaves this
        // connection's delays alone.
        const std::chrono::microseconds round_trip(m_round_trip_us.load());
        const bool handshake = m_handshake.load();
        std::thread([this, client, upstream, accepted_at, round_trip, handshake] {
            relay(client, upstream, accepted_at, round_trip, handshake);
            relay_finished();
        }).detach();
    }
}

void DelayProxy::relay_finished()
{
    // Notified with the lock held, so the destructor cannot see zero and destroy the condition
    // variable while this call still uses it.
    std::lock_guard lock(m_mutex);
    --m_active;
    m_idle.notify_all();
}

void DelayProxy::relay(int client, int upstream, Clock::time_point accepted_at, std::chrono::microseconds round_trip,
                       bool handshake)
{
    const std::chrono::microseconds half = round_trip / 2;
    // The client could first have sent once its connect had taken a round trip.
    const Clock::time_point could_send = accepted_at + (handshake ? round_trip : std::chrono::microseconds(0));
    std::array<Direction, 2> directions;
    directions[0].from = client;
    directions[0].to = upstream;
    directions[1].from = upstream;
    directions[1].to = client;
    std::array<char, 64 * 1024> buffer{};

    for (;;) {
        // Checked before anything read is passed on: nothing reaches a server out of reach.
        if (!m_reachable) {
            reset(client);
            reset(upstream);
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!directions[0].deliver(now) || !directions[1].deliver(now))
            break;
        if (directions[0].finished() && directions[1].finished())
            break;

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        fds[count++] = {m_stop_pipe[0], POLLIN, 0};
        std::array<int, 2> slot{-1, -1};
        for (int d = 0; d < 2; ++d) {
            // A direction that has ended or is full is left out of the poll. The sender's data
            // then backs up in the kernel's buffers until deliver() has made room.
            if (directions[d].reading && directions[d].queued < MAX_QUEUED_BYTES) {
                slot[d] = static_cast<int>(count);
                fds[count++] = {directions[d].from, POLLIN, 0};
            }
        }
        // Due times never fall within a queue, so the front chunks alone tell when to wake. With
        // both queues empty, `wait` stays null and ppoll sleeps until a socket or the stop pipe
        // stirs.
        std::optional<Clock::time_point> next_due;
        for (const Direction &direction : directions) {
            if (!direction.chunks.empty())
                next_due = next_due ? std::min(*next_due, direction.chunks.front().due) : direction.chunks.front().due;
        }
        timespec timeout{};
        timespec *wait = nullptr;
        if (next_due) {
            // A chunk may have come due since `now` was compared, and ppoll rejects a negative
            // time. A wait of 1.5 s becomes 1 s and 500000000 ns.
            const auto left = std::max<Clock::duration>(*next_due - now, Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            wait = &timeout;
        }
        if (ppoll(fds.data(), count, wait, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break; // stopping
        const Clock::time_point arrival = Clock::now();
        for (int d = 0; d < 2; ++d) {
            if (slot[d] < 0 || fds[slot[d]].revents == 0)
                continue;
            Direction &direction = directions[d];
            const ssize_t got = recv(direction.from, buffer.data(), buffer.size(), 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // With a 100 ms round trip and the handshake on, client data read 1 ms after the
            // accept counts as sent at 100 ms and is due at 150 ms; data read at 120 ms is due at
            // 170 ms. The server's side gets the 50 ms alone.
            const Clock::time_point sent = d == 0 ? std::max(arrival, could_send) : arrival;
            if (got <= 0) {
                // Closed or reset: the other side learns of it after the same delay.
                direction.reading = false;
                direction.push(sent + half, std::string());
            } else {
                direction.push(sent + half, std::string(buffer.data(), static_cast<std::size_t>(got)));
            }
        }
    }
    close(client);
    close(upstream);
}
