/*
 * Measures how far content can shrink and how wide it wants to be before layout. Two routes lead
 * there: inline HTML is parsed, styled and collected into font segments that are measured word by
 * word, while layout blocks are measured by kind. A container block hands its HTML to the nested
 * measurement, which lays it out and measures the resulting blocks again, so the two call each
 * other recursively. Depth counters in the scene build context and a set of active keys bound that
 * recursion, and finished nested widths go to the measure cache. A width of zero means that
 * nothing was measured, and callers test for it.
 */
#include "HtmlViewer/Viewport/IntrinsicWidths.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/CellHtml.h"
#include "HtmlViewer/Viewport/InheritedStyle.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/TableGroupMetrics.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::Trim;

bool IsBlank(std::string_view AText) { return Trim(AText).empty(); }

template <typename... TArgs>
void LogLine(const char* AFormat, TArgs... AArgs)
{
    // Tested first so that a disabled log costs no formatting; the arguments are still evaluated
    // by the caller.
    if (!IsComponentLogEnabled())
        return;
    char line[512];
    // Text beyond 511 characters is cut off, never written past the buffer.
    std::snprintf(line, sizeof line, AFormat, AArgs...);
    WriteComponentLog(MailHtmlLogChannel, line);
}

// ASCII white space only. The bytes of a UTF-8 no-break space do not match, so such a space stays
// in collected text and does not end a word.
bool IsSeparator(char AChar) { return AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == ' '; }

// Positive widths clamped: the minimum to 48..1200, the preferred width to
// max(80, minimum)..1200.
void ClampIntrinsicWidths(float& AMinimum, float& APreferred)
{
    // Zero stays zero, so "nothing measured" survives the clamp. The minimum has to be clamped
    // first because it becomes the lower bound of the preferred width, and std::clamp needs a
    // lower bound no greater than the upper one. Widths of 30 and 40 become 48 and 80; 1500 and
    // 1600 both become 1200.
    if (AMinimum > 0)
        AMinimum = std::clamp(AMinimum, 48.0f, IntrinsicReferenceWidth);
    if (APreferred > 0)
        APreferred = std::clamp(APreferred, std::max(80.0f, AMinimum), IntrinsicReferenceWidth);
}

// The value of one attribute of a start tag's text ("<img ...>"); empty when absent.
std::string TagAttribute(std::string_view ATag, std::string_view AName)
{
    size_t at = 0;
    while ((at = AsciiFindIgnoreCase(ATag, AName, at)) != std::string_view::npos) {
        // A hit counts as an attribute name only after white space, a quote or a slash, and only
        // when an equals sign follows. Looking for width therefore passes over data-width, where a
        // hyphen stands before the hit.
        const bool startsName = at > 0 && (IsSeparator(ATag[at - 1]) || ATag[at - 1] == '"' || ATag[at - 1] == '\'' || ATag[at - 1] == '/');
        size_t end = at + AName.size();
        while (end < ATag.size() && IsSeparator(ATag[end]))
            ++end;
        if (!startsName || end >= ATag.size() || ATag[end] != '=') {
            // Step past the rejected hit, or the search would find it again forever.
            at += AName.size();
            continue;
        }
        ++end;
        while (end < ATag.size() && IsSeparator(ATag[end]))
            ++end;
        if (end >= ATag.size())
            return {};
        const char quote = ATag[end];
        if (quote == '"' || quote == '\'') {
            const size_t close = ATag.find(quote, end + 1);
            // Without a closing quote the value runs to the end of the tag text.
            return std::string(ATag.substr(end + 1, close == std::string_view::npos ? std::string_view::npos : close - end - 1));
        }
        // An unquoted value ends at white space or at the closing bracket of the tag.
        size_t close = end;
        while (close < ATag.size() && !IsSeparator(ATag[close]) && ATag[close] != '>')
            ++close;
        return std::string(ATag.substr(end, close - end));
    }
    return {};
}

// Flattens a node tree into runs of equally styled text. Text is the concatenation of the
// segments' texts, with each run of white space collapsed to one space and leading space dropped.
// A space between two nodes goes to the front of the later piece: "Hello " followed by bold "big
// world" gives the segments "Hello" and " big world".
struct TInlineCollector {
    std::vector<THtmlInlineIntrinsicTextSegment> Segments;
    std::string Text;
    // Outlives a single Append call, so a space that ends one node and another that starts the
    // next still give one space.
    bool PendingSpace = false;
    // Not owned; the caller keeps the stylesheet alive for the whole walk.
    THtmlCssStylesheet* Sheet = nullptr;

