#pragma once

// Labels and tool tips show their text as it stands, in every window of the program.
// Qt takes a label's text (in its default format) and any tool tip for rich text when it
// looks like a tag before its first line break, and much of what the windows show comes
// from outside: a sender's name, a subject, a folder's or calendar's name from a server, a
// server's error text, a link's address. As markup, "<br>" lets such a text pose as
// another, and an image naming "/dev/zero" makes Qt read that file without end while the
// window stands still. The program writes no markup into labels or tool tips itself, so
// the policy holds for all of them rather than for the ones known to show outside text.

class QApplication;

namespace Velmora::UI {

// From here on: every label gets the plain-text format when it is polished (before its
// first layout), and a widget's own tool tip is shown as plain text. Tool tips a widget
// shows for its parts on its own (a tab's, an item view's) are not reached.
void ShowLabelsAndToolTipsAsPlainText(QApplication& AApplication);

}
