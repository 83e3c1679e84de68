/*
 * Estimates how narrow a table cell can get and how wide it would like to be, from its text,
 * images, form controls and nested markup. BuildCellIntrinsicFragments measures each piece through
 * the context, AggregateCellIntrinsicFragments takes the widest, and ComputeCellIntrinsicWidths
 * adjusts the pair for presentation cells, buttons and nowrap text. The three functions that
 * return one width add padding and borders and clamp the result. As they all need the same costly
 * measurements, a memo scope on the current thread can keep results per cell, valid for one
 * context and one width at a time.
 */
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

// The innermost live scope of this thread. Being thread-local it needs no lock, and a scope opened
// on one thread is not seen by another.
thread_local THtmlCellIntrinsicMemoScope* CurrentCellIntrinsicMemo = nullptr;
// Counts the real builds on this thread, so the effect of the memo can be observed.
thread_local uint64_t CellIntrinsicFragmentBuilds = 0;

// The memo entry of ACell measured at AAvailableWidth with AContext, emptied when it was
// made for another context or width; nullptr outside a scope of the cell's model.
THtmlCellIntrinsicMemoScope::TEntry* FindCellIntrinsicMemo(
    const IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    if (!CurrentCellIntrinsicMemo)
        return nullptr;
    THtmlCellIntrinsicMemoScope::TEntry* entry = CurrentCellIntrinsicMemo->Find(ACell);
    // An entry holds one context and width, compared exactly. Clearing it whole drops both the raw
    // and the final widths, so numbers measured under different limits never mix.
    if (entry && (entry->Context != &AContext || entry->AvailableWidth != AAvailableWidth)) {
        *entry = {};
        entry->Context = &AContext;
        entry->AvailableWidth = AAvailableWidth;
    }
    return entry;
}

// Allowances and fallbacks in px for one kind of cell. The tables below fill the fields by
// position, so a field added or moved here has to move there as well.
struct TCellConstants {
    float TextMinExtra;
    float TextPreferredExtra;
    float ImageMin;
    float ImagePreferred;
    float NestedMin;
    float NestedPreferred;
    float NestedMinFloor;
    float CompactMinChrome;
    float CompactPreferredChrome;
    float MinClamp;
    float PreferredClamp;
};

constexpr TCellConstants OrdinaryConstants { 12, 16, 48, 120, 96, 180, 80, 12, 16, 36, 48 };
// Presentation cells add nothing to text and have clamps of 0, so they can shrink to their
// content, while ordinary cells keep room to spare.
constexpr TCellConstants PresentationConstants { 0, 0, 24, 72, 40, 72, 40, 4, 6, 0, 0 };

const TCellConstants& ConstantsOf(const THtmlLayoutCell& ACell)
{
    return ACell.TableIsPresentation ? PresentationConstants : OrdinaryConstants;
}

// Only these four ASCII characters separate segments; a no-break space stays part of its word.
bool IsSegmentSpace(char AChar)
{
    return AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == ' ';
}

// Reads a number with a decimal point whatever the locale. Trailing characters are ignored and a
// failure gives 0.
double ParseInvariantNumber(const std::string& AText)
{
    double value = 0;
    auto result = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    return result.ec == std::errc() ? value : 0;
}

bool ImageHasPercentWidth(float AWidthPercent, float AMaxWidthPercent)
{
    return AWidthPercent > 0 || AMaxWidthPercent > 0;
}

}

// True for a cell that holds one image of a px width and nothing else that shows. A run repeating
// the same image is accepted; a form control, another image or meaningful text is not. The width
// functions drop their floor for such a cell, so a spacer 1 px wide can stay 1 px wide.
bool ShowsOnlyPixelWideImage(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell)
{
    if (Trim(ACell.ImageUrl).empty() || !(ACell.ImageWidth > 0)
        || ImageHasPercentWidth(ACell.ImageWidthPercent, ACell.ImageMaxWidthPercent) || !Trim(ACell.ContentHtml).empty()
        || !Trim(ACell.NestedHtml).empty() || AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text))
        return false;
    return std::none_of(ACell.Runs.begin(), ACell.Runs.end(), [&](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrFormControl
            || (ARun.Kind == mlrImage && Trim(ARun.Object().ImageUrl) != Trim(ACell.ImageUrl))
            || AContext.HasMeaningfulWhitespaceNormalizedText(ARun.Text);
    });
}

