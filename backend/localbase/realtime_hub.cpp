/*
 * Serves the websocket connections on one thread and keeps their channels, bindings and outgoing
 * bytes. adopt() takes over a socket; run() then polls it, read_from() decodes frames and passes
 * text to on_text(), and write_to() sends what was queued. m_mutex guards the connection map, and
 * the private helpers that take a Connection expect it to be held. Other threads change state
 * under the mutex and call wake(), so that the loop works out anew what to wait for. A connection
 * is first marked closing, and run() later closes its socket and erases it.
 */
#include "realtime_hub.h"

#include "jwt.h"
#include "realtime_messages.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using realtime_messages::reply;
using realtime_messages::text_of;
using realtime_messages::token_problem;

namespace {

constexpr char CHANGES[] = "postgres_changes";

} // namespace

RealtimeHub::RealtimeHub(std::string jwt_secret, std::set<std::string> published_tables, const Limits &limits)
    : m_secret(std::move(jwt_secret)), m_published(std::move(published_tables)), m_limits(limits)
{
    // Must exist before the thread starts, since its first poll includes it.
    m_wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

RealtimeHub::~RealtimeHub()
{
    stop();
}

void RealtimeHub::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Checked and set under the lock, so one caller alone joins the thread and cleans up; the
        // destructor's call after an explicit stop returns here.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    // The mutex is free by now. run() needs it to see m_stopping, so joining while holding it
    // would deadlock.
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The thread has ended, so nothing else polls or reads these sockets any more.
    for (auto &[id, c] : m_connections)
        ::close(c.sock);
    m_connections.clear();
    ::close(m_wake_fd);
}

void RealtimeHub::wake()
{
    const std::uint64_t one = 1;
    // The eventfd adds writes up, so several wakes before the loop reads it count as one.
    [[maybe_unused]] const ssize_t n = ::write(m_wake_fd, &one, sizeof one);
}

