/*
 * Creates the banners on demand, inserts them into the window's layout and remembers each through
 * a QPointer, which is also the test for whether one of its kind is already registered. Positions
 * are computed from the layout at each insertion, so the banners keep their order whichever is
 * asked for first.
 */
#include "views/window_banners.h"

#include "views/notification_permission_banner.h"
#include "views/offline_banner.h"
#include "views/update_banner.h"

#include <QBoxLayout>

WindowBanners::WindowBanners(QBoxLayout *layout, QWidget *app_bar, QObject *parent)
    : QObject(parent), m_layout(layout), m_app_bar(app_bar)
{}

WindowBanners::~WindowBanners() = default;

UpdateBanner *WindowBanners::update_banner() const
{
    return m_update;
}

NotificationPermissionBanner *WindowBanners::notification_banner() const
{
    return m_notification;
}

OfflineBanner *WindowBanners::offline_banner() const
{
    return m_offline;
}

// With the app bar at index 0 this gives 1, or 2 while the offline notice is registered; without
// an app bar, 0 or 1.
int WindowBanners::first_index() const
{
    const int bar = m_app_bar ? m_layout->indexOf(m_app_bar) : -1;
    // The offline notice, while shown, stays first below the app bar.
    return bar + 1 + (m_offline ? 1 : 0);
}

void WindowBanners::set_offline(bool offline)
{
    if (!m_layout || offline == !m_offline.isNull())
        return;
    if (!offline) {
        m_offline->hide();
        // Deleted from the event loop, as this call may come from the banner's own
        // retry_requested; clearing m_offline at once stops first_index counting it.
        m_offline->deleteLater();
        m_offline = nullptr;
        return;
    }
    auto *banner = new OfflineBanner(m_layout->parentWidget());
    connect(banner, &OfflineBanner::retry_requested, this, &WindowBanners::retry_requested);
    // Must run before m_offline is set, or first_index would count the new banner itself.
    m_layout->insertWidget(first_index(), banner);
    m_offline = banner;
    banner->show();
}

void WindowBanners::show_update_banner(const QString &version, const QString &download_url)
{
    if (m_update || !m_layout)
        return;
    auto *banner = new UpdateBanner(version, download_url, m_layout->parentWidget());
    m_update = banner;
    // The comparison keeps a late signal from an old banner from unregistering its successor.
    connect(banner, &UpdateBanner::dismissed, this, [this, banner] {
        if (m_update == banner)
            m_update = nullptr;
    });
    m_layout->insertWidget(first_index(), banner);
    banner->show();
}

void WindowBanners::show_notification_permission_banner(NotificationAvailability reason)
{
    if (m_notification || !m_layout)
        return;
    auto *banner = new NotificationPermissionBanner(reason, m_layout->parentWidget());
    m_notification = banner;
    connect(banner, &NotificationPermissionBanner::dismissed, this, [this, banner] {
        if (m_notification == banner)
            m_notification = nullptr;
    });
    const int index = m_update ? m_layout->indexOf(m_update) + 1 : first_index();
    m_layout->insertWidget(index, banner);
    banner->show();
}
