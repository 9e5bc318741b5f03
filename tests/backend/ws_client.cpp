/*
 * Opens a websocket to a local port and then sends and reads frames by hand over the raw
 * descriptor. The upgrade and the frame reader share one buffer: `fill` appends what arrives, and
 * the readers cut a whole HTTP head or a whole frame off its front, so bytes that come early wait
 * for the next read. The Phoenix calls are stacked on this: `join` pushes a message, `reply_to`
 * waits for its ref, and `wait_for` takes text frames until one fits. Deadlines are fixed at
 * entry, so a trickle of data does not stretch a wait.
 */
#include "ws_client.h"

#include "raw_http.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace ws_client {

namespace {

// Never negative: `poll` takes a negative timeout as waiting for ever, while 0 makes it look once
// and return.
int left_ms(Clock::time_point deadline)
{
    return static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

} // namespace

Connection::~Connection()
{
    ::close(m_fd);
}

std::unique_ptr<Connection> Connection::open(int port, const std::string &target, std::string *refusal)
{
    const int fd = raw_http::connect_to(port);
    if (fd < 0)
        return nullptr;
    // From here the object owns the descriptor, so each early return below closes it.
    // `std::make_unique` could not reach the private constructor.
    std::unique_ptr<Connection> c(new Connection(fd));
    const std::string request = "GET " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!raw_http::send_all(fd, request))
        return nullptr;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::size_t end = std::string::npos;
    while ((end = c->m_buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!c->fill(left_ms(deadline)))
            return nullptr;
    }
    const std::string head = c->m_buffer.substr(0, end);
    // Only the head and its four-byte end go; frames that arrived in the same read stay for
    // `read_frame`.
    c->m_buffer.erase(0, end + 4);
    // The accept value for the RFC's sample key.
    if (head.rfind("HTTP/1.1 101", 0) != 0 || head.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") == std::string::npos) {
        // Set for a refused upgrade alone; a failed connect, send or wait leaves `refusal` as it
        // was.
        if (refusal)
            *refusal = head.substr(0, head.find("\r\n"));
        return nullptr;
    }
    return c;
}

std::unique_ptr<Connection> Connection::open_realtime(int port, const std::string &api_key)
{
    return open(port, "/realtime/v1/websocket?apikey=" + api_key + "&vsn=1.0.0");
}

// A timeout, a poll error, a close by the peer and a receive error all give false, so callers
// cannot tell them apart.
bool Connection::fill(int timeout_ms)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool Connection::send_frame(int opcode, const std::string &payload, bool fin, bool masked)
{
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    const char mask_bit = masked ? static_cast<char>(0x80) : 0;
    // The length has three forms: 125 fits the second byte, 300 gives 126 and then 0x01 0x2C, and
    // 70000 gives 127 and eight bytes, highest first.
    if (payload.size() < 126) {
        frame.push_back(static_cast<char>(mask_bit | static_cast<char>(payload.size())));
    } else if (payload.size() <= 0xFFFF) {
        frame.push_back(static_cast<char>(mask_bit | 126));
        frame.push_back(static_cast<char>(payload.size() >> 8));
        frame.push_back(static_cast<char>(payload.size() & 0xFF));
    } else {
        frame.push_back(static_cast<char>(mask_bit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
    }
    if (!masked)
        return raw_http::send_all(m_fd, frame + payload);
    static std::mt19937 random{std::random_device{}()};
    const char mask[4] = {static_cast<char>(random()), static_cast<char>(random()), static_cast<char>(random()),
                          static_cast<char>(random())};
    frame.append(mask, 4);
    // Byte i is XORed with mask byte i % 4; the server undoes it with the four bytes sent just
    // before the payload.
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return raw_http::send_all(m_fd, frame);
}

std::optional<Frame> Connection::read_frame(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (m_buffer.size() >= 2) {
            const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.data());
            std::uint64_t length = p[1] & 0x7F;
            std::size_t head = 2;
            if (length == 126 && m_buffer.size() >= 4) {
                length = (std::uint64_t{p[2]} << 8) | p[3];
                head = 4;
            } else if (length == 127 && m_buffer.size() >= 10) {
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | p[2 + i];
                head = 10;
            }
            // A length of 126 or 127 with `head` still at 2 means that the extended length has not
            // fully arrived, so more is read before the frame is cut.
            if ((length < 126 || head > 2) && m_buffer.size() >= head + length) {
                Frame frame{p[0] & 0x0F, m_buffer.substr(head, static_cast<std::size_t>(length))};
                m_buffer.erase(0, head + static_cast<std::size_t>(length));
                return frame;
            }
        }
        if (!fill(left_ms(deadline)))
            return std::nullopt;
    }
}

// Takes bytes straight off the socket and drops them, so frames that arrive meanwhile are lost to
// `read_frame`. A receive error counts as ended too; silence until the deadline gives false.
bool Connection::closed_within(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, left_ms(deadline)) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

std::string Connection::push(const std::string &topic, const std::string &event, const json &payload)
{
    const std::string ref = std::to_string(++m_ref);
    json message = {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    if (event == "phx_join")
        message["join_ref"] = ref;
    send_frame(1, message.dump());
    return ref;
}

std::optional<json> Connection::wait_for(const std::function<bool(const json &)> &wanted, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        const auto frame = read_frame(left_ms(deadline));
        if (!frame)
            return std::nullopt;
        // Pings and other non-text frames are dropped unanswered and do not reach `seen`.
        if (frame->opcode != 1)
            continue;
        json message = json::parse(frame->payload, nullptr, false);
        seen.push_back(message);
        if (wanted(message))
            return message;
    }
    return std::nullopt;
}

std::optional<json> Connection::reply_to(const std::string &ref, int timeout_ms)
{
    // The ref is read as JSON because a null ref would make a string read throw.
    return wait_for([&](const json &m) { return m.value("event", "") == "phx_reply" && m.value("ref", json()) == ref; },
                    timeout_ms);
}

std::optional<json> Connection::join(const std::string &topic, const json &bindings, const std::string &access_token)
{
    json payload = {{"config",
                     {{"broadcast", {{"ack", false}, {"self", false}}},
                      {"presence", {{"key", ""}, {"enabled", false}}},
                      {"postgres_changes", bindings},
                      {"private", false}}}};
    if (!access_token.empty())
        payload["access_token"] = access_token;
    return reply_to(push(topic, "phx_join", payload));
}

} // namespace ws_client
