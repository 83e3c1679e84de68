#pragma once

// The emoji text label of the user interface: a QLabel whose one-line caption draws
// its emoji as images from the emoji asset set (EmojiAssets.h). A caption without
// emoji, or with word wrap on, paints exactly like the plain label. The subject and
// sender labels of the reading pane and the message window use it.
//
// This header includes Qt Widgets; only user-interface code includes it.

#include <QtWidgets/QLabel>

namespace HtmlViewer {

class TVelEmojiText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

}
