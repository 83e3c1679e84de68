/*
 * Paints the message list and turns mouse, wheel and key events into calls on FModel, which holds
 * the rows, selection, column widths and scroll offset that both painting and hit testing read.
 * The model answers through callbacks set in the constructor: scrolling refreshes the attached
 * scroll bar and repaints, and selection changes and load requests are passed on to the owner's
 * handlers. Painting and presses call EnsureRows before they look at rows, then work from the same
 * layout and button rectangles, so what is drawn is also what is hit. A press only records a drag
 * candidate or a postponed selection; the later move or release decides what becomes of it. Drags
 * carry just a registry number, from which DragSource finds the list again.
 */
#include "UI/Views/MessageList.h"

#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"
#include "UI/Views/MailSenderAvatar.h"
#include "UI/Views/PathGlyphs.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <QtGui/QFontMetricsF>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

namespace Velmora::UI {

namespace {

using HtmlViewer::hctaCenter;
using HtmlViewer::hctaLeading;
using HtmlViewer::hctaTrailing;
using HtmlViewer::THtmlCanvasTextAlign;

// Colours are #AARRGGBB. HighPriorityColor also paints the flag of flagged messages, so changing
// it affects both marks.
constexpr uint32_t LowPriorityColor = 0xFF4472C4;
constexpr uint32_t HighPriorityColor = 0xFFE24B4B;
constexpr uint32_t White = 0xFFFFFFFF;

const char* const ReminderPath = "M 8 1 C 4.8 1 3 3.5 3 7 L 3 11 C 3 12.5 2 13.5 1 15 L 15 15 C 14 13.5 13 12.5 13 11 "
                                 "L 13 7 C 13 3.5 11.2 1 8 1 M 6 17 C 6.7 19 9.3 19 10 17";
const char* const AttachmentPath
    = "M 20.5 11.5 L 11.8 20.2 C 9.4 22.6 5.5 22.6 3.1 20.2 C 0.7 17.8 0.7 13.9 3.1 11.5 L 12.4 2.2 C 14.1 0.5 16.8 "
      "0.5 18.5 2.2 C 20.2 3.9 20.2 6.6 18.5 8.3 L 9.2 17.6 C 8.4 18.4 7.1 18.4 6.3 17.6 C 5.5 16.8 5.5 15.5 6.3 "
      "14.7 L 14.9 6.1";

QColor Argb(uint32_t AColor) { return QColor::fromRgba(AColor); }

// Relative luminance from 0 (black) to 1 (white): each sRGB channel is made linear, then weighted
// by how bright the eye sees it. Alpha is ignored, so a translucent colour counts as if it were
// opaque.
double Luminance(uint32_t AColor)
{
    auto channel = [](uint32_t AValue) {
        const double c = AValue / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((AColor >> 16) & 0xFF) + 0.7152 * channel((AColor >> 8) & 0xFF) + 0.0722 * channel(AColor & 0xFF);
}

// Contrast ratio of two colours, from 1 (equal) to 21: white on black gives (1 + 0.05) / (0 +
// 0.05) = 21. The lighter one always goes on top of the fraction, so the order of the arguments
// does not matter.
double Contrast(uint32_t A, uint32_t B)
{
    const double a = Luminance(A);
    const double b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Lists alive, by the number their drags carry.
std::map<int, QPointer<TVelmoraMessageList>>& DragRegistry()
{
    // Built on first use. The QPointer values turn null when a widget is gone, and the destructor
    // also removes its entry.
    static std::map<int, QPointer<TVelmoraMessageList>> registry;
    return registry;
}

// The canvas rectangle is given by its four edges, not by origin and size.
HtmlViewer::TRectF ToRect(const QRectF& ARect)
{
    return { static_cast<float>(ARect.left()), static_cast<float>(ARect.top()), static_cast<float>(ARect.right()),
        static_cast<float>(ARect.bottom()) };
}

// A mast with a pennant of fixed size, 9 by 16, placed around the centre of ARect; a larger or
// smaller rectangle only moves it. The pen and brush stay changed afterwards, so a caller that
// still needs its own must save the painter.
void DrawFlagGlyph(QPainter& APainter, const QRectF& ARect, uint32_t AColor)
{
    const QPointF c = ARect.center();
    const double x0 = c.x() - 5;
    const double y0 = c.y() - 8;
    APainter.setPen(QPen(Argb(AColor), 1.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawLine(QPointF(x0, y0), QPointF(x0, y0 + 16));
    APainter.drawPolyline(QPolygonF() << QPointF(x0, y0 + 1) << QPointF(x0 + 9, y0 + 5) << QPointF(x0, y0 + 9));
}

// An exclamation mark of fixed size: the stroke runs from 6 above the centre to 2 below it, the
// dot from 5 to 7.4 below. It leaves the painter without a pen and with a filled brush.
void DrawHighMark(QPainter& APainter, const QRectF& ARect, uint32_t AColor)
{
    const QPointF c = ARect.center();
    APainter.setPen(QPen(Argb(AColor), 1.7, Qt::SolidLine, Qt::RoundCap));
    APainter.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 2));
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(Argb(AColor));
    APainter.drawEllipse(QRectF(QPointF(c.x() - 1.2, c.y() + 5), QPointF(c.x() + 1.2, c.y() + 7.4)));
}

// High priority gets the exclamation mark, low priority a downward arrow; for other values nothing
// is drawn and the place stays empty.
void DrawPriorityGlyph(QPainter& APainter, const QRectF& ARect, Domain::TMailPriority APriority)
{
    if (APriority == Domain::mpHigh) {
        DrawHighMark(APainter, ARect, HighPriorityColor);
    } else if (APriority == Domain::mpLow) {
        const QPointF c = ARect.center();
        APainter.setPen(QPen(Argb(LowPriorityColor), 2, Qt::SolidLine, Qt::RoundCap));
        APainter.setBrush(Qt::NoBrush);
        APainter.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 8));
        APainter.drawPolyline(QPolygonF() << QPointF(c.x() - 5.5, c.y() + 2.5) << QPointF(c.x(), c.y() + 8)
                                          << QPointF(c.x() + 5.5, c.y() + 2.5));
    }
}

// The path text is parsed once and then reused, because the glyph is needed for the header and
// again for each row that shows it.
const QPainterPath& ReminderGlyph()
{
    static const QPainterPath path = ParseSvgPath(ReminderPath);
    return path;
}

const QPainterPath& AttachmentGlyph()
{
    static const QPainterPath path = ParseSvgPath(AttachmentPath);
    return path;
}

QRectF CenteredRect(const QRectF& ACell, double AWidth, double AHeight)
{
    return QRectF(ACell.center().x() - AWidth / 2, ACell.center().y() - AHeight / 2, AWidth, AHeight);
}

}

// Picks white only when it contrasts more strongly with AFill than AText does; a tie keeps AText.
// Black text on a black fill compares 21 with 1 and turns white, while on a white fill white
// scores 1, the lowest possible, and AText stays.
uint32_t ReadableTextColor(uint32_t AFill, uint32_t AText)
{
    return Contrast(White, AFill) > Contrast(AText, AFill) ? White : AText;
}

// What one paintEvent shares with its helpers. Painter and Canvas draw through the same QPainter,
// so state changed on one side can reach the other and has to be restored. Layout is taken once
// per paint, which keeps header and rows on the same column edges.
struct TVelmoraMessageList::TPaintContext {
    QPainter& Painter;
    std::unique_ptr<HtmlViewer::IHtmlCanvas> Canvas;
    float Width = 0;
    TColumnLayout Layout;

