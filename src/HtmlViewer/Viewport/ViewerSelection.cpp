// The viewport's text selection: the flat list of selectable tokens collected from the
// scene (text runs, line breaks, objects, table cells and nested HTML), selection with the
// mouse, select all, the plain-text copy, source ranges, the caret and highlight paint and
// the caret blink. The token list is built lazily, once per scene; painting, dragging and
// reading the selected text never rebuild it.

#include "HtmlViewer/Viewport/ViewerSelection.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/TableCellContentLayout.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PartialLayout.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace HtmlViewer {

namespace {

// Keeps one flat token list for the scene in FItems and a selection made of two points into it,
// each a token index and a text offset. A layout change empties the list and saves the selection
// as source positions; EnsureSelectionTokens builds the list at the next need and maps the
// selection back. Token indexes hold for the current list only, so methods ensure it before they
// use them. Selecting and clearing end with a repaint and DoSelectionChanged, which restarts the
// caret blink and tells the host. The ids of the text nodes and their token spans form a second
// cache over the same list.
const std::string ObjectReplacement = "\xEF\xBF\xBC"; // U+FFFC

bool HasArea(const TRectF& ARect) { return ARect.Width() > 0 && ARect.Height() > 0; }

TRectF Moved(const TRectF& ARect, TPointF AOffset)
{
    return { ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y };
}

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
// count as blank, so text in many scripts would be taken for empty. Empty text is blank; a
// no-break space is not.
bool IsBlankSelectionText(const std::string& AText)
{
    return std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Appends tokens in item order to the list it was given; that order is the order of the selection.
// The same walk serves nested HTML of containers and of table cells. The viewport may be null when
// the items have neither cells nor nested HTML.
class TTokenCollector {
public:
    TTokenCollector(THtmlViewerViewport* AViewport, THtmlSelectableTextTokens& ATokens)
        : FViewport(AViewport)
        , FTokens(ATokens)
    {
    }

    // AOffset is the place of this scene's origin in the top-level scene. One item may add its own
    // tokens, then those of its cells, then those of its nested HTML.
    void CollectItemTokens(const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, int ADepth)
    {
        if (ADepth > MaxSelectionNestingDepth)
            return;
        for (const THtmlPaintItem& item : AItems) {
            if (item.VisibilityHidden)
                continue;
            // A rule or an image becomes a single object token, whatever text tokens it may carry.
            if (item.Kind == mpiRule || item.Kind == mpiImage) {
                AddObjectItemToken(item, AOffset);
            } else if (!item.TextTokens.empty()) {
                // Only the first token of a text item is marked as the start of a text block;
                // tokens of other kinds of items are not marked.
                for (size_t i = 0; i < item.TextTokens.size(); ++i)
                    AddTextLayoutToken(item.TextTokens[i], AOffset, i == 0 && item.Kind == mpiText);
            } else if (item.Kind == mpiText && !item.Text.empty()) {
                // Text without laid-out tokens is still selectable, as one token over the whole
                // item.
                AddPlainTextItemToken(item, AOffset);
            }
            if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
                const size_t count = std::min(item.Table().CellItems.size(), item.Table().CellRects.size());
                for (size_t j = 0; j < count; ++j) {
                    if (item.Table().CellItems[j].VisibilityHidden)
                        continue;
                    // The list of cell texts may be shorter than the list of cells; a missing text
                    // is passed as empty, and the text is then built from the cell.
                    CollectTableCellTokens(item.Table().CellItems[j], j < item.Table().Cells.size() ? item.Table().Cells[j] : std::string(),
                        item.Table().CellRects[j], AOffset, ADepth);
                }
            }
            if (!IsBlankSelectionText(item.NestedHtml)) {
                const TRectF content = GetPaintItemContentRect(item);
                if (content.Width() > 0) {
                    const THtmlSharedSceneEntry nested = BuildNestedHtmlScene(item.NestedHtml, content.Width(), FViewport);
                    // Offsets add up over the levels: content at left 20 in a scene placed at 100
                    // puts its tokens at 120.
                    if (nested)
                        CollectItemTokens(nested->Items, { AOffset.X + content.Left, AOffset.Y + content.Top }, ADepth + 1);
                }
            }
        }
    }

private:
    void AddTextLayoutToken(const THtmlTextLayoutToken& AToken, TPointF AOffset, bool AStartsTextBlock)
    {
        THtmlSelectableTextToken token;
        if (!ToSelectableTextToken(AToken, AStartsTextBlock, token))
            return;
        token.Rect = Moved(token.Rect, AOffset);
        // The line origin moves along with the rectangle, because TryGetCaretLinePosition
        // subtracts it from the caret's position; left behind, it would make the result wrong by
        // the offset.
        token.LineOriginX += AOffset.X;
        FTokens.push_back(std::move(token));
    }

    void AddPlainTextItemToken(const THtmlPaintItem& AItem, TPointF AOffset)
    {
        // Text with no area on the page could be neither hit nor highlighted, so it gives no
        // token.
        if (AItem.Text.empty() || !HasArea(AItem.Rect))
            return;
        THtmlSelectableTextToken token;
        token.Rect = Moved(AItem.Rect, AOffset);
        token.Text = AItem.Text;
        token.Direction = mtdLtr;
        token.StartsTextBlock = true;
        FTokens.push_back(std::move(token));
    }

    void AddObjectItemToken(const THtmlPaintItem& AItem, TPointF AOffset)
    {
        TRectF rect = AItem.Rect;
        // A rule without height gets 4 pixels on each side, so that it passes the area test and
        // can be hit: one at 50 covers 46 to 54.
        if (AItem.Kind == mpiRule && !(rect.Height() > 0)) {
            rect.Top -= 4;
            rect.Bottom += 4;
        }
        // An object without a source node could not be expressed as a source range, so it is left
        // out.
        if (AItem.SourceNodeId == 0 || !HasArea(rect))
            return;
        THtmlSelectableTextToken token;
        token.Rect = Moved(rect, AOffset);
        // The replacement character takes three bytes in UTF-8 but is one UTF-16 unit. An object
        // thus has the offsets 0 and 1, before and after it, which fits the source length of 1.
        token.Text = ObjectReplacement;
        token.Direction = mtdLtr;
        token.SourceNodeId = AItem.SourceNodeId;
        token.SourceTextOffset = 0;
        token.SourceTextLength = 1;
        token.IsObject = true;
        token.IsImage = AItem.Kind == mpiImage;
        if (token.IsImage)
            token.ImageUrl = AItem.ImageKey;
        FTokens.push_back(std::move(token));
    }

    IHtmlTableCellRenderContext* CellContext()
    {
        // A flag and not a null test, because the factory may give nothing; it is then not asked
        // again for every cell. The pointer returned stays owned by the collector.
        if (!FCellContextMade) {
            FCellContextMade = true;
            FCellContext = CreateTableCellRenderContext(FViewport);
        }
        return FCellContext.get();
    }

    // Lays the content of one cell out again and makes tokens from its text, image and nested HTML
    // fragments. If no fragments can be prepared, the cell's paragraph tokens over the whole cell
    // rectangle are used.
    void CollectTableCellTokens(const THtmlLayoutCell& ACell, std::string AText, const TRectF& ACellRect,
        TPointF AOffset, int ADepth)
    {
        IHtmlTableCellRenderContext* context = CellContext();
        // Without the viewer's table adapters cells carry no laid-out content to select.
        if (!context)
            return;
        // A text that holds nothing but white space is replaced by the one built from the cell's
        // own content.
        if (!context->HasMeaningfulWhitespaceNormalizedText(AText))
            AText = context->BuildCellPlainText(ACell);
        THtmlBitmap bitmap;
        // The image is only looked up in the cache. Without a bitmap a null pointer is passed on,
        // and the size then comes from the values of the cell.
        const bool hasBitmap = !IsBlankSelectionText(ACell.ImageUrl) && context->TryGetCachedBitmap(ACell.ImageUrl, bitmap);
        THtmlPreparedTableCellContent content;
        if (!TryPrepareTableCellContent(*context, ACell, AText, ACellRect, hasBitmap ? &bitmap : nullptr, content)) {
            float height = 0;
            for (const THtmlTextLayoutToken& token : context->BuildCellParagraphTokens(ACell, ACellRect, height))
                AddTextLayoutToken(token, AOffset, false);
            return;
        }
        for (const THtmlCellContentFragment& fragment : content.Fragments) {
            switch (fragment.Kind) {
            case mcfText: {
                // The cell belongs to the scene, so its runs are replaced in a copy.
                THtmlLayoutCell copy = ACell;
                // A cell without useful runs gets one run made of the fragment's text. The copy's
                // own text is emptied, so that this run is the only text left in it.
                if (!context->HasMeaningfulCellRuns(copy.Runs) && !IsBlankSelectionText(fragment.Text)) {
                    copy.Runs = { context->BuildPlainCellTextRun(ACell, fragment.Text) };
                    copy.Text.clear();
                }
                float height = 0;
                for (const THtmlTextLayoutToken& token : context->BuildCellParagraphTokens(copy, fragment.Rect, height))
                    AddTextLayoutToken(token, AOffset, false);
                break;
            }
            case mcfImage: {
                const float w = fragment.Rect.Width();
                const float hint = context->ResolveCellImageWidthHint(ACell, w);
                const float contentWidth = context->ResolveCellImageContentWidth(ACell, w);
                const bool constrained
                    = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
                float width = 0;
                float height = 0;
                context->ComputeRenderedImageDimensions(
                    hasBitmap ? &bitmap : nullptr, hint, ACell.ImageHeight, contentWidth, constrained, width, height);
                // The height limit keeps the proportions: 400 by 300 with a limit of 150 becomes
                // 400 * 150 / 300 = 200 by 150.
                if (ACell.ImageMaxHeightPx > 0 && ACell.ImageMaxHeightPx < height) {
                    if (height > 0)
                        width *= ACell.ImageMaxHeightPx / height;
                    height = ACell.ImageMaxHeightPx;
                }
                const TRectF rect = AlignBoxHorizontally(ACell.Align, fragment.Rect, width, height);
                // Leaves the switch only; the fragments after this one are still collected.
                if (!HasArea(rect))
                    break;
                THtmlSelectableTextToken token;
                token.Rect = Moved(rect, AOffset);
                token.Text = ObjectReplacement;
                token.Direction = mtdLtr;
                token.SourceNodeId = ACell.ImageSourceNodeId;
                token.SourceTextLength = 1;
                token.IsObject = true;
                token.IsImage = true;
                token.ImageUrl = ACell.ImageUrl;
                FTokens.push_back(std::move(token));
                break;
            }
            case mcfNestedHtml:
                // The walk refuses a depth beyond the limit, so at the limit itself the nested
                // scene is not even built.
                if (ADepth < MaxSelectionNestingDepth && !IsBlankSelectionText(fragment.Text) && fragment.Rect.Width() > 0) {
                    const THtmlSharedSceneEntry nested
                        = BuildNestedHtmlScene(fragment.Text, fragment.Rect.Width(), FViewport);
                    if (nested)
                        CollectItemTokens(nested->Items,
                            { AOffset.X + fragment.Rect.Left, AOffset.Y + fragment.Rect.Top }, ADepth + 1);
                }
                break;
            }
        }
    }

    THtmlViewerViewport* FViewport;
    THtmlSelectableTextTokens& FTokens;
    bool FCellContextMade = false;
    std::shared_ptr<IHtmlTableCellRenderContext> FCellContext;
};

// The index is limited first because the offset's limit depends on the token it names. With 5
// tokens, index 9 becomes 4, and the offset is then held within the text of token 4. An empty list
// gives no point at all.
void ClampSelectionPoint(const THtmlSelectableTextTokens& ATokens, THtmlTextSelectionPoint& APoint)
{
    if (ATokens.empty()) {
        APoint = NoTextSelectionPoint();
        return;
    }
    APoint.TokenIndex = std::clamp(APoint.TokenIndex, 0, static_cast<int32_t>(ATokens.size()) - 1);
    APoint.TextOffset
        = std::clamp(APoint.TextOffset, 0, TextUnitLength(ATokens[static_cast<size_t>(APoint.TokenIndex)].Text));
}

// Signed like the token indexes, so that the last index of an empty list is -1 and does not wrap
// around.
int32_t TokenCount(const THtmlViewerViewportState& AState) { return static_cast<int32_t>(AState.FSelectionTokens.size()); }

}

