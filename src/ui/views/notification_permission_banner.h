#pragma once

#include "notification_availability.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

// A red bar below the app bar warning that reminders may not be seen, because the
// system has no notification facility or sending failed. Where the operating system has
// a notification settings page (macOS, Windows) it offers a button that opens it. Its
// colours stay the same in both themes: it is a warning.
class NotificationPermissionBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationPermissionBanner)
public:
    static constexpr int HEIGHT = 40;

    enum class Os { Linux, MacOS, Windows };
    static Os current_os();

    // The notification settings page to offer for this reason on this system; empty
    // where there is none (Linux) or where settings cannot help (nothing installed).
    static QUrl settings_url(NotificationAvailability reason, Os os);

    explicit NotificationPermissionBanner(NotificationAvailability reason, QWidget *parent = nullptr);
    NotificationPermissionBanner(NotificationAvailability reason, Os os, QWidget *parent = nullptr);
    ~NotificationPermissionBanner() override;

    NotificationAvailability reason() const { return m_reason; }
    // Null where the banner has no settings button.
    QPushButton *settings_button() const { return m_settings; }

    void retranslate();

Q_SIGNALS:
    void dismissed();

private:
    NotificationAvailability m_reason;
    QUrl m_settings_url;
    QLabel *m_message;
    QPushButton *m_settings = nullptr;
    QPushButton *m_dismiss;
};
