#pragma once

// Measuring doubles of the table tests: fixed metrics in place of the viewer's text and
// nested-markup layout, so that every expected number can be worked out by hand. Text is
// 8 px per byte; a line is 20 px high; nested markup is NestedHeight high and
// NestedMin/NestedPreferred wide; images take their declared sizes.

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"

namespace HtmlViewerTests {

using namespace HtmlViewer;

inline bool DoubleIsBlank(const std::string& AText)
{
    for (char c : AText)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

inline bool DoubleHasMeaningfulText(const std::string& AText)
{
    std::string text = AText;
    for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0"))
        text.replace(at, 2, " ");
    return !DoubleIsBlank(text);
}

class TFixedFlowContext : public IHtmlTableCellFlowContext {
public:
    float LineHeight = 20;
    float NestedHeight = 30;
    int MeasureCalls = 0;

    std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override
    {
        std::string runs;
        for (const THtmlLayoutRun& run : ACell.Runs)
            runs += run.Text + "\x1f";
        char style[160];
        std::snprintf(style, sizeof style, "|p=%g,%g,%g,%g|bg=%08x|h=%g|lh=%g|fs=%g|pres=%d", ACell.PaddingLeft,
            ACell.PaddingTop, ACell.PaddingRight, ACell.PaddingBottom, ACell.BackgroundColor, ACell.HeightPx,
            ACell.LineHeight, ACell.FontSize, ACell.TableIsPresentation ? 1 : 0);
        return "cell-height|txt=" + ACell.Text + "|runs=" + runs + "|html=" + ACell.ContentHtml + ACell.NestedHtml
            + "|img=" + ACell.ImageUrl + style + "|w=" + std::to_string(std::lround(AWidth * 100));
    }
    std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap) override
    {
        return ABitmap == nullptr ? MakeCellHeightKey(ACell, AWidth) : MakeCellHeightKey(ACell, AWidth) + "|bmp";
    }
    bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        auto it = FCache.find(AKey);
        if (it == FCache.end())
            return false;
        AValue = it->second;
        return true;
    }
    void StoreMeasureCacheValue(const std::string& AKey, float AValue) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        FCache.emplace(AKey, AValue);
    }
    bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override
    {
        return ACell.HeightPx > 0 && DoubleIsBlank(ACell.ImageUrl) && DoubleIsBlank(ACell.BackgroundImageUrl)
            && DoubleIsBlank(ACell.ContentHtml) && DoubleIsBlank(ACell.NestedHtml) && !HasMeaningfulCellRuns(ACell.Runs)
            && !DoubleHasMeaningfulText(ACell.Text);
    }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override
    {
        return DoubleIsBlank(ACell.NestedHtml) ? ACell.ContentHtml : ACell.NestedHtml;
    }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const std::string& AStructuredHtml) override
    {
        return !DoubleIsBlank(AStructuredHtml) && PreferStructured;
    }
    int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStopAfter) override
    {
        return CountHtmlMarkerOccurrences(AHtml, AMarker, AStopAfter);
    }
    float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float) override { return ACell.ImageWidth; }
    float ResolveCellImageContentWidth(const THtmlLayoutCell&, float AContentWidth) override { return AContentWidth; }
    float ComputeRenderedImageHeight(const std::string&, const THtmlBitmap*, float, float AKnownHeight, float, bool) override
    {
        return AKnownHeight;
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override { return DoubleHasMeaningfulText(AText); }
    bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override
    {
        for (const THtmlLayoutRun& run : ARuns) {
            if (run.IsEditorPlaceholder || run.Kind == mlrFormControl
                || (run.Kind == mlrImage && !DoubleIsBlank(run.Object().ImageUrl))
                || (run.Kind == mlrText && DoubleHasMeaningfulText(run.Text)))
                return true;
        }
        return false;
    }
    float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override
    {
        ++MeasureCalls;
        size_t bytes = 0;
        for (const THtmlLayoutRun& run : ACell.Runs)
            bytes += run.Text.size();
        const double lines = std::max(1.0, std::ceil(bytes * 8.0 / std::max(1.0f, AWidth)));
        return static_cast<float>(lines * LineHeight);
    }
    THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText) override
    {
        THtmlLayoutRun run;
        run.Text = AText;
        run.FontSize = ACell.FontSize;
        return run;
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::string& AHtml) override
    {
        return "<div>" + AHtml + "</div>";
    }
    float MeasureNestedHtmlLayoutHeight(const std::string&, float) override { return NestedHeight; }

    bool PreferStructured = false;

private:
    std::mutex FLock;
    std::map<std::string, float> FCache;
};

class TFixedIntrinsicContext : public IHtmlTableIntrinsicContext {
public:
    float NestedMin = 0;
    float NestedPreferred = 0;
    bool CompactAction = false;
    bool CompactLink = false;
    bool Complex = true;

    void ResolveInlineImageDimensions(const std::string&, float AWidthHint, float AHeightHint, float& AResolvedWidth,
        float& AResolvedHeight) override
    {
        AResolvedWidth = AWidthHint;
        AResolvedHeight = AHeightHint;
    }
    float MeasureLongestTokenWidth(const std::string& AText, float, THtmlFontStyles, const std::string&, float) override
    {
        size_t longest = 0;
        size_t current = 0;
        for (char c : AText) {
            current = static_cast<unsigned char>(c) <= ' ' ? 0 : current + 1;
            longest = std::max(longest, current);
        }
        return 8.0f * static_cast<float>(longest);
    }
    float MeasureTextWidth(const std::string& AText, float, THtmlFontStyles, const std::string&, float) override
    {
        return 8.0f * static_cast<float>(AText.size());
    }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return ACell.NestedHtml; }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const std::string&) override { return false; }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::string& AHtml) override { return AHtml; }
    std::string PrepareNestedHtmlWithEmbeddedStyles(const std::string& AHtml) override { return AHtml; }
    void ExtractNestedHtmlIntrinsicWidths(const std::string&, float& AMinWidth, float& APreferredWidth) override
    {
        AMinWidth = NestedMin;
        APreferredWidth = NestedPreferred;
    }
    bool HtmlHasComplexIntrinsicLayoutStructure(const std::string&) override { return Complex; }
    void ExtractIntrinsicInlineHtmlMetrics(const std::string&, std::string& AText, float& AMinWidth,
        float& APreferredWidth) override
    {
        AText.clear();
        AMinWidth = 0;
        APreferredWidth = 0;
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override { return DoubleHasMeaningfulText(AText); }
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return CompactLink; }
    bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const std::string&) override { return false; }
    bool IsCompactActionCell(const THtmlLayoutCell&) override { return CompactAction; }
};

}
