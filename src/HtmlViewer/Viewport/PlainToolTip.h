#pragma once

// Qt shows a tool tip, and a label in its default format, as rich text when the text looks
// like markup before its first line break (Qt::mightBeRichText). Outside text (a link's
// address, a sender's name) is no markup of ours: shown as rich text, a "<br>" would let it
// pose as another address, and an "<img src='/dev/zero'>" would make Qt read that file to
// its end while the window stands still. This is the text as Qt shows plain text.

#include <QString>
#include <QTextDocument>

namespace HtmlViewer {

inline QString PlainToolTip(const QString& AText)
{
    return Qt::mightBeRichText(AText) ? Qt::convertFromPlainText(AText, Qt::WhiteSpaceNoWrap) : AText;
}

}
