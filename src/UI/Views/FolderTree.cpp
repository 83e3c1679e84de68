/*
 * Paints the folder tree and turns mouse, wheel, key and drag events into calls on FModel, which
 * holds the rows, the selection, the scroll offset and the drag state. The model answers through
 * the callbacks set in the constructor, which repaint the widget, bring the scroll bar up to date
 * or pass a change on to the host. Painting and hit testing share the same row geometry, so what
 * is drawn is also what can be clicked. Rows are addressed by index, and expanding or collapsing
 * can shift them, so an index or row reference must be taken anew after such a call.
 */
#include "UI/Views/FolderTree.h"

#include "Core/Utf8.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/ListText.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/PathGlyphs.h"

#include <QtCore/QDateTime>
#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t GradientStart = 0xFFFFFFFF;
constexpr uint32_t GradientEnd = 0xFFF0F0F0;

QColor Argb(uint32_t AColor) { return QColor::fromRgba(AColor); }

HtmlViewer::TRectF ToRect(const QRectF& ARect)
{
    return { static_cast<float>(ARect.left()), static_cast<float>(ARect.top()), static_cast<float>(ARect.right()),
        static_cast<float>(ARect.bottom()) };
}

// Mixes the four 8-bit channels separately, alpha included. AT must lie between 0 and 1, otherwise
// a channel could leave its byte and spill into the next one. Halfway between 0xFF and 0xF0 gives
// 255 - 7.5 = 247.5, which rounds to 248.
uint32_t Blend(uint32_t AStart, uint32_t AEnd, double AT)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = (AStart >> shift) & 0xFF;
        const double b = (AEnd >> shift) & 0xFF;
        result |= static_cast<uint32_t>(std::lround(a + (b - a) * AT)) << shift;
    }
    return result;
}

// The selected messages of the message list a drag came from; nullptr for any other drag.
const std::vector<Domain::TMailMessage>* DraggedMessages(const QMimeData* AData, std::vector<Domain::TMailMessage>& AStorage)
{
    TVelmoraMessageList* source = TVelmoraMessageList::DragSource(AData);
    if (source == nullptr)
        return nullptr;
    // The result points at the caller's AStorage, which must therefore live as long as the pointer
    // is used. An empty selection still gives a pointer, to an empty vector; only a foreign drag
    // gives nullptr.
    AStorage = source->Model().GetSelectedMessages();
    return &AStorage;
}

}

TVelmoraFolderTree::TVelmoraFolderTree(QWidget* AParent)
    : QWidget(AParent)
{
    SetDesignClassName(this, "TVelmoraFolderTree");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt does not clear the widget before paintEvent with this attribute, so PaintBackground has
    // to cover the whole area on each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FDragExpandTimer.setInterval(static_cast<int>(TFolderTreeModel::DragExpandDelayMs));
    // Fires once per start; EvaluateDrag decides when the wait begins again.
    FDragExpandTimer.setSingleShot(true);
    QObject::connect(&FDragExpandTimer, &QTimer::timeout, this, [this] {
        FModel.DragExpandTimerFired();
        FDragExpandTimer.stop();
    });
    TickSource = [] { return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()); };
    // Asks for the height at the moment the model needs it, so the model does not depend on a
    // resize event having come first.
    FModel.SetViewportProvider([this] { return static_cast<float>(height()); });
    FModel.OnRepaint = [this] { update(); };
    FModel.OnScrollChanged = [this] {
        UpdateScrollBar();
        update();
    };
    // The host's handler is looked up when the change happens, not here, so it may be set or
    // replaced after construction. The same holds for OnExpansionChanged.
    FModel.OnChange = [this] {
        if (OnChange)
            OnChange();
    };
    FModel.OnExpansionChanged = [this] {
        if (OnExpansionChanged)
            OnExpansionChanged();
    };
}

TVelmoraFolderTree::~TVelmoraFolderTree()
{
    FModel.StopDragExpand();
    FDragExpandTimer.stop();
    // The bar belongs to someone else and may outlive the tree. Cutting the connection here keeps
    // its valueChanged from reaching FModel while the members are being destroyed.
    if (FScrollBar)
        QObject::disconnect(FScrollBarConnection);
}