THtmlSelectableTextTokens CollectSelectableTokens(THtmlViewerViewport& AViewport,
    const std::vector<THtmlPaintItem>& AItems)
{
    THtmlSelectableTextTokens tokens;
    // Two tokens per item is a guess at the capacity; the list grows beyond it where needed.
    tokens.reserve(AItems.size() * 2);
    TTokenCollector(&AViewport, tokens).CollectItemTokens(AItems, { 0, 0 }, 0);
    return tokens;
}

// Collects without a viewport. All items are checked before the first token is made, so false
// leaves an empty list, not a part of one.
bool TryCollectSelectableTokensApart(const std::vector<THtmlPaintItem>& AItems, THtmlSelectableTextTokens& ATokens)
{
    ATokens.clear();
    // Table cells and nested HTML are laid out again for their tokens through the viewer.
    for (const THtmlPaintItem& item : AItems)
        if (!item.Table().CellItems.empty() || !item.Table().Cells.empty() || !IsBlankSelectionText(item.NestedHtml))
            return false;
    ATokens.reserve(AItems.size() * 2);
    TTokenCollector(nullptr, ATokens).CollectItemTokens(AItems, { 0, 0 }, 0);
    return true;
}

bool THtmlViewerViewport::AdoptSelectionTokens(THtmlSelectableTextTokens&& ATokens, const std::string& ASceneKey)
{
    // Accepted only while the viewport has no list of its own and the tokens were made for the
    // very scene it shows; otherwise their indexes and rectangles would belong to other items. On
    // false the caller's list has not been moved from.
    if (FSelectionTokensValid || ASceneKey.empty() || ASceneKey != FLastSceneKey || FItems.empty())
        return false;
    FSelectionTokens = std::move(ATokens);
    FSelectionTokensValid = true;
    // The kept spans are indexes into the list that was just replaced.
    FLogicalTextNodeSpansValid = false;
    FSelectionSourceAcrossRebuildValid = false;
    // The new list may be shorter than the one the points were set for, so both are brought back
    // into its range.
    if (FSelection.Anchor.TokenIndex >= 0 && FSelection.Active.TokenIndex >= 0) {
        ClampSelectionPoint(FSelectionTokens, FSelection.Anchor);
        ClampSelectionPoint(FSelectionTokens, FSelection.Active);
    }
    return true;
}

