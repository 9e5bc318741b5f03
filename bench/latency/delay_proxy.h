#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on the loopback interface that makes a local server look as far away as a
// hosted one: it listens on 127.0.0.1 (a free port), connects every accepted connection
// to a port on 127.0.0.1 and holds every chunk, in each direction, for half the round
// trip before passing it on. Chunks keep their order and each one leaves at its own
// arrival time plus the delay, so a burst is not serialised behind its own delays.
//
// A loopback connect completes at once, while across the internet it costs a round trip
// (SYN, SYN-ACK) before the client may send. The relay adds that round trip to whatever
// the client sends before it could have sent it, so a new connection costs what it costs
// in the field; set_handshake_emulation(false) turns that off.
//
// Bounded: at most MAX_CONNECTIONS relayed at once (more are closed on arrival) and at
// most MAX_QUEUED_BYTES held per direction (the sender is not read from meanwhile).
// Plain POSIX sockets and one thread per connection; the destructor closes everything.
class DelayProxy final
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int MAX_CONNECTIONS = 256;
    static constexpr std::size_t MAX_QUEUED_BYTES = 8u << 20;

    // Throws std::runtime_error when it cannot listen.
    explicit DelayProxy(std::uint16_t target_port);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    std::uint16_t port() const { return m_port; }

    // Applies to connections accepted from now on.
    void set_round_trip(std::chrono::milliseconds round_trip);
    void set_handshake_emulation(bool enabled);
    // Out of reach: every connection, new or relayed, is reset as soon as the client
    // connects or sends, as a network that went away answers; back in reach, new ones
    // are relayed again.
    void set_reachable(bool reachable);

    // Connections reset because the network was away.
    std::uint64_t refused() const { return m_refused.load(); }
    // Connections accepted since the start, and how many of them arrived in [from, to].
    std::uint64_t accepted() const;
    int accepted_between(Clock::time_point from, Clock::time_point to) const;

private:
    void accept_loop();
    void relay(int client, int upstream, Clock::time_point accepted_at, std::chrono::microseconds round_trip,
               bool handshake);
    void relay_finished();

    std::uint16_t m_target_port;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    int m_stop_pipe[2] = {-1, -1}; // readable once stopping: wakes every poll
    std::atomic<long long> m_round_trip_us{0};
    std::atomic<bool> m_handshake{true};
    std::atomic<bool> m_reachable{true};
    std::atomic<std::uint64_t> m_refused{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_active = 0;                              // guarded by m_mutex
    std::vector<Clock::time_point> m_accept_times; // guarded by m_mutex
    std::thread m_acceptor;
};
