#include "HtmlViewer/Layout/TextAppenders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiEqualsIgnoreCase;
    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    constexpr std::string_view NoBreakSpace = "\u00A0";

    std::string DecodeTwice(std::string_view AText)
    {
        if (AText.find('&') == std::string_view::npos)
            return std::string(AText);
        std::string once = DecodeHtmlText(AText);
        return once.find('&') == std::string::npos ? once : DecodeHtmlText(once);
    }

    std::string ReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo, bool AIgnoreCase)
    {
        std::string result;
        result.reserve(AText.size());
        size_t at = 0;
        while (at < AText.size()) {
            size_t found = AIgnoreCase ? Velmora::Core::AsciiFindIgnoreCase(AText, AFrom, at) : AText.find(AFrom, at);
            if (found == std::string_view::npos)
                break;
            result.append(AText.substr(at, found - at));
            result.append(ATo);
            at = found + AFrom.size();
        }
        result.append(AText.substr(std::min(at, AText.size())));
        return result;
    }

    std::string CollapseSpaces(std::string_view AText)
    {
        std::string result;
        result.reserve(AText.size());
        for (char c : AText)
            if (!(c == ' ' && !result.empty() && result.back() == ' '))
                result += c;
        return result;
    }

    std::string_view TrimSpaces(std::string_view AText)
    {
        size_t begin = AText.find_first_not_of(' ');
        if (begin == std::string_view::npos)
            return {};
        size_t end = AText.find_last_not_of(' ');
        return AText.substr(begin, end - begin + 1);
    }

    // CR LF first, then LF CR, then lone CR or LF: each one line ending, written CR LF.
    std::string NormalizeLineEndings(std::string_view AText)
    {
        std::string result;
        result.reserve(AText.size());
        for (size_t i = 0; i < AText.size(); ++i) {
            char c = AText[i];
            if (c != '\r' && c != '\n') {
                result += c;
                continue;
            }
            if (i + 1 < AText.size() && AText[i + 1] != c && (AText[i + 1] == '\r' || AText[i + 1] == '\n'))
                ++i;
            result += "\r\n";
        }
        return result;
    }

    bool HasVisibleText(const THtmlNode* AText)
    {
        std::string text = DecodeTwice(AText->Text);
        for (std::string_view entity : { "&nbsp;", "&#160;", "&#xA0;" })
            text = ReplaceAll(text, entity, " ", true);
        for (std::string_view blank : { "\u00A0", "\u200B", "\uFEFF" })
            text = ReplaceAll(text, blank, " ", false);
        return !Trim(text).empty();
    }

    bool IsMediaTag(const THtmlNode* ANode)
    {
        for (const char* tag : { "img", "picture", "svg", "canvas", "video", "hr" })
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

    // The family and link names the runs of this thread repeat, each held once.
    THtmlSharedNamePool& RunTextPool()
    {
        thread_local THtmlSharedNamePool pool;
        return pool;
    }

}

void CopyTextRunStyle(THtmlLayoutRun& ARun, const THtmlResolvedStyle& AStyle)
{
    ARun.TextDirection = AStyle.TextDirection;
    ARun.UnicodeBidiKind = AStyle.UnicodeBidiKind;
    ARun.FontSize = AStyle.FontSize;
    ARun.FontFamily = RunTextPool().Get(AStyle.FontFamily);
    ARun.FontColor = AStyle.FontColor;
    ARun.BackgroundColor = AStyle.BackgroundColor;
    ARun.Bold = AStyle.Bold;
    ARun.Italic = AStyle.Italic;
    ARun.Underline = AStyle.Underline;
    ARun.StrikeThrough = AStyle.StrikeThrough;
    ARun.LineHeight = AStyle.LineHeight;
    ARun.LetterSpacing = AStyle.LetterSpacing;
    ARun.PreserveWhitespace = AStyle.PreserveWhitespace;
    ARun.PreserveLineBreaks = AStyle.PreserveLineBreaks;
    ARun.NoWrapText = AStyle.NoWrapText;
    ARun.WordBreakKind = AStyle.WordBreakKind;
    ARun.OverflowWrapKind = AStyle.OverflowWrapKind;
    ARun.LinkHref = RunTextPool().Get(AStyle.LinkHref);
}

