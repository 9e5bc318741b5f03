// The focus timer on a clock the test moves: the minutes a session logs (pauses, time
// away and an unexplained gap left out as the user says), a restart in the middle of a
// session, one timer at a time, and the rhythm's turns as notifications whose buttons
// answer the timer (through a notification server on the test's own bus).
#include "fakes/fake_notification_daemon.h"
#include "testsupport.h"

#include "focus/away_watch.h"
#include "focus/focus_notices.h"
#include "focus/focus_timer.h"
#include "locale_service.h"
#include "notifications/notification_facility.h"
#include "prefs.h"
#include "scheduling/clock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest/QtTest>

using focus::FocusTimer;
using focus::Phase;

namespace {

// Runs FocusTimer on a ManualClock that stands still until a test moves it, so each expected
// minute is exact. A test sets the account first, then starts, pauses or checks the timer and
// reads the result from its state or from the finished signal. The D-Bus tests send real messages
// over the session bus, so they wait on the event loop for an answer before moving the clock
// again. Timers are kept through prefs per account, which lets a second FocusTimer take over from
// one that went out of scope, and is why init() clears the kept one.
const QString ACCOUNT = QStringLiteral("account-1");

// The parts of a finished signal the tests look at. Minutes start at -1 because 0 is a real result
// (a run of 29 seconds), so a signal that never came can't pass for one.
struct Finished
{
    qint64 item_id = 0;
    int minutes = -1;
    bool pomodoro = false;
};

// Reads the newest finished signal by argument position: 0 is the step, 2 the minutes, 3 whether
// it ran with the rhythm. Argument 1 isn't needed here. With no signal it gives the defaults,
// since last() must not be called on an empty list.
Finished last_finished(const QSignalSpy &spy)
{
    if (spy.isEmpty())
        return {};
    const QList<QVariant> &args = spy.last();
    return {args.at(0).toLongLong(), args.at(2).toInt(), args.at(3).toBool()};
}

} // namespace

class TestFocusTimer final : public QObject
{
    Q_OBJECT

    std::shared_ptr<scheduler::ManualClock> m_clock;

    // The last character is the unit and the rest the amount: "10m" moves the clock 10 * 60 = 600
    // seconds, "29s" moves it 29. The move is a single jump without a check(), so to the timer it
    // is a silence; pass_minutes() is for time the timer watches.
    void advance(const QString &by)
    {
        // toInt() gives 0 for text that is no number, so a word that isn't a known step ends up
        // here and leaves the clock where it was.
        const int amount = by.chopped(1).toInt();
        m_clock->advance(std::chrono::seconds(by.endsWith(QLatin1Char('m')) ? amount * 60 : amount));
    }

    // Minutes passing with the timer looking once a minute, as it does while it runs.
    void pass_minutes(FocusTimer &timer, int minutes)
    {
        for (int minute = 0; minute < minutes; ++minute) {
            m_clock->advance(std::chrono::minutes(1));
            timer.check();
        }
    }

private Q_SLOTS:
    // A failed check here makes QtTest skip every test in the class, so without a session bus the
    // run ends with this one message instead of timeouts in the D-Bus tests.
    void initTestCase()
    {
        testsupport::isolate_home();
        locale_service::set_catalogue_dir(testsupport::source_path(QStringLiteral("src/locales")));
        locale_service::set_locale(QStringLiteral("en"));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
    }