    // One list text: emoji as images, else the canvas's text (or a wrapped paragraph).
    void DrawText(TMessageListModel& AModel, const QRectF& ARect, const std::string& AText, float ASize, uint32_t AColor,
        bool ABold, bool AWrap, THtmlCanvasTextAlign AAlign, bool APreview = false)
    {
        // An empty text or a column squeezed to nothing draws nothing, so callers can pass cells
        // without checking their width first.
        if (AText.empty() || ARect.width() <= 0 || ARect.height() <= 0)
            return;
        const std::string& family = APreview ? AModel.PreviewFontFamily() : AModel.FontFamily();
        // ASize is a design size before the user's font setting is applied; the model scales it,
        // with a separate scale for preview text.
        const float size = APreview ? AModel.ScalePreviewText(ASize) : AModel.ScaleText(ASize);
        const HtmlViewer::THtmlFontStyles styles = ABold ? HtmlViewer::hfsBold : 0;
        // A true result means the text has been drawn completely; otherwise the plain paths below
        // take over.
        if (TryDrawEmojiText(*Canvas, ToRect(ARect), AModel.TextRuns().GetTextRuns(AText), family, size, styles,
                AColor, AWrap, AAlign, 1))
            return;
        // Single line: the clip keeps a long text out of the next column, since nothing is
        // shortened here; callers that want a shortened text pass it through Truncate first.
        // Saving and restoring keeps the clip and font from leaking into the next cell.
        if (!AWrap) {
            Canvas->SaveState();
            Canvas->IntersectClipRect(ToRect(ARect));
            Canvas->SetFont(size, styles, FontFamilyWithEmojiFallback(family));
            Canvas->SetFillColor(AColor);
            Canvas->FillText(ToRect(ARect), AText, AAlign, hctaCenter, HtmlViewer::mtdLtr, 1);
            Canvas->RestoreState();
            return;
        }
        // The canvas takes the families as one string, QFont as a list, so the string is split at
        // the same ", " that separates the families.
        QFont font(QString::fromStdString(FontFamilyWithEmojiFallback(family)).split(QStringLiteral(", ")));
        // QFont accepts only pixel sizes above zero, hence the lower bound of 1 after rounding.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        font.setBold(ABold);
        // Whole lines only, as many as fit, the block centred vertically; no ellipsis.
        QTextLayout layout(QString::fromStdString(AText), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(AAlign == hctaCenter ? Qt::AlignHCenter : AAlign == hctaTrailing ? Qt::AlignRight : Qt::AlignLeft);
        layout.setTextOption(option);
        // Lines are at least 1.15 times the font size apart. For a height of 40 and a line height
        // of 18, floor(40 / 18) allows two lines, and the block then starts (40 - 36) / 2 = 2
        // below the top. One line is allowed even when the rectangle is lower than that; the clip
        // cuts it.
        const double lineHeight = std::max(QFontMetricsF(font).height(), size * 1.15);
        const int available = std::max(1, static_cast<int>(std::floor(ARect.height() / std::max(1.0, lineHeight))));
        layout.beginLayout();
        int lines = 0;
        // Stops at the number of lines that fit or when createLine finds no more text, whichever
        // comes first. The rest of a long text is never laid out.
        while (lines < available) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(ARect.width());
            line.setPosition(QPointF(0, lines * lineHeight));
            ++lines;
        }
        layout.endLayout();
        // Line positions are relative to the layout, so this offset is added when drawing. It
        // never goes negative: a block taller than the rectangle starts at its top edge and loses
        // its bottom, not its first line.
        const double top = ARect.top() + std::max(0.0, (ARect.height() - lines * lineHeight) / 2);
        Painter.save();
        Painter.setClipRect(ARect, Qt::IntersectClip);
        Painter.setPen(Argb(AColor));
        for (int i = 0; i < lines; ++i)
            layout.lineAt(i).draw(&Painter, QPointF(ARect.left(), top));
        Painter.restore();
    }

    // Measures with the scaled size 14 and the weight given, so a caller must draw the result with
    // that same size and weight or the cut will not match the cell. The font stays set on the
    // canvas; DrawText sets its own.
    std::string Truncate(TMessageListModel& AModel, const std::string& AText, float AWidth, bool ABold)
    {
        Canvas->SetFont(AModel.ScaleText(14), ABold ? HtmlViewer::hfsBold : 0, FontFamilyWithEmojiFallback(AModel.FontFamily()));
        return TruncateText(*Canvas, AText, AWidth);
    }
};

TVelmoraMessageList::TVelmoraMessageList(QWidget* AParent)
    : QWidget(AParent)
{
    SetDesignClassName(this, "TVelmoraMessageList");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Promises Qt that each paint covers the whole widget, so no background is erased first.
    // paintEvent keeps the promise by filling rect() before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Numbers start at 1 and are not reused while the program runs. Drag data that does not parse
    // as a number yields 0, which therefore matches no list.
    static int nextId = 0;
    FRegistryId = ++nextId;
    DragRegistry()[FRegistryId] = this;
    // The model asks for the size whenever it needs it, which covers the time before the first
    // resizeEvent.
    FModel.SetViewportProvider([this] { return std::pair<float, float>(static_cast<float>(width()), static_cast<float>(height())); });
    // Whatever moves the offset, be it wheel, keys or the scroll bar itself, ends here, so bar and
    // picture follow the model and are not updated by the input handlers.
    FModel.OnScrolled = [this] {
        UpdateScrollBarRange();
        update();
    };
    FModel.OnRepaint = [this] { update(); };
    // The owner's handler is looked up at the time of the call, not now, so it may be set or
    // replaced after construction.
    FModel.OnLoadMore = [this] {
        if (OnLoadMore)
            OnLoadMore();
    };
    FModel.OnSelectionChanged = [this] {
        if (OnSelectionChanged)
            OnSelectionChanged();
    };
    // Held in a member so that it can be replaced. exec returns only after the drop or cancel,
    // which StartDrag relies on when it clears the press state. QDrag takes ownership of the mime
    // data; moving is the default action, copying the alternative.
    DragStarter = [this](const QImage& AImage) {
        QDrag drag(this);
        drag.setMimeData(CreateDragData());
        drag.setPixmap(QPixmap::fromImage(AImage));
        drag.exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    };
}

TVelmoraMessageList::~TVelmoraMessageList()
{
    // Without its entry the number in a drag still under way finds nothing, and DragSource returns
    // null. The scroll bar is not deleted here; only the connection to it is cut, if it still
    // exists.
    DragRegistry().erase(FRegistryId);
    if (FScrollBar)
        QObject::disconnect(FScrollBarConnection);
}

// The payload is the registry number as decimal text, such as "3", and no message data: the
// receiver looks up the list and asks it. The caller owns the returned object until it hands it
// on, as DragStarter does to QDrag.
QMimeData* TVelmoraMessageList::CreateDragData() const
{
    auto* data = new QMimeData;
    data->setData(DragMimeType, QByteArray::number(FRegistryId));
    return data;
}

// Returns null for missing data, for a foreign format and for a number whose list has been
// destroyed, so a drop target needs just this one check.
TVelmoraMessageList* TVelmoraMessageList::DragSource(const QMimeData* AData)
{
    if (AData == nullptr || !AData->hasFormat(DragMimeType))
        return nullptr;
    const auto found = DragRegistry().find(AData->data(DragMimeType).toInt());
    return found == DragRegistry().end() ? nullptr : found->second.data();
}

void TVelmoraMessageList::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // The catalog must be set before the rows are built: group rows carry their caption as
    // finished text and would otherwise keep the former language. Header captions are translated
    // at each paint and need only the update.
    FModel.SetCatalog(ACatalog);
    FModel.BuildRows();
    update();
}

