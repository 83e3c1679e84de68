/*
 * Turns the row blocks of one table into a model, a width solution and one width per column. The
 * model is built first, the solution from it, and the solution's used width less padding and
 * border is what the columns and their spacing share. The solving calls receive an intrinsic
 * context to measure cells with; for nested HTML the context defined here lays that HTML out and
 * calls SolveLayoutTable again, so the two recurse through each other. The recursion depth, the
 * cached widths and the layout count are thread-local, and every nested measurement must put the
 * depth back when it ends.
 */
#include "HtmlViewer/Layout/TableColumnLayout.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/TextMeasurement.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

// Ends the recursion between SolveLayoutTable and ExtractNestedHtmlIntrinsicWidths: a nested HTML
// met at this depth reports widths of 0.
constexpr int MaxNestedTableDepth = 8;
thread_local int NestedTableDepth = 0;
thread_local uint64_t NestedTableLayouts = 0;

// The widths of nested HTML measured during one outermost measurement on this thread. A
// cell's minimum, preferred and raw preferred widths and the column constraints each ask
// for them, so without it every nesting level multiplied the work of the levels inside
// it. The depth is part of the key because the depth limit cuts what an HTML measures.
// The cache is emptied when the outermost measurement ends (so that nothing measured
// with one text backend outlives it) and when it reaches its bounds of entries and bytes.
struct TNestedWidths {
    float MinWidth = 0;
    float PreferredWidth = 0;
};
constexpr size_t MaxNestedWidthEntries = 512;
constexpr size_t MaxNestedWidthBytes = 8u << 20;
thread_local std::unordered_map<std::string, TNestedWidths> NestedWidths;
// Sum of the key sizes held in NestedWidths; the map's own overhead is not counted. It has to
// change together with the map, or the byte bound no longer fits the contents.
thread_local size_t NestedWidthBytes = 0;

// Must be called before the depth is raised for the HTML itself. At depth 1 the key of "<table>"
// is "1|<table>"; the bar keeps the depth apart from HTML that starts with digits.
std::string NestedWidthsKey(const std::string& AHtml)
{
    return std::to_string(NestedTableDepth) + '|' + AHtml;
}

void RememberNestedWidths(std::string AKey, const TNestedWidths& AWidths)
{
    // A key larger than the whole byte bound would not fit even into an empty cache, so it is
    // turned away before it can evict the others.
    if (AKey.size() > MaxNestedWidthBytes)
        return;
    // Reaching either bound drops the whole cache instead of single entries. Dropped widths are
    // measured again when next asked for, so this costs time but does not change results.
    if (NestedWidths.size() >= MaxNestedWidthEntries || NestedWidthBytes + AKey.size() > MaxNestedWidthBytes) {
        NestedWidths.clear();
        NestedWidthBytes = 0;
    }
    // The size has to be read before the key is moved into the map. No entry is counted twice: the
    // caller stores only after a miss, and measurements inside it use keys of a greater depth.
    NestedWidthBytes += AKey.size();
    NestedWidths.emplace(std::move(AKey), AWidths);
}

bool IsBlank(const std::string& AText)
{
    return Trim(AText).empty();
}

bool ContainsTable(const std::string& AHtml)
{
    // Lowercases a copy, and only its ASCII letters, so "<TABLE" is found while the bytes of UTF-8
    // characters stay as they are.
    std::string lower(AHtml);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find("<table") != std::string::npos;
}