// Takes ownership of the socket in either case: it joins the map, or it is answered with a 503 and
// closed when the hub is full or stopping.
void RealtimeHub::adopt(int sock, std::string greeting, std::string pending, std::string api_key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping && m_connections.size() < m_limits.max_connections) {
            const std::uint64_t id = m_next_id++;
            // The greeting becomes the first unsent bytes, so the 101 response leaves before any
            // websocket frame.
            Connection c{id,
                         sock,
                         std::move(api_key),
                         websocket_frame::Decoder(m_limits.max_message_bytes),
                         std::move(greeting),
                         0,
                         Clock::now(),
                         false,
                         {}};
            // These bytes belong to the frame stream and come before anything read from the
            // socket, so the decoder gets them first.
            c.decoder.feed(pending.data(), pending.size());
            m_connections.emplace(id, std::move(c));
            wake();
            return;
        }
    }
    static const std::string busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: 42\r\n\r\n{\"message\":\"Too many realtime connections\"}";
    [[maybe_unused]] const ssize_t n = ::send(sock, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(sock);
}

std::size_t RealtimeHub::connection_count()
{
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

std::vector<RealtimeHub::Listener> RealtimeHub::listeners(const std::string &table, const std::string &event)
{
    // The result is a copy, so the caller can query the database for each listener without holding
    // the mutex.
    std::vector<Listener> found;
    std::lock_guard lock(m_mutex);
    for (const auto &[id, c] : m_connections) {
        if (c.closing)
            continue;
        for (const auto &[topic, channel] : c.channels) {
            Listener listener{id, topic, channel.role, channel.claims_text, {}};
            for (const Binding &b : channel.bindings) {
                // A subscription to all tables was expanded by join() into one binding per table,
                // so comparing names is enough here.
                if (b.table == table && (b.event == "*" || b.event == event))
                    listener.bindings.push_back(b);
            }
            if (!listener.bindings.empty())
                found.push_back(std::move(listener));
        }
    }
    return found;
}

void RealtimeHub::close_all(std::uint16_t code, const std::string &reason)
{
    std::lock_guard lock(m_mutex);
    for (auto &[id, c] : m_connections)
        close_with(c, code, reason);
    wake();
}

// Ends every connection without a close frame and drops its unsent bytes. The descriptors stay
// open until run() closes them, so none is reused while the loop may still be polling it. The
// count includes connections that were already closing.
std::size_t RealtimeHub::cut_all()
{
    std::lock_guard lock(m_mutex);
    for (auto &[id, c] : m_connections) {
        c.unsent.clear();
        c.sent = 0;
        c.closing = true;
        ::shutdown(c.sock, SHUT_RDWR);
    }
    wake();
    return m_connections.size();
}

void RealtimeHub::send(std::uint64_t connection, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    // The connection may have gone since listeners() returned its id. Ids are handed out by a
    // counter, so a late send cannot reach a newer connection.
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second.closing)
        return;
    queue(it->second, websocket_frame::encode(websocket_frame::Opcode::Text, text));
    wake();
}

void RealtimeHub::queue(Connection &c, const std::string &frame)
{
    if (c.sent > 0 && c.sent == c.unsent.size()) {
        c.unsent.clear();
        c.sent = 0;
    }
    // Only bytes not yet sent count: with 1000 in the buffer, 400 of them sent, a 500-byte frame
    // makes 1100.
    if (c.unsent.size() - c.sent + frame.size() > m_limits.max_unsent_bytes) {
        // A subscriber that does not read: let it go rather than hold its backlog.
        std::cerr << "localbase: realtime: connection " << c.id << " dropped: it reads too slowly\n";
        c.unsent.clear();
        c.sent = 0;
        // With the buffer emptied, run() sees a closing connection that has nothing to send and
        // erases it on its next pass.
        c.closing = true;
        ::shutdown(c.sock, SHUT_RDWR);
        return;
    }
    c.unsent += frame;
}

void RealtimeHub::queue_text(Connection &c, const json &message)
{
    queue(c, websocket_frame::encode(websocket_frame::Opcode::Text, message.dump()));
}

void RealtimeHub::close_with(Connection &c, std::uint16_t code, const std::string &reason)
{
    if (c.closing)
        return;
    // The first close wins, since a closing connection returned above. Writing goes on after the
    // flag is set: run() keeps the connection until this frame is out or the peer has been silent
    // for five seconds.
    queue(c, websocket_frame::encode_close(code, reason));
    c.closing = true;
}

void RealtimeHub::run()
{
    // fds and ids run in parallel, rebuilt each round; fds has one more entry at the end, the
    // eventfd.
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        int timeout_ms = -1;
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping)
                return;
            const auto now = Clock::now();
            // Token expiry is in wall-clock seconds, while silence is measured on the steady
            // clock, which a change of system time does not move.
            const long long wall = jwt::now_seconds();
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                Connection &c = it->second;
                // Comes before flushed is worked out, because it may queue notices that then need
                // POLLOUT.
                expire_tokens(c, wall);
                const bool flushed = c.sent == c.unsent.size();
                const auto silent_for = now - c.last_heard;
                // A closing connection goes once its bytes are out or after five silent seconds,
                // whichever is first; an open one goes when it exceeds the silence timeout.
                if ((c.closing && flushed) || (c.closing && silent_for > std::chrono::seconds(5)) ||
                    (!c.closing && silent_for > m_limits.silence_timeout)) {
                    ::close(c.sock);
                    it = m_connections.erase(it);
                    continue;
                }
                // POLLOUT is asked for only while bytes wait: an idle socket is nearly always
                // writable and would make every poll return at once.
                fds.push_back({c.sock, static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0});
                ids.push_back(c.id);
                // The cast cuts off fractions, so 0.4 ms left would become 0 and the loop would
                // spin; the extra millisecond carries the wait past the deadline.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      (c.closing ? std::chrono::seconds(5) : m_limits.silence_timeout) - silent_for)
                                      .count() +
                                  1;
                long long next = left;
                for (const auto &[topic, channel] : c.channels) {
                    // A token expiring at 100 when the clock shows 90 gives 11000 ms: the added
                    // second makes up for the clock counting whole seconds. Zero stands for a
                    // token without expiry.
                    if (channel.expires_at > 0)
                        next = std::min(next, (channel.expires_at - wall + 1) * 1000);
                }
                // The earliest deadline of all connections wins. With no connections the timeout
                // stays -1 and the poll waits for a wake.
                timeout_ms = timeout_ms < 0 ? static_cast<int>(std::max(0LL, next))
                                            : std::min(timeout_ms, static_cast<int>(std::max(0LL, next)));
                ++it;
            }
        }
        fds.push_back({m_wake_fd, POLLIN, 0});
        // The mutex is not held here, so other threads can adopt, send or stop while the loop
        // sleeps.
        const int r = ::poll(fds.data(), fds.size(), timeout_ms);
        if (r < 0 && errno != EINTR) {
            std::cerr << "localbase: realtime: poll failed (errno " << errno << ")\n";
            return;
        }
        // Reading resets the counter; left as it is, it would make every later poll return at
        // once.
        if (fds.back().revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wake_fd, &count, sizeof count);
        }
        std::lock_guard lock(m_mutex);
        // The bound leaves out the eventfd. A connection adopted during the poll is not in ids yet
        // and is first polled in the next round.
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            const auto it = m_connections.find(ids[i]);
            if (it == m_connections.end())
                continue;
            Connection &c = it->second;
            // Hang-ups and errors also go to read_from(), where recv reports the end or the error.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                read_from(c);
            if (fds[i].revents & POLLOUT)
                write_to(c);
        }
        // What was queued while reading goes out now, if the socket takes it.
        for (auto &[id, c] : m_connections) {
            if (c.sent < c.unsent.size())
                write_to(c);
        }
    }
}

