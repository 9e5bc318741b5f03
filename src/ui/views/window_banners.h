#pragma once

#include "notification_availability.h"

#include <QObject>
#include <QPointer>

class NotificationPermissionBanner;
class OfflineBanner;
class QBoxLayout;
class QWidget;
class UpdateBanner;

// Places the main window's banners between its app bar and its body: at most one
// update banner and one notification banner at a time, the update banner always
// directly below the app bar and the notification banner below it. A dismissed banner
// is forgotten (it stays hidden where it was), so a later request shows a fresh one.
class WindowBanners final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowBanners)
public:
    // `layout` is the window's vertical root layout and `app_bar` the widget in it the
    // banners go below; without an app bar they go at the top of the layout.
    WindowBanners(QBoxLayout *layout, QWidget *app_bar, QObject *parent = nullptr);
    ~WindowBanners() override;

    // Both do nothing while a banner of their kind is registered.
    void show_update_banner(const QString &version, const QString &download_url);
    void show_notification_permission_banner(NotificationAvailability reason);

    // The offline notice sits directly below the app bar, above the others, while on.
    void set_offline(bool offline);
    OfflineBanner *offline_banner() const;

    // The registered banners; null when none of that kind is shown.
    UpdateBanner *update_banner() const;
    NotificationPermissionBanner *notification_banner() const;

Q_SIGNALS:
    void retry_requested();

private:
    int first_index() const;

    QPointer<QBoxLayout> m_layout;
    QPointer<QWidget> m_app_bar;
    QPointer<UpdateBanner> m_update;
    QPointer<NotificationPermissionBanner> m_notification;
    QPointer<OfflineBanner> m_offline;
};