bool CanMergeTextRuns(const THtmlLayoutRun& ALast, const THtmlLayoutRun& ARun)
{
    if (ALast.Kind != mlrText || ALast.IsStructuralBreak || ARun.IsStructuralBreak || ALast.IsTabStop || ARun.IsTabStop)
        return false;
    if (ALast.IsEditorPlaceholder != ARun.IsEditorPlaceholder || ALast.FontSize != ARun.FontSize
        || !AsciiEqualsIgnoreCase(ALast.FontFamily, ARun.FontFamily))
        return false;
    if (ALast.FontColor != ARun.FontColor || ALast.BackgroundColor != ARun.BackgroundColor || ALast.Bold != ARun.Bold
        || ALast.Italic != ARun.Italic || ALast.Underline != ARun.Underline || ALast.StrikeThrough != ARun.StrikeThrough)
        return false;
    if (std::fabs(ALast.LineHeight - ARun.LineHeight) >= 0.01f || std::fabs(ALast.LetterSpacing - ARun.LetterSpacing) >= 0.01f)
        return false;
    // The room of an inline box's margin or padding stays a run of its own: its letter
    // spacing makes its two no-break spaces as wide as the room, which the spaces of two
    // rooms side by side (one link's end, the next one's start) in one run would not be.
    if (ARun.LetterSpacing != 0 && (ALast.Text == InlineSpacingText || ARun.Text == InlineSpacingText))
        return false;
    if (ALast.PreserveWhitespace != ARun.PreserveWhitespace || ALast.PreserveLineBreaks != ARun.PreserveLineBreaks
        || ALast.NoWrapText != ARun.NoWrapText || ALast.WordBreakKind != ARun.WordBreakKind
        || ALast.OverflowWrapKind != ARun.OverflowWrapKind || ALast.TextDirection != ARun.TextDirection
        || ALast.UnicodeBidiKind != ARun.UnicodeBidiKind || !AsciiEqualsIgnoreCase(ALast.LinkHref, ARun.LinkHref))
        return false;
    if (ALast.SourceNodeId == 0 && ARun.SourceNodeId == 0)
        return true;
    return ALast.SourceNodeId == ARun.SourceNodeId
        && ARun.SourceTextOffset == ALast.SourceTextOffset + ALast.SourceTextLength;
}

uint64_t ReadImageRunSourceId(const THtmlNode* ANode)
{
    if (ANode != nullptr && IsAtomicElementNode(ANode->Parent))
        return ReadLayoutSourceId(ANode->Parent);
    return ReadLayoutSourceId(ANode);
}

namespace {

bool IsCollapsibleBlank(char AChar)
{
    return AChar == ' ' || AChar == '\n' || AChar == '\r' || AChar == '\t';
}

// Where the run's text stands in the node's text (decoded) when white space processing
// only turned line endings and tabs into blanks one for one and collapsed the blanks at
// either end: every code unit of the run's text then has its own code unit in the
// source, from AOffset on. Blanks collapsed inside the text leave no such place.
bool TryPlaceRunTextInSource(std::string_view ASource, std::string_view ARunText, int32_t& AOffset)
{
    size_t sourceFrom = 0;
    while (sourceFrom < ASource.size() && IsCollapsibleBlank(ASource[sourceFrom]))
        ++sourceFrom;
    size_t runFrom = 0;
    while (runFrom < ARunText.size() && ARunText[runFrom] == ' ')
        ++runFrom;
    if (runFrom > sourceFrom || sourceFrom == ASource.size())
        return false;
    size_t sourceTo = ASource.size();
    while (sourceTo > sourceFrom && IsCollapsibleBlank(ASource[sourceTo - 1]))
        --sourceTo;
    size_t runTo = ARunText.size();
    while (runTo > runFrom && ARunText[runTo - 1] == ' ')
        --runTo;
    if (ARunText.size() - runTo > ASource.size() - sourceTo || sourceTo - sourceFrom != runTo - runFrom)
        return false;
    for (size_t i = 0; i < runTo - runFrom; ++i) {
        const char a = ASource[sourceFrom + i];
        const char b = ARunText[runFrom + i];
        if (a != b && !(b == ' ' && IsCollapsibleBlank(a)))
            return false;
    }
    AOffset = static_cast<int32_t>(sourceFrom - runFrom);
    return true;
}

}