void TVelmoraMessageList::ApplyPalette(const TMessageListPalette& APalette)
{
    FPalette = APalette;
    update();
}

// For changes the owner has to hear about, such as sorting, grouping, spacing, columns and a
// finished column resize. View mode, preview lines, the unread filter, fonts and ApplyColumnWidths
// only repaint.
void TVelmoraMessageList::ViewChanged()
{
    update();
    if (OnViewChanged)
        OnViewChanged();
}

// Like the setters below, this acts only when the model's setter returns true; otherwise there is
// neither a repaint nor a call to OnViewChanged.
void TVelmoraMessageList::SetSortField(TVelmoraSortField AValue)
{
    if (FModel.SetSortField(AValue))
        ViewChanged();
}

void TVelmoraMessageList::SetSortDescending(bool AValue)
{
    if (FModel.SetSortDescending(AValue))
        ViewChanged();
}

void TVelmoraMessageList::SetGroupMessages(bool AValue)
{
    if (FModel.SetGroupMessages(AValue))
        ViewChanged();
}

void TVelmoraMessageList::SetShowConversations(bool AValue)
{
    if (FModel.SetShowConversations(AValue))
        ViewChanged();
}

void TVelmoraMessageList::SetTightSpacing(bool AValue)
{
    if (FModel.SetTightSpacing(AValue))
        ViewChanged();
}

void TVelmoraMessageList::SetColumns(TVelmoraMessageColumns AValue)
{
    if (FModel.SetColumns(AValue))
        ViewChanged();
}

void TVelmoraMessageList::ToggleColumn(TVelmoraMessageColumn AColumn)
{
    if (FModel.ToggleColumn(AColumn))
        ViewChanged();
}

// Repaints without calling OnViewChanged, unlike the setters above.
void TVelmoraMessageList::SetViewMode(TVelmoraMessageViewMode AValue)
{
    if (FModel.SetViewMode(AValue))
        update();
}

void TVelmoraMessageList::SetPreviewLines(int32_t AValue)
{
    if (FModel.SetPreviewLines(AValue))
        update();
}

void TVelmoraMessageList::SetUnreadOnly(bool AValue)
{
    if (FModel.SetUnreadOnly(AValue))
        update();
}

void TVelmoraMessageList::SetFontSize(float AValue)
{
    if (FModel.SetFontSize(AValue))
        update();
}

void TVelmoraMessageList::SetFonts(std::string_view AFamily, float ASize, std::string_view APreviewFamily, float APreviewSize)
{
    bool changed = FModel.SetFontFamily(AFamily);
    // The setter stands before the || on purpose: with changed in front, a first true would
    // short-circuit the expression and the remaining values would never reach the model.
    changed = FModel.SetFontSize(ASize) || changed;
    changed = FModel.SetPreviewFontFamily(APreviewFamily) || changed;
    changed = FModel.SetPreviewFontSize(APreviewSize) || changed;
    if (changed)
        update();
}

void TVelmoraMessageList::ApplyColumnWidths(float ASender, float AReceived, float ASize, float ACategory)
{
    FModel.ApplyColumnWidths(ASender, AReceived, ASize, ACategory);
    update();
}

void TVelmoraMessageList::OpenSelectedMessage()
{
    if (FModel.SelectedIndex() >= 0 && OnOpenMessage)
        OnOpenMessage();
}

// A 28 by 28 square, centred in the row's height, or flush with its top when the row is lower than
// 28. In a row 400 wide the flag spans 338 to 366 and the delete cross 368 to 396. Painting and
// HandlePress both use these two functions, so a moved button stays clickable where it is drawn.
QRectF TVelmoraMessageList::FlagButtonRect(const QRectF& ARow)
{
    const double top = ARow.top() + std::max(0.0, (ARow.height() - 28) / 2);
    return QRectF(QPointF(ARow.right() - 62, top), QPointF(ARow.right() - 34, top + 28));
}

QRectF TVelmoraMessageList::DeleteButtonRect(const QRectF& ARow)
{
    const double top = ARow.top() + std::max(0.0, (ARow.height() - 28) / 2);
    return QRectF(QPointF(ARow.right() - 32, top), QPointF(ARow.right() - 4, top + 28));
}

// Scroll bar ------------------------------------------------------------------------------

void TVelmoraMessageList::SetScrollBar(QScrollBar* AScrollBar)
{
    if (AScrollBar == FScrollBar.data())
        return;
    // The old bar has to be disconnected before the pointer is replaced, or it would go on
    // scrolling this list.
    if (FScrollBar)
        QObject::disconnect(FScrollBarConnection);
    FScrollBar = AScrollBar;
    if (FScrollBar) {
        FScrollBar->setOrientation(Qt::Vertical);
        // Only changes made through the bar reach the model. Those that UpdateScrollBarRange makes
        // itself are held back by the flag.
        FScrollBarConnection = QObject::connect(FScrollBar.data(), &QScrollBar::valueChanged, this, [this](int AValue) {
            if (!FUpdatingScrollBar)
                FModel.ScrollTo(static_cast<float>(AValue));
        });
    }
    UpdateScrollBarRange();
}

void TVelmoraMessageList::UpdateScrollBarRange()
{
    if (!FScrollBar)
        return;
    // setRange and setValue can emit valueChanged. Without the flag the rounded value would go
    // back into the model: an offset of 12.4 becomes 12 on the bar, and the list would jump to 12.
    FUpdatingScrollBar = true;
    const float viewport = FModel.ViewportContentHeight();
    const float content = FModel.ContentHeight();
    // Rounded up so that the last fraction of a pixel can be reached. The range has to be set
    // before the value, because the bar clamps its value to the range in force.
    FScrollBar->setRange(0, static_cast<int>(std::ceil(std::max(0.0f, content - viewport))));
    FScrollBar->setPageStep(std::max(1, static_cast<int>(viewport)));
    FScrollBar->setSingleStep(40);
    FScrollBar->setValue(static_cast<int>(std::lround(FModel.ScrollOffset())));
    // Half a pixel of slack keeps rounding from showing a bar: content of 600.3 in a viewport of
    // 600 gives a range of 1 but no visible bar.
    FScrollBar->setVisible(content > viewport + 0.5f);
    FUpdatingScrollBar = false;
}

// Painting --------------------------------------------------------------------------------

