/*
 * Estimates how wide and high blocks come out, mostly from character counts times font-size
 * factors, with real text measurement used just for button labels. ResolveUsedWidth settles a
 * width from declared sizes and the min-content and preferred estimates. EstimateBlockHeight takes
 * such a width, subtracts the horizontal chrome and either adds up estimated lines, lays out flex
 * or grid items, or applies a rule for the block's kind. Heights and lines of blocks stored in the
 * tree are remembered there by index and width; a copy of a block is recognised by its address and
 * computed afresh. Widths are worked out again on each call.
 */
#include "HtmlViewer/Layout/KernelMeasure.h"

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelFlex.h"
#include "HtmlViewer/Layout/KernelGrid.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

    // Tests the low bound first, so ALow wins if the bounds cross, a case in which std::clamp is
    // undefined.
    double Clamp(double AValue, double ALow, double AHigh)
    {
        if (AValue < ALow)
            return ALow;
        if (AValue > AHigh)
            return AHigh;
        return AValue;
    }

    // Counts UTF-16 units, the same unit in which EstimateTextRun adds up a word.
    double Length(std::string_view AText) { return static_cast<double>(Utf16Length(AText)); }

    // Negative spacing counts as 0, so tightly set text does not shrink an estimate.
    double LetterSpacingOf(float ALetterSpacing) { return std::max(0.0, double(ALetterSpacing)); }

    double Chrome(const THtmlLayoutBlock& ABlock)
    {
        return HorizontalChromeOf(ABlock);
    }

    // Works on single bytes: every byte of a multibyte UTF-8 sequence is 0x80 or above, so none is
    // cut apart. A no-break space therefore does not end a word here, although
    // IsEstimateWhiteSpace accepts it.
    bool IsWordSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

    // White space for the line estimate: ASCII blanks and controls of that kind, NEL,
    // the no-break space and the Unicode space, line and paragraph separators.
    bool IsEstimateWhiteSpace(char32_t c)
    {
        switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            // The range stops before U+200B, so a zero-width space counts as a character of the
            // word around it.
            return c >= 0x2000 && c <= 0x200A;
        }
    }

    // AOffset must be below the text's size. The callers' loops depend on it moving forward with
    // each call. A sequence that fails to decode is reported as U+FFFD and so weighs one unit.
    char32_t ReadCodePoint(std::string_view AText, size_t& AOffset)
    {
        unsigned char c = static_cast<unsigned char>(AText[AOffset]);
        if (c < 0x80) {
            ++AOffset;
            return c;
        }
        char32_t cp = 0xFFFD;
        if (!Velmora::Core::NextCodePoint(AText, AOffset, cp))
            cp = 0xFFFD;
        return cp;
    }

    // Code points beyond U+FFFF are surrogate pairs in UTF-16, so most emoji weigh as much as two
    // letters.
    int Utf16UnitsOf(char32_t ACodePoint) { return ACodePoint > 0xFFFF ? 2 : 1; }

    // The state of one line estimate.
    struct TLineEstimate {
        double MaxWidth = 12;
        double BlockLineHeight = 14;
        // Left offset of the first line; FinishLine clears it, so later lines start at 0.
        double Indent = 0;
        double Width = 0;
        // The tallest item on the open line so far, starting from the block's own line height.
        double Height = 1;
        // Collapsed white space seen since the last item. It belongs to the state rather than to a
        // run, so a blank at the end of one run still separates it from the next.
        double PendingSpace = 0;
        // Whether the open line holds something an item could wrap away from.
        bool HasContent = false;
        bool BlockNoWrap = false;
        // Both vectors are the caller's and are pushed together, which keeps them the same length.
        std::vector<float>* Widths = nullptr;
        std::vector<float>* Heights = nullptr;

        void FinishLine(bool AForced)
        {
            // A forced break closes a line even if it is empty, which is how blank lines in
            // preformatted text get their height.
            if (AForced || HasContent || Widths->empty()) {
                // An overlong word is reported as no wider than the line: 300 in a line of 200
                // gives 200. An empty line gets width 1, not 0.
                Widths->push_back(static_cast<float>(std::max(1.0, std::min(MaxWidth, std::max(1.0, Width)))));
                Heights->push_back(static_cast<float>(std::max(1.0, Height)));
            }
            Indent = 0;
            Width = 0;
            // The next line starts at the block's line height, so a run in smaller type cannot
            // make it shorter than that.
            Height = std::max(1.0, BlockLineHeight);
            PendingSpace = 0;
            HasContent = false;
        }

        void AddItem(double AAdvance, double AHeight, bool ARunNoWrap)
        {
            // An indent counts as content. With an indent of 20 and a limit of 100, a first word
            // of 90 would reach 110, so a line of width 20 is closed and the word starts the next
            // line at 0.
            if (!HasContent) {
                Width = Indent;
                HasContent = Indent > 0.01;
            }
            // Without HasContent an item stays where it is, so one wider than the line takes a
            // line of its own instead of leaving an empty one before it. The pending space counts
            // towards the limit: 60 + 4 + 40 exceeds 100, so the line closes at 60 and FinishLine
            // drops the space.
            if (!BlockNoWrap && !ARunNoWrap && HasContent && Width + PendingSpace + AAdvance > MaxWidth)
                FinishLine(false);
            // Collapsible white space counts between items of a line only: at a line start
            // (after a break, or at the start of the text) it is dropped.
            if (PendingSpace > 0) {
                if (HasContent)
                    Width += PendingSpace;
                PendingSpace = 0;
                HasContent = true;
            }
            Width += AAdvance;
            Height = std::max(Height, AHeight);
            HasContent = true;
        }
    };

    // Walks the run once and hands AddItem words, single units or preserved blanks. Every word is
    // a separate item, so a line may also wrap where two runs meet without white space between
    // them.
    void EstimateTextRun(TLineEstimate& AState, const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, double AH,
        double AAdvance, double ASpace)
    {
        // The block's and the run's flags are joined with "or", so a run can switch a behaviour on
        // but cannot switch off what its block has set.
        const bool preserveSpace = ABlock.PreserveWhitespace || ARun.PreserveWhitespace;
        const bool preserveBreaks = ABlock.PreserveLineBreaks || ARun.PreserveLineBreaks;
        const bool breakAnywhere = ARun.WordBreakKind == mwbBreakAll || ABlock.WordBreakKind == mwbBreakAll
            || ARun.OverflowWrapKind == mowAnywhere || ARun.OverflowWrapKind == mowBreakWord
            || ABlock.OverflowWrapKind == mowAnywhere || ABlock.OverflowWrapKind == mowBreakWord;
        std::string_view text = ARun.Text;
        size_t offset = 0;
        while (offset < text.size()) {
            char32_t c = ReadCodePoint(text, offset);
            // Carriage returns are skipped so that CR LF makes one break and not two.
            if (c == U'\r')
                continue;
            // With preserved breaks "a\n\nb" gives three lines, the middle one empty. Without them
            // the newline falls through to the white space case below.
            if (c == U'\n' && preserveBreaks) {
                AState.FinishLine(true);
                continue;
            }
            if (IsEstimateWhiteSpace(c)) {
                // Preserved blanks are items with a width of their own and may wrap; a tab counts
                // as one space. Collapsible ones only raise PendingSpace, and taking the maximum
                // makes any number of them count as one.
                if (preserveSpace)
                    AState.AddItem(ASpace, AH, ARun.NoWrapText);
                else
                    AState.PendingSpace = std::max(AState.PendingSpace, ASpace);
                continue;
            }
            // Each UTF-16 unit becomes an item that can wrap. At font size 14 the advance is about
            // 7.84, so a width of 40 holds five units and twelve units fill three lines.
            if (breakAnywhere) {
                for (int unit = 0; unit < Utf16UnitsOf(c); ++unit)
                    AState.AddItem(AAdvance, AH, ARun.NoWrapText);
                continue;
            }
            // The word up to the next white space or carriage return.
            double units = Utf16UnitsOf(c);
            // Here end moves only past code points that belong to the word. The blank that stops
            // the scan is read again by the outer loop, which must see it to set PendingSpace or
            // break the line.
            size_t end = offset;
            while (end < text.size()) {
                size_t next = end;
                char32_t d = ReadCodePoint(text, next);
                if (d == U'\r' || IsEstimateWhiteSpace(d))
                    break;
                units += Utf16UnitsOf(d);
                end = next;
            }
            offset = end;
            AState.AddItem(std::max(1.0, units * AAdvance), AH, ARun.NoWrapText);
        }
    }

    // Applies width percentage, maximum width in pixels, maximum width in percent and maximum
    // height in that order, each to the result of the one before, and scales the other side along.
    // An 800 by 600 image limited to 100% of a 400 line becomes 400 by 300; a maximum height of
    // 150 then makes it 200 by 150.
    void EstimateImageRun(TLineEstimate& AState, const THtmlLayoutRun& ARun, double AH, double AAdvance)
    {
        double w = ARun.Object().ImageWidth;
        double ih = ARun.Object().ImageHeight;
        const double m = AState.MaxWidth;
        // An image of unknown width still takes up room: two characters or the line height,
        // whichever is more.
        if (w <= 0)
            w = std::max(2 * AAdvance, AH);
        if (ARun.Object().ImageWidthPercent > 0) {
            double target = m * ARun.Object().ImageWidthPercent / 100.0;
            // The height has to be scaled before w is overwritten, since the factor is the new
            // width over the old one. The steps below keep the same order.
            if (ih > 0 && w > 0)
                ih = ih * target / w;
            w = target;
        }
        if (ARun.Object().ImageMaxWidthPx > 0) {
            if (ih > 0 && ARun.Object().ImageMaxWidthPx < w)
                ih = ih * ARun.Object().ImageMaxWidthPx / w;
            w = std::min(w, double(ARun.Object().ImageMaxWidthPx));
        }
        if (ARun.Object().ImageMaxWidthPercent > 0) {
            double limit = m * ARun.Object().ImageMaxWidthPercent / 100.0;
            if (ih > 0 && w > limit)
                ih = ih * limit / w;
            w = std::min(w, limit);
        }
        if (ARun.Object().ImageMaxHeightPx > 0 && ARun.Object().ImageMaxHeightPx < ih) {
            if (ih > 0)
                w = w * ARun.Object().ImageMaxHeightPx / ih;
            ih = ARun.Object().ImageMaxHeightPx;
        }
        AState.AddItem(w, std::max(AH, ih), ARun.NoWrapText);
    }

    // Negative margins count as 0 in both directions, so a control does not take less room than
    // its own size.
    void EstimateFormControlRun(TLineEstimate& AState, const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun,
        double AH)
    {
        double w = std::max(1.0,
            double(ARun.Object().FormControlWidth) + std::max(0.0, double(ARun.Object().FormControlMarginLeft))
                + std::max(0.0, double(ARun.Object().FormControlMarginRight)));
        double base = std::max(AH, double(ABlock.LineHeight));
        // A control lower than the line adds an eighth of the difference: a line of 20 with a
        // control of 12 gives 21. A control of 30 with vertical margins of 2 each gives 34, as the
        // larger value wins.
        double height = std::max(base + std::max(0.0, (base - ARun.Object().FormControlHeight) / 8.0),
            double(ARun.Object().FormControlHeight) + std::max(0.0, double(ARun.Object().FormControlMarginTop))
                + std::max(0.0, double(ARun.Object().FormControlMarginBottom)));
        AState.AddItem(w, height, ARun.NoWrapText);
    }

    // Falls back to 14 when neither the block nor a run has a positive size, so that width factors
    // are not multiplied by 0.
    double MaxRunFontSize(const THtmlLayoutBlock& ABlock)
    {
        double size = ABlock.FontSize;
        for (const THtmlLayoutRun& run : ABlock.Runs)
            size = std::max(size, double(run.FontSize));
        return size <= 0 ? 14.0 : size;
    }

    // Takes the first source that is set: the known width, the height times the aspect ratio (90
    // at 16:9 gives 160), for a preferred width 1.4 times the height, and last AFallback. The
    // result may exceed AAvailable; both callers clamp it.
    double ImageIntrinsicFromMeta(const THtmlLayoutBlock& ABlock, double AFallback, bool APreferred, double AAvailable)
    {
        if (ABlock.MetaWidth > 0)
            return ABlock.MetaWidth;
        double ratio = GetBlockAspectRatio(ABlock);
        if (ratio > 0 && ABlock.MetaHeight > 0)
            return double(ABlock.MetaHeight) * ratio;
        if (APreferred && ABlock.MetaHeight > 0 && AAvailable >= ABlock.MetaHeight)
            return double(ABlock.MetaHeight) * 1.4;
        return AFallback;
    }

    // AIndex must be a block of the tree. The items are placed in a rectangle at the origin, so y
    // plus height is the distance from the content's top.
    float ContainerItemsHeight(THtmlKernelBlockTree& ATree, int32_t AIndex, double AContentWidth, bool AFlex)
    {
        const THtmlRectF rect { 0, 0, static_cast<float>(AContentWidth), 0 };
        double bottom = 0;
        // Raised around the whole loop and lowered again after it. ComputeBlockHeight compares it
        // with MaxKernelMeasureDepth to stop laying out nested containers, so any early exit added
        // to the loop must restore it.
        ++ATree.MeasureDepth;
        for (int32_t child : ATree.Children[AIndex]) {
            float w = 0, h = 0, x = 0, y = 0;
            if (AFlex) {
                int32_t line = 0;
                THtmlRectF lineRect;
                LayoutFlexItem(ATree, AIndex, child, rect, w, h, x, y, line, lineRect);
            } else {
                LayoutGridItem(ATree, AIndex, child, rect, w, h, x, y);
            }
            // Takes the lowest bottom edge rather than a sum, because items can sit side by side:
            // heights 40 and 60 at y 0 give 60, and another of 30 at y 70 makes it 100.
            bottom = std::max(bottom, double(y) + double(h));
        }
        --ATree.MeasureDepth;
        return static_cast<float>(std::max(24.0, bottom));
    }

    // AWidth is the outer width. The switch finds the content height f for the kind; the size
    // constraints then act on f, and vertical padding and borders are added last.
    float ComputeBlockHeight(THtmlKernelBlockTree& ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AWidth)
    {
        const double lh = BlockLineHeight(ABlock);
        // The floor of 8 keeps the content width positive when the chrome is wider than the block.
        const double c = std::max(8.0, double(AWidth) - Chrome(ABlock));
        double f = 0;
        switch (ABlock.Kind) {
        case mlbTableRow: {
            f = std::max(lh * 1.5, 24.0);
            // Cells of a stored block have their weights remembered; a copy counts its own.
            const bool stored = ATree.IsBlock(AIndex) && &ABlock == &ATree.Blocks[AIndex];
            for (size_t k = 0; k < ABlock.Table().CellItems.size(); ++k) {
                const THtmlLayoutCell& cell = ABlock.Table().CellItems[k];
                if (cell.ImageHeight > 0)
                    f = std::max(f, double(cell.ImageHeight) + 8);
                int32_t t = stored ? ATree.CellTextWeight(AIndex, k) : CountCellTextWeight(cell);
                if (t > 0) {
                    // Characters per line at 0.55 of the font size each. A content width of 385 at
                    // size 14 gives 50, so a cell of weight 120 needs three lines. The floors of 4
                    // and 8 keep both divisors away from 0.
                    double perLine = std::max(8.0, c / std::max(4.0, double(ABlock.FontSize) * 0.55));
                    double lines = std::max(1.0, std::ceil(t / perLine));
                    f = std::max(f, lh * lines);
                }
            }
            break;
        }
        case mlbImage: {
            // A known height is used as it is. Otherwise the ratio turns the content width into a
            // height, and without either a placeholder of at least 48 is reserved.
            double ratio = GetBlockAspectRatio(ABlock);
            if (ABlock.MetaHeight > 0)
                f = ABlock.MetaHeight;
            else if (ratio > 0)
                f = std::max(lh * 1.6, c / ratio);
            else
                f = std::max(lh * 1.6, 48.0);
            break;
        }
        case mlbRule:
            f = std::max(1.0, double(ABlock.BorderWidth));
            break;
        case mlbButton:
            // The first height that is set wins. With vertical padding one line is enough, as the
            // padding is added after the switch; without it 1.8 lines, or at least 32, stand for
            // text and surrounding space together.
            if (ABlock.FormControlKind != hfckNone && ABlock.HeightPx > 0)
                f = ABlock.HeightPx;
            else if (ABlock.MetaHeight > 0)
                f = ABlock.MetaHeight;
            else if (ABlock.LineHeight > 0)
                f = ABlock.LineHeight;
            else if (ABlock.PaddingTop > 0 || ABlock.PaddingBottom > 0)
                f = lh;
            else
                f = std::max(lh * 1.8, 32.0);
            // Takes effect when MetaHeight supplied the height, since the last branch above is
            // already higher. A MetaHeight of 10 with a line height of 20 becomes 28.
            if (ABlock.FormControlKind == hfckNone && !Trim(ABlock.MetaText).empty() && ABlock.LineHeight <= 0
                && ABlock.PaddingTop <= 0 && ABlock.PaddingBottom <= 0)
                f = std::max(f, lh * 1.4);
            break;
        case mlbContainer: {
            // At the depth limit a flex or grid container is treated like a plain one, which
            // bounds the recursion through nested containers.
            const bool laysOutItems = ATree.IsBlock(AIndex) && !ATree.Children[AIndex].empty()
                && ATree.MeasureDepth < MaxKernelMeasureDepth;
            if (laysOutItems && ABlock.IsFlexContainer)
                f = ContainerItemsHeight(ATree, AIndex, c, true);
            else if (laysOutItems && ABlock.IsGridContainer)
                f = ContainerItemsHeight(ATree, AIndex, c, false);
            else if (ABlock.HeightPx > 0)
                f = ABlock.HeightPx;
            else if (!Trim(ABlock.NestedHtml).empty())
                f = 0;
            else
                f = std::max(lh * 2, 24.0);
            double ratio = GetBlockAspectRatio(ABlock);
            if (ratio > 0)
                f = std::max(f, c / ratio);
            break;
        }
        default: {
            // Must outlive the loop: for a copy of a block, EstimateBlockLines returns a reference
            // to this object.
            THtmlKernelLines scratch;
            double sum = 0;
            for (float height : EstimateBlockLines(ATree, AIndex, ABlock, static_cast<float>(c), scratch).Heights)
                sum += height;
            f = std::max(lh, sum);
            break;
        }
        }

        if (ABlock.HeightIntrinsicSize.Kind != misNone)
            f = std::max(1.0, f);
        // A declared height acts as a floor here: content of 140 in a block of height 100 stays
        // 140.
        if (ABlock.HeightPx > 0)
            f = std::max(f, double(ABlock.HeightPx));
        if (ABlock.MinHeightIntrinsicSize.Kind != misNone)
            f = std::max(1.0, f);
        if (ABlock.MinHeightPx > 0)
            f = std::max(f, double(ABlock.MinHeightPx));
        if (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0)
            f = std::min(f, double(ABlock.MaxHeightPx));
        // Turns the content height into the outer height: 40 with paddings of 8 and a border of 1
        // gives 58.
        const double border = std::max(0.0, double(ABlock.BorderWidth));
        double result = f + std::max(0.0, double(ABlock.PaddingTop)) + std::max(0.0, double(ABlock.PaddingBottom))
            + 2 * border;
        return static_cast<float>(std::max(result, std::max(1.0, 2.0 * ABlock.BorderWidth)));
    }

}

