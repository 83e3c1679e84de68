#include "HtmlViewer/Viewport/CellSignatures.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

bool IsBlankSignatureText(std::string_view AText) { return Trim(AText).empty(); }

std::string N(double AValue) { return RoundedKeyNumber(AValue * 100.0); }

std::string B(bool AValue) { return AValue ? "1" : "0"; }

std::string I(long long AValue) { return std::to_string(AValue); }

std::string LowerTrim(std::string_view AText) { return AsciiLowerCase(Trim(AText)); }

std::string Colour(TAlphaColor AColor)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(AColor));
    return text;
}

std::string Join(std::initializer_list<std::string> AParts, const char* ASeparator = ":")
{
    std::string result;
    bool first = true;
    for (const std::string& part : AParts) {
        if (!first)
            result += ASeparator;
        result += part;
        first = false;
    }
    return result;
}

// The MD5 of the style text of the thread's build, remembered while the text stays the
// same.
std::string ActiveStyleDigest()
{
    thread_local std::string lastText;
    thread_local std::string lastDigest = Md5Hex("");
    const std::string& text = CurrentSceneBuildContext().EmbeddedStylesText;
    if (text != lastText) {
        lastText = text;
        lastDigest = Md5Hex(text);
    }
    return lastDigest;
}

// The digest of a cell's markup (its content and nested HTML, trimmed, joined by "|")
// and whether that markup has image elements. A cell is keyed several times in one
// layout (its height at each width, its paragraphs, its solved record) and its markup
// runs to many kilobytes, so during a layout the facts of the cells keyed last are kept
// by the cell's address with a copy of the markup: a kept entry serves only while the
// markup compares equal, so a cell freed and another made at its address is digested
// anew.
struct TCellHtmlFacts {
    std::string Content;
    std::string Nested;
    std::string Digest;
    bool HasImages = false;
};

constexpr size_t MaxCellHtmlFacts = 8192;
constexpr size_t MaxCellHtmlFactsBytes = size_t(32) << 20;

struct TCellHtmlFactsMemo {
    std::unordered_map<const THtmlLayoutCell*, TCellHtmlFacts> Facts;
    size_t Bytes = 0;
};

struct TCellHtmlDigest {
    std::string Digest;
    bool HasImages = false;
};

// The memo of the running layout, null outside a layout.
TCellHtmlFactsMemo* CurrentCellHtmlFactsMemo();

TCellHtmlDigest CellHtmlFacts(const THtmlLayoutCell& ACell)
{
    const std::string_view content = Trim(ACell.ContentHtml);
    const std::string_view nested = Trim(ACell.NestedHtml);
    TCellHtmlFactsMemo* const kept = CurrentCellHtmlFactsMemo();
    if (kept == nullptr)
        return { Md5Hex(std::string(content) + "|" + std::string(nested)),
            HtmlHasImageElements(std::string(content) + std::string(nested)) };
    TCellHtmlFactsMemo& memo = *kept;
    const auto found = memo.Facts.find(&ACell);
    if (found != memo.Facts.end() && found->second.Content == content && found->second.Nested == nested)
        return { found->second.Digest, found->second.HasImages };
    const size_t bytes = content.size() + nested.size();
    if (found != memo.Facts.end()) {
        memo.Bytes -= found->second.Content.size() + found->second.Nested.size();
        memo.Facts.erase(found);
    }
    if (memo.Facts.size() >= MaxCellHtmlFacts || memo.Bytes + bytes > MaxCellHtmlFactsBytes) {
        memo.Facts.clear();
        memo.Bytes = 0;
    }
    TCellHtmlFacts& facts = memo.Facts[&ACell];
    facts.Content.assign(content);
    facts.Nested.assign(nested);
    const std::string html = std::string(content) + "|" + std::string(nested);
    facts.Digest = Md5Hex(html);
    facts.HasImages = HtmlHasImageElements(std::string(content) + std::string(nested));
    memo.Bytes += bytes;
    return { facts.Digest, facts.HasImages };
}

std::string WithImageGeneration(std::string AKey, const THtmlLayoutCell& ACell)
{
    if (CellReferencesImages(ACell))
        AKey += "|img=" + std::to_string(GetCurrentImageGeneration());
    return AKey;
}

}

std::string FormatSingleListKey(const std::vector<float>& AValues)
{
    std::string result;
    for (size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0)
            result += ',';
        result += N(AValues[i]);
    }
    return result;
}

