// The frameless main window: its layout, edge resizing through the application-wide
// filter, the override-cursor stack, the drawer, tray mode, toasts and Ctrl+K.
#include "testsupport.h"
#include "widget_pixels.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "views/home_view.h"
#include "views/main_window.h"
#include "views/topic_list_widget.h"
#include "widgets/error_toast.h"
#include "widgets/window_controls.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc = locale_service;

namespace {

// Fills the content area and counts the presses that reach it.
class PressProbe final : public QWidget
{
public:
    int presses = 0;

protected:
    // Counts the press and accepts it, so it stops here instead of propagating to the parent
    // widgets. A count that stays put therefore means the press was taken before it reached the
    // probe.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// A shown window with a probe as its content. Resize requests are recorded rather than carried
// out, so a test can compare the edges asked for with the presses that got through to the probe.
struct Fixture
{
    MainWindow window;
    // The content area takes ownership in addWidget(), so the probe goes away with the window and
    // is never deleted here.
    PressProbe *probe = new PressProbe;
    QList<Qt::Edges> resizes;

    Fixture()
    {
        window.content_area()->addWidget(probe);
        // The lambda captures this, so a Fixture has to stay where it was built. Returning true
        // reports the resize as started, although the window keeps its size.
        window.set_resize_starter([this](QWindow *, Qt::Edges edges) {
            resizes.append(edges);
            return true;
        });
        window.show();
        // Tests read widths and map points straight after construction, which needs a window that
        // is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // A point of the probe given in window coordinates.
    QPoint probe_point(QPoint in_window) const { return probe->mapFrom(&window, in_window); }
};

} // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. A slot
// ending in _data feeds its rows to the slot of the same name.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Locale and theme belong to the whole application, and the last test leaves them Russian and
    // dark. Resetting them here keeps the tests independent of their order.
    void init()
    {
        lc::set_locale(QStringLiteral("en"));
        theme::save_theme_preference(theme::ThemeMode::LIGHT);
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    // The override-cursor stack is application-wide too, so an entry left behind by one test would
    // spoil the next. Checking it here makes the test that left it fail.
    void cleanup() { QCOMPARE(QApplication::overrideCursor(), nullptr); }

    void construction_buildsTheFramelessShell()
    {
        MainWindow window;
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.minimumSize(), QSize(960, 640));
        // 1280 x 820 where the screen has room; the offscreen screen is smaller, and the
        // window stops at its own minimum there (tst_fit_all_languages measures real sizes).
        const QSize room = window.screen()->availableGeometry().size();
        // qBound(min, value, max) clamps the screen's room between the minimum and the preferred
        // size: a room 800 wide gives 960, 1100 gives 1100 and 1920 gives 1280.
        QCOMPARE(window.size(), QSize(qBound(960, room.width(), 1280), qBound(640, room.height(), 820)));
        QCOMPARE(window.windowTitle(), lc::tr(strings::APP_WINDOW_TITLE));
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("CentralWidget"));
        // The layout order is part of the check: the app bar on top, the body directly beneath it.
        QCOMPARE(window.root_layout()->itemAt(0)->widget(), window.app_bar());
        QCOMPARE(window.root_layout()->itemAt(1)->widget()->objectName(), QStringLiteral("BodyWidget"));
        QCOMPARE(window.content_area()->objectName(), QStringLiteral("ContentArea"));
        QCOMPARE(window.drawer()->objectName(), QStringLiteral("NavigationDrawer"));
        QCOMPARE(window.topic_list()->parentWidget(), window.drawer());
        // The spotlight is a child of the central widget itself, outside the root layout's first
        // two items, and starts hidden.
        QCOMPARE(window.spotlight()->parentWidget(), window.centralWidget());
        QVERIFY(!window.spotlight()->isVisible());
        QVERIFY(!window.windowIcon().isNull());
    }

