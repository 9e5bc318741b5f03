// The app bar as the window's title bar and as the source of the window's requests,
// driven offscreen with the pointer and the keyboard.
#include "testsupport.h"
#include "widget_pixels.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "widgets/window_controls.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc = locale_service;

namespace {

// A frameless top-level holding only the bar, as the main window does.
struct Host
{
    QWidget window;
    AppBar *bar;
    // Gains one entry for every move the bar starts, so its size is a running count within a test
    // and its entries tell which window was to be moved.
    QList<QWindow *> moves;

    Host()
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new AppBar(&window);
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(1200, 200);
        // Stands in for the real window move, which would need a window manager. The lambda holds
        // this Host's address, so a Host has to stay where it was built; its QWidget member
        // already rules out copying.
        bar->set_move_starter([this](QWindow *handle) {
            moves.append(handle);
            return true;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template <typename T>
    T *find(const char *name)
    {
        // Matches on both the type and the object name, at any depth below the bar. The result is
        // null if either differs, and callers use it unchecked.
        return bar->findChild<T *>(QLatin1String(name));
    }
};

// Chooses an entry of the account menu once it is open.
void choose_in_account_menu(QObject *context, const char *action_name)
{
    // Has to be called before the click that opens the menu: the tests read their signal counts
    // right after that click, so the choice must run from the event loop while the menu is still
    // open. The captured name is a bare pointer, which holds for the string literals passed here.
    QTimer::singleShot(0, context, [action_name] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *action = menu->findChild<QAction *>(QLatin1String(action_name));
        QVERIFY(action);
        // A menu entry is no widget of its own, so the click goes to the menu at the centre of the
        // entry's rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
}

// A double-click as the platform delivers it: press, release, a second press within the
// double-click interval, the double-click event, release.
void double_click(QWidget *widget, QPoint pos)
{
    // Event time is made up, since the events are sent with no real time between them. Each call
    // starts 10000 ms after the last, at 1010000 and then 1020000, so that two calls in a row are
    // not taken for one run of clicks.
    static ulong clock = 1000000;
    clock += 10000;
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    // The button is the one that caused the event, the buttons are those still held after it. That
    // is why a release names the left button but passes NoButton as the state.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, ulong at) {
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(at);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, clock);
    send(QEvent::MouseButtonRelease, Qt::NoButton, clock + 60);
    send(QEvent::MouseButtonPress, Qt::LeftButton, clock + 150);
    // Carries the same time as the second press, 150 ms after the first, because both come from
    // one push of the button.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, clock + 150);
    send(QEvent::MouseButtonRelease, Qt::NoButton, clock + 210);
}

} // namespace

// Qt Test runs the private slots as tests, apart from init, which goes before each of them, and
// avatarInitial_data, which feeds avatarInitial. As the class sits in a .cpp file, its moc output
// has to be included at the end.
class TestAppBar final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Language and theme belong to the whole process and outlive a Host. Tests below leave
        // Spanish, Japanese or the dark theme behind, so each test starts from English and light
        // again.
        lc::set_locale(QStringLiteral("en"));
        theme::save_theme_preference(theme::ThemeMode::LIGHT);
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void buttons_emitTheirSignals_andNeverStartAMove()
    {
        Host host;
        // A spy counts from its construction on, so all four are in place before the first click.
        QSignalSpy drawer(host.bar, &AppBar::drawer_toggled);
        QSignalSpy spotlight(host.bar, &AppBar::spotlight_requested);
        QSignalSpy home(host.bar, &AppBar::home_requested);
        QSignalSpy settings(host.bar, &AppBar::settings_requested);

        QTest::mouseClick(host.find<QToolButton>("DrawerToggle"), Qt::LeftButton);
        QTest::mousePress(host.find<QLineEdit>("AppBarSearch"), Qt::LeftButton);
        QTest::mouseRelease(host.find<QLineEdit>("AppBarSearch"), Qt::LeftButton);
        // A press with no release: the single home request counted below comes from the press
        // alone.
        QTest::mousePress(host.find<QLabel>("AppBarTitle"), Qt::LeftButton);
        QTest::mouseClick(host.find<QToolButton>("SettingsButton"), Qt::LeftButton);

        QCOMPARE(drawer.count(), 1);
        QCOMPARE(spotlight.count(), 1);
        QCOMPARE(home.count(), 1);
        QCOMPARE(settings.count(), 1);
        // A child that ignores a mouse press passes it on to its parent, here the bar. An empty
        // list shows that none of these presses got through as a move.
        QVERIFY(host.moves.isEmpty());
        // The search field takes no text and no caret.
        QTest::keyClicks(host.find<QLineEdit>("AppBarSearch"), QStringLiteral("abc"));
        QCOMPARE(host.find<QLineEdit>("AppBarSearch")->text(), QString());
    }

