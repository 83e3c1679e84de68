#pragma once

// The layout model of a mail document: a flat array of blocks in document order, each
// one paragraph, heading, quote, preformatted paragraph, list item, table row, image,
// rule, button or container carrying every style value that the kernel, the mail
// preparation, the scene builder and the viewer need. Plain value records.
//
// Conventions: lengths are CSS pixels; "Px" fields hold pixels, "Percent" fields a
// percentage of the containing width (50 = 50 %); 0 or less means not set, and a px
// field and its percent twin may both be set. Colours are 0xAARRGGBB, 0 = none. Source
// node ids are the ids the layout reads back from serialised HTML, 0 = none. Node paths
// look like html[1]/body[3]/table[1] (lower-case tag, index among the parent's children).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/NodePath.h"
#include "HtmlViewer/Layout/SeldomText.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Style/StyleFields.h"
#include "HtmlViewer/Text/LayoutRuns.h"
#include "HtmlViewer/Text/SideRecord.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;
class THtmlComputedStyleMap;

enum THtmlLayoutBlockKind : uint8_t {
    mlbParagraph,
    mlbHeading,
    mlbQuote,
    mlbPreformatted,
    mlbListItem,
    mlbTableRow,
    mlbImage,
    mlbRule,
    mlbButton,
    mlbContainer,
};
enum THtmlLayoutTableSectionKind : uint8_t { mtsBody, mtsHead, mtsFoot };
enum THtmlNgConstraintSpaceKind : uint8_t {
    mncsViewport,
    mncsBlockFormattingContext,
    mncsInlineFormattingContext,
    mncsIndependentFormattingContext,
    mncsFlexFormattingContext,
    mncsGridFormattingContext,
    mncsTableFormattingContext,
    mncsTableSectionFormattingContext,
    mncsTableRowFormattingContext,
    mncsTableCellFormattingContext,
    mncsFloatFormattingContext,
    mncsOutOfFlowFormattingContext,
};
enum THtmlNgFragmentKind : uint8_t {
    mnfViewport,
    mnfBlock,
    mnfInlineFormattingRoot,
    mnfLineBox,
    mnfHeading,
    mnfListItem,
    mnfImage,
    mnfRule,
    mnfButton,
    mnfContainer,
    mnfFlexContainer,
    mnfFlexLine,
    mnfFlexItem,
    mnfGridContainer,
    mnfGridItem,
    mnfTableWrapper,
    mnfTableSection,
    mnfTableRow,
    mnfTableCell,
};
enum THtmlNgFragmentFlowKind : uint8_t { mnffInFlow, mnffFloat, mnffOutOfFlow };

// Tables have at most this many columns everywhere in the layout.
inline constexpr int MaxLayoutTableColumns = 96;

// One column position of one table row, filled by the grid pass.
struct THtmlLayoutTableGridSlot {
    bool Occupied = false;
    bool IsOrigin = false;
    int32_t OriginRowIndex = 0;
    int32_t OriginColumnIndex = 0;
    int32_t OriginCellIndex = 0;
};

// The fields of a table row block (and of the table a container carries) that no other
// block sets: its cells, its place in the table, the table's column hints, padding, background,
// border and heights, and the grid slots. A block holds them apart (see
// THtmlLayoutBlock::Table).
struct THtmlLayoutBlockTable {
    // A table row's cells: their texts and boxes.
    std::vector<std::string> Cells;
    std::vector<THtmlLayoutCell> CellItems;
    THtmlLayoutTableSectionKind TableSectionKind = mtsBody;
    int32_t TableRowIndex = 0;
    int32_t TableRowCount = 0;
    int32_t TableColumnCount = 0;
    std::vector<float> TableColumnMinHints;
    std::vector<float> TableColumnMinPercentHints;
    std::vector<float> TableColumnHints;
    std::vector<float> TableColumnPercentHints;
    float TablePaddingLeft = 0;
    float TablePaddingTop = 0;
    float TablePaddingRight = 0;
    float TablePaddingBottom = 0;
    TAlphaColor TableBackgroundColor = 0;
    float TableBorderRadius = 0;
    // The table's own border, drawn around all its rows.
    TAlphaColor TableBorderColor = 0;
    float TableBorderWidth = 0;
    bool TableBorderDashed = false;
    THtmlBorderEdges TableBorderEdges = 0;
    THtmlBorderSideWidths TableBorderSideWidths {};
    THtmlBorderSideColors TableBorderSideColors {};
    float TableHeightPx = 0;
    float TableMinHeightPx = 0;
    bool PreserveNestedTableMinContent = false;
    std::vector<THtmlLayoutTableGridSlot> TableGridSlots;
};

