/*
 * Drives the notification module end to end over a real session bus, with a fake notification
 * server at the other end. A manual clock moved minute by minute steers the scheduler, so a cycle
 * lasting half an hour runs at once and the exact minute of each repeat can be compared. A stub
 * `notify-send` on a replaced PATH shows when the fallback is used. Pending cycles, the facility
 * in use, the owner and the held snoozes are shared by the whole process, so setup, cleanup and
 * the tests themselves put them back before the next test.
 */
#include "fakes/fake_notification_daemon.h"
#include "locale_service.h"
#include "log_capture.h"
#include "notifications/notification.h"
#include "notifications/notification_facility.h"
#include "notifications/snoozes.h"
#include "prefs.h"
#include "scheduling/scheduler.h"
#include "string_keys.h"
#include "testsupport.h"
#include "tray_notification_facility.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <latch>
#include <thread>

using namespace std::chrono_literals;
using fakes::FakeNotificationDaemon;
using NA = NotificationAvailability;
using Kind = notification::ReminderAction::Kind;
// Lets snoozeEnd_table carry this type in a data column, which stores its values as QVariant. The
// macro has to stand at global scope, so it can't move into the unnamed namespace below.
Q_DECLARE_METATYPE(snoozes::Length)

namespace {

// The English text put before an urgent reminder's message. It only matches because initTestCase
// selects the "en" catalogue; a changed translation there has to be changed here too.
const QString PREFIX = QStringLiteral("Still waiting: ");

// A stand-in `notify-send` that writes its argument list (NUL-separated) to a file of
// its own in `dir` and exits with status 1.
class NotifySendStub
{
public:
    // Writes the script and its "calls" folder but leaves PATH alone: a test has to call
    // put_on_path before the stub can be found. The old PATH is read here, so the stub must be
    // built before anything else changes it.
    NotifySendStub()
    {
        // The script writes to a hidden temporary name and then renames it, so calls() sees a
        // whole file or none. Its process id, `$$`, gives each run a file of its own, and the exit
        // status of 1 lets a test show that a started fallback counts as sent whatever it returns.
        QFile script(m_dir.filePath(QStringLiteral("notify-send")));
        script.open(QIODevice::WriteOnly);
        QDir(m_dir.path()).mkdir(QStringLiteral("calls"));
        // PATH holds nothing else while it runs: only builtins and absolute paths.
        script.write("#!/bin/sh\n"
                     "out=\"" +
                     m_dir.filePath(QStringLiteral("calls")).toUtf8() +
                     "\"\n"
                     "printf '%s\\0' \"$@\" > \"$out/.tmp.$$\"\n"
                     "/bin/mv \"$out/.tmp.$$\" \"$out/call.$$\"\n"
                     "exit 1\n");
        // Closing flushes the buffered text to disk before anyone can run the script. The execute
        // permission has to be added by hand, since a file made by QFile doesn't get it and would
        // not be found as a program.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_saved_path = qgetenv("PATH");
    }
    // PATH belongs to the whole process, so it goes back even when a failed check leaves the test
    // early. The body runs before the members are destroyed, so PATH never points at a folder
    // already removed.
    ~NotifySendStub() { qputenv("PATH", m_saved_path); }

    // PATH holds the stub's folder only (or an empty folder when `present` is false),
    // so the system's own notify-send can't answer.
    void put_on_path(bool present) { qputenv("PATH", (present ? m_dir.path() : m_empty.path()).toUtf8()); }