std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun)
{
    std::string shaping;
    if (ARun.Kind == mlrText && !IsBlankSignatureText(ARun.Text))
        shaping = LowerTrim(ViewerShapingRunSignature(ARun.Text, ARun.FontFamily, ARun.TextDirection));
    return Join({ I(ARun.Kind), Md5Hex(Trim(ARun.Text)), LowerTrim(ARun.FontFamily), N(ARun.FontSize),
        B(ARun.Bold) + B(ARun.Italic) + B(ARun.Underline) + B(ARun.StrikeThrough), N(ARun.LineHeight),
        N(ARun.LetterSpacing), B(ARun.PreserveWhitespace) + B(ARun.PreserveLineBreaks) + B(ARun.NoWrapText),
        B(ARun.IsStructuralBreak), B(ARun.IsTabStop), N(ARun.TabIntervalPx), N(ARun.TabPositionPx),
        I(ARun.TabAlignment), I(ARun.TabLeader), I(ARun.TextDirection), I(ARun.UnicodeBidiKind), shaping,
        I(ARun.WordBreakKind), I(ARun.OverflowWrapKind),
        Md5Hex(LowerTrim(ARun.ImageUrl) + "|" + std::string(Trim(ARun.ImageAlt))), N(ARun.ImageWidth),
        N(ARun.ImageHeight), N(ARun.ImageWidthPercent), N(ARun.ImageMaxWidthPercent), N(ARun.ImageMaxWidthPx),
        N(ARun.ImageMaxHeightPx), N(ARun.ImageBorderRadius), I(ARun.FormControlKind), LowerTrim(ARun.FormControlKey),
        N(ARun.FormControlWidth), N(ARun.FormControlHeight), N(ARun.FormControlMarginLeft),
        N(ARun.FormControlMarginTop), N(ARun.FormControlMarginRight), N(ARun.FormControlMarginBottom) });
}

