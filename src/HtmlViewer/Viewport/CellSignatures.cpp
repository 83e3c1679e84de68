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
#include <cstring>
#include <memory>
#include <type_traits>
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

// The text part of a cell's measure signature: the only part the text override enters.
std::string CellSignatureText(const THtmlLayoutCell& c, const std::string& ATextOverride)
{
    return "txt=" + Md5Hex(std::string(Trim(ATextOverride)) + "|" + std::string(Trim(c.Text)));
}

// The runs part of a cell's measure signature, which follows the text part.
std::string CellSignatureRuns(const THtmlLayoutCell& c)
{
    std::string text = "|runs=" + std::to_string(c.Runs.size());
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
// The fields that CellSignatureText, CellSignatureRuns and CellSignatureTail read,
// written one after the other into AKey (numbers as their bytes, texts with their
// length): two cells whose keys are equal give the same text, runs and tail parts.
template <typename T>
void AppendSignatureField(std::string& AKey, const T& AValue)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view text(AValue);
        AppendSignatureField(AKey, static_cast<uint64_t>(text.size()));
        AKey.append(text);
    } else {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &AValue, sizeof(T));
        AKey.append(bytes, sizeof(T));
    }
}

void AppendRunSignatureFields(std::string& AKey, const THtmlLayoutRun& A)
{
    AppendSignatureField(AKey, A.Kind);
    AppendSignatureField(AKey, A.Text);
    AppendSignatureField(AKey, A.FontFamily);
    AppendSignatureField(AKey, A.FontSize);
    AppendSignatureField(AKey, A.Bold);
    AppendSignatureField(AKey, A.Italic);
    AppendSignatureField(AKey, A.Underline);
    AppendSignatureField(AKey, A.StrikeThrough);
    AppendSignatureField(AKey, A.LineHeight);
    AppendSignatureField(AKey, A.LetterSpacing);
    AppendSignatureField(AKey, A.PreserveWhitespace);
    AppendSignatureField(AKey, A.PreserveLineBreaks);
    AppendSignatureField(AKey, A.NoWrapText);
    AppendSignatureField(AKey, A.IsStructuralBreak);
    AppendSignatureField(AKey, A.IsTabStop);
    AppendSignatureField(AKey, A.TabIntervalPx);
    AppendSignatureField(AKey, A.TabPositionPx);
    AppendSignatureField(AKey, A.TabAlignment);
    AppendSignatureField(AKey, A.TabLeader);
    AppendSignatureField(AKey, A.TextDirection);
    AppendSignatureField(AKey, A.UnicodeBidiKind);
    AppendSignatureField(AKey, A.WordBreakKind);
    AppendSignatureField(AKey, A.OverflowWrapKind);
    AppendSignatureField(AKey, A.ImageUrl);
    AppendSignatureField(AKey, A.ImageAlt);
    AppendSignatureField(AKey, A.ImageWidth);
    AppendSignatureField(AKey, A.ImageHeight);
    AppendSignatureField(AKey, A.ImageWidthPercent);
    AppendSignatureField(AKey, A.ImageMaxWidthPercent);
    AppendSignatureField(AKey, A.ImageMaxWidthPx);
    AppendSignatureField(AKey, A.ImageMaxHeightPx);
    AppendSignatureField(AKey, A.ImageBorderRadius);
    AppendSignatureField(AKey, A.FormControlKind);
    AppendSignatureField(AKey, A.FormControlKey);
    AppendSignatureField(AKey, A.FormControlWidth);
    AppendSignatureField(AKey, A.FormControlHeight);
    AppendSignatureField(AKey, A.FormControlMarginLeft);
    AppendSignatureField(AKey, A.FormControlMarginTop);
    AppendSignatureField(AKey, A.FormControlMarginRight);
    AppendSignatureField(AKey, A.FormControlMarginBottom);
}