// Usable when the bounds cross, where std::clamp is undefined, as happens when the available width
// is below the floor. The low bound is tested first: with 48 and 30, a value of 40 gives 48, while
// 60 gives 30.
float ClampLowFirst(float AValue, float ALow, float AHigh)
{
    if (AValue < ALow)
        return ALow;
    if (AValue > AHigh)
        return AHigh;
    return AValue;
}

THtmlFontStyles CellFontStyles(const THtmlLayoutCell& ACell)
{
    THtmlFontStyles styles = 0;
    if (ACell.Bold)
        styles |= hfsBold;
    if (ACell.Italic)
        styles |= hfsItalic;
    if (ACell.Underline)
        styles |= hfsUnderline;
    return styles;
}

// Added last, after any shrinking, so that padding and borders are never scaled along with the
// content.
float CellHorizontalChromeWidth(const THtmlLayoutCell& ACell)
{
    return static_cast<float>(double(ACell.PaddingLeft) + ACell.PaddingRight + HorizontalBorderOf(ACell));
}

// Measures words and stretches of white space one at a time and adds them up: "ab cd" takes three
// measurements. Cuts fall only beside ASCII characters, so a UTF-8 sequence is never split. Empty
// text gives 0.
float MeasureSegmentedTextWidth(IHtmlTableIntrinsicContext& AContext, const std::string& AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing)
{
    double sum = 0;
    size_t start = 0;
    while (start < AText.size()) {
        const bool space = IsSegmentSpace(AText[start]);
        size_t end = start + 1;
        while (end < AText.size() && IsSegmentSpace(AText[end]) == space)
            ++end;
        sum += AContext.MeasureTextWidth(AText.substr(start, end - start), AFontSize, AStyles, AFontFamily, ALetterSpacing);
        start = end;
    }
    return static_cast<float>(sum);
}

// Returns the largest px width among the opening table tags in the markup, nested ones included,
// or 0. A tag with width="600" and a style of width:580px gives 600. A width of 100% gives
// nothing: the look-ahead rejects the percent sign and also the shorter match 10, which is
// followed by a digit.
float ExtractDeclaredTableWidth(const std::string& AHtml)
{
    double largest = 0;
    // A width attribute that is not a percentage, and a px width declaration at the
    // start of the tag text or after a separator: a semicolon, the quote that opens a
    // style attribute or white space.
    const std::string attributePattern = R"((?is)\bwidth\s*=\s*["']?\s*([0-9]+(?:\.[0-9]+)?)(?![0-9.]|\s*%))";
    // Requiring a separator before the name keeps max-width and min-width out, as a hyphen
    // precedes the word there.
    const std::string declarationPattern = R"((?is)(?:^|[;"'\s])width\s*:\s*([0-9]+(?:\.[0-9]+)?)px(?:\s*!important)?)";
    for (const TRegExMatch& table : CachedRegExMatches(AHtml, R"((?is)<table\b[^>]*>)")) {
        for (const std::string* pattern : { &attributePattern, &declarationPattern }) {
            for (const TRegExMatch& match : CachedRegExMatches(table.Value, *pattern)) {
                if (match.Groups.size() > 1 && match.Groups[1].Success)
                    largest = std::max(largest, ParseInvariantNumber(match.Groups[1].Value));
            }
        }
    }
    return static_cast<float>(largest);
}

