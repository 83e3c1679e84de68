// Block paragraphs for the line breaker and the measures of nested HTML.

#include "HtmlViewer/Viewport/SceneServices.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// A colour counts as set once its alpha byte is at least 1. A run with 0x00FF0000 therefore falls
// back to the block's colour, and if that is transparent too, to opaque black.
TAlphaColor RunColour(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun)
{
    if (ARun.FontColor >= 0x01000000)
        return ARun.FontColor;
    if (ABlock.FontColor >= 0x01000000)
        return ABlock.FontColor;
    return 0xFF000000;
}

// Works out the font a run is really laid out with. Text fragments and structural breaks both take
// it from here, so an empty line in a heading gets the same size as a filled one.
void ResolveRunFont(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, std::string& AFamily, float& ASize,
    THtmlFontStyles& AStyles)
{
    AFamily = ARun.FontFamily;
    ASize = ARun.FontSize;
    // Heading text never goes below 16, so a run of 13 in a heading becomes 16. Preformatted text
    // gets a fixed family only when its run names none.
    if (ABlock.Kind == mlbHeading)
        ASize = std::max(16.0f, ARun.FontSize);
    else if (ABlock.Kind == mlbPreformatted && Velmora::Core::Trim(AFamily).empty())
        AFamily = "Consolas";
    AStyles = BlockFontStyles(ARun.Bold, ARun.Italic, ARun.Underline);
}

// Adds a piece of a run to the paragraph's fragments, extending the last fragment when nothing
// tells the two apart. AOffset is where the piece starts within the run, in UTF-16 units, while
// AText itself is UTF-8.
void AppendRunToParagraphFragments(std::vector<THtmlParagraphFragment>& AFragments, std::string_view AText,
    const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, int32_t AOffset)
{
    if (AText.empty() || ARun.Kind != mlrText)
        return;
    std::string family;
    float size = 0;
    THtmlFontStyles styles = 0;
    ResolveRunFont(ABlock, ARun, family, size, styles);
    const TAlphaColor colour = RunColour(ABlock, ARun);
    const int32_t length = static_cast<int32_t>(Utf16Length(AText));
    if (!AFragments.empty()) {
        THtmlParagraphFragment& last = AFragments.back();
        // Source ranges must be contiguous, because a merged fragment keeps one start and one
        // length. A fragment at offset 10 with length 5 is continued by a piece whose run offset
        // plus AOffset is 15. Text without a source node has no positions to keep, so it joins
        // freely.
        const bool sameSource = (last.SourceNodeId == 0 && ARun.SourceNodeId == 0)
            || (last.SourceNodeId == ARun.SourceNodeId
                && last.SourceTextOffset + last.SourceTextLength == ARun.SourceTextOffset + AOffset);
        // Tab stops and inline box room stay fragments of their own even when the formatting is
        // equal. Line height and letter spacing are floats and so compare with a tolerance of
        // 0.01. A new run property that affects drawing or breaking must be added to this test, or
        // merging would lose it.
        if (last.Kind == mlrText && !last.IsTabStop && !ARun.IsTabStop && last.IsEditorPlaceholder == ARun.IsEditorPlaceholder
            && !last.Text.empty() && last.FontSize == size && last.FontStyles == styles
            && Velmora::Core::AsciiEqualsIgnoreCase(last.FontFamily, family) && last.FontColor == colour
            && last.BackgroundColor == ARun.BackgroundColor && last.StrikeThrough == ARun.StrikeThrough
            && std::fabs(last.LineHeight - ARun.LineHeight) < 0.01f && std::fabs(last.LetterSpacing - ARun.LetterSpacing) < 0.01f
            && last.NoWrapText == ARun.NoWrapText && last.WordBreakKind == ARun.WordBreakKind
            && last.OverflowWrapKind == ARun.OverflowWrapKind && Velmora::Core::AsciiEqualsIgnoreCase(last.LinkHref, ARun.LinkHref)
            && sameSource && !IsInlineBoxRoom(last.Text, last.LetterSpacing)
            && !IsInlineBoxRoom(AText, ARun.LetterSpacing)) {
            last.Text += AText;
            last.SourceTextLength += length;
            return;
        }
    }
    THtmlParagraphFragment fragment;
    fragment.Kind = mlrText;
    fragment.Text = AText;
    fragment.SourceNodeId = ARun.SourceNodeId;
    fragment.SourceTextOffset = AOffset + ARun.SourceTextOffset;
    // Without a source node there is no range in the document to cover, so the length stays 0.
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? length : 0;
    fragment.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
    fragment.IsTabStop = ARun.IsTabStop;
    fragment.TabIntervalPx = ARun.TabIntervalPx;
    fragment.TabPositionPx = ARun.Object().TabPositionPx;
    fragment.TabAlignment = ARun.Object().TabAlignment;
    fragment.TabLeader = ARun.Object().TabLeader;
    fragment.FontFamily = family;
    fragment.FontSize = size;
    fragment.FontStyles = styles;
    fragment.FontColor = colour;
    fragment.BackgroundColor = ARun.BackgroundColor;
    fragment.StrikeThrough = ARun.StrikeThrough;
    fragment.LineHeight = ARun.LineHeight;
    fragment.LetterSpacing = ARun.LetterSpacing;
    fragment.NoWrapText = ARun.NoWrapText;
    fragment.WordBreakKind = ARun.WordBreakKind;
    fragment.OverflowWrapKind = ARun.OverflowWrapKind;
    fragment.LinkHref = ARun.LinkHref;
    AFragments.push_back(std::move(fragment));
}

