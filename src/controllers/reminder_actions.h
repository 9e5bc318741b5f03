#pragma once

#include "notification_availability.h"
#include "notifications/notification.h"
#include "reminder_settings.h"
#include "roadmap_item.h"

#include <QObject>
#include <QString>

#include <functional>

class ItemActions;
class SessionStore;

namespace scheduler {
class Scheduler;
}

// Carries out, for one signed-in session, what the user asked of a reminder from its
// notification: open the item, mark it done as a tick on its card would, snooze it, or
// open the review screen. Keeps the account's snoozes across restarts and shows the visible test
// notification once, when the account first switches reminders on.
//
// A request that no longer fits (another account's reminder, an item deleted or already
// done) changes nothing and shows nothing: one line in the log says why.
class ReminderActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderActions)
public:
    // Brings the window up on the item's detail dialog.
    using OpenItem = std::function<void(qint64 topic_id, qint64 item_id)>;
    // Shows the notification banner for a probe that did not end OK.
    using ShowBanner = std::function<void(NotificationAvailability availability)>;

    ReminderActions(SessionStore *store, ItemActions *items, scheduler::Scheduler &scheduler, QString user_id,
                    OpenItem open_item, ShowBanner show_banner, QObject *parent = nullptr);
    ~ReminderActions() override;

    // Brings the window up on the review screen (Review now).
    void set_open_review(std::function<void()> open_review);

    void handle(const notification::ReminderAction &action);
    // Holds the account's stored snoozes and registers when they end.
    void restore_snoozes();
    // After reminder settings were saved: the first time this account has them on, a
    // real notification shows that delivery works (remembered once it did).
    void reminders_saved(const ReminderSettings &stored);

    // Whether the visible test notification was shown to the account.
    static bool test_shown(const QString &user_id);

private:
    void snooze(const RoadmapItem &item, notification::ReminderAction::Kind kind);

    SessionStore *m_store;
    ItemActions *m_items;
    scheduler::Scheduler &m_scheduler;
    QString m_user_id;
    OpenItem m_open_item;
    std::function<void()> m_open_review;
    ShowBanner m_show_banner;
    bool m_testing = false;
};