namespace {

// The text and runs part of a cell's measure signature.
std::string CellSignatureHead(const THtmlLayoutCell& c, const std::string& ATextOverride)
{
    std::string text = "txt=" + Md5Hex(std::string(Trim(ATextOverride)) + "|" + std::string(Trim(c.Text)));
    text += "|runs=" + std::to_string(c.Runs.size());
    for (const THtmlLayoutRun& run : c.Runs)
        text += "|r" + BuildLayoutRunSignature(run);
    return text;
}

// The box, image, font and paint part of a cell's measure signature.
std::string CellSignatureTail(const THtmlLayoutCell& c)
{
    std::string text = "|img=" + Md5Hex(LowerTrim(c.ImageUrl) + "|" + std::string(Trim(c.ImageAlt)) + "|" + LowerTrim(c.BackgroundImageUrl));
    text += "|w=" + N(c.WidthPx) + ":" + N(c.WidthPercent) + "|mw=" + N(c.MinWidthPx) + ":" + N(c.MinWidthPercent)
        + "|xw=" + N(c.MaxWidthPx) + ":" + N(c.MaxWidthPercent);
    text += "|ih=" + Join({ N(c.ImageWidth), N(c.ImageHeight), N(c.ImageWidthPercent), N(c.ImageMaxWidthPercent),
        N(c.ImageMaxWidthPx), N(c.ImageMaxHeightPx), N(c.ImageBorderRadius) });
    text += "|pad=" + Join({ N(c.PaddingLeft), N(c.PaddingTop), N(c.PaddingRight), N(c.PaddingBottom),
        N(c.PaddingLeftPercent), N(c.PaddingTopPercent), N(c.PaddingRightPercent), N(c.PaddingBottomPercent) });
    text += "|chrome=" + Join({ B(c.HasInlineChrome), N(c.InlineChromeWidthPx), N(c.InlineChromeWidthPercent),
        B(c.InlineChromeWidthAuto), I(c.InlineChromeAlign), B(c.InlineChromeUsesCellSurface),
        N(c.InlineChromePaddingLeft), N(c.InlineChromePaddingTop), N(c.InlineChromePaddingRight),
        N(c.InlineChromePaddingBottom), N(c.InlineChromeOuterInsetLeft), N(c.InlineChromeOuterInsetTop),
        N(c.InlineChromeOuterInsetRight), N(c.InlineChromeOuterInsetBottom) });
    text += "|font=" + LowerTrim(c.FontFamily) + ":" + N(c.FontSize) + ":" + N(c.LineHeight) + ":" + N(c.LetterSpacing);
    text += "|flags=" + B(c.Bold) + B(c.Italic) + B(c.Underline) + B(c.StrikeThrough) + B(c.PreserveWhitespace)
        + B(c.PreserveLineBreaks) + B(c.NoWrapText) + B(c.OverflowHidden) + B(c.VisibilityHidden)
        + B(c.TableIsPresentation) + B(c.IsSpanContinuation) + B(c.IsDivider);
    text += "|layout=" + Join({ I(c.Align), I(c.VerticalAlign), I(c.WordBreakKind), I(c.OverflowWrapKind),
        I(c.TextTransform), I(c.BoxSizingKind) });
    text += "|span=" + I(c.ColumnIndex) + ":" + I(c.ColSpan) + ":" + I(c.RowSpan);
    text += "|paint=" + Join({ Colour(c.BackgroundColor), Colour(c.FontColor), Colour(c.BorderColor), N(c.BorderWidth),
        N(c.BorderRadius), B(c.HasShadow), N(c.HeightPx) });
    return text;
}

// Whether two runs agree in every field that BuildLayoutRunSignature reads. Numbers
// compare as numbers: equal ones (also 0 and -0) give the same key text, NaN never
// compares equal.
bool SameRunSignatureFields(const THtmlLayoutRun& A, const THtmlLayoutRun& B)
{
    return A.Kind == B.Kind && A.Text == B.Text && A.FontFamily == B.FontFamily && A.FontSize == B.FontSize
        && A.Bold == B.Bold && A.Italic == B.Italic && A.Underline == B.Underline && A.StrikeThrough == B.StrikeThrough
        && A.LineHeight == B.LineHeight && A.LetterSpacing == B.LetterSpacing
        && A.PreserveWhitespace == B.PreserveWhitespace && A.PreserveLineBreaks == B.PreserveLineBreaks
        && A.NoWrapText == B.NoWrapText && A.IsStructuralBreak == B.IsStructuralBreak && A.IsTabStop == B.IsTabStop
        && A.TabIntervalPx == B.TabIntervalPx && A.TabPositionPx == B.TabPositionPx && A.TabAlignment == B.TabAlignment
        && A.TabLeader == B.TabLeader && A.TextDirection == B.TextDirection && A.UnicodeBidiKind == B.UnicodeBidiKind
        && A.WordBreakKind == B.WordBreakKind && A.OverflowWrapKind == B.OverflowWrapKind && A.ImageUrl == B.ImageUrl
        && A.ImageAlt == B.ImageAlt && A.ImageWidth == B.ImageWidth && A.ImageHeight == B.ImageHeight
        && A.ImageWidthPercent == B.ImageWidthPercent && A.ImageMaxWidthPercent == B.ImageMaxWidthPercent
        && A.ImageMaxWidthPx == B.ImageMaxWidthPx && A.ImageMaxHeightPx == B.ImageMaxHeightPx
        && A.ImageBorderRadius == B.ImageBorderRadius && A.FormControlKind == B.FormControlKind
        && A.FormControlKey == B.FormControlKey && A.FormControlWidth == B.FormControlWidth
        && A.FormControlHeight == B.FormControlHeight && A.FormControlMarginLeft == B.FormControlMarginLeft
        && A.FormControlMarginTop == B.FormControlMarginTop && A.FormControlMarginRight == B.FormControlMarginRight
        && A.FormControlMarginBottom == B.FormControlMarginBottom;
}

// Whether two cells agree in every field that CellSignatureHead and CellSignatureTail
// read.
bool SameCellSignatureFields(const THtmlLayoutCell& A, const THtmlLayoutCell& B)
{
    if (!(A.Text == B.Text && A.Runs.size() == B.Runs.size() && A.ImageUrl == B.ImageUrl && A.ImageAlt == B.ImageAlt
            && A.BackgroundImageUrl == B.BackgroundImageUrl && A.WidthPx == B.WidthPx && A.WidthPercent == B.WidthPercent
            && A.MinWidthPx == B.MinWidthPx && A.MinWidthPercent == B.MinWidthPercent && A.MaxWidthPx == B.MaxWidthPx
            && A.MaxWidthPercent == B.MaxWidthPercent && A.ImageWidth == B.ImageWidth && A.ImageHeight == B.ImageHeight
            && A.ImageWidthPercent == B.ImageWidthPercent && A.ImageMaxWidthPercent == B.ImageMaxWidthPercent
            && A.ImageMaxWidthPx == B.ImageMaxWidthPx && A.ImageMaxHeightPx == B.ImageMaxHeightPx
            && A.ImageBorderRadius == B.ImageBorderRadius && A.PaddingLeft == B.PaddingLeft
            && A.PaddingTop == B.PaddingTop && A.PaddingRight == B.PaddingRight && A.PaddingBottom == B.PaddingBottom
            && A.PaddingLeftPercent == B.PaddingLeftPercent && A.PaddingTopPercent == B.PaddingTopPercent
            && A.PaddingRightPercent == B.PaddingRightPercent && A.PaddingBottomPercent == B.PaddingBottomPercent
            && A.HasInlineChrome == B.HasInlineChrome && A.InlineChromeWidthPx == B.InlineChromeWidthPx
            && A.InlineChromeWidthPercent == B.InlineChromeWidthPercent
            && A.InlineChromeWidthAuto == B.InlineChromeWidthAuto && A.InlineChromeAlign == B.InlineChromeAlign
            && A.InlineChromeUsesCellSurface == B.InlineChromeUsesCellSurface
            && A.InlineChromePaddingLeft == B.InlineChromePaddingLeft
            && A.InlineChromePaddingTop == B.InlineChromePaddingTop
            && A.InlineChromePaddingRight == B.InlineChromePaddingRight
            && A.InlineChromePaddingBottom == B.InlineChromePaddingBottom
            && A.InlineChromeOuterInsetLeft == B.InlineChromeOuterInsetLeft
            && A.InlineChromeOuterInsetTop == B.InlineChromeOuterInsetTop
            && A.InlineChromeOuterInsetRight == B.InlineChromeOuterInsetRight
            && A.InlineChromeOuterInsetBottom == B.InlineChromeOuterInsetBottom && A.FontFamily == B.FontFamily
            && A.FontSize == B.FontSize && A.LineHeight == B.LineHeight && A.LetterSpacing == B.LetterSpacing
            && A.Bold == B.Bold && A.Italic == B.Italic && A.Underline == B.Underline && A.StrikeThrough == B.StrikeThrough
            && A.PreserveWhitespace == B.PreserveWhitespace && A.PreserveLineBreaks == B.PreserveLineBreaks
            && A.NoWrapText == B.NoWrapText && A.OverflowHidden == B.OverflowHidden
            && A.VisibilityHidden == B.VisibilityHidden && A.TableIsPresentation == B.TableIsPresentation
            && A.IsSpanContinuation == B.IsSpanContinuation && A.IsDivider == B.IsDivider && A.Align == B.Align
            && A.VerticalAlign == B.VerticalAlign && A.WordBreakKind == B.WordBreakKind
            && A.OverflowWrapKind == B.OverflowWrapKind && A.TextTransform == B.TextTransform
            && A.BoxSizingKind == B.BoxSizingKind && A.ColumnIndex == B.ColumnIndex && A.ColSpan == B.ColSpan
            && A.RowSpan == B.RowSpan && A.BackgroundColor == B.BackgroundColor && A.FontColor == B.FontColor
            && A.BorderColor == B.BorderColor && A.BorderWidth == B.BorderWidth && A.BorderRadius == B.BorderRadius
            && A.HasShadow == B.HasShadow && A.HeightPx == B.HeightPx))
        return false;
    for (size_t i = 0; i < A.Runs.size(); ++i)
        if (!SameRunSignatureFields(A.Runs[i], B.Runs[i]))
            return false;
    return true;
}

// The head and tail parts of the cells keyed during one document layout, with the last
// key made from them: a cell is keyed several times (its height at each width, its
// paragraphs, its solved record), mostly as a copy, and building its parts costs far
// more than comparing the fields they read. The parts hold text shaping signatures,
// which the layout's text-width memo treats as fixed while it lives, so the entries
// live in that memo and are freed with it when the layout ends; outside a layout
// nothing is kept.
struct TCellSignatureParts {
    THtmlLayoutCell Cell;
    std::string TextOverride;
    std::string Head;
    std::string Tail;
    // The markup and style part of the last key made from the entry, and that key.
    std::string Middle;
    std::string Digest;
};

constexpr size_t MaxCellSignatureParts = 8192;
constexpr size_t MaxCellSignaturePartsBytes = size_t(32) << 20;

struct TCellSignaturePartsMemo {
    std::unordered_map<uint64_t, TCellSignatureParts> Parts;
    size_t Bytes = 0;
};

// What the cell keys of one layout remember, kept in the layout's memo.
struct TCellKeyMemos {
    TCellHtmlFactsMemo Html;
    TCellSignaturePartsMemo Parts;
};

TCellKeyMemos* CurrentCellKeyMemos()
{
    std::shared_ptr<void>* const slot = CurrentCellKeyMemoSlot();
    if (slot == nullptr)
        return nullptr;
    if (!*slot)
        *slot = std::make_shared<TCellKeyMemos>();
    return static_cast<TCellKeyMemos*>(slot->get());
}

TCellHtmlFactsMemo* CurrentCellHtmlFactsMemo()
{
    TCellKeyMemos* const memos = CurrentCellKeyMemos();
    return memos ? &memos->Html : nullptr;
}

uint64_t CellPartsHash(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    uint64_t hash = std::hash<std::string_view>()(ACell.Text);
    const auto mix = [&](uint64_t AValue) { hash = (hash ^ AValue) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; };
    mix(std::hash<std::string_view>()(ATextOverride));
    mix(ACell.Runs.size());
    for (const THtmlLayoutRun& run : ACell.Runs)
        mix(std::hash<std::string_view>()(run.Text));
    mix(static_cast<uint64_t>(ACell.ColumnIndex) << 32 | static_cast<uint32_t>(ACell.ColSpan));
    mix(ACell.BackgroundColor);
    mix(ACell.FontColor);
    return hash;
}

size_t CellPartsBytes(const TCellSignatureParts& AParts)
{
    size_t bytes = sizeof(TCellSignatureParts) + AParts.Cell.Text.size() + AParts.Cell.ContentHtml.size()
        + AParts.Cell.NestedHtml.size() + AParts.Head.size() + AParts.Tail.size()
        + AParts.Cell.Runs.size() * sizeof(THtmlLayoutRun);
    for (const THtmlLayoutRun& run : AParts.Cell.Runs)
        bytes += run.Text.size();
    return bytes;
}

// The key of ACell: the MD5 of its head, AMiddle and its tail, the head and tail from the
// memo of the running layout when it holds them (and the key too when AMiddle is the
// one it was made with).
std::string CellSignatureDigest(const THtmlLayoutCell& ACell, const std::string& ATextOverride, const std::string& AMiddle)
{
    TCellKeyMemos* const memos = CurrentCellKeyMemos();
    if (memos == nullptr)
        return Md5Hex(CellSignatureHead(ACell, ATextOverride) + AMiddle + CellSignatureTail(ACell));
    TCellSignaturePartsMemo& memo = memos->Parts;
    const uint64_t hash = CellPartsHash(ACell, ATextOverride);
    const auto found = memo.Parts.find(hash);
    if (found != memo.Parts.end() && found->second.TextOverride == ATextOverride
        && SameCellSignatureFields(found->second.Cell, ACell)) {
        TCellSignatureParts& parts = found->second;
        if (parts.Middle != AMiddle || parts.Digest.empty()) {
            parts.Digest = Md5Hex(parts.Head + AMiddle + parts.Tail);
            parts.Middle = AMiddle;
        }
        return parts.Digest;
    }
    TCellSignatureParts parts;
    parts.Head = CellSignatureHead(ACell, ATextOverride);
    parts.Tail = CellSignatureTail(ACell);
    parts.Middle = AMiddle;
    parts.Digest = Md5Hex(parts.Head + AMiddle + parts.Tail);
    std::string digest = parts.Digest;
    // The copy keeps what the comparison reads; the markup is not among it.
    parts.Cell = ACell;
    parts.Cell.ContentHtml.clear();
    parts.Cell.NestedHtml.clear();
    parts.TextOverride = ATextOverride;
    const size_t bytes = CellPartsBytes(parts);
    if (const auto stale = memo.Parts.find(hash); stale != memo.Parts.end()) {
        memo.Bytes -= CellPartsBytes(stale->second);
        memo.Parts.erase(stale);
    }
    if (memo.Parts.size() >= MaxCellSignatureParts || memo.Bytes + bytes > MaxCellSignaturePartsBytes) {
        memo.Parts.clear();
        memo.Bytes = 0;
    }
    memo.Bytes += bytes;
    memo.Parts.emplace(hash, std::move(parts));
    return digest;
}

}

