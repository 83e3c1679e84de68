/*
 * Paints a label's text on an emoji-aware canvas and falls back to plain QLabel painting when the
 * canvas is missing or the caption is declined. Font, colour, alignment and rectangle are read
 * from the widget at every paint, so nothing is kept between calls.
 */
#include "HtmlViewer/Text/Qt/VelEmojiText.h"

#include "HtmlViewer/Text/EmojiAssets.h"
#include "HtmlViewer/Text/Qt/QtTextBackendPch.h"

#include <QtGui/QPaintEvent>
#include <QtWidgets/QStyle>

namespace HtmlViewer {

namespace {

THtmlCanvasTextAlign HorizontalAlign(Qt::Alignment alignment, Qt::LayoutDirection direction)
{
    // visualAlignment mirrors left and right for right-to-left layouts, so a plain AlignLeft there
    // ends up as hctaTrailing.
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction, alignment) & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter)
        return hctaCenter;
    if (horizontal & Qt::AlignRight)
        return hctaTrailing;
    return hctaLeading;
}

THtmlCanvasTextAlign VerticalAlign(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignTop)
        return hctaLeading;
    if (alignment & Qt::AlignBottom)
        return hctaTrailing;
    return hctaCenter;
}

}

void TVelEmojiText::paintEvent(QPaintEvent* AEvent)
{
    THtmlEmojiCaption caption;
    caption.Text = text().toStdString();
    // pixelSize() is -1 for a font set in points; 9 pt then becomes 9 * 96 / 72 = 12 px.
    const QFont& font = this->font();
    // Canvas sizes are CSS pixels at 96 dpi.
    caption.FontSize = font.pixelSize() > 0 ? static_cast<float>(font.pixelSize())
                                            : static_cast<float>(font.pointSizeF() * 96.0 / 72.0);
    caption.FontStyles = static_cast<THtmlFontStyles>((font.bold() ? hfsBold : 0) | (font.italic() ? hfsItalic : 0)
        | (font.underline() ? hfsUnderline : 0) | (font.strikeOut() ? hfsStrikeOut : 0));
    caption.FontFamily = font.family().toStdString();
    caption.Color = palette().color(foregroundRole()).rgba();
    caption.HorizontalAlign = HorizontalAlign(alignment(), layoutDirection());
    caption.VerticalAlign = VerticalAlign(alignment());
    caption.WordWrap = wordWrap();
    caption.Opacity = 1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto canvas = CreatePainterCanvas(&painter);
    const QRect local = contentsRect();
    // Width is added to left because QRect::right() is left + width - 1, one pixel short of the
    // edge.
    const TRectF rect { static_cast<float>(local.left()), static_cast<float>(local.top()),
        static_cast<float>(local.left() + local.width()), static_cast<float>(local.top() + local.height()) };
    if (canvas && PaintEmojiCaption(*canvas, rect, caption))
        return;
    // QLabel opens its own painter on this widget, and Qt allows only one active at a time.
    painter.end();
    QLabel::paintEvent(AEvent);
}

}
