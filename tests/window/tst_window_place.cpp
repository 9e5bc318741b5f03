// Where the main window reopens, and the one-time word that closing it leaves the
// application running in the tray; both kept in the preferences file of the test's HOME.
#include "testsupport.h"

#include "prefs.h"
#include "prefs_keys.h"
#include "views/main_window.h"
#include "window_place_keeper.h"

#include <QGuiApplication>
#include <QScreen>

// Lets a list of rectangles serve as a test data column, which the `screens` column below needs.
Q_DECLARE_METATYPE(QList<QRect>)

class TestWindowPlace final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The preferences outlast a single test, so a place or a flag saved by one would steer the
    // next. An empty object stands for no saved place and an empty string for a notice not yet
    // shown.
    void init()
    {
        prefs::set(prefs::WINDOW_PLACE, QJsonObject());
        prefs::set(prefs::TRAY_NOTICE_SHOWN, QString());
    }

    void fitToScreens_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QRect laptop(0, 0, 1366, 740); // 1366×768 less a 28 px panel
        const QRect right(1366, 0, 1920, 1050);
        QTest::newRow("on screen: kept") << QRect(100, 60, 1000, 600) << QList<QRect>{laptop}
                                         << QRect(100, 60, 1000, 600);
        // The bottom edge would be at 300 + 600 = 900, past 740, so the top moves to 740 - 600 =
        // 140 and the size stays.
        QTest::newRow("past the bottom edge: moved up")
            << QRect(100, 300, 1000, 600) << QList<QRect>{laptop} << QRect(100, 140, 1000, 600);
        // Only the height gives way, from 820 to 740. Across, 40 + 1280 = 1320 still fits in 1366,
        // so the left edge and the width stay.
        QTest::newRow("taller than the screen: shrunk")
            << QRect(40, 0, 1280, 820) << QList<QRect>{laptop} << QRect(40, 0, 1280, 740);
        // Of the 1000 px width, 166 lie on the first screen and 834 on the second. The second
        // wins, and the left edge moves to its start at 1366.
        QTest::newRow("mostly on the second screen: onto it")
            << QRect(1200, 100, 1000, 600) << QList<QRect>{laptop, right} << QRect(1366, 100, 1000, 600);
        // The rectangle touches no screen, so it is centred: (1366 - 1000) / 2 = 183 across and
        // (740 - 600) / 2 = 70 down.
        QTest::newRow("on a screen since unplugged: centred on the first")
            << QRect(2000, 100, 1000, 600) << QList<QRect>{laptop} << QRect(183, 70, 1000, 600);
    }
    void fitToScreens()
    {
        QFETCH(QRect, wanted);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(WindowPlaceKeeper::fit_to_screens(wanted, screens), placed);
    }

    // Hidden at one place, the window (or the next one, after a restart) comes back there.
    void hiddenWindow_reopensWhereItWas()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Half the screen's size with a small offset, so the place fits as it is and restoring has
        // no reason to move it.
        const QRect place(screen.left() + 60, screen.top() + 40, screen.width() / 2, screen.height() / 2);
        {
            QWidget window;
            // Declared after the window, so the keeper is destroyed first and never outlives the
            // window it points to.
            WindowPlaceKeeper keeper(&window, {});
            window.setGeometry(place);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.hide();
        }
        QWidget again;
        WindowPlaceKeeper keeper(&again, {});
        // Restoring comes before show(), so the window opens at its place instead of jumping
        // there.
        keeper.restore();
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), place);
    }

    // Closing into the tray says so once, ever: not at the next close, nor after a restart.
    void closeToTray_noticeComesOnceEver()
    {
        int notices = 0;
        {
            MainWindow window;
            WindowPlaceKeeper keeper(&window, [&] { ++notices; });
            connect(&window, &MainWindow::closed_to_tray, &keeper, &WindowPlaceKeeper::closed_to_tray);
            // In tray mode close() hides the window and emits closed_to_tray, which the keeper
            // turns into the notice.
            window.set_tray_mode(true);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close();
            QVERIFY(window.isHidden());
            // Checked without waiting, so the notice has to come within close() itself.
            QCOMPARE(notices, 1);
            window.show();
            window.close();
            QCOMPARE(notices, 1);
        }
        MainWindow restarted;
        // The new keeper shares the counter but has no memory of the first, so only the stored
        // preference can hold the notice back.
        WindowPlaceKeeper keeper(&restarted, [&] { ++notices; });
        connect(&restarted, &MainWindow::closed_to_tray, &keeper, &WindowPlaceKeeper::closed_to_tray);
        restarted.set_tray_mode(true);
        restarted.show();
        restarted.close();
        QCOMPARE(notices, 1);
        QVERIFY(!prefs::get(prefs::TRAY_NOTICE_SHOWN).isEmpty());
    }
};

TW_TEST_MAIN(TestWindowPlace)
#include "tst_window_place.moc"
