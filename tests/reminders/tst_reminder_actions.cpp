// What a person does on a reminder's notification, through the whole application: the
// real MainController against the local backend, with notifications going to the fake
// daemon (which shows buttons) on the test's private session bus, and time on the shared
// scheduler's manual clock.
#include "fakes/fake_notification_daemon.h"
#include "settle.h"
#include "shared_scheduler.h"
#include "test_users.h"
#include "testsupport.h"

#include "app.h"
#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "dialogs/item_detail_dialog.h"
#include "item_controller.h"
#include "locale_service.h"
#include "main_controller.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "prefs.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "session/session_snapshot.h"
#include "session_store.h"
#include "string_keys.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/main_window.h"
#include "views/review_view.h"
#include "views/topic_list_widget.h"
#include "views/tray_icon.h"
#include "views/window_banners.h"
#include "widgets/error_toast.h"

#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>

using namespace std::chrono_literals;
using fakes::FakeNotificationDaemon;
using testsupport::settle;

namespace {

const QString URGENT = QStringLiteral("Still waiting: ");

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    client::get_client().discard_session();
    auth::reset_restore_flag();
}

RoadmapItem earliest_open_item()
{
    for (const RoadmapItem &item : repository::get_all_items()) {
        if (!item.is_done)
            return item;
    }
    return {};
}

} // namespace

class TestReminderActions final : public QObject
{
    Q_OBJECT