void TVelmoraMessageList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TPaintContext context { painter, HtmlViewer::CreatePainterCanvas(&painter), static_cast<float>(width()), {} };
    // Rows must be current before the layout, the row search and the loops below use them.
    FModel.EnsureRows();
    context.Layout = FModel.ColumnLayout();
    const float header = FModel.HeaderHeight();
    painter.fillRect(rect(), Argb(FPalette.SurfaceColor));
    painter.save();
    // Rows start partly scrolled out at the top; the clip keeps that part out of the header.
    painter.setClipRect(QRectF(0, header, width(), std::max(0.0f, height() - header)));
    const auto& rows = FModel.Rows();
    const size_t first = static_cast<size_t>(FModel.RowAtOffset(FModel.ScrollOffset()));
    size_t last = first;
    for (; last < rows.size(); ++last) {
        // Row tops are measured from the start of the content. With a header of 30, a row top of
        // 200 and an offset of 150, the row is painted at 80. The loop leaves last one past the
        // final painted row, and the two loops below reuse that range.
        const float top = header + rows[last].Top - FModel.ScrollOffset();
        if (top > height())
            break;
        if (rows[last].Kind == TMessageListModel::rkGroup)
            PaintGroupRow(context, rows[last], top);
        else
            PaintMessageRow(context, rows[last], top);
    }
    // A pass of its own after all rows, since the fill of the following row could otherwise cover
    // the line. Rounding puts each line on a whole pixel while the offset is fractional.
    for (size_t r = first; r < last; ++r) {
        const float bottom = header + rows[r].Top + rows[r].Height - FModel.ScrollOffset();
        const double y = std::round(bottom);
        painter.fillRect(QRectF(0, y - 1, width(), 1), Argb(FPalette.LineColor));
    }
    const bool barShown = FScrollBar && FScrollBar->isVisible();
    // The selection frame ends at the bar when the bar lies over the list. The two x positions can
    // be compared only when both widgets have the same parent: a list at 100 and a bar at 488 give
    // a right edge of 388.
    double right = width();
    if (barShown && FScrollBar->parentWidget() == parentWidget())
        right = std::min<double>(right, FScrollBar->x() - x());
    // Frames come last so that neither a neighbour's fill nor the separator lines cut through
    // them.
    for (size_t r = first; r < last; ++r) {
        if (rows[r].Kind != TMessageListModel::rkMessage || !FModel.IsMessageSelected(rows[r].MessageIndex))
            continue;
        const float top = header + rows[r].Top - FModel.ScrollOffset();
        painter.save();
        painter.setOpacity(0.72);
        painter.setPen(QPen(Argb(FPalette.AccentColor), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0.5, top + 0.5), QPointF(right - 0.5, top + rows[r].Height - 0.5)));
        painter.restore();
    }
    // Lifts the clip, which excludes the header area, before the header is painted.
    painter.restore();
    PaintHeader(context);
    // The line at the right edge stands in for the scroll bar as the border of the list.
    if (!barShown)
        painter.fillRect(QRectF(std::max(0, width() - 1), 0, 1, height()), Argb(FPalette.LineColor));
}

void TVelmoraMessageList::DrawColumnSeparator(TPaintContext& AContext, float AX, TColumnResizeTarget ATarget)
{
    const float h = FModel.HeaderHeight();
    QPainter& painter = AContext.Painter;
    painter.save();
    // crtNone is tested first because it is also the resting value of both members. Without the
    // test the fixed separator, which is passed as crtNone, would light up whenever no column is
    // being hovered or dragged.
    const bool active = ATarget != crtNone && (ATarget == FColumnResizeTarget || ATarget == FHotColumnResizeTarget);
    painter.setOpacity(active ? 0.82 : 0.42);
    painter.setPen(QPen(Argb(active ? FPalette.AccentColor : FPalette.MutedTextColor), active ? 1.25 : 1));
    painter.drawLine(QPointF(AX + 0.5, 5), QPointF(AX + 0.5, h - 5));
    painter.restore();
}

void TVelmoraMessageList::DrawHeaderCaption(TPaintContext& AContext, const QRectF& ARect, const std::string& AText, bool ASorted)
{
    // A sorted caption gives up 18 at its right for the chevron.
    QRectF text = ARect;
    if (ASorted)
        text.setRight(std::max(text.left(), text.right() - 18));
    AContext.DrawText(FModel, text, AText, 14, FPalette.MutedTextColor, false, false, hctaLeading);
    if (!ASorted)
        return;
    // Set again for measuring, because DrawText restores the canvas font after use. The chevron
    // follows the text by 6 but stays inside the cell: in a cell from 100 to 200, a text 40 wide
    // puts it at 146, while a text 95 wide is held at 188.
    AContext.Canvas->SetFont(FModel.ScaleText(14), 0, FontFamilyWithEmojiFallback(FModel.FontFamily()));
    const double w = MeasureListText(*AContext.Canvas, AText);
    const double x = std::min(ARect.right() - 12, ARect.left() + w + 6);
    DrawChevron(AContext.Painter, QRectF(x, ARect.top(), 12, ARect.height()), FPalette.MutedTextColor,
        FModel.SortDescending() ? 'd' : 'u');
}

void TVelmoraMessageList::PaintHeader(TPaintContext& AContext)
{
    const float h = FModel.HeaderHeight();
    // A header height of zero means that there is no header; the rows then start at the top.
    if (h <= 0)
        return;
    QPainter& painter = AContext.Painter;
    const TColumnLayout& l = AContext.Layout;
    const float w = AContext.Width;
    const TVelmoraMessageColumns columns = FModel.Columns();
    auto has = [&](TVelmoraMessageColumn AColumn) { return (columns & ColumnBit(AColumn)) != 0; };
    painter.fillRect(QRectF(0, 0, w, h), Argb(FPalette.SurfaceColor));
    painter.fillRect(QRectF(0, h - 1, w, 1), Argb(FPalette.LineColor));
    // The three marks stand in fixed lanes up to 110 that match the offsets in DrawRowGlyphs.
    // Moving one here means moving it there too.
    DrawHighMark(painter, QRectF(QPointF(44, 0), QPointF(66, h)), FPalette.MutedTextColor);
    StrokePathGlyph(painter, ReminderGlyph(), QRectF(QPointF(70, 6), QPointF(84, h - 6)), Argb(FPalette.MutedTextColor), 1.25);
    StrokePathGlyph(painter, AttachmentGlyph(), CenteredRect(QRectF(QPointF(88, 0), QPointF(110, h)), 12.8, 16),
        Argb(FPalette.MutedTextColor), 1.25);
    DrawColumnSeparator(AContext, 110, crtNone);
    const TVelmoraSortField sort = FModel.SortField();
    auto caption = [&](const char* AKey, const char* AGerman, float ALeft, float ARight, TVelmoraSortField AField) {
        DrawHeaderCaption(AContext, QRectF(QPointF(ALeft, 0), QPointF(ARight, h)), FModel.TranslateText(AKey, AGerman),
            sort == AField);
    };
    // Without a sender column the subject takes over its place from 116 on.
    if (FModel.SenderColumnShown()) {
        caption("messageList.header.from", "Von", 116, l.SenderRight, msfSender);
        if (has(mmcSubject))
            caption("messageList.header.subject", "Betreff", l.SenderRight + 6, l.ReceivedLeft, msfSubject);
    } else if (has(mmcSubject)) {
        caption("messageList.header.subject", "Betreff", 116, l.ReceivedLeft, msfSubject);
    }
    // The narrow layout has no size or category column; the date then reaches to the flag column.
    // PaintColumnRow makes the same choice through dateRight.
    if (l.Wide) {
        if (has(mmcReceived))
            caption("messageList.header.received", "Erhalten", l.ReceivedLeft + 6, l.SizeLeft, msfReceived);
        if (has(mmcSize))
            caption("messageList.header.size", "Größe", l.SizeLeft + 6, l.CategoryLeft, msfSize);
        if (has(mmcCategories))
            caption("messageList.header.categories", "Kategorien", l.CategoryLeft + 6, l.FlagLeft, msfCategory);
    } else if (has(mmcReceived)) {
        caption("messageList.header.received", "Erhalten", l.ReceivedLeft + 6, l.FlagLeft, msfReceived);
    }
    if (has(mmcFlag))
        DrawFlagGlyph(painter, QRectF(QPointF(l.FlagLeft, 0), QPointF(w, h)), FPalette.MutedTextColor);
    if (FModel.SenderColumnShown())
        DrawColumnSeparator(AContext, l.SenderRight, crtSender);
    if (has(mmcReceived))
        DrawColumnSeparator(AContext, l.ReceivedLeft, crtReceived);
    if (l.Wide && has(mmcSize))
        DrawColumnSeparator(AContext, l.SizeLeft, crtSize);
    if (l.Wide && has(mmcCategories))
        DrawColumnSeparator(AContext, l.CategoryLeft, crtCategory);
}

