// A step's time in its detail dialog: the sum of its sessions against the estimate, the
// timer's buttons for each state, and rows that change a session's minutes or delete it.
#include "testsupport.h"

#include "locale_service.h"
#include "views/time_spent_section.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest/QtTest>

// Checks the time section of a step's dialog without a timer or a backend behind it. The test
// hands in sessions and a timer state through the setters, reads the labels and rows they produce,
// and works the buttons and spin boxes like a user. The section changes nothing itself: each
// action comes out as a signal with the session's id or the wish of the user, and the owner
// answers by setting new data.
class TestTimeSpentSection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { locale_service::set_catalogue_dir(testsupport::source_path(QStringLiteral("src/locales"))); }

    void init() { locale_service::set_locale(QStringLiteral("en")); }

    void duration_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under an hour") << "en" << 45 << "45 min";
        QTest::newRow("hours and minutes") << "en" << 80 << "1 h 20 min";
        // The minutes are written even when they are 0, so whole hours keep the same form as the
        // other rows.
        QTest::newRow("whole hours") << "en" << 120 << "2 h 0 min";
        QTest::newRow("the language's words and digits") << "ar" << 80 << "١ س ٢٠ د";
    }

    void duration()
    {
        QFETCH(QString, locale);
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        locale_service::set_locale(locale);
        QCOMPARE(TimeSpentSection::duration_text(minutes), expected);
    }

    void sessions_summedAgainstTheEstimate_andEditedOrDeletedByRow()
    {
        TimeSpentSection section;
        // 50 + 25 + 5 = 80 minutes, shown as 1 h 20 min. The 45 is the estimate and isn't part of
        // the sum; the negative id belongs to a session the backend hasn't confirmed.
        section.set_sessions({{7, QStringLiteral("2027-01-04T08:00:00Z"), 50, true, 11, std::nullopt},
                              {7, QStringLiteral("2027-01-04T10:00:00Z"), 25, false, 12, std::nullopt},
                              {7, QStringLiteral("2027-01-05T10:00:00Z"), 5, false, -3, std::nullopt}},
                             45);
        QCOMPARE(section.summary_label()->text(),
                 QStringLiteral("Time spent: 1 h 20 min — sessions: 3 · Estimated: 45 min"));
        QCOMPARE(section.session_rows().size(), 3);

        QSignalSpy changed(&section, &TimeSpentSection::session_minutes_changed);
        QSignalSpy deleted(&section, &TimeSpentSection::session_delete_requested);
        // Rows stand in the order the sessions were given, so row 1 is the one with 25 minutes and
        // id 12. The object name is what the test finds the box by; renaming it in the view breaks
        // this.
        auto *minutes = section.session_rows().at(1)->findChild<QSpinBox *>(QStringLiteral("SessionMinutes"));
        QVERIFY(minutes);
        QCOMPARE(minutes->value(), 25);
        // One change of value gives one signal, with the id first and the new minutes second.
        minutes->setValue(40);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toLongLong(), 12);
        QCOMPARE(changed.first().at(1).toInt(), 40);
        auto *remove = section.session_rows().at(2)->findChild<QPushButton *>(QStringLiteral("SessionDelete"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().at(0).toLongLong(), -3); // not confirmed yet: its temporary id

        // New sessions replace the old rows. With an empty list the summary stays, showing 0 min
        // beside the new estimate of 30.
        section.set_sessions({}, 30);
        QCOMPARE(section.summary_label()->text(),
                 QStringLiteral("Time spent: 0 min — sessions: 0 · Estimated: 30 min"));
        QVERIFY(section.session_rows().isEmpty());
    }

    void timerButtons_followTheTimerOnThisStep_data()
    {
        // The state travels through the table as an int and is cast back to Timer in the test.
        QTest::addColumn<int>("timer");
        QTest::addColumn<QString>("focus_text");
        QTest::addColumn<bool>("stop_shown");
        QTest::addColumn<QString>("asks");
        QTest::newRow("none") << int(TimeSpentSection::Timer::None) << "Start focus" << false << "start";
        QTest::newRow("running") << int(TimeSpentSection::Timer::Running) << "Pause" << true << "pause";
        QTest::newRow("paused") << int(TimeSpentSection::Timer::Paused) << "Resume" << true << "resume";
    }

    void timerButtons_followTheTimerOnThisStep()
    {
        QFETCH(int, timer);
        QFETCH(QString, focus_text);
        QFETCH(bool, stop_shown);
        QFETCH(QString, asks);
        TimeSpentSection section;
        // isVisible() is false for any child of a window that isn't shown, so without this the
        // stop button would look hidden in every state.
        section.show();
        section.set_timer(TimeSpentSection::Timer(timer));
        QCOMPARE(section.focus_button()->text(), focus_text);
        QCOMPARE(section.stop_button()->isVisible(), stop_shown);
        QStringList asked;
        // All four wishes write into one list, so a button that sends the wrong signal, or two at
        // once, fails the comparison as well.
        connect(&section, &TimeSpentSection::focus_start_requested, this, [&] { asked << "start"; });
        connect(&section, &TimeSpentSection::focus_pause_requested, this, [&] { asked << "pause"; });
        connect(&section, &TimeSpentSection::focus_resume_requested, this, [&] { asked << "resume"; });
        connect(&section, &TimeSpentSection::focus_stop_requested, this, [&] { asked << "stop"; });
        QTest::mouseClick(section.focus_button(), Qt::LeftButton);
        // Clicking Pause or Resume only asks; the state stays as set, so the stop button is still
        // there to be clicked next.
        if (stop_shown)
            QTest::mouseClick(section.stop_button(), Qt::LeftButton);
        // The order counts too: the running state must give "pause" and then "stop", while without
        // a timer there is just "start".
        const QStringList expected = stop_shown ? QStringList{asks, QStringLiteral("stop")} : QStringList{asks};
        QCOMPARE(asked, expected);
    }
};

// The section is a widget, so this needs the full application object and a display platform,
// unlike the timer's tests.
QTEST_MAIN(TestTimeSpentSection)
#include "tst_time_spent_section.moc"