void TVelmoraFolderTree::SetMailboxData(std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AFolderGroups,
    std::vector<Core::TEntityId> AFavoriteFolderIds)
{
    FModel.SetMailboxData(std::move(AAccounts), std::move(AFolderGroups), std::move(AFavoriteFolderIds));
    update();
}

void TVelmoraFolderTree::ApplyPalette(const TFolderTreePalette& APalette)
{
    FPalette = APalette;
    FBackgroundDirty = true;
    update();
}

void TVelmoraFolderTree::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // Only the pointer is kept, so the catalogue must stay alive until another one or nullptr is
    // set. With nullptr TranslateText returns the fallback texts. Standard folder names do not
    // depend on this pointer; they come from ShownFolderName.
    FLocalizationCatalog = ACatalog;
    FBackgroundDirty = true;
    update();
}

void TVelmoraFolderTree::SetFontFamily(std::string_view AValue)
{
    std::string value = Core::TrimCopy(AValue);
    if (value.empty())
        value = "Tervane Sans";
    // The same family in other letter case is no change and costs no repaint. An empty value has
    // already become the default family above, so FFontFamily is never set to an empty name here.
    if (Core::AsciiLowerCase(value) == Core::AsciiLowerCase(FFontFamily))
        return;
    FFontFamily = std::move(value);
    update();
}

void TVelmoraFolderTree::SetFontSize(float AValue)
{
    if (FModel.SetFontSize(AValue))
        update();
}

std::string TVelmoraFolderTree::TranslateText(std::string_view AKey, std::string_view AFallback) const
{
    return FLocalizationCatalog != nullptr ? FLocalizationCatalog->Translate(AKey, AFallback) : std::string(AFallback);
}

// ---- Scroll bar ---------------------------------------------------------------------------

void TVelmoraFolderTree::SetScrollBar(QScrollBar* AScrollBar)
{
    // Setting the same bar again must not connect its signal a second time.
    if (AScrollBar == FScrollBar.data())
        return;
    if (FScrollBar)
        QObject::disconnect(FScrollBarConnection);
    FScrollBar = AScrollBar;
    if (AScrollBar != nullptr) {
        AScrollBar->setOrientation(Qt::Vertical);
        FScrollBarConnection = QObject::connect(AScrollBar, &QScrollBar::valueChanged, this, [this](int AValue) {
            if (!FUpdatingScrollBar && FScrollBar)
                FModel.SetScrollOffset(static_cast<float>(AValue));
        });
    }
    // Gives a new bar the current range and position at once; after nullptr this call returns
    // without doing anything.
    UpdateScrollBar();
}

void TVelmoraFolderTree::UpdateScrollBar()
{
    if (!FScrollBar)
        return;
    // setRange and setValue can emit valueChanged. While this flag is set the connected handler
    // ignores the signal; otherwise the rounded bar value would go back into the model, and an
    // offset of 12.4 would become 12.
    FUpdatingScrollBar = true;
    // The model counts in fractions of a pixel, the bar in whole ones. The range is rounded up so
    // that its end does not fall short of the last row: 40.2 gives a range of 0 to 41.
    const float maximum = FModel.MaxScrollOffset();
    // The bar runs beside the scrolling part only: the host places it below
    // FavoritesPaneHeight.
    FScrollBar->setRange(0, static_cast<int>(std::ceil(maximum)));
    FScrollBar->setPageStep(std::max(1, static_cast<int>(FModel.ScrollViewportHeight())));
    FScrollBar->setSingleStep(std::max(1, static_cast<int>(FModel.RowHeight())));
    FScrollBar->setValue(static_cast<int>(std::lround(std::min(FModel.ScrollOffset(), maximum))));
    // Half a pixel or less to scroll counts as nothing to scroll, although the range may then
    // still be 0 to 1.
    FScrollBar->setVisible(maximum > 0.5f);
    FUpdatingScrollBar = false;
}

// ---- Geometry and texts -------------------------------------------------------------------

QRectF TVelmoraFolderTree::RowRect(int32_t AIndex) const
{
    // An index that is no row, such as the -1 for no row, gives an empty rectangle, which contains
    // no point.
    if (!FModel.IsRow(AIndex))
        return {};
    const auto& row = FModel.Rows()[static_cast<size_t>(AIndex)];
    return QRectF(0, FModel.RowVisualTop(AIndex), width(), row.Height);
}