void RealtimeHub::read_from(Connection &c)
{
    // One read per round keeps a busy peer from holding up the others; what is left in the socket
    // makes the next poll report it again.
    char buffer[16384];
    const ssize_t n = ::recv(c.sock, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // Gone: nothing more can be sent either.
        c.unsent.clear();
        c.sent = 0;
        // Nothing is left to send, so the next pass of run() erases the connection.
        c.closing = true;
        return;
    }
    if (n < 0)
        return;
    // Any received bytes count as a sign of life, even part of a message.
    c.last_heard = Clock::now();
    if (c.closing)
        return;
    c.decoder.feed(buffer, static_cast<std::size_t>(n));
    using websocket_frame::Opcode;
    // One read can complete several messages or none.
    while (auto message = c.decoder.next()) {
        switch (message->opcode) {
        case Opcode::Text:
            on_text(c, message->payload);
            break;
        case Opcode::Binary:
            close_with(c, 1003, "binary messages are not accepted");
            break;
        case Opcode::Ping:
            // A pong has to carry the payload of the ping it answers.
            queue(c, websocket_frame::encode(Opcode::Pong, message->payload));
            break;
        case Opcode::Pong:
        case Opcode::Continuation:
            break;
        case Opcode::Close:
            // Answers the peer's close frame with one of our own, which completes the closing
            // handshake.
            close_with(c, 1000);
            break;
        }
        // Whatever the peer sent after the message that ended the connection is ignored.
        if (c.closing)
            return;
    }
    // Looked at last, so that messages completed ahead of the faulty frame are still handled.
    if (c.decoder.failed())
        close_with(c, c.decoder.close_code(), c.decoder.failure());
}

void RealtimeHub::write_to(Connection &c)
{
    while (c.sent < c.unsent.size()) {
        const ssize_t n =
            ::send(c.sock, c.unsent.data() + c.sent, c.unsent.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // The socket is full for now: sent marks how far it got, and run() asks for POLLOUT to
            // continue from there.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            c.unsent.clear();
            c.sent = 0;
            c.closing = true;
            return;
        }
        c.sent += static_cast<std::size_t>(n);
    }
    c.unsent.clear();
    c.sent = 0;
}

