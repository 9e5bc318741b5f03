#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A websocket client on a plain socket, speaking RFC 6455 itself so that tests can also
// send what no library would (unmasked or fragmented frames), and the Phoenix channel
// messages of the realtime protocol on top of it.
namespace ws_client {

struct Frame
{
    int opcode = 0; // 1 text, 2 binary, 8 close, 9 ping, 10 pong
    std::string payload;
};

class Connection
{
public:
    ~Connection();

    // Connects to 127.0.0.1:`port` and upgrades at `target`; nothing (and the answer's
    // status line in `refusal`) when the server does not switch protocols.
    static std::unique_ptr<Connection> open(int port, const std::string &target, std::string *refusal = nullptr);
    // The realtime endpoint with the project's key.
    static std::unique_ptr<Connection> open_realtime(int port, const std::string &api_key);

    bool send_frame(int opcode, const std::string &payload, bool fin = true, bool masked = true);
    // One frame, or nothing once `timeout_ms` pass or the server closes.
    std::optional<Frame> read_frame(int timeout_ms);
    // Whether the server ended the connection within `timeout_ms` (all it sent before is read).
    bool closed_within(int timeout_ms);

    // A Phoenix message with the next ref (join_ref too for a join); returns the ref.
    std::string push(const std::string &topic, const std::string &event, const nlohmann::json &payload);
    // Reads messages until one passes `wanted`; every message read is kept in `seen`.
    std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json &)> &wanted,
                                           int timeout_ms = 10000);
    // The answer to the push with `ref`.
    std::optional<nlohmann::json> reply_to(const std::string &ref, int timeout_ms = 10000);
    // Joins `topic` with postgres_changes `bindings` as `access_token` (none: the key's
    // role); the join's reply.
    std::optional<nlohmann::json> join(const std::string &topic, const nlohmann::json &bindings,
                                       const std::string &access_token);

    std::vector<nlohmann::json> seen;
    int fd() const { return m_fd; }

private:
    explicit Connection(int fd) : m_fd(fd) {}
    bool fill(int timeout_ms);

    int m_fd;
    std::string m_buffer;
    int m_ref = 0;
};

} // namespace ws_client