// Has no fields; what it remembers between calls is in the thread-local variables above. That is
// what lets one object serve several threads, so a field added here would need its own
// synchronization.
class TLayoutTableIntrinsicContext final : public IHtmlTableIntrinsicContext {
public:
    void ResolveInlineImageDimensions(const std::string&, float AWidthHint, float AHeightHint, float& AResolvedWidth,
        float& AResolvedHeight) override
    {
        // No image is loaded for its real size: a hint of 0 stays 0 and a negative one becomes 0.
        AResolvedWidth = std::max(0.0f, AWidthHint);
        AResolvedHeight = std::max(0.0f, AHeightHint);
    }
    // Splits at bytes up to the space character and measures each piece alone, so "Total due"
    // gives the wider of its two words. A no-break space is two bytes above that limit and keeps
    // its neighbours in one token. Empty or blank text gives 0.
    float MeasureLongestTokenWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        float widest = 0;
        size_t start = 0;
        while (start < AText.size()) {
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and count as blanks.
            while (start < AText.size() && static_cast<unsigned char>(AText[start]) <= ' ')
                ++start;
            size_t end = start;
            while (end < AText.size() && static_cast<unsigned char>(AText[end]) > ' ')
                ++end;
            if (end > start)
                widest = std::max(widest, HtmlViewer::MeasureTextWidth(nullptr, std::string_view(AText).substr(start, end - start),
                                              AFontSize, AStyles, AFontFamily, ALetterSpacing));
            start = end;
        }
        return widest;
    }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return HtmlViewer::MeasureTextWidth(nullptr, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override
    {
        return ContainsTable(ACell.NestedHtml) ? ACell.NestedHtml : std::string();
    }
    // One run of any kind is enough to keep the cell from being measured by its nested HTML alone.
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        return !IsBlank(AStructuredHtml) && ACell.Runs.empty();
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::string& AHtml) override { return AHtml; }
    std::string PrepareNestedHtmlWithEmbeddedStyles(const std::string& AHtml) override { return AHtml; }
    void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinWidth, float& APreferredWidth) override
    {
        // Both results are set before any return, so the depth limit, a failed layout and HTML
        // without a table row all report 0.
        AMinWidth = 0;
        APreferredWidth = 0;
        if (NestedTableDepth >= MaxNestedTableDepth)
            return;
        std::string key = NestedWidthsKey(AHtml);
        const auto known = NestedWidths.find(key);
        if (known != NestedWidths.end()) {
            AMinWidth = known->second.MinWidth;
            APreferredWidth = known->second.PreferredWidth;
            return;
        }
        // Counted after the depth check and the cache lookup, so only real layouts add to the
        // number.
        ++NestedTableLayouts;
        ++NestedTableDepth;
        // The exception must not leave this method, because the depth is lowered after the block.
        // A skipped decrement would use up one level for good, and after enough of them all nested
        // HTML on this thread would measure 0.
        try {
            THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(AHtml, TableMeasureLimit);
            // Only the first table of the nested HTML is measured: the loop skips other blocks up
            // to the first table row and ends after solving that table.
            for (size_t i = 0; i < blocks->size(); ++i) {
                if ((*blocks)[i].Kind != mlbTableRow)
                    continue;
                const THtmlLayoutTableSolve solve = SolveLayoutTable(*this, CollectTableRowBlocks(*blocks, i), TableMeasureLimit);
                AMinWidth = solve.Solution.MinTableWidth;
                // The preferred width is held at or above the minimum, so callers can rely on
                // their order.
                APreferredWidth = std::max(solve.Solution.MinTableWidth, solve.Solution.ContentPreferredWidth);
                break;
            }
        } catch (...) {
            // a nested document that cannot be laid out demands nothing
        }
        // Lowered before the test below, so that 0 there means the outermost measurement has just
        // ended.
        --NestedTableDepth;
        if (NestedTableDepth > 0) {
            RememberNestedWidths(std::move(key), { AMinWidth, APreferredWidth });
        } else {
            NestedWidths.clear();
            NestedWidthBytes = 0;
        }
    }
    bool HtmlHasComplexIntrinsicLayoutStructure(const std::string& AHtml) override { return ContainsTable(AHtml); }
    void ExtractIntrinsicInlineHtmlMetrics(const std::string&, std::string& AText, float& AMinWidth,
        float& APreferredWidth) override
    {
        AText.clear();
        AMinWidth = 0;
        APreferredWidth = 0;
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        std::string text = AText;
        size_t at = 0;
        // The search position need not advance, since the space put in no longer matches. Text
        // made only of no-break spaces thus counts as blank.
        while ((at = text.find("\xC2\xA0", at)) != std::string::npos)
            text.replace(at, 2, " ");
        return !IsBlank(text);
    }
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override
    {
        // The cell's own text wins; otherwise the text runs are joined without a separator, and
        // runs of other kinds are left out.
        if (!IsBlank(ACell.Text))
            return ACell.Text;
        std::string text;
        for (const THtmlLayoutRun& run : ACell.Runs)
            if (run.Kind == mlrText)
                text += run.Text;
        return text;
    }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override
    {
        // The limit of 40 is in bytes, not characters: 20 letters of two UTF-8 bytes each already
        // reach it.
        return ACell.TableIsPresentation && HasVisibleBox(ACell) && IsBlank(ACell.ImageUrl) && !IsBlank(ACell.LinkHref)
            && Trim(BuildCellPlainText(ACell)).size() <= 40;
    }
    bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const std::string&) override { return false; }
    bool IsCompactActionCell(const THtmlLayoutCell& ACell) override
    {
        // Unlike HasCompactActionLinkChrome this sets no text limit, but it asks for the section
        // kind and for a cell without nested HTML.
        return ACell.SectionKind == mlsCta && !IsBlank(ACell.LinkHref) && IsBlank(ACell.ImageUrl)
            && IsBlank(ACell.NestedHtml) && HasVisibleBox(ACell);
    }