// A block's fields of the style field lists, with the seldom texts of SeldomText.h.
#define VEL_DECLARE_BLOCK_FIELD(Type, Name, StyleDefault, LayoutDefault)                                            \
    typename TLayoutBlockFieldType<Type>::Held Name = LayoutDefault;

struct THtmlLayoutBlock {
    THtmlLayoutBlockKind Kind = mlbParagraph;
    uint64_t SourceNodeId = 0;
    TSeldomText LinkHref;
    bool IsInlineBlock = false;
    bool ReplacedIsBlock = false;
    int32_t Level = 0;
    TSeldomText TableKey;
    float TableCellSpacing = 0;
    bool TableLayoutFixed = false;
    bool TableIsPresentation = false;
    bool TableBorderCollapse = false;
    std::vector<THtmlLayoutRun> Runs;
    TSeldomText MetaText;
    TSeldomText MetaUrl;
    THtmlViewerFormControlKind FormControlKind = hfckNone;
    TSeldomText NestedHtml;
    float NestedLeadingMarginAdjustment = 0;
    float MetaWidth = 0;
    float MetaHeight = 0;
    VEL_STYLE_BACKGROUND_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    THtmlLayoutSectionKind SectionKind = mlsNone;
    TAlphaColor FontColor = 0xFF000000;
    THtmlTextAlign TextAlign = mtaAuto;
    VEL_STYLE_TEXT_KINDS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_BOX_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_MARGINS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    // The margins are the defaults a quirks mode document's table cell leaves out at its
    // edges (see THtmlResolvedStyle).
    bool MarginTopQuirky = false;
    bool MarginBottomQuirky = false;
    float LineHeight = 0;
    // The mode of the document the block stands in (its lines' heights depend on it).
    THtmlDocumentMode DocumentMode = hdmNoQuirks;
    VEL_STYLE_WHITE_SPACE_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    float FontSize = 0;
    std::string FontFamily;
    VEL_STYLE_FONT_STYLES_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    float BorderRadius = 0;
    VEL_STYLE_INTRINSIC_WIDTHS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_WIDTHS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_HEIGHTS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    float TextIndent = 0;
    float ListContentInset = 0;
    TSeldomText ListMarkerText;
    VEL_STYLE_EFFECTS_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_BACKGROUND_LAYER_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    bool BackgroundLayerSpansTable = false;
    VEL_STYLE_OBJECT_FIT_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    VEL_STYLE_POSITION_FIELDS(VEL_DECLARE_BLOCK_FIELD)
    bool PositionCenterX = false;
    bool PositionCenterY = false;
    bool HasEscapingPositiveZIndex = false;
    int32_t EscapingPositiveZIndex = 0;
    THtmlNodePath SourceNodePath;
    THtmlNodePath ParentNodePath;
    THtmlNodePath FormattingContextPath;
    bool AllowAdjacentParagraphMarginCollapse = false;
    bool EstablishesFormattingContext = false;
    VEL_STYLE_FLEX_GRID_FIELDS(VEL_DECLARE_BLOCK_FIELD)

    // The table fields: the shared empty record for a block that has none; MutableTable()
    // gives the block a record of its own first.
    const THtmlLayoutBlockTable& Table() const { return FTable.Get(); }
    THtmlLayoutBlockTable& MutableTable() { return FTable.Mutable(); }
    bool HasTable() const { return FTable.IsSet(); }

private:
    TSharedSideRecord<THtmlLayoutBlockTable> FTable;
};

using THtmlLayoutBlocks = std::vector<THtmlLayoutBlock>;
// A block array shared read-only between the layout cache and its readers.
using THtmlSharedLayoutBlocks = std::shared_ptr<const THtmlLayoutBlocks>;

// Kernel records: filled by the layout kernel from a block array. Indexes are 0-based,
// -1 means none.
struct THtmlRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};

// A long mail has a space per formatting context and a fragment per line box: the
// records are grouped by alignment, and a formatting-context path is always an element's
// (a node path, without the suffix a fragment path may carry).
struct THtmlNgConstraintSpace {
    int32_t ParentIndex = -1;
    int32_t OwnerBlockIndex = -1;
    int32_t OwnerFragmentIndex = -1;
    THtmlNgConstraintSpaceKind Kind = mncsViewport;
    bool IsFormattingContextRoot = false;
    THtmlFragmentPath OwnerNodePath;
    THtmlNodePath FormattingContextPath;
    float AvailableInlineSize = 0;
    float AvailableBlockSize = 0;
    float OriginX = 0;
    float OriginY = 0;
};

