/*
 * Paints notes as cards or as list rows and handles their selection, hovering, scrolling and
 * keyboard use. NoteBoardGeometry places the items in content coordinates, and the painters
 * subtract FScrollOffset to get widget coordinates. Each paint also rebuilds FHits, the rectangles
 * that mouse handling searches, so a click is judged by what was last drawn. Selection changes by
 * mouse or key go through SetSelectedIndex, which scrolls the note into view and tells the host.
 * Scrolling goes through ScrollTo, which limits the offset and carries it to the optional external
 * scroll bar.
 */
#include "UI/Notes/NoteBoard.h"

#include "Core/Utf8.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Views/InterfaceDates.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

using Domain::TNote;

namespace {

constexpr float CardWidth = 214;
constexpr float CardHeight = 148;
// The pitch is the card plus a gap of 18: 214 + 18 across and 148 + 18 down. Card size and pitch
// have to change together.
constexpr float CardPitchX = 232;
constexpr float CardPitchY = 166;
constexpr float Margin = 20;
constexpr float ListHeader = 30;
constexpr float ListRow = 48;

QColor Argb(uint32_t AColor) { return QColor::fromRgba(AColor); }

bool IsBlank(char32_t AChar) { return AChar == U' ' || AChar == U'\t' || AChar == U'\n' || AChar == U'\r'; }

QFont BoardFont(float ASize, bool ABold)
{
    // The brand family; emoji come from the system's fallback for glyphs it lacks (the
    // emoji fonts also carry digits and blanks, so they are not listed before it).
    QFont font(QStringLiteral("Tervane Sans"));
    // Pixel sizes are whole numbers and must be above zero. Halves round up, so 11.5 becomes 12
    // and 10.5 becomes 11.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(ASize))));
    font.setBold(ABold);
    return font;
}

std::function<float(const QString&)> Measurer(const QFont& AFont)
{
    // The metrics are built once and stored in the function, so measuring many texts does not set
    // up the font again and AFont need not outlive the call.
    return [metrics = QFontMetricsF(AFont)](const QString& AText) { return static_cast<float>(metrics.horizontalAdvance(AText)); };
}

}

namespace NoteBoardGeometry {

// Takes off both margins of 20 and adds one gap of 18, since the last card in a row needs none
// after it. A width of 486 is the least for two columns: 464 / 232 = 2. Narrower widgets still get
// one column.
int CardColumns(float AWidth) { return std::max(1, static_cast<int>(std::floor((AWidth - 40 + 18) / CardPitchX))); }

float ContentHeight(TVelNoteViewMode AMode, int ACount, float AWidth)
{
    if (AMode == vnvmList)
        return static_cast<float>(ACount) * ListRow + ListHeader;
    const int columns = CardColumns(AWidth);
    // Rounds the number of rows up: five notes in two columns make three rows, so 3 * 166 + 40 =
    // 538.
    return static_cast<float>((ACount + columns - 1) / columns) * CardPitchY + 40;
}

// Gives the item's place in content coordinates, before scrolling. With two cards to a row, index
// 3 is column 1 of row 1, so its left is 20 + 232 = 252 and its top 20 + 166 = 186.
void ItemBounds(TVelNoteViewMode AMode, int AIndex, float AWidth, float& ATop, float& ABottom, float& ALeft, float& ARight)
{
    if (AMode == vnvmList) {
        ATop = ListHeader + ListRow * static_cast<float>(AIndex);
        ABottom = ATop + ListRow;
        ALeft = 0;
        ARight = AWidth;
        return;
    }
    const int columns = CardColumns(AWidth);
    ALeft = Margin + CardPitchX * static_cast<float>(AIndex % columns);
    ARight = ALeft + CardWidth;
    ATop = Margin + CardPitchY * static_cast<float>(AIndex / columns);
    ABottom = ATop + CardHeight;
}

}

