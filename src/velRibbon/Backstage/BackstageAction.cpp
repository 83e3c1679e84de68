/*
 * Runs a clickable tile with its texts beside it, from input through state to painting. Mouse
 * events set or clear FPressed and request a repaint, and a completed click or an accepted key
 * calls OnClick. Painting reads the state afresh: enabled, pressed, hovered and focused, plus the
 * look, which CompactLook takes from the nearest backstage among the parents. TileRect is the
 * shared geometry: fill, glyph, caption and focus frame lie inside it, and heading and description
 * start to its right. Colours come from the window's ribbon or its compact palette, with fixed
 * fallbacks in the classic look.
 */
#include "velRibbon/Backstage/BackstageAction.h"

#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Types.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

QColor ActionToColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }

// Starts from the painter's current font, so a size or weight set earlier would carry over; that
// is why callers pass both each time. An empty family keeps the one already in use.
void UseFont(QPainter& APainter, const QString& AFamily, double ASize, bool ABold)
{
    QFont font = APainter.font();
    if (!AFamily.isEmpty())
        font.setFamily(AFamily);
    SetFontSizePx(font, ASize);
    font.setBold(ABold);
    APainter.setFont(font);
}

// The bitmap is rendered in device pixels: size 34 at scale 1.5 gives 51. The target is snapped to
// the same pixel grid so that edges stay sharp. The accent goes to RenderGlyphBitmap before the
// text colour, the reverse of the parameter order here. The returned image is only borrowed.
void DrawGlyph(QPainter& APainter, const QString& AGlyph, const std::vector<std::string>& ASets, double ASize, const QRectF& ATarget,
    TAlphaColor AColor, TAlphaColor AAccent, double AScale)
{
    if (AGlyph.isEmpty())
        return;
    const int pixels = static_cast<int>(std::lround(ASize * AScale));
    if (const QImage* image = RenderGlyphBitmap(AGlyph.toStdString(), ASets, pixels, pixels, AAccent, AColor); image != nullptr && !image->isNull())
        APainter.drawImage(SnapRectToPixels(ATarget, AScale), *image);
}

}

TVelRibbonBackstageAction::TVelRibbonBackstageAction(QWidget* AParent) : QWidget(AParent)
{
    resize(650, 86);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Shared setter for the four strings, working on the member through the reference. An unchanged
// value returns early and causes no repaint.
void TVelRibbonBackstageAction::SetText(QString& AField, const QString& AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    update();
}

void TVelRibbonBackstageAction::SetTextColor(TAlphaColor AValue)
{
    if (FTextColor == AValue)
        return;
    FTextColor = AValue;
    update();
}

// Widths below 80 are raised, so 50 is stored as 80. TileRect still cuts the tile to the width of
// the control when that is smaller.
void TVelRibbonBackstageAction::SetTileWidth(float AValue)
{
    if (AValue == FTileWidth)
        return;
    FTileWidth = std::max(80.0f, AValue);
    update();
}

QRectF TVelRibbonBackstageAction::TileRect() const { return QRectF(0, 0, std::min<double>(FTileWidth, width()), height()); }

// Climbs the parent chain on each call instead of caching the result, so a tile moved to another
// parent follows its new surroundings. Returns null when no backstage lies above.
TVelRibbonBackstage* TVelRibbonBackstageAction::EnclosingBackstage() const
{
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (auto* backstage = dynamic_cast<TVelRibbonBackstage*>(parent))
            return backstage;
    return nullptr;
}

bool TVelRibbonBackstageAction::CompactLook() const
{
    const TVelRibbonBackstage* backstage = EnclosingBackstage();
    return backstage != nullptr && backstage->MacStyleActive();
}

void TVelRibbonBackstageAction::enterEvent(QEnterEvent*) { update(); }

// Drops a pending press, so a release that arrives afterwards does not count as a click.
void TVelRibbonBackstageAction::leaveEvent(QEvent*)
{
    FPressed = false;
    update();
}

// The base handler is not called, so the event stays accepted and does not go on to the parent
// widget.
void TVelRibbonBackstageAction::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::LeftButton && isEnabled()) {
        FPressed = true;
        update();
    }
}