struct THtmlNgFragment {
    int32_t ParentIndex = -1;
    int32_t ConstraintSpaceIndex = -1;
    int32_t BlockIndex = -1;
    THtmlNgFragmentKind Kind = mnfViewport;
    THtmlNgFragmentFlowKind FlowKind = mnffInFlow;
    bool IsFormattingContextRoot = false;
    bool IsOutOfFlow = false;
    std::vector<int32_t> ChildIndexes;
    THtmlFragmentPath SourceNodePath;
    THtmlNodePath FormattingContextPath;
    THtmlRectF Bounds;
    THtmlRectF BorderBox;
    THtmlRectF ContentBox;
    float InlineSize = 0;
    float BlockSize = 0;
    float FragmentOffsetX = 0;
    float FragmentOffsetY = 0;
};

class THtmlKernelLineMemo;
struct THtmlKernelBlockRecords;

struct THtmlLayoutKernel {
    float ViewportWidth = 1;
    float EstimatedContentHeight = 0;
    int32_t RootFragmentIndex = 0;
    int32_t RootConstraintSpaceIndex = 0;
    std::vector<THtmlNgConstraintSpace> ConstraintSpaces;
    std::vector<THtmlNgFragment> Fragments;
    std::vector<int32_t> BlockToFragmentIndexes;
    // The line estimates the build used, keyed by their inputs, for a build that replaces
    // this kernel (KernelLineMemo.h); shared, never changed.
    std::shared_ptr<const THtmlKernelLineMemo> LineEstimates;
    // What the build found per block, for a build after an edit that names the blocks
    // it left alone (KernelReuse.h); shared, never changed.
    std::shared_ptr<const THtmlKernelBlockRecords> BlockRecords;
    // The revision of the viewer's block array (THtmlLayoutBlockArray::Revision) this
    // kernel is exact for; 0 when no holder vouched for one. Set by the holder.
    uint64_t BlocksRevision = 0;
    // With BlocksRevision: the one block whose runs changed after the build (a letter typed
    // into it that moved no box), whose records and lines are the build's; -1 when the
    // kernel is exact for every block. A splice that leaves that block alone measures it
    // again (LayoutKernel.h).
    int32_t StaleBlock = -1;
};

// A cell of an earlier row that spans down into later rows of its row group.
struct TPendingRowSpan {
    int32_t ColumnIndex = 0; // 0..95
    int32_t RemainingRows = 0;
    THtmlLayoutCell Cell; // the continuation cell to place: the spanning cell's box only
};

// The state of one layout build, shared by the document walk and the block builders.
// Lives on the building thread only.
struct THtmlLayoutBuildContext {
    // A deque while the walk adds to it: a growing array of these large records held its
    // old and its new copy at once, and its spare room, beside the parsed tree.
    std::deque<THtmlLayoutBlock> Blocks;
    std::vector<THtmlLayoutRun> PendingRuns;
    THtmlLayoutBlock CurrentBlock;
    THtmlLayoutBlockKind CurrentKind = mlbParagraph;
    int32_t CurrentLevel = 0;
    bool CurrentStyleApplied = false;
    // Keyed by the row group: the row's thead, tbody or tfoot, or the table itself.
    std::map<const THtmlNode*, std::vector<TPendingRowSpan>> PendingRowSpans;
    THtmlCssStylesheet* Stylesheet = nullptr;
    const THtmlNode* Document = nullptr;
    const THtmlComputedStyleMap* StyleMap = nullptr;
    THtmlResolvedStyle BaseStyle;
    THtmlResolvedStyle BodyStyle;
    bool HasBodyStyle = false;
    // The document is a table cell's content (marked so by the wrapper it starts with).
    bool CellContent = false;
    // Per-build memos: node paths, and the ordinals of every item of a list once one
    // item asked (numbering item by item rescans the list per item).
    TNodePathMemo NodePaths;
    std::unordered_map<const THtmlNode*, int64_t> ListOrdinals;
    // The first and last row of each table met (each row of a long table asks).
    std::unordered_map<const THtmlNode*, std::pair<const THtmlNode*, const THtmlNode*>> TableEdgeRows;
    // The rows without cells before a table's first row of cells and after its last.
    std::unordered_map<const THtmlNode*, std::pair<int, int>> TableEmptyEdgeRows;
    // Trees parsed from rewritten markup during the walk. They live as long as the
    // build, since the memos above are keyed by node addresses.
    std::vector<std::shared_ptr<const THtmlNode>> Fragments;
};

}