// Turns each run of blanks into one space and drops those at the start and end, so "  a \n b"
// becomes "a b". AMaxLength counts code points, not bytes.
std::string CollapseWhitespace(std::string_view AText, int AMaxLength)
{
    std::string result;
    if (AMaxLength <= 0)
        return result;
    // Limits the work on long texts: at most four code points are read for each one allowed out. A
    // text with very long runs of blanks can therefore come out shorter than AMaxLength.
    const size_t readLimit = static_cast<size_t>(AMaxLength) * 4;
    size_t index = 0;
    size_t read = 0;
    int written = 0;
    bool pendingBlank = false;
    while (index < AText.size() && read < readLimit && written < AMaxLength) {
        const size_t start = index;
        char32_t c = 0;
        if (!Core::NextCodePoint(AText, index, c))
            break;
        ++read;
        if (IsBlank(c)) {
            // A blank is only noted here and written once another character follows. Before the
            // first character nothing is noted, which drops leading blanks.
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank) {
            result += ' ';
            pendingBlank = false;
            // The space counts towards the limit as well: "ab c" with a limit of 3 gives "ab" and
            // a space.
            if (++written >= AMaxLength)
                break;
        }
        // Copies the bytes of the whole code point, so a cut does not split a UTF-8 sequence.
        result.append(AText.substr(start, index - start));
        ++written;
    }
    return result;
}

// Returns the text as it is when it fits, otherwise the longest beginning that fits together with
// an ellipsis. AMeasure must use the font the text is drawn in, or the cut will not match the
// drawing.
std::string FitText(std::string_view AText, float AMaxWidth, const std::function<float(const QString&)>& AMeasure)
{
    const QString text = QString::fromStdString(CollapseWhitespace(AText, 512));
    if (AMeasure(text) <= AMaxWidth)
        return text.toStdString();
    // Cutting by whole code points keeps surrogate pairs, such as those of emoji, in one piece.
    const QList<uint> codePoints = text.toUcs4();
    auto candidate = [&](qsizetype ALength) {
        QString prefix = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), ALength);
        // Blanks before the cut are dropped, so the ellipsis follows a word directly.
        while (!prefix.isEmpty() && prefix.back().isSpace())
            prefix.chop(1);
        return prefix + QStringLiteral("…");
    };
    // Binary search for the largest length that fits. With ten code points of which six fit it
    // tries 5, 8, 6 and 7 and keeps 6. Because best starts at 1, a very narrow space still gets
    // one character and the ellipsis.
    qsizetype low = 1;
    qsizetype high = codePoints.size();
    qsizetype best = 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (AMeasure(candidate(middle)) <= AMaxWidth) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return candidate(best).toStdString();
}

// Zero stands for no colour and gives the default yellow. A value without an alpha byte is made
// opaque, so 0x00FF0000 becomes 0xFFFF0000; one that has alpha passes unchanged.
uint32_t NoteColor(uint32_t AColor)
{
    if (AColor == 0)
        return 0xFFFFF49A;
    if (AColor < 0x01000000)
        return AColor | 0xFF000000;
    return AColor;
}

// Takes the owner's display name, then the address, then the word for a local note. A null catalog
// is allowed and gives the German fallback.
std::string NoteMailboxText(const TNote& ANote, const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    std::string text = Core::TrimCopy(ANote.OwnerDisplayName);
    if (text.empty())
        text = Core::TrimCopy(ANote.OwnerAddress);
    if (text.empty())
        text = ACatalog != nullptr ? ACatalog->Translate("pim.local", "Lokal") : std::string("Lokal");
    return text;
}

TVelNoteBoard::TVelNoteBoard(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("NotesBoard"));
    SetDesignClassName(this, "TVelNoteBoard");
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
}

std::string TVelNoteBoard::Text(std::string_view AKey, std::string_view AFallback) const
{
    return FLocalizationCatalog != nullptr ? FLocalizationCatalog->Translate(AKey, AFallback) : std::string(AFallback);
}

void TVelNoteBoard::ApplyPalette(uint32_t ASurface, uint32_t ASecondary, uint32_t AText, uint32_t AMutedText, uint32_t ALine,
    uint32_t ASelected, uint32_t AHover, uint32_t AAccent)
{
    FSurfaceColor = ASurface;
    FSecondaryColor = ASecondary;
    FTextColor = AText;
    FMutedTextColor = AMutedText;
    FLineColor = ALine;
    FSelectedColor = ASelected;
    FHoverColor = AHover;
    FAccentColor = AAccent;
    update();
}

void TVelNoteBoard::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // Only the pointer is kept, so the catalog must stay alive while the board uses it. Null
    // brings back the fallback texts.
    FLocalizationCatalog = ACatalog;
    update();
}

