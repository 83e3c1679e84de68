/*
 * Paints the localised caption over the one the base backstage has drawn and tracks whether the
 * pointer is on the bottom button. The mouse handlers keep FBottomButtonHot current and request a
 * repaint only when it changes; paintEvent reads it.
 */
#include "UI/Shell/LocalizedBackstage.h"

#include <QMouseEvent>
#include <QPainter>

namespace Velmora::UI {

void TVelmoraLocalizedBackstage::SetBottomButtonText(const QString& AText)
{
    if (AText == FBottomButtonText)
        return;
    FBottomButtonText = AText;
    update();
}

void TVelmoraLocalizedBackstage::paintEvent(QPaintEvent* AEvent)
{
    // The base paints first; the fills below would otherwise be drawn over by it.
    TVelRibbonBackstage::paintEvent(AEvent);
    if (!BottomButtonPainted() || FBottomButtonText.isEmpty())
        return;
    const QRectF button = BottomButtonRect();
    // The base's glyph in the first 44 units stays; its caption is covered.
    const QRectF caption(QPointF(button.left() + 44, button.top()), button.bottomRight());
    QPainter painter(this);
    // The accent colour covers the old caption, then translucent white lightens it: alpha 20 of
    // 255 normally, 50 under the pointer.
    painter.fillRect(caption, QColor::fromRgba(AccentColor()));
    painter.fillRect(caption, QColor(255, 255, 255, FBottomButtonHot ? 0x32 : 0x14));
    QFont font(QStringLiteral("Tervane Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // A button 200 wide leaves 200 - 48 - 8 = 144 for the text; longer captions end in an
    // ellipsis.
    const QRectF text(QPointF(button.left() + 48, button.top()), QPointF(button.right() - 8, button.bottom()));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(FBottomButtonText, Qt::ElideRight, static_cast<int>(text.width())));
}

void TVelmoraLocalizedBackstage::mouseMoveEvent(QMouseEvent* AEvent)
{
    TVelRibbonBackstage::mouseMoveEvent(AEvent);
    const bool hot = BottomButtonPainted() && BottomButtonRect().contains(AEvent->position());
    if (hot != FBottomButtonHot) {
        FBottomButtonHot = hot;
        update();
    }
}

void TVelmoraLocalizedBackstage::leaveEvent(QEvent* AEvent)
{
    TVelRibbonBackstage::leaveEvent(AEvent);
    // No move event follows once the pointer is outside, so the highlight is cleared here.
    if (FBottomButtonHot) {
        FBottomButtonHot = false;
        update();
    }
}

}
