#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

// The HTTP server with limits on what one client can hold, so that slow or idle clients
// never lock the others out:
// - a request head (request line and headers) must arrive whole within head_timeout of
//   its first byte (for a connection's first request: of the connection's opening), or
//   within busy_head_timeout while other connections wait for a worker, and stay within
//   max_head_bytes; otherwise the connection is closed;
// - a kept-alive connection waiting for its next request gives its worker thread up as
//   soon as another connection waits for one;
// - at most max_queued accepted connections wait for a worker; any further one is
//   answered 503 at once and closed.
class GuardedServer final : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t threads = 64;
        std::size_t max_queued = 256;
        std::chrono::milliseconds head_timeout{10000};
        std::chrono::milliseconds busy_head_timeout{1000};
        std::size_t max_head_bytes = 32 * 1024;
    };

    explicit GuardedServer(const Limits &limits);

private:
    bool process_and_close_socket(socket_t sock) override;
    // Waits for the next request on a kept-alive connection; false to close it.
    bool wait_for_request(socket_t sock) const;

    Limits m_limits;
    // Accepted connections waiting for a worker thread; shared with the task queue.
    std::shared_ptr<std::atomic<std::size_t>> m_waiting;
};
