/*
 * Puts up to two banners under the app bar, the update banner above the notification one. Each is
 * shown once at a time; its dismissal clears the pointer so it can be shown again.
 */
#include "views/window_banners.h"

#include "views/notification_banner.h"
#include "views/update_banner.h"

#include <QBoxLayout>

WindowBanners::WindowBanners(QBoxLayout *layout, QWidget *app_bar, QObject *parent)
    : QObject(parent), m_layout(layout), m_app_bar(app_bar)
{
}

WindowBanners::~WindowBanners() = default;

UpdateBanner *WindowBanners::update_banner() const
{
    return m_update;
}

NotificationPermissionBanner *WindowBanners::notification_banner() const
{
    return m_notification;
}

int WindowBanners::first_index() const
{
    // A missing bar, or one outside the layout, gives -1 and so index 0, the top.
    const int bar = m_app_bar ? m_layout->indexOf(m_app_bar) : -1;
    return bar + 1;
}

void WindowBanners::show_update_banner(const QString &version, const QString &download_url)
{
    if (m_update || !m_layout)
        return;
    auto *banner = new UpdateBanner(version, download_url, m_layout->parentWidget());
    m_update = banner;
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
    // With the bar at 0 and the update banner at 1 this is 2. An update banner inserted later at 1
    // pushes this one down, so the order holds.
    const int index = m_update ? m_layout->indexOf(m_update) + 1 : first_index();
    m_layout->insertWidget(index, banner);
    banner->show();
}