std::string BuildCellMeasureSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    const THtmlLayoutCell& c = ACell;
    const TCellHtmlDigest html = CellHtmlFacts(c);
    std::string middle = "|html=" + html.Digest;
    if (!IsBlankSignatureText(c.ContentHtml) || !IsBlankSignatureText(c.NestedHtml)) {
        middle += "|css=" + ActiveStyleDigest();
        if (html.HasImages)
            middle += "|igen="
                + std::to_string(GetNestedImageGeneration(
                    std::string(Trim(c.ContentHtml)) + std::string(Trim(c.NestedHtml)),
                    CurrentSceneBuildContext().ActiveViewport));
    }
    return CellSignatureDigest(c, ATextOverride, middle);
}

std::string BuildCellContentResumeSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    const THtmlLayoutCell& c = ACell;
    std::string text = "measure=" + BuildCellMeasureSignature(c, ATextOverride);
    text += "|link=" + Md5Hex(LowerTrim(c.LinkHref));
    for (const THtmlLayoutRun& run : c.Runs)
        text += "|rl" + Md5Hex(LowerTrim(run.LinkHref));
    text += "|dir=" + I(c.TextDirection) + ":" + I(c.UnicodeBidiKind);
    text += "|pos=" + Join({ I(c.PositionKind), I(c.ZIndex), B(c.HasPositionLeft), N(c.PositionLeftPx),
        B(c.HasPositionTop), N(c.PositionTopPx), B(c.HasPositionRight), N(c.PositionRightPx), B(c.HasPositionBottom),
        N(c.PositionBottomPx) });
    text += "|flow=" + Join({ I(c.FloatKind), I(c.ClearKind), I(c.SectionKind), N(c.TextIndent), B(c.MarginLeftAuto),
        B(c.MarginRightAuto) });
    text += "|fx=" + Join({ N(std::clamp(c.Opacity, 0.0f, 1.0f)), B(c.IsolationIsolate), B(c.HasTransform),
        N(c.TransformTranslateX), N(c.TransformTranslateY), N(c.TransformScaleX), N(c.TransformScaleY),
        N(c.TransformRotationDeg), N(c.TransformOriginX), N(c.TransformOriginY), B(c.TransformOriginXIsPercent),
        B(c.TransformOriginYIsPercent), N(c.TransformSkewXDeg), N(c.TransformSkewYDeg), B(c.HasFilter),
        N(c.FilterBlurPx), N(c.FilterBrightness), N(c.FilterGrayscale) });
    text += "|clip=" + Join({ B(c.HasClipPathInset), N(c.ClipPathInsetTop), N(c.ClipPathInsetRight),
        N(c.ClipPathInsetBottom), N(c.ClipPathInsetLeft), B(c.ClipPathInsetTopIsPercent),
        B(c.ClipPathInsetRightIsPercent), B(c.ClipPathInsetBottomIsPercent), B(c.ClipPathInsetLeftIsPercent) });
    text += "|bg=" + Join({ I(c.BackgroundSize), I(c.BackgroundRepeat), I(c.BackgroundPositionX),
        I(c.BackgroundPositionY), B(c.HasBackgroundWidthPercent), N(c.BackgroundWidthPercent),
        B(c.HasBackgroundHeightPercent), N(c.BackgroundHeightPercent), N(c.BackgroundWidthPx),
        N(c.BackgroundHeightPx), B(c.HasBackgroundPositionXPercent), N(c.BackgroundPositionXPercent),
        B(c.HasBackgroundPositionYPercent), N(c.BackgroundPositionYPercent), B(c.HasBackgroundPositionXPx),
        N(c.BackgroundPositionXPx), B(c.HasBackgroundPositionYPx), N(c.BackgroundPositionYPx) });
    return Md5Hex(text);
}

