#include "sync/server_clock.h"

#include "client.h"
#include "log.h"

#include <QDateTime>

#include <cstdlib>

namespace server_clock {

QString now_iso()
{
    qint64 offset = 0;
    try {
        offset = client::get_client().server_clock_offset_ms();
    } catch (const BackendError &error) {
        qCInfo(lc_sync, "The backend's clock is unknown (%s): this machine's is used", error.what());
    }
    if (std::llabs(offset) < NOISE_MS)
        offset = 0;
    return QDateTime::currentDateTimeUtc().addMSecs(offset).toString(Qt::ISODateWithMs);
}

} // namespace server_clock