// Serves both the drawing of the chevron and the hit test in mousePressEvent, so the two cannot
// drift apart. The area is as high as the whole row.
QRectF TVelmoraFolderTree::ExpanderRect(int32_t AIndex) const
{
    if (!FModel.IsRow(AIndex))
        return {};
    const auto& row = FModel.Rows()[static_cast<size_t>(AIndex)];
    const QRectF rect = RowRect(AIndex);
    // Folder rows are indented by level, so their expander takes the 24 pixels just left of the
    // text. A header's expander stays at 2 to 26, clear of the header text, which PaintHeaderRow
    // starts at 30.
    if (row.Kind == ftrkFolder || row.Kind == ftrkUnifiedInbox) {
        const float left = FolderTextLeft(row.Level);
        return QRectF(left - 24, rect.top(), 24, rect.height());
    }
    return QRectF(2, rect.top(), 24, rect.height());
}

std::string TVelmoraFolderTree::RowText(int32_t AIndex) const
{
    if (!FModel.IsRow(AIndex))
        return {};
    const auto& row = FModel.Rows()[static_cast<size_t>(AIndex)];
    switch (row.Kind) {
    case ftrkFavoritesHeader:
        return TranslateText("folderTree.favorites", "Favoriten");
    case ftrkUnifiedInbox:
        return TranslateText("folderTree.unifiedInbox", "Posteingang");
    case ftrkAccountHeader: {
        if (row.AccountIndex < 0 || static_cast<size_t>(row.AccountIndex) >= FModel.Accounts().size())
            return {};
        const auto& account = FModel.Accounts()[static_cast<size_t>(row.AccountIndex)];
        std::string caption = Core::TrimCopy(account.DisplayName);
        return caption.empty() ? Core::TrimCopy(account.EmailAddress) : caption;
    }
    case ftrkSharedMailboxHeader:
    case ftrkFolder:
        // Only real folders get the localized standard name; the header of a shared mailbox shows
        // its display name as stored.
        return row.Kind == ftrkFolder ? ShownFolderName(FModel.FolderOfRow(AIndex)) : FModel.FolderOfRow(AIndex).DisplayName;
    }
    return {};
}

// A count of 1 or more also makes PaintFolderRow draw the row in bold. Headers report 0, so unread
// mail under a collapsed header does not show on the header.
int32_t TVelmoraFolderTree::RowUnreadCount(int32_t AIndex) const
{
    if (!FModel.IsRow(AIndex))
        return 0;
    const auto kind = FModel.Rows()[static_cast<size_t>(AIndex)].Kind;
    if (kind == ftrkUnifiedInbox)
        return FModel.UnifiedInboxUnreadCount();
    return kind == ftrkFolder ? FModel.FolderOfRow(AIndex).UnreadCount : 0;
}

// ---- Painting -----------------------------------------------------------------------------

void TVelmoraFolderTree::PaintBackground(QPainter& APainter)
{
    // The gradient belongs to the default surface colour alone. A palette with any other surface
    // colour gets a flat fill and leaves the cached image untouched.
    if (FPalette.SurfaceColor != TFolderTreePalette {}.SurfaceColor) {
        APainter.fillRect(rect(), Argb(FPalette.SurfaceColor));
        return;
    }
    const QSize size(std::max(1, width()), std::max(1, height()));
    // The gradient is rendered only when it was marked dirty or the size changed; every other
    // paint copies the cached image. This comparison is what makes the cache follow a resize,
    // since resizeEvent does not mark it dirty.
    if (width() > 0 && height() > 0 && (FBackgroundDirty || FBackgroundBitmap.size() != size)) {
        // Bands of 4 units from white to a light grey; the gradient does not follow the palette.
        FBackgroundBitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&FBackgroundBitmap);
        for (int y = 0; y < size.height(); y += 4) {
            // The colour is taken at the middle of the band: at height 100 the first band gets 2 /
            // 100 = 0.02 and the last, from 96, gets 0.98. When the last band is cut short the
            // value can pass 1, as with height 5 and y = 4, where 6 / 5 = 1.2 is clamped to 1. The
            // rectangle is cut at the image's edge too.
            const double t = std::clamp((y + 2.0) / size.height(), 0.0, 1.0);
            painter.fillRect(QRect(0, y, size.width(), std::min(size.height(), y + 4) - y),
                Argb(Blend(GradientStart, GradientEnd, t)));
        }
        FBackgroundDirty = false;
        ++FBackgroundRenders;
    }
    APainter.drawImage(QRectF(rect()), FBackgroundBitmap);
}