// Yields one fragment per non-empty paragraph, then one for the cell's image and one for its
// structured markup. The widths leave out the cell's padding and borders. A fragment's preferred
// width may be below its minimum, since only the former is held to the available width; the
// aggregation repairs that.
std::vector<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
    const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    ++CellIntrinsicFragmentBuilds;
    const TCellConstants& k = ConstantsOf(ACell);
    const float A = AAvailableWidth;
    std::vector<THtmlCellIntrinsicFragment> fragments;
    const std::string structured = AContext.GetCellStructuredHtml(ACell);

    // When the context lets the structured markup stand for the whole cell, its text and image are
    // left out and only the last fragment is made.
    if (!AContext.ShouldPreferStructuredCellOnly(ACell, structured)) {
        // Text.
        const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(ACell.Runs);
        // Without paragraphs from the runs, the plain text is measured in the cell's own font and
        // with no letter spacing.
        if (paragraphs.empty()) {
            const std::string text(Trim(ACell.Text));
            if (!text.empty()) {
                const float size = std::max(10.0f, ACell.FontSize);
                const THtmlFontStyles styles = CellFontStyles(ACell);
                THtmlCellIntrinsicFragment fragment;
                fragment.Kind = mcfText;
                fragment.Text = text;
                // Text can break between tokens, so the longest one sets the minimum and the whole
                // line the preferred width.
                fragment.MinWidth = AContext.MeasureLongestTokenWidth(text, size, styles, ACell.FontFamily, 0) + k.TextMinExtra;
                fragment.PreferredWidth
                    = std::min(A, AContext.MeasureTextWidth(text, size, styles, ACell.FontFamily, 0) + k.TextPreferredExtra);
                fragments.push_back(std::move(fragment));
            }
        } else {
            for (const THtmlParagraph& paragraph : paragraphs) {
                std::string text;
                // The minimum follows the widest piece and the preferred width the sum of all
                // pieces. An image of 40 beside text 100 long, whose longest word is 30, gives 40
                // and 140, or 52 and 156 with an ordinary cell's allowances.
                double widest = 0;
                double sum = 0;
                for (const THtmlParagraphFragment& piece : paragraph.Fragments) {
                    if (piece.Kind == mlrFormControl) {
                        // Negative margins count as 0, and a control takes at least 1 px.
                        const double width = std::max(1.0,
                            double(piece.Object().FormControlWidth)
                                + std::max(0.0f, piece.Object().FormControlMarginLeft)
                                + std::max(0.0f, piece.Object().FormControlMarginRight));
                        widest = std::max(widest, width);
                        sum += width;
                    } else if (piece.Kind == mlrImage) {
                        if (ImageHasPercentWidth(
                                piece.Object().ImageWidthPercent, piece.Object().ImageMaxWidthPercent)) {
                            widest = std::max(widest, double(k.ImageMin));
                            sum += k.ImagePreferred;
                        } else {
                            float width = 0;
                            float height = 0;
                            AContext.ResolveInlineImageDimensions(piece.Object().ImageKey, piece.Object().ImageWidth,
                                piece.Object().ImageHeight, width, height);
                            double w = width;
                            // A height limit narrows the image in proportion: 200 x 100 held to a
                            // height of 50 counts as 100 wide.
                            if (piece.Object().ImageMaxHeightPx > 0 && height > piece.Object().ImageMaxHeightPx)
                                w = w * piece.Object().ImageMaxHeightPx / height;
                            widest = std::max(widest, w);
                            sum += w;
                        }
                    } else {
                        text += piece.Text;
                        const float size = std::max(10.0f, piece.FontSize);
                        widest = std::max(widest, double(AContext.MeasureLongestTokenWidth(
                                                      piece.Text, size, piece.FontStyles, piece.FontFamily, piece.LetterSpacing)));
                        sum += MeasureSegmentedTextWidth(
                            AContext, piece.Text, size, piece.FontStyles, piece.FontFamily, piece.LetterSpacing);
                    }
                }
                // A paragraph of only images or controls has no text but still takes up width,
                // hence the second test.
                if (!text.empty() || sum > 0) {
                    THtmlCellIntrinsicFragment fragment;
                    fragment.Kind = mcfText;
                    fragment.Text = std::move(text);
                    fragment.MinWidth = static_cast<float>(widest + k.TextMinExtra);
                    fragment.PreferredWidth = std::min(A, static_cast<float>(sum + k.TextPreferredExtra));
                    fragments.push_back(std::move(fragment));
                }
            }
        }

        // Image.
        if (!Trim(ACell.ImageUrl).empty()) {
            float rw = 0;
            float rh = 0;
            if (!ImageHasPercentWidth(ACell.ImageWidthPercent, ACell.ImageMaxWidthPercent))
                AContext.ResolveInlineImageDimensions(ACell.ImageUrl, ACell.ImageWidth, ACell.ImageHeight, rw, rh);
            THtmlCellIntrinsicFragment fragment;
            fragment.Kind = mcfImage;
            // A 16 x 16 answer is the size of a placeholder, not of the image.
            const bool placeholderSize = std::abs(rw - 16.0f) <= 0.01f && std::abs(rh - 16.0f) <= 0.01f;
            if ((ACell.ImageWidth > 0 && ACell.ImageWidthPercent <= 0) || (rw > 0 && rh > 0 && !placeholderSize)) {
                // The resolved width goes before the declared one. The image cannot shrink by
                // wrapping, so minimum and preferred width are equal.
                const float width = std::min(A, std::max(1.0f, rw > 0 ? rw : ACell.ImageWidth));
                fragment.MinWidth = width;
                fragment.PreferredWidth = width;
            } else {
                const bool shortImage = ACell.ImageHeight > 0 && ACell.ImageHeight <= 24;
                fragment.MinWidth = shortImage ? 24.0f : k.ImageMin;
                fragment.PreferredWidth = std::max(fragment.MinWidth, shortImage ? 40.0f : k.ImagePreferred);
            }
            fragments.push_back(std::move(fragment));
        }
    }

    // Structured markup.
    if (!Trim(structured).empty()) {
        THtmlCellIntrinsicFragment fragment;
        fragment.Kind = mcfNestedHtml;
        fragment.Text = AContext.PrepareNestedHtmlWithEmbeddedStyles(AContext.BuildCellInheritedNestedHtml(ACell, structured));
        float minWidth = 0;
        float preferred = 0;
        AContext.ExtractNestedHtmlIntrinsicWidths(fragment.Text, minWidth, preferred);
        const float declared = ExtractDeclaredTableWidth(structured);
        // A declared table width raises both values but never beyond the available width: 600
        // declared in 400 asks for 400.
        if (declared > 0) {
            minWidth = std::max(minWidth, std::min(A, declared));
            preferred = std::max(preferred, std::min(A, declared));
        }
        // Simple markup is measured as inline text too, and the larger result wins. Complex markup
        // relies on the first measurement alone.
        if (!AContext.HtmlHasComplexIntrinsicLayoutStructure(structured)) {
            std::string text;
            float inlineMin = 0;
            float inlinePreferred = 0;
            AContext.ExtractIntrinsicInlineHtmlMetrics(fragment.Text, text, inlineMin, inlinePreferred);
            if (!text.empty()) {
                minWidth = std::max(minWidth, inlineMin + k.TextMinExtra);
                preferred = std::max(preferred, std::min(A, inlinePreferred + k.TextPreferredExtra));
            }
        }
        if (preferred > 0) {
            fragment.MinWidth = std::min(A, std::max(k.NestedMinFloor, minWidth));
            fragment.PreferredWidth = std::min(A, std::max(fragment.MinWidth, preferred));
        } else {
            fragment.MinWidth = k.NestedMin;
            fragment.PreferredWidth = k.NestedPreferred;
        }
        fragments.push_back(std::move(fragment));
    }
    return fragments;
}

