#pragma once

// How narrow and how wide one table cell's content can be: the cell is split into
// measured pieces (text paragraphs, its image, its structured markup), the widest piece
// gives the minimum and preferred width, the rules mail layout tables need are applied
// (presentation cells give up part of their preferred width, compact buttons keep their
// one-line width), the horizontal chrome is added and the result clamped. Measuring and
// everything that needs the HTML engine is asked of an IHtmlTableIntrinsicContext,
// which the scene builder implements; one context serves the whole process, so an
// implementation must allow calls from several threads.

#include <cstdint>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TableCellFlow.h"

namespace HtmlViewer {

struct THtmlCellIntrinsicFragment {
    THtmlCellFragmentKind Kind = mcfText;
    std::string Text;
    float MinWidth = 0;
    float PreferredWidth = 0;
};

class IHtmlTableIntrinsicContext {
public:
    virtual ~IHtmlTableIntrinsicContext() = default;
    // The displayed size of an image; 0 for a side that cannot be told.
    virtual void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint,
        float& AResolvedWidth, float& AResolvedHeight)
        = 0;
    virtual float MeasureLongestTokenWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing)
        = 0;
    virtual float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing)
        = 0;
    virtual std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
    virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) = 0;
    virtual std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml) = 0;
    virtual std::string PrepareNestedHtmlWithEmbeddedStyles(const std::string& AHtml) = 0;
    virtual void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinWidth, float& APreferredWidth) = 0;
    virtual bool HtmlHasComplexIntrinsicLayoutStructure(const std::string& AHtml) = 0;
    virtual void ExtractIntrinsicInlineHtmlMetrics(const std::string& AHtml, std::string& AText, float& AMinWidth,
        float& APreferredWidth)
        = 0;
    virtual bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) = 0;
    virtual std::string BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
    virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
    virtual bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) = 0;
    virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
};

std::vector<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
    const THtmlLayoutCell& ACell, float AAvailableWidth);
void AggregateCellIntrinsicFragments(const std::vector<THtmlCellIntrinsicFragment>& AFragments, float& AMinWidth,
    float& APreferredWidth);
// Content widths without chrome.
void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth, float& AMinWidth, float& APreferredWidth);
float ComputeCellIntrinsicMinWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth);
float ComputeCellIntrinsicPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth);
float ComputeCellRawPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth);
// A cell that shows nothing but its image, of a width in pixels (a spacer of old mail):
// it is as narrow and as wide as that image, whatever floor cells of text get.
bool ShowsOnlyPixelWideImage(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell);
struct THtmlTableModel;

// While a scope lives on its thread, the widths above of the cells of its table model are
// built once per cell, context and available width and then remembered: one solve of a
// table asks for them several times (its width solution and its column constraints,
// seeded or not, each ask for the minimum, the preferred and the raw preferred width)
// while the model stays as it is. Cells of other models (tables nested in a cell, which
// open scopes of their own) are not remembered. The model must outlive the scope and not
// change while it lives.
class THtmlCellIntrinsicMemoScope {
public:
    explicit THtmlCellIntrinsicMemoScope(const THtmlTableModel& AModel);
    ~THtmlCellIntrinsicMemoScope();
    THtmlCellIntrinsicMemoScope(const THtmlCellIntrinsicMemoScope&) = delete;
    THtmlCellIntrinsicMemoScope& operator=(const THtmlCellIntrinsicMemoScope&) = delete;

    struct TEntry {
        const IHtmlTableIntrinsicContext* Context = nullptr;
        float AvailableWidth = 0;
        bool HasRaw = false;
        bool HasWidths = false;
        float RawMin = 0;
        float RawPreferred = 0;
        float Min = 0;
        float Preferred = 0;
    };
    // The entry of ACell when it is a cell of this scope's model, else nullptr.
    TEntry* Find(const THtmlLayoutCell& ACell);

private:
    const THtmlTableModel& FModel;
    std::vector<TEntry> FEntries;
    THtmlCellIntrinsicMemoScope* FPrevious;
};

// How many times the pieces of a cell were built and measured on this thread (a work
// counter for tests).
uint64_t CellIntrinsicFragmentBuildCount();

// The sum of the widths of the pieces between every change of whitespace and other
// characters, the whitespace pieces included.
float MeasureSegmentedTextWidth(IHtmlTableIntrinsicContext& AContext, const std::string& AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing);
// The largest px width (attribute or style declaration, never a percentage) that a
// table start tag of the markup declares; 0 when none.
float ExtractDeclaredTableWidth(const std::string& AHtml);
THtmlFontStyles CellFontStyles(const THtmlLayoutCell& ACell);
float CellHorizontalChromeWidth(const THtmlLayoutCell& ACell);
// Lower bound first: ALow when AValue < ALow even if AHigh is smaller.
float ClampLowFirst(float AValue, float ALow, float AHigh);

}