void CopyPlainTextToClipboard(const std::string& AText)
{
    // Returns before the clipboard is touched, so copying nothing keeps what it holds.
    if (AText.empty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(AText));
}

// ---------------------------------------------------------------------------------------
// Token list

void THtmlViewerViewport::InvalidateSelectionTokens()
{
    // A selection names token indexes; a layout pass may cut the same text into other
    // tokens, so it is carried over as source positions.
    if (FSelectionTokensValid)
        FSelectionSourceAcrossRebuildValid
            = HtmlViewer::TryGetSelectionSourceRange(FSelectionTokens, FSelection, FSelectionSourceAcrossRebuild);
    // The source range was taken above, before the clear, because it is read from the tokens. A
    // second call in a row finds the list invalid and leaves the saved range alone, so the
    // selection outlives several layout passes.
    FSelectionTokensValid = false;
    FSelectionTokens.clear();
    FLogicalTextNodeSpansValid = false;
}

void THtmlViewerViewport::DoSelectionChanged()
{
    // Comes before the event, so the caret is already in its visible phase when the handler runs.
    RestartCaretBlink();
    if (FOnSelectionChanged)
        FOnSelectionChanged(this);
}

void THtmlViewerViewport::EnsureSelectionTokens()
{
    if (FSelectionTokensValid)
        return;
    FSelectionTokens = CollectSelectableTokens(*this, FItems);
    FSelectionTokensValid = true;
    FLogicalTextNodeSpansValid = false;
    ++FSelectionTokenBuildCount;
    // The flag is taken and dropped at once: a saved range serves one rebuild only and cannot come
    // back after a later selection.
    const bool carried = FSelectionSourceAcrossRebuildValid;
    FSelectionSourceAcrossRebuildValid = false;
    if (FSelection.Anchor.TokenIndex >= 0 && FSelection.Active.TokenIndex >= 0) {
        // Looked up in a separate variable, so a failed lookup leaves FSelection as it was for the
        // clamping below.
        THtmlTextSelection found;
        if (carried && TrySelectionFromSourceRange(FSelectionTokens, FSelectionSourceAcrossRebuild, found)) {
            FSelection = found;
            return;
        }
        // Reached when the source positions were not saved or are gone from the new list. The old
        // indexes are kept within range but may now name other text.
        ClampSelectionPoint(FSelectionTokens, FSelection.Anchor);
        ClampSelectionPoint(FSelectionTokens, FSelection.Active);
    }
}

// ---------------------------------------------------------------------------------------
// Mouse selection

void THtmlViewerViewport::BeginSelectionAt(TPointF APoint, bool AExtend)
{
    FSelectedObjectNodeId = 0;
    FNavigationGoalXValid = false;
    EnsureSelectionTokens();
    THtmlTextSelectionPoint hit;
    // The result doubles as the drag flag: a press that hits no token starts no drag and clears
    // the selection.
    FSelectionActive = TryHitTestTextPoint(FSelectionTokens, APoint, hit);
    if (!FSelectionActive) {
        ClearSelection();
        return;
    }
    // A press on an image selects it whole, from offset 0 to 1, and ends the drag at once, so that
    // moving the mouse does not turn it into a text selection.
    if (!AExtend && FSelectionTokens[static_cast<size_t>(hit.TokenIndex)].IsImage) {
        FSelection.Anchor = { hit.TokenIndex, 0 };
        FSelection.Active = { hit.TokenIndex, 1 };
        FSelectionActive = false;
    } else {
        // Extending keeps the anchor of a valid selection. Without one there is nothing to extend,
        // and the hit becomes the anchor too.
        if (!(AExtend && IsTextSelectionValid(FSelection, TokenCount(*this))))
            FSelection.Anchor = hit;
        FSelection.Active = hit;
    }
    RepaintCanvas();
    DoSelectionChanged();
}

void THtmlViewerViewport::ExtendSelectionTo(TPointF APoint)
{
    // Does nothing unless BeginSelectionAt has started a drag that has not ended.
    if (!FSelectionActive)
        return;
    THtmlTextSelectionPoint hit;
    // A miss keeps the active end where the last hit put it, and no event is fired.
    if (!TryHitTestTextPoint(FSelectionTokens, APoint, hit))
        return;
    FSelection.Active = hit;
    RepaintCanvas();
    DoSelectionChanged();
}

void THtmlViewerViewport::EndSelectionAt(TPointF APoint)
{
    // The point of release counts as the last step of the drag. The flag is dropped after it, as
    // ExtendSelectionTo would do nothing without it.
    if (FSelectionActive)
        ExtendSelectionTo(APoint);
    FSelectionActive = false;
}

// ---------------------------------------------------------------------------------------
// Clearing, select all, text and copy