void AppendCellSignatureFields(std::string& AKey, const THtmlLayoutCell& A)
{
    AppendSignatureField(AKey, A.Text);
    AppendSignatureField(AKey, A.ImageUrl);
    AppendSignatureField(AKey, A.ImageAlt);
    AppendSignatureField(AKey, A.BackgroundImageUrl);
    AppendSignatureField(AKey, A.WidthPx);
    AppendSignatureField(AKey, A.WidthPercent);
    AppendSignatureField(AKey, A.MinWidthPx);
    AppendSignatureField(AKey, A.MinWidthPercent);
    AppendSignatureField(AKey, A.MaxWidthPx);
    AppendSignatureField(AKey, A.MaxWidthPercent);
    AppendSignatureField(AKey, A.ImageWidth);
    AppendSignatureField(AKey, A.ImageHeight);
    AppendSignatureField(AKey, A.ImageWidthPercent);
    AppendSignatureField(AKey, A.ImageMaxWidthPercent);
    AppendSignatureField(AKey, A.ImageMaxWidthPx);
    AppendSignatureField(AKey, A.ImageMaxHeightPx);
    AppendSignatureField(AKey, A.ImageBorderRadius);
    AppendSignatureField(AKey, A.PaddingLeft);
    AppendSignatureField(AKey, A.PaddingTop);
    AppendSignatureField(AKey, A.PaddingRight);
    AppendSignatureField(AKey, A.PaddingBottom);
    AppendSignatureField(AKey, A.PaddingLeftPercent);
    AppendSignatureField(AKey, A.PaddingTopPercent);
    AppendSignatureField(AKey, A.PaddingRightPercent);
    AppendSignatureField(AKey, A.PaddingBottomPercent);
    AppendSignatureField(AKey, A.HasInlineChrome);
    AppendSignatureField(AKey, A.InlineChromeWidthPx);
    AppendSignatureField(AKey, A.InlineChromeWidthPercent);
    AppendSignatureField(AKey, A.InlineChromeWidthAuto);
    AppendSignatureField(AKey, A.InlineChromeAlign);
    AppendSignatureField(AKey, A.InlineChromeUsesCellSurface);
    AppendSignatureField(AKey, A.InlineChromePaddingLeft);
    AppendSignatureField(AKey, A.InlineChromePaddingTop);
    AppendSignatureField(AKey, A.InlineChromePaddingRight);
    AppendSignatureField(AKey, A.InlineChromePaddingBottom);
    AppendSignatureField(AKey, A.InlineChromeOuterInsetLeft);
    AppendSignatureField(AKey, A.InlineChromeOuterInsetTop);
    AppendSignatureField(AKey, A.InlineChromeOuterInsetRight);
    AppendSignatureField(AKey, A.InlineChromeOuterInsetBottom);
    AppendSignatureField(AKey, A.FontFamily);
    AppendSignatureField(AKey, A.FontSize);
    AppendSignatureField(AKey, A.LineHeight);
    AppendSignatureField(AKey, A.LetterSpacing);
    AppendSignatureField(AKey, A.Bold);
    AppendSignatureField(AKey, A.Italic);
    AppendSignatureField(AKey, A.Underline);
    AppendSignatureField(AKey, A.StrikeThrough);
    AppendSignatureField(AKey, A.PreserveWhitespace);
    AppendSignatureField(AKey, A.PreserveLineBreaks);
    AppendSignatureField(AKey, A.NoWrapText);
    AppendSignatureField(AKey, A.OverflowHidden);
    AppendSignatureField(AKey, A.VisibilityHidden);
    AppendSignatureField(AKey, A.TableIsPresentation);
    AppendSignatureField(AKey, A.IsSpanContinuation);
    AppendSignatureField(AKey, A.IsDivider);
    AppendSignatureField(AKey, A.Align);
    AppendSignatureField(AKey, A.VerticalAlign);
    AppendSignatureField(AKey, A.WordBreakKind);
    AppendSignatureField(AKey, A.OverflowWrapKind);
    AppendSignatureField(AKey, A.TextTransform);
    AppendSignatureField(AKey, A.BoxSizingKind);
    AppendSignatureField(AKey, A.ColumnIndex);
    AppendSignatureField(AKey, A.ColSpan);
    AppendSignatureField(AKey, A.RowSpan);
    AppendSignatureField(AKey, A.BackgroundColor);
    AppendSignatureField(AKey, A.FontColor);
    AppendSignatureField(AKey, A.BorderColor);
    AppendSignatureField(AKey, A.BorderWidth);
    AppendSignatureField(AKey, A.BorderRadius);
    AppendSignatureField(AKey, A.HasShadow);
    AppendSignatureField(AKey, A.HeightPx);
    AppendSignatureField(AKey, static_cast<uint64_t>(A.Runs.size()));
    for (const THtmlLayoutRun& run : A.Runs)
        AppendRunSignatureFields(AKey, run);
}

// The keys of the cells keyed during one document layout: a cell is keyed several times
// (its height at each width, its paragraphs, its solved record), mostly as a copy, and
// building its head and tail costs far more than writing out the fields they read. An
// entry holds those fields (with the text override) and the last key made with them, so
// that a table of many thousand cells keeps the keys of all its cells through the
// solving passes. The head holds text shaping signatures, which the layout's text-width
// memo treats as fixed while it lives, so the entries live in that memo and are freed
// with it when the layout ends; outside a layout nothing is kept.
struct TCellSignatureParts {
    std::string Fields;
    // The markup and style part of the last key made from the entry, and that key.
    std::string Middle;
    std::string Digest;
};

constexpr size_t MaxCellSignatureParts = size_t(1) << 18;
constexpr size_t MaxCellSignaturePartsBytes = size_t(64) << 20;

// The runs and tail parts of the cells keyed during the layout, by the cell's fields
// without the text override: a cell keyed for its height (with its own text) and for its
// paragraphs (with none) builds them once.
struct TCellSignatureBody {
    std::string Fields;
    std::string Runs;
    std::string Tail;
};