void TVelRibbonBackstageAction::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    // The flag is copied and then cleared before OnClick runs, so a handler that asks Pressed()
    // gets false. A release outside the control clears the press without a click.
    const bool wasPressed = FPressed;
    FPressed = false;
    update();
    // The click: a press and a release inside the control.
    if (wasPressed && rect().contains(AEvent->position().toPoint()) && OnClick)
        OnClick(this);
}

void TVelRibbonBackstageAction::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && AEvent->modifiers() == Qt::NoModifier) {
        if (isEnabled() && OnClick)
            OnClick(this);
        // The key counts as handled even with no OnClick set. Other keys go to QWidget, which lets
        // them travel on to the parent.
        AEvent->accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TVelRibbonBackstageAction::focusInEvent(QFocusEvent* AEvent)
{
    QWidget::focusInEvent(AEvent);
    update();
}

void TVelRibbonBackstageAction::focusOutEvent(QFocusEvent* AEvent)
{
    QWidget::focusOutEvent(AEvent);
    update();
}

void TVelRibbonBackstageAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (CompactLook())
        PaintCompact(painter);
    else
        PaintClassic(painter);
    // Drawn last, since the fill of either look would cover it.
    if (hasFocus())
        PaintFocus(painter);
}

// The keyboard focus: a dotted frame inside the tile in the text colour.
void TVelRibbonBackstageAction::PaintFocus(QPainter& APainter)
{
    const TVelRibbon* ribbon = FirstRibbonOfWindow(this);
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(ActionToColor(ribbon ? ribbon->TextColor() : 0xFF202020), 1, Qt::DotLine));
    // For a tile of 184 by 86 the frame runs from (3.5, 3.5) to (179.5, 81.5), clear of the tile's
    // border.
    APainter.drawRect(TileRect().adjusted(3.5, 3.5, -4.5, -4.5));
}

void TVelRibbonBackstageAction::PaintClassic(QPainter& APainter)
{
    const TVelRibbon* ribbon = FirstRibbonOfWindow(this);
    const bool enabled = isEnabled(), hot = underMouse();
    TAlphaColor fill = 0;
    // The order ranks the states: disabled beats pressed, and pressed beats hover.
    if (!enabled)
        fill = ribbon ? ribbon->SurfaceColor() : 0xFFF0F0F0;
    else if (FPressed)
        fill = ribbon ? ribbon->ButtonPressedColor() : 0xFFD4E8F6;
    else if (hot)
        fill = ribbon ? ribbon->ButtonHotColor() : 0xFFE5F1FB;
    else
        fill = ribbon ? ribbon->ButtonColor() : 0xFFFFFFFF;
    const QRectF tile = TileRect();
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.fillRect(tile, ActionToColor(fill));
    APainter.setPen(QPen(ActionToColor(ribbon ? ribbon->BorderColor() : 0xFF8F8F8F), 1));
    // The half-pixel inset keeps the one-pixel line inside the tile: at width 184 it runs from 0.5
    // to 183.5.
    APainter.drawRect(tile.adjusted(0.5, 0.5, -0.5, -0.5));
    APainter.setRenderHint(QPainter::Antialiasing, true);
    const double cx = tile.center().x();
    // With a tile 184 wide the centre is 92, so the glyph covers x 75 to 109 and y 11 to 45, just
    // above the caption at 47.
    DrawGlyph(APainter, FGlyph, { "RibbonLargeIconsColor", "RibbonIconsColor", "RibbonLargeIconsWhite" }, 34,
        QRectF(cx - 17, tile.top() + 11, 34, 34), ribbon ? ribbon->TextColor() : 0xFF4B5966,
        ribbon ? ribbon->ButtonAccentColor() : 0xFF2A6FD6, devicePixelRatioF());
    const TAlphaColor text = ribbon ? (enabled ? ribbon->TextColor() : ribbon->MutedTextColor()) : (enabled ? 0xFF202020 : 0xFF8A8A8A);
    UseFont(APainter, QStringLiteral("Tervane Sans"), 11, false);
    APainter.setPen(ActionToColor(text));
    DrawCachedText(&APainter, QRectF(QPointF(tile.left() + 8, tile.top() + 47), QPointF(tile.right() - 8, tile.bottom() - 5)), FCaption,
        true, 1, ftNone, taCenter, taCenter);
    const double x0 = tile.right() + 18;
    UseFont(APainter, QStringLiteral("Tervane Sans"), 18, false);
    // FTextColor counts only while the window has no ribbon and the tile is enabled; otherwise the
    // ribbon's colours or the fixed grey apply.
    APainter.setPen(ActionToColor(ribbon ? (enabled ? ribbon->TextColor() : ribbon->MutedTextColor()) : (enabled ? FTextColor : 0xFF8A8A8A)));
    DrawCachedText(&APainter, QRectF(QPointF(x0, 2), QPointF(width(), 31)), FHeading, false, 1, ftNone, taLeading, taCenter);
    UseFont(APainter, QStringLiteral("Tervane Sans"), 11, false);
    APainter.setPen(ActionToColor(ribbon ? ribbon->MutedTextColor() : (enabled ? FTextColor : 0xFF8A8A8A)));
    DrawCachedText(&APainter, QRectF(QPointF(x0, 32), QPointF(width(), height())), FDescription, true, 1, ftNone, taLeading, taLeading);
}