void TVelmoraMessageList::PaintGroupRow(TPaintContext& AContext, const TMessageListModel::TRenderRow& ARow, float ATop)
{
    const float bottom = ATop + ARow.Height;
    AContext.Painter.fillRect(QRectF(0, ATop, AContext.Width, ARow.Height), Argb(FPalette.GroupColor));
    // The chevron points right for a collapsed group and down for an open one. A press anywhere in
    // the row toggles it, not only one on the chevron.
    DrawChevron(AContext.Painter, QRectF(QPointF(10, ATop), QPointF(34, bottom)), FPalette.TextColor,
        FModel.GroupCollapsed(ARow.GroupKey()) ? 'r' : 'd');
    AContext.DrawText(FModel, QRectF(QPointF(38, ATop), QPointF(AContext.Width - 8, bottom)), ARow.Caption, 14,
        FPalette.TextColor, false, false, hctaLeading);
}

void TVelmoraMessageList::DrawAvatar(TPaintContext& AContext, const Domain::TMailMessage& AMessage, const QRectF& AContent)
{
    QPainter& painter = AContext.Painter;
    // The diameter is 8 less than the row height, held between 18 and 32: a height of 30 gives 22,
    // a height of 60 gives 32.
    const double d = std::min(32.0, std::max(18.0, AContent.height() - 8));
    const QRectF circle(AContent.left() + 7, AContent.top() + (AContent.height() - d) / 2, d, d);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A null photo leads to the coloured disc with initials. The photo is drawn without a clip, so
    // its round shape has to be in the bitmap already.
    if (const QImage* photo = FModel.Photos().SenderPhotoBitmap(AMessage)) {
        painter.drawImage(circle, *photo);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Argb(TMailSenderAvatar::ColorFor(AMessage.FromName, AMessage.FromAddress)));
        painter.drawEllipse(circle);
        // For a diameter of 32 the initials are 0.36 * 32 = 11.52 high. If ScaleText(1) returns
        // 1.25, the design size becomes 9.216, and DrawText scales it back to 11.52. The tiny
        // lower bound prevents a division by zero.
        const float size = static_cast<float>(std::max(8.5, 0.36 * d));
        // The initials are drawn at this size, not scaled with the list font.
        const float design = size / std::max(0.0001f, FModel.ScaleText(1));
        AContext.DrawText(FModel, circle, TMailSenderAvatar::InitialsFor(AMessage.FromName, AMessage.FromAddress),
            design, White, true, false, hctaCenter);
    }
    painter.setOpacity(0.72);
    painter.setPen(QPen(Argb(FPalette.LineColor), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.restore();
}

// Offsets count from the content's left edge, so in an indented reply the marks move along with
// the avatar. Priority marks keep their own colours; only reminder and attachment take AMuted.
void TVelmoraMessageList::DrawRowGlyphs(
    TPaintContext& AContext, const Domain::TMailMessage& AMessage, const QRectF& AContent, uint32_t AMuted)
{
    QPainter& painter = AContext.Painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = AContent.left();
    DrawPriorityGlyph(painter, QRectF(QPointF(left + 44, AContent.top()), QPointF(left + 66, AContent.bottom())),
        AMessage.Priority);
    if (AMessage.HasReminder)
        StrokePathGlyph(painter, ReminderGlyph(),
            QRectF(QPointF(left + 69, AContent.top() + 4), QPointF(left + 85, AContent.bottom() - 4)), Argb(AMuted), 1.25);
    if (AMessage.HasAttachments)
        StrokePathGlyph(painter, AttachmentGlyph(),
            CenteredRect(QRectF(QPointF(left + 88, AContent.top()), QPointF(left + 110, AContent.bottom())), 16, 20),
            Argb(AMuted), 1.25);
    painter.restore();
}

void TVelmoraMessageList::PaintMessageRow(TPaintContext& AContext, const TMessageListModel::TRenderRow& ARow, float ATop)
{
    const int32_t index = ARow.MessageIndex;
    // A row whose index does not point into the message list is skipped and leaves just the
    // background.
    if (index < 0 || static_cast<size_t>(index) >= FModel.Messages().size())
        return;
    const auto& message = FModel.Messages()[static_cast<size_t>(index)];
    QPainter& painter = AContext.Painter;
    const QRectF row(0, ATop, AContext.Width, ARow.Height);
    // The fill and the hover buttons span the full row; only avatar, marks and the stacked texts
    // shift with the indent.
    QRectF content = row;
    if (ARow.Indent > 0)
        content.setLeft(18);
    const bool selected = FModel.IsMessageSelected(index);
    const bool hovered = index == FHoveredIndex;
    // Selection wins over hover, so a selected row does not change its fill under the pointer.
    const uint32_t fill = selected ? FPalette.SelectedColor : hovered ? FPalette.HoverColor : FPalette.SurfaceColor;
    painter.fillRect(row, Argb(fill));
    // Texts and glyphs stay readable on a dark selection fill.
    const uint32_t muted = selected ? ReadableTextColor(fill, FPalette.MutedTextColor) : FPalette.MutedTextColor;
    DrawAvatar(AContext, message, content);
    if (!message.IsRead) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Argb(FPalette.AccentColor));
        painter.drawRoundedRect(QRectF(QPointF(2, ATop + 5), QPointF(5, row.bottom() - 5)), 2, 2);
        painter.restore();
    }
    if (FModel.IsAdaptiveCompact())
        PaintStackedRow(AContext, index, content, hovered, selected);
    else
        PaintColumnRow(AContext, index, content, selected);
    DrawRowGlyphs(AContext, message, content, muted);
    // Arrow and count occupy the strip up to 32, and HandlePress takes a press left of 34 as the
    // toggle. Dividing by the scale keeps both small whatever the list font size is, because the
    // strip does not grow.
    if (ARow.IsConversationRoot) {
        const bool expanded = FModel.ConversationExpanded(FModel.ConversationKey(index));
        const float design = 1 / std::max(0.0001f, FModel.ScaleText(1));
        AContext.DrawText(FModel, QRectF(QPointF(2, ATop), QPointF(15, ATop + 22)), expanded ? "\xE2\x96\xBE" : "\xE2\x96\xB8",
            9 * design, muted, false, false, hctaCenter);
        AContext.DrawText(FModel, QRectF(QPointF(15, ATop), QPointF(32, ATop + 22)), std::to_string(ARow.ConversationCount),
            8.5f * design, muted, false, false, hctaCenter);
    }
    // Drawn last and placed by the full row, just as HandlePress computes the rectangles, so the
    // buttons lie over any text and match their click areas. The flag is red when set and muted
    // when a click would add it.
    if (hovered) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        DrawFlagGlyph(painter, FlagButtonRect(row), message.IsFlagged ? HighPriorityColor : muted);
        const QRectF cross = DeleteButtonRect(row);
        painter.setPen(QPen(Argb(muted), 1.7));
        painter.drawLine(QPointF(cross.left() + 7, cross.top() + 7), QPointF(cross.right() - 7, cross.bottom() - 7));
        painter.drawLine(QPointF(cross.right() - 7, cross.top() + 7), QPointF(cross.left() + 7, cross.bottom() - 7));
        painter.restore();
    }
}

