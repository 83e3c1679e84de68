#pragma once

// What scene building asks of the text, nested-HTML and table services around it: text
// widths through the viewer's measure cache, the viewer's text layout metrics, nested
// HTML (its scene, height, intrinsic widths and inherited-style wrapper) and the table
// group layout with its metrics (the solved table layout).

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/LayoutTokens.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

// One built scene: items in paint order, their visual bounds, the kernel, the height and
// the collapsible margins at its ends.
struct THtmlSceneCacheEntry {
    std::vector<THtmlPaintItem> Items;
    std::vector<TRectF> ItemVisualBounds;
    THtmlLayoutKernel LayoutKernel;
    float Height = 0;
    bool HasLeadingCollapsibleMargin = false;
    float LeadingCollapsibleMargin = 0;
    bool HasTrailingCollapsibleMargin = false;
    float TrailingCollapsibleMargin = 0;
    // A document's fast-pass scene: how many root blocks it built exactly, and down to
    // where its items are exact.
    int32_t FastPassExactBlocks = 0;
    float FastPassExactBottom = 0;
    // The width the blocks the kernel was built from were laid out at from the key's HTML
    // alone (BuildHtmlLayout without a CSS viewport width or extra CSS); 0 when not known.
    // A viewer holding the blocks of that HTML laid out at that width holds those blocks.
    float BlocksLayoutWidth = 0;
};
using THtmlSharedSceneEntry = std::shared_ptr<const THtmlSceneCacheEntry>;

// What is known of a whole table before it is placed (TableGroupMetrics.h builds them):
// grid minimum and preferred widths measured without the table's width limits, soft and
// content preferred widths with them, the preferred table width and height, the column
// count, the column widths solved for the preferred width and the model they came from.
struct THtmlTableGroupMetrics {
    float GridMinWidth = 0;
    float IntrinsicPreferredWidth = 0;
    float SoftPreferredWidth = 0;
    float ContentPreferredWidth = 0;
    float PreferredWidth = 0;
    float PreferredHeight = 0;
    int32_t ColumnCount = 0;
    std::vector<float> ColumnWidths;
    THtmlTableModel Model;
};
// Table keys compare without regard to ASCII case, as the rows of one table do.
struct TableGroupMetricsKeyLess {
    bool operator()(const std::string& A, const std::string& B) const;
};
using THtmlTableGroupMetricsMap = std::map<std::string, THtmlTableGroupMetrics, TableGroupMetricsKeyLess>;

// Text.
inline THtmlFontStyles BlockFontStyles(bool ABold, bool AItalic, bool AUnderline)
{
    return static_cast<THtmlFontStyles>((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0) | (AUnderline ? hfsUnderline : 0));
}
// A memo for MeasureViewerTextWidth, for the build context of one document layout.
struct THtmlTextWidthMemo;
std::shared_ptr<THtmlTextWidthMemo> CreateTextWidthMemo();
// Gives the thread's build context a fresh text-width memo (with the cell-key and token
// memos it carries) for the scope when it has none, and takes it away again at the end;
// a context that has one keeps it, and so does a layout run inside the scope: what the
// layout keyed and measured is then still known to the painting after it.
class TTextWidthMemoScope {
public:
    TTextWidthMemoScope();
    ~TTextWidthMemoScope();
    TTextWidthMemoScope(const TTextWidthMemoScope&) = delete;
    TTextWidthMemoScope& operator=(const TTextWidthMemoScope&) = delete;

private:
    bool FMade = false;
};
// The place in the running layout's memo where the cell keys keep what they remember
// (freed with the memo when the layout ends); null outside a layout.
std::shared_ptr<void>* CurrentCellKeyMemoSlot();
// Texts measured through the memo of this thread's build context (for tests).
size_t TextWidthMemoSize();
float MeasureViewerTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing);
// The line layout's token memo of this thread's build context (made on first use and
// kept with the text-width memo), or null outside a document layout: within one layout
// a word seen again at another nesting level or in another cell is not analysed,
// shaped and signed again.
THtmlTokenLayoutMemo* ViewerTokenLayoutMemo();
// BuildShapingRunSignature of the text's shaping runs, through the same memo.
std::string ViewerShapingRunSignature(const std::string& AText, const std::string& AFontFamily,
    THtmlTextDirectionKind ADirection);
