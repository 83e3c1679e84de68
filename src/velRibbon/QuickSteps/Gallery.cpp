/*
 * Lays out text items row by row in tiles of equal width and scrolls them by whole rows. Each
 * rectangle is computed on demand from the control's size, the item count, the columns, the item
 * height and FTopRow, so painting and hit testing agree without stored geometry. Setters and
 * resizing keep FTopRow and the indices in range, and the mouse handlers change the hot, pressed
 * and selected state and ask for a repaint. Selecting by click happens on release, which then
 * calls OnItemClick.
 */
#include "velRibbon/QuickSteps/Gallery.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

void FillAndFrame(QPainter& APainter, const QRectF& ARect, double ARadius, TAlphaColor AFill, TAlphaColor AFrame)
{
    // The half-pixel inset centres the 1 px pen on a pixel row, so the frame stays sharp and
    // inside ARect.
    QPainterPath path;
    path.addRoundedRect(ARect.adjusted(0.5, 0.5, -0.5, -0.5), ARadius, ARadius);
    APainter.fillPath(path, QColor::fromRgba(AFill));
    APainter.setPen(QPen(QColor::fromRgba(AFrame), 1));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawPath(path);
}

}

TVelRibbonGallery::TVelRibbonGallery(QWidget* AParent) : QWidget(AParent)
{
    resize(220, 120);
    setMouseTracking(true);
}

const TVelRibbon* TVelRibbonGallery::Ribbon() const
{
    // The result may be null, in which case paintEvent uses its own fixed colours.
    if (const TVelRibbon* ribbon = NearestRibbon(this))
        return ribbon;
    return FirstRibbonOfWindow(this);
}

void TVelRibbonGallery::SetItems(const QStringList& AItems)
{
    FItems = AItems;
    Revalidate();
}

void TVelRibbonGallery::SetColumns(int AValue)
{
    // At least one column is kept because RowCount, ColumnWidth and ItemRect divide by this value.
    FColumns = std::max(1, AValue);
    Revalidate();
}

void TVelRibbonGallery::SetItemHeight(double AValue)
{
    FItemHeight = std::max(24.0, AValue);
    Revalidate();
}

void TVelRibbonGallery::SetItemIndex(int AValue)
{
    // With items present, a negative value selects the first one, so this call cannot clear the
    // selection. OnItemClick is not raised from here.
    FItemIndex = FItems.isEmpty() ? -1 : std::clamp(AValue, 0, static_cast<int>(FItems.size()) - 1);
    BringIntoView(FItemIndex);
    update();
}

int TVelRibbonGallery::RowCount() const
{
    const int count = static_cast<int>(FItems.size());
    // Rounds up, so a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    return count == 0 ? 0 : (count + FColumns - 1) / FColumns;
}

int TVelRibbonGallery::VisibleRows() const
{
    // The 8 is the margin of 4 above and below. One Spacing is added because the last row needs no
    // gap after it: a height of 120 with items of 34 gives 116 / 38, so 3 rows. The minimum of 1
    // keeps scrolling workable in a very low control.
    return std::max(1, static_cast<int>(std::floor((height() - 8 + Spacing) / (FItemHeight + Spacing))));
}

int TVelRibbonGallery::MaxTopRow() const
{
    return std::max(0, RowCount() - VisibleRows());
}

QRectF TVelRibbonGallery::ContentRect() const
{
    // Scrolling takes a strip at the right for the buttons: at a width of 220 the content ends at
    // 194 and the buttons start at 198. Whether it is needed depends on height and row count, not
    // on this width, so the two do not call each other in a circle.
    const double right = NeedsScrolling() ? width() - 26 : width() - 4;
    return QRectF(QPointF(4, 4), QPointF(right, height() - 4));
}

double TVelRibbonGallery::ColumnWidth() const
{
    // For a width of 220 without scrolling and 3 columns this is (212 - 8) / 3 = 68.
    return (ContentRect().width() - (FColumns - 1) * Spacing) / FColumns;
}