    std::shared_ptr<scheduler::ManualClock> m_clock;
    std::unique_ptr<FakeNotificationDaemon> m_daemon;
    testsupport::TestUser m_user;

    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
    }

    // Starts the application on the stored session of the account signed in last; with
    // nobody to sign in at the gate.
    static void run(MainController &controller)
    {
        restart();
        controller.set_sign_in_gate([] { return false; });
        controller.set_event_loop([] { return 0; });
        controller.run();
        QVERIFY(QTest::qWaitFor([&] { return controller.window() && controller.window()->isVisible(); }, 20000));
        QVERIFY(settle());
    }

    // A new account with reminders on from 09:00, the application started on it, and its
    // first reminder (09:00) on the screen. The item it is about.
    RoadmapItem start_and_remind(MainController &controller)
    {
        m_user = testsupport::sign_up_user(QStringLiteral("Ada"));
        [] { QVERIFY(repository::upsert_reminder_settings(true, "09:00", "21:00", 6, 127)); }();
        run(controller);
        advance(1h);
        return earliest_open_item();
    }

    uint last_id() const { return m_daemon->notifications().constLast().id; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        app::follow_locale_direction(*qApp);
    }

    void init()
    {
        restart();
        QFile::remove(auth::session_file_path());
        session_snapshot::remove();
        QFile::remove(prefs::settings_path());
        locale_service::set_locale(QStringLiteral("en"));
        TrayIcon::set_supported_for_testing(true);
        notification::set_facility(notification::make_session_dbus_facility());
        m_clock = testsupport::reset_shared_scheduler(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::LocalTime));
        m_daemon = std::make_unique<FakeNotificationDaemon>();
        QVERIFY(m_daemon->is_registered());
        m_daemon->set_capabilities({QStringLiteral("body"), QStringLiteral("actions")});
    }

    void cleanup()
    {
        QVERIFY(testsupport::stop_shared_scheduler());
        m_daemon.reset();
    }

    // Reminders on at start: the start asks the server quietly, nothing shows.
    void startWithRemindersOn_showsNoNotification()
    {
        MainController controller(qApp);
        testsupport::sign_up_user();
        QVERIFY(repository::upsert_reminder_settings(true, "09:00", "21:00", 6, 127));
        run(controller);
        QCOMPARE(m_daemon->count(), 0);
        QVERIFY(!controller.window()->banners()->notification_banner());
    }

    void markDone_ticksTheItemOnTheBackendAndInTheWindow()
    {
        MainController controller(qApp);
        const RoadmapItem item = start_and_remind(controller);
        QCOMPARE(m_daemon->count(), 1);
        MainWindow *window = controller.window();
        window->topic_list()->select_topic(item.topic_id);
        auto *page = qobject_cast<ItemsPanel *>(window->content_area()->currentWidget());
        QVERIFY(page && page->card(*item.id));
        QVERIFY(!page->card(*item.id)->is_done());

        m_daemon->invoke_action(last_id(), QStringLiteral("done"));
        QTRY_VERIFY(page->card(*item.id)->is_done()); // at once, before the backend answers
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(*item.id)->is_done);
        QVERIFY(controller.session_store()->item(*item.id)->is_done);
        QVERIFY(notification::pending_ids().isEmpty());
        QCOMPARE(m_daemon->closed(), QList<uint>{last_id()});
        advance(30min);
        QCOMPARE(m_daemon->count(), 1);
    }

    // Snoozed in tier 2 for 15 minutes, with a restart in between: nothing until the time
    // is up, then the same item, still urgent and at the tier's pace.
    void snooze_outlastsARestart_andTheEscalationGoesOn()
    {
        RoadmapItem item;
        {
            MainController controller(qApp);
            item = start_and_remind(controller);
            for (int i = 0; i < 4; ++i)
                advance(5min); // 09:20, four misses: urgent from here
            QCOMPARE(m_daemon->notifications().constLast().body, URGENT + item.title);
            m_daemon->invoke_action(last_id(), QStringLiteral("snooze-15m"));
            QTRY_VERIFY(notification::pending_ids().isEmpty());
            QCOMPARE(m_daemon->closed(), QList<uint>{last_id()});
        }
        m_daemon->clear();
        advance(10min);
        MainController later(qApp);
        run(later);
        advance(4min); // 09:34
        QCOMPARE(m_daemon->count(), 0);
        advance(1min); // 09:35
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().constLast().body, URGENT + item.title);
        QCOMPARE(notification::pending_ids(), QList<qint64>{*item.id});
        advance(2min);
        QCOMPARE(m_daemon->count(), 2);
    }

    // Too late to count: the item was ticked or deleted meanwhile, or its account signed
    // out. Nothing changes, no error shows.
    void staleAction_changesNothingAndSaysNothing_data()
    {
        QTest::addColumn<QString>("since");
        QTest::newRow("ticked in the window") << "ticked";
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("signed out") << "signed out";
    }
    void staleAction_changesNothingAndSaysNothing()
    {
        QFETCH(QString, since);
        MainController controller(qApp);
        const RoadmapItem item = start_and_remind(controller);
        const uint id = last_id();
        int dialogs = 0;
        controller.item_controller()->set_dialog_runner([&dialogs](QDialog &) { return ++dialogs, 0; });
        if (since == QLatin1String("ticked")) {
            repository::update_item_done(*item.id, true);
            controller.session_store()->set_item_done(*item.id, true);
            notification::acknowledge(*item.id, scheduler::get_scheduler());
        } else if (since == QLatin1String("deleted")) {
            controller.session_store()->remove_item(*item.id);
        }
        if (since == QLatin1String("signed out")) {
            controller.set_sign_in_gate([this, id] {
                m_daemon->invoke_action(id, QStringLiteral("done"));
                m_daemon->invoke_action(id, QStringLiteral("default"));
                QTest::qWait(200);
                return false;
            });
            QMetaObject::invokeMethod(&controller, "_on_sign_out");
        } else {
            for (const char *key : {"done", "snooze-1h"})
                m_daemon->invoke_action(id, QLatin1String(key));
            QTest::qWait(200);
        }
        QVERIFY(settle());
        if (!auth::current_user())
            auth::sign_in(m_user.email, m_user.password); // to read what the backend holds
        QCOMPARE(repository::get_item_by_id(*item.id)->is_done, since == QLatin1String("ticked"));
        QCOMPARE(dialogs, 0);
        QVERIFY(!controller.window()->findChild<ErrorToast *>());
        QVERIFY(prefs::read_settings().value(QStringLiteral("reminder_snoozes")).toObject().isEmpty());
    }

    // A click on the body brings the window up on the item's detail dialog, from the tray.
    void defaultAction_opensTheItemsDetailDialog()
    {
        MainController controller(qApp);
        const RoadmapItem item = start_and_remind(controller);
        controller.window()->hide();
        QString shown;
        controller.item_controller()->set_dialog_runner([&shown](QDialog &dialog) {
            if (qobject_cast<ItemDetailDialog *>(&dialog))
                shown = dialog.windowTitle();
            return 0;
        });
        m_daemon->invoke_action(last_id(), QStringLiteral("default"));
        QTRY_COMPARE(shown, item.title);
        QVERIFY(controller.window()->isVisible());
        QVERIFY(notification::is_pending(*item.id)); // opening is not acknowledging
    }

    // Once a finished step is due, the next reminder offers Review now, which opens the
    // review screen and leaves the reminder pending; with nothing due it is offered no more.
    void reviewNow_offeredOnceReviewsAreDue_opensTheReviewScreen()
    {
        MainController controller(qApp);
        const RoadmapItem item = start_and_remind(controller);
        QVERIFY(!m_daemon->notifications().constLast().actions.contains(QStringLiteral("review")));

        RoadmapItem finished;
        for (const RoadmapItem &other : repository::get_all_items()) {
            if (other.id != item.id)
                finished = other;
        }
        ReviewState state;
        state.item_id = *finished.id;
        state.state = 2;
        state.stability = 3;
        state.difficulty = 5;
        state.due = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC);
        controller.session_store()->set_review(*finished.id, state);
        advance(5min);
        const QStringList actions = m_daemon->notifications().constLast().actions;
        const qsizetype review = actions.indexOf(QStringLiteral("review"));
        QVERIFY(review > 0);
        QCOMPARE(actions.at(review + 1), locale_service::tr(strings::REVIEW_START));

        m_daemon->invoke_action(last_id(), QStringLiteral("review"));
        QTRY_VERIFY(controller.window()->findChild<ReviewView *>() &&
                    controller.window()->findChild<ReviewView *>()->isVisible());
        QVERIFY(notification::is_pending(*item.id));

        controller.session_store()->set_review(*finished.id, std::nullopt);
        advance(5min);
        QVERIFY(!m_daemon->notifications().constLast().actions.contains(QStringLiteral("review")));
    }

    // With every step done, the slot brings the reviews due instead, once, and a click
    // opens the review screen; with none due either, the slot shows nothing.
    void allStepsDone_theSlotBringsTheReviewsDue_once()
    {
        MainController controller(qApp);
        m_user = testsupport::sign_up_user(QStringLiteral("Ada"));
        QVERIFY(repository::upsert_reminder_settings(true, "09:00", "21:00", 6, 127));
        run(controller);
        const QList<RoadmapItem> items = repository::get_all_items();
        QVERIFY(!items.isEmpty());
        for (const RoadmapItem &item : items) {
            repository::update_item_done(*item.id, true);
            controller.session_store()->set_item_done(*item.id, true);
        }
        ReviewState state;
        state.item_id = *items[0].id;
        state.state = 2;
        state.stability = 3;
        state.difficulty = 5;
        state.due = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC);
        controller.session_store()->set_review(*items[0].id, state);

        advance(1h); // 09:00
        QCOMPARE(m_daemon->count(), 1);
        const fakes::RecordedNotification shown = m_daemon->notifications().constLast();
        QCOMPARE(shown.summary, locale_service::tr(strings::REVIEW_TITLE));
        QCOMPARE(shown.body, QStringLiteral("1 to review today"));
        QVERIFY(shown.actions.contains(QStringLiteral("review")));
        QVERIFY(notification::pending_ids().isEmpty()); // no cycle: it does not repeat
        advance(30min);
        QCOMPARE(m_daemon->count(), 1);

        m_daemon->invoke_action(shown.id, QStringLiteral("default"));
        QTRY_VERIFY(controller.window()->findChild<ReviewView *>() &&
                    controller.window()->findChild<ReviewView *>()->isVisible());

        controller.session_store()->set_review(*items[0].id, std::nullopt);
        advance(3h); // the next slot: nothing due, nothing to do
        QCOMPARE(m_daemon->count(), 1);
    }
};

TW_TEST_MAIN(TestReminderActions)
#include "tst_reminder_actions.moc"