void THtmlViewerViewport::ClearSelection()
{
    FNavigationGoalXValid = false;
    FSelectedObjectNodeId = 0;
    // Image resizes and moves end with the selection.
    FImageResizeActive = false;
    FImageResizeHandle = hirhNone;
    FImageMoveActive = false;
    FImageMoveMoved = false;
    // There is no test for an empty selection before this: the change event below fires even if
    // nothing was selected, so a handler that calls this method without a condition of its own
    // would not come to an end.
    FSelection = { NoTextSelectionPoint(), NoTextSelectionPoint() };
    FSelectionActive = false;
    RepaintCanvas();
    DoSelectionChanged();
}

void THtmlViewerViewport::SelectAll()
{
    FNavigationGoalXValid = false;
    EnsureSelectionTokens();
    int32_t first = 0;
    int32_t last = TokenCount(*this) - 1;
    // While editing, both ends have to map to the source, so tokens without a source node are
    // skipped at the ends; those in between stay selected. Node ids 0, 5, 0, 7, 0 give first = 1
    // and last = 3.
    if (FEditable) {
        while (first <= last && FSelectionTokens[static_cast<size_t>(first)].SourceNodeId == 0)
            ++first;
        while (last >= first && FSelectionTokens[static_cast<size_t>(last)].SourceNodeId == 0)
            --last;
    }
    // True for an empty list, where last is -1, and for an editable document in which no token has
    // a source node.
    if (last < first) {
        ClearSelection();
        return;
    }
    FSelection.Anchor = { first, 0 };
    // The offset is one past the last unit of the token, so its whole text is included.
    FSelection.Active = { last, TextUnitLength(FSelectionTokens[static_cast<size_t>(last)].Text) };
    FSelectionActive = false;
    RepaintCanvas();
    DoSelectionChanged();
}

// Being const, it cannot build the token list and reads it as it stands. Callers that may follow a
// layout change ensure the tokens first, as CopySelectionToClipboard does.
std::string THtmlViewerViewport::GetSelectedText() const { return GetSelectionText(FSelectionTokens, FSelection); }

bool THtmlViewerViewport::IsEntireTextSelected()
{
    EnsureSelectionTokens();
    if (!IsTextSelectionValid(FSelection, TokenCount(*this)) || IsTextSelectionCollapsed(FSelection))
        return false;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    // The ends are put in order first, so a selection dragged from the end to the start counts as
    // well.
    OrderSelectionPoints(FSelection, start, end);
    const int32_t last = TokenCount(*this) - 1;
    return start == THtmlTextSelectionPoint { 0, 0 }
        && end == THtmlTextSelectionPoint { last, TextUnitLength(FSelectionTokens[static_cast<size_t>(last)].Text) };
}

void THtmlViewerViewport::CopySelectionToClipboard()
{
    EnsureSelectionTokens();
    if (!IsTextSelectionValid(FSelection, TokenCount(*this)) || IsTextSelectionCollapsed(FSelection))
        return;
    std::string text = GetSelectedText();
    // The control is asked first and gets the text with the object characters still in it. Only
    // when it does not handle the copy does the plain text go to the clipboard.
    if (FControlHooks) {
        THtmlTextSourceRange range;
        TryGetSelectionSourceRange(range);
        bool handled = false;
        FControlHooks->DoCopySelection(range, text, handled);
        if (handled)
            return;
    }
    // The search goes on at the place of the removal, not after it, so two objects side by side
    // are both taken out. If an image alone was selected, the text ends up empty and the clipboard
    // is left as it was.
    for (size_t at = text.find(ObjectReplacement); at != std::string::npos; at = text.find(ObjectReplacement, at))
        text.erase(at, ObjectReplacement.size());
    CopyPlainTextToClipboard(text);
}

// ---------------------------------------------------------------------------------------
// Source ranges

bool THtmlViewerViewport::TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) const
{
    // The namespace has to be named: inside the class this method hides the free function of the
    // same name.
    return HtmlViewer::TryGetSelectionSourceRange(FSelectionTokens, FSelection, ARange);
}

// Finds the first and last token of a text node from the cache that GetLogicalTextNodeIds fills.
// The id and span lists run in parallel. False means that the cache has no usable answer, not that
// the node has no tokens; lists below the threshold are not kept at all.
bool TryGetKeptNodeTokenSpan(const THtmlViewerViewport& AViewport, uint64_t ANodeId,
    const THtmlSelectableTextTokens& ATokens, THtmlViewerViewportState::TTokenSpan& ASpan)
{
    const std::vector<uint64_t>& ids = AViewport.FLogicalTextNodeIds;
    const std::vector<THtmlViewerViewport::TTokenSpan>& spans = AViewport.FLogicalTextNodeSpans;
    if (!AViewport.FLogicalTextNodeIdsValid || !AViewport.FLogicalTextNodeSpansValid || spans.size() != ids.size())
        return false;
    const auto node = std::find(ids.begin(), ids.end(), ANodeId);
    if (node == ids.end())
        return false;
    const THtmlViewerViewport::TTokenSpan& span = spans[static_cast<size_t>(node - ids.begin())];
    // Source fields only: reading the ends leaves the tokens' pending shifts pending.
    if (span.Last >= ATokens.size() || ATokens.SourceAt(span.First).SourceNodeId != ANodeId
        || ATokens.SourceAt(span.Last).SourceNodeId != ANodeId)
        return false;
    ASpan = span;
    return true;
}