void TVelmoraFolderTree::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintBackground(painter);
    const float h = static_cast<float>(height());
    const float w = static_cast<float>(width());
    const float pane = FModel.FavoritesPaneHeight();
    painter.save();
    // Rows scrolled upwards would otherwise paint into the favourites pane, which stays in place
    // above them.
    painter.setClipRect(QRectF(0, pane, w, std::max(0.0f, h - pane)));
    // The first FavoritesRowCount rows are the favourites; the scrolling rows follow them in the
    // same list.
    for (int32_t i = FModel.FavoritesRowCount(); i < FModel.RowCount(); ++i) {
        const float top = FModel.RowVisualTop(i);
        // Row tops grow with the index, so once one row starts below the widget all later ones do
        // as well.
        if (top > h)
            break;
        if (top + FModel.Rows()[static_cast<size_t>(i)].Height >= pane)
            PaintRow(painter, i);
    }
    painter.restore();
    // Drawn after the clip has been lifted, because the favourites lie outside it.
    for (int32_t i = 0; i < FModel.FavoritesRowCount(); ++i)
        PaintRow(painter, i);
    if (FModel.FavoritesRowCount() > 0 && pane > 0 && h > pane) {
        painter.setPen(QPen(Argb(FPalette.LineColor), 1));
        painter.drawLine(QPointF(10, pane - 4), QPointF(w - 10, pane - 4));
    }
    // A visible scroll bar marks the right edge itself; without one the tree draws a line one
    // pixel wide there.
    if (!FScrollBar || !FScrollBar->isVisible())
        painter.fillRect(QRectF(std::max(0.0f, w - 1), 0, std::min(1.0f, w), h), Argb(FPalette.LineColor));
}

void TVelmoraFolderTree::PaintRow(QPainter& APainter, int32_t AIndex)
{
    const auto kind = FModel.Rows()[static_cast<size_t>(AIndex)].Kind;
    if (kind == ftrkFolder || kind == ftrkUnifiedInbox)
        PaintFolderRow(APainter, AIndex, RowRect(AIndex));
    else
        PaintHeaderRow(APainter, AIndex, RowRect(AIndex));
}

namespace {

// One line of tree text, vertically centred; emoji as images.
void DrawTreeText(HtmlViewer::IHtmlCanvas& ACanvas, TTextRunCache& ARuns, const QRectF& ARect, const std::string& AText,
    const std::string& AFamily, float ASize, bool ABold, uint32_t AColor)
{
    // Callers clamp their widths to 0 when a row is too narrow, and such a text is simply left
    // out.
    if (AText.empty() || ARect.width() <= 0)
        return;
    const HtmlViewer::THtmlFontStyles styles = ABold ? HtmlViewer::hfsBold : 0;
    // Returns true when it has drawn the text, emoji included; otherwise the plain text path below
    // does it.
    if (TryDrawEmojiText(ACanvas, ToRect(ARect), ARuns.GetTextRuns(AText), AFamily, ASize, styles, AColor, false,
            HtmlViewer::hctaLeading, 1))
        return;
    ACanvas.SaveState();
    ACanvas.IntersectClipRect(ToRect(ARect));
    ACanvas.SetFont(ASize, styles, FontFamilyWithEmojiFallback(AFamily));
    ACanvas.SetFillColor(AColor);
    ACanvas.FillText(ToRect(ARect), AText, HtmlViewer::hctaLeading, HtmlViewer::hctaCenter, HtmlViewer::mtdLtr, 1);
    ACanvas.RestoreState();
}


}