QRectF TVelRibbonGallery::ItemRect(int AIndex) const
{
    const QRectF content = ContentRect();
    const double column = ColumnWidth();
    const double left = content.left() + (AIndex % FColumns) * (column + Spacing);
    // Rows above FTopRow get a negative offset and land above the content. With 3 columns and
    // FTopRow at 1, item 4 is in row 1 and therefore at the top edge.
    const double top = content.top() + (AIndex / FColumns - FTopRow) * (FItemHeight + Spacing);
    return QRectF(left, top, column, FItemHeight);
}

QRectF TVelRibbonGallery::UpButtonRect() const
{
    return QRectF(QPointF(width() - 22, 4), QPointF(width() - 4, 22));
}

QRectF TVelRibbonGallery::DownButtonRect() const
{
    return QRectF(QPointF(width() - 22, height() - 22), QPointF(width() - 4, height() - 4));
}

void TVelRibbonGallery::ScrollToRow(int ARow)
{
    const int row = std::clamp(ARow, 0, MaxTopRow());
    if (row == FTopRow)
        return;
    FTopRow = row;
    update();
}

void TVelRibbonGallery::BringIntoView(int AIndex)
{
    if (AIndex < 0)
        return;
    // Scrolls no further than needed. With 3 visible rows and row 0 on top, an item in row 4 moves
    // the top to row 2, while one in row 2 changes nothing.
    const int row = AIndex / FColumns;
    int top = FTopRow;
    if (row < top)
        top = row;
    else if (row > top + VisibleRows() - 1)
        top = std::max(0, row - VisibleRows() + 1);
    FTopRow = std::clamp(top, 0, MaxTopRow());
}

void TVelRibbonGallery::Revalidate()
{
    FTopRow = std::clamp(FTopRow, 0, MaxTopRow());
    const int count = static_cast<int>(FItems.size());
    // A shorter list moves the selection to its new last item, and an empty one gives -1. A
    // selection of -1 stays as it is, so filling the list does not select anything.
    if (FItemIndex >= count)
        FItemIndex = count - 1;
    if (FHotIndex >= count)
        FHotIndex = -1;
    BringIntoView(FItemIndex);
    update();
}

void TVelRibbonGallery::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A higher control shows more rows and lowers MaxTopRow, so the old top row could otherwise
    // leave empty space at the end.
    FTopRow = std::clamp(FTopRow, 0, MaxTopRow());
}

int TVelRibbonGallery::ItemAt(const QPointF& APoint) const
{
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
        if (ItemRect(i).contains(APoint))
            return i;
    return -1;
}

TVelRibbonGalleryScrollButton TVelRibbonGallery::ButtonAt(const QPointF& APoint) const
{
    if (!NeedsScrolling())
        return gsbNone;
    if (UpButtonRect().contains(APoint))
        return gsbUp;
    if (DownButtonRect().contains(APoint))
        return gsbDown;
    return gsbNone;
}

void TVelRibbonGallery::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !NeedsScrolling())
        return;
    // Only the scroll buttons react to the press. Items wait for the release.
    FPressedButton = ButtonAt(AEvent->position());
    if (FPressedButton != gsbNone)
        update();
}

void TVelRibbonGallery::mouseMoveEvent(QMouseEvent* AEvent)
{
    // The hot item is looked for among all tiles, as a click is; a tile scrolled out of the
    // content lies outside the control and cannot be under the pointer.
    const int hot = ItemAt(AEvent->position());
    const TVelRibbonGalleryScrollButton button = ButtonAt(AEvent->position());
    // Mouse tracking delivers each move, so a repaint is requested only when the hot part changes.
    if (hot != FHotIndex || button != FHotButton) {
        FHotIndex = hot;
        FHotButton = button;
        update();
    }
}

