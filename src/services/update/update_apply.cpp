#include "update/update_apply.h"

#include "async/async_task.h"
#include "log.h"
#include "update/update_service.h"

namespace update_apply {

bool download_and_apply(const QString &version, const QString &download_url)
{
    const UpdateResult release{true, version, download_url, QString()};
    const std::optional<QString> path = update_service::download_update(release);
    return path && update_service::apply_update(*path);
}

void start(QObject *context, const QString &version, const QString &download_url, std::function<void()> installed,
           std::function<void()> failed)
{
    async::run(
        context, [version, download_url] { return download_and_apply(version, download_url); },
        [installed = std::move(installed), failed](bool done) { done ? installed() : failed(); },
        [failed](std::exception_ptr error) {
            qCWarning(lc_update, "The update could not be installed: %s", logging::what(error).constData());
            failed();
        });
}

} // namespace update_apply
