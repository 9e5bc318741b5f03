#include "sync/sync_service.h"

#include "auth/auth.h"
#include "repository.h"

namespace sync_service {

SyncResult sync_now(const QString &device, const std::function<void(int)> &on_progress)
{
    const auto report = [&](int percent) {
        if (on_progress)
            on_progress(percent);
    };
    SyncResult result{false, device};

    const std::optional<User> user = auth::current_user_or_throw();
    if (!user) {
        report(100);
        return result;
    }
    // The change check fills 0-90; recording the sync is the last tenth.
    const bool changed =
        repository::has_pending_changes(user->last_sync_at, [&](int percent) { report(percent * 9 / 10); });
    // A check that found nothing new is a sync too: the device is up to date as of now.
    repository::record_sync_event(user->id, device, QString::fromLatin1(repository::TRIGGER_MANUAL));
    report(100);
    result.changed = changed;
    return result;
}

} // namespace sync_service