void SetTextRunSource(THtmlLayoutRun& ARun, const THtmlNode* ANode)
{
    ARun.IsStructuralBreak = ANode != nullptr && ANode->IsTag("br");
    if (ARun.IsStructuralBreak) {
        ARun.SourceNodeId = ReadLayoutSourceId(ANode);
        ARun.SourceTextLength = 1;
    } else if (ANode != nullptr && ANode->Kind == hnText && ANode->NodeId != 0) {
        std::string decoded = DecodeTwice(ANode->Text);
        int32_t offset = 0;
        if (decoded == ARun.Text) {
            ARun.SourceNodeId = ReadLayoutSourceId(ANode);
            ARun.SourceTextOffset = 0;
            ARun.SourceTextLength = static_cast<int32_t>(Utf16Length(decoded));
        } else if (TryPlaceRunTextInSource(decoded, ARun.Text, offset)) {
            ARun.SourceNodeId = ReadLayoutSourceId(ANode);
            ARun.SourceTextOffset = offset;
            ARun.SourceTextLength = static_cast<int32_t>(Utf16Length(ARun.Text));
        }
    }
}

bool TryMergeTextRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlLayoutRun& ARun)
{
    if (ARuns.empty() || !CanMergeTextRuns(ARuns.back(), ARun))
        return false;
    ARuns.back().Text += ARun.Text;
    ARuns.back().SourceTextLength += ARun.SourceTextLength;
    return true;
}

std::string NormalizeTextWhitespace(std::string_view AText, bool APreserveWhitespace, bool APreserveLineBreaks)
{
    std::string text = DecodeTwice(AText);
    if (text.find('&') != std::string::npos)
        text = ReplaceAll(text, "&nbsp;", NoBreakSpace, true);
    if (!APreserveWhitespace && !APreserveLineBreaks) {
        // Line endings (as NormalizeLineEndings groups them) and tabs become blanks, runs
        // of blanks one blank, in one pass: the steps one by one copied every run's text
        // three more times.
        std::string result;
        result.reserve(text.size());
        const auto put = [&](char AChar) {
            if (!(AChar == ' ' && !result.empty() && result.back() == ' '))
                result += AChar;
        };
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                if (i + 1 < text.size() && text[i + 1] != c && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                    ++i;
                put(' ');
            } else
                put(c == '\t' ? ' ' : c);
        }
        return result;
    }
    text = NormalizeLineEndings(text);
    if (APreserveWhitespace)
        return text;
    // Line breaks kept: each line's blanks collapse and are trimmed.
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::string result;
    size_t at = 0;
    while (true) {
        size_t end = text.find("\r\n", at);
        std::string line = CollapseSpaces(std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at));
        result.append(TrimSpaces(line));
        if (end == std::string::npos)
            break;
        result += "\r\n";
        at = end + 2;
    }
    return result;
}

namespace {

    // The element's attribute, trimmed, is "1" (as Attr gives it, read in place: every
    // text run asks each of its ancestors).
    bool IsAttrOne(const THtmlNode* AElement, std::string_view AName)
    {
        const int index = AElement->Attributes.IndexOfName(AName);
        return index >= 0 && Trim(AElement->Attributes[index].Value) == "1";
    }

}

bool TryGetEditorTabStop(const THtmlNode* ANode, float& AIntervalPx, float& APositionPx,
    THtmlEditorTabAlignment& AAlignment, THtmlEditorTabLeader& ALeader)
{
    AIntervalPx = 48;
    APositionPx = 0;
    AAlignment = hetaLeft;
    ALeader = hetlNone;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement || !IsAttrOne(node, "data-vel-editor-tab"))
            continue;
        float value = 0;
        if (TryStrToFloatInvariant(node->Attr("data-vel-tab-interval-px"), value) && value >= 8)
            AIntervalPx = value;
        if (TryStrToFloatInvariant(node->Attr("data-vel-tab-position-px"), value) && value >= 8)
            APositionPx = std::min(value, 100000.0f);
        std::string alignment = AsciiLowerCase(node->Attr("data-vel-tab-alignment"));
        AAlignment = alignment == "center" ? hetaCenter : alignment == "right" ? hetaRight : alignment == "decimal" ? hetaDecimal : hetaLeft;
        std::string leader = AsciiLowerCase(node->Attr("data-vel-tab-leader"));
        ALeader = leader == "dots" ? hetlDots
            : leader == "dashes"   ? hetlDashes
            : leader == "underline" ? hetlUnderline
            : leader == "middle-dot" ? hetlMiddleDot
                                     : hetlNone;
        return true;
    }
    return false;
}