// Searches the tree depth first and stops at the first node that would show something. An element
// with no visible text, media or border below it counts as empty.
bool NodeHasMeaningfulContent(const THtmlNode* ANode)
{
    if (!ANode)
        return false;
    if (ANode->Kind == hnText) {
        // Decoding twice also resolves text that was escaped twice: "&amp;nbsp;" becomes "&nbsp;"
        // and then U+00A0. The loop turns that character, two bytes in UTF-8, into a plain space
        // so that Trim can drop it.
        std::string text = DecodeHtmlText(DecodeHtmlText(ANode->Text));
        for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0", at))
            text.replace(at, 2, " ");
        return !Velmora::Core::Trim(text).empty();
    }
    if (ANode->Kind == hnElement) {
        const std::string tag = Velmora::Core::AsciiLowerCase(ANode->TagName);
        // These elements end the search of their subtree, otherwise the text of a style sheet or
        // script would count as visible content.
        if (tag == "style" || tag == "script" || tag == "meta" || tag == "link" || tag == "head")
            return false;
        if (tag == "img" || tag == "picture" || tag == "svg" || tag == "canvas" || tag == "video" || tag == "hr")
            return true;
        // A box drawing a border of its own (a divider) shows even when empty.
        if (Velmora::Core::AsciiLowerCase(ANode->Attr("style")).find("border") != std::string::npos) {
            // Resolving a style costs more than a text search, so it happens only when the inline
            // style mentions a border. The border must then have width, at least one edge and a
            // colour that is not fully transparent.
            const THtmlResolvedStyle style = ResolveElementStyle(ANode, DefaultResolvedStyle(), nullptr);
            if (style.Display != mdHidden && style.BorderWidth > 0 && style.BorderEdges != 0 && (style.BorderColor >> 24) != 0)
                return true;
        }
    }
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (NodeHasMeaningfulContent(ANode->Children[i]))
            return true;
    }
    return false;
}

// Counts plain text matches, not parsed tags, so "<h" finds <h1> as well as <hr>. The scan stops
// at ACap, which bounds the count however long the HTML is.
int32_t CountCapped(const std::string& ALower, const char* ANeedle, int32_t ACap)
{
    int32_t count = 0;
    for (size_t at = ALower.find(ANeedle); at != std::string::npos && count < ACap; at = ALower.find(ANeedle, at + 1))
        ++count;
    return count;
}

}

THtmlBlockParagraphBuilder::THtmlBlockParagraphBuilder(const THtmlLayoutBlock& ABlock)
    : FBlock(&ABlock)
{
}