namespace {

// The resume signatures are built for every token of every scene: their text is
// appended in place rather than joined from temporary strings.
struct TSignatureText {
    std::string Text;
    TSignatureText& Key(const char* AKey)
    {
        Text += AKey;
        return *this;
    }
    TSignatureText& Sep()
    {
        Text += ':';
        return *this;
    }
    TSignatureText& I(long long AValue)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
        Text.append(buffer, result.ptr);
        return *this;
    }
    TSignatureText& U(unsigned long long AValue)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
        Text.append(buffer, result.ptr);
        return *this;
    }
    // As N: hundredths, rounded.
    TSignatureText& N(double AValue) { return I(static_cast<long long>(std::nearbyint(AValue * 100.0))); }
    TSignatureText& B(bool AValue)
    {
        Text += AValue ? '1' : '0';
        return *this;
    }
    TSignatureText& LowerTrim(std::string_view AText)
    {
        for (const char c : Trim(AText))
            Text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return *this;
    }
    TSignatureText& Colour(TAlphaColor AColor)
    {
        static const char digits[] = "0123456789ABCDEF";
        const auto value = static_cast<unsigned>(AColor);
        for (int shift = 28; shift >= 0; shift -= 4)
            Text += digits[(value >> shift) & 0xF];
        return *this;
    }
    TSignatureText& Md5(std::string_view AText)
    {
        // Most tokens have no link and no image: the digest of nothing is worked out once.
        static const std::string empty = Md5Hex("");
        Text += AText.empty() ? empty : Md5Hex(AText);
        return *this;
    }
    TSignatureText& Md5LowerTrim(std::string_view AText)
    {
        const std::string_view trimmed = Trim(AText);
        bool lower = true;
        for (const char c : trimmed)
            lower = lower && !(c >= 'A' && c <= 'Z');
        return lower ? Md5(trimmed) : Md5(AsciiLowerCase(trimmed));
    }
};

}

