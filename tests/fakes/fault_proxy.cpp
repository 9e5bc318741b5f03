/*
 * Forwards HTTP requests from loopback clients to a backend and breaks chosen ones on purpose. One
 * thread accepts connections and starts another for each, which reads a request, has on_arrival()
 * pick a rule and lets answer_one() forward, delay, reset, cut or replace the answer. One mutex
 * guards the shared state. Waiting threads are woken in three ways: a notification for the
 * condition variable, the eventfd for descriptors, and a shutdown for sockets in use. Each outage
 * advances a generation number, so a request from before it is not answered after a quick return.
 */
#include "fakes/fault_proxy.h"

#include "fakes/http_wire.h"

#include <QUrl>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using http_wire::Message;

// Socket descriptors are closed and shut down only under the proxy's lock, so a shutdown
// never reaches a descriptor number the system has handed out again.
struct Connection
{
    int client = -1;
    int upstream = -1; // the backend connection of the request being forwarded
    // Set by the serving thread as its last step under the lock; reap_finished() may then join it.
    bool finished = false;
    std::thread thread;
};

struct Recorded
{
    std::string method;
    std::string target;
};

// An empty method or prefix matches everything; otherwise the method must be equal, in the same
// case, and the target must start with the prefix.
int count_matching(const std::vector<Recorded> &requests, const QByteArray &method, const QByteArray &prefix)
{
    int count = 0;
    for (const Recorded &request : requests) {
        if ((method.isEmpty() || request.method == method.toStdString()) &&
            request.target.starts_with(prefix.toStdString()))
            ++count;
    }
    return count;
}

// What the data API answers with for these statuses (a gateway's answer for 413 and 429).
std::string error_answer(int status, const QByteArray &body)
{
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json; charset=utf-8"}};
    std::string text;
    switch (status) {
    case 401:
        text = R"({"code":"PGRST301","message":"JWT expired","details":null,"hint":null})";
        headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_token", error_description="JWT expired")");
        break;
    case 403:
        text = R"({"code":"42501","message":"new row violates row-level security policy","details":null,"hint":null})";
        break;
    case 409:
        text = R"({"code":"23505","message":"duplicate key value violates unique constraint",)"
               R"("details":"Key already exists.","hint":null})";
        break;
    case 429:
        text = R"({"code":"429","message":"Too Many Requests","details":null,"hint":null})";
        headers.emplace_back("Retry-After", "1");
        break;
    case 413:
        text = R"({"code":"413","message":"Payload Too Large","details":null,"hint":null})";
        break;
    case 500:
        text = R"({"code":"XX000","message":"Internal server error","details":null,"hint":null})";
        break;
    default:
        // A status of 503, for example, gives the message "Injected fault (HTTP 503)".
        text = "{\"code\":\"injected_fault\",\"message\":\"Injected fault (HTTP " + std::to_string(status) +
               ")\",\"details\":null,\"hint\":null}";
        break;
    }
    // Replaces the text alone: a 429 with a body of its own still carries Retry-After: 1.
    if (!body.isEmpty())
        text = body.toStdString();
    return http_wire::make_answer(status, headers, text);
}

} // namespace

struct FaultProxy::State
{
    struct ActiveRule
    {
        Rule rule;
        int number = 0;
        // Requests that fitted the rule since it was added, failed or not; nth is compared with
        // this count.
        int matches = 0;
    };

    // What a request that arrived is in for.
    struct Decision
    {
        bool dropped = false;     // the proxy stops or the backend is down
        std::optional<Rule> rule; // the fault to inject, if any
        // The outage count when the request arrived; hold() and pause() compare it with the
        // current one.
        quint64 down_generation = 0;
    };

    int listener = -1;
    int wake = -1; // readable once the proxy stops
    int port = -1;
    sockaddr_in backend{};
    std::thread acceptor;

    mutable std::mutex mutex; // guards everything below
    std::condition_variable changed;
    bool stopping = false;
    bool down = false;
    quint64 down_generation = 0; // advances each time the backend goes away
    quint64 release_generation = 0;
    int held = 0;
    std::vector<ActiveRule> rules;
    // Kept apart from the rules, so the counts outlive clear_rules().
    std::map<int, int> fired; // rule number -> requests failed
    int next_rule = 1;
    std::vector<Recorded> arrived;
    std::vector<Recorded> forwarded;
    int connections = 0;
    std::list<Connection> open; // a list: serving threads keep pointers to their entry

    bool listen_on_free_port();
    void accept_loop();
    void reap_finished();
    void serve(Connection *connection);
    bool answer_one(Connection *connection, const Message &request, const Decision &decision);
    Decision on_arrival(const Message &request);
    std::optional<Message> forward(Connection *connection, const Message &request);
    bool hold(quint64 generation);
    bool pause(int milliseconds, quint64 generation);
    void shut_down_connections();
    void finish(Connection *connection);
};