bool IsInsideEditorPlaceholder(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->Kind == hnElement && IsAttrOne(node, "data-vel-editor-placeholder"))
            return true;
    return false;
}

std::string PrepareTextRun(THtmlLayoutRun& ARun, std::string_view AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode)
{
    float position = 0;
    THtmlEditorTabAlignment alignment = hetaLeft;
    THtmlEditorTabLeader leader = hetlNone;
    ARun.IsTabStop = TryGetEditorTabStop(ANode, ARun.TabIntervalPx, position, alignment, leader);
    ARun.SetTabStop(position, alignment, leader);
    ARun.IsEditorPlaceholder = IsInsideEditorPlaceholder(ANode);
    if (ARun.IsTabStop)
        return "\t";
    return ApplyTextTransform(
        NormalizeTextWhitespace(AText, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks), AStyle.TextTransform);
}

void AppendTextRun(THtmlLayoutBuildContext& AContext, const std::string& AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode)
{
    THtmlLayoutRun run;
    std::string text = PrepareTextRun(run, AText, AStyle, ANode);
    if (!run.IsTabStop && !run.IsEditorPlaceholder && Trim(StripBidiControls(text)).empty()
        && !ContainsOnlyBidiControls(text)) {
        if (AContext.PendingRuns.empty())
            return;
        const THtmlLayoutRun& last = AContext.PendingRuns.back();
        // White space between inline elements separates them: one collapsible blank
        // after text that does not end in white space already, or after an image or a
        // control.
        if (last.Kind == mlrText) {
            if (last.Text.empty() || last.IsStructuralBreak || last.Text.back() == ' ' || last.Text.back() == '\n')
                return;
        } else if (last.Kind != mlrImage && last.Kind != mlrFormControl)
            return;
        text = " ";
    } else if (!run.IsTabStop && !AStyle.PreserveWhitespace && !text.empty() && text.front() == ' '
        && !AContext.PendingRuns.empty() && AContext.PendingRuns.back().Kind == mlrText
        && AContext.PendingRuns.back().Text == " " && !AContext.PendingRuns.back().PreserveWhitespace)
        // The blank between two elements and the blank this text starts with collapse
        // into one.
        AContext.PendingRuns.pop_back();

    ApplyBlockTextStyleOnce(AContext, AStyle, ANode);
    run.Kind = mlrText;
    run.Text = std::move(text);
    SetTextRunSource(run, ANode);
    CopyTextRunStyle(run, AStyle);
    if (run.IsTabStop)
        run.PreserveWhitespace = true;
    // A blank at the start of this text follows a blank that ends the text before it (in
    // another inline element): the two collapse into that one.
    if (!run.IsTabStop && !run.IsEditorPlaceholder && !AStyle.PreserveWhitespace && !run.Text.empty()
        && run.Text.front() == ' ' && !AContext.PendingRuns.empty()) {
        const THtmlLayoutRun& last = AContext.PendingRuns.back();
        if (last.Kind == mlrText && !last.PreserveWhitespace && !last.IsStructuralBreak && !last.Text.empty()
            && last.Text.back() == ' ') {
            run.Text.erase(0, 1);
            if (run.SourceNodeId != 0 && run.SourceTextLength > 0) {
                ++run.SourceTextOffset;
                --run.SourceTextLength;
            }
            if (run.Text.empty())
                return;
        }
    }
    if (!TryMergeTextRun(AContext.PendingRuns, run))
        AContext.PendingRuns.push_back(std::move(run));
}

void BuildImageRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const std::string& AUrl, const std::string& AAlt,
    float AWidth, float AHeight, const THtmlResolvedStyle& AStyle)
{
    THtmlLayoutRun& run = ARun;
    run.Kind = mlrImage;
    run.SourceNodeId = ReadImageRunSourceId(ANode);
    CopyTextRunStyle(run, AStyle);
    run.PreserveWhitespace = true;
    run.NoWrapText = true;
    THtmlLayoutRunObject& object = run.MutableObject();
    object.ImageUrl = AUrl;
    object.ImageAlt = AAlt;
    object.ImageWidth = AWidth;
    object.ImageHeight = AHeight;
    object.ImageWidthPercent = AStyle.WidthPercent;
    object.ImageMaxWidthPercent = AStyle.MaxWidthPercent;
    object.ImageMaxWidthPx = AStyle.MaxWidthPx;
    object.ImageMaxHeightPx = AStyle.HasMaxHeightPx ? AStyle.MaxHeightPx : 0;
    object.ImageBorderRadius = std::max(0.0f, AStyle.BorderRadius);
    object.ImageOffsetX = AStyle.MarginLeft;
    object.ImageOffsetY = AStyle.MarginTop;
}

void AppendImageRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    float attributeWidth = ANode != nullptr ? Layout::ParseCssLengthPx(ANode->Attr("width"), 0) : 0;
    std::string url = TrimCopy(ReadImageSourceUrl(ANode, std::max(attributeWidth, AStyle.WidthPx)));
    std::string alt = ANode != nullptr ? ANode->Attr("alt") : std::string();
    float width = attributeWidth > 0 ? attributeWidth : AStyle.WidthPx;
    float height = GetStyleHeightPx(ANode, AStyle);
    if (url.empty() || IsStatedTrackingPixelImage(width, height, url, alt))
        return;
    THtmlLayoutRun run;
    BuildImageRun(run, ANode, url, alt, width, height, AStyle);
    ApplyBlockTextStyleOnce(AContext, AStyle, ANode);
    AContext.PendingRuns.push_back(std::move(run));
}

bool BuildFormControlRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    THtmlViewerFormControlKind kind = GetFormControlKind(ANode);
    if (kind == hfckNone || kind == hfckHidden)
        return false;
    THtmlLayoutRun& run = ARun;
    run.Kind = mlrFormControl;
    run.FormControlKind = kind;
    run.SourceNodeId = ReadLayoutSourceId(ANode);
    run.MutableObject().FormControlKey = ANode->Attr("id");
    if (run.Object().FormControlKey.empty())
        run.MutableObject().FormControlKey = ANode->Attr("name");
    CopyTextRunStyle(run, AStyle);
    run.PreserveWhitespace = true;
    run.NoWrapText = true;
    run.PreserveLineBreaks = false;
    run.LinkHref.clear();
    run.LetterSpacing = 0;
    THtmlLayoutRunObject& object = run.MutableObject();
    object.FormControlMarginLeft = std::max(0.0f, AStyle.MarginLeft);
    object.FormControlMarginTop = std::max(0.0f, AStyle.MarginTop);
    object.FormControlMarginRight = std::max(0.0f, AStyle.MarginRight);
    object.FormControlMarginBottom = std::max(0.0f, AStyle.MarginBottom);
    object.FormControlBorderColor = AStyle.BorderColor;
    object.FormControlBorderWidth = std::max(0.0f, AStyle.BorderWidth);
    object.FormControlBorderRadius = std::max(0.0f, AStyle.BorderRadius);
    object.FormControlHasLinearGradient = AStyle.HasLinearGradient;
    object.FormControlLinearGradientAngleDeg = AStyle.LinearGradientAngleDeg;
    object.FormControlLinearGradientStops = AStyle.LinearGradientStops;
    object.FormControlHasShadow = AStyle.HasShadow;
    object.FormControlPaddingLeft = std::max(0.0f, AStyle.PaddingLeft);
    object.FormControlPaddingTop = std::max(0.0f, AStyle.PaddingTop);
    object.FormControlPaddingRight = std::max(0.0f, AStyle.PaddingRight);
    object.FormControlPaddingBottom = std::max(0.0f, AStyle.PaddingBottom);
    object.FormControlTextAlign = AStyle.TextAlign;

    float border = run.Object().FormControlBorderWidth;
    float chromeWidth = run.Object().FormControlPaddingLeft + run.Object().FormControlPaddingRight + 2 * border;
    float chromeHeight = run.Object().FormControlPaddingTop + run.Object().FormControlPaddingBottom + 2 * border;
    float width = AStyle.WidthPx;
    float height = AStyle.HeightPx;
    if (AStyle.BoxSizingKind == mbxContentBox) {
        if (width > 0)
            width += chromeWidth;
        if (height > 0)
            height += chromeHeight;
    }
    if (width <= 0) {
        std::string caption = GetFormControlDisplayText(ANode);
        if (kind == hfckSelect && IsListBoxSelect(ANode))
            caption = GetLongestSelectOptionText(ANode);
        if (kind == hfckSubmit || kind == hfckReset || kind == hfckButton) {
            // A button is as wide as its caption in its own font.
            THtmlFontStyles styles = (AStyle.Bold ? hfsBold : 0) | (AStyle.Italic ? hfsItalic : 0);
            float captionWidth = MeasureTextWidth(nullptr, caption, AStyle.FontSize, styles, AStyle.FontFamily,
                AStyle.LetterSpacing);
            width = std::max(24.0f, captionWidth + chromeWidth);
        } else {
            // Other controls: caption characters at an average glyph width.
            float characters = static_cast<float>(Utf16Length(caption));
            width = std::max(24.0f, characters * std::max(5.0f, 0.55f * AStyle.FontSize) + chromeWidth + 12);
        }
    }
    if (height <= 0) {
        float line = AStyle.LineHeight > 0 ? AStyle.LineHeight : std::nearbyint(AStyle.FontSize * 1.15f);
        height = std::max(21.0f, line + chromeHeight);
    }
    run.MutableObject().FormControlWidth = std::max(1.0f, width);
    run.MutableObject().FormControlHeight = std::max(1.0f, height);
    return true;
}

void AppendFormControlRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    THtmlLayoutRun run;
    if (!BuildFormControlRun(run, ANode, AStyle))
        return;
    ApplyBlockTextStyleOnce(AContext, AStyle, ANode);
    AContext.PendingRuns.push_back(std::move(run));
}

void AppendLineBreakRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    ApplyBlockTextStyleOnce(AContext, AStyle, ANode);
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = "\r\n";
    run.SourceNodeId = ANode != nullptr ? ReadLayoutSourceId(ANode) : 0;
    run.SourceTextLength = 1;
    run.IsStructuralBreak = true;
    CopyTextRunStyle(run, AStyle);
    run.PreserveLineBreaks = true;
    AContext.PendingRuns.push_back(std::move(run));
}

void AppendEmptyLineRun(THtmlLayoutBuildContext& AContext, const THtmlResolvedStyle& AStyle)
{
    ApplyBlockTextStyleOnce(AContext, AStyle, nullptr);
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = " ";
    CopyTextRunStyle(run, AStyle);
    run.UnicodeBidiKind = mubNormal;
    run.PreserveWhitespace = true;
    AContext.PendingRuns.push_back(std::move(run));
}

THtmlResolvedStyle InlineSpacingStyle(float APx, const THtmlResolvedStyle& AStyle, bool AInsideLink)
{
    // The letter spacing makes the two no-break spaces exactly APx wide in the element's
    // font.
    const THtmlFontStyles styles = (AStyle.Bold ? hfsBold : 0) | (AStyle.Italic ? hfsItalic : 0);
    THtmlResolvedStyle style = AStyle;
    if (!AInsideLink)
        style.LinkHref.clear();
    style.Underline = false;
    style.StrikeThrough = false;
    style.LetterSpacing
        = APx - MeasureTextWidth(nullptr, InlineSpacingText, AStyle.FontSize, styles, AStyle.FontFamily, 0);
    return style;
}

void AppendInlineMarginSpacing(
    THtmlLayoutBuildContext& AContext, float APx, const THtmlResolvedStyle& AStyle, bool AInsideLink)
{
    if (APx <= 0.1f)
        return;
    AppendTextRun(AContext, InlineSpacingText, InlineSpacingStyle(APx, AStyle, AInsideLink), nullptr);
}

bool HasOnlyBlankContent(const THtmlNode* ANode)
{
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind == hnComment && Velmora::Core::AsciiStartsWithIgnoreCase(Trim(child->Text), LayoutTextSourceMarker))
            continue;
        if (child->Kind != hnText)
            return false;
        for (char c : child->Text)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
                return false;
    }
    return true;
}

