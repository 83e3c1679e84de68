/*
 * Paints a menu page over the whole parent, with a list of entries on the left and the active
 * section widget on the right, and turns left-button releases into a page change, a hide or a
 * window close. Entries come from the child sections, or from FItems while there are none.
 * ItemRect computes positions on demand from the index, so painting, hit testing and hover share
 * the same geometry. Changes to the entries, the active index or the menu width end in
 * UpdateLayout, while changes to the bottom area only repaint. The ribbon's presentation mode
 * chooses between the classic and the compact geometry and painting.
 */
#include "velRibbon/Backstage/Backstage.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Types.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtCore/QChildEvent>
#include <QtCore/QMetaObject>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// Reads the value as alpha, red, green, blue and keeps the alpha, which the translucent fills
// below need: 0x32FFFFFF is white at 50/255, about 20 percent.
QColor ToColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }

// Leaves its own pen set on the painter, so callers set the pen again before they draw text or
// outlines.
void DrawLine(QPainter& APainter, TAlphaColor AColor, double AWidth, const QPointF& AFrom, const QPointF& ATo)
{
    APainter.setPen(QPen(ToColor(AColor), AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.drawLine(AFrom, ATo);
}

}

// --- section

TVelRibbonBackstageSection::TVelRibbonBackstageSection(QWidget* AParent) : QWidget(AParent) {}

// The caption is painted by the backstage, not by the section, so the parent has to be told. A
// section under another kind of parent just stores the text.
void TVelRibbonBackstageSection::SetCaption(const QString& AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    if (auto* backstage = dynamic_cast<TVelRibbonBackstage*>(parentWidget()))
        backstage->UpdateLayout();
}

// The glyph has no influence on any rectangle, so a repaint of the parent is enough.
void TVelRibbonBackstageSection::SetGlyph(const QString& AValue)
{
    if (FGlyph == AValue)
        return;
    FGlyph = AValue;
    if (parentWidget() != nullptr)
        parentWidget()->update();
}

// --- backstage

TVelRibbonBackstage::TVelRibbonBackstage(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Backstage"));
    setGeometry(32, 96, 920, 560);
    // Without tracking, Qt reports moves only while a button is held, and the hover state in
    // mouseMoveEvent would not follow the pointer.
    setMouseTracking(true);
    hide();
    ClampActiveIndex();
}

// Out-of-range values are clamped, not refused: with three entries 7 becomes 2 and -4 becomes 0.
// While entries exist there is therefore no way to select none.
void TVelRibbonBackstage::SetActiveIndex(int AValue)
{
    FActiveIndex = AValue;
    ClampActiveIndex();
    UpdateLayout();
}

// Keeps FActiveIndex at -1 without entries and within 0..n-1 otherwise, so the first entry to
// appear turns -1 into 0. The empty case needs its own branch because std::clamp is undefined when
// the upper bound (-1) lies below the lower one.
void TVelRibbonBackstage::ClampActiveIndex()
{
    const int n = EntryCount();
    FActiveIndex = n == 0 ? -1 : std::clamp(FActiveIndex, 0, n - 1);
}

void TVelRibbonBackstage::SetBottomButtonMode(TVelRibbonBackstageBottomButtonMode AValue)
{
    if (FBottomButtonMode != AValue) {
        FBottomButtonMode = AValue;
        update();
    }
}

void TVelRibbonBackstage::SetBottomButtonVisible(bool AValue)
{
    if (FBottomButtonVisible != AValue) {
        FBottomButtonVisible = AValue;
        update();
    }
}

void TVelRibbonBackstage::SetBottomButtonSeparator(bool AValue)
{
    if (FBottomButtonSeparator != AValue) {
        FBottomButtonSeparator = AValue;
        update();
    }
}

// Negative counts become 0. A count above the number of entries is kept as it is; ItemRect then
// puts all entries in the upper list until enough of them exist.
void TVelRibbonBackstage::SetBottomMenuItemCount(int AValue)
{
    AValue = std::max(0, AValue);
    if (FBottomMenuItemCount != AValue) {
        FBottomMenuItemCount = AValue;
        update();
    }
}

void TVelRibbonBackstage::SetBottomMenuReverseOrder(bool AValue)
{
    if (FBottomMenuReverseOrder != AValue) {
        FBottomMenuReverseOrder = AValue;
        update();
    }
}

// The width never falls below 220. The sections must be laid out again, because ContentRect starts
// where the menu ends.
void TVelRibbonBackstage::SetMenuWidth(float AValue)
{
    FMenuWidth = std::max(220.0f, AValue);
    UpdateLayout();
}

void TVelRibbonBackstage::SetItems(const QStringList& AValue)
{
    FItems = AValue;
    ClampActiveIndex();
    UpdateLayout();
}

// Counts only direct children of the section type, in the order of the child list.
// QWidget::raise() and lower() reorder that list, so calling them on a section would move its menu
// entry too. Indexes outside the range, -1 included, give nullptr.
TVelRibbonBackstageSection* TVelRibbonBackstage::Section(int AIndex) const
{
    int i = 0;
    for (QObject* child : children())
        if (auto* section = dynamic_cast<TVelRibbonBackstageSection*>(child)) {
            if (i == AIndex)
                return section;
            ++i;
        }
    return nullptr;
}

// One section is enough to put FItems out of use; the two sources are never mixed.
int TVelRibbonBackstage::EntryCount() const
{
    int sections = 0;
    for (QObject* child : children())
        if (dynamic_cast<TVelRibbonBackstageSection*>(child) != nullptr)
            ++sections;
    return sections > 0 ? sections : static_cast<int>(FItems.size());
}

// A section without a caption gets a numbered one counted from 1, so index 0 reads "Seite 1". The
// test for Section(0) keeps an index past the last section from falling through to FItems.
QString TVelRibbonBackstage::EntryCaption(int AIndex) const
{
    if (TVelRibbonBackstageSection* section = Section(AIndex))
        return section->Caption().isEmpty() ? QStringLiteral("Seite %1").arg(AIndex + 1) : section->Caption();
    if (Section(0) == nullptr && AIndex >= 0 && AIndex < FItems.size())
        return FItems.at(AIndex);
    return QString();
}

QString TVelRibbonBackstage::EntryGlyph(int AIndex) const
{
    TVelRibbonBackstageSection* section = Section(AIndex);
    return section != nullptr ? section->Glyph().trimmed() : QString();
}

bool TVelRibbonBackstage::MacStyleActive() const
{
    const TVelRibbon* ribbon = BackstageRibbon();
    return ribbon != nullptr && ribbon->EffectivePresentationMode() == rpmMacToolbar;
}

TVelRibbon* TVelRibbonBackstage::OwnerRibbon() const { return FirstRibbonOfWindow(this); }

// Prefers the ribbon in the window that names this object as its backstage, which matters when a
// window holds several ribbons. If none does, OwnerRibbon() decides.
TVelRibbon* TVelRibbonBackstage::BackstageRibbon() const
{
    QWidget* form = ParentFormOf(this);
    if (form != nullptr)
        for (QWidget* child : form->findChildren<QWidget*>())
            if (auto* ribbon = dynamic_cast<TVelRibbon*>(child); ribbon != nullptr && ribbon->Backstage() == this)
                return ribbon;
    return OwnerRibbon();
}

// In classic mode the button ends at y 88, exactly where the first entry begins. In compact mode
// it is a 30 by 30 square that PaintCompact rounds to a circle.
QRectF TVelRibbonBackstage::BackButtonRect() const
{
    return MacStyleActive() ? QRectF(QPointF(10, 10), QPointF(40, 40)) : QRectF(QPointF(0, 34), QPointF(FMenuWidth, 88));
}

// The last FBottomMenuItemCount entries hang from the lower edge, the others run down from the
// top. An index out of range gives an empty rectangle.
QRectF TVelRibbonBackstage::ItemRect(int AIndex) const
{
    const int n = EntryCount(), b = FBottomMenuItemCount;
    const double M = FMenuWidth, H = height();
    const bool compact = MacStyleActive();
    if (AIndex < 0 || AIndex >= n)
        return QRectF();
    // With n = 5 and b = 2 the entries 3 and 4 are at the bottom. If b exceeds n, none is.
    const bool bottom = b >= 1 && n >= b && AIndex >= n - b;
    // Compact rows are 30 high at a pitch of 32, so entry 1 covers 84 to 114 and the gap of 2
    // belongs to no entry. Classic rows are 48 high and touch each other.
    if (!bottom)
        return compact ? QRectF(QPointF(10, 52 + 32.0 * AIndex), QPointF(M - 10, 82 + 32.0 * AIndex))
                       : QRectF(QPointF(0, 88 + 48.0 * AIndex), QPointF(M, 136 + 48.0 * AIndex));
    // Mirrors the index inside the bottom group only: with n = 5 and b = 2, entry 3 gets j = 4 and
    // entry 4 gets j = 3.
    const int j = FBottomMenuReverseOrder ? 2 * n - b - 1 - AIndex : AIndex;
    if (compact)
        return QRectF(QPointF(10, H - 10 - 32.0 * (n - j)), QPointF(M - 10, H - 10 - 32.0 * (n - j) + 30));
    // The extra 24 make room for the separator line. With H = 560 the last row ends at 488, the
    // button starts at 512 and PaintClassic draws the line at 500. The 48 for the button stay
    // reserved even when it is not visible.
    const double s = FBottomButtonVisible && FBottomButtonSeparator ? 24 : 0;
    return QRectF(QPointF(0, H - 48 - s - 48.0 * (n - j)), QPointF(M, H - 48 - s - 48.0 * (n - j - 1)));
}

QRectF TVelRibbonBackstage::BottomButtonRect() const { return QRectF(QPointF(0, height() - 48), QPointF(FMenuWidth, height())); }

QRectF TVelRibbonBackstage::ContentRect() const { return QRectF(QPointF(FMenuWidth, MacTitleInset()), QPointF(width(), height())); }

QString TVelRibbonBackstage::BottomButtonCaption() const
{
    return FBottomButtonMode == bbmExit ? QStringLiteral("Beenden") : QString::fromUtf8("Schließen");
}

// White text is drawn on this colour, so a header that is too light is replaced by the button
// accent. The weighted brightness runs from 0 to 255: 0xFF2D4B73 gives 70 and would be kept, white
// gives 255 and would not.
TAlphaColor TVelRibbonBackstage::AccentColor() const
{
    const TVelRibbon* ribbon = OwnerRibbon();
    if (ribbon == nullptr)
        return 0xFF2D4B73;
    const TAlphaColor header = ribbon->HeaderColor();
    const int r = (header >> 16) & 0xFF, g = (header >> 8) & 0xFF, b = header & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000 > 150 ? ribbon->ButtonAccentColor() : header;
}

// Fits the backstage to its parent, gives the sections the content area and shows only the active
// one. Ends with a repaint, so callers need none of their own.
void TVelRibbonBackstage::UpdateLayout()
{
    if (FLayingOut > 0)
        return;
    // setGeometry below can raise a resize event, whose handler calls this method again; the
    // counter makes that inner call return at once.
    ++FLayingOut;
    // The backstage covers its whole parent.
    if (parentWidget() != nullptr && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    // Must follow the setGeometry above, since ContentRect is built from the current width and
    // height.
    const QRect content = ContentRect().toRect();
    const int n = EntryCount();
    for (int i = 0; i < n; ++i)
        if (TVelRibbonBackstageSection* section = Section(i)) {
            section->setGeometry(content);
            // isHidden() is true only for an explicit hide, not when merely the parent is
            // invisible. The active section is thus prepared before the window appears.
            section->setVisible(!isHidden() && i == FActiveIndex);
            section->setAttribute(Qt::WA_TransparentForMouseEvents, i != FActiveIndex);
        }
    --FLayingOut;
    update();
}

// The first match wins. QRectF::contains includes the edges, so at y = 136 in classic mode entries
// 0 and 1 both match and 0 is returned. The same rule decides where the upper and bottom lists
// overlap in a low window.
int TVelRibbonBackstage::EntryAt(const QPointF& APoint) const
{
    for (int i = 0; i < EntryCount(); ++i)
        if (ItemRect(i).contains(APoint))
            return i;
    return -1;
}

// The order of the tests settles overlaps: back button first, then bottom button, then entries.
// Other mouse buttons do nothing here.
void TVelRibbonBackstage::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QWidget::mouseReleaseEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPointF at = AEvent->position();
    if (BackButtonRect().contains(at)) {
        hide();
        return;
    }
    if (BottomButtonShown() && BottomButtonRect().contains(at)) {
        if (FBottomButtonMode == bbmExit) {
            // Leaving the program goes through the window's own close path, so that its
            // ordered shutdown runs (quitting the event loop would skip it).
            hide();
            // The backstage is hidden before the close, so it stays hidden if the window refuses
            // to close.
            if (QWidget* form = ParentFormOf(this))
                form->close();
        } else
            hide();
        return;
    }
    const int index = EntryAt(at);
    if (index < 0)
        return;
    // The index is set before the callback, so a handler sees the new page already active.
    // Clicking the entry that is already active reports the click again.
    SetActiveIndex(index);
    if (OnItemClick)
        OnItemClick(this, index, EntryCaption(index));
}

void TVelRibbonBackstage::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    const QPointF at = AEvent->position();
    const bool back = BackButtonRect().contains(at);
    const bool bottom = BottomButtonShown() && BottomButtonRect().contains(at);
    const int hot = EntryAt(at);
    // Moves arrive constantly, so a repaint is requested only when one of the three hover states
    // changes.
    if (back != FBackHot || bottom != FBottomHot || hot != FHotIndex) {
        FBackHot = back;
        FBottomHot = bottom;
        FHotIndex = hot;
        update();
    }
}