    void edgesUnderAPoint_areTheSevenPixelBandsInsideEachSide_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("edges");
        // Frame at (100, 50), 400 × 300: right = 499, bottom = 349.
        QTest::newRow("middle") << QPoint(300, 200) << 0;
        QTest::newRow("3 px inside the right border") << QPoint(496, 200) << int(Qt::RightEdge);
        // 499 - 493 = 6, the last distance that still counts. The next row, at distance 7, pins
        // the band to exactly seven pixels, 493 to 499.
        QTest::newRow("6 px inside the right border") << QPoint(493, 200) << int(Qt::RightEdge);
        QTest::newRow("7 px inside the right border") << QPoint(492, 200) << 0;
        // Points outside the frame give no edge, however close they are.
        QTest::newRow("just outside on the right") << QPoint(500, 200) << 0;
        QTest::newRow("on the left border") << QPoint(100, 200) << int(Qt::LeftEdge);
        QTest::newRow("top band") << QPoint(300, 56) << int(Qt::TopEdge);
        // 102 is 2 px from the left and 347 is 2 px from the bottom, so both bands apply and their
        // flags are combined.
        QTest::newRow("bottom-left corner") << QPoint(102, 347) << int(Qt::LeftEdge | Qt::BottomEdge);
        QTest::newRow("top-right corner") << QPoint(499, 50) << int(Qt::RightEdge | Qt::TopEdge);
    }
    void edgesUnderAPoint_areTheSevenPixelBandsInsideEachSide()
    {
        QFETCH(QPoint, point);
        QFETCH(int, edges);
        QCOMPARE(int(MainWindow::edges_at(QRect(100, 50, 400, 300), point)), edges);
    }

    void cursorForEdges_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<int>("cursor");
        // -1 stands for "no cursor", since a test column of type int can't hold an empty optional.
        QTest::newRow("none") << 0 << -1;
        // The F diagonal runs from top left to bottom right, so these two opposite corners share
        // it. The B diagonal serves the other two.
        QTest::newRow("left+top") << int(Qt::LeftEdge | Qt::TopEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("right+bottom") << int(Qt::RightEdge | Qt::BottomEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("right+top") << int(Qt::RightEdge | Qt::TopEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("left+bottom") << int(Qt::LeftEdge | Qt::BottomEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("right") << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom") << int(Qt::BottomEdge) << int(Qt::SizeVerCursor);
    }
    void cursorForEdges()
    {
        QFETCH(int, edges);
        QFETCH(int, cursor);
        const std::optional<Qt::CursorShape> shape = MainWindow::cursor_for(Qt::Edges(edges));
        QCOMPARE(shape ? int(*shape) : -1, cursor);
    }

    void pressInsideTheRightBorder_startsAResizeAndIsSwallowed_butReachesTheWidgetWhenMaximized()
    {
        Fixture f;
        // width() - 1 is the last column, so this lies 3 px inside the border. The probe covers
        // that spot, which makes it the widget that would get the press if nothing took it first.
        const QPoint near_right(f.window.width() - 1 - 3, f.window.height() / 2);
        QTest::mousePress(f.probe, Qt::LeftButton, Qt::NoModifier, f.probe_point(near_right));
        QTest::mouseRelease(f.probe, Qt::LeftButton, Qt::NoModifier, f.probe_point(near_right));
        QCOMPARE(f.resizes, QList<Qt::Edges>{Qt::RightEdge});
        QCOMPARE(f.probe->presses, 0);

        // Away from the border the press is the widget's.
        QTest::mouseClick(f.probe, Qt::LeftButton, Qt::NoModifier, f.probe->rect().center());
        QCOMPARE(f.probe->presses, 1);

        f.window.showMaximized();
        // The window system may apply the state later, so poll for it before measuring the new
        // width.
        QTRY_VERIFY(f.window.isMaximized());
        const QPoint maximized_right(f.window.width() - 1 - 3, f.window.height() / 2);
        QTest::mouseClick(f.probe, Qt::LeftButton, Qt::NoModifier, f.probe_point(maximized_right));
        QCOMPARE(f.probe->presses, 2);
        // Still the one resize from before: a maximized window has no resize bands, and the press
        // went to the probe instead.
        QCOMPARE(f.resizes.size(), 1);
    }

    void pointerOnTheBottomLeftCorner_showsTheDiagonalCursor_andLeavesTheStackAsItWas()
    {
        Fixture f;
        // Someone else's override below ours must survive untouched.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QPoint middle = f.window.rect().center();
        // Two pixels from the left and, since the last row is height() - 1, two from the bottom,
        // so inside both bands.
        const QPoint corner(2, f.window.height() - 3);
        QTest::mouseMove(f.probe, f.probe_point(middle));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QTest::mouseMove(f.probe, f.probe_point(corner));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeBDiagCursor);
        QCOMPARE(f.window.edge_cursor(), std::optional(Qt::SizeBDiagCursor));
        // Along the border the cursor changes without piling up.
        QTest::mouseMove(f.probe, f.probe_point(QPoint(middle.x(), f.window.height() - 2)));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
        QTest::mouseMove(f.probe, f.probe_point(middle));
        QCOMPARE(f.window.edge_cursor(), std::nullopt);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Pops the wait cursor set above. The stack is then empty, which shows that the window
        // left nothing of its own on it.
        QApplication::restoreOverrideCursor();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void edgeCursor_isDroppedWhenThePointerLeavesOrTheWindowMaximizes()
    {
        Fixture f;
        const QPoint right_edge(f.window.width() - 2, f.window.height() / 2);
        QTest::mouseMove(f.probe, f.probe_point(right_edge));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
        // Sent to the window directly, so the test doesn't depend on moving the real pointer out.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&f.window, &leave);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // One pixel further in than before, yet still inside the band, so the pointer really moves
        // and the cursor is set again.
        QTest::mouseMove(f.probe, f.probe_point(right_edge - QPoint(1, 0)));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
        f.window.showMaximized();
        QTRY_COMPARE(QApplication::overrideCursor(), nullptr);
    }

    void trayMode_closeHidesTheWindow_quitForRealClosesIt()
    {
        // A window that deletes itself on close shows whether a close went through.
        QPointer<MainWindow> window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->set_tray_mode(true);
        // The close light is the window's close button.
        QTest::mouseClick(window->app_bar()->window_controls()->close_button(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        window->show();
        // close() returns false when the close event is refused. Here the window hides itself all
        // the same.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        // WA_DeleteOnClose deletes through a deferred event. Flushing those now would destroy the
        // window if either close had been accepted, so its survival below means something.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);

        window->show();
        // Tray mode is still on, so this has to get past the hiding that close() ran into.
        window->quit_for_real();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
    }

    void withoutTrayMode_closeClosesTheWindow()
    {
        Fixture f;
        QVERIFY(f.window.close());
        QVERIFY(!f.window.isVisible());
    }

    void drawer_oneToggleCollapsesToNothing_andTheContentTakesTheWidth()
    {
        Fixture f;
        const int content_width = f.window.content_area()->width();
        f.window.toggle_drawer();
        // The logical state flips at once, while the width follows over the animation. Hence the
        // polling below.
        QVERIFY(!f.window.is_drawer_expanded());
        QTRY_COMPARE(f.window.drawer_animation()->state(), QAbstractAnimation::Stopped);
        QTRY_COMPARE(f.window.drawer()->width(), 0);
        QTRY_COMPARE(f.window.content_area()->width(), content_width + MainWindow::DRAWER_WIDTH);
    }

    void drawer_twoQuickToggles_endExpandedAt280_withoutRestartingTheClock()
    {
        Fixture f;
        QPropertyAnimation *animation = f.window.drawer_animation();
        f.window.toggle_drawer();
        // Jumps the animation to 100 ms without waiting, which gives a repeatable point partway
        // through the collapse.
        animation->setCurrentTime(100);
        const int squeezed = f.window.drawer()->maximumWidth();
        QVERIFY(squeezed > 0 && squeezed < MainWindow::DRAWER_WIDTH);

        f.window.toggle_drawer();
        QVERIFY(f.window.is_drawer_expanded());
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        // The second toggle redirects the running animation instead of starting a new one: its
        // clock stays at 100 ms, and it now goes from the squeezed width back to the full one.
        QCOMPARE(animation->currentTime(), 100);
        QCOMPARE(animation->startValue().toInt(), squeezed);
        QCOMPARE(animation->endValue().toInt(), MainWindow::DRAWER_WIDTH);

        QTRY_COMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(f.window.drawer()->maximumWidth(), MainWindow::DRAWER_WIDTH);
        QTRY_COMPARE(f.window.drawer()->width(), MainWindow::DRAWER_WIDTH);
    }

    void drawerToggleButton_togglesTheDrawer()
    {
        Fixture f;
        QTest::mouseClick(f.window.app_bar()->findChild<QToolButton *>(QStringLiteral("DrawerToggle")), Qt::LeftButton);
        QVERIFY(!f.window.is_drawer_expanded());
        QCOMPARE(f.window.drawer_animation()->state(), QAbstractAnimation::Running);
    }

    // Tab walks the window in reading order: the app bar, the sidebar's button and rows,
    // then the home page's cards; each row and card takes the focus (and shows its ring).
    void tab_walksAppBarSidebarAndHomeCards()
    {
        QList<Topic> topics;
        for (int i = 1; i <= 2; ++i) {
            Topic topic;
            topic.id = i;
            topic.name = QStringLiteral("Topic %1").arg(i);
            topics << topic;
        }
        MainWindow window;
        auto *home = new HomeView;
        window.content_area()->addWidget(home);
        window.content_area()->setCurrentWidget(home);
        window.topic_list()->set_topics(topics);
        home->set_data(topics, {});
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window; without one, focusWidget() could be null in the
        // loop below.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *search = window.app_bar()->findChild<QWidget *>(QStringLiteral("AppBarSearch"));
        search->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // Notes the focused widget's name before each Tab and stops at the second card. The limit
        // of 40 ends the walk if the cards are never reached.
        for (int i = 0; i < 40 && walked.count(QStringLiteral("TopicCard")) < 2; ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const qsizetype fab = walked.indexOf(QStringLiteral("NewTopicFab"));
        const qsizetype row = walked.indexOf(QStringLiteral("TopicRow"));
        const qsizetype card = walked.indexOf(QStringLiteral("TopicCard"));
        // indexOf() gives -1 for a missing name. Index 0 is the search field, so fab > 0 rules out
        // a missing button, and the chained comparisons do the same for row and card. On failure
        // the whole walk is printed.
        QVERIFY2(fab > 0 && row > fab && card > row, qPrintable(walked.join(QLatin1Char(' '))));
        QCOMPARE(walked.count(QStringLiteral("TopicRow")), 2);
        QCOMPARE(walked.count(QStringLiteral("TopicCard")), 2);

        // Return on a row opens its topic, as a click does.
        QSignalSpy selected(window.topic_list(), &TopicListWidget::topic_selected);
        window.topic_list()->row(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.topic_list()->row(2), Qt::Key_Return);
        QCOMPARE(selected.size(), 1);
        // The first argument of the first emission: the id of the second topic.
        QCOMPARE(selected.at(0).at(0).toLongLong(), 2);
    }

    void ctrlK_emitsSpotlightRequestedOnce_asDoesTheSearchField()
    {
        Fixture f;
        QApplication::setActiveWindow(&f.window);
        QSignalSpy spy(&f.window, &MainWindow::spotlight_requested);
        f.probe->setFocusPolicy(Qt::StrongFocus);
        f.probe->setFocus();
        QTest::keyClick(f.probe, Qt::Key_K, Qt::ControlModifier);
        // Exactly one, so a shortcut handled twice would fail here. The count runs on, which is
        // why the click below brings it to 2.
        QCOMPARE(spy.count(), 1);

        QTest::mouseClick(f.window.app_bar()->findChild<QLineEdit *>(QStringLiteral("AppBarSearch")), Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
    }

    void showError_putsAPlainTextToastOverTheCentralWidget()
    {
        Fixture f;
        // The markup is deliberate: as rich text the tags would vanish and the words turn bold,
        // while plain text shows them as typed.
        f.window.show_error(QStringLiteral("<b>Could not save</b>"));
        auto *toast = f.window.centralWidget()->findChild<ErrorToast *>();
        QVERIFY(toast);
        QCOMPARE(toast->parentWidget(), f.window.centralWidget());
        QCOMPARE(toast->textFormat(), Qt::PlainText);
        QCOMPARE(toast->text(), QStringLiteral("<b>Could not save</b>"));
        QVERIFY(toast->isVisible());
    }

    void visibleOverlay_followsTheCentralWidgetOnResize()
    {
        Fixture f;
        // Starts with a geometry that is plainly wrong, so only the window's resize can make it
        // match the central widget.
        f.window.spotlight()->setGeometry(0, 0, 10, 10);
        f.window.spotlight()->show();
        f.window.resize(1100, 700);
        QTRY_COMPARE(f.window.spotlight()->geometry(), f.window.centralWidget()->rect());
    }

    void themeAndLanguageSwitches_restyleAndRetitle()
    {
        Fixture f;
        // Applied after the window is built, so the colours below can only come from restyling
        // existing widgets.
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        // The drawer in the sidebar's colour, the content area beside it in the surface's.
        QWidget *drawer = f.window.drawer();
        const QImage shot = testsupport::grab_argb(&f.window);
        // The drawer's last column, near its bottom, in window coordinates. Four pixels to the
        // left is still drawer; twelve to the right is content area.
        const QPoint edge = drawer->mapTo(&f.window, QPoint(drawer->width() - 1, drawer->height() - 4));
        QCOMPARE(shot.pixelColor(edge - QPoint(4, 0)), QColor(QLatin1String(theme::DARK_SURFACE_CONTAINER_LOW)));
        QCOMPARE(shot.pixelColor(edge + QPoint(12, 0)), QColor(QLatin1String(theme::DARK_SURFACE)));
        lc::set_locale(QStringLiteral("ru"));
        // tr() is evaluated after the switch, so the expected title is the Russian one and the
        // window must have updated its own.
        QCOMPARE(f.window.windowTitle(), lc::tr(strings::APP_WINDOW_TITLE));
    }
};

TW_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