bool FaultProxy::State::listen_on_free_port()
{
    // The backend going away shuts the listening socket down and coming back listens on
    // it again; only a socket bound to an explicit port keeps that port meanwhile. A
    // first socket asks the system for a free one, a second binds it explicitly.
    sockaddr_in address{};
    // The port stays 0, which lets the system choose. getsockname() writes its choice into the
    // same address, and the second socket binds that.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int one = 1;
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(probe);
        return false;
    }
    // Both sockets set SO_REUSEPORT, without which this bind would fail while the probe holds the
    // port. The probe closes only afterwards, so the port is never free in between.
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    const bool bound = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                       ::listen(listener, 64) == 0;
    ::close(probe);
    if (!bound)
        return false;
    port = ntohs(address.sin_port);
    return true;
}

void FaultProxy::State::accept_loop()
{
    for (;;) {
        {
            // A listening socket that was shut down polls as ready but fails to accept, so the
            // loop sleeps here during an outage instead of spinning.
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping || !down; });
            if (stopping)
                return;
        }
        reap_finished();
        if (!http_wire::wait_readable(listener, wake))
            return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue; // the backend went away meanwhile, or the client gave up
        // The flags may have changed since the accept. Under the lock, either the connection joins
        // the list in time for shut_down_connections() to end it, or the change is seen here and
        // it is closed.
        std::lock_guard lock(mutex);
        if (stopping || down) {
            ::close(fd);
            continue;
        }
        ++connections;
        Connection &connection = open.emplace_back();
        connection.client = fd;
        // Started under the lock that finish() also needs, so the entry can't be marked finished,
        // and joined, before its thread member is set.
        connection.thread = std::thread([this, entry = &connection] { serve(entry); });
    }
}

void FaultProxy::State::reap_finished()
{
    std::list<Connection> done;
    {
        std::lock_guard lock(mutex);
        for (auto it = open.begin(); it != open.end();) {
            // Taken before the splice, which moves the node into the other list along with its
            // iterator. The node itself stays in place, so a serving thread's pointer to it
            // remains valid.
            const auto next = std::next(it);
            if (it->finished)
                done.splice(done.end(), open, it);
            it = next;
        }
    }
    // Joined outside the lock, so other threads aren't held up meanwhile.
    for (Connection &connection : done)
        connection.thread.join();
}

void FaultProxy::State::serve(Connection *connection)
{
    http_wire::Reader reader(connection->client, wake);
    for (;;) {
        const std::optional<Message> request = reader.read_request();
        if (!request)
            break;
        // The request is counted and its rule chosen before anything is forwarded, so arrived()
        // includes requests that a fault then keeps from the backend.
        const Decision decision = on_arrival(*request);
        if (decision.dropped || !answer_one(connection, *request, decision))
            break;
    }
    // Each way out of the loop ends here, where the client's descriptor is closed.
    finish(connection);
}