void TVelRibbonBackstage::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    if (FBackHot || FBottomHot || FHotIndex != -1) {
        FBackHot = FBottomHot = false;
        FHotIndex = -1;
        update();
    }
}

// All three handlers need the layout: the size sets the content area, and showing or hiding
// changes isHidden(), which decides whether the active section is visible.
void TVelRibbonBackstage::resizeEvent(QResizeEvent*) { UpdateLayout(); }
void TVelRibbonBackstage::showEvent(QShowEvent*) { UpdateLayout(); }
void TVelRibbonBackstage::hideEvent(QHideEvent*) { UpdateLayout(); }

void TVelRibbonBackstage::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (AEvent->added() || AEvent->removed()) {
        // On removal Qt has already taken the child out of the list, so the count is the new one.
        // Removing the last entry while it is active moves the selection to the one before it.
        ClampActiveIndex();
        UpdateLayout();
        // A section announces itself before it is fully built: lay out again once it is.
        if (AEvent->added())
            QMetaObject::invokeMethod(this, [this] {
                // Only now does the dynamic_cast recognise the new section, so this clamp is the
                // one that activates the first section. Since this object is the context of the
                // queued call, Qt drops the call if the backstage is destroyed first.
                ClampActiveIndex();
                UpdateLayout();
            }, Qt::QueuedConnection);
    }
}

