#pragma once

#include <QString>

#include <functional>

// The outcome of one manual sync.
struct SyncResult
{
    bool changed = false; // a change was found since the last sync
    QString device;       // the device label the sync ran for
};

// All data lives in the backend, so a sync records when this device last checked the
// user's data: it checks for changes since the last recorded sync, then logs a sync and
// stamps the user's last sync time and device, whether or not anything had changed.
namespace sync_service {

// Blocks for several requests; progress is whole percentages on the calling thread,
// reaching 100 only when the work is done. Every backend failure (unreachable,
// refused) is thrown, so a failed sync never looks like one that found nothing;
// nobody signed in gives `changed` false.
SyncResult sync_now(const QString &device = QStringLiteral("Desktop"),
                    const std::function<void(int)> &on_progress = {});

} // namespace sync_service