// Takes the maximum and not the sum, as if the fragments stood below one another. An empty list
// gives 0 for both, and the preferred width never ends up below the minimum.
void AggregateCellIntrinsicFragments(const std::vector<THtmlCellIntrinsicFragment>& AFragments, float& AMinWidth,
    float& APreferredWidth)
{
    AMinWidth = 0;
    APreferredWidth = 0;
    for (const THtmlCellIntrinsicFragment& fragment : AFragments) {
        AMinWidth = std::max(AMinWidth, fragment.MinWidth);
        APreferredWidth = std::max(APreferredWidth, fragment.PreferredWidth);
    }
    APreferredWidth = std::max(APreferredWidth, AMinWidth);
}

// Opens a memo with one entry per cell of the model and makes it current, remembering the scope it
// replaces. Entries go by position and changes to a cell's content go unnoticed, so the model must
// stay as it is while the scope lives.
THtmlCellIntrinsicMemoScope::THtmlCellIntrinsicMemoScope(const THtmlTableModel& AModel)
    : FModel(AModel)
    , FEntries(AModel.Cells.size())
    , FPrevious(CurrentCellIntrinsicMemo)
{
    CurrentCellIntrinsicMemo = this;
}

// Scopes have to end in the reverse order of their creation and on the same thread, or the pointer
// would lead to a scope already gone.
THtmlCellIntrinsicMemoScope::~THtmlCellIntrinsicMemoScope() { CurrentCellIntrinsicMemo = FPrevious; }