// The kinds whose text is broken into estimated lines. EstimateBlockLines returns no lines for
// other kinds, and DigestBlockLineInputs gives them 0, so they stay out of the line memo.
bool IsTextFlowBlock(const THtmlLayoutBlock& ABlock)
{
    switch (ABlock.Kind) {
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem:
        return true;
    default:
        return false;
    }
}

// Pixel and percentage values of 0 or less mean "not set".
bool HasExplicitWidthConstraint(const THtmlLayoutBlock& ABlock)
{
    return ABlock.WidthIntrinsicSize.Kind != misNone || ABlock.MinWidthIntrinsicSize.Kind != misNone
        || ABlock.MaxWidthIntrinsicSize.Kind != misNone || ABlock.WidthPx > 0 || ABlock.WidthPercent > 0
        || ABlock.MinWidthPx > 0 || ABlock.MinWidthPercent > 0 || ABlock.MaxWidthPx > 0 || ABlock.MaxWidthPercent > 0;
}

// A minimum height does not count, nor does an intrinsic height keyword.
bool HasExplicitHeightConstraint(const THtmlLayoutBlock& ABlock)
{
    return ABlock.HeightPx > 0 || (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0);
}

// Returns width over height, or 0 for no usable ratio, so callers must test for a positive value
// before dividing by it. The threshold rejects zero and near-zero sides.
float GetBlockAspectRatio(const THtmlLayoutBlock& ABlock)
{
    if (ABlock.HasAspectRatio && ABlock.AspectRatioWidth > 0.001f && ABlock.AspectRatioHeight > 0.001f)
        return static_cast<float>(double(ABlock.AspectRatioWidth) / double(ABlock.AspectRatioHeight));
    return 0;
}