// Moves to the end of the next paragraph and leaves its fragments in FPending. ABreakRun is the
// run whose line break closed it, or null when the block's end did. The position is kept in the
// members between calls, and the caller must empty FPending before calling again.
bool THtmlBlockParagraphBuilder::Advance(const THtmlLayoutRun*& ABreakRun)
{
    const THtmlLayoutBlock& block = *FBlock;
    ABreakRun = nullptr;
    while (FRun < block.Runs.size()) {
        const THtmlLayoutRun& run = block.Runs[FRun];
        if (!FInRun) {
            // This is set even for an image without a URL or a hidden control, which add no
            // fragment. A block holding just those still yields one empty paragraph at its end.
            if (run.Kind == mlrImage || run.Kind == mlrFormControl || !run.Text.empty())
                FHadContent = true;
            if (run.Kind == mlrImage) {
                if (!Velmora::Core::Trim(run.Object().ImageUrl).empty())
                    AppendImageFragment(FPending, run);
                ++FRun;
                continue;
            }
            if (run.Kind == mlrFormControl) {
                if (run.FormControlKind != hfckNone && run.FormControlKind != hfckHidden)
                    AppendFormControlFragment(FPending, run);
                ++FRun;
                continue;
            }
            // FInRun stays true when a break returns in the middle of a run, so the next call goes
            // on behind that break instead of starting the run again.
            FInRun = true;
            FStart = 0;
            FOffset = 0;
        }
        // FStart counts bytes and FOffset counts UTF-16 units. For "ab\r\ncd" the first call takes
        // "ab" at offset 0 and the second takes "cd" at offset 4, as the break itself counts 2.
        const size_t end = run.Text.find("\r\n", FStart);
        const std::string_view piece = std::string_view(run.Text).substr(
            FStart, end == std::string::npos ? std::string::npos : end - FStart);
        if (!piece.empty()) {
            AppendRunToParagraphFragments(FPending, piece, block, run, FOffset);
            FOffset += static_cast<int32_t>(Utf16Length(piece));
        }
        if (end == std::string::npos) {
            FInRun = false;
            ++FRun;
            continue;
        }
        FOffset += 2;
        FStart = end + 2;
        ++FMade;
        ABreakRun = &run;
        return true;
    }
    // The block's end closes a last paragraph when fragments are left, or when the block
    // had content but no paragraph.
    if (FEnded)
        return false;
    FEnded = true;
    // A text "a\r\n" gives one paragraph: after the break nothing is pending and FMade is already
    // 1, so no empty paragraph follows.
    if (FPending.empty() && !(FHadContent && FMade == 0))
        return false;
    ++FMade;
    return true;
}

bool THtmlBlockParagraphBuilder::Next(std::vector<THtmlParagraph>& AParagraphs)
{
    const THtmlLayoutRun* breakRun = nullptr;
    if (!Advance(breakRun))
        return false;
    if (breakRun == nullptr) {
        AppendTextParagraph(AParagraphs, std::move(FPending), mpbParagraph, 0, 0);
    } else if (breakRun->IsStructuralBreak) {
        // The break's own source node and length go into the paragraph. Its font fields are set
        // again after AssignParagraphBreakStyle, so that they carry the resolved family, size and
        // colour rather than the run's raw ones.
        const THtmlLayoutRun& run = *breakRun;
        AppendTextParagraph(AParagraphs, std::move(FPending), mpbLineBreak, run.SourceNodeId, run.SourceTextLength);
        AssignParagraphBreakStyle(AParagraphs.back(), run);
        std::string family;
        float size = 0;
        THtmlFontStyles styles = 0;
        ResolveRunFont(*FBlock, run, family, size, styles);
        AParagraphs.back().BreakStyle.FontFamily = family;
        AParagraphs.back().BreakStyle.FontSize = size;
        AParagraphs.back().BreakStyle.FontStyles = styles;
        AParagraphs.back().BreakStyle.FontColor = RunColour(*FBlock, run);
    } else {
        AppendTextParagraph(AParagraphs, std::move(FPending), mpbLineBreak, 0, 0);
    }
    return true;
}

// Estimates the next paragraph's tokens without building the paragraph. It steps through the same
// Advance as Next, so both see the same paragraph boundaries.
bool THtmlBlockParagraphBuilder::CountNext(size_t& ATokens)
{
    const THtmlLayoutRun* breakRun = nullptr;
    if (!Advance(breakRun))
        return false;
    // As EstimatedLayoutTokens of the paragraph that Next would make.
    if (breakRun != nullptr && breakRun->IsStructuralBreak && breakRun->SourceNodeId != 0)
        ++ATokens;
    for (const THtmlParagraphFragment& fragment : FPending)
        ATokens += EstimatedLayoutTokens(fragment);
    // Advance appends to FPending, so fragments left here would be counted again with the next
    // paragraph.
    FPending.clear();
    return true;
}

std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock)
{
    std::vector<THtmlParagraph> paragraphs;
    THtmlBlockParagraphBuilder builder(ABlock);
    while (builder.Next(paragraphs)) {
    }
    return paragraphs;
}

// Returns a pointer to the member FChunk, which the next call to Next or Restart changes, or null
// when the block has nothing more.
const std::vector<THtmlParagraph>* THtmlBlockParagraphChunks::Next(bool& AMore)
{
    // A chunk is handed out once the paragraph after it is made (or the block has no
    // more), so that the layout knows which paragraph is the last.
    FChunk.clear();
    if (FHasCarry)
        FChunk.push_back(std::move(FCarry));
    FHasCarry = false;
    // Reads one paragraph beyond the chunk size. With a size of 2 and 5 paragraphs, the calls hand
    // out 2, 2 and 1; the extra one is carried over each time, and AMore is false on the last.
    while (FChunk.size() <= FChunkSize && FBuilder.Next(FChunk)) {
    }
    AMore = FChunk.size() > FChunkSize;
    if (AMore) {
        FCarry = std::move(FChunk.back());
        FChunk.pop_back();
        FHasCarry = true;
    }
    return FChunk.empty() ? nullptr : &FChunk;
}

