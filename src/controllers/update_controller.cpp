/*
 * Checks for releases and installs them in place, on top of update_service and update_apply, and
 * wires a banner's signals to that work. A check that throws becomes an outcome without a result,
 * and one that finds a release also asks whether this installation can replace itself. An install
 * reports back through the caller's callback, and the banner's callback opens the download page
 * when the install fails.
 */
#include "update_controller.h"

#include "async/async_task.h"
#include "log.h"
#include "needs_connection.h"
#include "string_keys.h"
#include "update/update_apply.h"
#include "update/update_service.h"
#include "views/update_banner.h"

#include <QLoggingCategory>
#include <QPushButton>

namespace {

// Whether this installation can replace itself; no when that cannot be told.
bool probe_in_place()
{
    try {
        return update_service::can_apply_silently();
    } catch (...) {
        qCWarning(lc_update, "Could not tell whether this installation can update itself: %s",
                  qUtf8Printable(async::message(std::current_exception())));
        return false;
    }
}

} // namespace

UpdateController::CheckOutcome UpdateController::check_for_release()
{
    CheckOutcome outcome;
    try {
        outcome.result = update_service::check();
    } catch (...) {
        // The page says the check failed; the reason is only logged.
        qCWarning(lc_update, "Update check failed: %s", qUtf8Printable(async::message(std::current_exception())));
        return outcome;
    }
    // The probe runs only when a release is on offer. Otherwise in_place keeps its default of
    // false, which then says nothing about this installation.
    if (outcome.result && outcome.result->available)
        outcome.in_place = probe_in_place();
    return outcome;
}

UpdateController::UpdateController(QObject *parent) : QObject(parent), m_restart([] { update_service::restart_app(); })
{}

UpdateController::~UpdateController() = default;

void UpdateController::set_restart_for_testing(std::function<void()> restart)
{
    // An install copies m_restart when it starts, so a function set later does not reach one
    // already under way. An empty function means no restart.
    m_restart = std::move(restart);
}

update_service::CancelFlag UpdateController::install(QObject *context, const QString &version,
                                                     const QString &download_url,
                                                     std::function<void(bool)> finished) const
{
    // Copied, so an answer arriving after this controller is gone still has it.
    return update_apply::start(
        context, version, download_url,
        [finished, restart = m_restart] {
            // The caller hears of the success first: the default restart ends this process, so
            // nothing placed after it could count on running.
            finished(true);
            if (restart)
                restart();
        },
        [finished] { finished(false); });
}

void UpdateController::attach(UpdateBanner *banner)
{
    // Attaching the same banner twice would double its connections, and one click would start two
    // installs. m_banner becomes null when its banner is destroyed, so a new banner still gets
    // through.
    if (!banner || banner == m_banner)
        return;
    m_banner = banner;
    banner->set_can_update_in_place(probe_in_place());
    needs_connection::bind(banner->action_button(), strings::NEEDS_CONNECTION);

    connect(banner, &UpdateBanner::download_requested, this,
            [](const QString &download_url) { update_service::open_download(download_url); });
    connect(banner, &UpdateBanner::update_requested, this,
            [this, banner](const QString &version, const QString &download_url) {
                // The banner is also the context of the install, so the callback is not run once
                // the banner is gone and its raw pointer stays valid there.
                const update_service::CancelFlag cancel =
                    install(banner, version, download_url, [banner, download_url](bool installed) {
                        banner->update_finished(installed);
                        if (!installed)
                            update_service::open_download(download_url);
                    });
                // Closing the banner stops the download; it neither waits for it nor
                // opens the download page afterwards.
                connect(banner, &UpdateBanner::dismissed, banner, [cancel] { cancel->store(true); });
            });
}