void TVelmoraMessageList::PaintColumnRow(TPaintContext& AContext, int32_t AIndex, const QRectF& AContent, bool ASelected)
{
    const auto& message = FModel.Messages()[static_cast<size_t>(AIndex)];
    const TColumnLayout& l = AContext.Layout;
    const float y = static_cast<float>(AContent.top()) + 4;
    const float lh = FModel.MainLineHeight();
    const bool bold = !message.IsRead;
    // The date column ends where the next visible layout edge begins: the size column in the wide
    // layout, the flag column otherwise.
    const float dateRight = l.Wide ? l.SizeLeft : l.FlagLeft;
    const float subjectLeft = FModel.SubjectLeft(l);
    const uint32_t fill = ASelected ? FPalette.SelectedColor : FPalette.SurfaceColor;
    const uint32_t text = ASelected ? ReadableTextColor(fill, FPalette.TextColor) : FPalette.TextColor;
    const uint32_t muted = ASelected ? ReadableTextColor(fill, FPalette.MutedTextColor) : FPalette.MutedTextColor;
    const TVelmoraMessageColumns columns = FModel.Columns();
    auto has = [&](TVelmoraMessageColumn AColumn) { return (columns & ColumnBit(AColumn)) != 0; };
    auto line = [&](float ALeft, float ARight) { return QRectF(QPointF(ALeft, y), QPointF(ARight, y + lh)); };
    if (FModel.SenderColumnShown()) {
        const QRectF cell = line(116, l.SenderRight - 3);
        AContext.DrawText(FModel, cell, AContext.Truncate(FModel, FModel.DisplaySender(AIndex), static_cast<float>(cell.width()), bold),
            14, text, bold, false, hctaLeading);
    }
    const std::string subject = AContext.Truncate(FModel, message.Subject, l.ReceivedLeft - subjectLeft - 5, bold);
    if (has(mmcSubject))
        AContext.DrawText(FModel, line(subjectLeft, l.ReceivedLeft - 4), subject, 14, text, bold, false, hctaLeading);
    if (has(mmcReceived)) {
        // A text longer than a date ("possibly sent") ends in its own column.
        const QRectF cell = line(l.ReceivedLeft + 5, dateRight - 5);
        AContext.DrawText(FModel, cell, AContext.Truncate(FModel, FModel.DisplayDate(AIndex), static_cast<float>(cell.width()), bold), 14,
            text, bold, false, hctaLeading);
    }
    if (l.Wide && has(mmcSize))
        AContext.DrawText(FModel, line(l.SizeLeft + 5, l.CategoryLeft - 5), FModel.DisplaySize(AIndex), 14, text, false,
            false, hctaLeading);
    // The column shows a 10 by 10 swatch in its middle instead of the category name: edges at 500
    // and 600 put it from 545 to 555. A colour of 0 means that none is set, and the muted text
    // colour is used.
    if (l.Wide && has(mmcCategories) && !FModel.CategoryTextAt(AIndex).empty()) {
        const float m = (l.CategoryLeft + l.FlagLeft) / 2;
        AContext.Painter.save();
        AContext.Painter.setRenderHint(QPainter::Antialiasing);
        AContext.Painter.setPen(Qt::NoPen);
        AContext.Painter.setBrush(Argb(message.SummaryCategoryColor != 0 ? message.SummaryCategoryColor : muted));
        AContext.Painter.drawRoundedRect(QRectF(QPointF(m - 5, y + 3), QPointF(m + 5, y + 13)), 2, 2);
        AContext.Painter.restore();
    }
    // The hovered row is left out because PaintMessageRow draws the flag button there, and two
    // flags would overlap.
    if (message.IsFlagged && AIndex != FHoveredIndex && has(mmcFlag)) {
        AContext.Painter.save();
        AContext.Painter.setRenderHint(QPainter::Antialiasing);
        DrawFlagGlyph(AContext.Painter, line(l.FlagLeft, static_cast<float>(AContent.right())), HighPriorityColor);
        AContext.Painter.restore();
    }
    // A preview of nothing but white space counts as none. Otherwise it fills the rest of the row
    // below the main line, no wider than the subject column.
    if (FModel.PreviewLines() > 0 && !Core::Trim(message.Preview).empty())
        AContext.DrawText(FModel, QRectF(QPointF(subjectLeft, y + lh), QPointF(l.ReceivedLeft - 4, AContent.bottom() - 3)),
            FModel.CleanPreview(AIndex), 14, muted, false, true, hctaLeading, true);
}

void TVelmoraMessageList::PaintStackedRow(
    TPaintContext& AContext, int32_t AIndex, const QRectF& AContent, bool AHovered, bool ASelected)
{
    const auto& message = FModel.Messages()[static_cast<size_t>(AIndex)];
    const float left = static_cast<float>(AContent.left());
    const float top = static_cast<float>(AContent.top());
    // Under the pointer the texts end 64 before the edge and so clear the two buttons, which begin
    // at 62; otherwise 20 is enough.
    const float r = static_cast<float>(AContent.right()) - (AHovered ? 64 : 20);
    const float lh = FModel.MainLineHeight();
    const bool bold = !message.IsRead;
    const uint32_t fill = ASelected ? FPalette.SelectedColor : FPalette.SurfaceColor;
    const uint32_t text = ASelected ? ReadableTextColor(fill, FPalette.TextColor) : FPalette.TextColor;
    const uint32_t muted = ASelected ? ReadableTextColor(fill, FPalette.MutedTextColor) : FPalette.MutedTextColor;
    AContext.DrawText(FModel, QRectF(QPointF(left + 116, top + 2), QPointF(r, top + 2 + lh)),
        AContext.Truncate(FModel, message.Subject, r - left - 116, bold), 14, text, bold, false, hctaLeading);
    const float y2 = top + 2 + lh;
    // The date's place fits its text: a weekday and a twelve-hour time ("Mon 10:33 PM") are
    // wider than a German date.
    const std::string date = FModel.DisplayDate(AIndex);
    // Measuring sets a font on the shared canvas, so the state is saved around it.
    AContext.Canvas->SaveState();
    AContext.Canvas->SetFont(FModel.ScaleText(14), 0, FontFamilyWithEmojiFallback(FModel.FontFamily()));
    const float dateWidth = std::max(88.0f, MeasureListText(*AContext.Canvas, date) + 10);
    AContext.Canvas->RestoreState();
    // Places are given out from the right: date, size, then sender. For an unhovered row 360 wide,
    // r is 340; a date of 88 starts at 252, the size at 186, and the sender ends at 182. With the
    // pointer over it r is 296, below the 300 needed, so the size disappears and the sender runs
    // up to the date.
    const float dl = std::max(left + 120, r - dateWidth);
    const bool showSize = r - left >= 300;
    const float sl = std::max(left + 92, dl - 66);
    const float senderEnd = showSize ? sl - 4 : dl - 4;
    AContext.DrawText(FModel, QRectF(QPointF(left + 116, y2), QPointF(senderEnd, y2 + lh)),
        AContext.Truncate(FModel, FModel.DisplaySender(AIndex), senderEnd - left - 116, bold), 14, muted, bold, false,
        hctaLeading);
    if (showSize)
        AContext.DrawText(FModel, QRectF(QPointF(sl, y2), QPointF(dl - 4, y2 + lh)), FModel.DisplaySize(AIndex), 14, muted,
            false, false, hctaTrailing);
    AContext.DrawText(FModel, QRectF(QPointF(dl, y2), QPointF(r, y2 + lh)), date, 14, muted, false, false, hctaTrailing);
    if (FModel.PreviewLines() > 0 && !Core::Trim(message.Preview).empty())
        AContext.DrawText(FModel, QRectF(QPointF(left + 116, y2 + lh), QPointF(r - 2, AContent.bottom() - 3)),
            FModel.CleanPreview(AIndex), 14, muted, false, true, hctaLeading, true);
}