void TVelNoteBoard::SetNotes(const std::vector<TNote>& ANotes)
{
    // The selection is remembered by note id, since the same note may stand at another index in
    // the new list. It has to be read before FNotes is replaced.
    const std::string selectedId
        = FSelectedIndex >= 0 && FSelectedIndex < static_cast<int32_t>(FNotes.size()) ? FNotes[static_cast<size_t>(FSelectedIndex)].Id : std::string();
    FNotes = ANotes;
    FSelectedIndex = -1;
    if (!FNotes.empty()) {
        // The first note is selected when the earlier one is gone or none was selected.
        FSelectedIndex = 0;
        for (size_t i = 0; i < FNotes.size(); ++i)
            if (!selectedId.empty() && FNotes[i].Id == selectedId) {
                FSelectedIndex = static_cast<int32_t>(i);
                break;
            }
    }
    // A shorter list may end above the old offset, so it is limited again. UpdateScrollBar has to
    // follow, because the bar still has the range of the old list.
    ScrollTo(FScrollOffset);
    UpdateScrollBar();
    update();
    // Raised even when the index stays the same, since the note behind it may have changed.
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TVelNoteBoard::SetViewMode(TVelNoteViewMode AMode)
{
    if (AMode == FViewMode)
        return;
    FViewMode = AMode;
    // The same note lies at different heights in the two modes, so the old offset would mean
    // nothing.
    FScrollOffset = 0;
    UpdateScrollBar();
    update();
}

void TVelNoteBoard::SetSelectedIndex(int32_t AIndex)
{
    // -1 is a valid value and means no selection. Other values are limited to the list: with ten
    // notes, 99 becomes 9.
    const int32_t index = FNotes.empty() ? -1 : std::clamp(AIndex, -1, static_cast<int32_t>(FNotes.size()) - 1);
    if (index == FSelectedIndex)
        return;
    FSelectedIndex = index;
    EnsureSelectedVisible();
    update();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

bool TVelNoteBoard::TryGetSelectedNote(TNote& ANote) const
{
    if (FSelectedIndex < 0 || FSelectedIndex >= static_cast<int32_t>(FNotes.size())) {
        // On failure the caller gets an empty note and not whatever ANote held before.
        ANote = TNote();
        return false;
    }
    ANote = FNotes[static_cast<size_t>(FSelectedIndex)];
    return true;
}

void TVelNoteBoard::OpenSelectedNote()
{
    if (FSelectedIndex >= 0 && FSelectedIndex < static_cast<int32_t>(FNotes.size()) && OnOpenItem)
        OnOpenItem(this);
}

QScrollBar* TVelNoteBoard::ScrollBar() const { return FScrollBar; }

float TVelNoteBoard::ContentHeight() const
{
    return NoteBoardGeometry::ContentHeight(FViewMode, static_cast<int>(FNotes.size()), static_cast<float>(width()));
}

void TVelNoteBoard::ScrollTo(float AValue)
{
    // The offset stops where the last item reaches the bottom edge: content of 538 in a height of
    // 400 allows up to 138. Content that fits gives 0.
    const float maximum = std::max(0.0f, ContentHeight() - static_cast<float>(height()));
    FScrollOffset = std::clamp(AValue, 0.0f, maximum);
    SyncScrollBarValue();
    update();
}

void TVelNoteBoard::SetScrollBar(QScrollBar* ABar)
{
    if (ABar == FScrollBar)
        return;
    // The old bar must no longer scroll this board. Passing null detaches it without a successor.
    if (FScrollBar)
        QObject::disconnect(FScrollBar, nullptr, this, nullptr);
    FScrollBar = ABar;
    if (FScrollBar) {
        FScrollBar->setOrientation(Qt::Vertical);
        QObject::connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int AValue) {
            // Only a move of the bar by the user may scroll; values the board sets itself are
            // ignored through the flag.
            if (!FUpdatingScrollBar)
                ScrollTo(static_cast<float>(AValue));
        });
    }
    UpdateScrollBar();
}

void TVelNoteBoard::UpdateScrollBar()
{
    if (!FScrollBar)
        return;
    const float content = ContentHeight();
    const float viewport = std::max(1.0f, static_cast<float>(height()));
    // Setting range or value can emit valueChanged. Without the flag the bar's rounded value would
    // come back through ScrollTo, and an offset of 12.4 would jump to 12.
    FUpdatingScrollBar = true;
    // Qt's range excludes the page; the maximum is what the page can reach.
    FScrollBar->setRange(0, static_cast<int>(std::ceil(std::max(0.0f, std::max(static_cast<float>(height()), content) - viewport))));
    FScrollBar->setPageStep(static_cast<int>(viewport));
    FScrollBar->setSingleStep(48);
    FScrollBar->setValue(static_cast<int>(std::lround(FScrollOffset)));
    // The half pixel of tolerance keeps rounding from showing a bar that has nothing to scroll.
    FScrollBar->setVisible(content > static_cast<float>(height()) + 0.5f);
    FUpdatingScrollBar = false;
}