std::string BuildTextTokenSignature(const THtmlTextLayoutToken& AToken)
{
    const THtmlTextLayoutToken& t = AToken;
    TSignatureText s;
    s.Text.reserve(384);
    s.Key("k=").I(t.Kind);
    s.Key("|src=").I(t.SourceParagraphIndex).Sep().I(t.SourceFragmentIndex).Sep().U(t.SourceNodeId).Sep();
    s.I(t.SourceTextOffset).Sep().I(t.SourceTextLength);
    s.Key("|txt=").Md5(t.Text);
    s.Key("|collapsed=").N(t.CollapsedTrailingWidth);
    s.Key("|dir=").I(t.TextDirection).Sep().I(t.UnicodeBidiKind).Sep().I(t.BidiLevel).Sep().I(t.EmbeddingLevelHint);
    s.Sep().I(t.BidiContextDepth);
    s.Key("|shape=").I(t.ClusterCount).Sep().B(t.HasComplexClusters).Sep().B(t.HasBidiControls).Sep();
    s.LowerTrim(t.PrimaryScript).Sep().LowerTrim(t.ShapingFontFamily).Sep().I(t.ShapingRunCount).Sep();
    s.LowerTrim(t.ShapingRunSignature).Sep().B(t.NeedsComplexShaping);
    s.Key("|style=").LowerTrim(t.FontFamily).Sep().N(t.FontSize).Sep().I(t.FontStyles).Sep().Colour(t.FontColor).Sep();
    s.Colour(t.BackgroundColor).Sep().N(t.LineHeight).Sep().N(t.LetterSpacing).Sep().N(t.BaselineOffset);
    s.Key("|flags=").B(t.PreserveWhitespace).Sep().B(t.IsCollapsibleWhitespace).Sep().B(t.StrikeThrough).Sep();
    s.B(t.IsStructuralBreak).Sep().B(t.IsTabStop).Sep().N(t.TabIntervalPx).Sep().N(t.TabPositionPx).Sep();
    s.I(t.TabAlignment).Sep().I(t.TabLeader);
    s.Key("|url=").Md5LowerTrim(t.LinkHref);
    s.Key("|image=").Md5LowerTrim(t.ImageKey).Sep().N(t.ImageBorderRadius);
    s.Key("|control=").I(t.FormControlKind).Sep().LowerTrim(t.FormControlKey).Sep().N(t.FormControlMarginLeft).Sep();
    s.N(t.FormControlMarginTop).Sep().N(t.FormControlMarginRight).Sep().N(t.FormControlMarginBottom);
    return Md5Hex(s.Text);
}

