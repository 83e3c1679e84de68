#pragma once

// Moves and resizes driven by the X11 window manager (_NET_WM_MOVERESIZE, EWMH §4.3).
//
// Qt's QWindow::startSystemMove/startSystemResize tell the window manager to start at the
// pointer position of the last pointer event Qt's X11 connection has read, not at the press
// that started the drag. When the program is busy and a motion already waits behind the
// press, the window manager starts from that motion's position, and the edge then stays
// behind the pointer by that distance for the whole drag. These functions send the request
// with the position of the press itself.

#include <QtCore/QPointF>
#include <QtCore/Qt>

class QWindow;

namespace velRibbon {

// Asks the window manager to move AWindow (AEdges empty) or to resize it at AEdges, starting at
// APressScreenPos (device-independent screen coordinates of the press). False when the program
// does not run on X11 or the window manager does not offer the request; the caller then uses
// Qt's own request or follows the pointer itself.
bool StartX11WindowManagerDrag(QWindow* AWindow, Qt::Edges AEdges, const QPointF& APressScreenPos);

// Withdraws a request of StartX11WindowManagerDrag whose button went up before the window manager
// took the pointer (the release then reached the program): the window manager would otherwise
// start a drag with no button held.
void CancelX11WindowManagerDrag(QWindow* AWindow);

}
