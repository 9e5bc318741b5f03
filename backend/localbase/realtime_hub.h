#pragma once

#include "realtime_filter.h"
#include "websocket_frame.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The realtime channel's subscribers: every upgraded websocket connection, served by one
// thread of its own (never an HTTP worker) that reads the Phoenix channel messages
// (phx_join, phx_leave, heartbeat, access_token) and writes what they are sent. A
// subscriber whose unsent bytes pass a limit (it reads slower than its changes come) is
// dropped, never buffered without end; one silent for longer than the heartbeat allows is
// closed.
class RealtimeHub final
{
public:
    struct Limits
    {
        std::size_t max_connections = 4096;
        std::size_t max_unsent_bytes = 4 * 1024 * 1024;
        std::size_t max_message_bytes = 1024 * 1024;
        std::chrono::milliseconds silence_timeout{60000}; // clients send heartbeats every 25-30 s
    };

    // One postgres_changes binding of a joined channel.
    struct Binding
    {
        long long id = 0;
        std::string event; // *, INSERT, UPDATE or DELETE
        std::string table;
        std::optional<realtime_filter::Filter> filter;
    };

    // A joined channel that listens to one table: who to read its rows as, and where to send them.
    struct Listener
    {
        std::uint64_t connection = 0;
        std::string topic;
        std::string role;
        std::string claims;            // the JWT's claims, as JSON text
        std::vector<Binding> bindings; // those of the table
    };

    RealtimeHub(std::string jwt_secret, std::set<std::string> published_tables, const Limits &limits);
    ~RealtimeHub();
    RealtimeHub(const RealtimeHub &) = delete;
    RealtimeHub &operator=(const RealtimeHub &) = delete;

    // A connection just upgraded: `greeting` (the 101 answer) is sent first, `pending` is
    // what the client sent beyond its request, `api_key` the key it connected with.
    // Refused (closed) when the hub is full.
    void adopt(int sock, std::string greeting, std::string pending, std::string api_key);
    // The channels that listen to `table`, with the bindings that take `event`.
    std::vector<Listener> listeners(const std::string &table, const std::string &event);
    // Queues one text message for a connection, if it is still there.
    void send(std::uint64_t connection, const std::string &text);
    std::size_t connection_count();
    // Ends every connection with a close frame (`code`, `reason`).
    void close_all(std::uint16_t code, const std::string &reason);
    // Cuts every connection without a word, as a lost network does; how many there were.
    std::size_t cut_all();
    void stop();

private:
    struct Channel
    {
        std::string join_ref;
        std::string role;
        nlohmann::json claims;
        std::string claims_text;  // the same, as the database is given them
        long long expires_at = 0; // the token's exp
        std::vector<Binding> bindings;
    };
    struct Connection
    {
        std::uint64_t id = 0;
        int sock = -1;
        std::string api_key;
        websocket_frame::Decoder decoder;
        std::string unsent;
        std::size_t sent = 0; // of `unsent`
        std::chrono::steady_clock::time_point last_heard;
        bool closing = false; // a close frame is queued: close once it is out
        std::map<std::string, Channel> channels;
    };

    void run();
    void wake();
    void read_from(Connection &c);
    void write_to(Connection &c);
    void on_text(Connection &c, const std::string &text);
    void join(Connection &c, const nlohmann::json &message);
    void renew_token(Connection &c, const nlohmann::json &message);
    void expire_tokens(Connection &c, long long now);
    void queue(Connection &c, const std::string &frame);
    void queue_text(Connection &c, const nlohmann::json &message);
    void close_with(Connection &c, std::uint16_t code, const std::string &reason = {});

    std::string m_secret;
    std::set<std::string> m_published;
    Limits m_limits;
    std::mutex m_mutex; // guards m_connections and m_next_id, taken by the hub's thread as it works
    std::map<std::uint64_t, Connection> m_connections;
    std::uint64_t m_next_id = 1;
    long long m_next_binding = 1;
    int m_wake_fd = -1;
    bool m_stopping = false;
    std::thread m_thread;
};