// Without a declared line height a font size of 16 gives 20.48, and one of 10 gives 14 through the
// floor.
float BlockLineHeight(const THtmlLayoutBlock& ABlock)
{
    if (ABlock.LineHeight > 0)
        return ABlock.LineHeight;
    return static_cast<float>(std::max(14.0, double(ABlock.FontSize) * 1.28));
}

// MetaUrl stands in only if MetaText is blank. Text in Runs is not included; callers handle runs
// themselves.
std::string CollectBlockPlainText(const THtmlLayoutBlock& ABlock)
{
    std::string text(Trim(ABlock.MetaText));
    if (text.empty())
        text = std::string(Trim(ABlock.MetaUrl));
    auto append = [&](std::string_view APart) {
        std::string_view part = Trim(APart);
        if (part.empty())
            return;
        if (!text.empty())
            text += ' ';
        text += part;
    };
    for (const std::string& cell : ABlock.Table().Cells)
        append(cell);
    for (const THtmlLayoutCell& cell : ABlock.Table().CellItems)
        append(cell.Text);
    return text;
}

int32_t FindLongestWordLength(std::string_view AText)
{
    int32_t longest = 0;
    size_t start = 0;
    // Runs one step past the end so that the last word is closed as well; the size test comes
    // first to keep AText[i] in range. Blank text yields 0, which callers use to try another
    // source.
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i == AText.size() || IsWordSeparator(AText[i])) {
            if (i > start)
                longest = std::max(longest, static_cast<int32_t>(Utf16Length(AText.substr(start, i - start))));
            start = i + 1;
        }
    }
    return longest;
}

