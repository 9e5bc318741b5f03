#pragma once

#include "dialogs/settings_updates_page.h"
#include "update/update_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class UpdateBanner;

// Does the update work the settings dialog's Updates page and the window's update banner
// ask for: checking the update host, recording when it was last asked, and downloading,
// verifying and installing a release in place, then restarting into it. Every job runs
// in the background and answers the page or banner that asked only while it exists: a
// closed dialog or banner lets its install finish without restarting.
class UpdateController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)
public:
    // The form of the stored last check (prefs::LAST_UPDATE_CHECK): "2025-03-07 14:03 UTC".
    static constexpr const char *LAST_CHECK_FORMAT = SettingsUpdatesPage::STORED_FORMAT;

    explicit UpdateController(QObject *parent = nullptr);
    ~UpdateController() override;

    // Shows the stored last check on the page and serves its check and install.
    void attach(SettingsUpdatesPage *page);
    // Tells the banner whether this installation can replace itself and serves its
    // action; a banner already served is left as it is.
    void attach(UpdateBanner *banner);

    // What runs after a successful install; update_service::restart_app (which ends
    // this process) unless a test puts something else here.
    void set_restart_for_testing(std::function<void()> restart);

private:
    // The one way an install starts: in the background, answering `finished(installed)`
    // on `context` unless it is gone, then restarting after a success.
    update_service::CancelFlag install(QObject *context, const QString &version, const QString &download_url,
                                       std::function<void(bool installed)> finished) const;

    std::function<void()> m_restart;
    QPointer<UpdateBanner> m_banner;
};