bool IsEmptyBlockElement(const THtmlNode* AElement)
{
    if (AElement == nullptr)
        return true;
    // Depth-first without recursion: each entry is a node and the style its children
    // inherit, kept once per element whose style differs from its parent's (a style is
    // over a kilobyte; a copy per child made a wide element's test cost its children
    // times that).
    struct TEntry {
        const THtmlNode* Node;
        const THtmlResolvedStyle* ParentStyle;
        bool IsTop;
    };
    const THtmlResolvedStyle base = DefaultResolvedStyle();
    std::deque<THtmlResolvedStyle> styles;
    std::vector<TEntry> pending;
    pending.push_back({ AElement, &base, true });
    while (!pending.empty()) {
        TEntry entry = pending.back();
        pending.pop_back();
        const THtmlNode* node = entry.Node;
        const THtmlResolvedStyle* childStyle = entry.ParentStyle;
        if (node->Kind == hnText) {
            if (HasVisibleText(node))
                return false;
            continue;
        }
        if (node->Kind == hnElement) {
            if (node->IsTag("br"))
                continue;
            THtmlResolvedStyle style = ResolveElementStyle(node, *entry.ParentStyle, nullptr);
            if (style.Display == mdHidden)
                continue;
            if (IsMediaTag(node))
                return false;
            if (!entry.IsTop
                && (style.Display == mdBlock || style.Display == mdListItem || style.Display == mdTable
                    || style.Display == mdTableRow || style.Display == mdTableCell || style.Display == mdButton
                    || style.Display == mdRule))
                return false;
            if (node->Children.Empty())
                continue;
            // A style equal to the one it inherits from is that one: nested elements of
            // one kind (a repaired mail's hundreds of divs) keep one copy between them.
            if (!(style == *entry.ParentStyle)) {
                styles.push_back(std::move(style));
                childStyle = &styles.back();
            }
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], childStyle, false });
    }
    return true;
}

namespace {

    std::string NodeOwnText(const THtmlNode* ANode) { return ReplaceAll(DecodeTwice(ANode->Text), NoBreakSpace, " ", false); }

    // Writes the text of an element's subtree into one buffer, as GetNodeText defines it
    // level by level: each element's part is its children's texts, each after one blank,
    // trimmed. Leading blanks of a part are never written and trailing ones are taken back
    // when the element ends, so every byte is written and taken back at most once (joining
    // the trimmed texts of every level copied each text once per level above it). Before
    // each text node, AKeepGoing is asked with the buffer and the length of the part that
    // no later trim can take back (up to its last non-blank byte); false stops the walk.
    template <typename TKeepGoing>
    void WriteElementText(const THtmlNode* AElement, std::string& AOut, TKeepGoing&& AKeepGoing)
    {
        struct TTextFrame {
            const THtmlNode* Node;
            int Next;
            size_t Start;
        };
        std::vector<TTextFrame> frames { { AElement, 0, AOut.size() } };
        size_t settled = 0;
        uint64_t visited = 0;
        const size_t written = AOut.size();
        struct TWorkCount {
            uint64_t& Visited;
            const std::string& Out;
            size_t Before;
            ~TWorkCount() { Velmora::Core::CountScanWork(Visited + (Out.size() > Before ? Out.size() - Before : 0)); }
        } count { visited, AOut, written };
        while (!frames.empty()) {
            ++visited;
            TTextFrame& frame = frames.back();
            if (frame.Next >= frame.Node->Children.Count()) {
                while (AOut.size() > frame.Start && Velmora::Core::IsTrimmable(AOut.back()))
                    AOut.pop_back();
                frames.pop_back();
                continue;
            }
            const THtmlNode* child = frame.Node->Children[frame.Next++];
            const size_t start = frame.Start;
            if (AOut.size() > start)
                AOut += ' ';
            if (child == nullptr)
                continue;
            if (child->Kind != hnText) {
                frames.push_back({ child, 0, AOut.size() });
                continue;
            }
            if (!AKeepGoing(AOut, settled))
                return;
            const std::string text = NodeOwnText(child);
            std::string_view part = text;
            if (AOut.size() == start)
                part = Velmora::Core::TrimLeft(part);
            AOut.append(part);
            const std::string_view kept = Velmora::Core::TrimRight(part);
            if (!kept.empty())
                settled = AOut.size() - (part.size() - kept.size());
        }
    }

}

std::string GetNodeText(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return {};
    if (ANode->Kind == hnText)
        return NodeOwnText(ANode);
    std::string result;
    WriteElementText(ANode, result, [](const std::string&, size_t) { return true; });
    return result;
}