namespace {

// The first token of ANodeId from the kept spans of the text nodes; 0 (a walk from the
// start) where they are not kept or do not name the node.
size_t FirstTokenOfNode(const THtmlViewerViewport& AViewport, uint64_t ANodeId)
{
    THtmlViewerViewport::TTokenSpan span;
    return TryGetKeptNodeTokenSpan(AViewport, ANodeId, AViewport.FSelectionTokens, span) ? span.First : 0;
}

// TrySelectionFromSourceRange, each end looked for from its node's first token: placing the
// caret near a long mail's end reads the tokens of its node, not every token before it.
bool TrySelectionFromSourceRangeBySpans(
    const THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange, THtmlTextSelection& ASelection)
{
    const THtmlSelectableTextTokens& tokens = AViewport.FSelectionTokens;
    // The output is overwritten right away, and on failure it may hold an anchor without an active
    // end. The caller has to reset it then.
    ASelection = THtmlTextSelection { NoTextSelectionPoint(), NoTextSelectionPoint() };
    if (!TryFindSelectionPointForSource(tokens, ARange.StartNodeId, ARange.StartTextOffset, true, ASelection.Anchor,
            FirstTokenOfNode(AViewport, ARange.StartNodeId)))
        return false;
    if (ARange.EndNodeId != ARange.StartNodeId || ARange.EndTextOffset != ARange.StartTextOffset)
        return TryFindSelectionPointForSource(tokens, ARange.EndNodeId, ARange.EndTextOffset, false, ASelection.Active,
            FirstTokenOfNode(AViewport, ARange.EndNodeId));
    // An empty range uses one point for both ends. Looking up the end with the other flag could
    // settle on a neighbouring token, and the caret would no longer be collapsed.
    ASelection.Active = ASelection.Anchor;
    return true;
}

// Shared by the calls that set and those that restore a selection; they differ in AFocus alone.
// The lookup writes straight into FSelection, so a range that is not found ends with no selection,
// not with the previous one. The change event fires in both cases.
bool SelectSourceRange(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange, bool AFocus)
{
    AViewport.FNavigationGoalXValid = false;
    AViewport.FImageResizeActive = false;
    AViewport.FImageMoveActive = false;
    AViewport.EnsureSelectionTokens();
    const bool found = TrySelectionFromSourceRangeBySpans(AViewport, ARange, AViewport.FSelection);
    AViewport.FSelectionActive = false;
    if (found) {
        // The focus is set before DoSelectionChanged, because the caret timer starts only while
        // the canvas has the focus.
        if (AFocus && AViewport.Canvas())
            AViewport.Canvas()->setFocus(Qt::OtherFocusReason);
        AViewport.ScrollCaretIntoView();
    } else {
        AViewport.FSelection = { NoTextSelectionPoint(), NoTextSelectionPoint() };
    }
    AViewport.RepaintCanvas();
    AViewport.DoSelectionChanged();
    return found;
}

}

bool THtmlViewerViewport::SetSelectionSourceRange(const THtmlTextSourceRange& ARange)
{
    return SelectSourceRange(*this, ARange, true);
}

// Leaves the keyboard focus where it is, so a selection can be put back while another control is
// in use.
bool THtmlViewerViewport::RestoreSelectionSourceRange(const THtmlTextSourceRange& ARange)
{
    return SelectSourceRange(*this, ARange, false);
}

// ---------------------------------------------------------------------------------------
// Caret

bool THtmlViewerViewport::TryGetCaretBounds(TRectF& ABounds)
{
    EnsureSelectionTokens();
    if (TryGetCaretRect(FSelectionTokens, FSelection, ABounds))
        return true;
    ABounds = {};
    return false;
}

void THtmlViewerViewport::ScrollCaretIntoView()
{
    const float viewHeight = static_cast<float>(viewport()->height());
    TRectF caret;
    // A view without height, as before the first layout, would make the comparison with the lower
    // edge meaningless.
    if (viewHeight <= 0 || !TryGetCaretRect(FSelectionTokens, FSelection, caret))
        return;
    const float y = static_cast<float>(verticalScrollBar()->value());
    float target = y;
    // Keeps a margin of 4 pixels. With the bar at 100 and a view 300 high, a caret from 90 to 106
    // scrolls to 86, and one from 390 to 410 scrolls to 410 - 300 + 4 = 114. The top is tested
    // first, so a caret higher than the view shows its upper end.
    if (y + 4 > caret.Top)
        target = std::max(0.0f, caret.Top - 4);
    else if (caret.Bottom > y + viewHeight - 4)
        target = std::max(0.0f, caret.Bottom - viewHeight + 4);
    // The bar holds whole numbers, so a difference of up to half a pixel is not worth a scroll.
    if (std::fabs(target - y) > 0.5f)
        verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
}

void THtmlViewerViewport::PaintSelectionAndCaret(IHtmlCanvas& ACanvas)
{
    // Tested against the list as it stands: painting does not build the tokens, and points that do
    // not fit the list are not drawn.
    if (!IsTextSelectionValid(FSelection, TokenCount(*this)))
        return;
    if (FEditable && FCaretVisible && FCanvas && FCanvas->hasFocus()) {
        TRectF caret;
        if (TryGetCaretRect(FSelectionTokens, FSelection, caret)) {
            ACanvas.FillRect(caret, 0, CaretColor, 1);
            return;
        }
    }
    // In the hidden phase of the blink a caret gets past the block above and ends here, with
    // nothing drawn.
    if (IsTextSelectionCollapsed(FSelection))
        return;
    for (const TRectF& rect : GetTextSelectionRects(FSelectionTokens, FSelection))
        ACanvas.FillRect(rect, 0, SelectionHighlightColor, 1);
}

namespace {

// All conditions are needed at once: an editable document, the focus on the canvas and a valid
// selection without extent. A selected range does not blink.
bool DocumentCaretBlinks(THtmlViewerViewport& AViewport)
{
    return AViewport.FEditable && AViewport.Canvas() && AViewport.Canvas()->hasFocus()
        && IsTextSelectionValid(AViewport.FSelection, static_cast<int32_t>(AViewport.FSelectionTokens.size()))
        && IsTextSelectionCollapsed(AViewport.FSelection);
}

// A text control of a form being edited (the viewer is not editable then): the active
// control is an enabled, writable text, password or textarea control.
bool FormFieldCaretBlinks(THtmlViewerViewport& AViewport) { return IsFormFieldCaretActive(AViewport); }

}

void THtmlViewerViewport::RestartCaretBlink()
{
    // Made visible first, so the caret shows at once at its new place, and stopping the timer
    // below gives it a full interval before it is hidden.
    FCaretVisible = true;
    // Without a timer no repaint is asked for here.
    if (!FCaretBlinkTimer)
        return;
    FCaretBlinkTimer->stop();
    if (DocumentCaretBlinks(*this) || FormFieldCaretBlinks(*this))
        FCaretBlinkTimer->start();
    RepaintCanvas();
}

void THtmlViewerViewport::StopCaretBlink()
{
    // The caret stays hidden until RestartCaretBlink shows it again.
    FCaretVisible = false;
    if (FCaretBlinkTimer)
        FCaretBlinkTimer->stop();
    RepaintCanvas();
}

void THtmlViewerViewport::CaretBlinkTimerTick()
{
    if (FormFieldCaretBlinks(*this)) {
        // The phase changes even while repaints are suspended, so the next paint shows the right
        // one.
        FCaretVisible = !FCaretVisible;
        if (FCanvas && !FSuspendLiveCanvasRepaint)
            FCanvas->update();
        return;
    }
    if (DocumentCaretBlinks(*this)) {
        // The caret's line alone is repainted.
        BeginGatheredRepaint();
        FCaretVisible = !FCaretVisible;
        RepaintCanvas();
        EndGatheredRepaint();
        return;
    }
    // Neither caret applies any more, for example after the focus has left the canvas. The timer
    // turns itself off at this tick, so losing the caret needs no other call to end the blinking.
    StopCaretBlink();
}