std::string FormatTextBreakToken(bool APresent, const THtmlTextLayoutBreakToken& AToken)
{
    if (!APresent)
        return "none";
    TSignatureText s;
    s.I(AToken.ParagraphIndex).Sep().I(AToken.FragmentIndex).Sep().I(AToken.FragmentTextOffset).Sep();
    s.I(AToken.FragmentTextLength).Sep().I(AToken.TextDirection).Sep().I(AToken.EmbeddingLevelHint).Sep();
    s.I(AToken.BidiContextDepth);
    return s.Text;
}

std::string BuildPaintItemSignature(const THtmlPaintItem& AItem, const std::vector<std::string>& ATokenSignatures)
{
    const THtmlPaintItem& p = AItem;
    TSignatureText s;
    s.Text.reserve(256 + 35 * (p.TextTokens.size() + p.TableCells.size()));
    s.Key("k=").I(p.Kind).Key("|control=").I(p.FormControlKind).Sep().LowerTrim(p.FormControlKey);
    s.Key("|sb=").I(p.SourceBlockIndex).Sep().I(p.SourceBlockCount);
    s.Key("|txt=").Md5(Trim(p.Text)).Key("|nested=").Md5(Trim(p.NestedHtml));
    s.Key("|pad=").N(p.PaddingLeft).Sep().N(p.PaddingTop).Sep().N(p.PaddingRight).Sep().N(p.PaddingBottom);
    s.Key("|img=").Md5(LowerTrim(p.ImageKey) + "|" + LowerTrim(p.BackgroundImageKey));
    s.Key("|imgfit=").I(p.ObjectFit).Sep().I(p.ObjectPositionX).Sep().I(p.ObjectPositionY).Sep();
    s.B(p.HasObjectPositionXPercent).Sep().N(p.ObjectPositionXPercent).Sep().B(p.HasObjectPositionYPercent).Sep();
    s.N(p.ObjectPositionYPercent).Sep().B(p.HasObjectPositionXPx).Sep().N(p.ObjectPositionXPx).Sep();
    s.B(p.HasObjectPositionYPx).Sep().N(p.ObjectPositionYPx).Sep().N(p.ImageWidthHint).Sep().N(p.ImageHeightHint);
    s.Key("|url=").Md5LowerTrim(p.Url);
    s.Key("|bt=").Text += FormatTextBreakToken(p.HasTextBreakToken, p.TextBreakToken);
    s.Key("|tok=").I(static_cast<long long>(p.TextTokens.size()));
    for (size_t k = 0; k < p.TextTokens.size(); ++k) {
        s.Key("|t");
        s.Text += k < ATokenSignatures.size() ? ATokenSignatures[k] : BuildTextTokenSignature(p.TextTokens[k]);
    }
    s.Key("|rows=").I(static_cast<long long>(p.TableRowRects.size()));
    s.Key("|cells=").I(static_cast<long long>(p.TableCells.size()));
    for (const THtmlPaintTableCellMeta& c : p.TableCells) {
        s.Key("|c").I(c.RowIndex).Sep().I(c.LastRowIndex).Sep().I(c.ColumnIndex).Sep().I(c.CellIndex).Sep();
        s.I(c.ColSpan).Sep().I(c.RowSpan).Sep().B(c.IsSpanContinuation).Sep().B(c.HasClippedText).Sep();
        s.Text += c.ContentResumeSignature;
        s.Sep().Text += FormatTextBreakToken(c.HasTextBreakToken, c.TextBreakToken);
    }
    return Md5Hex(s.Text);
}