void RealtimeHub::on_text(Connection &c, const std::string &text)
{
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("topic") || !message.contains("event")) {
        close_with(c, 1007, "a message is not a JSON object with a topic and an event");
        return;
    }
    const std::string topic = text_of(message["topic"]);
    const std::string event = text_of(message["event"]);
    const json ref = message.value("ref", json());
    const json join_ref = message.value("join_ref", json());
    // The heartbeat belongs to the connection, not to a channel. join() accepts only topics
    // starting with "realtime:", so the channel lookup below would never find this one.
    if (topic == "phoenix" && event == "heartbeat") {
        queue_text(c, reply(topic, ref, nullptr, "ok", json::object()));
        return;
    }
    if (event == "phx_join") {
        join(c, message);
        return;
    }
    const auto channel = c.channels.find(topic);
    if (channel == c.channels.end()) {
        queue_text(c, reply(topic, ref, join_ref, "error", {{"reason", "unmatched topic"}}));
        return;
    }
    if (event == "phx_leave") {
        // Copied first, because the erase destroys the channel that holds it.
        const json joined_as = channel->second.join_ref;
        c.channels.erase(channel);
        queue_text(c, reply(topic, ref, join_ref, "ok", json::object()));
        queue_text(c, realtime_messages::close(topic, joined_as));
    } else if (event == "access_token") {
        // The channel is known to exist at this point, which renew_token() counts on.
        renew_token(c, message);
    } else {
        // Broadcast and presence are not served: their pushes are acknowledged and dropped.
        queue_text(c, reply(topic, ref, join_ref, "ok", json::object()));
    }
}

void RealtimeHub::join(Connection &c, const json &message)
{
    const std::string topic = text_of(message["topic"]);
    const json ref = message.value("ref", json());
    // A join that names no join_ref is known by its own ref.
    const json join_ref = message.value("join_ref", ref);
    const json payload = message.value("payload", json::object());
    if (topic.rfind("realtime:", 0) != 0) {
        queue_text(c, reply(topic, ref, join_ref, "error", {{"reason", "Topic must start with 'realtime:'"}}));
        return;
    }
    // Without a token of its own a channel speaks for the key it connected with (anon).
    std::string token = payload.is_object() ? text_of(payload.value("access_token", json())) : std::string();
    if (token.empty())
        token = c.api_key;
    const jwt::Verified verified = jwt::verify(token, m_secret);
    if (const auto problem = token_problem(verified)) {
        queue_text(c, reply(topic, ref, join_ref, "error", {{"reason", *problem}}));
        return;
    }
    Channel channel;
    // Kept as text whatever type the client used, so the number 1 becomes "1".
    channel.join_ref = join_ref.is_string() ? join_ref.get<std::string>() : join_ref.dump();
    channel.claims = verified.claims;
    // This text, together with the role, is the identity a row is read under; listeners with equal
    // pairs share one read.
    channel.claims_text = verified.claims.dump();
    channel.role = text_of(verified.claims.value("role", json("anon")));
    // The role goes on to the database as the role rows are read with, so a token may name only
    // these three.
    if (channel.role != "anon" && channel.role != "authenticated" && channel.role != "service_role") {
        queue_text(c, reply(topic, ref, join_ref, "error", {{"reason", "Invalid JWT Token: role not allowed"}}));
        return;
    }
    // 0 means no expiry, and expire_tokens() passes over it.
    channel.expires_at = verified.claims.value("exp", 0LL);

    const json config = payload.is_object() ? payload.value("config", json::object()) : json::object();
    const json wanted = config.is_object() ? config.value(CHANGES, json::array()) : json::array();
    json answered = json::array();
    std::vector<std::string> refused;
    // A value that is not a list counts as an empty one, and the join still succeeds without
    // bindings.
    for (const json &entry : wanted.is_array() ? wanted : json::array()) {
        if (!entry.is_object())
            continue;
        const std::string event = text_of(entry.value("event", json("*")));
        const std::string schema = text_of(entry.value("schema", json("public")));
        const std::string table = text_of(entry.value("table", json("*")));
        const std::string filter_text = text_of(entry.value("filter", json()));
        std::optional<realtime_filter::Filter> filter;
        if (!filter_text.empty())
            filter = realtime_filter::parse(filter_text);
        const bool known_event = event == "*" || event == "INSERT" || event == "UPDATE" || event == "DELETE";
        std::vector<std::string> tables;
        if (table == "*")
            tables.assign(m_published.begin(), m_published.end());
        else if (m_published.count(table))
            tables.push_back(table);
        // Each entry is judged on its own: a refused one is reported after the reply, and the
        // others still take effect.
        if (schema != "public" || tables.empty() || !known_event || (!filter_text.empty() && !filter)) {
            refused.push_back("[schema: " + schema + ", table: " + table +
                              ", filters: " + (filter_text.empty() ? "[]" : "[" + filter_text + "]") + "]");
            continue;
        }
        const long long id = m_next_binding++;
        // All tables of one entry share its id. For "*" over tables a and b, id 7 gives two
        // bindings, and since a change concerns a single table, it matches at most one of them.
        for (const auto &t : tables)
            channel.bindings.push_back({id, event, t, filter});
        json echoed = entry;
        // Change events name the bindings they match by id, so the client needs the id next to the
        // entry it asked for.
        echoed["id"] = id;
        answered.push_back(echoed);
    }
    // A second join of a topic replaces the first.
    c.channels[topic] = std::move(channel);
    queue_text(c, reply(topic, ref, join_ref, "ok", {{CHANGES, answered}}));
    // One refused entry is enough for the error notice, and no "ok" notice follows then. A join
    // without any entries gets neither.
    if (!refused.empty()) {
        std::string list;
        for (const auto &r : refused)
            list += (list.empty() ? "" : ", ") + r;
        queue_text(c, realtime_messages::system(
                          topic, CHANGES, "error",
                          "Unable to subscribe to changes with given parameters. Please check Realtime is "
                          "enabled for the given connect parameters: " +
                              list));
    } else if (!answered.empty()) {
        queue_text(c, realtime_messages::system(topic, CHANGES, "ok", "Subscribed to PostgreSQL"));
    }
}