// ---------------------------------------------------------------------------------------
// Caret line position and the table column at the caret

bool THtmlViewerViewport::TryGetCaretLinePosition(float& APosition)
{
    APosition = 0;
    EnsureSelectionTokens();
    const int32_t active = FSelection.Active.TokenIndex;
    TRectF caret;
    if (!IsTextSelectionValid(FSelection, TokenCount(*this)) || !TryGetCaretRect(FSelectionTokens, FSelection, caret))
        return false;
    // The index may be used only now, after the selection was found valid for the current list.
    const THtmlSelectableTextToken& token = FSelectionTokens[static_cast<size_t>(active)];
    if (!(token.LineAvailableWidth > 0))
        return false;
    // Measures from the start of the line to the middle of the caret, not below 0. With a line
    // origin of 50, a width of 400 and the caret at 150, text from left to right gives 150 - 50 =
    // 100, text from right to left gives 50 + 400 - 150 = 300.
    const float x = (caret.Left + caret.Right) / 2;
    APosition = token.Direction == mtdRtl ? std::max(0.0f, token.LineOriginX + token.LineAvailableWidth - x)
                                          : std::max(0.0f, x - token.LineOriginX);
    return true;
}

namespace {

bool FindTableColumnAt(THtmlViewerViewport& AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF APoint,
    int ADepth, int32_t& AColumnIndex, std::vector<float>& AColumnWidths)
{
    if (ADepth > MaxSelectionNestingDepth)
        return false;
    // Goes from the last item to the first, so that where items overlap, the one painted later
    // answers.
    for (auto it = AItems.rbegin(); it != AItems.rend(); ++it) {
        const THtmlPaintItem& item = *it;
        if (item.VisibilityHidden)
            continue;
        // Nested HTML is asked before the item's own table, so the innermost table around the
        // point wins. The point is made relative to the nested scene: 130,90 in content at 100,40
        // becomes 30,50.
        if (!IsBlankSelectionText(item.NestedHtml)) {
            const TRectF content = GetPaintItemContentRect(item);
            if (content.Width() > 0 && content.Left <= APoint.X && APoint.X <= content.Right && content.Top <= APoint.Y
                && APoint.Y <= content.Bottom) {
                const THtmlSharedSceneEntry nested = BuildNestedHtmlScene(item.NestedHtml, content.Width(), &AViewport);
                if (nested
                    && FindTableColumnAt(AViewport, nested->Items, { APoint.X - content.Left, APoint.Y - content.Top },
                        ADepth + 1, AColumnIndex, AColumnWidths))
                    return true;
            }
        }
        if (item.Table().TableColumnWidths.empty() || item.Table().CellRects.empty() || item.Table().TableCells.empty())
            continue;
        const size_t cells = std::min(item.Table().CellRects.size(), item.Table().TableCells.size());
        for (size_t i = 0; i < cells; ++i) {
            const TRectF& rect = item.Table().CellRects[i];
            // The column comes from the cell's own index, since its place in the list also counts
            // the cells of other rows and does not allow for spans. An index outside the column
            // widths is passed over and the search goes on.
            const int32_t column = item.Table().TableCells[i].ColumnIndex;
            if (rect.Left <= APoint.X && APoint.X <= rect.Right && rect.Top <= APoint.Y && APoint.Y <= rect.Bottom
                && column >= 0 && column < static_cast<int32_t>(item.Table().TableColumnWidths.size())) {
                AColumnIndex = column;
                AColumnWidths = item.Table().TableColumnWidths;
                return true;
            }
        }
    }
    return false;
}

}