    void Append(const std::string& ARaw, const THtmlResolvedStyle& AStyle)
    {
        // Text with practically no font size adds neither characters nor a pending space.
        if (AStyle.FontSize <= 0.1f)
            return;
        // Decoding twice also resolves entities that were escaped a second time in the source.
        std::string text = DecodeHtmlText(DecodeHtmlText(ARaw));
        for (char& c : text)
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
        text = ApplyInlineTextTransform(text, AStyle.TextTransform);
        std::string piece;
        for (char c : text) {
            // False only while nothing visible has been collected, neither by earlier nodes nor in
            // this piece; white space is dropped until then.
            const bool collected = !Text.empty() || !piece.empty();
            if (IsSeparator(c)) {
                if (collected)
                    PendingSpace = true;
                continue;
            }
            if (PendingSpace && collected)
                piece += ' ';
            PendingSpace = false;
            piece += c;
        }
        // A node of white space only ends here, but it has already left PendingSpace set for the
        // next node.
        if (piece.empty())
            return;
        Text += piece;
        // Sizes between 0.1 and 1 are measured as 1.
        const float size = std::max(1.0f, AStyle.FontSize);
        const THtmlFontStyles styles = BlockFontStyles(AStyle.Bold, AStyle.Italic, AStyle.Underline);
        if (!Segments.empty()) {
            THtmlInlineIntrinsicTextSegment& last = Segments.back();
            // Neighbouring pieces in practically the same font extend the last segment, so they
            // are measured as one string. The tolerance of 0.05 absorbs rounding in the resolved
            // sizes; the segment keeps the values of its first piece.
            if (std::fabs(last.FontSize - size) < 0.05f && last.FontStyles == styles
                && AsciiEqualsIgnoreCase(last.FontFamily, AStyle.FontFamily)
                && std::fabs(last.LetterSpacing - AStyle.LetterSpacing) < 0.05f) {
                last.Text += piece;
                return;
            }
        }
        Segments.push_back({ piece, size, styles, AStyle.FontFamily, AStyle.LetterSpacing });
    }

    // Visits the tree in document order. AStyle is the resolved style of ANode itself: its text
    // children use it directly, and its element children resolve their own style from it.
    void Walk(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        if (AStyle.Display == mdHidden || AStyle.VisibilityHidden)
            return;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->IsText()) {
                Append(child->Text, AStyle);
            } else if (child->IsElement()) {
                const std::string& tag = child->TagName;
                if (tag == "style" || tag == "script" || tag == "head" || tag == "meta" || tag == "link")
                    continue;
                const THtmlResolvedStyle style = ResolveElementStyle(child, AStyle, Sheet);
                if (style.Display == mdHidden || style.VisibilityHidden)
                    continue;
                // A break counts as a space: it ends a word for the minimum width, while the text
                // on both sides still adds up in the preferred width.
                if (tag == "br" || tag == "hr") {
                    if (!Text.empty())
                        PendingSpace = true;
                    continue;
                }
                Walk(child, style);
            } else {
                // Nodes that are neither text nor element carry no style, so their children go on
                // with the current one.
                Walk(child, AStyle);
            }
        }
    }
};

}

float MeasureLongestTokenWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing)
{
    return MeasureViewerMinContentWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

std::string ApplyInlineTextTransform(const std::string& AText, THtmlTextTransformKind AKind)
{
    switch (AKind) {
    case mttUppercase:
        return Velmora::Core::AsciiUpperCase(AText);
    case mttLowercase:
        return Velmora::Core::AsciiLowerCase(AText);
    case mttCapitalize: {
        // Lower-casing first gives "HELLO wORLD" the result "Hello World".
        std::string text = Velmora::Core::AsciiLowerCase(AText);
        bool start = true;
        for (char& c : text) {
            // Besides white space, these characters open a new word: "e-mail (new)" becomes
            // "E-Mail (New)".
            if (IsSeparator(c) || c == '(' || c == '-' || c == '/' || c == '[') {
                start = true;
                continue;
            }
            if (start && c >= 'a' && c <= 'z')
                c = Velmora::Core::AsciiToUpper(c);
            // Any other character uses up the word start, letter or not, so "3rd" stays "3rd".
            start = false;
        }
        return text;
    }
    default:
        return AText;
    }
}

void ResolveInlineImageDimensions(const std::string& AImageUrl, float AWidth, float AHeight, float& AResolvedWidth,
    float& AResolvedHeight)
{
    // A width or height that is not positive counts as unknown. The comparisons are written as !(x
    // > 0) so that NaN counts as unknown too.
    float width = AWidth;
    float height = AHeight;
    TSizeF natural;
    if (!IsBlank(AImageUrl) && TryGetImageNaturalSize(AImageUrl, natural) && natural.Width > 0 && natural.Height > 0) {
        // One known side is completed from the natural proportions: a natural size of 400 x 200
        // with a width of 100 gives a height of 50. Two known sides are kept even when they
        // distort the image.
        if (width > 0 && !(height > 0))
            height = static_cast<float>(double(width) * natural.Height / natural.Width);
        else if (height > 0 && !(width > 0))
            width = static_cast<float>(double(height) * natural.Width / natural.Height);
        else if (!(width > 0) && !(height > 0)) {
            width = natural.Width;
            height = natural.Height;
        }
    }
    // Reached with an unknown side only when no natural size is recorded; a single known side then
    // makes a square.
    if (!(width > 0) && !(height > 0)) {
        width = 16;
        height = 16;
    } else if (!(width > 0)) {
        width = height;
    } else if (!(height > 0)) {
        height = width;
    }
    AResolvedWidth = std::clamp(width, 1.0f, 32768.0f);
    AResolvedHeight = std::clamp(height, 1.0f, 32768.0f);
}

void MeasureNestedHtmlImageWidths(const std::string& AHtml, float& AIntrinsic, float& APercentCap)
{
    AIntrinsic = 0;
    APercentCap = 0;
    size_t at = 0;
    while ((at = AsciiFindIgnoreCase(AHtml, "<img", at)) != std::string::npos) {
        const size_t end = AHtml.find('>', at);
        // An unfinished tag at the end of the HTML extends to the end of the text.
        const std::string_view tag = std::string_view(AHtml).substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at += 4;
        const std::string style = TagAttribute(tag, "style");
        const std::string cssWidth(Trim(GetStyleDeclarationValue(style, "width")));
        const std::string cssMaxWidth(Trim(GetStyleDeclarationValue(style, "max-width")));
        const std::string cssMaxHeight(Trim(GetStyleDeclarationValue(style, "max-height")));
        const std::string widthAttribute(Trim(TagAttribute(tag, "width")));
        const float maxWidth = ParseSimpleCssLength(cssMaxWidth);
        // A percent width has no pixel size of its own here, so its cap is taken from the width
        // attribute and max-width, the smaller one when both are positive. With width 100%, an
        // attribute of 600 and a max-width of 400 the cap is 400; caps of 16 or less are ignored.
        if (!cssWidth.empty() && cssWidth.back() == '%' && ParseSimpleCssLength(cssWidth) > 0) {
            float m = ParseSimpleCssLength(widthAttribute);
            if (maxWidth > 0)
                m = m > 0 ? std::min(m, maxWidth) : maxWidth;
            if (m > 16)
                APercentCap = std::max(APercentCap, m);
        }
        // The image's own size decides only when nothing sets its width. A CSS width of auto
        // overrides the attribute, but a max-width rules the image out in both cases.
        const bool intrinsic = (cssWidth.empty() && widthAttribute.empty() && cssMaxWidth.empty())
            || (AsciiEqualsIgnoreCase(cssWidth, "auto") && cssMaxWidth.empty());
        if (!intrinsic)
            continue;
        // The tag is raw HTML text, so entities in the address are decoded before the lookup by
        // image address.
        const std::string source = DecodeHtmlAttributeValue(TagAttribute(tag, "src"));
        std::string heightText(Trim(GetStyleDeclarationValue(style, "height")));
        if (heightText.empty())
            heightText = TagAttribute(tag, "height");
        float width = 0;
        float height = 0;
        ResolveInlineImageDimensions(source, 0, ParseSimpleCssLength(heightText), width, height);
        const float maxHeight = ParseSimpleCssLength(cssMaxHeight);
        // A max-height shrinks the width in proportion: 400 x 200 with a max-height of 100 becomes
        // 200 x 100.
        if (maxHeight > 0 && maxHeight < height) {
            width = static_cast<float>(double(width) * maxHeight / height);
            height = maxHeight;
        }
        // 16 x 16 is what an image of unknown size resolves to, so it must not count as a measured
        // width. An image that really has this size is left out as well.
        const bool fallback = std::fabs(width - 16) <= 0.01f && std::fabs(height - 16) <= 0.01f;
        if (width > 0 && height > 0 && !fallback)
            AIntrinsic = std::max(AIntrinsic, width);
    }
}

bool HtmlHasComplexIntrinsicLayoutStructure(const std::string& AHtml)
{
    const std::string_view html = Trim(AHtml);
    if (html.empty())
        return false;
    // The div that carries the inherited style is marked by this attribute and is subtracted, so
    // plain text that was merely wrapped does not count as structured.
    const int divs = std::max(0, CountHtmlMarker(html, "<div", 8) - CountHtmlMarker(html, "data-htmlviewer-inherit=", 2));
    if (divs > 0)
        return true;
    for (const char* marker : { "<table", "<tr", "<td", "<p", "<br", "<section", "<article", "<center", "<ul", "<ol",
             "<li", "<img", "<picture", "<svg", "<canvas", "<video", "<hr", "<h1", "<h2", "<h3", "<h4", "<h5", "<h6" })
        if (CountHtmlMarker(html, marker, 1) > 0)
            return true;
    // Long text counts as complex even without any of these tags.
    return Utf16Length(html) >= 768;
}

namespace {
thread_local uint64_t InlineMetricsExtractions = 0;
}

uint64_t IntrinsicInlineMetricsExtractionCount() { return InlineMetricsExtractions; }

void ExtractIntrinsicInlineHtmlMetrics(const std::string& AHtml, std::string& AText, float& AMinimum, float& APreferred)
{
    AText.clear();
    AMinimum = 0;
    APreferred = 0;
    if (IsBlank(AHtml))
        return;
    // Counts real extractions only; blank HTML has returned before this.
    ++InlineMetricsExtractions;
    const std::string& styles = CurrentSceneBuildContext().EmbeddedStylesText;
    // The embedded styles go in front of the fragment, so the fragment's own rules come later in
    // source order. They feed the stylesheet only; the tree below is parsed from the fragment
    // alone.
    const auto sheet = BuildDocumentStylesheet(IsBlank(styles) ? AHtml : styles + AHtml, IntrinsicReferenceWidth);
    const auto root = ParseHtmlTreeLight(AHtml);
    TInlineCollector collector;
    collector.Sheet = sheet.get();
    if (root)
        collector.Walk(root.get(), DefaultResolvedStyle());
    // Carried across segments, because a change of font does not end a word: "Hel" at 20 followed
    // by bold "lo" at 12 is one unbreakable word of 32.
    float word = 0;
    for (const THtmlInlineIntrinsicTextSegment& segment : collector.Segments) {
        APreferred += MeasureViewerTextWidth(
            segment.Text, segment.FontSize, segment.FontStyles, segment.FontFamily, segment.LetterSpacing);
        size_t start = 0;
        while (start <= segment.Text.size()) {
            const size_t space = segment.Text.find(' ', start);
            const size_t end = space == std::string::npos ? segment.Text.size() : space;
            if (end > start)
                word += MeasureViewerTextWidth(segment.Text.substr(start, end - start), segment.FontSize,
                    segment.FontStyles, segment.FontFamily, segment.LetterSpacing);
            if (space == std::string::npos)
                break;
            // Only a space closes the word. A segment that begins with a space therefore closes
            // the word left open by the segment before it.
            AMinimum = std::max(AMinimum, word);
            word = 0;
            start = space + 1;
        }
    }
    // The last word has no space after it and is compared here.
    AMinimum = std::max(AMinimum, word);
    // Pieces measured one by one can add up to slightly more than the whole string, so the
    // preferred width is kept at or above the minimum.
    APreferred = std::max(APreferred, AMinimum);
    AText = std::move(collector.Text);
    if (!AText.empty() && AText.back() == ' ')
        AText.pop_back();
}

namespace {

// The widths of AHtml as the scene of a cell shows it, cached by the HTML; AFlat when that
// scene lies past the nesting limit and shows the plain fallback document of AHtml.
void MeasureNestedHtmlWidths(const std::string& AHtml, bool AFlat, float& AMinimum, float& APreferred)
{
    // Both outputs must be zero on entry, because the measuring paths below only raise them with
    // std::max.
    THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    // The CSS width comes from the build context, then from the active viewport's document width,
    // then from the reference width. It is separate from the layout width, which stays at the
    // reference width.
    float cssWidth = context.CssViewportWidth;
    if (!(cssWidth > 0) && context.ActiveViewport && ViewportDocumentWidth(*context.ActiveViewport) > 0)
        cssWidth = ViewportDocumentWidth(*context.ActiveViewport);
    if (!(cssWidth > 0))
        cssWidth = IntrinsicReferenceWidth;
    const std::string styles = context.EmbeddedStylesText;
    // The key joins digests of the HTML and the styles with the CSS width in tenths (600.5 becomes
    // 6005) and the image generation, so widths measured under an earlier image generation are not
    // found again. The flat suffix separates the two ways of measuring the same HTML.
    const std::string key = Md5Hex(AHtml) + "|style=" + Md5Hex(styles) + "|css=" + RoundedKeyNumber(cssWidth * 10.0)
        + "|img=" + std::to_string(GetCurrentImageGeneration()) + (AFlat ? "|flat" : "");
    const std::string minimumKey = "nested-intrinsic-min-width|" + key;
    const std::string preferredKey = "nested-intrinsic-width|" + key;
    float cachedMinimum = 0;
    float cachedPreferred = 0;
    // Both values have to be present; with only one of them the measurement is done again.
    if (TryGetMeasureCacheValue(minimumKey, cachedMinimum) && TryGetMeasureCacheValue(preferredKey, cachedPreferred)) {
        AMinimum = cachedMinimum;
        APreferred = cachedPreferred;
        return;
    }
    // This HTML is already being measured further up the call stack. The lower clamp limits are
    // returned as placeholders and not cached, so the outer measurement still stores its own
    // result.
    if (IsNestedIntrinsicActive(key)) {
        AMinimum = 48;
        APreferred = 80;
        LogLine("nested-intrinsic reentrant guard hit html=%s", key.substr(0, 12).c_str());
        return;
    }
    // Registers the key and raises the depth for the time of this call. The destructor undoes both
    // on each return and on an exception; otherwise later measurements would run at a wrong depth
    // or hit the guard. Key refers to the local string declared above, which outlives this object.
    struct TActive {
        const std::string& Key;
        THtmlSceneBuildContext& Context;
        TActive(const std::string& AKey, THtmlSceneBuildContext& AContext)
            : Key(AKey)
            , Context(AContext)
        {
            EnterNestedIntrinsic(Key);
            ++Context.NestedIntrinsicDepth;
        }
        ~TActive()
        {
            --Context.NestedIntrinsicDepth;
            LeaveNestedIntrinsic(Key);
        }
    } active(key, context);
    // Read after the guard has raised the depth, so it is the level of this HTML's own scene.
    const int32_t sceneDepth = context.NestedBuildDepth + context.NestedIntrinsicDepth;
    if (AFlat) {
        const std::string fallback = BuildFallbackHtmlDocument(AHtml);
        const THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(fallback, IntrinsicReferenceWidth, cssWidth, styles);
        for (const THtmlLayoutBlock& block : *blocks) {
            float minimum = 0;
            float preferred = 0;
            ComputeBlockIntrinsicWidths(block, minimum, preferred);
            AMinimum = std::max(AMinimum, minimum);
            APreferred = std::max(APreferred, preferred);
        }
        ClampIntrinsicWidths(AMinimum, APreferred);
        StoreMeasureCacheValue(minimumKey, AMinimum);
        StoreMeasureCacheValue(preferredKey, APreferred);
        return;
    }
    // Tables below the nesting limit are measured as the text their scenes show, as the
    // scene build cuts them.
    std::string cut;
    // In this branch sceneDepth is at most the limit, so at least one level of tables stays:
    // exactly one at the limit, two one level above it.
    const bool wasCut = CutTablesNestedDeeperThan(AHtml, MaxNestedSceneDepth + 1 - sceneDepth, cut);
    const THtmlSharedLayoutBlocks blocks
        = BuildHtmlLayoutCached(wasCut ? cut : AHtml, IntrinsicReferenceWidth, cssWidth, styles);
    // Built once for all blocks; rows find the metrics of their table through TableKey.
    const THtmlTableGroupMetricsMap metrics = BuildTableGroupMetricsMap(*blocks, IntrinsicReferenceWidth, true);
    for (size_t i = 0; i < blocks->size(); ++i) {
        const THtmlLayoutBlock& block = (*blocks)[i];
        if (block.Kind == mlbTableRow && !IsBlank(block.TableKey)) {
            const auto found = metrics.find(block.TableKey);
            if (found != metrics.end()) {
                const THtmlTableGroupMetrics& m = found->second;
                LogLine("nested-intrinsic table html=%s key=%s grid=%.2f intrinsic=%.2f soft=%.2f content=%.2f preferred=%.2f",
                    key.substr(0, 12).c_str(), block.TableKey.substr(0, 12).c_str(), m.GridMinWidth,
                    m.IntrinsicPreferredWidth, m.SoftPreferredWidth, m.ContentPreferredWidth, m.PreferredWidth);
                AMinimum = std::max(AMinimum, m.GridMinWidth);
                // PreferredWidth is used only when the other three are all zero or less: 300, 420
                // and 380 give 420, whatever PreferredWidth holds.
                const float widest = std::max({ m.IntrinsicPreferredWidth, m.SoftPreferredWidth, m.ContentPreferredWidth });
                APreferred = std::max(APreferred, widest > 0 ? widest : m.PreferredWidth);
            }
            // The metrics cover the whole table, so its remaining consecutive rows are skipped.
            while (i + 1 < blocks->size() && (*blocks)[i + 1].Kind == mlbTableRow
                && AsciiEqualsIgnoreCase((*blocks)[i + 1].TableKey, block.TableKey))
                ++i;
            continue;
        }
        float minimum = 0;
        float preferred = 0;
        ComputeBlockIntrinsicWidths(block, minimum, preferred);
        AMinimum = std::max(AMinimum, minimum);
        APreferred = std::max(APreferred, preferred);
    }
    float images = 0;
    float percentCap = 0;
    // Scans the full HTML, not the cut one. An image cannot wrap, so its width raises the minimum
    // as well as the preferred width.
    MeasureNestedHtmlImageWidths(AHtml, images, percentCap);
    for (float value : { images, percentCap }) {
        if (value > 0) {
            AMinimum = std::max(AMinimum, value);
            APreferred = std::max(APreferred, value);
        }
    }
    // Clamped before storing, so a cache hit returns the same values as this run.
    ClampIntrinsicWidths(AMinimum, APreferred);
    LogLine("nested-intrinsic result html=%s min=%.2f preferred=%.2f blocks=%d", key.substr(0, 12).c_str(), AMinimum,
        APreferred, static_cast<int>(blocks->size()));
    StoreMeasureCacheValue(minimumKey, AMinimum);
    StoreMeasureCacheValue(preferredKey, APreferred);
}

}

void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinimum, float& APreferred)
{
    // Cleared here because the measurement below accumulates into them; blank HTML leaves both at
    // zero.
    AMinimum = 0;
    APreferred = 0;
    if (IsBlank(AHtml))
        return;
    // The scene of this HTML is built one level below the current build and the
    // measurements that asked for it. Past the nesting limit of scenes it shows the plain
    // fallback document, so its widths are those of that document, and the tables nested
    // deeper are not measured at all (each level measured all of them again, quadratic
    // in the depth of a mail of nested tables).
    const THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    // The 1 stands for the level that the measurement adds only after its guard is entered.
    const bool flat = context.NestedBuildDepth + context.NestedIntrinsicDepth + 1 > MaxNestedSceneDepth;
    MeasureNestedHtmlWidths(AHtml, flat, AMinimum, APreferred);
}

