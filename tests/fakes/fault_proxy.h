#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// An HTTP/1.1 proxy on 127.0.0.1 between the app and a local backend, for tests of what
// the app does when the network fails. Requests are passed on byte for byte (kept-alive
// connections, Content-Length or chunked bodies; each request gets a fresh connection to
// the backend, so a fault never leaves a half-used one behind), unless a rule picks one
// to fail:
//
//   FaultProxy proxy(testsupport::localbase_url());
//   SupabaseClient app(proxy.url(), key);
//   proxy.add_rule({.method = "POST", .path_prefix = "/rest/v1/roadmap_items",
//                   .fault = FaultProxy::Fault::ResetAfterForward, .nth = 0});
//   ... the insert fails for the app, yet the backend stored it:
//   proxy.forwarded("POST", "/rest/v1/roadmap_items") >= 1
//
// Its own threads do the work, so a test on the UI thread drives the app while the proxy
// serves it; every member may be called from any thread. Destroying it ends every
// connection at once, kept-alive ones included, and drops held requests and answers.
//
// libcurl sends a request once more, on a new connection, when a connection it reused
// ends before any byte of the answer arrived (a reset before or after forwarding, the
// backend going down, on a kept connection; not a truncated or late answer): with
// `nth = 1` that second copy passes, with `nth = 0` it fails too, and arrived() counts both.
class FaultProxy final
{
public:
    enum class Fault {
        // Closes the client's connection with a reset; the backend never sees the request.
        ResetBeforeForward,
        // The backend gets and answers the request; the client's connection is reset
        // instead of answered.
        ResetAfterForward,
        // The backend's answer with a Content-Length of its whole body (at least 2 bytes)
        // but only the first half of the body, then the connection closes.
        Truncate,
        // Holds the answer (forward) or the request (!forward) until release_stalled().
        // A held request goes on to the backend when released even if its client has
        // given up, as a paused backend resumes; at stop the connection just closes.
        Stall,
        // Answers with `status` and `body`, after the backend answered (forward) or
        // instead of asking it (!forward). The default bodies are the data API's
        // {code, message, details, hint}: 401 PGRST301 "JWT expired" with its
        // WWW-Authenticate header, 403 42501, 409 23505, 500 XX000; 413 and 429 (with
        // Retry-After: 1) as a gateway's; any other status "injected_fault".
        Status,
        // The backend's answer, `delay_ms` late.
        Delay,
    };

    struct Rule
    {
        QByteArray method{};        // "POST", ...; empty: every method
        QByteArray path_prefix{};   // the start of the request target (path and query); empty: all
        QByteArray body_contains{}; // empty: any body
        Fault fault = Fault::Status;
        int nth = 1;         // fails the nth matching request from now on (1: the next); 0: every one
        bool forward = true; // Status and Stall: see there
        int status = 500;    // Status
        QByteArray body{};   // Status; empty: a PostgREST-shaped error for `status`
        int delay_ms = 0;    // waited before any fault's answer or reset (Delay's only effect)
    };

    // Listening on a free port of 127.0.0.1 once constructed; `backend_url` is
    // "http://127.0.0.1:<port>" (its path, if any, is ignored).
    explicit FaultProxy(const QString &backend_url);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    bool is_running() const;
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString url() const;

    // Rules are tried in the order added; each counts its own matching requests, and the
    // first one due decides. Returns the rule's number for fired().
    int add_rule(const Rule &rule);
    void clear_rules();
    // How often rule `number` has failed a request.
    int fired(int number) const;

    // Lets every held answer go out (and every held request on to the backend).
    void release_stalled();
    // Requests or answers held right now.
    int stalled() const;

    // As if the backend went away: new connections are refused (the client sees a failed
    // connect), open ones closed, held requests and answers dropped. The port stays the
    // proxy's, so the backend can come back (false) at the same address.
    void set_backend_down(bool down);

    // Requests (whose method is `method`, when given, and whose target starts with
    // `path_prefix`) that arrived complete at the proxy, and that reached the backend.
    int arrived(const QByteArray &method = {}, const QByteArray &path_prefix = {}) const;
    int forwarded(const QByteArray &method = {}, const QByteArray &path_prefix = {}) const;
    // Connections the proxy accepted from clients.
    int connections() const;
    void reset_counts();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
