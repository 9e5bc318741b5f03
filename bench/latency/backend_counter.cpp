/*
 * Counts the requests that reach the backend. BackendCounter asks for the totals over one curl
 * handle; CounterWatcher polls through a BackendCounter of its own in a thread and publishes the
 * total and the time it last changed. Other threads read the total from an atomic and the time
 * under a mutex. A read that fails leaves both as they were.
 */
#include "backend_counter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>

namespace {

// curl may deliver a body in several pieces, so each is appended; returning less than size * count
// would make curl abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

RequestCounts RequestCounts::since(const RequestCounts &before) const
{
    RequestCounts delta;
    delta.total = total - before.total;
    for (auto it = per_path.cbegin(); it != per_path.cend(); ++it) {
        // A path missing from `before` reads as 0 there: 5 requests now and 2 before give 3.
        const long long n = it.value() - before.per_path.value(it.key());
        if (n != 0)
            delta.per_path.insert(it.key(), n);
    }
    return delta;
}

BackendCounter::BackendCounter(const QString &base_url) : m_base_url(base_url.toUtf8()), m_curl(curl_easy_init()) {}

BackendCounter::~BackendCounter()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

std::optional<QByteArray> BackendCounter::call(const char *method, const QByteArray &path)
{
    auto *curl = static_cast<CURL *>(m_curl);
    if (!curl)
        return std::nullopt;
    QByteArray body;
    const QByteArray url = m_base_url + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    // Keeps any proxy named in the environment out of the way, for every host.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const QByteArray authorization = "Authorization: Bearer " + qgetenv("LOCALBASE_ADMIN_TOKEN");
    curl_slist *headers = curl_slist_append(nullptr, authorization.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(curl);
    // The handle outlives this call, so it must not keep a pointer to the list that is freed next.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (result != CURLE_OK)
        return std::nullopt;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300)
        return std::nullopt;
    return body;
}

std::optional<RequestCounts> BackendCounter::read()
{
    const std::optional<QByteArray> body = call("GET", "/__test/requests");
    if (!body)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*body).object();
    // A body that is not JSON gives an empty object, which fails here instead of passing for a
    // count of 0.
    if (!object.value(QLatin1String("count")).isDouble())
        return std::nullopt;
    RequestCounts counts;
    counts.total = object.value(QLatin1String("count")).toInteger();
    for (const QJsonValue &entry : object.value(QLatin1String("requests")).toArray()) {
        const QJsonObject request = entry.toObject();
        counts.per_path.insert(request.value(QLatin1String("method")).toString() + QLatin1Char(' ') +
                                   request.value(QLatin1String("path")).toString(),
                               request.value(QLatin1String("count")).toInteger());
    }
    return counts;
}

bool BackendCounter::reset()
{
    return call("DELETE", "/__test/requests").has_value();
}

// The thread starts in the initialiser list; m_thread is the last member, so the state run() uses
// is ready by then.
CounterWatcher::CounterWatcher(const QString &base_url)
    : m_last_change(Clock::now()), m_thread([this, base_url] { run(base_url); })
{}

CounterWatcher::~CounterWatcher()
{
    m_stop = true;
    m_thread.join();
}

CounterWatcher::Clock::time_point CounterWatcher::last_change() const
{
    std::lock_guard lock(m_mutex);
    return m_last_change;
}

void CounterWatcher::run(QString base_url)
{
    BackendCounter counter(base_url);
    while (!m_stop) {
        if (const std::optional<RequestCounts> counts = counter.read()) {
            // m_total starts at -1, so the first answered read counts as a change, even at 0.
            if (counts->total != m_total.load()) {
                {
                    std::lock_guard lock(m_mutex);
                    m_last_change = Clock::now();
                }
                // Stored after the time, so whoever sees the new total also finds a change time at
                // least as new.
                m_total = counts->total;
            }
        }
        std::this_thread::sleep_for(INTERVAL);
    }
}
