#include "http.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace http {

namespace {

// A connection idle this long gets a TCP keep-alive probe, then one every interval: a
// NAT or firewall on the way keeps the connection open, and a dead peer is noticed.
constexpr int MAX_REDIRECTS = 10;
constexpr long KEEPALIVE_IDLE_SECONDS = 30;
constexpr long KEEPALIVE_INTERVAL_SECONDS = 15;
// The parsed certificate bundle is kept in each handle for this long.
constexpr long CA_CACHE_SECONDS = 24 * 60 * 60;
// Connections one handle keeps, in use or idle, over all hosts (the backend, the AI, the
// update server); above this, finishing a request closes the handle's oldest idle one.
constexpr long MAX_CONNECTIONS_PER_HANDLE = 8;
// Idle handles kept for reuse: more than ever send at once (the worker pool's threads),
// so a burst of parallel requests leaves its connections open for the next one.
constexpr size_t MAX_IDLE_HANDLES = 24;

std::atomic<quint64> connection_total{0};
std::atomic<quint64> request_total{0};

std::mutex ca_mutex;
QByteArray ca_file; // guarded by ca_mutex; empty = the system's bundle

QByteArray current_ca_file()
{
    std::lock_guard lock(ca_mutex);
    return ca_file;
}

void global_init_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What every handle shares: TLS sessions (a handle's first connection to a host resumes
// the session another one set up) and name lookups. Connections stay with each handle:
// this libcurl does not support sharing them between threads that run at once. libcurl
// asks for a lock per kind of data; it never nests the same kind.
struct Share
{
    CURLSH *handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void lock_share(CURL *, curl_lock_data data, curl_lock_access, void *user)
{
    static_cast<Share *>(user)->locks[static_cast<size_t>(data)].lock();
}

void unlock_share(CURL *, curl_lock_data data, void *user)
{
    static_cast<Share *>(user)->locks[static_cast<size_t>(data)].unlock();
}

CURLSH *shared_state()
{
    // Never cleaned up: handles still working at exit keep using it.
    static Share *share = [] {
        global_init_once();
        auto *created = new Share;
        created->handle = curl_share_init();
        if (!created->handle)
            return created;
        curl_share_setopt(created->handle, CURLSHOPT_LOCKFUNC, lock_share);
        curl_share_setopt(created->handle, CURLSHOPT_UNLOCKFUNC, unlock_share);
        curl_share_setopt(created->handle, CURLSHOPT_USERDATA, created);
        curl_share_setopt(created->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(created->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return created;
    }();
    return share->handle;
}

// Handles not in use, kept with their open connections and parsed certificate bundle.
// A request takes the one used last, whose connections are the warmest: requests made
// one after another, from whichever thread, go out on one kept connection, and requests
// made at the same time each take a handle, and a connection, of their own. A handle
// may move between threads as long as one thread at a time uses it.
class HandlePool
{
public:
    CURL *take()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                CURL *handle = m_idle.back();
                m_idle.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL *handle)
    {
        // Nothing of the finished request stays: no callback, buffer or header list,
        // whatever way it ended. Connections and the certificate bundle are not options
        // and stay.
        curl_easy_reset(handle);
        CURL *surplus = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(handle);
            if (m_idle.size() > MAX_IDLE_HANDLES) {
                surplus = m_idle.front(); // the coldest
                m_idle.erase(m_idle.begin());
            }
        }
        if (surplus)
            curl_easy_cleanup(surplus);
    }

private:
    std::mutex m_mutex;
    std::vector<CURL *> m_idle; // the most recently used last
};

HandlePool &handle_pool()
{
    // Never destroyed: a worker thread may still finish a request while the process exits.
    static HandlePool *pool = new HandlePool;
    return *pool;
}

class HandleLease
{
public:
    HandleLease() : m_handle(handle_pool().take()) {}
    ~HandleLease()
    {
        if (m_handle)
            handle_pool().give_back(m_handle);
    }
    HandleLease(const HandleLease &) = delete;
    HandleLease &operator=(const HandleLease &) = delete;

    CURL *get() const { return m_handle; }

private:
    CURL *m_handle;
};

struct Transfer
{
    const Request *request = nullptr;
    Response *response = nullptr;
    bool too_large = false;
    bool aborted_by_caller = false;
    // Redirects followed here rather than by curl (secure_only): the body of a redirect
    // answer is skipped, never handed to the caller.
    CURL *handle = nullptr;
    bool manual_redirects = false;
};

bool is_redirect_status(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_write(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (transfer->manual_redirects) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        if (is_redirect_status(status))
            return bytes;
    }
    if (transfer->request->on_body_data) {
        if (!transfer->request->on_body_data(data, static_cast<qsizetype>(bytes))) {
            transfer->aborted_by_caller = true;
            return 0;
        }
        return bytes;
    }
    const qint64 cap = transfer->request->max_body_bytes;
    if (cap > 0 && transfer->response->body.size() + static_cast<qint64>(bytes) > cap) {
        transfer->too_large = true;
        return 0;
    }
    transfer->response->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t on_header(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (redirect or 100-continue): only the last answer counts.
        transfer->response->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer->response->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

int on_progress(void *user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(user);
    if (transfer->request->on_progress && !transfer->request->on_progress(received, total)) {
        transfer->aborted_by_caller = true;
        return 1;
    }
    return 0;
}

QString host_of(const QString &url)
{
    const QUrl parsed(url);
    QString host = parsed.host();
    if (host.isEmpty())
        return QStringLiteral("the server");
    if (parsed.port() > 0)
        host += QLatin1Char(':') + QString::number(parsed.port());
    return host;
}

// curl's own detail text can quote what it was given; keep secrets and queries out.
std::string redacted_detail(const char *detail, const Request &request)
{
    QByteArray text(detail);
    const QByteArray url = request.url.toUtf8();
    text.replace(url, QUrl(request.url).host().toUtf8());
    if (const qsizetype query = url.indexOf('?'); query >= 0)
        text.replace(url.mid(query), "");
    for (const auto &header : request.headers) {
        QByteArray value = header.second;
        if (value.size() >= 4)
            text.replace(value, "***");
        if (value.startsWith("Bearer ") && value.size() > 11)
            text.replace(value.mid(7), "***");
    }
    return text.trimmed().toStdString();
}

// Loopback servers are reached directly even when a proxy is configured.
QByteArray no_proxy_list()
{
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (list.trimmed() == "*")
        return list;
    if (!list.isEmpty())
        list += ',';
    list += "localhost,127.0.0.1,::1";
    return list;
}

[[noreturn]] void fail(CURLcode code, const char *detail, const Transfer &transfer)
{
    const Request &request = *transfer.request;
    const std::string host = host_of(request.url).toStdString();
    const std::string extra = detail && *detail ? " (" + redacted_detail(detail, request) + ")" : std::string();
    if (transfer.too_large)
        throw Error(ErrorKind::TooLarge, "The answer from " + host + " was too large.");
    if (transfer.aborted_by_caller)
        throw Error(ErrorKind::Aborted, "The request to " + host + " was cancelled.");
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw Error(ErrorKind::InvalidUrl, "The server address is not valid.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw Error(ErrorKind::ResolveFailed, "Could not find the server " + host + "." + extra);
    case CURLE_COULDNT_CONNECT:
        throw Error(ErrorKind::ConnectFailed, "Could not connect to the server " + host + "." + extra);
    case CURLE_OPERATION_TIMEDOUT:
        throw Error(ErrorKind::TimedOut, "The server " + host + " did not answer in time.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        throw Error(ErrorKind::TlsFailed, "A secure connection to " + host + " could not be established." + extra);
    case CURLE_ABORTED_BY_CALLBACK:
        throw Error(ErrorKind::Aborted, "The request to " + host + " was cancelled.");
    default:
        break;
    }
    throw Error(ErrorKind::Transfer,
                "The connection to " + host + " failed: " + curl_easy_strerror(code) + "." + extra);
}

struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

QByteArray Response::header(const QByteArray &name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto &header : headers) {
        if (header.first == wanted)
            return header.second;
    }
    return {};
}

bool is_secure_address(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8 written as a dotted address, nothing that merely starts like one.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok && value >= 0 && value <= 255 && !part.isEmpty() && part.size() <= 3;
    });
}

QByteArray encode(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

void set_ca_file(const QString &path)
{
    std::lock_guard lock(ca_mutex);
    ca_file = QFile::encodeName(path);
}

quint64 connections_opened()
{
    return connection_total.load();
}

quint64 requests_sent()
{
    return request_total.load();
}

Response send(const Request &request)
{
    CURLSH *share = shared_state();
    const HandleLease lease;
    if (!lease.get())
        throw Error(ErrorKind::Transfer, "The network library could not start a request.");

    if (request.secure_only && !is_secure_address(request.url))
        throw Error(ErrorKind::Insecure, "The address of " + host_of(request.url).toStdString() + " is not secure.");

    Response response;
    Transfer transfer{&request, &response, false, false, lease.get(), request.secure_only && request.follow_redirects};
    char error_buffer[CURL_ERROR_SIZE] = {};

    QByteArray url = request.url.toUtf8();
    const QByteArray method = request.method.toUpper();
    const QByteArray no_proxy = no_proxy_list();
    const QByteArray ca = current_ca_file();
    CURL *handle = lease.get();
    // Set again after every reset: it also restores the share's TLS session limit.
    if (share)
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L); // required when several threads use curl
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, KEEPALIVE_IDLE_SECONDS);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, KEEPALIVE_INTERVAL_SECONDS);
    curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, CA_CACHE_SECONDS);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, MAX_CONNECTIONS_PER_HANDLE);
    if (!ca.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    if (request.stall_timeout.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(request.stall_timeout.count() / 1000)));
    }
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, ""); // whatever curl can decode
    if (request.follow_redirects && !transfer.manual_redirects) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(MAX_REDIRECTS));
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    if (request.on_progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    }

    const bool sends_body = !request.body.isEmpty() || method == "POST" || method == "PATCH" || method == "PUT";
    if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
        if (sends_body) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }

    std::unique_ptr<curl_slist, ListDeleter> header_list;
    bool has_expect = false;
    for (const auto &header : request.headers) {
        const QByteArray line = header.first + ": " + header.second;
        has_expect = has_expect || header.first.compare("expect", Qt::CaseInsensitive) == 0;
        header_list.reset(curl_slist_append(header_list.release(), line.constData()));
    }
    if (!has_expect) // no 1-second wait for "100 Continue" on larger bodies
        header_list.reset(curl_slist_append(header_list.release(), "Expect:"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());

    ++request_total;
    for (int redirects = 0;; ++redirects) {
        const CURLcode code = curl_easy_perform(handle);
        long connects = 0;
        if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
            connection_total += static_cast<quint64>(connects);
        if (code != CURLE_OK)
            fail(code, error_buffer, transfer);

        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        const char *next = nullptr;
        if (!transfer.manual_redirects || !is_redirect_status(status) ||
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            return response;
        // Each address is checked before anything is sent to it.
        const QString target = QString::fromUtf8(next);
        if (!is_secure_address(target))
            throw Error(ErrorKind::Insecure, "The server " + host_of(request.url).toStdString() +
                                                 " redirected to an address that is not secure.");
        if (redirects >= MAX_REDIRECTS)
            throw Error(ErrorKind::Transfer,
                        "The server " + host_of(request.url).toStdString() + " redirected too many times.");
        url = target.toUtf8();
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        response = Response{};
    }
}

} // namespace http