struct TCellSignaturePartsMemo {
    std::unordered_map<uint64_t, TCellSignatureParts> Parts;
    std::unordered_map<uint64_t, TCellSignatureBody> Bodies;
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

size_t CellPartsBytes(const TCellSignatureParts& AParts)
{
    return sizeof(TCellSignatureParts) + 64 + AParts.Fields.capacity() + AParts.Middle.capacity()
        + AParts.Digest.capacity();
}

thread_local uint64_t CellSignatureBuildCount = 0;
thread_local uint64_t CellSignatureBodyBuildCount = 0;

size_t CellBodyBytes(const TCellSignatureBody& ABody)
{
    return sizeof(TCellSignatureBody) + 64 + ABody.Fields.capacity() + ABody.Runs.capacity() + ABody.Tail.capacity();
}

std::string BuildCellSignatureDigest(const THtmlLayoutCell& ACell, const std::string& ATextOverride, const std::string& AMiddle)
{
    ++CellSignatureBuildCount;
    ++CellSignatureBodyBuildCount;
    return Md5Hex(CellSignatureText(ACell, ATextOverride) + CellSignatureRuns(ACell) + AMiddle + CellSignatureTail(ACell));
}

// The same digest with the runs and tail parts from the memo when it holds those of a
// cell of the same fields (ACellFields, without the text override).
std::string BuildCellSignatureDigest(TCellSignaturePartsMemo& AMemo, const std::string& ACellFields,
    const THtmlLayoutCell& ACell, const std::string& ATextOverride, const std::string& AMiddle)
{
    const uint64_t hash = std::hash<std::string_view>()(ACellFields);
    auto found = AMemo.Bodies.find(hash);
    if (found == AMemo.Bodies.end() || found->second.Fields != ACellFields) {
        if (found != AMemo.Bodies.end()) {
            AMemo.Bytes -= CellBodyBytes(found->second);
            AMemo.Bodies.erase(found);
        }
        ++CellSignatureBodyBuildCount;
        TCellSignatureBody body { ACellFields, CellSignatureRuns(ACell), CellSignatureTail(ACell) };
        AMemo.Bytes += CellBodyBytes(body);
        found = AMemo.Bodies.emplace(hash, std::move(body)).first;
    }
    ++CellSignatureBuildCount;
    const TCellSignatureBody& body = found->second;
    return Md5Hex(CellSignatureText(ACell, ATextOverride) + body.Runs + AMiddle + body.Tail);
}

// The key of ACell: the MD5 of its head, AMiddle and its tail, from the memo of the
// running layout when it holds the key of a cell of the same fields and AMiddle.
std::string CellSignatureDigest(const THtmlLayoutCell& ACell, const std::string& ATextOverride, const std::string& AMiddle)
{
    TCellKeyMemos* const memos = CurrentCellKeyMemos();
    if (memos == nullptr)
        return BuildCellSignatureDigest(ACell, ATextOverride, AMiddle);
    TCellSignaturePartsMemo& memo = memos->Parts;
    std::string cellFields;
    AppendCellSignatureFields(cellFields, ACell);
    std::string fields = cellFields;
    AppendSignatureField(fields, ATextOverride);
    const uint64_t hash = std::hash<std::string_view>()(fields);
    const auto found = memo.Parts.find(hash);
    if (found != memo.Parts.end() && found->second.Fields == fields) {
        TCellSignatureParts& parts = found->second;
        if (parts.Middle != AMiddle) {
            memo.Bytes -= CellPartsBytes(parts);
            parts.Digest = BuildCellSignatureDigest(memo, cellFields, ACell, ATextOverride, AMiddle);
            parts.Middle = AMiddle;
            memo.Bytes += CellPartsBytes(parts);
        }
        return parts.Digest;
    }
    TCellSignatureParts parts;
    parts.Digest = BuildCellSignatureDigest(memo, cellFields, ACell, ATextOverride, AMiddle);
    parts.Middle = AMiddle;
    parts.Fields = std::move(fields);
    std::string digest = parts.Digest;
    const size_t bytes = CellPartsBytes(parts);
    if (found != memo.Parts.end()) {
        memo.Bytes -= CellPartsBytes(found->second);
        memo.Parts.erase(found);
    }
    if (memo.Parts.size() >= MaxCellSignatureParts || memo.Bodies.size() >= MaxCellSignatureParts
        || memo.Bytes + bytes > MaxCellSignaturePartsBytes) {
        memo.Parts.clear();
        memo.Bodies.clear();
        memo.Bytes = 0;
    }
    memo.Bytes += bytes;
    memo.Parts.emplace(hash, std::move(parts));
    return digest;
}

}

uint64_t CellSignatureBuilds() { return CellSignatureBuildCount; }

uint64_t CellSignatureBodyBuilds() { return CellSignatureBodyBuildCount; }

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
    s.LowerTrim(t.ShapingRunSignature.Hex()).Sep().B(t.NeedsComplexShaping);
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
