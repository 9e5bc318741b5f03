/*
 * Tells whether a translucent window will be blended with what lies behind it. A platform other
 * than xcb gets a yes at once; on xcb the code borrows Qt's own connection, builds the selection
 * name from the screen in DISPLAY and asks the server who owns it. Both queries wait for the
 * server's reply and nothing is cached, so an answer holds for the moment of the call.
 */
#include "theme/window_compositing.h"

#include "log.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace window_compositing {

namespace {

struct FreeReply
{
    // xcb hands replies over as malloc'ed memory, so they go back through free, not delete.
    void operator()(void *reply) const { std::free(reply); }
};

// The screen number of $DISPLAY (":0.1" is screen 1); 0 when it names none.
int display_screen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // Searching after the last colon skips dots in a host name: "my.host:0.1" gives 1, "my.host:0"
    // gives 0.
    const qsizetype dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

bool selection_owned(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t atom_cookie =
        xcb_intern_atom(connection, 1 /* only if it exists */, quint16(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
        xcb_intern_atom_reply(connection, atom_cookie, nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // nobody ever named it: no compositor has run on this display
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace

bool available()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        qCInfo(lc_ui, "No X connection to ask for a compositing manager; dialogs are drawn square");
        return false;
    }
    return selection_owned(x11->connection(), QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(display_screen()));
}

} // namespace window_compositing