// Passes one request on, or fails it; whether the client's connection stays open.
bool FaultProxy::State::answer_one(Connection *connection, const Message &request, const Decision &decision)
{
    const Rule *rule = decision.rule ? &*decision.rule : nullptr;
    const auto is = [rule](Fault fault) { return rule && rule->fault == fault; };
    // Only sets the option: the reset goes out when finish() closes the socket, which the false
    // returned here leads to.
    const auto reset = [connection] {
        const linger abortive{1, 0}; // closing sends a reset, not an orderly end
        ::setsockopt(connection->client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        return false;
    };
    const quint64 generation = decision.down_generation;

    // If the pause is broken off, the connection has already been shut down and the reset is
    // skipped.
    if (is(Fault::ResetBeforeForward))
        return pause(rule->delay_ms, generation) && reset();
    // Held before forwarding, the backend hasn't seen the request yet; once released it is
    // forwarded and answered like any other.
    if (is(Fault::Stall) && !rule->forward && !hold(generation))
        return false;
    // Stays empty only for a Status fault that doesn't forward. The uses of the answer below are
    // in branches for other faults, so a new fault that skips forwarding must keep away from them.
    std::optional<Message> answer;
    if (!is(Fault::Status) || rule->forward) {
        answer = forward(connection, request);
        if (!answer)
            return reset(); // as a gateway whose backend is gone: no answer at all
    }
    // The delay falls between the backend's answer and the client's, so the backend may have done
    // its work long before the client hears of it.
    if (rule && !pause(rule->delay_ms, generation))
        return false;
    if (is(Fault::Stall) && rule->forward && !hold(generation))
        return false;
    // The backend has handled the request, but the client sees the same reset as with
    // ResetBeforeForward.
    if (is(Fault::ResetAfterForward))
        return reset();
    if (is(Fault::Truncate)) {
        http_wire::write_all(connection->client, wake, http_wire::truncated(*answer));
        return false;
    }
    const std::string bytes = is(Fault::Status) ? error_answer(rule->status, rule->body) : answer->raw;
    if (!http_wire::write_all(connection->client, wake, bytes))
        return false;
    // A forwarded answer needs both sides to want the connection kept; a Status answer is the
    // proxy's own, so the client's wish decides.
    return request.keep_alive && (is(Fault::Status) || answer->keep_alive);
}

FaultProxy::State::Decision FaultProxy::State::on_arrival(const Message &request)
{
    std::lock_guard lock(mutex);
    Decision decision;
    if (stopping || down) {
        decision.dropped = true;
        return decision;
    }
    // Read under the same lock as the check for an outage, so one that starts right after this
    // already counts as a change for the request.
    decision.down_generation = down_generation;
    arrived.push_back({request.method(), request.target()});
    // The first fitting rule in the order of adding wins, but the loop goes on so that later rules
    // count the request too. With nth 1 and nth 2 on the same path, the first request fires the
    // first rule and the second request the other. An nth of 0 fires on every match and leaves
    // nothing to rules after it that fit the same requests.
    for (ActiveRule &active : rules) {
        const Rule &rule = active.rule;
        if ((!rule.method.isEmpty() && request.method() != rule.method.toStdString()) ||
            !request.target().starts_with(rule.path_prefix.toStdString()) ||
            request.body.find(rule.body_contains.toStdString()) == std::string::npos)
            continue;
        ++active.matches;
        if (!decision.rule && (rule.nth == 0 || active.matches == rule.nth)) {
            decision.rule = rule;
            ++fired[active.number];
        }
    }
    return decision;
}

std::optional<Message> FaultProxy::State::forward(Connection *connection, const Message &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    {
        std::lock_guard lock(mutex);
        // Checked in the same locked step that publishes the descriptor, so an outage either stops
        // the request here or finds the socket and shuts it down, even in the middle of connect().
        if (stopping || down) {
            ::close(fd);
            return std::nullopt;
        }
        connection->upstream = fd;
    }
    std::optional<Message> answer;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&backend), sizeof backend) == 0) {
        // A backend may answer before it has read the whole body (a refusal of its size)
        // and close: that answer still goes back.
        const bool sent = http_wire::write_all(fd, wake, request.raw);
        // Counted once written whole, before the answer is awaited, so a request whose answer
        // never comes still shows in forwarded().
        if (sent) {
            std::lock_guard lock(mutex);
            forwarded.push_back({request.method(), request.target()});
        }
        http_wire::Reader reader(fd, wake);
        // An answer to HEAD has no body even when its headers give a length, so the reader must
        // know the method.
        answer = reader.read_answer(request.method() == "HEAD");
        // A request written only in part counts as forwarded when the backend answered it all the
        // same.
        if (answer && !sent) {
            std::lock_guard lock(mutex);
            forwarded.push_back({request.method(), request.target()});
        }
    }
    std::lock_guard lock(mutex);
    ::close(fd);
    connection->upstream = -1;
    return answer;
}

// Waits for release_stalled(); false when the proxy stops or the backend goes away first.
bool FaultProxy::State::hold(quint64 generation)
{
    std::unique_lock lock(mutex);
    // The release number is noted and the request counted in held under one lock, so once
    // stalled() shows a request, a following release_stalled() is sure to free it. An earlier
    // release has no effect on it.
    const quint64 release = release_generation;
    ++held;
    changed.wait(lock, [&] { return stopping || down_generation != generation || release_generation != release; });
    --held;
    // An outage outweighs a release: if both came before this thread woke, the request still
    // fails.
    return !stopping && down_generation == generation;
}

// Sleeps out a delay, and gives false if the proxy stops or an outage begins first. A release
// wakes it too, but the condition sends it back to waiting.
bool FaultProxy::State::pause(int milliseconds, quint64 generation)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                     [&] { return stopping || down_generation != generation; });
    return !stopping && down_generation == generation;
}

// Under the lock: every open connection, to the clients and to the backend, ends now.
void FaultProxy::State::shut_down_connections()
{
    // Shut down rather than closed: blocked reads and writes return at once, while each descriptor
    // stays with the thread that will close it.
    for (Connection &connection : open) {
        if (connection.client >= 0)
            ::shutdown(connection.client, SHUT_RDWR);
        if (connection.upstream >= 0)
            ::shutdown(connection.upstream, SHUT_RDWR);
    }
}

void FaultProxy::State::finish(Connection *connection)
{
    std::lock_guard lock(mutex);
    ::close(connection->client);
    connection->client = -1;
    connection->finished = true;
}

