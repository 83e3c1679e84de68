/*
 * Paints text on a canvas and works out where each piece goes. A token enters through
 * DrawLayoutTokenText, which fits the rectangle to the measured text height, then passes the whole
 * text to DrawStyledText or moves a pen over the shaping runs, from the right edge for a
 * right-to-left token. DrawStyledText tries emoji first, then letter-spaced clusters, then one
 * plain fill. Measuring shares one cache per thread, and the canvas holds the font and colour,
 * which must be set before a fill. Separately, table cell runs become tokens, and neighbouring
 * tokens that agree in style, source and place are merged.
 */
#include "HtmlViewer/Text/TextPainting.h"

#include "HtmlViewer/Text/EmojiAssets.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/Paragraphs.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace HtmlViewer {

namespace {

// Canvas text is leading for left-to-right and trailing for right-to-left text.
THtmlCanvasTextAlign TextAlignFor(THtmlTextDirectionKind direction)
{
    // Every direction other than mtdRtl, mtdAuto included, gives leading alignment.
    return direction == mtdRtl ? hctaTrailing : hctaLeading;
}

// Takes neither a font nor a colour: the fill uses what SetFont and SetFillColor last put on the
// canvas, so callers set both first.
void FillCanvasText(IHtmlCanvas& canvas, const TRectF& rect, std::string_view text, THtmlTextDirectionKind direction)
{
    canvas.FillText(rect, text, TextAlignFor(direction), hctaLeading, direction, 1);
}

// The horizontal span of the pieces drawn, for the strike line.
struct TSpan {
    float Left = 0;
    float Right = 0;
    bool Any = false;
    void Add(float left, float right)
    {
        // The first piece replaces the zeros instead of being compared with them. Pieces at 50 to
        // 60 and 60 to 80 give 50 to 80; without Any the left end would stay at 0.
        Left = Any ? std::min(Left, left) : left;
        Right = Any ? std::max(Right, right) : right;
        Any = true;
    }
};

}

