#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

// Blocking HTTP(S) requests over libcurl, shared by the backend client, the AI service
// and the update service. Safe to call from several threads at once. Connections, TLS
// sessions and name lookups are kept for the whole run and shared by every thread, so a
// distant server costs its TCP and TLS handshakes once, not on every request; HTTP/2 is
// used where a server offers it over TLS. A kept connection the server has closed in the
// meantime is replaced by a new one without the caller noticing. The proxy environment
// (http_proxy, https_proxy, no_proxy, ...) is honoured, except that loopback addresses
// never go through a proxy.
namespace http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request
{
    QByteArray method = "GET"; // GET, POST, PATCH, PUT, DELETE, HEAD
    QString url;               // fully encoded; the query string is the caller's job
    Headers headers;           // sent as given; values are never part of an error text
    QByteArray body;           // sent when non-empty, or always for POST/PATCH/PUT

    // A stalled server must never block forever: connecting and the whole exchange
    // each have their own limit. A total of zero means "no total limit" and is only
    // sensible together with a stall limit (long downloads).
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
    // Fails when fewer than 1 byte per second arrives for this long (0 = off).
    std::chrono::milliseconds stall_timeout{0};

    bool follow_redirects = false;
    // Only https, for the address and every redirect; plain http only to a loopback
    // host (the test servers). A refused address fails with ErrorKind::Insecure before
    // anything is sent to it.
    bool secure_only = false;
    // Bodies kept in memory are capped; a larger answer fails the request (0 = no cap).
    qint64 max_body_bytes = 64LL * 1024 * 1024;

    // Streams the body instead of keeping it (Response::body stays empty). Returning
    // false aborts the request with ErrorKind::Aborted.
    std::function<bool(const char *data, qsizetype size)> on_body_data;
    // Called while the body arrives with (received, expected or 0 when unknown).
    // Returning false aborts the request.
    std::function<bool(qint64 received, qint64 total)> on_progress;
};

struct Response
{
    int status = 0;
    Headers headers; // names in lower case, in arrival order (last response only)
    QByteArray body;

    // The first value of a header (case-insensitive name), or empty.
    QByteArray header(const QByteArray &name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

enum class ErrorKind {
    InvalidUrl,
    ResolveFailed,
    ConnectFailed,
    TimedOut,
    TlsFailed,
    TooLarge,
    Aborted,
    Insecure,
    Transfer,
};

// A request that got no HTTP answer. The text is meant for a person: it names the
// host and the reason, never a header value, a query string or a body.
class Error : public std::runtime_error
{
public:
    Error(ErrorKind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) {}
    ErrorKind kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

// Performs the request and returns whatever HTTP status the server answered with;
// only transport failures throw http::Error.
Response send(const Request &request);

// Whether `url` is https, or plain http to a loopback host (localhost, 127.0.0.0/8, ::1).
bool is_secure_address(const QString &url);

// Percent-encodes a query value or path segment: everything but A-Z a-z 0-9 - . _ ~
// (so a "+" arrives as "+", not as a space).
QByteArray encode(const QString &text);

// The certificate bundle servers are checked against, for the whole process (a test
// server's own certificate, say); empty = the system's default bundle.
void set_ca_file(const QString &path);

// Diagnostics for tests and benchmarks, over all threads since the start: connections
// opened (TCP connects, as libcurl counts them) and requests sent.
quint64 connections_opened();
quint64 requests_sent();

} // namespace http
