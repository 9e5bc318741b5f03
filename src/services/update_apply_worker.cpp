#include "update_apply_worker.h"

#include "services/update_service.h"

UpdateApplyWorker::UpdateApplyWorker(const QString &version, const QString &download_url, QObject *parent)
    : QThread(parent), m_version(version), m_download_url(download_url)
{
}

UpdateApplyWorker::~UpdateApplyWorker()
{
    // Owned by a banner or dialog that may close mid-download: finish before going away.
    wait();
}

void UpdateApplyWorker::run()
{
    const UpdateResult result{true, m_version, m_download_url, QString()};
    const auto path = update_service::download_update(result);
    if (path && update_service::apply_update(*path))
        Q_EMIT succeeded();
    else
        Q_EMIT failed();
}
