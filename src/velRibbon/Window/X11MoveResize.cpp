/*
 * Sends _NET_WM_MOVERESIZE messages over Qt's own xcb connection to start or withdraw a drag run
 * by the window manager. Both entry points look up the connection, the root window and the message
 * atom anew, so no state is kept between calls and each call waits for several server replies.
 * Starting also requires the window manager to list the message as supported; if any lookup fails,
 * nothing is sent. A true result of the start means that the request went out, not that the window
 * manager acted on it.
 */
#include "velRibbon/Window/X11MoveResize.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velRibbon {

namespace {

// _NET_WM_MOVERESIZE directions (EWMH §4.3).
constexpr std::uint32_t X11SizeTopLeft = 0, X11SizeTop = 1, X11SizeTopRight = 2, X11SizeRight = 3,
                        X11SizeBottomRight = 4, X11SizeBottom = 5, X11SizeBottomLeft = 6, X11SizeLeft = 7,
                        X11Move = 8, X11Cancel = 11;

// xcb allocates replies with malloc and leaves them to the caller, so they need free rather than
// delete.
struct TX11ReplyFree {
    void operator()(void* AReply) const { std::free(AReply); }
};

// Null on platforms other than xcb or without an application object. The connection belongs to Qt
// and must not be closed here.
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The 0 asks the server to create the name if it is unknown, so NONE means a failed request. A
// valid atom therefore says nothing about support by the window manager.
xcb_atom_t X11Atom(xcb_connection_t* AConnection, const char* AName)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(AConnection, 0, static_cast<std::uint16_t>(std::strlen(AName)), AName);
    std::unique_ptr<xcb_intern_atom_reply_t, TX11ReplyFree> reply(xcb_intern_atom_reply(AConnection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The server names the root of the screen the window is on; NONE results when the query fails, for
// instance because the window no longer exists.
xcb_window_t X11RootOf(xcb_connection_t* AConnection, xcb_window_t AWindow)
{
    std::unique_ptr<xcb_get_geometry_reply_t, TX11ReplyFree> reply(
        xcb_get_geometry_reply(AConnection, xcb_get_geometry(AConnection, AWindow), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether the running window manager lists AAtom in _NET_SUPPORTED on ARoot.
bool X11WindowManagerSupports(xcb_connection_t* AConnection, xcb_window_t ARoot, xcb_atom_t AAtom)
{
    const xcb_atom_t supported = X11Atom(AConnection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_property_reply_t, TX11ReplyFree> reply(xcb_get_property_reply(
        AConnection, xcb_get_property(AConnection, 0, ARoot, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A missing property comes back as a reply with format 0 and no type, so a non-null reply
    // alone is not enough.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 240 bytes are 60 atoms. The limit of 4096 in
    // the request, by contrast, counts 32-bit units.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, AAtom) != atoms + count;
}

// Top and bottom are tested first so that corners are found before single sides: top with right
// gives 2, right alone 3, and no edge at all 8, a move.
std::uint32_t X11Direction(Qt::Edges AEdges)
{
    const bool left = AEdges & Qt::LeftEdge, right = AEdges & Qt::RightEdge;
    const bool top = AEdges & Qt::TopEdge, bottom = AEdges & Qt::BottomEdge;
    if (top)
        return left ? X11SizeTopLeft : right ? X11SizeTopRight : X11SizeTop;
    if (bottom)
        return left ? X11SizeBottomLeft : right ? X11SizeBottomRight : X11SizeBottom;
    if (left)
        return X11SizeLeft;
    if (right)
        return X11SizeRight;
    return X11Move;
}

// The message names the window but goes to the root, with the two substructure masks under which a
// window manager listens there.
void SendX11MoveResize(xcb_connection_t* AConnection, xcb_window_t ARoot, xcb_window_t AWindow, xcb_atom_t AMessage,
                       std::int32_t AX, std::int32_t AY, std::uint32_t ADirection)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = AWindow;
    message.type = AMessage;
    // The cast keeps the bits of negative coordinates, which occur on screens left of or above the
    // origin.
    message.data.data32[0] = static_cast<std::uint32_t>(AX);
    message.data.data32[1] = static_cast<std::uint32_t>(AY);
    message.data.data32[2] = ADirection;
    message.data.data32[3] = ADirection == X11Cancel ? 0 : XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // source: a normal application
    xcb_send_event(AConnection, 0, ARoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}

bool StartX11WindowManagerDrag(QWindow* AWindow, Qt::Edges AEdges, const QPointF& APressScreenPos)
{
    xcb_connection_t* connection = AWindow ? X11Connection() : nullptr;
    if (!connection)
        return false;
    const auto window = static_cast<xcb_window_t>(AWindow->winId());
    const xcb_window_t root = X11RootOf(connection, window);
    const xcb_atom_t moveResize = X11Atom(connection, "_NET_WM_MOVERESIZE");
    if (root == XCB_WINDOW_NONE || moveResize == XCB_ATOM_NONE || !X11WindowManagerSupports(connection, root, moveResize))
        return false;
    // The window manager takes the pointer with an active grab: the program's own (the implicit
    // grab of the press) has to end first.
    const double ratio = AWindow->devicePixelRatio();
    // Both requests use the same connection, so the server handles the ungrab before it passes on
    // the message.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // Positions arrive in device-independent units and are sent in whole pixels: 400.5 at a ratio
    // of 1.5 is 600.75 and goes out as 601.
    SendX11MoveResize(connection, root, window, moveResize, static_cast<std::int32_t>(std::lround(APressScreenPos.x() * ratio)),
                      static_cast<std::int32_t>(std::lround(APressScreenPos.y() * ratio)), X11Direction(AEdges));
    // xcb buffers requests; without the flush the drag could begin noticeably after the press.
    xcb_flush(connection);
    return true;
}

// Leaves out the support check of the start, because it is meant to follow a request that already
// passed it. The position is sent as 0, 0, as a cancel has no starting point.
void CancelX11WindowManagerDrag(QWindow* AWindow)
{
    xcb_connection_t* connection = AWindow ? X11Connection() : nullptr;
    if (!connection)
        return;
    const auto window = static_cast<xcb_window_t>(AWindow->winId());
    const xcb_window_t root = X11RootOf(connection, window);
    const xcb_atom_t moveResize = X11Atom(connection, "_NET_WM_MOVERESIZE");
    if (root == XCB_WINDOW_NONE || moveResize == XCB_ATOM_NONE)
        return;
    SendX11MoveResize(connection, root, window, moveResize, 0, 0, X11Cancel);
    xcb_flush(connection);
}

}