    // Returns one argument list for each finished run. The files are listed by name, which ends in
    // a process id, so with several runs the order need not be the order of the calls.
    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        const QDir calls(m_dir.filePath(QStringLiteral("calls")));
        for (const QString &name : calls.entryList({QStringLiteral("call.*")}, QDir::Files)) {
            QFile f(calls.filePath(name));
            f.open(QIODevice::ReadOnly);
            // Each argument ends with a NUL, so the text splits into one piece too many: "--", "T"
            // and "M" give four pieces, the last one empty. Splitting on NUL keeps spaces and line
            // breaks inside an argument intact.
            QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
            args.removeLast(); // after the last terminator
            result.append(args);
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    // Never filled: as the whole PATH it makes the lookup of notify-send fail, which is how the
    // tests play a machine without it.
    QTemporaryDir m_empty;
    QByteArray m_saved_path;
};

const QStringList WITH_ACTIONS{QStringLiteral("body"), QStringLiteral("actions")};

// The action keys of a notification (its actions are key, label pairs).
QStringList action_keys(const fakes::RecordedNotification &n)
{
    QStringList keys;
    // Steps over pairs, so k1, l1, k2, l2 gives k1 and k2. The `i + 1` bound leaves out a key that
    // has no label after it, and an empty list gives no keys.
    for (qsizetype i = 0; i + 1 < n.actions.size(); i += 2)
        keys << n.actions.at(i);
    return keys;
}

QStringList bodies(const FakeNotificationDaemon &daemon)
{
    QStringList out;
    for (const auto &n : daemon.notifications())
        out.append(n.body);
    return out;
}

// A notification server as a probe table names it: "ok", "failing" or "none" (nobody on the bus).
std::unique_ptr<FakeNotificationDaemon> daemon_of_kind(const QString &kind)
{
    if (kind == QLatin1String("none"))
        return nullptr;
    // Every word other than "none" and "failing" gives a working server, so a misspelt table entry
    // would pass as "ok". The null returned for "none" has to be checked by the caller before use.
    auto daemon = std::make_unique<FakeNotificationDaemon>();
    daemon->set_failing(kind == QLatin1String("failing"));
    return daemon;
}

} // namespace

// QtTest runs init before and cleanup after each test, and once for every row of a table, so each
// row gets a fresh clock, scheduler and facility.
class TestNotifications final : public QObject
{
    Q_OBJECT

    std::shared_ptr<scheduler::ManualClock> m_clock;
    std::unique_ptr<scheduler::Scheduler> m_sched;

    // Moves the clock one minute at a time for `minutes` minutes and returns, for every
    // notification that arrived, the minute (counted from the start) it arrived at.
    QList<int> run_minutes(FakeNotificationDaemon &daemon, int minutes, int start_minute = 0)
    {
        QList<int> at;
        for (int minute = start_minute + 1; minute <= start_minute + minutes; ++minute) {
            // The count is read afresh in every step, so a test may call daemon.clear() between
            // two runs. Stepping by one minute is what ties a notification to its minute; one jump
            // of five minutes would only show that it came somewhere within them.
            const int before = daemon.count();
            m_clock->advance(1min);
            // The repeats are sent by the scheduler after the clock moves, so the count may only
            // be read once it is idle. A timeout merely warns here; the caller's comparison of
            // minutes is what then fails.
            if (!m_sched->wait_until_idle())
                qWarning("the scheduler did not settle");
            // `start_minute` only shifts the numbering and doesn't touch the clock. With 20 as the
            // start and 2 minutes to run, the steps are numbered 21 and 22, so a second run can go
            // on counting where the first stopped.
            for (int i = before; i < daemon.count(); ++i)
                at.append(minute);
        }
        return at;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The catalogue folder has to be known before a locale is chosen from it. The tests
        // compare English texts, so the language is fixed here instead of following the machine's.
        locale_service::set_catalogue_dir(testsupport::source_path(QStringLiteral("src/locales")));
        locale_service::set_locale(QStringLiteral("en"));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
    }