private:
    static bool HasVisibleBox(const THtmlLayoutCell& ACell)
    {
        // A background value of 0 counts as none; a border or rounded corners alone are enough.
        return ACell.BackgroundColor != 0 || ACell.BorderWidth > 0 || ACell.BorderRadius > 0;
    }
};

}

uint64_t LayoutNestedTableLayoutCount() { return NestedTableLayouts; }

IHtmlTableIntrinsicContext& LayoutTableIntrinsicContext()
{
    static TLayoutTableIntrinsicContext context;
    return context;
}

THtmlLayoutTableSolve SolveLayoutTable(IHtmlTableIntrinsicContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    float AAvailableWidth)
{
    THtmlLayoutTableSolve solve;
    if (ARows.empty())
        return solve;
    // Table-wide values such as padding, spacing and column hints are read from the first row's
    // block only.
    const THtmlLayoutBlock& table = ARows.front();
    solve.Model = BuildTableModel(ARows);
    solve.Solution = SolveTableColumnWidths(AContext, solve.Model, table, AAvailableWidth, TableMeasureLimit);
    const int32_t columns = GetEffectiveColumnCount(solve.Model, 0);
    const float spacing = std::max(0.0f, table.TableCellSpacing);
    // The columns and the spacing between them fill the table's width less its own
    // padding and border.
    const float contentWidth = static_cast<float>(std::max(0.0,
        double(solve.Solution.UsedWidth) - std::max(0.0f, table.PaddingLeft) - std::max(0.0f, table.PaddingRight)
            - 2.0 * std::max(0.0f, table.BorderWidth)));
    // The hints are used only if each column has one above 0. With hints 120, 0, 80 for three
    // columns the constraints route is taken.
    bool seeded = table.Table().TableColumnHints.size() >= static_cast<size_t>(columns);
    for (size_t i = 0; seeded && i < static_cast<size_t>(columns); ++i)
        seeded = table.Table().TableColumnHints[i] > 0;
    if (seeded) {
        solve.ColumnWidths = SolveSeededColumnWidths(AContext, solve.Model, contentWidth, 0, table.Table().TableColumnHints, spacing,
            table.TableLayoutFixed, table.TableIsPresentation, TableMeasureLimit);
    } else {
        // The seeded route is handed the spacing, while here it is taken off first. A used width
        // of 600 with padding 10 on both sides and a border of 1 gives 578; three columns with
        // spacing 4 then share 570.
        const float area = static_cast<float>(
            std::max(0.0, double(contentWidth) - double(std::max(0, columns - 1)) * spacing));
        const THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(AContext, solve.Model,
            table.Table().TableColumnMinHints, table.Table().TableColumnMinPercentHints, table.Table().TableColumnHints,
            table.Table().TableColumnPercentHints, table.TableLayoutFixed, table.TableIsPresentation, area, TableMeasureLimit);
        solve.ColumnWidths = ResolveColumnWidths(constraints, area, table.TableLayoutFixed);
    }
    return solve;
}

THtmlLayoutTableSolve SolveLayoutTable(const THtmlLayoutBlocks& ABlocks, size_t AFirstRowBlock, float AAvailableWidth)
{
    return SolveLayoutTable(LayoutTableIntrinsicContext(), CollectTableRowBlocks(ABlocks, AFirstRowBlock), AAvailableWidth);
}

}