std::string BuildPaintItemSignature(const THtmlPaintItem& AItem)
{
    return BuildPaintItemSignature(AItem, {});
}

bool HtmlMayReferenceImages(std::string_view AHtml)
{
    for (const char* marker : { "<img", "<picture", "<svg", "<canvas", "<video", "background=", "background-image", "url(" })
        if (AsciiFindIgnoreCase(AHtml, marker) != std::string_view::npos)
            return true;
    return false;
}

bool RunsReferenceImages(const std::vector<THtmlLayoutRun>& ARuns)
{
    return std::any_of(ARuns.begin(), ARuns.end(),
        [](const THtmlLayoutRun& ARun) { return ARun.Kind == mlrImage && !IsBlankSignatureText(ARun.ImageUrl); });
}

bool CellReferencesImages(const THtmlLayoutCell& ACell)
{
    return !IsBlankSignatureText(ACell.ImageUrl) || !IsBlankSignatureText(ACell.BackgroundImageUrl) || RunsReferenceImages(ACell.Runs)
        || HtmlMayReferenceImages(ACell.ContentHtml) || HtmlMayReferenceImages(ACell.NestedHtml);
}

bool BlocksReferenceImages(const std::vector<THtmlLayoutBlock>& ABlocks)
{
    for (const THtmlLayoutBlock& block : ABlocks) {
        if (!IsBlankSignatureText(block.BackgroundImageUrl) || HtmlMayReferenceImages(block.NestedHtml))
            return true;
        for (const THtmlLayoutCell& cell : block.CellItems)
            if (CellReferencesImages(cell))
                return true;
    }
    return false;
}

std::string BuildCellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return WithImageGeneration("cell-paragraphs|" + BuildCellMeasureSignature(ACell, std::string()) + "|w=" + N(AWidth), ACell);
}

std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return WithImageGeneration("cell-height|" + BuildCellMeasureSignature(ACell, ACell.Text) + "|w=" + N(AWidth), ACell);
}

std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap)
{
    if (ABitmap == nullptr || ABitmap->IsNull())
        return MakeCellHeightKey(ACell, AWidth);
    return WithImageGeneration("cell-height-bmp|" + BuildCellMeasureSignature(ACell, ACell.Text) + "|w=" + N(AWidth)
            + "|bmp=" + std::to_string(ABitmap->Width()) + "x" + std::to_string(ABitmap->Height()),
        ACell);
}

float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    float width = ACell.ImageWidthPercent > 0 ? AAvailableWidth * ACell.ImageWidthPercent / 100 : 0;
    if (width <= 0)
        width = ACell.ImageWidth;
    if (ACell.ImageMaxWidthPx > 0 && width > 0)
        width = std::min(width, ACell.ImageMaxWidthPx);
    if (ACell.ImageMaxWidthPercent > 0 && width > 0)
        width = std::min(width, AAvailableWidth * ACell.ImageMaxWidthPercent / 100);
    return width;
}

float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    float width = ACell.ImageMaxWidthPx > 0 ? std::min(AAvailableWidth, ACell.ImageMaxWidthPx) : AAvailableWidth;
    if (ACell.ImageMaxWidthPercent > 0)
        width = std::min(width, AAvailableWidth * ACell.ImageMaxWidthPercent / 100);
    return std::max(ACell.TableIsPresentation ? 24.0f : 40.0f, width);
}

std::string BuildCellPlainText(const THtmlLayoutCell& ACell)
{
    if (!IsBlankSignatureText(ACell.Text))
        return std::string(Trim(ACell.Text));
    std::string text;
    for (const THtmlLayoutRun& run : ACell.Runs) {
        if (IsBlankSignatureText(run.Text))
            continue;
        if (!text.empty())
            text += ' ';
        text += Trim(run.Text);
    }
    return std::string(Trim(text));
}

int32_t ClampTableColumnCount(int32_t ACount) { return std::clamp(ACount, 1, 96); }

}