FaultProxy::FaultProxy(const QString &backend_url) : m_state(std::make_unique<State>())
{
    State *state = m_state.get();
    const QUrl url(backend_url);
    // inet_pton() takes numeric addresses only, so the one name expected here is translated by
    // hand.
    const QString host = url.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : url.host();
    state->backend.sin_family = AF_INET;
    // Port 80 applies when the address names none.
    state->backend.sin_port = htons(static_cast<uint16_t>(url.port(80)));
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &state->backend.sin_addr) != 1) {
        qWarning("fault proxy: the backend address %s is not an IPv4 address", qPrintable(backend_url));
        // No descriptor is open and no thread runs at this point; is_running() reports false, and
        // the destructor has nothing to join or close.
        return;
    }
    state->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state->wake < 0 || !state->listen_on_free_port()) {
        qWarning("fault proxy: no loopback port to listen on");
        state->port = -1;
        return;
    }
    state->acceptor = std::thread([state] { state->accept_loop(); });
}

FaultProxy::~FaultProxy()
{
    State *state = m_state.get();
    {
        // The flag and the shutdown share one locked step, so the acceptor can't slip in a
        // connection that neither of them reaches.
        std::lock_guard lock(state->mutex);
        state->stopping = true;
        state->shut_down_connections();
    }
    state->changed.notify_all();
    if (state->wake >= 0) {
        // An eventfd takes its value as a 64-bit integer, so eight bytes are written.
        const std::uint64_t one = 1;
        if (::write(state->wake, &one, sizeof one) != sizeof one)
            qWarning("fault proxy: could not wake its threads");
    }
    // From here on the threads are joined without holding the lock, because finish() needs it to
    // let them end.
    if (state->acceptor.joinable())
        state->acceptor.join();
    // No thread adds connections any more; each serving thread ends on its own.
    for (Connection &connection : state->open)
        connection.thread.join();
    // Closed last, since the threads joined above wait on these descriptors.
    if (state->listener >= 0)
        ::close(state->listener);
    if (state->wake >= 0)
        ::close(state->wake);
}

bool FaultProxy::is_running() const
{
    return m_state->port > 0;
}

QString FaultProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_state->port);
}

int FaultProxy::add_rule(const Rule &rule)
{
    std::lock_guard lock(m_state->mutex);
    // Numbers start at 1 and are never used twice, so fired() can't mix up a rule with one that
    // was cleared.
    const int number = m_state->next_rule++;
    m_state->rules.push_back({rule, number, 0});
    return number;
}

void FaultProxy::clear_rules()
{
    std::lock_guard lock(m_state->mutex);
    // A request that already has its rule keeps it, because the decision holds a copy.
    m_state->rules.clear();
}

int FaultProxy::fired(int number) const
{
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->fired.find(number);
    // A number that was never given out reads as 0, like a rule that hasn't fired.
    return found == m_state->fired.end() ? 0 : found->second;
}

void FaultProxy::release_stalled()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Frees the requests held at this moment; those that stall later wait for another release.
        ++m_state->release_generation;
    }
    m_state->changed.notify_all();
}

int FaultProxy::stalled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

void FaultProxy::set_backend_down(bool down)
{
    {
        std::lock_guard lock(m_state->mutex);
        // Setting the same state again does nothing, so an outage advances the generation once. A
        // proxy without a listening socket has nothing to switch.
        if (m_state->down == down || m_state->listener < 0)
            return;
        m_state->down = down;
        if (down) {
            ++m_state->down_generation;
            // Refuses new connections (and resets queued ones) while keeping the port.
            ::shutdown(m_state->listener, SHUT_RD);
            m_state->shut_down_connections();
        } else if (::listen(m_state->listener, 64) != 0) {
            qWarning("fault proxy: could not listen again on port %d", m_state->port);
        }
    }
    // Wakes the acceptor when the backend is back, and held or paused requests when it has gone.
    m_state->changed.notify_all();
}

int FaultProxy::arrived(const QByteArray &method, const QByteArray &path_prefix) const
{
    std::lock_guard lock(m_state->mutex);
    // Includes requests that a rule failed, but not those dropped during an outage, which never
    // enter the record.
    return count_matching(m_state->arrived, method, path_prefix);
}

int FaultProxy::forwarded(const QByteArray &method, const QByteArray &path_prefix) const
{
    std::lock_guard lock(m_state->mutex);
    return count_matching(m_state->forwarded, method, path_prefix);
}

int FaultProxy::connections() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->connections;
}

void FaultProxy::reset_counts()
{
    std::lock_guard lock(m_state->mutex);
    // Rules, their match counts and the fired() counts stay, so an nth keeps counting across a
    // reset.
    m_state->arrived.clear();
    m_state->forwarded.clear();
    m_state->connections = 0;
}
