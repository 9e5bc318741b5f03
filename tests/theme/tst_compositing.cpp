// Frameless card dialogs on an X server: square where no compositing manager runs (the
// clear corners of a rounded card would show black), rounded and see-through once one
// owns the compositor selection.
#include "testsupport.h"

#include "dialogs/card_dialog.h"
#include "theme/theme.h"
#include "theme/window_compositing.h"

#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The window's pixels as the X server holds them.
QImage on_screen(QDialog &dialog)
{
    return dialog.screen()->grabWindow(dialog.winId()).toImage();
}

// Makes this client the owner of the compositor selection of screen 0, as a compositing
// manager does when it starts.
void claim_compositor_selection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name("_NET_WM_CM_S0");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
}

} // namespace

class TestCompositing final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void withoutCompositor_cardsAreSquareWithNoBlackCorners()
    {
        QVERIFY(!window_compositing::available());
        QDialog dialog;
        card_dialog::make_card(&dialog, 360, QStringLiteral("TestCard"));
        dialog.setFixedHeight(240);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.testAttribute(Qt::WA_TranslucentBackground));
        const QRgb card = QColor(theme::colors_for(false).surface_container_high).rgb();
        // Once painted, the middle of the bottom edge is the card's colour; so are the
        // very corners.
        QTRY_COMPARE(on_screen(dialog).pixelColor(180, 236).rgb(), card);
        const QImage pixels = on_screen(dialog);
        QCOMPARE(pixels.pixelColor(1, 1).rgb(), card);
        QCOMPARE(pixels.pixelColor(pixels.width() - 2, pixels.height() - 2).rgb(), card);
    }

    void withCompositor_cardsAreRoundedAndSeeThrough()
    {
        claim_compositor_selection();
        QVERIFY(window_compositing::available());
        QDialog dialog;
        card_dialog::make_card(&dialog, 360, QStringLiteral("TestCard"));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!dialog.findChild<QFrame *>(QStringLiteral("TestCard"))->property("square_corners").toBool());
    }
};

TW_TEST_MAIN(TestCompositing)
#include "tst_compositing.moc"