void TVelRibbonGallery::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPointF point = AEvent->position();
    // The position of the release decides, not FPressedButton. The buttons are tested before the
    // items, and each release on one moves a single row, with ScrollToRow stopping at the ends.
    if (NeedsScrolling() && UpButtonRect().contains(point)) {
        FPressedButton = gsbNone;
        ScrollToRow(FTopRow - 1);
        update();
        return;
    }
    if (NeedsScrolling() && DownButtonRect().contains(point)) {
        FPressedButton = gsbNone;
        ScrollToRow(FTopRow + 1);
        update();
        return;
    }
    FPressedButton = gsbNone;
    FHotIndex = ItemAt(point);
    update();
    if (FHotIndex < 0)
        return;
    // The handler is called last, when the selection and the pressed state are already up to date.
    FItemIndex = FHotIndex;
    if (OnItemClick)
        OnItemClick(this, FItemIndex, FItems.at(FItemIndex));
}

void TVelRibbonGallery::wheelEvent(QWheelEvent* AEvent)
{
    const int delta = AEvent->angleDelta().y();
    // An ignored event goes on to the parent, which can then scroll itself. Otherwise one event
    // moves one row, whatever the size of its delta, and it is accepted even at the first or last
    // row.
    if (!NeedsScrolling() || delta == 0) {
        AEvent->ignore();
        return;
    }
    ScrollToRow(delta < 0 ? FTopRow + 1 : FTopRow - 1);
    AEvent->accept();
}

void TVelRibbonGallery::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    const bool wasSet = FHotIndex >= 0 || FHotButton != gsbNone || FPressedButton != gsbNone;
    FHotIndex = -1;
    FHotButton = gsbNone;
    FPressedButton = gsbNone;
    if (wasSet)
        update();
}

void TVelRibbonGallery::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = Ribbon();
    const TAlphaColor border = ribbon ? ribbon->BorderColor() : 0xFFB7C1CC;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FillAndFrame(painter, QRectF(rect()), 6, ribbon ? ribbon->HeaderColor() : 0xFFFFFFFF, border);

    const QRectF content = ContentRect();
    painter.save();
    // Cuts off a row that only partly fits at the bottom, and keeps tiles out of the margins.
    painter.setClipRect(content.adjusted(0, -0.5, 0, 0.5));
    const TAlphaColor text = ribbon ? ribbon->TextColor() : 0xFF1F2933;
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
        const QRectF tile = ItemRect(i);
        if (tile.bottom() <= content.top() || tile.top() >= content.bottom())
            continue;
        // Selection takes precedence over hovering, so the selected tile does not change under the
        // pointer.
        const TAlphaColor fill = i == FItemIndex ? (ribbon ? ribbon->ButtonCheckedColor() : 0xFFDDEAFB)
                                 : i == FHotIndex ? (ribbon ? ribbon->ButtonHotColor() : 0xFFEAF2FC)
                                                  : (ribbon ? ribbon->SurfaceColor() : 0xFFF6F8FB);
        FillAndFrame(painter, tile, 4, fill, border);
        painter.setPen(QColor::fromRgba(text));
        DrawCachedText(&painter, QRectF(QPointF(tile.left() + 8, tile.top()), QPointF(tile.right() - 8, tile.bottom())), FItems.at(i),
                       false, 1, ftNone, taLeading, taCenter);
    }
    // Lifts the clip, since the scroll buttons lie to the right of the content.
    painter.restore();

    if (!NeedsScrolling())
        return;
    const TAlphaColor muted = ribbon ? ribbon->MutedTextColor() : 0xFF677482;
    for (TVelRibbonGalleryScrollButton button : {gsbUp, gsbDown}) {
        const QRectF r = button == gsbUp ? UpButtonRect() : DownButtonRect();
        // Without a ribbon the buttons keep this one colour in each state. With one, pressed goes
        // before hot.
        TAlphaColor fill = 0xFFF8FAFC;
        if (ribbon)
            fill = FPressedButton == button ? ribbon->ButtonPressedColor()
                   : FHotButton == button   ? ribbon->ButtonHotColor()
                                            : ribbon->ButtonColor();
        FillAndFrame(painter, r, 4, fill, border);
        FillArrowTriangle(this, &painter, r.center(), 6, 4, button == gsbUp ? adUp : adDown, muted, 1);
    }
}

}