// Input -----------------------------------------------------------------------------------

void TVelmoraMessageList::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The model must know the new size before the bar reads its heights and before CheckLoadMore
    // looks at how much is visible; a taller window can bring the end of the list into view
    // without any scrolling.
    FModel.SetViewport(static_cast<float>(AEvent->size().width()), static_cast<float>(AEvent->size().height()));
    UpdateScrollBarRange();
    FModel.CheckLoadMore();
}

void TVelmoraMessageList::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // The second press of a double click: open first, then handle it as a press.
    OpenSelectedMessage();
    HandlePress(AEvent);
}

void TVelmoraMessageList::mousePressEvent(QMouseEvent* AEvent) { HandlePress(AEvent); }

// Tests go from the most specific target to the least: header, group row, conversation arrow, flag
// and delete buttons, and finally the message itself. Each hit returns, so one press never does
// two things. The right button only affects the selection.
void TVelmoraMessageList::HandlePress(QMouseEvent* AEvent)
{
    const Qt::MouseButton button = AEvent->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const QPointF at = AEvent->position();
    const float x = static_cast<float>(at.x());
    const float y = static_cast<float>(at.y());
    if (button == Qt::LeftButton) {
        // Drops what a former press may have left behind, as when its release never arrived here.
        FDragCandidateIndex = -1;
        FDeferredSingleSelectIndex = -1;
    }
    FKeyboardNavigationActive = false;
    setFocus(Qt::MouseFocusReason);
    FModel.EnsureRows();
    const TColumnLayout layout = FModel.ColumnLayout();
    const TVelmoraMessageColumns columns = FModel.Columns();
    auto has = [&](TVelmoraMessageColumn AColumn) { return (columns & ColumnBit(AColumn)) != 0; };
    if (button == Qt::LeftButton && y < FModel.HeaderHeight()) {
        // Column edges come before sorting; otherwise grabbing an edge to resize would also
        // re-sort the list.
        const TColumnResizeTarget target = FModel.ColumnResizeTargetAt(x, y);
        if (target != crtNone) {
            FColumnResizeTarget = target;
            FHotColumnResizeTarget = target;
            setCursor(Qt::SizeHorCursor);
            return;
        }
        // Columns are tested from the right and the first match wins; a hidden column falls
        // through to the next one on its left, and the subject takes what remains. A press on the
        // current sort column reverses the direction, a press on another one selects it.
        TVelmoraSortField field = msfSubject;
        if (layout.Wide && layout.CategoryLeft <= x && x < layout.FlagLeft && has(mmcCategories))
            field = msfCategory;
        else if (x >= layout.SizeLeft && has(mmcSize))
            field = msfSize;
        else if (x >= layout.ReceivedLeft && has(mmcReceived))
            field = msfReceived;
        else if (FModel.SenderColumnShown() && x < layout.SenderRight)
            field = msfSender;
        if (field == FModel.SortField())
            SetSortDescending(!FModel.SortDescending());
        else
            SetSortField(field);
        return;
    }
    const int32_t r = FModel.RowIndexAtY(y);
    if (r < 0)
        return;
    // row refers into the model's rows, which a toggle may rebuild, so each toggle below is
    // followed by a return without reading row again.
    const auto& row = FModel.Rows()[static_cast<size_t>(r)];
    if (row.Kind == TMessageListModel::rkGroup) {
        if (button == Qt::LeftButton) {
            FModel.ToggleGroup(row.GroupKey());
            update();
        }
        return;
    }
    if (button == Qt::LeftButton && row.IsConversationRoot && x < 34) {
        FModel.ToggleConversation(FModel.ConversationKey(row.MessageIndex));
        update();
        return;
    }
    const int32_t m = FModel.MessageIndexAtY(y);
    if (m < 0)
        return;
    const auto& first = FModel.Rows()[static_cast<size_t>(FModel.RowOfMessage(m))];
    const float top = FModel.HeaderHeight() + first.Top - FModel.ScrollOffset();
    const QRectF rowRect(0, top, width(), first.Height);
    if (button == Qt::LeftButton) {
        if (FlagButtonRect(rowRect).contains(at)) {
            if (OnFlagClick)
                OnFlagClick(m);
            return;
        }
        if (DeleteButtonRect(rowRect).contains(at)) {
            // An unselected message becomes the only selection first. A selected one keeps the
            // others selected, so that the handler finds the whole group.
            if (!FModel.IsMessageSelected(m))
                FModel.SelectSingle(m);
            if (OnDeleteClick)
                OnDeleteClick(m);
            return;
        }
        // Shift wins over Ctrl. A plain press on one of several selected messages only notes the
        // index: selecting it at once would shrink the selection before a drag could carry all of
        // them. The release performs the postponed selection if no drag began.
        const Qt::KeyboardModifiers modifiers = AEvent->modifiers();
        if (modifiers & Qt::ShiftModifier)
            FModel.SelectRange(m);
        else if (modifiers & Qt::ControlModifier)
            FModel.ToggleMessageSelection(m);
        else if (FModel.IsMessageSelected(m) && FModel.SelectedCount() >= 2)
            FDeferredSingleSelectIndex = m;
        else
            FModel.SelectSingle(m);
        FDragCandidateIndex = m;
        FDragOrigin = at;
    } else if (!FModel.IsMessageSelected(m)) {
        // A right press on a message that is already selected leaves a multiple selection as it
        // is.
        FModel.SelectSingle(m);
    }
}

void TVelmoraMessageList::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPointF at = AEvent->position();
    const float x = static_cast<float>(at.x());
    const float y = static_cast<float>(at.y());
    // While a column is being dragged, moves do nothing else: no hover, no message drag. The owner
    // hears of the new width only once, on release.
    if (FColumnResizeTarget != crtNone) {
        FModel.ResizeColumn(FColumnResizeTarget, x);
        setCursor(Qt::SizeHorCursor);
        update();
        return;
    }
    // A drag needs 6 pixels along one axis: a move of (5, 5) is still a click, (6, 0) is a drag.
    // This keeps a slightly shaky click from moving messages.
    if (FDragCandidateIndex >= 0 && (AEvent->buttons() & Qt::LeftButton)
        && (std::fabs(at.x() - FDragOrigin.x()) >= 6 || std::fabs(at.y() - FDragOrigin.y()) >= 6)) {
        // Cancels the postponed selection first, so the drag keeps all selected messages. The
        // candidate index must survive until StartDrag has run, because DragImage reads it to find
        // the row.
        FDeferredSingleSelectIndex = -1;
        StartDrag();
        FDragCandidateIndex = -1;
        return;
    }
    // Cursor and picture are touched only when the hot edge or the hovered message changes, since
    // mouse tracking delivers moves without a button as well.
    const TColumnResizeTarget hot = FModel.ColumnResizeTargetAt(x, y);
    if (hot != FHotColumnResizeTarget) {
        FHotColumnResizeTarget = hot;
        if (hot != crtNone)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        update();
    }
    const int32_t hovered = FModel.MessageIndexAtY(y);
    if (hovered != FHoveredIndex) {
        FHoveredIndex = hovered;
        update();
    }
}