void TVelRibbonBackstageAction::PaintCompact(QPainter& APainter)
{
    const TVelRibbonBackstage* backstage = EnclosingBackstage();
    // The ribbon is looked up from the backstage. Without one the palette of the rmtSystem theme
    // is used.
    const TVelRibbon* ribbon = backstage != nullptr ? FirstRibbonOfWindow(backstage) : nullptr;
    const TVelRibbonCompactPalette palette = CompactPaletteFor(ribbon != nullptr ? ribbon->MacTheme() : rmtSystem);
    const bool enabled = isEnabled(), hot = underMouse();
    const TAlphaColor fill = !enabled ? palette.Background : FPressed ? palette.Pressed : hot ? palette.Hover : palette.Background;
    const QRectF tile = TileRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(tile, 10, 10);
    APainter.fillPath(path, ActionToColor(fill));
    APainter.setPen(QPen(ActionToColor(palette.Line), 1));
    APainter.drawPath(path);
    const double cx = tile.center().x();
    DrawGlyph(APainter, FGlyph, { "RibbonIconsColor", "RibbonIconsWhite" }, 28, QRectF(cx - 14, tile.top() + 14, 28, 28), palette.Text,
        palette.Accent, devicePixelRatioF());
    UseFont(APainter, QString(), 11, false);
    APainter.setPen(ActionToColor(enabled ? palette.Text : palette.MutedText));
    DrawCachedText(&APainter, QRectF(QPointF(tile.left() + 8, tile.top() + 46), QPointF(tile.right() - 8, tile.bottom() - 6)), FCaption,
        true, 1, ftNone, taCenter, taCenter);
    // Uses TileRect rather than the inset tile, so the texts start at 184 + 18 = 202, as in the
    // classic look.
    const double x0 = TileRect().right() + 18;
    UseFont(APainter, QString(), 15, true);
    // The pen set for the caption is still active here, so the heading shares its colour and turns
    // muted with it when the tile is disabled.
    DrawCachedText(&APainter, QRectF(QPointF(x0, 4), QPointF(width(), 30)), FHeading, false, 1, ftNone, taLeading, taCenter);
    UseFont(APainter, QString(), 12, false);
    APainter.setPen(ActionToColor(palette.MutedText));
    DrawCachedText(&APainter, QRectF(QPointF(x0, 32), QPointF(width(), height())), FDescription, true, 1, ftNone, taLeading, taLeading);
}

}