// Computes the index from the cell's address instead of searching. A copy of a cell is not found,
// and the caller then measures without a memo.
THtmlCellIntrinsicMemoScope::TEntry* THtmlCellIntrinsicMemoScope::Find(const THtmlLayoutCell& ACell)
{
    if (FModel.Cells.size() != FEntries.size() || FEntries.empty())
        return nullptr;
    // A cell of the model lies inside the model's array at the place of a Cell member.
    const auto at = reinterpret_cast<std::uintptr_t>(&ACell);
    const auto first = reinterpret_cast<std::uintptr_t>(&FModel.Cells.front().Cell);
    if (at < first)
        return nullptr;
    const std::uintptr_t index = (at - first) / sizeof(THtmlTableModelCell);
    // The division rounds down, so an address in the middle of an element also yields an index;
    // comparing the addresses rules that out.
    if (index >= FEntries.size() || &FModel.Cells[static_cast<size_t>(index)].Cell != &ACell)
        return nullptr;
    return &FEntries[static_cast<size_t>(index)];
}

uint64_t CellIntrinsicFragmentBuildCount() { return CellIntrinsicFragmentBuilds; }

// Gives the content widths without the cell's padding and borders. The steps build on one another:
// aggregate, shrink the preferred width, add button padding, widen for a compact label, then apply
// nowrap.
void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth, float& AMinWidth, float& APreferredWidth)
{
    THtmlCellIntrinsicMemoScope::TEntry* memo = FindCellIntrinsicMemo(AContext, ACell, AAvailableWidth);
    if (memo && memo->HasWidths) {
        AMinWidth = memo->Min;
        APreferredWidth = memo->Preferred;
        return;
    }
    const TCellConstants& k = ConstantsOf(ACell);
    const std::vector<THtmlCellIntrinsicFragment> fragments = BuildCellIntrinsicFragments(AContext, ACell, AAvailableWidth);
    float m = 0;
    float p = 0;
    AggregateCellIntrinsicFragments(fragments, m, p);
    // Stored before the adjustments below, so that ComputeCellRawPreferredWidth can use the same
    // build.
    if (memo) {
        memo->HasRaw = true;
        memo->RawMin = m;
        memo->RawPreferred = p;
    }
    bool hasText = false;
    bool hasImage = false;
    bool hasNested = false;
    for (const THtmlCellIntrinsicFragment& fragment : fragments) {
        hasText |= fragment.Kind == mcfText;
        hasImage |= fragment.Kind == mcfImage;
        hasNested |= fragment.Kind == mcfNestedHtml;
    }
    const bool explicitlySized = ACell.WidthPx > 0 || ACell.WidthPercent > 0 || ACell.MinWidthPx > 0
        || ACell.MinWidthPercent > 0 || ACell.MaxWidthPx > 0 || ACell.MaxWidthPercent > 0 || ACell.ImageWidth > 0
        || ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;

    // Presentation cells give up part of their preferred width.
    const std::string structured(Trim(AContext.GetCellStructuredHtml(ACell)));
    const bool compactAction = AContext.IsCompactActionCell(ACell);
    const bool compactLink = AContext.HasCompactActionLinkChrome(ACell);
    const bool compact = compactLink || AContext.ShouldPreserveCompactPreferredWidth(ACell, structured);
    // Only the part above the minimum shrinks, so text never falls below its longest word. Compact
    // buttons and links are exempt, as is simple nested markup.
    if (ACell.TableIsPresentation && p > m && !compactAction && !compact
        && (!hasNested || structured.empty() || AContext.HtmlHasComplexIntrinsicLayoutStructure(structured))) {
        // With a minimum of 100 and a preferred width of 200 the result is 180 by default, 190
        // with an image, nested markup or an explicit size, and 172 for several paragraphs of
        // plain text.
        double factor = 0.8;
        if (hasNested || hasImage || explicitlySized)
            factor = 0.9;
        else if (hasText && fragments.size() > 1)
            factor = 0.72;
        p = static_cast<float>(m + (double(p) - m) * factor);
    }

    // A button drawn in the cell holds its label inside its own padding: with an auto
    // width, that padding belongs to the measured width as the label does.
    const float buttonPadding = ACell.HasInlineChrome && ACell.InlineChromeWidthAuto
        ? std::max(0.0f, ACell.InlineChromePaddingLeft) + std::max(0.0f, ACell.InlineChromePaddingRight)
        : 0.0f;
    // Added after the shrinking, so the button's padding counts in full.
    m += buttonPadding;
    p += buttonPadding;

    // Compact buttons keep their one-line label.
    if (compactAction || compactLink) {
        std::string text = AContext.BuildCellPlainText(ACell);
        // Line breaks and tabs become spaces so that the label is measured as a single line.
        for (char& c : text)
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
        text = std::string(Trim(text));
        if (!text.empty()) {
            float size = ACell.FontSize > 0 ? ACell.FontSize : 13.0f;
            std::string family = ACell.FontFamily;
            float spacing = ACell.LetterSpacing;
            THtmlFontStyles styles = CellFontStyles(ACell);
            // The first run with meaningful text decides the font of the whole label; the cell's
            // own values serve only where no such run gives one.
            for (const THtmlLayoutRun& run : ACell.Runs) {
                if (run.Kind != mlrText || !AContext.HasMeaningfulWhitespaceNormalizedText(run.Text))
                    continue;
                if (run.FontSize > 0)
                    size = run.FontSize;
                if (!Trim(run.FontFamily).empty())
                    family = run.FontFamily;
                spacing = run.LetterSpacing;
                styles = static_cast<THtmlFontStyles>((run.Bold ? hfsBold : 0) | (run.Italic ? hfsItalic : 0)
                    | (run.Underline ? hfsUnderline : 0));
                break;
            }
            family = ResolveCanvasFontFamily(family, text);
            const float fontSize = std::max(10.0f, size);
            const float minChrome = buttonPadding > 0 ? buttonPadding : k.CompactMinChrome;
            const float preferredChrome = buttonPadding > 0 ? buttonPadding : k.CompactPreferredChrome;
            m = std::max(m, AContext.MeasureLongestTokenWidth(text, fontSize, styles, family, spacing) + minChrome);
            p = std::max(p, std::min(AAvailableWidth,
                                std::max(m, MeasureSegmentedTextWidth(AContext, text, fontSize, styles, family, spacing)
                                        + preferredChrome)));
        }
    }
    // Text that must not wrap cannot go below its one-line width, so this waits until the
    // preferred width is final.
    if (ACell.NoWrapText)
        m = std::max(m, p);
    AMinWidth = m;
    APreferredWidth = std::max(p, m);
    if (memo) {
        memo->HasWidths = true;
        memo->Min = AMinWidth;
        memo->Preferred = APreferredWidth;
    }
}