void TVelNoteBoard::SyncScrollBarValue()
{
    if (!FScrollBar || std::fabs(static_cast<float>(FScrollBar->value()) - FScrollOffset) <= 0.1f)
        return;
    FUpdatingScrollBar = true;
    FScrollBar->setValue(static_cast<int>(std::lround(FScrollOffset)));
    FUpdatingScrollBar = false;
}

void TVelNoteBoard::EnsureSelectedVisible()
{
    if (FSelectedIndex < 0)
        return;
    float top = 0, bottom = 0, left = 0, right = 0;
    NoteBoardGeometry::ItemBounds(FViewMode, FSelectedIndex, static_cast<float>(width()), top, bottom, left, right);
    // Scrolls no further than needed: an item above the view goes to its top edge, one below to
    // the bottom edge, and one fully in view stays where it is.
    if (FScrollOffset > top)
        ScrollTo(top);
    else if (bottom > FScrollOffset + static_cast<float>(height()))
        ScrollTo(bottom - static_cast<float>(height()));
}

// Works in widget coordinates on the rectangles of the last paint, so notes outside the view are
// not found. The search runs backwards to prefer what was painted last. Right and bottom edges are
// excluded, so a point on the border of two rows belongs to the lower one.
int32_t TVelNoteBoard::HitTest(QPointF APoint) const
{
    for (auto hit = FHits.rbegin(); hit != FHits.rend(); ++hit) {
        const QRectF& r = hit->Bounds;
        if (APoint.x() >= r.left() && APoint.x() < r.right() && APoint.y() >= r.top() && APoint.y() < r.bottom())
            return hit->NoteIndex;
    }
    return -1;
}

void TVelNoteBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painters add the rectangles again, for visible items only.
    FHits.clear();
    painter.fillRect(rect(), Argb(FSurfaceColor));
    if (FViewMode == vnvmCards)
        PaintCards(painter);
    else
        PaintList(painter);
}

namespace {

void DrawText(QPainter& APainter, const QRectF& ARect, const std::string& AText, float ASize, uint32_t AColor, bool ABold,
    Qt::Alignment AAlign, bool AWrap = false)
{
    APainter.setFont(BoardFont(ASize, ABold));
    APainter.setPen(Argb(AColor));
    APainter.drawText(ARect, static_cast<int>(AAlign) | (AWrap ? Qt::TextWordWrap : 0), QString::fromStdString(AText));
}

std::string UpdatedText(const TNote& ANote) { return InterfaceDateText(ANote.UpdatedUtc, idsNumericDateTime); }

}

