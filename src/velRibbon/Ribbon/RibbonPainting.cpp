// How the ribbon paints itself: background and title bar, window buttons, and in the classic
// look the File, help and collapse buttons and the tab row. Pages, groups, buttons, the
// quick-access bar and the single-row toolbar are children and paint themselves on top.

#include "velRibbon/Ribbon/Ribbon.h"

#include "velRibbon/Button/ImageList.h"
#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace velRibbon {

namespace {

// The side shrinks to the shorter edge of ARect, so a mark stays inside its button: a side of 10
// asked for in a rectangle 46 by 8 gives an 8 by 8 square, still on the centre.
QRectF CenteredSquare(const QRectF& ARect, double ASide)
{
    const double s = std::min({ASide, ARect.width(), ARect.height()});
    return QRectF(ARect.center().x() - s / 2, ARect.center().y() - s / 2, s, s);
}

// Sets the painter's pen to AColor and does not put the old one back, so code that draws lines
// afterwards has to choose its own pen.
void DrawText(QPainter& APainter, const QRectF& ARect, const QString& AText, TAlphaColor AColor)
{
    APainter.setPen(QColor::fromRgba(AColor));
    DrawCachedText(&APainter, ARect, AText, false, 1, ftNone, taCenter, taCenter);
}

// The default branch serves rwbMaximize; rwbNone would land there too, but PaintWindowButtons does
// not ask for it.
TAlphaColor TrafficLightColor(TVelRibbonWindowButton AButton)
{
    switch (AButton) {
    case rwbClose:
        return 0xFFFF5F57;
    case rwbMinimize:
        return 0xFFFFBD2F;
    default:
        return 0xFF28C840;
    }
}

}

// Reads the hot and pressed state that the mouse handlers store and changes nothing in the ribbon.
// It leaves its last pen and brush on the painter, so the caller saves and restores around it.
void TVelRibbon::PaintWindowButtons(QPainter& APainter, bool ACompact)
{
    if (!FShowWindowButtons)
        return;
    for (TVelRibbonWindowButton button : {rwbClose, rwbMaximize, rwbMinimize}) {
        // FWindowButtons is a bit set: rwbMinimize, rwbMaximize and rwbClose are 1, 2 and 3, so
        // their bits are 2, 4 and 8, and the default set of all three is 14.
        if ((FWindowButtons & WindowButtonBit(button)) == 0)
            continue;
        const QRectF r = WindowButtonRect(button);
        if (r.isEmpty())
            continue;
        const bool hot = FHotWindowButton == button;
        // The pressed look needs the pointer still over the button. Dragging off clears the hot
        // button but keeps the pressed one, so the look goes and comes back on return, matching
        // mouseReleaseEvent, which acts only when released over the same button.
        const bool pressed = hot && FPressedWindowButton == button;
        if (ACompact) {
            APainter.setPen(Qt::NoPen);
            APainter.setBrush(QColor::fromRgba(TrafficLightColor(button)));
            APainter.drawEllipse(r);
            // A translucent black disc over the first one darkens whatever colour the button has,
            // so no separate pressed colours are needed.
            if (pressed) {
                APainter.setBrush(QColor::fromRgba(0x35000000));
                APainter.drawEllipse(r);
            }
            if (hot) {
                const QRectF b = CenteredSquare(r, 6);
                APainter.setPen(QPen(QColor::fromRgba(0xAA000000), 1.1));
                if (button == rwbClose) {
                    APainter.drawLine(b.topLeft(), b.bottomRight());
                    APainter.drawLine(b.bottomLeft(), b.topRight());
                } else
                    APainter.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
            }
            continue;
        }
        // Pressed implies hot, so it has to be tested first or the hot fill would win. Close takes
        // fixed reds here instead of the style's button colours.
        if (pressed)
            APainter.fillRect(r, QColor::fromRgba(button == rwbClose ? 0xFFC42B1C : FColors.ButtonPressedColor));
        else if (hot)
            APainter.fillRect(r, QColor::fromRgba(button == rwbClose ? 0xFFD83B01 : FColors.ButtonHotColor));
        const TAlphaColor glyph = hot && button == rwbClose ? 0xFFFFFFFF : EffectiveHeaderTextColor();
        APainter.setPen(QPen(QColor::fromRgba(glyph), 1.2));
        // drawRect fills with the current brush, so this keeps the maximise square an outline.
        APainter.setBrush(Qt::NoBrush);
        const QRectF b = CenteredSquare(r, 10);
        if (button == rwbMinimize)
            APainter.drawLine(QPointF(b.left(), b.bottom() - 1), QPointF(b.right(), b.bottom() - 1));
        else if (button == rwbMaximize) {
            // The state is read from the window on each paint, so a change of it must be followed
            // by update(). Two overlapping outlines mean restore: in a 10 by 10 square the front
            // one spans (0, 2) to (8, 10) and the back one (2, 0) to (10, 8).
            if (IsFormMaximized(OwnerForm())) {
                APainter.drawRect(QRectF(QPointF(b.left(), b.top() + 2), QPointF(b.right() - 2, b.bottom())));
                APainter.drawRect(QRectF(QPointF(b.left() + 2, b.top()), QPointF(b.right(), b.bottom() - 2)));
            } else
                APainter.drawRect(b);
        } else {
            APainter.drawLine(b.topLeft(), b.bottomRight());
            APainter.drawLine(b.bottomLeft(), b.topRight());
        }
    }
}