bool THtmlViewerViewport::TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, std::vector<float>& AColumnWidths)
{
    AColumnIndex = -1;
    AColumnWidths.clear();
    EnsureSelectionTokens();
    if (!IsTextSelectionValid(FSelection, TokenCount(*this)))
        return false;
    // The middle of the active token stands for the caret. Token rectangles are in the coordinates
    // of the top-level scene, just as FItems is, so no offset is needed.
    const TRectF& rect = FSelectionTokens[static_cast<size_t>(FSelection.Active.TokenIndex)].Rect;
    if (FindTableColumnAt(*this, FItems, { (rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2 }, 0,
            AColumnIndex, AColumnWidths))
        return true;
    // The outputs are reset once more, so that false gives -1 and no widths whatever the search
    // did.
    AColumnIndex = -1;
    AColumnWidths.clear();
    return false;
}

// ---------------------------------------------------------------------------------------
// Logical ranges

namespace {

// The nodes of the logical text order among all nodes with logical tokens.
void CollectShownTextNodeIds(
    const std::vector<uint64_t>& AIds, const std::vector<uint8_t>& AShown, std::vector<uint64_t>& AShownIds)
{
    // The output is cleared before the ids are read, so it must not be the same list as AIds.
    // AShown needs an entry for each id.
    AShownIds.clear();
    AShownIds.reserve(AIds.size());
    for (size_t i = 0; i < AIds.size(); ++i) {
        if (AShown[i] != 0)
            AShownIds.push_back(AIds[i]);
    }
}

}

bool THtmlViewerViewport::GetLogicalTextNodeIds(std::vector<uint64_t>& AIds)
{
    EnsureSelectionTokens();
    // The ids are used here even if their spans no longer hold; the flag for the spans matters
    // only where token indexes are needed.
    if (FLogicalTextNodeIdsValid && FLogicalTextNodeShown.size() == FLogicalTextNodeIds.size()) {
        CollectShownTextNodeIds(FLogicalTextNodeIds, FLogicalTextNodeShown, AIds);
        return !AIds.empty();
    }
    // Every node with logical tokens, so that an edit of the tokens can patch the list; a
    // node of white space alone stays in it, marked, and out of the order it gives.
    std::vector<uint64_t> ids;
    std::vector<uint8_t> shown;
    std::unordered_map<uint64_t, size_t> seen;
    std::vector<TTokenSpan> spans;
    // A node's words follow each other: only the first of a run of them is looked up.
    uint64_t previous = 0;
    size_t current = 0;
    for (size_t i = 0; i < FSelectionTokens.size(); ++i) {
        const THtmlSelectableTextToken& token = FSelectionTokens.SourceAt(i);
        if (!IsLogicalTextToken(token))
            continue;
        if (token.SourceNodeId != previous) {
            previous = token.SourceNodeId;
            // The value offered is the index the id would get if it is new; for a known id the map
            // keeps the earlier index. Tokens of the nodes 5, 5, 9, 5 give the ids 5 and 9 with
            // the spans 0 to 3 and 2 to 2, so spans can overlap but are ordered by their first
            // token.
            const auto [at, added] = seen.emplace(token.SourceNodeId, ids.size());
            current = at->second;
            if (added) {
                ids.push_back(token.SourceNodeId);
                shown.push_back(0);
                spans.push_back({ static_cast<uint32_t>(i), static_cast<uint32_t>(i) });
            }
        }
        spans[current].Last = static_cast<uint32_t>(i);
        // A node counts as shown as soon as one of its tokens shows text, and stays so.
        if (shown[current] == 0 && ShowsLogicalText(token))
            shown[current] = 1;
    }
    // Has to come before the block below, which moves both lists into the cache.
    CollectShownTextNodeIds(ids, shown, AIds);
    // Long lists are kept; short ones are cheap to walk again.
    if (ids.size() >= LogicalTextNodeIdCacheThreshold) {
        FLogicalTextNodeIds = std::move(ids);
        FLogicalTextNodeShown = std::move(shown);
        FLogicalTextNodeIdsValid = true;
        FLogicalTextNodeSpans = std::move(spans);
        // Spans hold 32-bit indexes. For a longer token list they would be cut off, so only the
        // ids are kept as valid.
        FLogicalTextNodeSpansValid = FSelectionTokens.size() <= UINT32_MAX;
    }
    // A document whose text nodes hold only white space gives false, although its ids may have
    // been cached.
    return !AIds.empty();
}

namespace {

// PatchLogicalTextNodeIds over a list of ACount tokens whose stretch [AFrom, ATo) AStretchAt
// reads.
template <typename TStretchAt, typename TAdded>
bool PatchLogicalTextNodeIdsOf(THtmlViewerViewport& AViewport, size_t AFrom, size_t ATo, size_t ACount,
    const TStretchAt& AStretchAt, const TAdded& AAdded)
{
    THtmlViewerViewport& v = AViewport;
    std::vector<uint64_t>& ids = v.FLogicalTextNodeIds;
    std::vector<THtmlViewerViewport::TTokenSpan>& spans = v.FLogicalTextNodeSpans;
    std::vector<uint8_t>& shown = v.FLogicalTextNodeShown;
    const size_t count = ACount;
    // The checks sit in a lambda so that each of them can give up with a plain return and all
    // failures meet in one clean-up below. Steps 1 and 2 only read the lists; step 3 changes them.
    const bool patched = [&] {
        // ACount is the length before the edit, and the last condition tests the length after it:
        // 100 tokens with 3 replaced by 5 give 102, which has to fit a 32-bit index.
        if (!v.FLogicalTextNodeIdsValid || !v.FLogicalTextNodeSpansValid || spans.size() != ids.size()
            || shown.size() != ids.size() || AFrom > ATo
            || ATo > count || count - (ATo - AFrom) + AAdded.size() > UINT32_MAX)
            return false;
        // 1. The nodes whose first token lies in the stretch follow each other in the list
        // (it is in the order of first tokens); each must have all its tokens there.
        const auto firstAt = std::lower_bound(spans.begin(), spans.end(), AFrom,
            [](const THtmlViewerViewport::TTokenSpan& ASpan, size_t AIndex) { return ASpan.First < AIndex; });
        // From here up to to, which is exclusive, lie the nodes whose first token is in the
        // stretch; these are the entries that get replaced.
        const size_t from = static_cast<size_t>(firstAt - spans.begin());
        size_t to = from;
        while (to < spans.size() && spans[to].First < ATo) {
            // The node goes on behind the stretch, so it would need a new first token, which
            // cannot be told from the spans.
            if (spans[to].Last >= ATo)
                return false;
            ++to;
        }
        // A node of the stretch that began before it.
        std::unordered_set<uint64_t> replaced(ids.begin() + static_cast<std::ptrdiff_t>(from),
            ids.begin() + static_cast<std::ptrdiff_t>(to));
        // A token of a node that is not being replaced belongs to one that began earlier. Its last
        // token might lie in the stretch, and the patch could not find the new one.
        for (size_t i = AFrom; i < ATo; ++i) {
            const THtmlSelectableTextToken& token = AStretchAt(i);
            if (IsLogicalTextToken(token) && replaced.count(token.SourceNodeId) == 0)
                return false;
        }
        // 2. The added nodes in the order of their first tokens, each new to the list.
        std::vector<uint64_t> addedIds;
        std::vector<uint8_t> addedShown;
        std::vector<THtmlViewerViewport::TTokenSpan> addedSpans;
        std::unordered_map<uint64_t, size_t> addedAt;
        for (size_t i = 0; i < AAdded.size(); ++i) {
            if (!IsLogicalTextToken(AAdded[i]))
                continue;
            // The index the token will have in the new list: with AFrom 10, the third added token
            // gets 12.
            const uint32_t at = static_cast<uint32_t>(AFrom + i);
            const auto [found, added] = addedAt.emplace(AAdded[i].SourceNodeId, addedIds.size());
            if (added) {
                addedIds.push_back(AAdded[i].SourceNodeId);
                addedShown.push_back(0);
                addedSpans.push_back({ at, at });
            } else {
                addedSpans[found->second].Last = at;
            }
            uint8_t& nodeShown = addedShown[found->second];
            if (nodeShown == 0 && ShowsLogicalText(AAdded[i]))
                nodeShown = 1;
        }
        // A node that is kept and also occurs among the added tokens would end up in the list
        // twice.
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((i < from || i >= to) && addedAt.count(ids[i]) != 0)
                return false;
        }
        // 3. The stretch's nodes give way to the added ones; the later spans move.
        const int64_t delta = static_cast<int64_t>(AAdded.size()) - static_cast<int64_t>(ATo - AFrom);
        // Nodes that began earlier keep their first token. Their last one moves only if it lies
        // behind the stretch, which happens when the words of several nodes alternate.
        for (size_t i = 0; i < from; ++i) {
            if (spans[i].Last >= ATo)
                spans[i].Last = static_cast<uint32_t>(spans[i].Last + delta);
        }
        for (size_t i = to; i < spans.size(); ++i) {
            spans[i].First = static_cast<uint32_t>(spans[i].First + delta);
            spans[i].Last = static_cast<uint32_t>(spans[i].Last + delta);
        }
        // Ids, spans and shown marks are parallel lists, so the same stretch is cut from each and
        // the same number of entries is put in at the same place.
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(to));
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(from), addedIds.begin(), addedIds.end());
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(from), spans.begin() + static_cast<std::ptrdiff_t>(to));
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(from), addedSpans.begin(), addedSpans.end());
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.begin() + static_cast<std::ptrdiff_t>(to));
        shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(from), addedShown.begin(), addedShown.end());
        // A list that has fallen below the threshold is given up, because GetLogicalTextNodeIds
        // would not keep one so short either.
        return ids.size() >= LogicalTextNodeIdCacheThreshold;
    }();
    // A failed patch is not an error: the cache is dropped, and the next request for the ids walks
    // all tokens again. It must not stay, since its spans describe the list before the edit.
    if (!patched) {
        v.DropLogicalTextNodeIds();
        v.FLogicalTextNodeSpans.clear();
        v.FLogicalTextNodeShown.clear();
    }
    return patched;
}

}

