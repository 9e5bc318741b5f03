/*
 * A thread polls the backend's request total and records each rise with its time and size under
 * m_mutex, while waves and requests sum up that list under the same lock. The constructor waits
 * until the first reading has been tried. Calling stop sets the flag the loop checks and joins the
 * thread, after which the list no longer grows.
 */
#include "arrival_log.h"

#include "backend_counter.h"

#include <condition_variable>
#include <optional>

ArrivalLog::ArrivalLog(const QString &backend_url)
{
    // The first reading is the baseline: the thread starts only once it is taken.
    std::mutex started_mutex;
    std::condition_variable started;
    bool ready = false;
    m_thread = std::thread([this, backend_url, &started_mutex, &started, &ready] {
        BackendCounter counter(backend_url);
        const std::optional<RequestCounts> baseline = counter.read();
        long long last = baseline ? baseline->total : 0;
        {
            std::lock_guard lock(started_mutex);
            ready = true;
        }
        started.notify_one();
        while (!m_stop) {
            if (const std::optional<RequestCounts> counts = counter.read(); counts && counts->total > last) {
                std::lock_guard lock(m_mutex);
                m_arrivals.append({Clock::now(), counts->total - last});
                last = counts->total;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::unique_lock lock(started_mutex);
    started.wait(lock, [&ready] { return ready; });
}

ArrivalLog::~ArrivalLog()
{
    stop();
}

void ArrivalLog::stop()
{
    // A second call finds nothing to join, so the destructor can follow an explicit stop.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int ArrivalLog::waves(std::chrono::milliseconds gap) const
{
    std::lock_guard lock(m_mutex);
    int waves = 0;
    std::optional<Clock::time_point> previous;
    for (const Arrival &arrival : m_arrivals) {
        // Measured from the last arrival, not the wave's first: with a gap of 25 ms, arrivals at
        // 0, 20, 40 and 90 ms make two waves.
        if (!previous || arrival.at - *previous > gap)
            ++waves;
        previous = arrival.at;
    }
    return waves;
}

long long ArrivalLog::requests() const
{
    std::lock_guard lock(m_mutex);
    long long total = 0;
    for (const Arrival &arrival : m_arrivals)
        total += arrival.count;
    return total;
}