void TVelmoraMessageList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    FDragCandidateIndex = -1;
    if (FDeferredSingleSelectIndex >= 0) {
        // Copied and cleared before the call, because selecting can run the owner's
        // OnSelectionChanged handler, which should not meet a selection that still looks pending.
        const int32_t index = FDeferredSingleSelectIndex;
        FDeferredSingleSelectIndex = -1;
        FModel.SelectSingle(index);
    }
    if (FColumnResizeTarget != crtNone) {
        FColumnResizeTarget = crtNone;
        const QPointF at = AEvent->position();
        // The pointer may have left the edge by now, for instance when the model limits the width,
        // so the highlight and cursor are worked out anew from the release position.
        FHotColumnResizeTarget = FModel.ColumnResizeTargetAt(static_cast<float>(at.x()), static_cast<float>(at.y()));
        if (FHotColumnResizeTarget != crtNone)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        ViewChanged();
    }
}

void TVelmoraMessageList::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    // During a resize the pointer may leave the list; the highlight and cursor then stay until the
    // button is released.
    if (FColumnResizeTarget == crtNone) {
        FHotColumnResizeTarget = crtNone;
        unsetCursor();
    }
    if (FHoveredIndex >= 0) {
        FHoveredIndex = -1;
        update();
    }
}

void TVelmoraMessageList::wheelEvent(QWheelEvent* AEvent)
{
    // Rows move under a pointer that stands still, so the remembered index would mark the wrong
    // message. The next mouse move finds the right one.
    FHoveredIndex = -1;
    FModel.Wheel(AEvent->angleDelta().y());
    AEvent->accept();
}

void TVelmoraMessageList::keyPressEvent(QKeyEvent* AEvent)
{
    // With no messages, every key goes to the base class and can reach the parent widget.
    if (FModel.Messages().empty()) {
        QWidget::keyPressEvent(AEvent);
        return;
    }
    const int key = AEvent->key();
    const bool shift = (AEvent->modifiers() & Qt::ShiftModifier) != 0;
    if (key == Qt::Key_A && (AEvent->modifiers() & Qt::ControlModifier)) {
        FModel.SelectAll();
        AEvent->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        // The handler receives one index even when several messages are selected. The key is
        // accepted in either case, so Delete does not travel on to a parent that might act on it.
        if (FModel.SelectedCount() > 0 && OnDeleteClick)
            OnDeleteClick(FModel.SelectedIndex());
        AEvent->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OpenSelectedMessage();
        AEvent->accept();
        return;
    }
    // The owner may take over Home and End; if it leaves handled false, the list moves within its
    // own rows as usual. With Shift the keys extend the selection here and the owner is not asked.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && !shift && OnNavigateBoundary) {
        bool handled = false;
        OnNavigateBoundary(key == Qt::Key_Home ? mmbFirst : mmbLast, handled);
        if (handled) {
            AEvent->accept();
            return;
        }
    }
    // Gets a value in each case that goes on; the default case returns, so Navigate never sees it
    // unset.
    TNavigationKey navigation;
    switch (key) {
    case Qt::Key_Down:
        navigation = nkDown;
        break;
    case Qt::Key_Up:
        navigation = nkUp;
        break;
    case Qt::Key_Home:
        navigation = nkHome;
        break;
    case Qt::Key_End:
        navigation = nkEnd;
        break;
    default:
        QWidget::keyPressEvent(AEvent);
        return;
    }
    // Set before Navigate, since selecting can call the owner's handler while the key is still
    // down. keyReleaseEvent clears it and reports the end once, and a mouse press clears it
    // without a report.
    FKeyboardNavigationActive = true;
    FModel.Navigate(navigation, shift);
    AEvent->accept();
}

void TVelmoraMessageList::keyReleaseEvent(QKeyEvent* AEvent)
{
    // Auto-repeat sends releases while the key is still down.
    if (AEvent->isAutoRepeat()) {
        AEvent->accept();
        return;
    }
    const int key = AEvent->key();
    // The report comes only if a navigation key was really used before; a release that follows a
    // press handled elsewhere stays silent.
    if (FKeyboardNavigationActive
        && (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down)) {
        FKeyboardNavigationActive = false;
        if (OnKeyboardNavigationFinished)
            OnKeyboardNavigationFinished();
    }
    QWidget::keyReleaseEvent(AEvent);
}

// Drag ------------------------------------------------------------------------------------

QImage TVelmoraMessageList::DragImage()
{
    // The picture is cut from a snapshot of the widget as painted, so it shows the row with its
    // selection and hover state. An empty image is returned when there is no candidate, when its
    // message has no row or when the row lies outside the view, and StartDrag then starts nothing.
    if (FDragCandidateIndex < 0)
        return {};
    const int32_t r = FModel.RowOfMessage(FDragCandidateIndex);
    if (r < 0)
        return {};
    const auto& row = FModel.Rows()[static_cast<size_t>(r)];
    const QRectF rowRect(0, FModel.HeaderHeight() + row.Top - FModel.ScrollOffset(), width(), row.Height);
    const QImage shot = grab().toImage();
    if (shot.isNull())
        return {};
    // On a scaled display the snapshot has more pixels than the widget has units: a width of 400
    // grabbed as 800 pixels gives a factor of 2, and the row rectangle is converted with it before
    // cutting.
    const double sx = shot.width() / std::max(1.0, static_cast<double>(width()));
    const double sy = shot.height() / std::max(1.0, static_cast<double>(height()));
    const QRect part = QRectF(rowRect.x() * sx, rowRect.y() * sy, rowRect.width() * sx, rowRect.height() * sy)
                           .toAlignedRect()
                           .intersected(shot.rect());
    if (part.isEmpty())
        return {};
    double w = part.width();
    double h = part.height();
    // Shrinks to fit 440 by 96 with the proportions kept; smaller rows are not enlarged. A part of
    // 880 by 120 gets min(0.5, 0.8) = 0.5 and becomes 440 by 60.
    if (w > 440 || h > 96) {
        const double scale = std::min(440 / w, 96 / h);
        w *= scale;
        h *= scale;
    }
    // At least one pixel each way, since rounding a very flat strip could give 0 and with it a
    // null image. The format with alpha is needed for the transparent fill and the opacity below.
    QImage image(std::max(1, static_cast<int>(std::lround(w))), std::max(1, static_cast<int>(std::lround(h))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.82);
    painter.drawImage(QRectF(image.rect()), shot, part);
    return image;
}

void TVelmoraMessageList::StartDrag()
{
    // Must be made before the indexes are cleared below, as it depends on the candidate. The mouse
    // release that ends a drag may not reach this widget, so the state is reset here and not left
    // to mouseReleaseEvent.
    const QImage image = DragImage();
    if (!image.isNull() && DragStarter)
        DragStarter(image);
    // The drag has ended (a QDrag runs to its end): nothing pressed is left over.
    FDragCandidateIndex = -1;
    FDeferredSingleSelectIndex = -1;
}

}
