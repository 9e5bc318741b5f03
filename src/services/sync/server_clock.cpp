/*
 * Dates changes by adding a clock offset to this machine's UTC time: the offset the client heard
 * from the backend, else the one last handed in, else zero. The fallback sits in one atomic, so
 * setting and reading it need no lock.
 */
#include "sync/server_clock.h"

#include "client.h"
#include "log.h"

#include <QDateTime>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace server_clock {

namespace {

// The lowest value stands for "none": offsets are of seconds to days.
constexpr qint64 NONE = std::numeric_limits<qint64>::min();
std::atomic<qint64> g_last_known{NONE};

} // namespace

std::optional<qint64> heard_offset_ms()
{
    try {
        const SupabaseClient &client = client::get_client();
        if (client.server_clock_heard())
            return client.server_clock_offset_ms();
    } catch (const BackendError &error) {
        qCInfo(lc_sync, "The backend's clock is unknown (%s)", error.what());
    }
    return std::nullopt;
}

void set_last_known_offset_ms(std::optional<qint64> offset_ms)
{
    g_last_known = offset_ms.value_or(NONE);
}

QString now_iso()
{
    std::optional<qint64> offset = heard_offset_ms();
    if (!offset && g_last_known.load() != NONE)
        offset = g_last_known.load();
    qint64 ms = offset.value_or(0);
    // An offset of 1499 ms either way counts as zero, while one of 1500 is applied in full.
    if (std::llabs(ms) < NOISE_MS)
        ms = 0;
    return QDateTime::currentDateTimeUtc().addMSecs(ms).toString(Qt::ISODateWithMs);
}

} // namespace server_clock
