#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The HTTP server with limits on what one client can hold, so that slow or idle clients
// never lock the others out:
// - a request head (request line and headers) must arrive whole within head_timeout of
//   its first byte (for a connection's first request: of the connection's opening), or
//   within busy_head_timeout while other connections wait for a worker, and stay within
//   max_head_bytes; otherwise the connection is closed;
// - a kept-alive connection waiting for its next request gives its worker thread up as
//   soon as another connection waits for one;
// - a connection that sends its next request while others wait for a worker goes behind
//   them: waiting connections are served in the order they arrived (or asked again), one
//   request at a time, so a busy client's share is one request per round;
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

    // Takes over the connection of the request being handled (a websocket upgrade): the
    // answer the handler set is not written; once the handler returns, `owner` gets the
    // socket and any bytes read beyond the request, and from then on alone reads, writes
    // and closes it. Called on a worker thread, inside a handler.
    using Owner = std::function<void(socket_t sock, std::string pending)>;
    static void hand_over(Owner owner);

private:
    // A connection between two of its requests: what it sent beyond the last one.
    struct Connection
    {
        socket_t sock;
        std::string pending;
        std::size_t served = 0;
    };
    enum class Next { Serve, Yield, Close };

    bool process_and_close_socket(socket_t sock) override;
    void serve(Connection connection);
    // What to do on a kept-alive connection once a request is answered.
    Next after_request(socket_t sock, bool buffered) const;
    // Waits for the next request on a kept-alive connection; false to close it.
    bool wait_for_request(socket_t sock) const;

    Limits m_limits;
    // Accepted connections waiting for a worker thread; shared with the task queue.
    std::shared_ptr<std::atomic<std::size_t>> m_waiting;
    // The task queue the server made (it owns it); connections go back into it to yield.
    std::atomic<httplib::TaskQueue *> m_queue{nullptr};
};