// Counts with a builder of its own, so the position of the running chunks does not change.
// Paragraphs are counted whole and counting stops once ALimit is reached, so the result can exceed
// the limit or cover just part of the block.
bool THtmlBlockParagraphChunks::CountTokens(size_t ALimit, size_t& ATokens)
{
    THtmlBlockParagraphBuilder counter(FBlock);
    ATokens = 0;
    while (ATokens < ALimit && counter.CountNext(ATokens)) {
    }
    return true;
}

// The carried paragraph has to be dropped as well, or it would come out ahead of the block's first
// one.
void THtmlBlockParagraphChunks::Restart()
{
    FBuilder = THtmlBlockParagraphBuilder(FBlock);
    FChunk.clear();
    FHasCarry = false;
}

bool NestedHtmlHasMeaningfulContent(const std::string& AHtml)
{
    if (Velmora::Core::Trim(AHtml).empty())
        return false;
    // The answer depends on the HTML alone, so the key holds neither width nor viewport. The cache
    // stores floats, hence 1 for content and 0 for none.
    const std::string key = "meaningful-html|" + Md5Hex(AHtml);
    float value = 0;
    if (TryGetMeasureCacheValue(key, value))
        return value > 0;
    const auto root = ParseHtmlTreeLight(AHtml);
    const bool result = NodeHasMeaningfulContent(root.get());
    StoreMeasureCacheValue(key, result ? 1 : 0);
    return result;
}

// Guesses a height from tag counts without parsing. Three <p> and one <img> give n = 4 and 88,
// plus 54 for the image, so 142 at a width of 300.
float EstimateNestedHtmlHeight(const std::string& AHtml, float AWidth)
{
    if (Velmora::Core::Trim(AHtml).empty())
        return 0;
    const std::string lower = Velmora::Core::AsciiLowerCase(AHtml);
    const int32_t tables = CountCapped(lower, "<table", 12);
    const int32_t rows = CountCapped(lower, "<tr", 24);
    const int32_t images = CountCapped(lower, "<img", 12) + CountCapped(lower, "<picture", 6);
    const int32_t n = std::max(2, CountCapped(lower, "<li", 24) + CountCapped(lower, "<p", 24) + CountCapped(lower, "<div", 24)
            + CountCapped(lower, "<h", 12) + tables + images);
    float e = std::max(48.0f, std::min(420.0f, 22.0f * n));
    // Rows set a lower bound of 26 each: a table of 10 rows counts as at least 260, even if the
    // tag count alone gives 48.
    if (tables > 0)
        e = std::max(e, 26.0f * rows);
    if (images > 0)
        e += 54.0f * std::min(images, 3);
    if (NestedHtmlHasExplicitHeight(AHtml))
        e = std::max(e, 120.0f);
    // The estimate is capped at four times the width, but the cap itself never falls below 96, so
    // a very narrow box still gets a usable height.
    return std::min(e, std::max(96.0f, 4 * AWidth));
}

// Gives the height of the built scene, or 0 for blank HTML and for a scene that could not be had.
// During the fast layout pass the result is an estimate, so it can differ from what a later pass
// returns for the same arguments.
float MeasureNestedHtmlHeight(const std::string& AHtml, float AWidth, THtmlViewerViewport* AViewport)
{
    if (Velmora::Core::Trim(AHtml).empty())
        return 0;
    if (AViewport) {
        const THtmlViewerViewportState& state = ViewportState(*AViewport);
        // The fast first layout estimates instead of building every nested scene.
        if (state.FFastLayoutPassActive)
            return EstimateNestedHtmlHeight(AHtml, AWidth);
        // The context must hold the viewport and its embedded styles before the scene is built,
        // since this call may come from outside a running scene build.
        TSceneBuildContextScope scope;
        scope.Context().ActiveViewport = AViewport;
        scope.Context().EmbeddedStylesText = state.FEmbeddedStylesText;
        const THtmlSharedSceneEntry entry = BuildNestedHtmlScene(AHtml, AWidth, AViewport);
        return entry ? entry->Height : 0;
    }
    // Without a viewport argument, the one of the scene build now running is used.
    const THtmlSharedSceneEntry entry = BuildNestedHtmlScene(AHtml, AWidth, CurrentSceneBuildContext().ActiveViewport);
    return entry ? entry->Height : 0;
}

}