void TVelmoraFolderTree::PaintHeaderRow(QPainter& APainter, int32_t AIndex, const QRectF& ARect)
{
    const auto& row = FModel.Rows()[static_cast<size_t>(AIndex)];
    if (row.HasChildren)
        DrawChevron(APainter, ExpanderRect(AIndex), FPalette.MutedTextColor, row.Expanded ? 'd' : 'r');
    auto canvas = HtmlViewer::CreatePainterCanvas(&APainter);
    const bool bold = row.Kind != ftrkFavoritesHeader;
    // The font has to be set before the text is measured, and it must be the one DrawTreeText is
    // given below. Otherwise the ellipsis would be placed for a different text width.
    canvas->SetFont(FModel.FontSize(), bold ? HtmlViewer::hfsBold : 0, FontFamilyWithEmojiFallback(FFontFamily));
    // Starts to the right of the expander and leaves 8 pixels free at the right edge: a row 200
    // wide gives a text 162 wide, from 30 to 192.
    const QRectF textRect(30, ARect.top(), std::max(0.0, ARect.width() - 38), ARect.height());
    const std::string text = EllipsizeFolderText(RowText(AIndex), static_cast<float>(textRect.width()),
        [&](std::string_view AText) { return MeasureListText(*canvas, AText); });
    DrawTreeText(*canvas, TextRuns(), textRect, text, FFontFamily, FModel.FontSize(), bold, FPalette.TextColor);
}

void TVelmoraFolderTree::PaintFolderRow(QPainter& APainter, int32_t AIndex, const QRectF& ARect)
{
    const auto& row = FModel.Rows()[static_cast<size_t>(AIndex)];
    const bool selected = FModel.IsRowSelected(AIndex);
    if (selected) {
        APainter.save();
        // The selection is paler while the tree lacks the focus. The surrounding save and restore
        // keep this opacity from the text drawn later.
        APainter.setOpacity(hasFocus() ? 1.0 : 0.72);
        APainter.fillRect(ARect, Argb(FPalette.SelectedColor));
        APainter.restore();
    } else if (AIndex == FModel.HoveredRow()) {
        APainter.fillRect(ARect, Argb(FPalette.HoverColor));
    }
    // Drawn over a selected or hovered background but before the text, so the name stays readable
    // within the tinted frame.
    if (AIndex == FModel.DragTargetRow()) {
        const QRectF box = ARect.adjusted(3, 1, -3, -1);
        APainter.save();
        APainter.setPen(Qt::NoPen);
        APainter.setOpacity(0.06);
        APainter.setBrush(Argb(FPalette.AccentColor));
        APainter.drawRoundedRect(box, 3, 3);
        APainter.setOpacity(0.62);
        APainter.setBrush(Qt::NoBrush);
        APainter.setPen(QPen(Argb(FPalette.AccentColor), 1));
        APainter.drawRoundedRect(box, 3, 3);
        APainter.restore();
    }
    if (row.HasChildren)
        DrawChevron(APainter, ExpanderRect(AIndex), FPalette.MutedTextColor, row.Expanded ? 'd' : 'r');
    const int32_t count = RowUnreadCount(AIndex);
    const bool bold = count >= 1;
    const uint32_t color = selected ? White : FPalette.TextColor;
    auto canvas = HtmlViewer::CreatePainterCanvas(&APainter);
    canvas->SetFont(FModel.FontSize(), bold ? HtmlViewer::hfsBold : 0, FontFamilyWithEmojiFallback(FFontFamily));
    auto measure = [&](std::string_view AText) { return MeasureListText(*canvas, AText); };
    const float left = FolderTextLeft(row.Level);
    const std::string countText = count > 0 ? "(" + std::to_string(count) + ")" : std::string();
    // The name must end early enough to leave room for the count. In a row 200 wide with a count
    // measuring 24, the limit is 190 - (24 + 8) = 158.
    float nameRight = static_cast<float>(ARect.width()) - 10;
    if (!countText.empty())
        nameRight -= measure(countText) + 8;
    const std::string name = EllipsizeFolderText(RowText(AIndex), nameRight - left, measure);
    const float nameWidth = measure(name);
    DrawTreeText(*canvas, TextRuns(), QRectF(left, ARect.top(), std::max(0.0f, nameRight - left), ARect.height()),
        name, FFontFamily, FModel.FontSize(), bold, color);
    if (!countText.empty()) {
        // The count follows the name closely but never starts later than 5 pixels past the name's
        // limit. With a limit of 158, a name ending at 90 puts the count at 95, and a name that
        // fills its space puts it at 163.
        const float countLeft = std::min(nameRight + 5, left + nameWidth + 5);
        canvas->SetFont(FModel.FontSize(), bold ? HtmlViewer::hfsBold : 0, FontFamilyWithEmojiFallback(FFontFamily));
        DrawTreeText(*canvas, TextRuns(),
            QRectF(countLeft, ARect.top(), std::max(0.0, ARect.width() - 6 - countLeft), ARect.height()), countText,
            FFontFamily, FModel.FontSize(), bold, color);
    }
}

