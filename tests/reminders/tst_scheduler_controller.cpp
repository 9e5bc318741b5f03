#include "actions/action_errors.h"
#include "actions/reminder_settings_actions.h"
#include "actions/session_actions.h"
#include "async/async_task.h"
#include "client.h"
#include "fakes/fake_notification_daemon.h"
#include "localbase_admin.h"
#include "locale_service.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "outbox_support.h"
#include "repository.h"
#include "scheduler_controller.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "session_store.h"
#include "settle.h"
#include "shared_scheduler.h"
#include "test_users.h"
#include "testsupport.h"

#include <QUuid>

using namespace std::chrono_literals;
using testsupport::settle;

// Needed for the date columns, which have to tell an unset date from a text.
Q_DECLARE_METATYPE(std::optional<QString>)

// The scheduler controller against the local backend, with the shared scheduler on a
// manual clock and notifications going to the fake daemon on the test's session bus.
// Reminder settings reach it as they do in a session: loaded into the session's store, or
// saved from the settings page through the actions, and the jobs follow the store.
class TestSchedulerController final : public QObject
{
    Q_OBJECT

    std::shared_ptr<scheduler::ManualClock> m_clock;
    std::unique_ptr<fakes::FakeNotificationDaemon> m_daemon;
    std::unique_ptr<SchedulerController> m_controller;
    std::unique_ptr<SessionStore> m_store;
    std::unique_ptr<SessionActions> m_actions;
    // Messages from the controller's error callback, in order. An empty list means that nothing
    // was reported.
    QStringList m_errors;
    // One entry for each call of the dots callback. An empty set is a report that clears the dots,
    // while a list that has not grown means there was no report.
    QList<QSet<qint64>> m_dots;

    SchedulerController &make_controller()
    {
        m_controller = std::make_unique<SchedulerController>([this](const QSet<qint64> &ids) { m_dots.append(ids); });
        return *m_controller;
    }

    // A new session's store and actions, which the controller follows from here on; the
    // actions' errors are what the window would show.
    void follow_session()
    {
        m_actions.reset();
        m_store = std::make_unique<SessionStore>();
        m_actions = std::make_unique<SessionActions>(m_store.get());
        testsupport::open_outbox(*m_actions);
        connect(m_actions->errors(), &ActionErrors::failed, this, [this](const QString &m) { m_errors.append(m); });
        m_controller->follow(m_store.get());
    }

    // What a sign-in's load hands the store: the settings as stored (none: none).
    void load_stored_settings()
    {
        SessionData data;
        data.reminder_settings = repository::get_reminder_settings();
        m_store->assign(data);
    }

    // What the settings page's Save does, then the outbox sent: whether the values were
    // kept (at once) and the backend stored them.
    bool save(bool enabled, const QString &start_time, const QString &end_time, int count, int days,
              const std::optional<QString> &start_date = std::nullopt,
              const std::optional<QString> &end_date = std::nullopt)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        m_actions->reminder_settings()->save(ReminderSettings{.enabled = enabled,
                                                              .start_time = start_time,
                                                              .end_time = end_time,
                                                              .count = count,
                                                              .days_of_week = days,
                                                              .start_date = start_date,
                                                              .end_date = end_date,
                                                              .id = std::nullopt},
                                             this, [answer](bool stored) { *answer = stored; });
        return answer->value_or(false) && settle() && repository::get_reminder_settings().has_value();
    }

    // Moves the manual clock, then waits up to ten real seconds until the scheduler is idle, so
    // that jobs that came due are done before the caller counts. A failed QVERIFY here is recorded
    // but leaves this helper alone, and the calling test runs on.
    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
    }

    // Leaves out the other jobs in the shared scheduler, such as those that repeat a notification.
    // The catch-up job's id has the same prefix, so it is included.
    QStringList reminder_job_ids() const
    {
        QStringList ids;
        for (const auto &job : scheduler::get_scheduler().get_jobs()) {
            if (job.id.startsWith(QLatin1String("reminder_")))
                ids.append(job.id);
        }
        return ids;
    }

