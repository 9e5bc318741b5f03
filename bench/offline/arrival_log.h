#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// When requests arrived at the backend: its request counter read every millisecond or
// so on a thread of its own (over its own connection, past the delay proxy). Requests
// that depend on each other's answers arrive a round trip apart at least, so arrivals
// closer than half a round trip are one wave of requests sent together, and the waves
// are how many times the client waited for the backend.
class ArrivalLog final
{
public:
    using Clock = std::chrono::steady_clock;

    explicit ArrivalLog(const QString &backend_url);
    ~ArrivalLog();
    ArrivalLog(const ArrivalLog &) = delete;
    ArrivalLog &operator=(const ArrivalLog &) = delete;

    // Stops reading; the figures below hold still from here.
    void stop();
    // Arrivals grouped into waves: a new wave starts after a gap longer than `gap`.
    int waves(std::chrono::milliseconds gap) const;
    long long requests() const;

private:
    struct Arrival
    {
        Clock::time_point at;
        long long count = 0;
    };

    void run(QString backend_url);

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<Arrival> m_arrivals; // guarded by m_mutex
    std::thread m_thread;
};