void TVelNoteBoard::PaintCards(QPainter& APainter)
{
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    if (FNotes.empty()) {
        DrawText(APainter, QRectF(30, 30, w - 60, 60), Text("noteBoard.empty", "Keine Notizen vorhanden"), 18, FMutedTextColor,
            false, Qt::AlignCenter);
        return;
    }
    // Size and weight must match those given to DrawText below, or FitText would cut at the wrong
    // place.
    const auto titleMeasure = Measurer(BoardFont(13, true));
    const auto smallMeasure = Measurer(BoardFont(10, false));
    for (size_t i = 0; i < FNotes.size(); ++i) {
        float top = 0, bottom = 0, left = 0, right = 0;
        NoteBoardGeometry::ItemBounds(vnvmCards, static_cast<int>(i), w, top, bottom, left, right);
        top -= FScrollOffset;
        bottom -= FScrollOffset;
        // Cards wholly outside the view are skipped and get no hit rectangle.
        if (bottom < 0 || top > h)
            continue;
        const TNote& note = FNotes[i];
        const QRectF card(left, top, right - left, bottom - top);
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(Argb(0x24000000));
        // The shadow is drawn first, moved by 3 and 4 pixels, so the card covers all but its right
        // and lower edge.
        APainter.drawRoundedRect(card.translated(3, 4), 2, 2);
        APainter.setBrush(Argb(NoteColor(note.Color)));
        APainter.drawRoundedRect(card, 2, 2);
        APainter.setBrush(Qt::NoBrush);
        // The selection outline takes precedence, so a selected card does not change when hovered.
        if (static_cast<int32_t>(i) == FSelectedIndex) {
            APainter.setPen(QPen(Argb(FAccentColor), 3));
            APainter.drawRoundedRect(card, 2, 2);
        } else if (static_cast<int32_t>(i) == FHoveredIndex) {
            APainter.setPen(QPen(Argb(FMutedTextColor), 1));
            APainter.drawRoundedRect(card, 2, 2);
        }
        // The title band: rounded on its two top corners only.
        QPainterPath band;
        band.addRoundedRect(QRectF(left, top, right - left, 35), 2, 2);
        // This rectangle starts 2 pixels lower and covers the rounded lower corners of the first
        // shape; both end at a height of 35.
        band.addRect(QRectF(left, top + 2, right - left, 33));
        APainter.fillPath(band.simplified(), Argb(0x35FFFFFF));
        std::string title = Core::TrimCopy(note.Subject);
        if (title.empty())
            title = Text("noteBoard.note", "Notiz");
        DrawText(APainter, QRectF(left + 11, top + 5, right - left - 21, 29), FitText(title, right - left - 21, titleMeasure), 13,
            0xFF282828, true, Qt::AlignLeft | Qt::AlignVCenter);
        // For a card of 148 the body gets 80 pixels from 41 down and so ends at 121, just above
        // the footer line that starts at 123.
        DrawText(APainter, QRectF(left + 11, top + 41, right - left - 22, bottom - top - 68), CollapseWhitespace(note.Body, 640),
            11.5f, 0xFF303030, false, Qt::AlignLeft | Qt::AlignTop, true);
        DrawText(APainter, QRectF(left + 11, bottom - 25, right - left - 21, 20),
            FitText(NoteMailboxText(note, FLocalizationCatalog), (right - left) / 2, smallMeasure), 10, 0xFF555555, false,
            Qt::AlignLeft | Qt::AlignVCenter);
        const float dateLeft = left + 0.48f * (right - left);
        DrawText(APainter, QRectF(dateLeft, bottom - 25, right - 10 - dateLeft, 20), UpdatedText(note), 10,
            0xFF555555, false, Qt::AlignRight | Qt::AlignVCenter);
        FHits.push_back({ static_cast<int32_t>(i), card });
    }
}