    void init()
    {
        // Some tests put in a facility of their own, without a bus or with a tray, so each test
        // has to start by setting the session bus one again.
        notification::set_facility(notification::make_session_dbus_facility());
        m_clock = std::make_shared<scheduler::ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::LocalTime));
        m_sched = std::make_unique<scheduler::Scheduler>(m_clock);
        m_sched->start();
    }

    void cleanup()
    {
        // Pending cycles live in the notification module, not in this class, so they would reach
        // into the next test. Clearing them needs the scheduler that holds their jobs, so it comes
        // before the reset.
        notification::clear_all(*m_sched);
        m_sched.reset();
    }

    void send_reachesTheDaemonWithTitleBodyAndAppName()
    {
        FakeNotificationDaemon daemon;
        QVERIFY(daemon.is_registered());
        QVERIFY(notification::send_notification(QStringLiteral("Graphs <b>"), QStringLiteral("Read BFS")));
        QCOMPARE(daemon.count(), 1);
        const auto n = daemon.notifications().first();
        QCOMPARE(n.app_name, QStringLiteral("Trailwright"));
        QCOMPARE(n.summary, QStringLiteral("Graphs <b>"));
        QCOMPARE(n.body, QStringLiteral("Read BFS"));
    }

    // Item titles are the user's text: a server that reads markup gets them escaped, one
    // that shows the body as it is gets them unchanged. The summary is never markup.
    void body_isEscapedOnlyForServersThatReadMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString title = QStringLiteral("Tom & Jerry <b>1</b> > 0");
        // The expected text also catches escaping twice or in the wrong order: if `&` were
        // replaced after `<`, the tag would arrive as `&amp;lt;b&amp;gt;`.
        QTest::newRow("markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                << QStringLiteral("Tom &amp; Jerry &lt;b&gt;1&lt;/b&gt; &gt; 0");
        QTest::newRow("plain") << QStringList{QStringLiteral("body")} << title;
    }
    void body_isEscapedOnlyForServersThatReadMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        FakeNotificationDaemon daemon;
        QVERIFY(daemon.is_registered());
        daemon.set_capabilities(capabilities);
        QVERIFY(notification::send_notification(QStringLiteral("A & <b>"), QStringLiteral("Tom & Jerry <b>1</b> > 0")));
        QCOMPARE(daemon.count(), 1);
        QCOMPARE(daemon.notifications().first().summary, QStringLiteral("A & <b>"));
        QCOMPARE(daemon.notifications().first().body, body);
    }

    void failingDaemon_fallsBackToNotifySend_whoseErrorStatusStillCounts()
    {
        FakeNotificationDaemon daemon;
        daemon.set_failing(true);
        NotifySendStub stub;
        stub.put_on_path(true);
        // An expected warning has to be announced before the call that logs it, and QtTest fails
        // the test if it never comes. So this also checks that the server was tried first and its
        // error reported.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^notification send failed on linux: org.freedesktop.DBus.Error.Failed"));
        // A title that looks like an option must still arrive as the title.
        QVERIFY(notification::send_notification(QStringLiteral("-u critical"), QStringLiteral("Read BFS")));
        // The stub is a separate process and may write its file after send_notification has
        // returned, so the check has to wait for it. The leading "--" ends the options, which is
        // why the "-u critical" title stays a title.
        QTRY_COMPARE(stub.calls().size(), 1);
        QCOMPARE(stub.calls().first(),
                 (QStringList{QStringLiteral("--"), QStringLiteral("-u critical"), QStringLiteral("Read BFS")}));
    }

    void failingDaemonAndNoNotifySend_sendReturnsFalse()
    {
        FakeNotificationDaemon daemon;
        daemon.set_failing(true);
        NotifySendStub stub;
        stub.put_on_path(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^notification send failed on linux: "));
        QTest::ignoreMessage(QtWarningMsg, "notify-send fallback failed: notify-send was not found on PATH");
        QVERIFY(!notification::send_notification(QStringLiteral("T"), QStringLiteral("M")));
    }

    void probe_reportsEachOutcome_data()
    {
        QTest::addColumn<QString>("daemon");   // "ok", "failing" or "none"
        QTest::addColumn<bool>("notify_send"); // a notify-send on PATH
        QTest::addColumn<NA>("expected");
        QTest::addColumn<int>("notify_send_calls");
        // The last column counts runs of notify-send, not of the server. A failing server with a
        // fallback gives OK and 1, so OK here means that some way of showing the message could be
        // started.
        QTest::newRow("daemon accepts") << "ok" << true << NA::OK << 0;
        QTest::newRow("daemon fails, fallback starts") << "failing" << true << NA::OK << 1;
        QTest::newRow("daemon fails, no fallback") << "failing" << false << NA::SEND_FAILED << 0;
        // Nobody serves notifications on the bus: not worth a notify-send attempt.
        QTest::newRow("no notification service") << "none" << true << NA::MISSING_DEPENDENCY << 0;
    }

    void probe_reportsEachOutcome()
    {
        QFETCH(QString, daemon);
        QFETCH(bool, notify_send);
        QFETCH(NA, expected);
        QFETCH(int, notify_send_calls);
        const std::unique_ptr<FakeNotificationDaemon> fake = daemon_of_kind(daemon);
        NotifySendStub stub;
        stub.put_on_path(notify_send);
        if (daemon == QLatin1String("failing")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^notification availability probe failed on linux: "
                                                                  "org.freedesktop.DBus.Error.Failed"));
            if (!notify_send)
                QTest::ignoreMessage(QtWarningMsg, "notify-send fallback failed: notify-send was not found on PATH");
        }
        QCOMPARE(notification::check_availability(), expected);
        if (fake) {
            // The probe is a real send, named with the translated application name.
            QCOMPARE(fake->count(), 1);
            const auto n = fake->notifications().first();
            QCOMPARE(n.app_name, QStringLiteral("Trailwright"));
            QCOMPARE(n.summary, QStringLiteral("Trailwright"));
            QCOMPARE(n.body, QStringLiteral("Notifications are working."));
        }
        if (notify_send_calls > 0) {
            QTRY_COMPARE(stub.calls().size(), notify_send_calls);
            QCOMPARE(stub.calls().first(), (QStringList{"--", "Trailwright", "Notifications are working."}));
        } else {
            QTest::qWait(50); // a wrongly started stub would have written by now
            QCOMPARE(stub.calls().size(), 0);
        }
        QCOMPARE(notification::availability_value(expected),
                 QString::fromLatin1(expected == NA::OK            ? "ok"
                                     : expected == NA::SEND_FAILED ? "send_failed"
                                                                   : "missing_dependency"));
    }

    // The counterpart of the "no notification service" row of the probe. With nobody on the bus
    // the probe skips notify-send and reports a missing dependency, while a real message still
    // tries it, as the user would otherwise miss it.
    void noNotificationService_ordinarySendStillFallsBack()
    {
        NotifySendStub stub;
        stub.put_on_path(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^notification send failed on linux: .*ServiceUnknown"));
        QVERIFY(notification::send_notification(QStringLiteral("T"), QStringLiteral("M")));
        QTRY_COMPARE(stub.calls().size(), 1);
    }

    void noSessionBus_probeReportsMissingDependency()
    {
        // Nothing listens at this address, so the connection is made but never connected. Qt keeps
        // named connections in a list of its own, which is why the name is given back at the end.
        notification::set_facility(notification::make_dbus_facility(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"))));
        QCOMPARE(notification::check_availability(), NA::MISSING_DEPENDENCY);
        QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
    }

    void trayFacilityWithoutATray_probeReportsMissingDependency()
    {
        // The offscreen desktop has no tray: the facility Windows and macOS use reports
        // itself missing rather than pretending to deliver.
        QSystemTrayIcon tray;
        notification::set_facility(make_tray_notification_facility(&tray));
        QCOMPARE(notification::check_availability(), NA::MISSING_DEPENDENCY);
    }

    // Which buttons a reminder offers follows what the server says it can do.
    void reminderActions_offeredPerServerCapability_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("keys");
        const QString fake = QStringLiteral("fake-notification-daemon");
        QTest::newRow("no actions") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << fake
                                    << QStringList{};
        QTest::newRow("actions") << WITH_ACTIONS << fake
                                 << QStringList{"default", "done", "snooze-15m", "snooze-1h", "snooze-tomorrow"};
        // Three buttons at most: Mark done and one Snooze.
        QTest::newRow("few buttons") << WITH_ACTIONS << QStringLiteral("gnome-shell")
                                     << QStringList{"default", "done", "snooze-1h"};
    }
    void reminderActions_offeredPerServerCapability()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, server);
        QFETCH(QStringList, keys);
        FakeNotificationDaemon daemon;
        daemon.set_capabilities(capabilities);
        daemon.set_server_name(server);
        // The first notification goes out inside this call, with no move of the clock, so the
        // count can be checked on the next line.
        notification::fire_until_ack(20, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        QCOMPARE(daemon.count(), 1);
        QCOMPARE(action_keys(daemon.notifications().first()), keys);
        if (!keys.isEmpty())
            QCOMPARE(daemon.notifications().first().actions.at(3), locale_service::tr(strings::DIALOG_BTN_MARK_READ));
        // Plain sends (the test notification, say) never carry buttons.
        QVERIFY(notification::send_notification(QStringLiteral("T"), QStringLiteral("M")));
        QVERIFY(daemon.notifications().last().actions.isEmpty());
    }

    // Each repeat takes the place of the one before (only the latest can be acted on), and
    // acknowledging takes it off the screen.
    void repeats_replaceTheItemsNotification_andAcknowledgeClosesIt()
    {
        FakeNotificationDaemon daemon;
        daemon.set_capabilities(WITH_ACTIONS);
        notification::fire_until_ack(21, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        notification::fire_until_ack(22, QStringLiteral("T"), QStringLiteral("N"), 5, *m_sched);
        // Both items repeat at minute 5, which makes four notifications. The order of the two
        // repeats isn't relied on: the loop only asks that each kept the id it replaces.
        run_minutes(daemon, 5);
        const auto sent = daemon.notifications();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0].replaces_id, 0u);
        QVERIFY(sent[0].id != sent[1].id);
        for (const auto &repeat : {sent[2], sent[3]}) {
            QVERIFY(repeat.replaces_id != 0);
            QCOMPARE(repeat.id, repeat.replaces_id);
        }
        // The first id still names the item's notification after the repeat, because the repeat
        // replaced it. The close request travels over the bus, so its arrival is waited for.
        notification::acknowledge(21, *m_sched);
        QTRY_COMPARE(daemon.closed(), QList<uint>{sent[0].id});
    }

    // The server's ActionInvoked, over the bus, for a reminder of ours becomes a request
    // naming the item and the account it was sent for; once the cycle has ended only a
    // click on the body still counts; other programs' notifications are not ours.
    void serverActions_becomeRequests_onlyWhileTheReminderIsLive()
    {
        FakeNotificationDaemon daemon;
        daemon.set_capabilities(WITH_ACTIONS);
        QObject listener;
        // Has to come before the first invoke_action, since a D-Bus signal isn't kept for someone
        // who starts listening later.
        notification::listen_to_server(QDBusConnection::sessionBus(), &listener);
        QSignalSpy requests(notification::action_requests(), &notification::ActionRequests::requested);
        notification::set_owner(QStringLiteral("user-a"));
        notification::fire_until_ack(23, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        const uint id = daemon.notifications().first().id;

        daemon.invoke_action(id, QStringLiteral("snooze-tomorrow"));
        QTRY_COMPARE(requests.size(), 1);
        const auto request = requests.takeFirst().first().value<notification::ReminderAction>();
        QCOMPARE(request.item_id, 23);
        QCOMPARE(request.owner, QStringLiteral("user-a"));
        QCOMPARE(request.kind, Kind::SnoozeUntilTomorrow);

        LogCapture log;
        // Of the three clicks that follow only the last may give a request. They arrive in the
        // order they were sent, so once the "default" one shows up the two before it have been
        // dealt with, and the count of 1 proves that they were refused. takeFirst emptied the spy
        // above, so the count starts anew.
        daemon.invoke_action(id + 100, QStringLiteral("done")); // someone else's
        notification::acknowledge(23, *m_sched);
        daemon.invoke_action(id, QStringLiteral("done"));
        daemon.invoke_action(id, QStringLiteral("default"));
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().value<notification::ReminderAction>().kind, Kind::Open);
        QCOMPARE(log.lines_of("trailwright.notifications").size(), 1);
        // Closed on the screen, it is forgotten.
        daemon.close_by_user(id);
        daemon.invoke_action(id, QStringLiteral("default"));
        // That nothing arrives can't be waited for with a condition, so the test allows a fixed
        // time in which a wrong request would have come in.
        QTest::qWait(100);
        QCOMPARE(requests.size(), 1);
        notification::set_owner(QString());
    }

    // A snoozed cycle goes on where it stopped: four misses are urgent, at the tier's pace.
    void startingMisses_continueTheEscalation()
    {
        FakeNotificationDaemon daemon;
        // Starting at four misses makes the very first message urgent and sets the tier 2 pace of
        // 2 minutes. The repeats at 2 and 4 raise the count to 5 and 6, and 6 is what ending the
        // cycle returns for the snooze to keep. A second end finds no cycle and returns nothing.
        notification::fire_until_ack(24, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched, 4);
        QCOMPARE(bodies(daemon), QStringList{PREFIX + QStringLiteral("M")});
        QCOMPARE(run_minutes(daemon, 4), (QList<int>{2, 4}));
        QCOMPARE(notification::end_cycle_for_snooze(24, *m_sched), std::optional<int>(6));
        QCOMPARE(notification::end_cycle_for_snooze(24, *m_sched), std::nullopt);
    }

    // The start of the program asks the server, and shows nothing, whatever it finds.
    void quietProbe_showsNothing_data()
    {
        QTest::addColumn<QString>("daemon");   // "ok", "failing" or "none"
        QTest::addColumn<bool>("notify_send"); // a notify-send on PATH
        QTest::addColumn<NA>("expected");
        QTest::newRow("server answers") << "ok" << false << NA::OK;
        QTest::newRow("server fails, fallback there") << "failing" << true << NA::OK;
        QTest::newRow("server fails, no fallback") << "failing" << false << NA::SEND_FAILED;
        QTest::newRow("no notification service") << "none" << true << NA::MISSING_DEPENDENCY;
    }
    void quietProbe_showsNothing()
    {
        QFETCH(QString, daemon);
        QFETCH(bool, notify_send);
        QFETCH(NA, expected);
        const std::unique_ptr<FakeNotificationDaemon> fake = daemon_of_kind(daemon);
        NotifySendStub stub;
        stub.put_on_path(notify_send);
        if (daemon == QLatin1String("failing")) {
            // Two warnings, because two probes follow, and each of them asks the server itself
            // rather than reusing the other's answer.
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression("^notification availability probe failed on linux: "));
        }
        QCOMPARE(notification::check_availability_quietly(), expected);
        QCOMPARE(notification::check_at_start(), expected);
        if (fake)
            QCOMPARE(fake->count(), 0);
        QTest::qWait(50); // a wrongly started stub would have written by now
        // In the "fallback there" row the result is OK although the stub never ran: the quiet
        // probe is content that notify-send can be found.
        QCOMPARE(stub.calls().size(), 0);
    }

    void snoozeEnd_table_data()
    {
        QTest::addColumn<snoozes::Length>("length");
        QTest::addColumn<QString>("window_start");
        QTest::addColumn<QDateTime>("until");
        const QDate today(2026, 3, 2);
        // All rows count from 23:40 on 2 March, chosen so that the lengths fall on both sides of
        // midnight: 15 minutes end at 23:55 the same day, an hour at 00:40 the next.
        QTest::newRow("15 minutes") << snoozes::Length::QuarterHour << "08:30"
                                    << QDateTime(today, QTime(23, 55), Qt::LocalTime);
        QTest::newRow("1 hour, past midnight")
            << snoozes::Length::Hour << "08:30" << QDateTime(today.addDays(1), QTime(0, 40), Qt::LocalTime);
        QTest::newRow("tomorrow's window")
            << snoozes::Length::UntilTomorrow << "08:30" << QDateTime(today.addDays(1), QTime(8, 30), Qt::LocalTime);
        // A window start that can't be read still gives a usable end, 09:00 the next day, rather
        // than an invalid time.
        QTest::newRow("unreadable window start")
            << snoozes::Length::UntilTomorrow << "" << QDateTime(today.addDays(1), QTime(9, 0), Qt::LocalTime);
    }
    void snoozeEnd_table()
    {
        QFETCH(snoozes::Length, length);
        QFETCH(QString, window_start);
        QFETCH(QDateTime, until);
        const QDateTime now(QDate(2026, 3, 2), QTime(23, 40), Qt::LocalTime);
        QCOMPARE(snoozes::end_of(length, now, window_start), until);
    }

    // Stored per account; a later start gets the ones still running, and the ended ones
    // are gone from the file.
    void snoozes_areKeptPerAccount_andEndedOnesPruned()
    {
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::LocalTime);
        snoozes::clear();
        snoozes::put(1, {now.addSecs(900), 4});
        snoozes::put(2, {now.addSecs(3600), 0});
        snoozes::save(QStringLiteral("user-a"), now);
        // save stores whatever is held at the moment, so without this the snoozes of the first
        // account would be written under the second one as well.
        snoozes::clear();
        snoozes::put(3, {now.addSecs(900), 1});
        snoozes::save(QStringLiteral("user-b"), now);
        snoozes::clear();

        QCOMPARE(snoozes::load(QStringLiteral("user-b"), now).keys(), QList<qint64>{3});
        // Read at 10:30: item 1 ended at 10:15 and is dropped, item 2 runs until 11:00 and stays.
        // Both were still running when saved, so the single key found in the settings below shows
        // that loading also rewrites the file.
        const QHash<qint64, snoozes::Snooze> later = snoozes::load(QStringLiteral("user-a"), now.addSecs(1800));
        QCOMPARE(later.keys(), QList<qint64>{2});
        QCOMPARE(later.value(2).until, now.addSecs(3600));
        const QJsonObject stored = prefs::read_settings().value(QStringLiteral("reminder_snoozes")).toObject();
        QCOMPARE(stored.value(QStringLiteral("user-a")).toObject().keys(), QStringList{QStringLiteral("2")});
        QVERIFY(snoozes::is_snoozed(3, now) == false); // loading holds nothing by itself
    }

    // Balloons have no buttons: a click on one opens the item of the latest reminder.
    void trayBalloonClick_opensTheLatestReminder()
    {
        QSystemTrayIcon tray;
        notification::set_facility(std::make_shared<TrayNotificationFacility>(&tray, true));
        QSignalSpy requests(notification::action_requests(), &notification::ActionRequests::requested);
        notification::set_owner(QStringLiteral("user-a"));
        notification::fire_until_ack(25, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        notification::fire_until_ack(26, QStringLiteral("T"), QStringLiteral("N"), 5, *m_sched);
        QCoreApplication::processEvents();
        // The offscreen desktop shows no balloon to click, so the tray's signal is sent by hand.
        // It carries no item, which is why the facility has to remember the latest reminder, here
        // 26 and not 25.
        Q_EMIT tray.messageClicked();
        QCOMPARE(requests.size(), 1);
        const auto request = requests.first().first().value<notification::ReminderAction>();
        QCOMPARE(request.item_id, 26);
        QCOMPARE(request.kind, Kind::Open);
        notification::set_owner(QString());
    }

    void escalation_followsTheTimingTable_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QList<int>>("times");
        // Minutes after the first notification; from the fourth repeat on the message
        // carries the urgent prefix.
        QTest::newRow("base 5") << 5 << 30 << QList<int>{0, 5, 10, 15, 20, 22, 24, 26, 27, 28, 29, 30};
        QTest::newRow("base 3") << 3 << 17 << QList<int>{0, 3, 6, 9, 12, 13, 14, 15, 16, 17};
        QTest::newRow("base 1") << 1 << 9 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    void escalation_followsTheTimingTable()
    {
        QFETCH(int, base);
        QFETCH(int, minutes);
        QFETCH(QList<int>, times);
        FakeNotificationDaemon daemon;
        notification::fire_until_ack(42, QStringLiteral("Graphs"), QStringLiteral("Read BFS"), base, *m_sched);
        QVERIFY(notification::is_pending(42));
        // The job is named after the item, "notif_" and its id, so there can be one job for each
        // item and others can look it up.
        QCOMPARE(m_sched->get_job(QStringLiteral("notif_42"))->id, QStringLiteral("notif_42"));
        // The first notification was sent by fire_until_ack before the clock moved, so run_minutes
        // can't see it and its 0 is added by hand.
        QList<int> at{0};
        at += run_minutes(daemon, minutes);
        QCOMPARE(at, times);
        const auto sent = daemon.notifications();
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].summary, QStringLiteral("Graphs"));
            // Index 0 is the first notification and index 4 the fourth repeat, so the prefix
            // starts there, together with tier 2.
            QCOMPARE(sent[i].body, i >= 4 ? PREFIX + QStringLiteral("Read BFS") : QStringLiteral("Read BFS"));
        }
    }

    void tierIntervals_table()
    {
        // Pins both sides of each border: tier 2 covers 4 to 6 misses and tier 3 starts at 7. The
        // intervals are whole minutes and don't fall below 1, even for a base of 1.
        QCOMPARE(notification::escalation_tier(3), 1);
        QCOMPARE(notification::escalation_tier(4), 2);
        QCOMPARE(notification::escalation_tier(6), 2);
        QCOMPARE(notification::escalation_tier(7), 3);
        QCOMPARE(notification::tier_interval_minutes(5, 2), 2);
        QCOMPARE(notification::tier_interval_minutes(3, 3), 1);
        QCOMPARE(notification::tier_interval_minutes(1, 3), 1);
    }

    void secondFire_sendsNothingAndKeepsTheEscalation()
    {
        FakeNotificationDaemon daemon;
        notification::fire_until_ack(7, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        QCOMPARE(run_minutes(daemon, 20), (QList<int>{5, 10, 15, 20}));
        // A fire for an item already pending is dropped whole: it sends nothing, keeps the old
        // texts and doesn't reset the count. A restart would have given the next repeat at 25
        // instead of 22.
        notification::fire_until_ack(7, QStringLiteral("T2"), QStringLiteral("M2"), 5, *m_sched);
        QCOMPARE(daemon.count(), 5);
        // Still in tier 2 with the original texts: next at 22, prefixed.
        QCOMPARE(run_minutes(daemon, 2, 20), QList<int>{22});
        QCOMPARE(daemon.notifications().last().body, PREFIX + QStringLiteral("M"));
        QCOMPARE(daemon.notifications().last().summary, QStringLiteral("T"));
    }

    void acknowledge_stopsRepeats_andANewCycleStartsAtTierOne()
    {
        FakeNotificationDaemon daemon;
        notification::acknowledge(99, *m_sched); // not pending: nothing happens
        notification::fire_until_ack(8, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        run_minutes(daemon, 24); // into tier 2
        QCOMPARE(bodies(daemon).last(), PREFIX + QStringLiteral("M"));
        notification::acknowledge(8, *m_sched);
        QVERIFY(!notification::is_pending(8));
        QVERIFY(!m_sched->get_job(QStringLiteral("notif_8")));
        daemon.clear();
        // The clock runs on for 30 minutes, far longer than the base interval, so a job left
        // behind would have shown itself.
        QCOMPARE(run_minutes(daemon, 30), QList<int>{});

        notification::fire_until_ack(8, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        QCOMPARE(run_minutes(daemon, 5), QList<int>{5});
        QCOMPARE(bodies(daemon), (QStringList{QStringLiteral("M"), QStringLiteral("M")}));
    }

    void clearAll_acknowledgesEverything_pendingIdsIsASnapshot()
    {
        FakeNotificationDaemon daemon;
        notification::clear_all(*m_sched); // nothing pending: nothing happens
        QCOMPARE(notification::pending_ids(), QList<qint64>{});
        // Fired in the order 3, 1 but expected as 1, 3: the ids come back sorted. These calls also
        // use the overload that takes no interval.
        notification::fire_until_ack(3, QStringLiteral("T"), QStringLiteral("a"), *m_sched);
        notification::fire_until_ack(1, QStringLiteral("T"), QStringLiteral("b"), *m_sched);
        const QList<qint64> snapshot = notification::pending_ids();
        QCOMPARE(snapshot, (QList<qint64>{1, 3}));
        notification::clear_all(*m_sched);
        QCOMPARE(snapshot, (QList<qint64>{1, 3}));
        QCOMPARE(notification::pending_ids(), QList<qint64>{});
        QVERIFY(m_sched->get_jobs().isEmpty());
    }

    void simultaneousFires_startOneCycle()
    {
        FakeNotificationDaemon daemon;
        constexpr int threads = 8;
        std::latch go(threads);
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([this, &go] {
                // Holds each thread until all eight have arrived, so that the calls collide.
                // Otherwise the first thread could be done before the last is started, and a race
                // between checking for a cycle and starting one would go unseen.
                go.arrive_and_wait();
                notification::fire_until_ack(11, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
            });
        }
        // All threads are joined before the first check, because a failed QCOMPARE returns at
        // once, and destroying a thread that is still joinable ends the program.
        for (auto &t : pool)
            t.join();
        QCOMPARE(daemon.count(), 1);
        QCOMPARE(m_sched->get_jobs().size(), 1);
        QCOMPARE(run_minutes(daemon, 5), QList<int>{5});
    }

    void pause_holdsRepeatsUntilResume()
    {
        FakeNotificationDaemon daemon;
        notification::fire_until_ack(12, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        m_sched->pause();
        QCOMPARE(run_minutes(daemon, 30), QList<int>{});
        m_sched->resume();
        QVERIFY(m_sched->wait_until_idle());
        // The missed repeats collapse into one, and the cycle goes on from there.
        QCOMPARE(daemon.count(), 2);
        // The held time counts as one miss, not several. The cycle is therefore still in tier 1
        // and the next repeat comes 5 minutes later, at 35; with every missed repeat counted it
        // would already run at a faster pace.
        QCOMPARE(run_minutes(daemon, 5, 30), QList<int>{35});
    }

    void undeliverableNotifications_doNotStopTheCycle()
    {
        FakeNotificationDaemon daemon;
        daemon.set_failing(true);
        NotifySendStub stub;
        stub.put_on_path(false);
        // Two rounds of warnings, one for the first send and one for the repeat at minute 5. The
        // failing fake still records both attempts, which is how run_minutes can see a repeat that
        // never reached the user.
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^notification send failed on linux: "));
            QTest::ignoreMessage(QtWarningMsg, "notify-send fallback failed: notify-send was not found on PATH");
        }
        notification::fire_until_ack(13, QStringLiteral("T"), QStringLiteral("M"), 5, *m_sched);
        QCOMPARE(run_minutes(daemon, 5), QList<int>{5});
        QVERIFY(notification::is_pending(13));
    }
};

// The class uses Q_OBJECT inside a source file, so the moc file has to be included below it;
// without that include its slots and signals have no meta-object to link against.
TW_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
