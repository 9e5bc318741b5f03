// The tray icon's activation and menu, as the desktop and the user drive them.
#include "testsupport.h"

#include "locale_service.h"
#include "string_keys.h"
#include "views/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

namespace ls = locale_service;

// Lets QVariant carry the enum, which the test table needs to store it in a column and fetch it
// again.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestTray final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The language is shared by the whole process and one test switches it to German. Setting it
    // before and after each test keeps the texts independent of the order of the tests; cleanup()
    // also runs when a check has failed.
    void init() { ls::set_locale(QStringLiteral("en")); }
    void cleanup() { ls::set_locale(QStringLiteral("en")); }

    void activation_onlyAPlainClickOpens_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<int>("opens");
        // A double click opens nothing by itself, so one that follows a plain click cannot ask for
        // the window a second time.
        QTest::newRow("click") << QSystemTrayIcon::Trigger << 1;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 0;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << 0;
        QTest::newRow("context request") << QSystemTrayIcon::Context << 0;
    }

    void activation_onlyAPlainClickOpens()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(int, opens);
        // Declared before the tray icon, so it is destroyed after it; the icon is given a pointer
        // to this window.
        QWidget window;
        TrayIcon tray(&window);
        QSignalSpy open(&tray, &TrayIcon::open_requested);
        // The signal is emitted directly, which stands for the desktop's message and needs no real
        // system tray.
        Q_EMIT tray.activated(reason);
        QCOMPARE(open.size(), opens);
    }

    void menu_entriesEmitTheirRequests()
    {
        QWidget window;
        TrayIcon tray(&window);
        QMenu *menu = tray.contextMenu();
        QVERIFY(menu);
        // The tray icon is not a widget and cannot be a menu's parent, so the window owns the
        // menu.
        QCOMPARE(menu->parent(), &window);
        const QList<QAction *> actions = menu->actions();
        // The separator counts as an action too: open, pause, separator, quit.
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(0), tray.open_action());
        QCOMPARE(actions.at(1), tray.pause_action());
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3), tray.quit_action());
        QCOMPARE(tray.toolTip(), ls::tr(strings::APP_NAME));

        QSignalSpy open(&tray, &TrayIcon::open_requested);
        QSignalSpy quit(&tray, &TrayIcon::quit_requested);
        tray.open_action()->trigger();
        QCOMPARE(open.size(), 1);
        QCOMPARE(quit.size(), 0);
        tray.quit_action()->trigger();
        QCOMPARE(quit.size(), 1);
    }

    // The spy's count is the thread through this test: 1 after pausing, still 1 after the language
    // switch, 2 after resuming.
    void pause_emitsOncePerChange_andKeepsItsStateAcrossALanguageSwitch()
    {
        QWidget window;
        TrayIcon tray(&window);
        QAction *pause = tray.pause_action();
        QVERIFY(pause->isCheckable());
        QVERIFY(!pause->isChecked());
        QSignalSpy toggled(&tray, &TrayIcon::pause_toggled);

        pause->trigger();
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);

        // The switch changes the texts of the existing actions, so the pointer held here stays
        // usable and the check mark stays set.
        ls::set_locale(QStringLiteral("de"));
        QVERIFY(pause->isChecked());
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(pause->text(), ls::tr(strings::TRAY_PAUSE_NOTIFICATIONS));
        // Comparing with tr() alone would also pass if the text were English both times.
        QVERIFY(pause->text() != QStringLiteral("Pause notifications"));
        QCOMPARE(tray.open_action()->text(), ls::tr(strings::TRAY_OPEN));
        QCOMPARE(tray.quit_action()->text(), ls::tr(strings::TRAY_QUIT));

        pause->trigger();
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
        // Setting the state it already has is no change.
        pause->setChecked(false);
        // Only a real change of the check mark is reported, so code may set the known state again
        // without causing a second request.
        QCOMPARE(toggled.size(), 2);
    }
};

TW_TEST_MAIN(TestTray)
#include "tst_tray.moc"