float GetNestedHtmlPreferredWidth(const std::string& AHtml)
{
    float minimum = 0;
    float preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(AHtml, minimum, preferred);
    return preferred;
}

void ComputeBlockIntrinsicWidths(const THtmlLayoutBlock& ABlock, float& AMinimum, float& APreferred)
{
    AMinimum = 0;
    APreferred = 0;
    // Text is measured at a size of at least 10, so a block set at 8 reserves slightly more room
    // than its own font size calls for.
    const float size = std::max(10.0f, ABlock.FontSize);
    const THtmlFontStyles styles = BlockFontStyles(ABlock.Bold, ABlock.Italic, ABlock.Underline);
    const float chrome = GetBlockHorizontalChrome(ABlock);
    switch (ABlock.Kind) {
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem: {
        // All runs are measured as one string in the block's font; differing fonts of single runs
        // are not considered here.
        const std::string text = JoinRunTexts(ABlock.Runs);
        if (!text.empty()) {
            // The constants add some slack to the chrome. With a longest token of 70, a full text
            // of 300 and a chrome of 20, the minimum is 102 and the preferred width 336.
            AMinimum = std::max(AMinimum,
                MeasureLongestTokenWidth(text, size, styles, ABlock.FontFamily, ABlock.LetterSpacing) + chrome + 12);
            APreferred = std::max(APreferred,
                std::min(IntrinsicReferenceWidth,
                    MeasureViewerTextWidth(text, size, styles, ABlock.FontFamily, ABlock.LetterSpacing) + chrome + 16));
        }
        break;
    }
    case mlbImage:
    case mlbButton: {
        // A set width is a floor: the label and MetaWidth below can only raise it.
        if (ABlock.WidthPx > 0) {
            AMinimum = std::max(AMinimum, ABlock.WidthPx);
            APreferred = std::max(APreferred, ABlock.WidthPx);
        }
        const std::string label(Trim(ABlock.MetaText));
        if (ABlock.Kind == mlbButton && !label.empty()) {
            // A button with little chrome gets more slack around its label. For a one-word label
            // of 80, a chrome of 24 gives 110 for both widths, while a chrome of 10 gives 110 and
            // 114.
            const float e1 = chrome >= 16 ? 6 : 20;
            const float e2 = chrome >= 16 ? 6 : 24;
            AMinimum = std::max(AMinimum,
                MeasureLongestTokenWidth(label, size, styles, ABlock.FontFamily, ABlock.LetterSpacing) + chrome + e1);
            APreferred = std::max(APreferred,
                std::min(IntrinsicReferenceWidth,
                    MeasureViewerTextWidth(label, size, styles, ABlock.FontFamily, ABlock.LetterSpacing) + chrome + e2));
        }
        // Unlike WidthPx, this width gets the chrome added.
        if (ABlock.MetaWidth > 0) {
            AMinimum = std::max(AMinimum, ABlock.MetaWidth + chrome);
            APreferred = std::max(APreferred, ABlock.MetaWidth + chrome);
        }
        break;
    }
    case mlbContainer: {
        if (IsBlank(ABlock.NestedHtml))
            break;
        const std::string html = BuildBlockNestedHtml(ABlock);
        float minimum = 0;
        float preferred = 0;
        // Recursion: this lays the HTML out and calls ComputeBlockIntrinsicWidths for the blocks
        // found in it.
        ExtractNestedHtmlIntrinsicWidths(html, minimum, preferred);
        // For a structured presentation table a quarter of the gap between the widths is given up:
        // 200 and 600 become 200 and 500.
        if (ABlock.TableIsPresentation && preferred > minimum && HtmlHasComplexIntrinsicLayoutStructure(html))
            preferred = minimum + (preferred - minimum) * 0.75f;
        // Chrome is added only to a measured width, since otherwise an empty container would
        // appear to have content.
        if (minimum > 0)
            AMinimum = std::max(AMinimum, minimum + chrome);
        if (preferred > 0)
            APreferred = std::max(APreferred, preferred + chrome);
        break;
    }
    default:
        break;
    }
    // Applies to each kind of block and also raises zero, so a block without measurable content
    // still gets its minimum width.
    if (ABlock.MinWidthPx > 0) {
        AMinimum = std::max(AMinimum, ABlock.MinWidthPx);
        APreferred = std::max(APreferred, ABlock.MinWidthPx);
    }
    // Caps measured widths only and leaves zero alone: 250 and 700 with a maximum of 400 become
    // 250 and 400.
    if (ABlock.MaxWidthPx > 0) {
        if (AMinimum > 0)
            AMinimum = std::min(AMinimum, ABlock.MaxWidthPx);
        if (APreferred > 0)
            APreferred = std::min(APreferred, ABlock.MaxWidthPx);
    }
    // Runs last, so the general limits hold over the block's own: a maximum of 30 still ends at 48
    // and 80.
    ClampIntrinsicWidths(AMinimum, APreferred);
}

}