// The height of the text wrapped at AWidth (MeasureTextHeight), through the same memo.
float MeasureViewerTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily);
// The width of the text's widest unbreakable piece (MeasureMinContentWidth), through the
// same memo.
float MeasureViewerMinContentWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing);
IHtmlTextLayoutMetrics* GetViewerTextLayoutMetrics();
float EffectiveBlockFontSize(const THtmlLayoutBlock& ABlock);
std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock);

// The paragraphs of BuildBlockParagraphs one at a time: Next appends the next one to
// AParagraphs, false when the block has no more.
class THtmlBlockParagraphBuilder {
public:
    explicit THtmlBlockParagraphBuilder(const THtmlLayoutBlock& ABlock);
    bool Next(std::vector<THtmlParagraph>& AParagraphs);
    // Adds EstimatedLayoutTokens of the next paragraph to ATokens without making it.
    bool CountNext(size_t& ATokens);

private:
    // Gathers the next paragraph's fragments in FPending; ABreakRun: the run whose line
    // break ends it, null at the block's end. False when no paragraph remains.
    bool Advance(const THtmlLayoutRun*& ABreakRun);

    const THtmlLayoutBlock* FBlock;
    std::vector<THtmlParagraphFragment> FPending;
    size_t FRun = 0;
    // Inside the text of run FRun: where the rest starts, in bytes and in UTF-16 units.
    bool FInRun = false;
    size_t FStart = 0;
    int32_t FOffset = 0;
    bool FHadContent = false;
    bool FEnded = false;
    size_t FMade = 0;
};

// The same paragraphs AChunkSize at a time, for the line layout of a long block: a
// mail of 200,000 lines keeps a chunk of them, not all.
class THtmlBlockParagraphChunks final : public IHtmlParagraphChunks {
public:
    static constexpr size_t DefaultChunkSize = 512;
    explicit THtmlBlockParagraphChunks(const THtmlLayoutBlock& ABlock, size_t AChunkSize = DefaultChunkSize)
        : FBlock(ABlock)
        , FBuilder(ABlock)
        , FChunkSize(std::max<size_t>(1, AChunkSize))
    {
    }
    const std::vector<THtmlParagraph>* Next(bool& AMore) override;
    void Restart() override;
    bool CountTokens(size_t ALimit, size_t& ATokens) override;

private:
    const THtmlLayoutBlock& FBlock;
    THtmlBlockParagraphBuilder FBuilder;
    size_t FChunkSize;
    std::vector<THtmlParagraph> FChunk;
    // The paragraph made after the last chunk handed out: the first of the next.
    THtmlParagraph FCarry;
    bool FHasCarry = false;
};
THtmlLayoutRun BuildButtonLabelRun(const THtmlLayoutBlock& ABlock, const std::string& AText);
// PaddingLeft + PaddingRight + 2 x BorderWidth.
float GetBlockHorizontalChrome(const THtmlLayoutBlock& ABlock);

// Nested HTML.
std::string BuildBlockNestedHtml(const THtmlLayoutBlock& ABlock);
bool NestedHtmlHasMeaningfulContent(const std::string& AHtml);
bool NestedHtmlHasExplicitHeight(const std::string& AHtml);
THtmlSharedSceneEntry BuildNestedHtmlScene(const std::string& AHtml, float AWidth, THtmlViewerViewport* AViewport);
float MeasureNestedHtmlHeight(const std::string& AHtml, float AWidth, THtmlViewerViewport* AViewport);
// The fast layout pass's guess at a nested HTML height from its tags.
float EstimateNestedHtmlHeight(const std::string& AHtml, float AWidth);
void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinimum, float& APreferred);
float GetNestedHtmlPreferredWidth(const std::string& AHtml);
// The intrinsic minimum and preferred width of a block.
void ComputeBlockIntrinsicWidths(const THtmlLayoutBlock& ABlock, float& AMinimum, float& APreferred);

// Tables: the rows Blocks[AIndex .. ALastIndex] solved as one table at (AX, AY, AW) and
// copied into AItem (SolvedTableLayout.h).
void LayoutTableGroup(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, int32_t ALastIndex, float AY, float AX, float AW,
    float AWidth, THtmlTableGroupMetricsMap* AMetrics, THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel,
    THtmlPaintItem& AItem);

}
