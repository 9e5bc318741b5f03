// The app bar's focus timer: its time on the injected clock in the language's digits, a
// click that asks for the step, and a repaint planned only while it runs and is shown.
#include "testsupport.h"

#include "locale_service.h"
#include "views/app_bar.h"
#include "views/focus_timer_indicator.h"

#include <QSignalSpy>
#include <QtTest/QtTest>

class TestFocusIndicator final : public QObject
{
    Q_OBJECT

    QDateTime m_now = QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC);

private Q_SLOTS:
    void initTestCase() { locale_service::set_catalogue_dir(testsupport::source_path(QStringLiteral("src/locales"))); }

    void init() { locale_service::set_locale(QStringLiteral("en")); }

    void time_showsFocusSoFar_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("counted");
        QTest::addColumn<int>("running_for"); // -1: paused
        QTest::addColumn<QString>("expected");
        QTest::newRow("just started") << "en" << 0 << 0 << "00:00";
        QTest::newRow("paused keeps its time") << "en" << 754 << -1 << "12:34";
        QTest::newRow("counted and running add up") << "en" << 600 << 61 << "11:01";
        QTest::newRow("past an hour") << "en" << 3600 << 3725 << "2:02:05";
        QTest::newRow("the language's digits") << "ar" << 0 << 754 << "١٢:٣٤";
    }

    void time_showsFocusSoFar()
    {
        QFETCH(QString, locale);
        QFETCH(int, counted);
        QFETCH(int, running_for);
        QFETCH(QString, expected);
        locale_service::set_locale(locale);
        FocusTimerIndicator indicator;
        indicator.set_clock([this] { return m_now; });
        FocusDisplay display{7, QStringLiteral("Ownership"), counted, std::nullopt};
        if (running_for >= 0)
            display.running_since = m_now.addSecs(-running_for);
        indicator.set_display(display);
        QCOMPARE(indicator.time_text(), expected);
    }

    // Shown and running it plans one repaint a second; paused, hidden with the window
    // (in the tray) or without a timer it plans none.
    void repaint_plannedOnlyWhileRunningAndShown()
    {
        AppBar bar;
        FocusTimerIndicator *indicator = bar.focus_indicator();
        QVERIFY(indicator);
        indicator->set_clock([this] { return m_now; });
        QSignalSpy asked(&bar, &AppBar::focus_step_requested);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!indicator->isVisible());

        bar.set_focus(FocusDisplay{7, QStringLiteral("Ownership"), 0, m_now});
        QVERIFY(indicator->isVisible());
        QVERIFY(indicator->ticking());
        QTest::mouseClick(indicator, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toLongLong(), 7);

        bar.hide();
        QVERIFY(!indicator->ticking());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(indicator->ticking());
        bar.set_focus(FocusDisplay{7, QStringLiteral("Ownership"), 90, std::nullopt});
        QVERIFY(!indicator->ticking());
        bar.set_focus(std::nullopt);
        QVERIFY(!indicator->isVisible());
        QVERIFY(!indicator->ticking());
    }
};

QTEST_MAIN(TestFocusIndicator)
#include "tst_focus_indicator.moc"