void TVelNoteBoard::PaintList(QPainter& APainter)
{
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    // The header is drawn without the scroll offset and so keeps its place. It also shows when
    // there are no notes.
    APainter.fillRect(QRectF(0, 0, w, ListHeader), Argb(FSecondaryColor));
    DrawText(APainter, QRectF(42, 0, 0.55f * w - 42, 30), Text("noteBoard.header.subject", "Betreff"), 11, FMutedTextColor, true,
        Qt::AlignLeft | Qt::AlignVCenter);
    // The columns split the width into 55, 19 and 26 percent. The rows below repeat these factors,
    // so a change has to be made in both places.
    DrawText(APainter, QRectF(0.55f * w, 0, 0.19f * w, 30), Text("noteBoard.header.mailbox", "Postfach"), 11, FMutedTextColor, true,
        Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(APainter, QRectF(0.74f * w, 0, 0.26f * w - 16, 30), Text("noteBoard.header.changed", "Geändert"), 11, FMutedTextColor,
        true, Qt::AlignLeft | Qt::AlignVCenter);
    APainter.setPen(QPen(Argb(FLineColor), 1));
    APainter.drawLine(QPointF(0, 29.5), QPointF(w, 29.5));
    if (FNotes.empty()) {
        DrawText(APainter, QRectF(30, 60, w - 60, 50), Text("noteBoard.empty", "Keine Notizen vorhanden"), 18, FMutedTextColor,
            false, Qt::AlignCenter);
        return;
    }
    const auto titleMeasure = Measurer(BoardFont(12, true));
    const auto bodyMeasure = Measurer(BoardFont(10.5f, false));
    const auto mailboxMeasure = Measurer(BoardFont(11, false));
    for (size_t i = 0; i < FNotes.size(); ++i) {
        // Must agree with the list branch of ItemBounds, which EnsureSelectedVisible uses to
        // scroll to a row.
        const float t = ListHeader + ListRow * static_cast<float>(i) - FScrollOffset;
        if (t + ListRow < 30 || t > h)
            continue;
        const TNote& note = FNotes[i];
        if (static_cast<int32_t>(i) == FSelectedIndex)
            APainter.fillRect(QRectF(0, t, w, ListRow), Argb(FSelectedColor));
        else if (static_cast<int32_t>(i) == FHoveredIndex)
            APainter.fillRect(QRectF(0, t, w, ListRow), Argb(FHoverColor));
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(Argb(NoteColor(note.Color)));
        APainter.drawRoundedRect(QRectF(13, t + 11, 18, 24), 1, 1);
        std::string title = Core::TrimCopy(note.Subject);
        // A note without a subject shows the start of its body as title, and the general word only
        // if that is empty too.
        if (title.empty())
            title = CollapseWhitespace(note.Body, 256);
        if (title.empty())
            title = Text("noteBoard.note", "Notiz");
        // Eight pixels less than the rectangles the texts are drawn in, which leaves room for
        // small differences in measuring.
        const float textWidth = 0.55f * w - 58;
        DrawText(APainter, QRectF(42, t + 2, 0.55f * w - 50, 23), FitText(title, textWidth, titleMeasure), 12, FTextColor, true,
            Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(APainter, QRectF(42, t + 23, 0.55f * w - 50, 22), FitText(note.Body, textWidth, bodyMeasure), 10.5f,
            FMutedTextColor, false, Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(APainter, QRectF(0.55f * w, t, 0.19f * w - 8, ListRow),
            FitText(NoteMailboxText(note, FLocalizationCatalog), 0.19f * w - 16, mailboxMeasure), 11, FMutedTextColor, false,
            Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(APainter, QRectF(0.74f * w, t, 0.26f * w - 16, ListRow), UpdatedText(note), 11,
            FMutedTextColor, false, Qt::AlignLeft | Qt::AlignVCenter);
        APainter.setPen(QPen(Argb(FLineColor), 1));
        // At half a pixel the line covers one row of pixels and stays sharp under antialiasing, as
        // long as the offset is whole.
        APainter.drawLine(QPointF(0, t + 47.5), QPointF(w, t + 47.5));
        FHits.push_back({ static_cast<int32_t>(i), QRectF(0, t, w, ListRow) });
    }
}

void TVelNoteBoard::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A new width can change the number of columns and with it the content height, so the offset
    // is limited again before the bar takes its new range.
    ScrollTo(FScrollOffset);
    UpdateScrollBar();
}

void TVelNoteBoard::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // A click beside the notes gives -1 and clears the selection.
    SetSelectedIndex(HitTest(AEvent->position()));
}

void TVelNoteBoard::mouseMoveEvent(QMouseEvent* AEvent)
{
    const int32_t hovered = HitTest(AEvent->position());
    // Repaints only when the pointer enters another note, not on every move.
    if (hovered != FHoveredIndex) {
        FHoveredIndex = hovered;
        update();
    }
}

void TVelNoteBoard::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    QWidget::mouseDoubleClickEvent(AEvent);
    // The first press of a left double click has already selected the note under the pointer, or
    // cleared the selection, in which case nothing opens.
    OpenSelectedNote();
}

void TVelNoteBoard::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    if (FHoveredIndex != -1) {
        FHoveredIndex = -1;
        update();
    }
}

void TVelNoteBoard::wheelEvent(QWheelEvent* AEvent)
{
    // One notch of a usual wheel is 120 units and scrolls 54 pixels; finer devices scroll in
    // proportion, so 30 units give 13.5. Turning up is positive and lowers the offset.
    ScrollTo(FScrollOffset - static_cast<float>(AEvent->angleDelta().y()) / 120.0f * 54.0f);
    AEvent->accept();
}

void TVelNoteBoard::keyPressEvent(QKeyEvent* AEvent)
{
    const int columns = NoteBoardGeometry::CardColumns(static_cast<float>(width()));
    const int32_t s = FSelectedIndex;
    const int32_t count = static_cast<int32_t>(FNotes.size());
    int32_t target = s;
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenSelectedNote();
        AEvent->accept();
        return;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_Left:
        target = s - 1;
        break;
    case Qt::Key_Right:
        target = s + 1;
        break;
    case Qt::Key_Up:
        // In the card view one row up or down is a whole number of columns away; in the list it is
        // the next note.
        target = FViewMode == vnvmCards ? s - columns : s - 1;
        break;
    case Qt::Key_Down:
        target = FViewMode == vnvmCards ? s + columns : s + 1;
        break;
    default:
        // Keys not used here go to the base class, so the parent widgets can still react to them.
        QWidget::keyPressEvent(AEvent);
        return;
    }
    // Steps past an end stop there: with ten notes in three columns, Down from index 8 asks for 11
    // and gets 9. The check on count is needed because std::clamp must not get an upper bound of
    // -1.
    if (count > 0)
        SetSelectedIndex(std::clamp(target, 0, count - 1));
    AEvent->accept();
}

}