// Paints over the background that paintEvent has already filled. AContrast says that the header's
// colour stands apart from the face, which decides both the fills and the text colours, so the two
// must be changed together.
void TVelRibbon::PaintClassicTabs(QPainter& APainter, TAlphaColor ATitleColor, bool AContrast)
{
    const TAlphaColor tabAccent = TabAccentColor();
    const QFont before = APainter.font();
    // Luma runs from 0 to 255: a face of 0xFF202020 has 32 and counts as dark, a white one has 255
    // and does not.
    const bool dark = ColorLuma(EffectiveFaceColor()) < 145;
    for (int i = 0; i < PageCount(); ++i) {
        const TVelRibbonPage* page = FVisiblePages[static_cast<std::size_t>(i)];
        // The list holds guarded pointers, so a destroyed page leaves a null entry that still
        // counts in PageCount().
        if (!page)
            continue;
        const QRectF r = TabRect(i);
        const bool active = i == FActivePageIndex;
        const bool hot = i == FHotTab;
        const bool enabled = page->TabEnabled();
        // On a light face without contrast the active tab gets no fill; its bold caption in the
        // accent colour marks it instead.
        if (active && enabled && (AContrast || dark))
            APainter.fillRect(r, QColor::fromRgba(dark ? FColors.ButtonAccentColor : EffectiveFaceColor()));
        else if (hot && !active && enabled)
            APainter.fillRect(r, QColor::fromRgba(AContrast ? FColors.ButtonAccentColor : FColors.ButtonHotColor));

        const TAlphaColor accent = hot && !active && AContrast ? 0xFFFFFFFF : TabGlyphAccentColor();
        double imageInset = 0;
        // A 16 by 16 square, 10 from the left and centred in height: in a tab 28 high it spans 6
        // to 22. It ends at 26, so the caption's inset becomes 34.
        const QRectF target(QPointF(r.left() + 10, r.top() + (r.height() - 16) / 2), QPointF(r.left() + 26, r.top() + (r.height() + 16) / 2));
        // An image index wins over the page's named glyph. If the list has no bitmap for that
        // index, the tab shows no picture and does not fall back to the glyph.
        if (FShowTabImages && FImages && page->ImageIndex() >= 0) {
            if (const QImage* image = FImages->Bitmap(page->ImageIndex(), 16)) {
                APainter.drawImage(target, *image);
                imageInset = target.right() - r.left() + 8;
            }
        } else if (FShowTabImages && !page->Glyph().isEmpty()) {
            const int size = ScaledPixelSize(this, 16);
            if (const QImage* glyph = RenderGlyphBitmapSquare(page->Glyph().toStdString(), GlyphCollectionOrder(), size, accent, FColors.GlyphColor)) {
                const QRectF snapped = SnapRectToPixels(target, ControlPixelScale(this));
                APainter.drawImage(snapped, *glyph);
                // Measured from the snapped rectangle, so the caption keeps its gap of 8 from
                // where the glyph really ends.
                imageInset = snapped.right() - r.left() + 8;
            }
        }
        double hintInset = 0;
        if (FShowTabShortCutHints && !page->ShortCutHint().isEmpty()) {
            const double w = ShortCutHintWidth(page->ShortCutHint());
            // With a hint 30 wide the pill starts 38 from the right edge, and hintInset becomes
            // 46.
            const QRectF pill(QPointF(r.right() - w - 8, r.top() + 5), QPointF(r.right() - 8, r.bottom() - 5));
            QPainterPath path;
            path.addRoundedRect(pill, 7, 7);
            APainter.fillPath(path, QColor::fromRgba(active ? FColors.ButtonHotColor : hot ? 0x08FFFFFF : FColors.HeaderColor));
            APainter.strokePath(path, QPen(QColor::fromRgba(FColors.BorderColor), 1));
            QFont small = APainter.font();
            SetFontSizePx(small, 10);
            APainter.setFont(small);
            const TAlphaColor hint = !enabled ? 0x88939EAA : active && AContrast ? FColors.ButtonAccentColor : active ? tabAccent : ATitleColor;
            DrawText(APainter, pill, page->ShortCutHint(), hint);
            APainter.setFont(before);
            hintInset = r.right() - pill.left() + 8;
        }
        // The caption sits between the glyph and the hint pill. The tab's width makes room
        // for each on its own side; one inset taken on both sides would clip the caption by
        // the glyph's share.
        QRectF caption(QPointF(r.left() + std::max(12.0, imageInset), r.top()),
            QPointF(r.right() - std::max(12.0, hintInset), r.bottom()));
        // Too narrow for a caption between the insets, so they are dropped for 12 on each side.
        // With insets of 34 and 46, a tab 100 wide leaves 20 and falls back to 76; the text may
        // then reach over the glyph or the pill.
        if (caption.width() < 24)
            caption = QRectF(QPointF(r.left() + 12, r.top()), QPointF(r.right() - 12, r.bottom()));
        TAlphaColor color = 0x88939EAA;
        if (enabled) {
            // The dark case comes first because the active tab is then filled with the accent
            // colour, on which accent-coloured text would vanish.
            if (active && dark)
                color = 0xFFFFFFFF;
            else if (active && AContrast)
                color = FColors.ButtonAccentColor;
            else if (active)
                color = tabAccent;
            else if (hot && AContrast)
                color = 0xFFFFFFFF;
            else
                color = ATitleColor;
        }
        // Starts from the saved font, so the bold of an active or hot tab does not carry over to
        // the next caption.
        QFont font = before;
        font.setBold(active || hot);
        APainter.setFont(font);
        DrawText(APainter, caption, page->Caption(), color);
    }
    APainter.setFont(before);
}

