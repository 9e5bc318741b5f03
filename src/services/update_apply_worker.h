#pragma once

#include <QString>
#include <QThread>

// Downloads and installs an update on its own thread, for the update banner and the
// settings dialog. Exactly one of `succeeded` or `failed` is emitted per run; on success
// the owner restarts the application, on failure it offers the download page.
class UpdateApplyWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateApplyWorker)

public:
    UpdateApplyWorker(const QString &version, const QString &download_url, QObject *parent = nullptr);
    ~UpdateApplyWorker() override;

Q_SIGNALS:
    void succeeded();
    void failed();

protected:
    void run() override;

private:
    const QString m_version;
    const QString m_download_url;
};