// An image or form control adds 4 to the weight of its text; EstimatePreferredWidth subtracts that
// allowance again for controls. The sum is kept in 64 bits and capped, so huge texts do not
// overflow.
int32_t CountRunTextWeight(const std::vector<THtmlLayoutRun>& ARuns)
{
    int64_t weight = 0;
    for (const THtmlLayoutRun& run : ARuns) {
        weight += static_cast<int64_t>(Utf16Length(Trim(run.Text)));
        if (run.Kind == mlrImage || run.Kind == mlrFormControl)
            weight += 4;
    }
    return static_cast<int32_t>(std::min<int64_t>(weight, INT32_MAX));
}

// Markup counts at a fraction of its length, since much of it can be tags: 20 characters of text
// and 80 of ContentHtml weigh 30.
int32_t CountCellTextWeight(const THtmlLayoutCell& ACell)
{
    int64_t weight = static_cast<int64_t>(Utf16Length(Trim(ACell.Text)))
        + static_cast<int64_t>(Utf16Length(Trim(ACell.ContentHtml)) / 8)
        + static_cast<int64_t>(Utf16Length(Trim(ACell.NestedHtml)) / 10) + CountRunTextWeight(ACell.Runs);
    if (!Trim(ACell.ImageUrl).empty())
        weight += 6;
    return static_cast<int32_t>(std::min<int64_t>(weight, INT32_MAX));
}