// A minimum of 10 with 4 of chrome becomes 36 in an ordinary cell and stays 14 in a presentation
// cell. However long a token is, the result stops at 960.
float ComputeCellIntrinsicMinWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth)
{
    float m = 0;
    float p = 0;
    ComputeCellIntrinsicWidths(AContext, ACell, AAvailableWidth, m, p);
    const float floor = ShowsOnlyPixelWideImage(AContext, ACell) ? 0.0f : ConstantsOf(ACell).MinClamp;
    return ClampLowFirst(m + CellHorizontalChromeWidth(ACell), floor, 960);
}

// The upper bound applies after the chrome is added, so the whole cell is held to the available
// width and not just its content.
float ComputeCellIntrinsicPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth)
{
    float m = 0;
    float p = 0;
    ComputeCellIntrinsicWidths(AContext, ACell, AAvailableWidth, m, p);
    const float floor = ShowsOnlyPixelWideImage(AContext, ACell) ? 0.0f : ConstantsOf(ACell).PreferredClamp;
    return ClampLowFirst(p + CellHorizontalChromeWidth(ACell), floor, AAvailableWidth);
}

// Uses the aggregated width alone, without shrinking, button padding, compact label or nowrap.
// Inside a memo scope it costs no new build once ComputeCellIntrinsicWidths has run for the same
// width. Called first, it saves only the raw pair, and that function still builds the fragments
// itself because it needs their kinds.
float ComputeCellRawPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
    float AAvailableWidth)
{
    float m = 0;
    float p = 0;
    THtmlCellIntrinsicMemoScope::TEntry* memo = FindCellIntrinsicMemo(AContext, ACell, AAvailableWidth);
    if (memo && memo->HasRaw) {
        p = memo->RawPreferred;
    } else {
        AggregateCellIntrinsicFragments(BuildCellIntrinsicFragments(AContext, ACell, AAvailableWidth), m, p);
        if (memo) {
            memo->HasRaw = true;
            memo->RawMin = m;
            memo->RawPreferred = p;
        }
    }
    const float floor = ShowsOnlyPixelWideImage(AContext, ACell) ? 0.0f : ConstantsOf(ACell).PreferredClamp;
    return ClampLowFirst(p + CellHorizontalChromeWidth(ACell), floor, AAvailableWidth);
}

}