// ---- Input --------------------------------------------------------------------------------

void TVelmoraFolderTree::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The cached background is rendered again when its size no longer matches (Qt also
    // sends resize events without a change of size, which must not cost a render).
    FModel.SetViewportHeight(static_cast<float>(height()));
}

void TVelmoraFolderTree::mousePressEvent(QMouseEvent* AEvent)
{
    if (isEnabled() && focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QPointF point = AEvent->position();
    const int32_t row = FModel.RowAtY(static_cast<float>(point.y()));
    if (FModel.IsRow(row)) {
        const auto& data = FModel.Rows()[static_cast<size_t>(row)];
        // A click on the expander opens or closes the row without activating it; a click elsewhere
        // activates it. The row reference must not be read after either call, as toggling can
        // change the rows.
        if (data.HasChildren && ExpanderRect(row).contains(point))
            FModel.ToggleRow(row);
        else
            FModel.ActivateRow(row, data.Kind == ftrkFolder || data.Kind == ftrkUnifiedInbox);
    }
    QWidget::mousePressEvent(AEvent);
}

void TVelmoraFolderTree::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // Goes by the selected folder, not by the row under the pointer. Qt sends this event in place
    // of the second press, so the first press has already passed through mousePressEvent. The
    // first matching row is toggled and the loop must end there, since the rows may have changed
    // under it.
    for (int32_t i = 0; i < FModel.RowCount(); ++i) {
        const auto& row = FModel.Rows()[static_cast<size_t>(i)];
        if (row.Kind == ftrkFolder && row.HasChildren && FModel.FolderOfRow(i).Id == FModel.SelectedFolderId()) {
            FModel.ToggleRow(i);
            break;
        }
    }
    QWidget::mouseDoubleClickEvent(AEvent);
}

void TVelmoraFolderTree::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    // Mouse tracking delivers a move for each small step without a button held, so the widget is
    // repainted only when the model reports a change of the hovered row.
    if (FModel.SetHoveredRow(FModel.RowAtY(static_cast<float>(AEvent->position().y()))))
        update();
}

void TVelmoraFolderTree::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    if (FModel.SetHoveredRow(-1))
        update();
}

void TVelmoraFolderTree::wheelEvent(QWheelEvent* AEvent)
{
    // The angle is preferred; the pixel delta is used only when the event carries no vertical
    // angle.
    const int delta = AEvent->angleDelta().y() != 0 ? AEvent->angleDelta().y() : AEvent->pixelDelta().y();
    if (delta != 0) {
        // One notch scrolls three rows whatever the delta's size.
        const float sign = delta > 0 ? 1.0f : -1.0f;
        // Turning the wheel away from the user gives a positive delta and lowers the offset: with
        // rows 24 high, 100 becomes 100 - 72 = 28.
        FModel.SetScrollOffset(FModel.ScrollOffset() - sign * FModel.RowHeight() * 3);
    }
    // Accepted even when nothing scrolls, so that a scrollable parent does not move instead.
    AEvent->accept();
}