int32_t CountBlockTextWeight(const THtmlLayoutBlock& ABlock)
{
    int64_t weight = static_cast<int64_t>(Utf16Length(Trim(ABlock.MetaText)))
        + static_cast<int64_t>(Utf16Length(Trim(ABlock.MetaUrl)))
        + static_cast<int64_t>(Utf16Length(Trim(ABlock.NestedHtml)) / 10) + CountRunTextWeight(ABlock.Runs);
    for (const std::string& cell : ABlock.Table().Cells)
        weight += static_cast<int64_t>(Utf16Length(Trim(cell)));
    for (const THtmlLayoutCell& cell : ABlock.Table().CellItems)
        weight += CountCellTextWeight(cell);
    if (!Trim(ABlock.BackgroundImageUrl).empty() || ABlock.Kind == mlbImage)
        weight += 12;
    return static_cast<int32_t>(std::min<int64_t>(weight, INT32_MAX));
}

// Without a declared line height the larger of the two fonts decides: a run of size 24 in a block
// of 14 gives 30.72.
float ResolveRunLineHeight(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun)
{
    if (ARun.LineHeight > 0)
        return ARun.LineHeight;
    if (ABlock.LineHeight > 0)
        return ABlock.LineHeight;
    return static_cast<float>(std::max(14.0, std::max(double(ABlock.FontSize), double(ARun.FontSize)) * 1.28));
}

float EstimateRunCharAdvance(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun)
{
    double size = ARun.FontSize > 0 ? ARun.FontSize : ABlock.FontSize;
    // A run spacing of nearly 0 reads as unset and takes the block's value.
    double spacing = std::fabs(ARun.LetterSpacing) < 0.01f ? ABlock.LetterSpacing : ARun.LetterSpacing;
    return static_cast<float>(std::max(4.0, size * 0.56 + std::max(0.0, spacing)));
}

// A percentage limit takes precedence over one in pixels; with neither, the available width is the
// limit.
float ResolveFitContentLimit(const THtmlIntrinsicSizeSpec& ASpec, float AAvailable)
{
    if (ASpec.HasPercentLimit && ASpec.LimitPercent > 0)
        return static_cast<float>(std::max(12.0, double(AAvailable) * ASpec.LimitPercent * 0.01));
    if (ASpec.LimitPx > 0)
        return std::max(12.0f, ASpec.LimitPx);
    return std::max(12.0f, AAvailable);
}

float EstimateMinContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable)
{
    const double a = AAvailable;
    const double ls = LetterSpacingOf(ABlock.LetterSpacing);
    double value = 0;
    switch (ABlock.Kind) {
    case mlbTableRow: {
        for (const THtmlLayoutCell& cell : ABlock.Table().CellItems) {
            double c = std::max(0.0, double(cell.MinWidthPx));
            if (cell.ImageWidth > 0)
                c = std::max(c, double(cell.ImageWidth));
            // Each further source is tried only if the one before had no word, so plain text wins
            // over markup.
            int32_t n = FindLongestWordLength(Trim(cell.Text));
            if (n == 0)
                n = FindLongestWordLength(Trim(cell.ContentHtml));
            if (n == 0)
                n = FindLongestWordLength(Trim(cell.NestedHtml));
            if (n > 0)
                c = std::max(c,
                    n * std::max(4.0, double(cell.FontSize) * 0.54 + LetterSpacingOf(cell.LetterSpacing))
                        + cell.PaddingLeft + cell.PaddingRight + HorizontalBorderOf(cell));
            // The widest cell decides, not the sum of the cells.
            value = std::max(value, c);
        }
        // With nothing to measure, the row takes a share of the available width: 600 with three
        // columns gives 200. Clamping the count to at least 1 avoids a division by 0.
        if (value <= 0)
            value = std::max(120.0, a / std::clamp(ABlock.Table().TableColumnCount, 1, 3));
        break;
    }
    case mlbImage:
        value = ImageIntrinsicFromMeta(ABlock, std::min(a, 160.0), false, a);
        break;
    case mlbRule:
        value = a;
        break;
    case mlbButton:
        if (ABlock.FormControlKind != hfckNone) {
            // A form control's label is taken whole rather than by its longest word, as it is not
            // expected to wrap.
            value = Length(Trim(ABlock.MetaText)) * std::max(5.0, ABlock.FontSize * 0.48 + ls)
                + (ABlock.FormControlKind == hfckSelect ? 20 : 16);
        } else {
            value = std::max(4, FindLongestWordLength(Trim(ABlock.MetaText))) * std::max(5.0, ABlock.FontSize * 0.58 + ls)
                + ((ABlock.PaddingLeft > 0 || ABlock.PaddingRight > 0) ? 8 : 24) + Chrome(ABlock);
        }
        break;
    case mlbContainer:
        // The square root makes the width grow slowly with the markup: 400 characters give 20 * 7
        // + 84 = 224.
        if (!Trim(ABlock.NestedHtml).empty())
            value = std::max(72.0, std::min(a, std::sqrt(std::max(1.0, Length(ABlock.NestedHtml))) * 7 + 84));
        else
            value = std::max(56.0, std::min(a, 120.0));
        break;
    default: {
        double c = 0;
        int32_t n = FindLongestWordLength(CollectBlockPlainText(ABlock));
        for (const THtmlLayoutRun& run : ABlock.Runs) {
            if (run.Kind == mlrImage)
                c = std::max(c, double(run.Object().ImageWidth));
            else if (run.Kind == mlrFormControl)
                c = std::max(c,
                    double(run.Object().FormControlWidth) + std::max(0.0, double(run.Object().FormControlMarginLeft))
                        + std::max(0.0, double(run.Object().FormControlMarginRight)));
            else
                n = std::max(n, FindLongestWordLength(Trim(run.Text)));
        }
        for (const THtmlLayoutCell& cell : ABlock.Table().CellItems)
            n = std::max(n, FindLongestWordLength(Trim(cell.Text)));
        for (const std::string& cell : ABlock.Table().Cells)
            n = std::max(n, FindLongestWordLength(Trim(cell)));
        double words = n;
        // A block without words, such as one holding just images, gets a word length from its
        // weight: three image runs weigh 12, whose root rounds up to 4.
        if (n <= 0)
            words = std::max(1.0, std::ceil(std::sqrt(std::max(1.0, double(CountBlockTextWeight(ABlock))))));
        value = std::max(c,
            words * std::max(4.0, ABlock.FontSize * 0.56 + ls) + std::max(0.0, double(ABlock.TextIndent))
                + Chrome(ABlock));
        break;
    }
    }
    // A word wider than the available width is cut to it, so the minimum does not exceed the space
    // unless that is below 12.
    return static_cast<float>(Clamp(value, 12, std::max(12.0, a)));
}