void TVelRibbonBackstage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (MacStyleActive())
        PaintCompact(painter);
    else
        PaintClassic(painter);
}

// Paints from back to front: surface, accent strip, buttons, entries and finally the content area.
void TVelRibbonBackstage::PaintClassic(QPainter& APainter)
{
    const double W = width(), H = height(), M = FMenuWidth;
    const TVelRibbon* ribbon = OwnerRibbon();
    APainter.fillRect(QRectF(0, 0, W, H), ToColor(ribbon != nullptr ? ribbon->SurfaceColor() : 0xFFF4F6F9));
    APainter.fillRect(QRectF(0, 0, M, H), ToColor(AccentColor()));
    const QRectF back = BackButtonRect();
    APainter.fillRect(back, ToColor(FBackHot ? 0x32FFFFFF : 0x14FFFFFF));
    const double cy = back.center().y();
    APainter.setPen(QPen(Qt::white, 1.5));
    // The brush has to stay off: the exit circle and the frame around the active entry are drawn
    // later without setting a brush of their own.
    APainter.setBrush(Qt::NoBrush);
    APainter.drawEllipse(QPointF(33, cy), 10, 10);
    DrawLine(APainter, 0xFFFFFFFF, 1.5, QPointF(38, cy), QPointF(28, cy));
    DrawLine(APainter, 0xFFFFFFFF, 1.5, QPointF(28, cy), QPointF(33, cy - 5));
    DrawLine(APainter, 0xFFFFFFFF, 1.5, QPointF(28, cy), QPointF(33, cy + 5));
    if (FBottomButtonVisible && FBottomButtonSeparator)
        APainter.fillRect(QRectF(QPointF(14, H - 60), QPointF(M - 14, H - 59)), ToColor(0x3CFFFFFF));
    if (FBottomButtonVisible) {
        const QRectF band = BottomButtonRect();
        APainter.fillRect(band, ToColor(FBottomHot ? 0x32FFFFFF : 0x14FFFFFF));
        const double L = band.left(), by = band.center().y(), stroke = FBottomHot ? 1.8 : 1.5;
        if (FBottomButtonMode == bbmExit) {
            APainter.setPen(QPen(Qt::white, stroke));
            APainter.drawEllipse(QRectF(QPointF(L + 22, by - 8), QPointF(L + 38, by + 8)));
            DrawLine(APainter, 0xFFFFFFFF, stroke, QPointF(L + 30, by - 12), QPointF(L + 30, by - 2));
        } else {
            DrawLine(APainter, 0xFFFFFFFF, stroke, QPointF(L + 11, by - 7), QPointF(L + 25, by + 7));
            DrawLine(APainter, 0xFFFFFFFF, stroke, QPointF(L + 25, by - 7), QPointF(L + 11, by + 7));
        }
        APainter.setPen(Qt::white);
        DrawCachedText(&APainter, QRectF(QPointF(L + 48, band.top()), QPointF(band.right() - 8, band.bottom())),
            BottomButtonCaption(), false, 1, ftNone, taLeading, taCenter);
    }
    const double scale = devicePixelRatioF();
    for (int i = 0; i < EntryCount(); ++i) {
        const QRectF r = ItemRect(i);
        // Active wins over hovered for the fill, but the 3 wide strip at the left edge is drawn
        // for a hovered entry even when it is active.
        if (i == FActiveIndex)
            APainter.fillRect(r, ToColor(0x38000000));
        else if (i == FHotIndex)
            APainter.fillRect(r, ToColor(0x30FFFFFF));
        if (i == FHotIndex)
            APainter.fillRect(QRectF(r.left(), r.top(), 3, r.height()), ToColor(0xAAFFFFFF));
        if (i == FActiveIndex) {
            APainter.setPen(QPen(Qt::white, 1));
            APainter.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
        }
        const double L = r.left(), ey = r.center().y();
        const QString glyph = EntryGlyph(i);
        if (!glyph.isEmpty()) {
            // The glyph is rendered in device pixels, so it stays sharp on scaled screens: 18 at a
            // scale of 1.5 gives 27. The caption starts at L + 42 with or without a glyph, which
            // keeps the captions aligned.
            const int size = static_cast<int>(std::lround(18 * scale));
            if (const QImage* image = RenderGlyphBitmap(glyph.toStdString(), { "RibbonIconsWhite", "RibbonIconsColor" }, size, size,
                    0, 0xFFFFFFFF))
                APainter.drawImage(SnapRectToPixels(QRectF(QPointF(L + 17, ey - 9), QPointF(L + 35, ey + 9)), scale), *image);
        }
        APainter.setPen(Qt::white);
        DrawCachedText(&APainter, QRectF(QPointF(L + 42, r.top()), QPointF(r.right() - 8, r.bottom())), EntryCaption(i), false, 1,
            ftNone, taLeading, taCenter);
    }
    APainter.fillRect(ContentRect(), ToColor(ribbon != nullptr ? ribbon->SurfaceColor() : 0xFFF3F3F3));
}