    void searchField_withKeyboardFocus_opensTheSpotlightOnReturn()
    {
        Host host;
        QSignalSpy spotlight(host.bar, &AppBar::spotlight_requested);
        auto *search = host.find<QLineEdit>("AppBarSearch");
        // Tab reaches the field but a click doesn't give it focus, so a keyboard user needs Return
        // to do what the pointer does with a press.
        QCOMPARE(search->focusPolicy(), Qt::TabFocus);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(spotlight.count(), 1);
    }

    void pressOnEmptyBar_startsAMove_rightOfTheAccountButtonAndBetweenTheLights()
    {
        Host host;
        // Six pixels in from the right edge, x = 1194 on a bar 1200 wide.
        QTest::mousePress(host.bar, Qt::LeftButton, Qt::NoModifier, QPoint(host.bar->width() - 6, 32));
        QTest::mouseRelease(host.bar, Qt::LeftButton, Qt::NoModifier, QPoint(host.bar->width() - 6, 32));
        QCOMPARE(host.moves.size(), 1);
        // The handle has to be the top-level's, since the whole window is to move and not the bar.
        QCOMPARE(host.moves.first(), host.window.windowHandle());

        // The gap between the close and minimize lights belongs to the bar too.
        WindowControls *controls = host.bar->window_controls();
        // Four pixels left of the minimize light: if that began at x = 20, the press would land at
        // 16.
        const QPoint gap(controls->minimize_button()->x() - 4, controls->height() / 2);
        QTest::mousePress(controls, Qt::LeftButton, Qt::NoModifier, gap);
        QCOMPARE(host.moves.size(), 2);
    }

    void doubleClickOnEmptyBar_togglesZoom()
    {
        Host host;
        // Taken before the window is maximized and used for both double-clicks. The events go
        // straight to the bar, so the point needs no adjusting when the width changes.
        const QPoint empty(host.bar->width() - 6, 32);
        // Starting maximized lets the first double-click prove the way back and the second the way
        // up. Together they send four presses.
        host.window.showMaximized();
        QVERIFY(host.window.isMaximized());
        double_click(host.bar, empty);
        QVERIFY(!host.window.isMaximized());
        double_click(host.bar, empty);
        QVERIFY(host.window.isMaximized());
        // Only the first press of each double-click hands the pointer to the window manager.
        QCOMPARE(host.moves.size(), 2);
    }

    void lights_closeMinimizeAndZoomTheWindow()
    {
        Host host;
        WindowControls *controls = host.bar->window_controls();
        QTest::mouseClick(controls->zoom_button(), Qt::LeftButton);
        QVERIFY(host.window.isMaximized());
        QTest::mouseClick(controls->zoom_button(), Qt::LeftButton);
        QVERIFY(!host.window.isMaximized());
        QTest::mouseClick(controls->minimize_button(), Qt::LeftButton);
        QVERIFY(host.window.isMinimized());
        host.window.showNormal();
        QTest::mouseClick(controls->close_button(), Qt::LeftButton);
        // Closing only hides this window, as it is a member of Host and not deleted on close, so
        // it can still be asked.
        QVERIFY(!host.window.isVisible());
    }