// The width without wrapping, capped at AAvailable. Most character factors are lower than in
// EstimateMinContentWidth, so the result can fall below the minimum for a single long word.
float EstimatePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailable)
{
    const double a = AAvailable;
    const double f = MaxRunFontSize(ABlock);
    const double ls = LetterSpacingOf(ABlock.LetterSpacing);
    double value = 0;
    switch (ABlock.Kind) {
    case mlbTableRow:
        if (ABlock.Table().TableColumnCount > 1)
            value = std::min(a, std::max(120.0, a / std::min(ABlock.Table().TableColumnCount, 3)));
        else
            value = a;
        break;
    case mlbRule:
        value = a;
        break;
    case mlbImage:
        value = ImageIntrinsicFromMeta(ABlock, std::min(a, 160.0), true, a);
        break;
    case mlbButton:
        if (ABlock.FormControlKind != hfckNone) {
            value = Length(Trim(ABlock.MetaText)) * std::max(5.0, f * 0.48 + ls)
                + (ABlock.FormControlKind == hfckSelect ? 20 : 16);
        } else {
            // The label is measured as it will be shown, because uppercase letters are wider than
            // lowercase ones.
            std::string text = ApplyTextTransform(Trim(ABlock.MetaText), ABlock.TextTransform);
            double perCharacter = (ABlock.Bold && ABlock.TextTransform == mttUppercase) ? std::max(5.0, f * 0.62 + ls)
                                                                                          : std::max(5.0, f * 0.48 + ls);
            THtmlFontStyles styles = (ABlock.Bold ? hfsBold : 0) | (ABlock.Italic ? hfsItalic : 0);
            double measured = MeasureTextWidth(nullptr, text, static_cast<float>(f), styles, ABlock.FontFamily,
                ABlock.LetterSpacing);
            // The character estimate is a lower bound for the measured width, so a label that
            // measures 0 still gets room for four characters.
            value = std::max(measured * 1.2, std::max(4.0, Length(text)) * perCharacter) + 2 + Chrome(ABlock);
        }
        break;
    case mlbContainer: {
        double fit = 80;
        if (!Trim(ABlock.NestedHtml).empty())
            fit = std::min(220.0, std::sqrt(std::max(1.0, Length(ABlock.NestedHtml))) * 10) + 96;
        value = std::min(a, std::max(72.0, fit));
        break;
    }
    default: {
        double w = std::max(4.0, f * 0.48 + ls);
        value = std::max(1, CountBlockTextWeight(ABlock)) * w + std::max(0.0, double(ABlock.TextIndent)) + Chrome(ABlock);
        // The weight already holds 4 characters per control, so only the excess is added. With w
        // at 6.72 a control of 100 adds 73.12, and one narrower than 26.88 adds nothing.
        for (const THtmlLayoutRun& run : ABlock.Runs)
            if (run.Kind == mlrFormControl)
                value += std::max(0.0,
                    double(run.Object().FormControlWidth) + std::max(0.0, double(run.Object().FormControlMarginLeft))
                        + std::max(0.0, double(run.Object().FormControlMarginRight)) - 4 * w);
        break;
    }
    }
    return static_cast<float>(Clamp(value, 12, std::max(12.0, a)));
}

float EstimateMaxContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable)
{
    // Taking the larger of the two keeps max-content from falling below min-content, which the
    // differing factors would otherwise allow.
    return std::max(EstimatePreferredWidth(ABlock, std::max(32.0f, AAvailable)), EstimateMinContentWidth(ABlock, AAvailable));
}

float ResolveIntrinsicWidth(const THtmlLayoutBlock& ABlock, float AAvailable, const THtmlIntrinsicSizeSpec& ASpec)
{
    switch (ASpec.Kind) {
    case misMinContent:
        return EstimateMinContentWidth(ABlock, AAvailable);
    case misMaxContent:
        return EstimateMaxContentWidth(ABlock, AAvailable);
    case misFitContent:
        // The limit applies between the two content widths. With a minimum of 80 and a maximum of
        // 500, a limit of 300 gives 300 and a limit of 50 gives 80.
        return std::min(EstimateMaxContentWidth(ABlock, AAvailable),
            std::max(EstimateMinContentWidth(ABlock, AAvailable), ResolveFitContentLimit(ASpec, AAvailable)));
    default:
        return EstimatePreferredWidth(ABlock, AAvailable);
    }
}

float ResolveIntrinsicHeight(float AHeight, const THtmlIntrinsicSizeSpec&)
{
    // AHeight is already the content's height, so the keywords make no difference and the spec is
    // left unnamed.
    return std::max(1.0f, AHeight);
}

// A pixel width goes before a percentage, and that before an intrinsic keyword. A block with none
// of them fills the space, unless it is inline-block or the caller asks for shrink-to-fit.
float ResolveUsedWidth(const THtmlLayoutBlock& ABlock, float AAvailable, TKernelShrinkToFit AShrinkToFit)
{
    const float b = std::max(32.0f, AAvailable);
    double w;
    if (ABlock.WidthPx > 0)
        w = ABlock.WidthPx;
    else if (ABlock.WidthPercent > 0)
        w = double(b) * ABlock.WidthPercent * 0.01;
    else if (ABlock.WidthIntrinsicSize.Kind != misNone)
        w = ResolveIntrinsicWidth(ABlock, b, ABlock.WidthIntrinsicSize);
    else if (AShrinkToFit == kstShrinkToFit || ABlock.IsInlineBlock)
        w = EstimatePreferredWidth(ABlock, b);
    else
        w = b;

    // Of several minimum widths the largest applies; 0 means there is none.
    double m = 0;
    if (ABlock.MinWidthIntrinsicSize.Kind != misNone)
        m = std::max(m, std::max(0.0, double(ResolveIntrinsicWidth(ABlock, b, ABlock.MinWidthIntrinsicSize))));
    if (ABlock.MinWidthPx > 0)
        m = std::max(m, double(ABlock.MinWidthPx));
    if (ABlock.MinWidthPercent > 0)
        m = std::max(m, double(b) * ABlock.MinWidthPercent * 0.01);
    if (m > 0)
        w = std::max(w, m);

    // Starts from the larger of space and width, so a width of 900 in a space of 600 is kept
    // unless a maximum is declared.
    double x = std::max(double(b), w);
    if (ABlock.MaxWidthIntrinsicSize.Kind != misNone)
        x = std::min(x, double(ResolveIntrinsicWidth(ABlock, b, ABlock.MaxWidthIntrinsicSize)));
    if (ABlock.MaxWidthPx > 0)
        x = std::min(x, double(ABlock.MaxWidthPx));
    if (ABlock.MaxWidthPercent > 0)
        x = std::min(x, double(b) * ABlock.MaxWidthPercent * 0.01);
    return static_cast<float>(Clamp(w, 12, std::max(12.0, x)));
}

