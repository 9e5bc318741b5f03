/*
 * Runs download and installation as one blocking call, and returns false without installing when
 * the download yields no path.
 */
#include "services/update_apply.h"

#include "services/update_service.h"

namespace update_apply {

bool download_and_apply(const QString &version, const QString &download_url)
{
    const UpdateResult release{true, version, download_url, QString()};
    const std::optional<QString> path = update_service::download_update(release);
    return path && update_service::apply_update(*path);
}

} // namespace update_apply
