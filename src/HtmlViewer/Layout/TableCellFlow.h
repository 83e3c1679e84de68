#pragma once

// The vertical flow of one table cell: at most one image fragment, then at most one
// text fragment, then at most one nested-markup fragment, each with the height it needs
// at the cell's content width; their placement in a content rectangle; the measured
// height of a cell; and the newsletter cases that decide them (collapsed and explicit
// spacer cells, an image that stands alone, markup that already shows the image,
// background-image cells carrying a nested table).
//
// What needs the viewer (text and nested-markup measuring, image sizes, the structured
// markup, the measure cache) comes from an IHtmlTableCellFlowContext that scene
// building implements. Fragment lists are kept in one process-wide cache (at most 1024
// keys and 64 MiB of estimated cost, least recently used dropped first) behind one lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Text/LayoutTokens.h"

namespace HtmlViewer {

class THtmlBitmap;

enum THtmlCellFragmentKind : uint8_t { mcfText, mcfImage, mcfNestedHtml };

struct THtmlCellFlowFragment {
    THtmlCellFragmentKind Kind = mcfText;
    std::string Text;
    float Height = 0;
    bool operator==(const THtmlCellFlowFragment&) const = default;
};

struct THtmlCellContentFragment {
    THtmlCellFragmentKind Kind = mcfText;
    TRectF Rect;
    std::string Text;
};

using THtmlCellFlowFragments = std::vector<THtmlCellFlowFragment>;

// A bitmap argument may be null: no decoded image.
class IHtmlTableCellFlowContext {
public:
    virtual ~IHtmlTableCellFlowContext() = default;
    // Equal keys mean equal measured heights; the width counts to 1/100 px.
    virtual std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) = 0;
    // As above, plus the bitmap's pixel size when a bitmap is given.
    virtual std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth,
        const THtmlBitmap* ABitmap)
        = 0;
    virtual bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue) = 0;
    // Shared by all threads.
    virtual void StoreMeasureCacheValue(const std::string& AKey, float AValue) = 0;
    virtual bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) = 0;
    virtual std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
    virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) = 0;
    // Case-insensitive, non-overlapping occurrences, counting stops at AStopAfter.
    virtual int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStopAfter) = 0;
    virtual float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) = 0;
    virtual float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth) = 0;
    virtual float ComputeRenderedImageHeight(const std::string& AImageKey, const THtmlBitmap* ABitmap,
        float AKnownWidth, float AKnownHeight, float AContentWidth, bool AConstrainToContent)
        = 0;
    // The text with no-break spaces, line breaks and tabs turned into spaces is not blank.
    virtual bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) = 0;
    virtual bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) = 0;
    virtual float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) = 0;
    virtual THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText) = 0;
    virtual std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml) = 0;
    virtual float MeasureNestedHtmlLayoutHeight(const std::string& AHtml, float AWidth) = 0;
};

// Cache bounds of the fragment lists.
inline constexpr int64_t CellFlowCacheBudget = 67108864;
inline constexpr size_t CellFlowCacheMaxKeys = 1024;

float MeasureTableCellHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth);
float MeasureTableCellHeightWithBitmaps(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    float AWidth, const THtmlBitmap* ABitmap);
float MeasureTableCellContentHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth,
    const THtmlBitmap* ABitmap, bool AWithBitmaps);

THtmlCellFlowFragments BuildCellFlowFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& AText, float AWidth, const THtmlBitmap* ABitmap);
std::vector<THtmlCellContentFragment> BuildCellContentFragments(IHtmlTableCellFlowContext& AContext,
    const THtmlLayoutCell& ACell, const std::string& AText, const TRectF& ARect, const THtmlCellFlowFragments& AFlow);

// The fragments' heights with the gaps between them, in a document of AMode.
float MeasureFlowFragmentsHeight(const THtmlCellFlowFragments& AFlow, THtmlDocumentMode AMode = hdmNoQuirks);
float FlowFragmentGap(THtmlCellFragmentKind AUpper, THtmlCellFragmentKind ALower, THtmlDocumentMode AMode = hdmNoQuirks);

// "<img" plus "<picture" in the lower-cased markup.
int32_t CountImageTags(std::string_view AHtml);
// The counting CountHtmlMarker asks for, for contexts to answer with.
int32_t CountHtmlMarkerOccurrences(std::string_view AHtml, std::string_view AMarker, int32_t AStopAfter);

bool IsCollapsedSpacerCell(const THtmlLayoutCell& ACell);
bool IsEmptyMeasuredCell(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const THtmlCellFlowFragments& AFlow);
// AHtml already lower-cased.
bool HtmlHasExplicitFontSize(const std::string& AHtml);
bool HtmlDeclaresTallerHeight(const std::string& AHtml, float AKnownHeight);
bool HtmlDeclaresLargerVerticalPadding(const std::string& AHtml, float APaddingTop, float APaddingBottom);
bool RunsShowOnlyCellImage(const std::vector<THtmlLayoutRun>& ARuns, const std::string& AImageUrl);
bool IsBackgroundImageTableCell(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml);
// The cell's text runs (or its display text) hold exactly the text of its structured
// markup, white space aside: the flow then draws the markup alone.
bool StructuredHtmlRepeatsCellText(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& ADisplay, const std::string& AStructuredHtml);
bool ShouldFlowImageOnly(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell,
    const std::string& ADisplayText, const std::string& AStructuredHtml, bool APreferStructured);
float ResolveCellFlowContentWidth(const THtmlLayoutCell& ACell, float AWidth);
// Side 0..3 = top, right, bottom, left.
float ResolveCellBorderSideWidth(const THtmlLayoutCell& ACell, int ASide);
// The border on one side that a cell's content stands inside: the cell's own border,
// none where the cell's inline chrome (a button drawn in it) places its label itself.
float CellContentBorderSide(const THtmlLayoutCell& ACell, THtmlBorderEdge ASide);

// The process-wide fragment-list cache.
int32_t ComputeFlowFragmentsCacheCost(const THtmlCellFlowFragments& AFlow);
bool TryGetCachedCellFlowFragments(const std::string& AKey, THtmlCellFlowFragments& AFlow);
void StoreCachedCellFlowFragments(const std::string& AKey, const THtmlCellFlowFragments& AFlow);
size_t CellFlowCacheCount();
int64_t CellFlowCacheTotalCost();
void ClearCellFlowCache();

}