void TVelRibbonBackstage::PaintCompact(QPainter& APainter)
{
    const TVelRibbon* ribbon = BackstageRibbon();
    const TVelRibbonMacTheme theme = ribbon != nullptr ? ribbon->MacTheme() : rmtSystem;
    const TVelRibbonCompactPalette palette = CompactPaletteFor(theme);
    // The palette does not supply the surface and menu colours used below, so light or dark is
    // resolved separately for them.
    const bool dark = ResolveCompactTheme(theme) == rmtDark;
    const double W = width(), H = height(), M = FMenuWidth;
    APainter.fillRect(QRectF(0, 0, W, H), ToColor(dark ? 0xFF1E1E1F : 0xFFFFFFFF));
    APainter.fillRect(QRectF(0, 0, M, H), ToColor(dark ? 0xFF2B2B2E : 0xFFE9E9EC));
    // Half a unit inside the edge, a line of width 1 fills exactly the last column of the menu.
    DrawLine(APainter, palette.Line, 1, QPointF(M - 0.5, 0), QPointF(M - 0.5, H));
    const QRectF back = BackButtonRect();
    if (FBackHot) {
        // A radius of 15 on the 30 by 30 rectangle gives a full circle.
        QPainterPath path;
        path.addRoundedRect(back, 15, 15);
        APainter.fillPath(path, ToColor(palette.Hover));
    }
    const double cy = back.center().y(), bl = back.left();
    APainter.setPen(QPen(ToColor(palette.Text), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.drawPolyline(QPolygonF({ QPointF(bl + 18, cy - 6), QPointF(bl + 12, cy), QPointF(bl + 18, cy + 6) }));
    const double scale = devicePixelRatioF();
    QFont font = APainter.font();
    SetFontSizePx(font, 13);
    APainter.setFont(font);
    for (int i = 0; i < EntryCount(); ++i) {
        const QRectF r = ItemRect(i);
        const bool active = i == FActiveIndex;
        if (active || i == FHotIndex) {
            QPainterPath path;
            path.addRoundedRect(r, 6, 6);
            APainter.fillPath(path, ToColor(active ? palette.Accent : palette.Hover));
        }
        const double L = r.left(), ey = r.center().y();
        const QString glyph = EntryGlyph(i);
        if (!glyph.isEmpty()) {
            const int size = static_cast<int>(std::lround(16 * scale));
            // The active entry lies on the accent fill, so its glyph is requested in white; the
            // others get the palette's text and accent colours.
            const QImage* image = active ? RenderGlyphBitmap(glyph.toStdString(), { "RibbonIconsWhite", "RibbonIconsColor" }, size, size, 0, 0xFFFFFFFF)
                                         : RenderGlyphBitmap(glyph.toStdString(), { "RibbonIconsColor", "RibbonIconsWhite" }, size, size,
                                             palette.Text, palette.Accent);
            if (image != nullptr)
                APainter.drawImage(SnapRectToPixels(QRectF(QPointF(L + 10, ey - 8), QPointF(L + 26, ey + 8)), scale), *image);
        }
        APainter.setPen(active ? QColor(Qt::white) : ToColor(palette.Text));
        DrawCachedText(&APainter, QRectF(QPointF(L + 34, r.top()), QPointF(r.right() - 6, r.bottom())), EntryCaption(i), false, 1,
            ftNone, taLeading, taCenter);
    }
}

}