    void hoveringTheLights_showsAllThreeGlyphs_leavingHidesThem()
    {
        Host host;
        WindowControls *controls = host.bar->window_controls();
        // Same order as the colours below, which are matched to the lights by index.
        const QList<QToolButton *> lights{controls->close_button(), controls->minimize_button(),
                                          controls->zoom_button()};
        for (QToolButton *light : lights)
            QCOMPARE(light->text(), QString());
        // The same colours in both themes.
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        const char *colours[] = {WindowControls::CLOSE_COLOR, WindowControls::MINIMIZE_COLOR,
                                 WindowControls::ZOOM_COLOR};
        // Sampled before the pointer enters, while the lights have no text that could cover the
        // pixel.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(testsupport::grab_argb(lights[i]).pixelColor(6, 6), QColor(QLatin1String(colours[i])));
        const QPointF inside(2, 2);
        // Sent to the container and not to one light, as a single enter has to bring up all three
        // glyphs.
        QEnterEvent enter(inside, inside, controls->mapToGlobal(inside));
        QApplication::sendEvent(controls, &enter);
        QCOMPARE(controls->close_button()->text(), QStringLiteral("\u00D7"));
        QCOMPARE(controls->minimize_button()->text(), QStringLiteral("\u2013"));
        QCOMPARE(controls->zoom_button()->text(), QStringLiteral("+"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(controls, &leave);
        for (QToolButton *light : lights)
            QCOMPARE(light->text(), QString());
    }

    void updateIndicator_hiddenUntilAvailable_thenLeftOfSettings_inDarkColours()
    {
        Host host;
        QSignalSpy clicked(host.bar, &AppBar::update_button_clicked);
        auto *update = host.find<QToolButton>("UpdateIndicatorButton");
        auto *settings = host.find<QToolButton>("SettingsButton");
        // The host window is already on screen, so this can only mean that the button itself is
        // hidden, not that its parent is unshown.
        QVERIFY(!update->isVisible());
        host.bar->set_update_available(true);
        QVERIFY(update->isVisible());
        // Showing the button only schedules a new layout, so the positions are polled until it has
        // run.
        QTRY_VERIFY(update->geometry().right() < settings->geometry().left());
        QCOMPARE(update->text(), QStringLiteral("\u2B06"));
        QCOMPARE(update->toolTip(), lc::tr(strings::APP_BAR_UPDATE_TOOLTIP));
        QTest::mouseClick(update, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        const QImage shot = testsupport::grab_argb(update);
        QCOMPARE(shot.pixelColor(9, 9), QColor(QLatin1String(theme::DARK_PRIMARY_CONTAINER)));
        const QColor glyph(QLatin1String(theme::DARK_PRIMARY));
        bool glyph_drawn = false;
        // Smoothed glyph edges blend with the background, so one pixel of the exact colour is
        // enough, wherever the font puts it. The flag ends both loops at the first hit.
        for (int y = 0; y < shot.height() && !glyph_drawn; ++y)
            for (int x = 0; x < shot.width() && !glyph_drawn; ++x)
                glyph_drawn = shot.pixelColor(x, y).rgb() == glyph.rgb();
        QVERIFY(glyph_drawn);
    }

    void accountMenu_emitsTipsAndSignOut_withTheCurrentLanguage()
    {
        Host host;
        QSignalSpy tips(host.bar, &AppBar::tips_requested);
        QSignalSpy sign_out(host.bar, &AppBar::sign_out_requested);
        auto *account = host.find<QToolButton>("AvatarLabel");
        // The letter before any account is set. It is not what initial_of gives for an empty name
        // and address, which is a question mark.
        QCOMPARE(account->text(), QStringLiteral("A"));

        choose_in_account_menu(this, "TipsAction");
        QTest::mouseClick(account, Qt::LeftButton);
        QCOMPARE(tips.count(), 1);
        QCOMPARE(sign_out.count(), 0);

        choose_in_account_menu(this, "SignOutAction");
        QTest::mouseClick(account, Qt::LeftButton);
        QCOMPARE(sign_out.count(), 1);
        // The counts run on across both menus: tips must still stand at 1 from the first choice.
        QCOMPARE(tips.count(), 1);

        // Switched while closed: the next menu has the new texts.
        lc::set_locale(QStringLiteral("es"));
        // The test owns this menu. Declared after the host, it is deleted before the bar that
        // built it.
        std::unique_ptr<QMenu> menu(host.bar->build_account_menu());
        const QList<QAction *> actions = menu->actions();
        // No account has been set, so there is no address entry ahead of these two.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), lc::tr(strings::MENU_TIPS));
        QCOMPARE(actions[1]->text(), lc::tr(strings::MENU_SIGN_OUT));
        // Comparing one lookup with another would also pass if Spanish fell back to English; this
        // rules that out.
        QVERIFY(actions[1]->text() != QStringLiteral("Sign out"));
    }

    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initial");
        QTest::newRow("the name's first letter, upper case") << "maya"
                                                             << "x@example.com"
                                                             << "M";
        // A name of two spaces counts as no name, so the address supplies the letter.
        QTest::newRow("no name: the address's") << "  "
                                                << "zoe@example.com"
                                                << "Z";
        // Two code units make up this first letter. Taking just one would give a bare E and lose
        // the accent.
        QTest::newRow("a letter with a combining accent stays whole") << "e\u0301mile"
                                                                      << ""
                                                                      << "E\u0301";
        // Stored as a surrogate pair, so cutting after one code unit would leave half a character.
        QTest::newRow("a letter outside the BMP stays whole") << "\U0001D4D0lex"
                                                              << ""
                                                              << "\U0001D4D0";
        QTest::newRow("a script without case") << "ناديا"
                                               << ""
                                               << "ن";
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << "?";
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, initial);
        QCOMPARE(AppBar::initial_of(name, email), initial);
    }

    // The avatar shows who is signed in and the menu opens with their address, which does
    // nothing when chosen.
    void accountMenu_namesTheSignedInUser()
    {
        Host host;
        host.bar->set_account(QStringLiteral("Noor"), QStringLiteral("noor@example.com"));
        auto *account = host.find<QToolButton>("AvatarLabel");
        QCOMPARE(account->text(), QStringLiteral("N"));
        std::unique_ptr<QMenu> menu(host.bar->build_account_menu());
        const QList<QAction *> actions = menu->actions();
        // With an account set, the address comes ahead of the entries that were first and second
        // without one.
        QCOMPARE(actions.first()->text(), QStringLiteral("noor@example.com"));
        QVERIFY(!actions.first()->isEnabled());
        QCOMPARE(actions.last()->objectName(), QStringLiteral("SignOutAction"));
    }

    void languageSwitch_retranslatesTitlePlaceholderAndTooltip()
    {
        Host host;
        // Switched after the bar was built and shown, so the texts must change in the live widgets
        // and not just in new ones.
        lc::set_locale(QStringLiteral("ja"));
        QCOMPARE(host.find<QLabel>("AppBarTitle")->text(), lc::tr(strings::APP_WINDOW_TITLE));
        QCOMPARE(host.find<QLineEdit>("AppBarSearch")->placeholderText(), lc::tr(strings::SEARCH_PLACEHOLDER));
        QVERIFY(lc::tr(strings::SEARCH_PLACEHOLDER) != QStringLiteral("Search topics and items"));
        // The indicator is still hidden here, as no update was announced, yet its tooltip has to
        // follow the language too.
        QCOMPARE(host.find<QToolButton>("UpdateIndicatorButton")->toolTip(), lc::tr(strings::APP_BAR_UPDATE_TOOLTIP));
    }
};

TW_TEST_MAIN(TestAppBar)
#include "tst_app_bar.moc"
