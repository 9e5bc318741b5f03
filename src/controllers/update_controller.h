#pragma once

#include "update/update_service.h"
#include "update_result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class UpdateBanner;

// The update work the window's update banner and the settings dialog's Updates page share:
// asking the update host, and downloading, verifying and installing a release in place,
// then restarting into it. It serves the banner itself; the settings controller serves the
// page with the same check and install. Every job runs in the background and answers the
// banner or page that asked only while it exists: a closed dialog or banner lets its
// install finish without restarting.
class UpdateController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)
public:
    // What a check found, and whether this installation could install it in place.
    struct CheckOutcome
    {
        std::optional<UpdateResult> result; // nothing: the check failed (the reason is logged)
        bool in_place = false;
    };

    explicit UpdateController(QObject *parent = nullptr);
    ~UpdateController() override;

    // Asks the update host. Blocking: a job's work.
    static CheckOutcome check_for_release();

    // Tells the banner whether this installation can replace itself and serves its
    // action; a banner already served is left as it is.
    void attach(UpdateBanner *banner);

    // The one way an install starts: in the background, answering `finished(installed)`
    // on `context` unless it is gone, then restarting after a success.
    update_service::CancelFlag install(QObject *context, const QString &version, const QString &download_url,
                                       std::function<void(bool installed)> finished) const;

    // What runs after a successful install; update_service::restart_app (which ends
    // this process) unless a test puts something else here.
    void set_restart_for_testing(std::function<void()> restart);

private:
    std::function<void()> m_restart;
    QPointer<UpdateBanner> m_banner;
};
