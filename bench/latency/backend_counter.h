#pragma once

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

// The local backend's request counters (its test-mode endpoint /__test/requests), read
// over a connection of our own that bypasses the delay proxy and the application's HTTP
// layer, so the measuring never changes what is measured.
struct RequestCounts
{
    long long total = 0;
    QMap<QString, long long> per_path; // "GET /rest/v1/topics" -> requests

    // What arrived since `before`, paths with no new requests left out.
    RequestCounts since(const RequestCounts &before) const;
};

// One keep-alive connection to the backend's test endpoints. Not thread-safe: one per thread.
class BackendCounter final
{
public:
    explicit BackendCounter(const QString &base_url);
    ~BackendCounter();
    BackendCounter(const BackendCounter &) = delete;
    BackendCounter &operator=(const BackendCounter &) = delete;

    // Every request since the last reset; nothing when the backend did not answer.
    std::optional<RequestCounts> read();
    bool reset();

private:
    std::optional<QByteArray> call(const char *method, const QByteArray &path);

    QByteArray m_base_url;
    void *m_curl; // CURL *, kept for its connection
};

// Reads the counter every few milliseconds on its own thread and remembers when the
// total last moved: "no request arrived for X ms" is how an action is known to be over.
class CounterWatcher final
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds INTERVAL{3};

    explicit CounterWatcher(const QString &base_url);
    ~CounterWatcher();
    CounterWatcher(const CounterWatcher &) = delete;
    CounterWatcher &operator=(const CounterWatcher &) = delete;

    long long total() const { return m_total.load(); }
    Clock::time_point last_change() const;

private:
    void run(QString base_url);

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_total{-1};
    mutable std::mutex m_mutex;
    Clock::time_point m_last_change; // guarded by m_mutex
    std::thread m_thread;
};