namespace {

    // The UTF-16 length of a non-text node's text (GetNodeText), kept in the build's memo
    // for the node and every non-text node below it not measured before, each made from
    // its children's lengths in one pass from the bottom. The text joins its children's
    // parts with one blank and trims each level; a blank is one unit and, being ASCII,
    // never joins the bytes around it into one sequence, so an element's length is the
    // sum of its parts' lengths and blanks, less the blanks its final trim takes back.
    uint32_t MemoisedNodeTextUnits(const THtmlNode* ANode, TFlatKeyTable<uint32_t>& AUnits)
    {
        if (const uint32_t* known = AUnits.Find(NodeKey(ANode)))
            return *known;
        uint64_t work = 0;
        std::vector<const THtmlNode*> order;
        std::vector<const THtmlNode*> pending { ANode };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            ++work;
            if (node != ANode && AUnits.Contains(NodeKey(node)))
                continue;
            order.push_back(node);
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                if (node->Children[i] != nullptr && node->Children[i]->Kind != hnText)
                    pending.push_back(node->Children[i]);
        }
        AUnits.Reserve(AUnits.Size() + order.size());
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const THtmlNode* node = *it;
            uint64_t units = 0;
            uint64_t trailingBlanks = 0; // trimmable bytes at the end of the part so far
            bool empty = true;
            for (int i = 0; i < node->Children.Count(); ++i) {
                ++work;
                if (!empty) {
                    ++units;
                    ++trailingBlanks;
                }
                const THtmlNode* child = node->Children[i];
                if (child == nullptr)
                    continue;
                if (child->Kind != hnText) {
                    // A child's text is trimmed: it ends in a byte no trim takes back.
                    if (const uint32_t childUnits = *AUnits.Find(NodeKey(child)); childUnits > 0) {
                        units += childUnits;
                        trailingBlanks = 0;
                        empty = false;
                    }
                    continue;
                }
                const std::string text = NodeOwnText(child);
                work += text.size();
                std::string_view part = text;
                if (empty)
                    part = Velmora::Core::TrimLeft(part);
                if (part.empty())
                    continue;
                units += Utf16Length(part);
                empty = false;
                const std::string_view kept = Velmora::Core::TrimRight(part);
                trailingBlanks = kept.empty() ? trailingBlanks + part.size() : part.size() - kept.size();
            }
            units -= trailingBlanks;
            AUnits.TryEmplace(NodeKey(node), static_cast<uint32_t>(std::min<uint64_t>(units, UINT32_MAX)));
        }
        Velmora::Core::CountScanWork(work);
        return *AUnits.Find(NodeKey(ANode));
    }

}

size_t TrimmedNodeTextUtf16Length(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return 0;
    if (ANode->Kind == hnText)
        return Utf16Length(Velmora::Core::Trim(NodeOwnText(ANode)));
    // An element's text has no blanks around it: the first part is written without its
    // leading ones and every level takes back its trailing ones.
    if (THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo())
        return MemoisedNodeTextUnits(ANode, memo->NodeTextUnits);
    return Utf16Length(GetNodeText(ANode));
}

bool NodeTextReachesUtf16(const THtmlNode* ANode, size_t AUnits)
{
    if (ANode == nullptr)
        return AUnits == 0;
    if (ANode->Kind == hnText)
        return Utf16Length(NodeOwnText(ANode)) >= AUnits;
    if (THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo())
        return MemoisedNodeTextUnits(ANode, memo->NodeTextUnits) >= AUnits;
    // The settled part is final, so once it alone is long enough the rest is not needed.
    // It is measured at doubling lengths (linear in all), and with a margin for a broken
    // UTF-8 sequence at its end that the text after it could complete.
    constexpr size_t BrokenSequenceMargin = 4;
    size_t nextCheck = AUnits + BrokenSequenceMargin;
    bool reached = false;
    std::string text;
    WriteElementText(ANode, text, [&](const std::string& AText, size_t ASettled) {
        if (ASettled < nextCheck)
            return true;
        nextCheck = ASettled * 2;
        reached = Utf16Length(std::string_view(AText).substr(0, ASettled))
            >= AUnits + BrokenSequenceMargin;
        return !reached;
    });
    return reached || Utf16Length(text) >= AUnits;
}

}