bool IsBlankName(std::string_view AText)
{
    return AText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The pointer leads to an object that belongs to the calling thread. It needs no lock, but it must
// not be handed to another thread or kept after this one ends.
IHtmlTextMeasureCache* PaintingMeasureCache()
{
    class TCache final : public IHtmlTextMeasureCache {
    public:
        // AValue is written only on a hit; on a miss the caller's variable keeps what it held.
        bool TryGetValue(const std::string& AKey, float& AValue) override
        {
            const auto it = FValues.find(AKey);
            if (it == FValues.end())
                return false;
            AValue = it->second;
            return true;
        }
        void StoreValue(const std::string& AKey, float AValue) override
        {
            // A full map is dropped as a whole, so no record of age or use is needed to choose
            // what goes. Texts painted after that are measured again.
            if (FValues.size() >= 16384)
                FValues.clear();
            // emplace leaves an existing entry alone, so the first value stored under a key stands
            // until the map is emptied.
            FValues.emplace(AKey, AValue);
        }

    private:
        std::unordered_map<std::string, float> FValues;
    };
    thread_local TCache cache;
    return &cache;
}

// The line lies at 55% of the height, a little below the middle: a rectangle with top 100 and
// height 20 gets it at 111. Its thickness grows with the font but never falls under 1, so size 28
// gives 2 and size 10 gives 1. An empty or inverted rectangle draws nothing.
void DrawStrikeThroughLine(IHtmlCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AFontSize)
{
    if (ARect.Width() <= 0 || ARect.Height() <= 0)
        return;
    ACanvas.SaveState();
    const float y = ARect.Top + 0.55f * ARect.Height();
    ACanvas.DrawLine(TPointF { ARect.Left, y }, TPointF { ARect.Right, y }, AColor, std::max(1.0f, AFontSize / 14),
        false, 1);
    ACanvas.RestoreState();
}

bool DrawTextWithEmoji(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
    THtmlTextDirectionKind ADirection)
{
    const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(AText);
    // Without an emoji the function leaves before it touches the canvas, so a caller can go on
    // with its own drawing under the font and colour it has set.
    if (std::none_of(runs.begin(), runs.end(), [](const TEmojiTextRun& run) { return run.Kind == etrEmoji; }))
        return false;
    ACanvas.SetFont(CanvasFontSize(AFontSize), AStyles, IsBlankName(AFontFamily) ? std::string() : CanvasFontFamily(AFontFamily));
    ACanvas.SetFillColor(AColor);
    const float emoji = EmojiGlyphSize(AFontSize);
    // The picture is a square that must fit the height of the rectangle, so a low line shrinks it.
    // With a glyph size of 18 and a height of 14 the side is 14; the lower bound of 1 keeps it
    // from vanishing.
    const float side = std::min(std::max(1.0f, emoji), std::max(1.0f, ARect.Height()));
    const float top = ARect.Top + std::max(0.0f, (ARect.Height() - side) / 2);
    const bool rtl = ADirection == mtdRtl;
    float pen = rtl ? ARect.Right : ARect.Left;
    for (size_t n = 0; n < runs.size(); ++n) {
        const TEmojiTextRun& run = runs[rtl ? runs.size() - 1 - n : n];
        // An emoji run takes the fixed glyph size as its width, while text between emoji is
        // measured with its letter spacing.
        const float w = run.Kind == etrEmoji
            ? emoji
            : MeasureTextWidth(PaintingMeasureCache(), run.Text, AFontSize, AStyles, AFontFamily, ALetterSpacing);
        const TRectF slot = rtl ? TRectF { pen - w, ARect.Top, pen, ARect.Bottom }
                                : TRectF { pen, ARect.Top, pen + w, ARect.Bottom };
        bool drawn = false;
        if (run.Kind == etrEmoji) {
            // Centres a shrunken picture in its slot. The slot keeps the full glyph width, so 18
            // wide with a side of 14 leaves 2 on each side and the text after it does not move.
            const float inset = std::max(0.0f, (w - side) / 2);
            drawn = DrawEmojiAsset(&ACanvas, run.Text, TRectF { slot.Left + inset, top, slot.Right - inset, top + side }, 1);
        }
        // Text runs come here, and so do emoji whose picture could not be drawn; those are filled
        // as characters in the same slot, so the layout is the same either way.
        if (!drawn)
            FillCanvasText(ACanvas, slot, run.Text, ADirection);
        pen += rtl ? -(w + ALetterSpacing) : w + ALetterSpacing;
        // Once the pen has reached the far edge, each further slot would begin outside the
        // rectangle, so the remaining runs are skipped.
        if (rtl ? pen <= ARect.Left : pen >= ARect.Right)
            break;
    }
    return true;
}

void DrawStyledText(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
    bool AStrikeThrough, THtmlTextDirectionKind ADirection)
{
    // The family is resolved against the text itself, and this result, not AFontFamily, is used
    // for both measuring and drawing below, so the widths belong to the font on the canvas.
    const std::string family = IsBlankName(AFontFamily) ? std::string() : ResolveCanvasFontFamily(AFontFamily, AText);
    ACanvas.SetFont(CanvasFontSize(AFontSize), AStyles, family);
    ACanvas.SetFillColor(AColor);
    if (DrawTextWithEmoji(ACanvas, ARect, AText, AFontSize, AStyles, family, ALetterSpacing, AColor, ADirection)) {
        if (AStrikeThrough)
            DrawStrikeThroughLine(ACanvas, ARect, AColor, AFontSize);
        return;
    }
    // A single cluster has no neighbour to be spaced from, so it takes the plain fill at the end.
    if (ALetterSpacing != 0 && CountGraphemeClusters(AText) > 1) {
        const std::vector<std::string_view> clusters = SplitGraphemeClusters(AText);
        const std::vector<float> advances
            = MeasureGraphemeAdvances(PaintingMeasureCache(), AText, AFontSize, AStyles, family, ALetterSpacing, ADirection);
        // The loop below pairs clusters and advances by index, so the two lists must be equally
        // long. Otherwise nothing is drawn, the strike line included.
        if (advances.empty() || advances.size() != clusters.size())
            return;
        TSpan span;
        const bool rtl = ADirection == mtdRtl;
        float pen = rtl ? ARect.Right : ARect.Left;
        // A right-to-left text starts at the right edge with its first cluster: the
        // clusters are placed in reading order, right to left.
        for (size_t i = 0; i < clusters.size(); ++i) {
            // The advances are running totals from the start of the text, so a cluster's own width
            // is the difference from the one before. Totals of 10, 18 and 30 give widths of 10, 8
            // and 12.
            const float advance = advances[i] - (i == 0 ? 0.0f : advances[i - 1]);
            // Each piece is 2 px wider than its advance, on the side the text runs towards, to
            // leave room for the glyph. The pen moves by the advance alone, so this slack does not
            // add to the spacing.
            const TRectF piece = rtl ? TRectF { pen - advance - 2, ARect.Top, pen, ARect.Bottom }
                                     : TRectF { pen, ARect.Top, pen + advance + 2, ARect.Bottom };
            FillCanvasText(ACanvas, piece, clusters[i], ADirection);
            span.Add(piece.Left, piece.Right);
            pen += rtl ? -advance : advance;
            if (rtl ? ARect.Left >= pen : pen >= ARect.Right)
                break;
        }
        // The line covers the pieces really drawn, not ARect, which may be much wider than the
        // text or may have ended the loop early.
        if (AStrikeThrough && span.Any)
            DrawStrikeThroughLine(ACanvas, TRectF { span.Left, ARect.Top, span.Right, ARect.Bottom }, AColor, AFontSize);
        return;
    }
    FillCanvasText(ACanvas, ARect, AText, ADirection);
    if (AStrikeThrough)
        DrawStrikeThroughLine(ACanvas, ARect, AColor, AFontSize);
}

TRectF ComputeTokenTextBounds(const THtmlTextLayoutToken& AToken) { return ComputeTokenTextBounds(AToken, AToken.Rect); }

// Gives the rectangle to paint in: ARect with its height fitted to the measured text, and widened
// for italics. Tokens that are not text, or have no text, font size or height, get ARect back
// unchanged.
TRectF ComputeTokenTextBounds(const THtmlTextLayoutToken& AToken, const TRectF& ARect)
{
    TRectF rect = ARect;
    if (AToken.Kind != mlrText || AToken.Text.empty() || AToken.FontSize <= 0 || rect.Height() <= 0)
        return rect;
    // Measured on each cluster once: a long token wrapped at the measuring width would be
    // many lines high and move the painted text up by half of that.
    const std::string probe = DistinctGraphemeClusters(AToken.Text);
    const float h = MeasureTextHeight(PaintingMeasureCache(), probe, 10000, AToken.FontSize, AToken.FontStyles,
        ResolveCanvasFontFamily(AToken.FontFamily, probe));
    // Half of the difference goes to each edge, so the centre stays where it was. A height of 20
    // for text 16 high moves both edges in by 2; text 24 high moves both out by 2. Differences up
    // to 0.05 are left as rounding noise.
    const float difference = rect.Height() - h;
    if (difference > 0.05f || difference < -0.05f) {
        rect.Top += difference / 2;
        rect.Bottom -= difference / 2;
    }
    // Slanted glyphs lean past their advance, so the box grows on the side where the text ends:
    // left for right-to-left, right otherwise. Size 20 adds 3.6; size 10 adds the minimum of 2.
    if ((AToken.FontStyles & hfsItalic) != 0) {
        const float widen = std::max(2.0f, AToken.FontSize * 0.18f);
        if (AToken.TextDirection == mtdRtl)
            rect.Left -= widen;
        else
            rect.Right += widen;
    }
    return rect;
}

// Returns indexes into ARuns from left to right on the screen. With a right-to-left base, runs of
// direction R, L, L, R get levels 1, 2, 2, 1. Level 2 turns 0 1 2 3 into 0 2 1 3, and level 1 then
// reverses everything to 3 1 2 0.
std::vector<int> ShapingRunVisualOrder(const std::vector<THtmlTextShapingRun>& ARuns,
    THtmlTextDirectionKind ABaseDirection)
{
    std::vector<int> order(ARuns.size());
    for (size_t i = 0; i < ARuns.size(); ++i)
        order[i] = static_cast<int>(i);
    if (ARuns.empty())
        return order;
    // An automatic base takes the direction of the first run, or left-to-right if that run is
    // automatic too. Runs with no direction of their own then follow this base.
    THtmlTextDirectionKind base = ABaseDirection;
    if (base == mtdAuto)
        base = ARuns[0].TextDirection == mtdAuto ? mtdLtr : ARuns[0].TextDirection;
    std::vector<int> levels(ARuns.size());
    int highest = 0;
    // Starts above every level used here. When no run has an odd level the reversing loop
    // therefore does not run at all, and the runs keep their logical order.
    int lowestOdd = 1000;
    for (size_t i = 0; i < ARuns.size(); ++i) {
        THtmlTextDirectionKind direction = ARuns[i].TextDirection;
        if (direction == mtdAuto)
            direction = base;
        // Left-to-right text inside a right-to-left base needs level 2, not 0, so that it is
        // reversed twice and its runs end up in reading order again.
        if (base == mtdRtl)
            levels[i] = direction == mtdLtr ? 2 : 1;
        else
            levels[i] = direction == mtdRtl ? 1 : 0;
        highest = std::max(highest, levels[i]);
        if (levels[i] % 2 == 1)
            lowestOdd = std::min(lowestOdd, levels[i]);
    }
    // UAX #9 L2: from the highest level to the lowest odd level, reverse every maximal
    // sequence at that level or above.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        size_t i = 0;
        while (i < order.size()) {
            if (levels[static_cast<size_t>(order[i])] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && levels[static_cast<size_t>(order[j])] >= level)
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

void DrawLayoutTokenText(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken)
{
    DrawLayoutTokenText(ACanvas, AToken, AToken.Rect);
}

void DrawLayoutTokenText(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken, const TRectF& ARect)
{
    // Collapsible whitespace and tab stops have no glyphs to draw here, even when they carry text.
    if (AToken.IsCollapsibleWhitespace || AToken.IsTabStop || AToken.Text.empty())
        return;
    const TRectF r = ComputeTokenTextBounds(AToken, ARect);
    std::vector<THtmlTextShapingRun> runs;
    // Splitting into runs is needed only for complex text or several runs. Other tokens leave the
    // list empty and are drawn in one piece, as is a token for which no runs come back.
    if (AToken.NeedsComplexShaping || AToken.ShapingRunCount > 1)
        runs = BuildTextShapingRuns(AToken.Text, AToken.FontFamily, AToken.TextDirection);
    if (runs.empty()) {
        DrawStyledText(ACanvas, r, AToken.Text, AToken.FontSize, AToken.FontStyles, AToken.FontFamily,
            AToken.LetterSpacing, AToken.FontColor, AToken.StrikeThrough, AToken.TextDirection);
        return;
    }
    const bool rtl = AToken.TextDirection == mtdRtl;
    float pen = rtl ? r.Right : r.Left;
    TSpan span;
    // The visual order runs left to right; a right-to-left token is drawn from its right
    // edge, so it takes the runs from the visual end.
    std::vector<int> order = ShapingRunVisualOrder(runs, AToken.TextDirection);
    if (rtl)
        std::reverse(order.begin(), order.end());
    for (int index : order) {
        const THtmlTextShapingRun& run = runs[static_cast<size_t>(index)];
        if (run.Text.empty())
            continue;
        // A family chosen for the run itself wins. Only when it is blank is the token's family
        // resolved, and then against the text of this run, since runs of one token may need
        // different fonts.
        const std::string family = !IsBlankName(run.FontFamily) ? CanvasFontFamily(run.FontFamily)
                                                            : ResolveCanvasFontFamily(AToken.FontFamily, run.Text);
        ACanvas.SetFont(CanvasFontSize(AToken.FontSize), AToken.FontStyles, family);
        ACanvas.SetFillColor(AToken.FontColor);
        // A complex run is filled in one call below, which adds no letter spacing, so its width is
        // measured without any; otherwise the next run would start too far away.
        const float w = MeasureShapedTextWidth(PaintingMeasureCache(), run.Text, AToken.FontSize, AToken.FontStyles, family,
            run.NeedsComplexShaping ? 0.0f : AToken.LetterSpacing, run.TextDirection);
        // 2 px of slack so the last glyph is not clipped.
        const TRectF runRect = rtl ? TRectF { pen - w - 2, r.Top, pen, r.Bottom } : TRectF { pen, r.Top, pen + w + 2, r.Bottom };
        if (FastSameText(run.ScriptTag, "emoji"))
            DrawTextWithEmoji(ACanvas, runRect, run.Text, AToken.FontSize, AToken.FontStyles, family, 0, AToken.FontColor,
                run.TextDirection);
        else if (run.NeedsComplexShaping)
            FillCanvasText(ACanvas, runRect, run.Text, run.TextDirection);
        else
            DrawStyledText(ACanvas, runRect, run.Text, AToken.FontSize, AToken.FontStyles, family, AToken.LetterSpacing,
                AToken.FontColor, false, run.TextDirection);
        span.Add(runRect.Left, runRect.Right);
        // Only the measured width moves the pen, so neighbouring run rectangles overlap by the 2
        // px of slack.
        pen += rtl ? -w : w;
        if (rtl ? pen <= r.Left : pen >= r.Right)
            break;
    }
    if (AToken.StrikeThrough && span.Any)
        DrawStrikeThroughLine(ACanvas, TRectF { span.Left, r.Top, span.Right, r.Bottom }, AToken.FontColor,
            AToken.FontSize);
}

// A result of 0 means that no clipping applies, which is how the caller below reads it.
float GetCellOverflowClipHeight(const THtmlLayoutCell& ACell, float AHeight)
{
    return ACell.OverflowHidden && AHeight > 0 ? AHeight : 0;
}

std::vector<THtmlTextLayoutToken> BuildTableCellParagraphTokens(IHtmlTextLayoutMetrics* AMetrics,
    const THtmlLayoutCell& ACell, const TRectF& ARect, float& AContentHeight)
{
    // Set before the early return, so that a cell without paragraphs reports a height of 0 and not
    // a leftover value.
    AContentHeight = 0;
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(ACell.Runs);
    if (paragraphs.empty())
        return {};
    const float fontSize = ACell.FontSize > 0 ? ACell.FontSize : 13;
    const float clipHeight = GetCellOverflowClipHeight(ACell, ARect.Height());
    const THtmlTextFlowExclusions noFloats;
    // Only a cell that hides its overflow and has a height goes through the call with a clip
    // height. The truncation flag and break token exist to satisfy that call and are not passed
    // on.
    if (clipHeight > 0) {
        bool truncated = false;
        THtmlTextLayoutBreakToken breakToken;
        return LayoutTextParagraphsEx(AMetrics, paragraphs, ARect, fontSize, ACell.FontFamily, ACell.FontColor,
            ACell.Align, 0, noFloats, AContentHeight, truncated, breakToken, ACell.LineHeight, clipHeight, false, 0, 0,
            0, ACell.DocumentMode);
    }
    return LayoutTextParagraphs(AMetrics, paragraphs, ARect, fontSize, ACell.FontFamily, ACell.FontColor, ACell.Align,
        0, noFloats, AContentHeight, ACell.LineHeight, ACell.DocumentMode);
}

// Order matters: APrevious must come before ANext in the source and lie to its left. Tokens merge
// only if everything that shapes or identifies the text agrees, because the merged token keeps
// just one set of these values.
bool CanCoalesceTextTokens(const THtmlTextLayoutToken& APrevious, const THtmlTextLayoutToken& ANext)
{
    const auto near = [](float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; };
    if (APrevious.Kind != mlrText || ANext.Kind != mlrText || APrevious.Text.empty() || ANext.Text.empty())
        return false;
    if (!near(APrevious.FontSize, ANext.FontSize, 0.05f) || APrevious.FontStyles != ANext.FontStyles
        || !FastSameText(APrevious.FontFamily, ANext.FontFamily) || APrevious.FontColor != ANext.FontColor
        || APrevious.StrikeThrough != ANext.StrikeThrough || !near(APrevious.LineHeight, ANext.LineHeight, 0.05f)
        || !near(APrevious.LetterSpacing, ANext.LetterSpacing, 0.05f))
        return false;
    if (APrevious.TextDirection != ANext.TextDirection || APrevious.UnicodeBidiKind != ANext.UnicodeBidiKind
        || APrevious.BidiLevel != ANext.BidiLevel || APrevious.EmbeddingLevelHint != ANext.EmbeddingLevelHint
        || APrevious.BidiContextDepth != ANext.BidiContextDepth || APrevious.PreserveWhitespace != ANext.PreserveWhitespace
        || APrevious.HasBidiControls != ANext.HasBidiControls)
        return false;
    if (!FastSameText(APrevious.PrimaryScript, ANext.PrimaryScript)
        || !FastSameText(APrevious.ShapingFontFamily, ANext.ShapingFontFamily)
        || APrevious.ShapingRunSignature != ANext.ShapingRunSignature
        || APrevious.NeedsComplexShaping != ANext.NeedsComplexShaping)
        return false;
    if (APrevious.IsCollapsibleWhitespace || ANext.IsCollapsibleWhitespace || APrevious.IsTabStop || ANext.IsTabStop)
        return false;
    if (APrevious.SourceNodeId != ANext.SourceNodeId)
        return false;
    // Tokens of the same source node must touch in the source: offset 10 with length 5 needs a
    // next offset of 15. A node id of 0 skips this test, so such tokens are judged by style and
    // place alone.
    if (APrevious.SourceNodeId != 0
        && APrevious.SourceTextOffset + APrevious.SourceTextLength != ANext.SourceTextOffset)
        return false;
    if (!FastSameText(APrevious.LinkHref, ANext.LinkHref))
        return false;
    // Top and bottom must both match within half a pixel, which keeps tokens of different lines
    // apart.
    if (!near(APrevious.Rect.Top, ANext.Rect.Top, 0.5f) || !near(APrevious.Rect.Bottom, ANext.Rect.Bottom, 0.5f))
        return false;
    const float gap = ANext.Rect.Left - APrevious.Rect.Right;
    // Allows half a pixel of overlap and a gap of up to three quarters of the larger font size,
    // but at least 6. Size 16 accepts 12 px; size 6 would give 4.5 and so accepts 6.
    return gap >= -0.5f && gap <= std::max(6.0f, std::max(APrevious.FontSize, ANext.FontSize) * 0.75f);
}

// One pass compares each token with the last result, which may already be a merged one. The input
// must therefore be in reading order, since tokens that are not next to each other in the list are
// never brought together.
std::vector<THtmlTextLayoutToken> CoalesceTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens)
{
    std::vector<THtmlTextLayoutToken> result;
    result.reserve(ATokens.size());
    for (const THtmlTextLayoutToken& token : ATokens) {
        if (result.empty() || !CanCoalesceTextTokens(result.back(), token)) {
            result.push_back(token);
            continue;
        }
        THtmlTextLayoutToken& last = result.back();
        last.Text += token.Text;
        // The grown length lets a third token pass the offset test. Offset 0 with length 3 plus a
        // token of length 4 gives 7, which is where the next one must start. The right edge below
        // serves the gap test in the same way.
        last.SourceTextLength += token.SourceTextLength;
        last.ClusterCount += token.ClusterCount;
        last.ShapingRunCount += token.ShapingRunCount;
        last.Rect.Right = std::max(last.Rect.Right, token.Rect.Right);
        last.Rect.Bottom = std::max(last.Rect.Bottom, token.Rect.Bottom);
        last.HasComplexClusters = last.HasComplexClusters || token.HasComplexClusters;
        last.NeedsComplexShaping = last.NeedsComplexShaping || token.NeedsComplexShaping;
        last.ShapingRunSignature = JoinShapingRunSignatures(last.ShapingRunSignature, token.ShapingRunSignature);
    }
    return result;
}

}