void TVelmoraFolderTree::keyPressEvent(QKeyEvent* AEvent)
{
    const int32_t current = FModel.CurrentRow();
    switch (AEvent->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int32_t step = AEvent->key() == Qt::Key_Down ? 1 : -1;
        // Steps over headers to the nearest folder or unified inbox. With a current row of -1,
        // Down begins at row 0, while Up begins at -2 and finds nothing. At either end the
        // selection stays, and the key still counts as handled.
        for (int32_t i = current + step; i >= 0 && i < FModel.RowCount(); i += step) {
            const auto kind = FModel.Rows()[static_cast<size_t>(i)].Kind;
            if (kind == ftrkFolder || kind == ftrkUnifiedInbox) {
                FModel.ActivateRow(i, true);
                break;
            }
        }
        AEvent->accept();
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (current >= 0) {
            const auto& row = FModel.Rows()[static_cast<size_t>(current)];
            // One comparison serves both keys: Left acts only on an expanded row and Right only on
            // a collapsed one. In the other cases the key is swallowed without effect. Without a
            // current row it goes on to the base class.
            if (row.HasChildren && row.Expanded == (AEvent->key() == Qt::Key_Left))
                FModel.ToggleRow(current);
            AEvent->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(AEvent);
}

// Runs for each enter and move event. It first updates the waiting expansion, then finds out
// whether the row under the pointer takes the messages, and sets the event's answer and the marked
// row to match.
void TVelmoraFolderTree::EvaluateDrag(QDropEvent* AEvent)
{
    std::vector<Domain::TMailMessage> storage;
    const auto* messages = DraggedMessages(AEvent->mimeData(), storage);
    const int32_t row = FModel.RowAtY(static_cast<float>(AEvent->position().y()));
    // Has to be read before UpdateDragExpand, which may choose another row.
    const int32_t candidate = FModel.DragExpandRow();
    if (FModel.UpdateDragExpand(row, messages, TickSource())) {
        // The wait starts anew only for a new row or when no timer runs. Restarting it on every
        // move over the same row would keep it from ever firing while the pointer trembles.
        if (FModel.DragExpandRow() != candidate || !FDragExpandTimer.isActive())
            FDragExpandTimer.start();
    } else {
        FDragExpandTimer.stop();
    }
    // The rows may have changed: resolve against the rows as they are now.
    const int32_t target = FModel.RowAtY(static_cast<float>(AEvent->position().y()));
    Domain::TMailFolder folder;
    // Only the yes or no matters here; the folder found is used by dropEvent, which resolves it
    // again.
    if (FModel.ResolveMessagesDrop(target, messages, folder)) {
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
        FModel.SetDragTargetRow(target);
    } else {
        AEvent->setDropAction(Qt::IgnoreAction);
        AEvent->ignore();
        FModel.SetDragTargetRow(-1);
    }
}

void TVelmoraFolderTree::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // Must come before the accept below, because it may ignore the event. Qt sends no move events
    // to a widget that refused the enter event, and without them no collapsed row could open
    // during the drag.
    EvaluateDrag(AEvent);
    // A message list drag is followed across the rows even where it cannot drop yet.
    if (TVelmoraMessageList::DragSource(AEvent->mimeData()) != nullptr)
        AEvent->accept();
}

void TVelmoraFolderTree::dragMoveEvent(QDragMoveEvent* AEvent) { EvaluateDrag(AEvent); }

void TVelmoraFolderTree::dragLeaveEvent(QDragLeaveEvent* AEvent)
{
    // Both the model's waiting row and the timer have to be stopped, or a folder could still open
    // after the drag has left.
    FModel.StopDragExpand();
    FDragExpandTimer.stop();
    FModel.SetDragTargetRow(-1);
    QWidget::dragLeaveEvent(AEvent);
}

void TVelmoraFolderTree::dropEvent(QDropEvent* AEvent)
{
    FModel.StopDragExpand();
    FDragExpandTimer.stop();
    std::vector<Domain::TMailMessage> storage;
    const auto* messages = DraggedMessages(AEvent->mimeData(), storage);
    Domain::TMailFolder folder;
    // Resolved again at the drop position instead of relying on the row marked last. Success must
    // imply that messages is not null, because it is dereferenced below; a drag from elsewhere
    // therefore has to fail here.
    if (FModel.ResolveMessagesDrop(FModel.RowAtY(static_cast<float>(AEvent->position().y())), messages, folder)) {
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
        // The tree moves nothing itself; the host turns this into a move request.
        if (OnMessagesDrop)
            OnMessagesDrop(folder, *messages);
    } else {
        AEvent->setDropAction(Qt::IgnoreAction);
        AEvent->ignore();
    }
    // Clears the frame around the target row after an accepted and a refused drop alike.
    FModel.SetDragTargetRow(-1);
}

}