// Reads the stretch from the viewport's own list, so it has to be called before the tokens there
// are replaced.
bool PatchLogicalTextNodeIds(
    THtmlViewerViewport& AViewport, size_t AFrom, size_t ATo, const THtmlSelectableTextTokens& AAdded)
{
    const THtmlSelectableTextTokens& tokens = AViewport.FSelectionTokens;
    return PatchLogicalTextNodeIdsOf(AViewport, AFrom, ATo, tokens.size(),
        [&](size_t AIndex) -> const THtmlSelectableTextToken& { return tokens[AIndex]; }, AAdded);
}

// Takes the replaced tokens and the earlier length from the caller, so it does not read the
// viewport's token list. AReplaced starts at AFrom, hence the subtraction of the index.
bool PatchLogicalTextNodeIds(THtmlViewerViewport& AViewport, size_t AFrom, size_t ACount,
    const std::vector<THtmlSelectableTextToken>& AReplaced, const std::vector<THtmlSelectableTextToken>& AAdded)
{
    return PatchLogicalTextNodeIdsOf(AViewport, AFrom, AFrom + AReplaced.size(), ACount,
        [&](size_t AIndex) -> const THtmlSelectableTextToken& { return AReplaced[AIndex - AFrom]; }, AAdded);
}

bool THtmlViewerViewport::TryGetSelectionLogicalTextRange(int32_t& AStartNodeIndex, int32_t& AStartTextOffset,
    int32_t& AEndNodeIndex, int32_t& AEndTextOffset)
{
    AStartNodeIndex = -1;
    AStartTextOffset = 0;
    AEndNodeIndex = -1;
    AEndTextOffset = 0;
    std::vector<uint64_t> ids;
    THtmlTextSourceRange range;
    // The order of the two calls matters: the first one ensures the tokens, which the second,
    // being const, reads as they are.
    if (!GetLogicalTextNodeIds(ids) || !TryGetSelectionSourceRange(range))
        return false;
    const auto start = std::find(ids.begin(), ids.end(), range.StartNodeId);
    const auto end = std::find(ids.begin(), ids.end(), range.EndNodeId);
    // The ids leave out nodes of white space alone, so a selection that starts or ends in such a
    // node has no logical range. The outputs then keep -1 for the nodes and 0 for the offsets.
    if (start == ids.end() || end == ids.end())
        return false;
    AStartNodeIndex = static_cast<int32_t>(start - ids.begin());
    AStartTextOffset = range.StartTextOffset;
    AEndNodeIndex = static_cast<int32_t>(end - ids.begin());
    AEndTextOffset = range.EndTextOffset;
    return true;
}

bool THtmlViewerViewport::SelectLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
    int32_t AEndNodeIndex, int32_t AEndTextOffset, bool AFocus)
{
    std::vector<uint64_t> ids;
    if (!GetLogicalTextNodeIds(ids))
        return false;
    const int32_t count = static_cast<int32_t>(ids.size());
    // A node index out of range returns before anything is changed, so the present selection
    // stays. A range that fails later, in SelectSourceRange, clears it.
    if (AStartNodeIndex < 0 || AStartNodeIndex >= count || AEndNodeIndex < 0 || AEndNodeIndex >= count)
        return false;
    // Node indexes are turned into source ids: with the ids 5, 9 and 12, the indexes 0 and 2
    // select from node 5 to node 12. Negative offsets are raised to 0.
    const THtmlTextSourceRange range { ids[static_cast<size_t>(AStartNodeIndex)], std::max(0, AStartTextOffset),
        ids[static_cast<size_t>(AEndNodeIndex)], std::max(0, AEndTextOffset) };
    return SelectSourceRange(*this, range, AFocus);
}

bool THtmlViewerViewport::SetSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
    int32_t AEndNodeIndex, int32_t AEndTextOffset)
{
    return SelectLogicalTextRange(AStartNodeIndex, AStartTextOffset, AEndNodeIndex, AEndTextOffset, true);
}

bool THtmlViewerViewport::RestoreSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset,
    int32_t AEndNodeIndex, int32_t AEndTextOffset)
{
    return SelectLogicalTextRange(AStartNodeIndex, AStartTextOffset, AEndNodeIndex, AEndTextOffset, false);
}

// ---------------------------------------------------------------------------------------
// Format states

bool THtmlViewerViewport::TryGetSelectionInlineFormatState(int AFormat, bool& AAnyFormatted, bool& AAllFormatted)
{
    // Set before the query, here and in the four methods below, so the outputs are defined even
    // when the query writes nothing.
    AAnyFormatted = false;
    AAllFormatted = false;
    // The formats are read from the tokens, so the list has to be current and the selection mapped
    // onto it before the query.
    EnsureSelectionTokens();
    return QuerySelectionInlineFormat(FSelectionTokens, FSelection, AFormat, AAnyFormatted, AAllFormatted);
}

bool THtmlViewerViewport::TryGetSelectionFontFamilyState(std::string& AFontFamily, bool& AMixed)
{
    AFontFamily.clear();
    AMixed = false;
    EnsureSelectionTokens();
    return QuerySelectionFontFamily(FSelectionTokens, FSelection, AFontFamily, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionFontSizeState(float& AFontSize, bool& AMixed)
{
    AFontSize = 0;
    AMixed = false;
    EnsureSelectionTokens();
    return QuerySelectionFontSize(FSelectionTokens, FSelection, AFontSize, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionFontColorState(TAlphaColor& AFontColor, bool& AMixed)
{
    AFontColor = 0;
    AMixed = false;
    EnsureSelectionTokens();
    return QuerySelectionFontColor(FSelectionTokens, FSelection, AFontColor, AMixed);
}

bool THtmlViewerViewport::TryGetSelectionBackgroundColorState(TAlphaColor& ABackgroundColor, bool& AMixed)
{
    ABackgroundColor = 0;
    AMixed = false;
    EnsureSelectionTokens();
    return QuerySelectionBackgroundColor(FSelectionTokens, FSelection, ABackgroundColor, AMixed);
}

}