private Q_SLOTS:
    // Later tests compare error messages word for word, hence the fixed English locale. The
    // catalogue directory is set before the locale is chosen.
    void initTestCase()
    {
        QVERIFY(testsupport::load_localbase_env());
        locale_service::set_catalogue_dir(testsupport::source_path(QStringLiteral("src/locales")));
        locale_service::set_locale(QStringLiteral("en"));
        notification::set_facility(notification::make_session_dbus_facility());
    }

    // A fresh account per test (the reminder job reads everything the user owns), the
    // shared scheduler stopped, emptied and put on a new manual clock at Monday 08:00.
    void init()
    {
        testsupport::sign_up_user();
        m_clock = testsupport::reset_shared_scheduler(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::LocalTime));
        m_daemon = std::make_unique<fakes::FakeNotificationDaemon>();
        m_errors.clear();
        m_dots.clear();
        localbase_admin::clear_faults();
    }

    void cleanup()
    {
        settle();
        notification::clear_all(scheduler::get_scheduler());
        if (m_controller)
            m_controller->shutdown();
        m_controller.reset();
        m_actions.reset();
        m_store.reset();
        m_daemon.reset();
    }

    void constructor_startsTheSharedScheduler_theLoadedSettingsRegisterTheirJobs()
    {
        QVERIFY(repository::upsert_reminder_settings(true, "09:00", "21:00", 3, 127));
        SchedulerController &c = make_controller();
        QCOMPARE(&c.scheduler(), &scheduler::get_scheduler());
        QVERIFY(c.scheduler().running());
        QVERIFY(reminder_job_ids().isEmpty());
        follow_session();
        load_stored_settings();
        QCOMPARE(reminder_job_ids(), (QStringList{"reminder_0", "reminder_1", "reminder_2"}));
    }

    void loadWithoutStoredSettings_changesNothing()
    {
        scheduler::get_scheduler().add_job("reminder_7", scheduler::IntervalTrigger{60}, [] {});
        make_controller();
        follow_session();
        load_stored_settings();
        QCOMPARE(reminder_job_ids(), QStringList{"reminder_7"});
        QVERIFY(m_errors.isEmpty());
    }

    void saveReminderSettings_storesValuesUnchanged_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("days");
        QTest::addColumn<std::optional<QString>>("start_date");
        QTest::addColumn<std::optional<QString>>("end_date");
        QTest::addColumn<int>("jobs");
        const std::optional<QString> none;
        QTest::newRow("24 a day, mon wed fri sun") << true << 24 << 85 << none << none << 24;
        QTest::newRow("no weekday") << true << 2 << 0 << none << none << 0;
        QTest::newRow("only a start date") << true << 2 << 127 << std::optional<QString>("2026-03-10") << none << 2;
        // Period from Sunday 09:00 to next Sunday 21:00: the clock (Monday 08:00) has
        // passed the first of the six slots.
        QTest::newRow("period") << true << 6 << 3 << std::optional<QString>("2026-03-01")
                                << std::optional<QString>("2026-03-08") << 5;
        QTest::newRow("disabled") << false << 4 << 127 << none << none << 0;
    }

    void saveReminderSettings_storesValuesUnchanged()
    {
        QFETCH(bool, enabled);
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(std::optional<QString>, start_date);
        QFETCH(std::optional<QString>, end_date);
        QFETCH(int, jobs);
        make_controller();
        follow_session();
        QVERIFY(save(true, "07:00", "08:00", 9, 127)); // replaced below
        QVERIFY(save(enabled, "09:00", "21:00", count, days, start_date, end_date));
        QVERIFY(m_errors.isEmpty());
        const auto stored = repository::get_reminder_settings();
        QVERIFY(stored);
        QCOMPARE(stored->enabled, enabled);
        QCOMPARE(stored->start_time, QStringLiteral("09:00"));
        QCOMPARE(stored->end_time, QStringLiteral("21:00"));
        QCOMPARE(stored->count, count);
        QCOMPARE(stored->days_of_week, days);
        QCOMPARE(stored->start_date, start_date);
        QCOMPARE(stored->end_date, end_date);
        QCOMPARE(reminder_job_ids().size(), jobs);
    }

    // The settings dialog's save: the store takes the settings at once and the jobs follow
    // the store; the backend gets them in the background. A refused save is told once and
    // the settings and jobs go back to what the backend holds.
    void saveReminderSettings_showsAtOnce_storesInTheBackground_refusalPutsBack()
    {
        make_controller();
        follow_session();
        SessionStore &store = *m_store;
        SessionActions &actions = *m_actions;
        ReminderSettings wanted;
        wanted.enabled = true;
        wanted.start_time = QStringLiteral("09:00");
        wanted.end_time = QStringLiteral("21:00");
        wanted.count = 3;
        wanted.days_of_week = 127;
        QList<bool> answers;
        const auto collect = [&answers](bool stored) { answers.append(stored); };

        actions.reminder_settings()->save(wanted, this, collect);
        QCOMPARE(answers, QList<bool>{true}); // kept at once
        QCOMPARE(store.reminder_settings()->count, 3);
        QVERIFY(settle());
        QCOMPARE(repository::get_reminder_settings()->count, 3);
        QCOMPARE(reminder_job_ids(), (QStringList{"reminder_0", "reminder_1", "reminder_2"}));
        QVERIFY(m_errors.isEmpty());

        const auto before = scheduler::get_scheduler().get_jobs();
        QVERIFY(localbase_admin::inject_fault("/rest/v1/rpc/apply_changes", "POST", 403, 0));
        wanted.count = 6;
        actions.reminder_settings()->save(wanted, this, collect);
        QCOMPARE(store.reminder_settings()->count, 6); // at once
        QVERIFY(settle());
        QCOMPARE(answers, (QList<bool>{true, true}));
        QCOMPARE(m_errors, QStringList{"Couldn't save the reminder settings."});
        QCOMPARE(store.reminder_settings()->count, 3);
        // The stored settings' jobs stay, each as it was.
        const auto after = scheduler::get_scheduler().get_jobs();
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].id, before[i].id);
            QCOMPARE(after[i].next_run_time, before[i].next_run_time);
        }
        QCOMPARE(reminder_job_ids().size(), 3);
        QCOMPARE(repository::get_reminder_settings()->count, 3);
    }

    // The session hands over the settings it loaded: their jobs, without a request.
    void startWith_registersTheGivenSettingsWithoutARequest_data()
    {
        QTest::addColumn<bool>("has_settings");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("start_time");
        QTest::addColumn<int>("jobs");
        QTest::newRow("two a day") << true << true << "09:00" << 2;
        QTest::newRow("disabled") << true << false << "09:00" << 0;
        // Nobody has just entered these settings, so a time that cannot be read gives no jobs and
        // no error message, unlike in update_reminder_settings.
        QTest::newRow("unreadable time") << true << true << "9h" << 0;
        QTest::newRow("none stored") << false << false << "" << 0;
    }
    void startWith_registersTheGivenSettingsWithoutARequest()
    {
        QFETCH(bool, has_settings);
        QFETCH(bool, enabled);
        QFETCH(QString, start_time);
        QFETCH(int, jobs);
        std::optional<ReminderSettings> settings;
        // In the last row the optional stays empty, which stands for an account without stored
        // settings.
        if (has_settings) {
            settings.emplace();
            settings->enabled = enabled;
            settings->start_time = start_time;
            settings->end_time = QStringLiteral("21:00");
            settings->count = 2;
            settings->days_of_week = 127;
        }
        SchedulerController &c = make_controller();
        // Reset after the controller exists, so the count covers start_with() and nothing before
        // it.
        QVERIFY(localbase_admin::reset_request_counts());
        c.start_with(settings);
        QCOMPARE(reminder_job_ids().size(), jobs);
        QCOMPARE(localbase_admin::request_count("/rest/v1"), 0);
        QVERIFY(m_errors.isEmpty());
    }

    // The schema checks times of day (HH:MM): one the scheduler could not read is refused
    // by the backend, nothing is stored or scheduled, and the user is told once; readable
    // ones are then saved and scheduled.
    void unreadableTimes_areRefusedByTheBackend_andReportError()
    {
        make_controller();
        follow_session();
        QVERIFY(!save(true, "9h", "21:00", 2, 127));
        QCOMPARE(m_errors, QStringList{"Couldn't save the reminder settings."});
        QCOMPARE(repository::get_reminder_settings(), std::nullopt);
        QVERIFY(reminder_job_ids().isEmpty());
        QVERIFY(save(true, "09:00", "21:00", 2, 127));
        QCOMPARE(reminder_job_ids().size(), 2);
    }

    // The empty set is still reported, since dots shown earlier have to go. It arrives within the
    // call, with no need for settle().
    void notificationDots_nothingPendingClearsWithoutABackendCall()
    {
        SchedulerController &c = make_controller();
        QVERIFY(localbase_admin::reset_request_counts());
        c.refresh_notification_dots();
        QCOMPARE(m_dots, QList<QSet<qint64>>{QSet<qint64>{}});
        QCOMPARE(localbase_admin::request_count("/rest/v1"), 0);
        QCOMPARE(localbase_admin::request_count("/auth/v1"), 0);
    }

    void notificationDots_markTopicsWithPendingItems_failureKeepsThem()
    {
        SchedulerController &c = make_controller();
        const Topic a = repository::create_topic("A");
        const Topic b = repository::create_topic("B");
        const Topic quiet = repository::create_topic("C");
        const RoadmapItem a1 = repository::create_roadmap_item(*a.id, "a1");
        const RoadmapItem b1 = repository::create_roadmap_item(*b.id, "b1");
        repository::create_roadmap_item(*quiet.id, "c1");
        notification::fire_until_ack(*a1.id, "A", "a1", c.scheduler());
        notification::fire_until_ack(*b1.id, "B", "b1", c.scheduler());
        // Without the session's items the dots come from one read of them all, in the
        // background: the topics, then their items.
        QVERIFY(localbase_admin::reset_request_counts());
        c.refresh_notification_dots();
        QVERIFY(settle());
        QCOMPARE(m_dots, (QList<QSet<qint64>>{{*a.id, *b.id}}));
        QCOMPARE(localbase_admin::request_count("/rest/v1"), 2);

        QVERIFY(localbase_admin::inject_fault("/rest/v1/roadmap_items", "GET", 500));
        c.refresh_notification_dots();
        QVERIFY(settle());
        QCOMPARE(m_dots.size(), 1);
        QVERIFY(m_errors.isEmpty());

        // With the session's items: no request, and the items as the session holds them.
        QVERIFY(localbase_admin::reset_request_counts());
        SessionStore store;
        SessionData held;
        held.items = {a1};
        store.assign(held);
        c.follow(&store);
        c.refresh_notification_dots();
        QCOMPARE(m_dots.size(), 2);
        QCOMPARE(m_dots.last(), QSet<qint64>{*a.id});
        QCOMPARE(localbase_admin::request_count("/rest/v1"), 0);
    }

    void reminder_notifiesEarliestOpenItemAcrossTopics_untilAllAreDone()
    {
        const Topic a = repository::create_topic("Algebra");
        const Topic b = repository::create_topic("Biology");
        const RoadmapItem a0 = repository::create_roadmap_item(*a.id, "a0", {}, 0);
        const RoadmapItem a4 = repository::create_roadmap_item(*a.id, "a4", {}, 4);
        const RoadmapItem b2 = repository::create_roadmap_item(*b.id, "Cells", {}, 2);
        repository::update_item_done(*a0.id, true);
        SchedulerController &c = make_controller();
        follow_session();
        // One reminder a day, at the midpoint 15:00.
        QVERIFY(save(true, "09:00", "21:00", 1, 127));
        advance(6h + 59min);
        QCOMPARE(m_daemon->count(), 0);
        advance(1min);
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().first().summary, QStringLiteral("Biology"));
        QCOMPARE(m_daemon->notifications().first().body, QStringLiteral("Cells"));
        QCOMPARE(notification::pending_ids(), QList<qint64>{*b2.id});
        advance(5min);
        QCOMPARE(m_daemon->count(), 2);

        // Everything done: the next day's reminder sends nothing.
        repository::update_item_done(*b2.id, true);
        repository::update_item_done(*a4.id, true);
        notification::clear_all(c.scheduler());
        m_daemon->clear();
        advance(24h);
        QVERIFY(!scheduler::get_scheduler().get_jobs().isEmpty());
        QCOMPARE(m_daemon->count(), 0);
        QVERIFY(notification::pending_ids().isEmpty());
    }

    void pause_holdsRemindersAndRepeats_untilResume()
    {
        const Topic t = repository::create_topic("Chemistry");
        repository::create_roadmap_item(*t.id, "Moles");
        SchedulerController &c = make_controller();
        follow_session();
        QVERIFY(save(true, "09:00", "21:00", 2, 127)); // 09:00 and 15:00
        advance(1h);                                   // 09:00: the cycle starts
        QCOMPARE(m_daemon->count(), 1);
        c.pause();
        advance(8h); // 17:00: repeats every 5 minutes and the 15:00 reminder all held
        QCOMPARE(m_daemon->count(), 1);
        c.resume();
        QVERIFY(scheduler::get_scheduler().wait_until_idle(10s));
        // The repeat fires once for everything missed; the reminder finds the cycle
        // running and adds nothing.
        QCOMPARE(m_daemon->count(), 2);
        advance(5min);
        QCOMPARE(m_daemon->count(), 3);
    }

    // Started at login at 16:00: the 09:00 and 15:00 reminders fell while the machine
    // was off. One reminder comes a moment after the start, not one per missed slot, and
    // re-registering the settings (the fresh ones replacing the snapshot's) keeps it single.
    void startedAtLogin_theMissedReminderComesOnce()
    {
        const Topic t = repository::create_topic("Geology");
        repository::create_roadmap_item(*t.id, "Rocks");
        m_clock->set_now(QDateTime(QDate(2026, 3, 2), QTime(16, 0), Qt::LocalTime));
        ReminderSettings settings;
        settings.enabled = true;
        settings.count = 2; // 09:00 and 15:00
        // Arms the single catch-up before any settings are registered; the registration by
        // start_with() then adds the job for it.
        reminder_scheduler::catch_up_once();
        SchedulerController &c = make_controller();
        c.start_with(settings);
        // Stands for the fresh settings arriving after the snapshot's. The second registration
        // replaces the first and must not lose the catch-up or double it.
        c.start_with(settings);
        QVERIFY(reminder_job_ids().contains(QLatin1String(reminder_scheduler::CATCH_UP_JOB)));
        advance(1s);
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().first().body, QStringLiteral("Rocks"));
        // Ends the cycle, because a reminder that finds one running sends nothing. Without this a
        // second catch-up could go unnoticed in the count below.
        notification::clear_all(c.scheduler());

        // Spent: a later registration adds no second one.
        c.start_with(settings);
        advance(2s);
        QCOMPARE(m_daemon->count(), 1);
        QVERIFY(!reminder_job_ids().contains(QLatin1String(reminder_scheduler::CATCH_UP_JOB)));
    }

    void shutdownThenNewController_remindersFireAgain()
    {
        const Topic t = repository::create_topic("Drawing");
        repository::create_roadmap_item(*t.id, "Lines");
        make_controller();
        follow_session();
        QVERIFY(save(true, "09:00", "21:00", 2, 127));
        m_controller->shutdown(); // sign-out
        QVERIFY(!scheduler::get_scheduler().running());
        make_controller(); // the next sign-in, with its own store and load
        follow_session();
        load_stored_settings();
        QVERIFY(scheduler::get_scheduler().running());
        advance(1h);
        QCOMPARE(m_daemon->count(), 1);
        QCOMPARE(m_daemon->notifications().first().body, QStringLiteral("Lines"));
    }
};

TW_TEST_MAIN(TestSchedulerController)
#include "tst_scheduler_controller.moc"