    // QtTest calls this before each data row too, so every row starts at 09:00 with a new clock.
    // The timers of one test share that clock through the pointer, and moving it moves them all.
    void init()
    {
        m_clock = std::make_shared<scheduler::ManualClock>(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));
        prefs::set(prefs::FOCUS_TIMER, ACCOUNT, {}); // each test starts without a timer
    }

    // Steps: start, pause, resume, stop, away, back, check, or a time to move on ("10m", "29s").
    void stop_logsTheFocusedMinutes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("keep_gap");
        QTest::addColumn<int>("minutes");
        // Splits on single spaces, so a step is one word and an amount is written together with
        // its unit.
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        QTest::newRow("one run") << steps("start 25m stop") << false << 25;
        QTest::newRow("a pause is left out") << steps("start 10m pause 5m resume 20m stop") << false << 30;
        QTest::newRow("stopped while paused") << steps("start 10m pause 60m stop") << false << 10;
        // 90 seconds are 1.5 minutes and are logged as 2; the 29 seconds of the next row fall
        // below the half and are logged as 0.
        QTest::newRow("half a minute rounds up") << steps("start 90s stop") << false << 2;
        QTest::newRow("under half a minute is nothing") << steps("start 29s stop") << false << 0;
        // 10 minutes before away and 5 after back make 15; the 60 between them are dropped without
        // a question.
        QTest::newRow("asleep, as the platform tells") << steps("start 10m away 60m back 5m stop") << false << 15;
        // The pause has already stopped the count, so the 30 minutes away must not be taken off a
        // second time: 10 + 5 = 15.
        QTest::newRow("locked while paused") << steps("start 10m pause away 30m back resume 5m stop") << false << 15;
        // Nine minutes between two checks are still counted without asking: 5 + 9 + 1 = 15.
        QTest::newRow("a short silence counts") << steps("start 5m check 9m check 1m stop") << false << 15;
        // Thirty minutes between two checks raise the gap question. Answered with false they are
        // dropped, 5 + 5 = 10; answered with true, as in the next row, they stay, 5 + 30 + 5 = 40.
        QTest::newRow("a long silence, left out") << steps("start 5m check 30m check 5m stop") << false << 10;
        QTest::newRow("a long silence, kept") << steps("start 5m check 30m check 5m stop") << true << 40;
    }

    void stop_logsTheFocusedMinutes()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, keep_gap);
        QFETCH(int, minutes);
        FocusTimer timer(m_clock);
        timer.set_account(ACCOUNT);
        int asked = 0;
        // The answer is true to keep the silent time and false to leave it out. The count shows
        // whether the timer asked at all, which the minutes alone can't tell.
        timer.set_gap_question([&](int) {
            ++asked;
            return keep_gap;
        });
        QSignalSpy finished(&timer, &FocusTimer::finished);
        for (const QString &step : steps) {
            if (step == QLatin1String("start"))
                QVERIFY(timer.start(7, QStringLiteral("Ownership")));
            else if (step == QLatin1String("pause"))
                timer.pause();
            else if (step == QLatin1String("resume"))
                timer.resume();
            else if (step == QLatin1String("stop"))
                timer.stop();
            else if (step == QLatin1String("away"))
                timer.away_began();
            else if (step == QLatin1String("back"))
                timer.away_ended();
            else if (step == QLatin1String("check"))
                timer.check();
            else
                advance(step);
        }
        // One signal per stop, even when the minutes come to 0: a listener hears of the short run
        // too and has to deal with the 0 itself.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(last_finished(finished).item_id, 7);
        QCOMPARE(last_finished(finished).minutes, minutes);
        // Only the two long silences between checks may ask. The 25 minutes of "one run" are as
        // long a jump, but end in stop() with no check() and are counted without a question.
        // Comparing with a QByteArray compares the text of the tag, not the pointer.
        QCOMPARE(asked, QTest::currentDataTag() == QByteArray("a long silence, left out") ||
                                QTest::currentDataTag() == QByteArray("a long silence, kept")
                            ? 1
                            : 0);
        // After stop() the state is empty, which is how the rest of the program sees that there is
        // no timer.
        QVERIFY(!timer.state());
    }

    // The timer is kept as start times: another run of the program (or a window closed to
    // the tray and opened again) finds it running or paused as it was.
    void restart_midSession_carriesOn()
    {
        {
            // This timer goes out of scope while running and is never stopped, as when the program
            // quits. What the next one finds can only come from what was kept.
            FocusTimer before(m_clock);
            before.set_account(ACCOUNT);
            QVERIFY(before.start(7, QStringLiteral("Ownership")));
            advance(QStringLiteral("7m"));
        }
        advance(QStringLiteral("2m")); // the program was away, the timer ran on
        FocusTimer after(m_clock);
        int asked = 0;
        // Set before set_account(), which takes up the kept timer, so a question raised during
        // that step would be counted as well. The comma expression adds one and then answers
        // false.
        after.set_gap_question([&](int) { return ++asked, false; });
        after.set_account(ACCOUNT);
        QVERIFY(after.state());
        QCOMPARE(after.state()->item_id, 7);
        QCOMPARE(after.state()->title, QStringLiteral("Ownership"));
        QVERIFY(after.state()->running());
        // 7 minutes before the restart and 2 while no timer object existed: 540 seconds.
        QCOMPARE(after.elapsed_seconds(), 9 * 60);
        after.pause();
        advance(QStringLiteral("30m"));
        {
            // A second timer on the same account while the first still exists: it must find the
            // pause as soon as it was made, and the 30 minutes since then must add nothing to the
            // 9.
            FocusTimer paused(m_clock);
            paused.set_account(ACCOUNT);
            QVERIFY(paused.state() && !paused.state()->running());
            QCOMPARE(paused.elapsed_seconds(), 9 * 60);
            // Another account has no timer; signing out leaves none shown.
            paused.set_account(QStringLiteral("account-2"));
            QVERIFY(!paused.state());
            paused.set_account(QString());
            QVERIFY(!paused.state());
        }
        QCOMPARE(asked, 0);
        // Unlike going out of scope, discard() also drops the kept timer, so a new one on the same
        // account starts empty.
        after.discard();
        FocusTimer gone(m_clock);
        gone.set_account(ACCOUNT);
        QVERIFY(!gone.state());
    }

    // start() returns whether the asked step now has the timer. It is true for the step already
    // running, false when the user declines the switch, and true after an agreed switch, which
    // first finishes the running step.
    void startingAnother_asksFirst_andStopsTheRunningOne()
    {
        FocusTimer timer(m_clock);
        timer.set_account(ACCOUNT);
        QSignalSpy finished(&timer, &FocusTimer::finished);
        bool agree = false;
        // 0 stands for "not asked yet"; the steps here have the ids 1 and 2.
        qint64 asked_about = 0;
        timer.set_switch_question([&](const focus::FocusState &running, qint64) {
            asked_about = running.item_id;
            return agree;
        });
        QVERIFY(timer.start(1, QStringLiteral("First")));
        advance(QStringLiteral("10m"));
        QVERIFY(timer.start(1, QStringLiteral("First"))); // the same step: no question
        QCOMPARE(asked_about, 0);
        QVERIFY(!timer.start(2, QStringLiteral("Second")));
        QCOMPARE(asked_about, 1);
        // A declined switch changes nothing: the first step keeps its timer and no session is
        // logged for it.
        QCOMPARE(timer.state()->item_id, 1);
        QVERIFY(finished.isEmpty());
        agree = true;
        QVERIFY(timer.start(2, QStringLiteral("Second")));
        // The first step is logged with its 10 minutes, and the second begins at 0 instead of
        // taking them over.
        QCOMPARE(last_finished(finished).item_id, 1);
        QCOMPARE(last_finished(finished).minutes, 10);
        QCOMPARE(timer.state()->item_id, 2);
        QCOMPARE(timer.elapsed_seconds(), 0);
    }

    // The platform's word over D-Bus: asleep (logind) and locked (the screen saver), even
    // overlapping, leave their time out; another program's look-alike signal does not.
    void sleepAndLock_toldOverDBus_areNotCounted()
    {
        // Three connections with names of their own are three separate senders on one bus. That
        // lets the test send the same signal once from the owner of the service name and once from
        // a stranger.
        QDBusConnection login = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("login1"));
        QDBusConnection saver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(login.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(saver.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        // Sends logind's PrepareForSleep, whose argument is true before sleep and false after
        // waking. A QVERIFY that fails inside a lambda leaves only the lambda, so the test is
        // marked as failed but runs on.
        const auto sleep = [](QDBusConnection &bus, bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << start;
            QVERIFY(bus.send(signal));
        };
        const auto lock = [&saver](bool active) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/ScreenSaver"),
                                                             QStringLiteral("org.freedesktop.ScreenSaver"),
                                                             QStringLiteral("ActiveChanged"));
            signal << active;
            QVERIFY(saver.send(signal));
        };

        FocusTimer timer(m_clock);
        timer.set_account(ACCOUNT);
        int asked = 0;
        // Answers true, so if the time away were taken for an unexplained gap it would be kept and
        // the elapsed time below would be wrong.
        timer.set_gap_question([&](int) { return ++asked, true; });
        // The session bus stands in for the system bus here.
        focus::AwayWatch watch(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
        connect(&watch, &focus::AwayWatch::away_began, &timer, &FocusTimer::away_began);
        connect(&watch, &focus::AwayWatch::away_ended, &timer, &FocusTimer::away_ended);
        QSignalSpy began(&watch, &focus::AwayWatch::away_began);
        QSignalSpy ended(&watch, &focus::AwayWatch::away_ended);

        QVERIFY(timer.start(7, QStringLiteral("Ownership")));
        pass_minutes(timer, 10);
        lock(true);
        // The signal arrives through the event loop, and away_began() is told no time. The clock
        // has to stand still until the signal is in, or the 20 minutes would count as focus.
        QTRY_COMPARE(began.size(), 1);
        advance(QStringLiteral("20m"));
        sleep(login, true); // locked, then asleep for the night
        advance(QStringLiteral("480m"));
        sleep(login, false);
        // No signal is expected, so there is no condition to wait for. The fixed wait gives the
        // wake-up message time to arrive before the count is read.
        QTest::qWait(100);
        QCOMPARE(ended.size(), 0); // still locked
        advance(QStringLiteral("2m"));
        lock(false);
        QTRY_COMPARE(ended.size(), 1);
        timer.check();
        // 20 + 480 + 2 = 502 minutes locked or asleep are left out, and the check() just before
        // finds no gap to ask about.
        QCOMPARE(timer.elapsed_seconds(), 10 * 60);
        QCOMPARE(asked, 0);

        // Same path, interface and argument as the real signal, but the sender doesn't own the
        // login1 name, so began stays at 1.
        sleep(other, true); // not logind
        QTest::qWait(100);
        QCOMPARE(began.size(), 1);
        // Named connections stay open after their QDBusConnection objects are gone, so the names
        // are given back here and not left taken for later tests.
        login.unregisterService(QStringLiteral("org.freedesktop.login1"));
        saver.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    // Each turn is a notification; its buttons start the break, skip it, or focus again,
    // and a turn answered in the window takes its notification away.
    void rhythm_notifiesEachTurn_andItsButtonsAnswer()
    {
        // The server has to be on the bus, with its capabilities set, before FocusNotices is made
        // and the first turn is sent.
        fakes::FakeNotificationDaemon daemon;
        QVERIFY(daemon.is_registered());
        daemon.set_capabilities({QStringLiteral("body"), QStringLiteral("actions")});
        FocusTimer timer(m_clock);
        timer.set_account(ACCOUNT);
        timer.set_rhythm(25, 5);
        // Holds a plain pointer to the timer. Declared after it, the notices are destroyed first
        // and never point to a timer that is gone.
        focus::FocusNotices notices(&timer, notification::make_dbus_facility(QDBusConnection::sessionBus()),
                                    QDBusConnection::sessionBus());
        QSignalSpy finished(&timer, &FocusTimer::finished);
        QSignalSpy turns(&timer, &FocusTimer::turn);
        // The last argument turns the rhythm on. The markup in the title is there to see how it
        // reaches the notification's body.
        QVERIFY(timer.start(7, QStringLiteral("Ownership <b>"), true));
        QCOMPARE(timer.seconds_left_in_turn(), 25 * 60);

        pass_minutes(timer, 24);
        QVERIFY(turns.isEmpty());
        advance(QStringLiteral("3m")); // looked at late: the turn still ends at 25 minutes
        timer.check();
        QCOMPARE(turns.size(), 1);
        QCOMPARE(turns.last().at(0).value<Phase>(), Phase::BreakDue);
        // The clock stands at 24 + 3 = 27 minutes, but the session gets 25: the two minutes past
        // the end of the turn are not focus.
        QCOMPARE(timer.elapsed_seconds(), 25 * 60);
        QTRY_COMPARE(daemon.count(), 1);
        fakes::RecordedNotification shown = daemon.notifications().last();
        QCOMPARE(shown.summary, QStringLiteral("Time for a break"));
        // The fake server doesn't claim "body-markup", so the title is expected as typed, without
        // escaping.
        QCOMPARE(shown.body, QStringLiteral("25 min of focus on “Ownership <b>”."));
        // Actions travel as one flat list of key and label in turn. The key comes back when a
        // button is pressed, the label is what the user reads.
        QCOMPARE(shown.actions, (QStringList{QStringLiteral("focus-start-break"), QStringLiteral("Start the break"),
                                             QStringLiteral("focus-skip-break"), QStringLiteral("Skip the break")}));

        daemon.invoke_action(shown.id, QStringLiteral("focus-start-break"));
        QTRY_COMPARE(timer.state()->phase, Phase::Break);
        pass_minutes(timer, 5);
        QCOMPARE(turns.last().at(0).value<Phase>(), Phase::FocusDue);
        QTRY_COMPARE(daemon.count(), 2);
        shown = daemon.notifications().last();
        QCOMPARE(shown.summary, QStringLiteral("Break over"));
        QCOMPARE(shown.actions.first(), QStringLiteral("focus-again"));
        // The 5 minutes of the break went by on the clock, yet the session still stands at 25.
        QCOMPARE(timer.elapsed_seconds(), 25 * 60); // the break is not focus time

        daemon.invoke_action(shown.id, QStringLiteral("focus-again"));
        QTRY_VERIFY(timer.state()->running());
        pass_minutes(timer, 25);
        QTRY_COMPARE(daemon.count(), 3);
        // Skipped in the window: the notification goes, its buttons do nothing any more.
        timer.skip_break();
        // The server keeps every notification it was sent, so last() is the third one, for the
        // break that was just skipped.
        QTRY_VERIFY(daemon.closed().contains(daemon.notifications().last().id));
        // An answer that comes too late. If it still counted it would start a break, and the 10
        // minutes that follow would be missing from the total.
        daemon.invoke_action(daemon.notifications().last().id, QStringLiteral("focus-start-break"));
        pass_minutes(timer, 10);
        QTest::qWait(50);
        QCOMPARE(timer.state()->phase, Phase::Focus);
        timer.stop();
        // Two full turns and the 10 minutes after the skipped break: 25 + 25 + 10 = 60, logged as
        // one session.
        QCOMPARE(last_finished(finished).minutes, 60);
        QVERIFY(last_finished(finished).pomodoro);
    }
};

// No widgets here: a QCoreApplication gives the event loop D-Bus needs, and the tests run without
// a display.
QTEST_GUILESS_MAIN(TestFocusTimer)
#include "tst_focus_timer.moc"