void RealtimeHub::renew_token(Connection &c, const json &message)
{
    const std::string topic = text_of(message["topic"]);
    const json payload = message.value("payload", json::object());
    const std::string token = payload.is_object() ? text_of(payload.value("access_token", json())) : std::string();
    // on_text() has already found this topic, so the lookup returns the existing channel and adds
    // none.
    Channel &channel = c.channels[topic];
    const jwt::Verified verified = jwt::verify(token, m_secret);
    const auto problem = token_problem(verified);
    const std::string role = problem ? std::string() : text_of(verified.claims.value("role", json("anon")));
    if (problem || (role != "anon" && role != "authenticated" && role != "service_role")) {
        // The channel ends: its subscriber must join again with a good token.
        const json joined_as = channel.join_ref;
        // After this line channel refers to a destroyed object; only copies are used below.
        c.channels.erase(topic);
        queue_text(c, realtime_messages::system(topic, "system", "error",
                                                problem.value_or("Invalid JWT Token: role not allowed")));
        queue_text(c, realtime_messages::close(topic, joined_as));
        return;
    }
    // The bindings stay as they are. Listeners collected from now on carry the new identity, so
    // later rows are read with it.
    channel.claims = verified.claims;
    channel.claims_text = verified.claims.dump();
    channel.role = role;
    channel.expires_at = verified.claims.value("exp", 0LL);
}

// Ends the channels whose token has run out and leaves the connection open, so the client can join
// again with a new token.
void RealtimeHub::expire_tokens(Connection &c, long long now)
{
    for (auto it = c.channels.begin(); it != c.channels.end();) {
        // A token is over in the very second it names: with expiry 100 and now 100 the notice says
        // 0 seconds ago.
        if (it->second.expires_at > 0 && it->second.expires_at <= now) {
            const std::string topic = it->first;
            const json joined_as = it->second.join_ref;
            const long long ago = now - it->second.expires_at;
            // erase returns the next channel, so only the other branch advances the iterator.
            it = c.channels.erase(it);
            queue_text(c, realtime_messages::system(topic, "system", "error",
                                                    "Token has expired " + std::to_string(ago) + " seconds ago"));
            queue_text(c, realtime_messages::close(topic, joined_as));
        } else {
            ++it;
        }
    }
}