// Works from back to front: background, title, window buttons, then the classic controls and tabs,
// since later fills would cover anything drawn before them.
void TVelRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width(), h = height(), ch = FCaptionHeight, th = FTabHeight;
    const bool compact = SingleRowActive();
    const TVelRibbonCompactPalette palette = CompactPaletteFor(FMacTheme);
    const TAlphaColor title = compact ? palette.Text : EffectiveHeaderTextColor();
    const bool contrast = compact ? false : HeaderContrastsWithFace();
    if (compact) {
        painter.fillRect(rect(), QColor::fromRgba(palette.Background));
        painter.setPen(QPen(QColor::fromRgba(palette.Line), 1));
        // The half pixel centres the one-pixel line on a pixel row: for a caption height of 30 it
        // runs at 29.5, the title bar's last row.
        painter.drawLine(QPointF(0, ch - 0.5), QPointF(w, ch - 0.5));
        painter.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    } else {
        const double q = QatOffset();
        painter.fillRect(rect(), QColor::fromRgba(EffectiveFaceColor()));
        // The header band covers the top of the face fill and reaches one pixel further than the
        // tabs, under the border line. With heights of 30 and 28 and no offset it ends at 59 and
        // the line runs at 58.5.
        painter.fillRect(QRectF(QPointF(0, 0), QPointF(w, ch + th + q + 1)), QColor::fromRgba(FColors.HeaderColor));
        painter.setPen(QPen(QColor::fromRgba(FColors.BorderColor), 1));
        painter.drawLine(QPointF(0, ch + th + q + 0.5), QPointF(w, ch + th + q + 0.5));
    }
    DrawText(painter, TitleRect(), FCaption, title);
    // Keeps the antialiasing and the pens and brushes of the window buttons away from what is
    // drawn next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    PaintWindowButtons(painter, compact);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgba(title), 1));
    if (!compact) {
        if (FAppButtonVisible) {
            const QRectF app = AppButtonRect();
            // With contrast the button takes the header's own colour, so only its caption stands
            // out; otherwise it is an accent block with white text.
            painter.fillRect(app, QColor::fromRgba(contrast ? FColors.HeaderColor : FColors.ButtonAccentColor));
            DrawText(painter, app, FAppButtonCaption, contrast ? title : 0xFFFFFFFF);
        }
        if (FHelpButtonVisible) {
            const QRectF help = HelpButtonRect();
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor::fromRgba(title), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(help);
            painter.restore();
            DrawText(painter, help, QStringLiteral("?"), title);
        }
    }
    // Drawn in both looks, as mouseReleaseEvent accepts the collapse click in both. The arrow
    // shows what a click will do: up collapses an expanded ribbon, down opens it.
    FillArrowTriangle(this, &painter, CollapseButtonRect().center(), 6, 4, FExpanded ? adUp : adDown, title, 1);
    if (!compact)
        PaintClassicTabs(painter, title, contrast);
}

}