float EstimateBlockHeight(THtmlKernelBlockTree& ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AWidth)
{
    // Only heights of the stored blocks are remembered: the kernel also measures copies
    // whose paddings it has resolved.
    const bool stored = ATree.IsBlock(AIndex) && &ATree.Blocks[AIndex] == &ABlock;
    float height = 0;
    // The lookup comes before the counter below, which thus counts container heights really
    // computed.
    if (stored && ATree.FindHeight(AIndex, AWidth, height))
        return height;
    const bool container = ABlock.Kind == mlbContainer && (ABlock.IsFlexContainer || ABlock.IsGridContainer);
    if (container)
        KernelCounters::CountContainerHeight();
    height = ComputeBlockHeight(ATree, AIndex, ABlock, AWidth);
    // At the depth limit nested containers are not laid out, so the height is a rough one. Storing
    // it would hand it to later calls at a lower depth.
    if (stored && ATree.MeasureDepth < MaxKernelMeasureDepth)
        ATree.StoreHeight(AIndex, AWidth, height);
    return height;
}

// Clears both vectors first. A text-flow block gets at least one line, even without text.
void EstimateBlockLines(const THtmlLayoutBlock& ABlock, float AMaxWidth, std::vector<float>& ALineWidths,
    std::vector<float>& ALineHeights)
{
    ALineWidths.clear();
    ALineHeights.clear();
    if (!IsTextFlowBlock(ABlock))
        return;
    TLineEstimate state;
    state.MaxWidth = std::max(12.0f, AMaxWidth);
    state.BlockLineHeight = BlockLineHeight(ABlock);
    state.Indent = std::max(0.0, double(ABlock.TextIndent));
    state.Height = std::max(1.0, state.BlockLineHeight);
    state.BlockNoWrap = ABlock.NoWrapText;
    state.Widths = &ALineWidths;
    state.Heights = &ALineHeights;

    THtmlLayoutRun synthetic;
    const std::vector<THtmlLayoutRun>* runs = &ABlock.Runs;
    std::vector<THtmlLayoutRun> single;
    // A block without runs is estimated through one made-up run that carries its collected text
    // and its own settings, so the loop below needs no second path. The vector holding it is
    // declared outside this branch because runs points to it.
    if (ABlock.Runs.empty()) {
        synthetic.Kind = mlrText;
        synthetic.Text = CollectBlockPlainText(ABlock);
        synthetic.FontSize = ABlock.FontSize;
        synthetic.LineHeight = ABlock.LineHeight;
        synthetic.LetterSpacing = ABlock.LetterSpacing;
        synthetic.PreserveWhitespace = ABlock.PreserveWhitespace;
        synthetic.PreserveLineBreaks = ABlock.PreserveLineBreaks;
        synthetic.NoWrapText = ABlock.NoWrapText;
        synthetic.WordBreakKind = ABlock.WordBreakKind;
        synthetic.OverflowWrapKind = ABlock.OverflowWrapKind;
        single.push_back(std::move(synthetic));
        runs = &single;
    }
    for (const THtmlLayoutRun& run : *runs) {
        const double h = ResolveRunLineHeight(ABlock, run);
        const double advance = EstimateRunCharAdvance(ABlock, run);
        // A space is taken as half a character, at least 2: about 3.92 at font size 14.
        const double space = std::max(2.0, advance * 0.5);
        switch (run.Kind) {
        case mlrImage:
            EstimateImageRun(state, run, h, advance);
            break;
        case mlrFormControl:
            EstimateFormControlRun(state, ABlock, run, h);
            break;
        default:
            if (!run.Text.empty())
                EstimateTextRun(state, ABlock, run, h, advance, space);
            break;
        }
    }
    // Closes the line still open. After a trailing preserved newline nothing is open, so "a\n"
    // makes one line and not two; a block without content gets its single line here.
    if (state.HasContent || ALineWidths.empty())
        state.FinishLine(true);
}

// The reference points into the tree for a stored block and to AScratch for a copy, so AScratch
// must live as long as the result is used. For a stored block AScratch may be moved from
// afterwards.
const THtmlKernelLines& EstimateBlockLines(
    THtmlKernelBlockTree& ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AMaxWidth, THtmlKernelLines& AScratch)
{
    // The address is compared, not just the index, since a copy may differ from the block at that
    // index and must neither read nor replace its lines.
    const bool stored = ATree.IsBlock(AIndex) && &ATree.Blocks[AIndex] == &ABlock;
    if (stored)
        if (const THtmlKernelBlockTree::TLines* lines = ATree.FindLines(AIndex, AMaxWidth))
            return *lines;
    EstimateBlockLines(ABlock, AMaxWidth, AScratch.Widths, AScratch.Heights);
    if (!stored)
        return AScratch;
    KernelCounters::CountLineEstimate();
    return ATree.StoreLines(AIndex, AMaxWidth, std::move(AScratch));
}

float EstimateItemBaseline(const THtmlLayoutBlock& ABlock, float AHeight)
{
    // Images and rules stand on the baseline with their bottom edge. Other blocks use 0.8 of a
    // line, 16 for a line height of 20, but no more than their own height.
    if (ABlock.Kind == mlbImage || ABlock.Kind == mlbRule)
        return AHeight;
    return static_cast<float>(std::min(double(AHeight), 0.8 * BlockLineHeight(ABlock)));
}

}
