#include "HtmlViewer/Viewport/CellSignatures.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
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

std::string LowerTrim(std::string_view AText) { return AsciiLowerCase(Trim(AText)); }

// The resume signatures and the cell keys are built for every token and every cell of
// every scene: their text is appended in place rather than joined from temporary strings.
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
// layout (its height at each width, its paragraphs, its solved record), and the height
// measurement keys a copy of the cell each time, so its markup, which runs to many
// kilobytes, comes at a new address with every keying. During a layout the facts are
// therefore kept by the markup itself: found through a hash of its lengths and of a few
// spans read from its start, its end and evenly between, and taken only when the kept
// copy of the markup compares equal, which costs a fraction of the digest it saves.
struct TCellHtmlFacts {
    std::string Content;
    std::string Nested;
    std::string Digest;
    bool HasImages = false;
    // Whether the markup may name an image at all (HtmlMayReferenceImages of either
    // part), worked out when a key first asks for it: -1 until then.
    int8_t MayReferenceImages = -1;
};

constexpr size_t MaxCellHtmlFacts = 8192;
constexpr size_t MaxCellHtmlFactsBytes = size_t(32) << 20;

struct TCellHtmlFactsMemo {
    std::unordered_multimap<uint64_t, TCellHtmlFacts> Facts;
    size_t Bytes = 0;
};

// The memo of the running layout, null outside a layout.
TCellHtmlFactsMemo* CurrentCellHtmlFactsMemo();

// The look-up hash of a cell's trimmed markup: its two lengths and up to 64 bytes at the
// start and the end and 16 at each of eight evenly spaced places of each part. Markup that
// differs elsewhere shares the hash and is told apart by the full comparison.
uint64_t CellHtmlSampleHash(std::string_view AContent, std::string_view ANested)
{
    char sample[2 * (16 + 64 + 64 + 8 * 16)];
    size_t size = 0;
    const auto put = [&](std::string_view APart) {
        const uint64_t length = APart.size();
        std::memcpy(sample + size, &length, sizeof length);
        size += sizeof length;
        if (APart.size() <= 256) {
            std::memcpy(sample + size, APart.data(), APart.size());
            size += APart.size();
            return;
        }
        std::memcpy(sample + size, APart.data(), 64);
        size += 64;
        std::memcpy(sample + size, APart.data() + APart.size() - 64, 64);
        size += 64;
        const size_t step = (APart.size() - 16) / 9;
        for (size_t i = 1; i <= 8; ++i) {
            std::memcpy(sample + size, APart.data() + i * step, 16);
            size += 16;
        }
    };
    put(AContent);
    put(ANested);
    return std::hash<std::string_view>()(std::string_view(sample, size));
}

thread_local uint64_t CellHtmlDigestBuildCount = 0;

void FillCellHtmlFacts(TCellHtmlFacts& AFacts, std::string_view AContent, std::string_view ANested)
{
    ++CellHtmlDigestBuildCount;
    std::string html;
    html.reserve(AContent.size() + 1 + ANested.size());
    html.append(AContent).append(1, '|').append(ANested);
    AFacts.Digest = Md5Hex(html);
    // The image test reads the two parts joined without the separator.
    html.erase(AContent.size(), 1);
    AFacts.HasImages = HtmlHasImageElements(html);
}

// The facts of ACell's markup; AFacts holds them outside a layout.
TCellHtmlFacts& CellHtmlFacts(const THtmlLayoutCell& ACell, TCellHtmlFacts& AFacts)
{
    const std::string_view content = Trim(ACell.ContentHtml);
    const std::string_view nested = Trim(ACell.NestedHtml);
    TCellHtmlFactsMemo* const kept = CurrentCellHtmlFactsMemo();
    if (kept == nullptr) {
        FillCellHtmlFacts(AFacts, content, nested);
        return AFacts;
    }
    TCellHtmlFactsMemo& memo = *kept;
    const uint64_t hash = CellHtmlSampleHash(content, nested);
    // Markup sharing the hash is told apart by full comparisons. A mail of many cells with
    // the same lengths and the same sampled spans would have every look-up compare them
    // all, so a few are kept per hash and the markup of any further one is digested anew
    // at each keying, as outside a layout.
    constexpr size_t MaxSharingHash = 4;
    const auto [first, last] = memo.Facts.equal_range(hash);
    size_t sharing = 0;
    for (auto at = first; at != last; ++at, ++sharing)
        if (at->second.Content == content && at->second.Nested == nested)
            return at->second;
    if (sharing >= MaxSharingHash) {
        FillCellHtmlFacts(AFacts, content, nested);
        return AFacts;
    }
    const size_t bytes = content.size() + nested.size();
    if (memo.Facts.size() >= MaxCellHtmlFacts || memo.Bytes + bytes > MaxCellHtmlFactsBytes) {
        memo.Facts.clear();
        memo.Bytes = 0;
    }
    TCellHtmlFacts& facts = memo.Facts.emplace(hash, TCellHtmlFacts())->second;
    facts.Content.assign(content);
    facts.Nested.assign(nested);
    FillCellHtmlFacts(facts, content, nested);
    memo.Bytes += bytes;
    return facts;
}

// HtmlMayReferenceImages of the cell's content or nested HTML from facts of the memo of a
// layout. The markers hold no trimmable character, so the trimmed markup the facts keep
// gives the same answer.
bool FactsMayReferenceImages(TCellHtmlFacts& AFacts)
{
    if (AFacts.MayReferenceImages < 0)
        AFacts.MayReferenceImages = HtmlMayReferenceImages(AFacts.Content) || HtmlMayReferenceImages(AFacts.Nested) ? 1 : 0;
    return AFacts.MayReferenceImages == 1;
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

namespace {

// Md5Hex of the lower-cased trimmed URLs and the trimmed alternative text joined by "|"
// (AParts alternates: a URL, then a text, then a URL, ...). Most runs and cells have none
// of them: the digest of the bare separators is worked out once.
void AppendImageDigest(TSignatureText& AText, std::initializer_list<std::string_view> AParts)
{
    bool blank = true;
    size_t size = 0;
    for (const std::string_view part : AParts) {
        blank = blank && Trim(part).empty();
        size += part.size() + 1;
    }
    if (blank) {
        static const std::string separators[] = { Md5Hex(""), Md5Hex("|"), Md5Hex("||") };
        if (AParts.size() <= std::size(separators)) {
            AText.Text += separators[AParts.size() - 1];
            return;
        }
    }
    std::string data;
    data.reserve(size);
    bool url = true;
    bool first = true;
    for (const std::string_view part : AParts) {
        if (!first)
            data += '|';
        first = false;
        const std::string_view trimmed = Trim(part);
        if (url)
            for (const char c : trimmed)
                data += Velmora::Core::AsciiToLower(c);
        else
            data += trimmed;
        url = !url;
    }
    AText.Text += Md5Hex(data);
}

// The fields of a run joined by ":" (numbers as N, flags as B, texts lower-cased and
// trimmed or as digests).
void AppendRunSignature(TSignatureText& s, const THtmlLayoutRun& r)
{
    s.I(r.Kind).Sep().Md5(Trim(r.Text)).Sep().LowerTrim(r.FontFamily).Sep().N(r.FontSize).Sep();
    s.B(r.Bold).B(r.Italic).B(r.Underline).B(r.StrikeThrough).Sep().N(r.LineHeight).Sep().N(r.LetterSpacing).Sep();
    s.B(r.PreserveWhitespace).B(r.PreserveLineBreaks).B(r.NoWrapText).Sep().B(r.IsStructuralBreak).Sep();
    s.B(r.IsTabStop).Sep().N(r.TabIntervalPx).Sep().N(r.Object().TabPositionPx).Sep().I(r.Object().TabAlignment).Sep();
    s.I(r.Object().TabLeader).Sep().I(r.TextDirection).Sep().I(r.UnicodeBidiKind).Sep();
    if (r.Kind == mlrText && !IsBlankSignatureText(r.Text))
        s.LowerTrim(ViewerShapingRunSignature(r.Text, r.FontFamily, r.TextDirection));
    s.Sep().I(r.WordBreakKind).Sep().I(r.OverflowWrapKind).Sep();
    AppendImageDigest(s, { r.Object().ImageUrl, r.Object().ImageAlt });
    s.Sep()
        .N(r.Object().ImageWidth)
        .Sep()
        .N(r.Object().ImageHeight)
        .Sep()
        .N(r.Object().ImageWidthPercent)
        .Sep()
        .N(r.Object().ImageMaxWidthPercent);
    s.Sep()
        .N(r.Object().ImageMaxWidthPx)
        .Sep()
        .N(r.Object().ImageMaxHeightPx)
        .Sep()
        .N(r.Object().ImageBorderRadius)
        .Sep()
        .I(r.FormControlKind);
    s.Sep()
        .LowerTrim(r.Object().FormControlKey)
        .Sep()
        .N(r.Object().FormControlWidth)
        .Sep()
        .N(r.Object().FormControlHeight)
        .Sep();
    s.N(r.Object().FormControlMarginLeft)
        .Sep()
        .N(r.Object().FormControlMarginTop)
        .Sep()
        .N(r.Object().FormControlMarginRight)
        .Sep();
    s.N(r.Object().FormControlMarginBottom);
}

}

std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun)
{
    TSignatureText s;
    s.Text.reserve(256);
    AppendRunSignature(s, ARun);
    return std::move(s.Text);
}

namespace {

// The text part of a cell's measure signature: the digest of the text override and the
// cell's text.
void AppendCellSignatureText(TSignatureText& s, const THtmlLayoutCell& c, const std::string& ATextOverride)
{
    const std::string_view override = Trim(ATextOverride);
    const std::string_view text = Trim(c.Text);
    std::string data;
    data.reserve(override.size() + 1 + text.size());
    data.append(override).append(1, '|').append(text);
    s.Key("txt=").Text += Md5Hex(data);
}

// The runs part of a cell's measure signature, which follows its text part.
void AppendCellSignatureRuns(TSignatureText& s, const THtmlLayoutCell& c)
{
    s.Key("|runs=").U(c.Runs.size());
    for (const THtmlLayoutRun& run : c.Runs) {
        s.Key("|r");
        AppendRunSignature(s, run);
    }
}

// The box, image, font and paint part of a cell's measure signature.
void AppendCellSignatureTail(TSignatureText& s, const THtmlLayoutCell& c)
{
    s.Key("|img=");
    AppendImageDigest(s, { c.ImageUrl, c.ImageAlt, c.BackgroundImageUrl });
    s.Key("|w=").N(c.WidthPx).Sep().N(c.WidthPercent).Key("|mw=").N(c.MinWidthPx).Sep().N(c.MinWidthPercent);
    s.Key("|xw=").N(c.MaxWidthPx).Sep().N(c.MaxWidthPercent);
    s.Key("|ih=").N(c.ImageWidth).Sep().N(c.ImageHeight).Sep().N(c.ImageWidthPercent).Sep();
    s.N(c.ImageMaxWidthPercent).Sep().N(c.ImageMaxWidthPx).Sep().N(c.ImageMaxHeightPx).Sep().N(c.ImageBorderRadius);
    s.Key("|pad=").N(c.PaddingLeft).Sep().N(c.PaddingTop).Sep().N(c.PaddingRight).Sep().N(c.PaddingBottom).Sep();
    s.N(c.PaddingLeftPercent).Sep().N(c.PaddingTopPercent).Sep().N(c.PaddingRightPercent).Sep();
    s.N(c.PaddingBottomPercent);
    s.Key("|chrome=").B(c.HasInlineChrome).Sep().N(c.InlineChromeWidthPx).Sep().N(c.InlineChromeWidthPercent).Sep();
    s.B(c.InlineChromeWidthAuto).Sep().I(c.InlineChromeAlign).Sep().B(c.InlineChromeUsesCellSurface).Sep();
    s.N(c.InlineChromePaddingLeft).Sep().N(c.InlineChromePaddingTop).Sep().N(c.InlineChromePaddingRight).Sep();
    s.N(c.InlineChromePaddingBottom).Sep().N(c.InlineChromeOuterInsetLeft).Sep().N(c.InlineChromeOuterInsetTop).Sep();
    s.N(c.InlineChromeOuterInsetRight).Sep().N(c.InlineChromeOuterInsetBottom);
    s.Key("|font=").LowerTrim(c.FontFamily).Sep().N(c.FontSize).Sep().N(c.LineHeight).Sep().N(c.LetterSpacing);
    s.Key("|flags=").B(c.Bold).B(c.Italic).B(c.Underline).B(c.StrikeThrough).B(c.PreserveWhitespace);
    s.B(c.PreserveLineBreaks).B(c.NoWrapText).B(c.OverflowHidden).B(c.VisibilityHidden).B(c.TableIsPresentation);
    // Written only where set, so that the keys of other cells stay as they were.
    if (c.TableCellPaddingGiven)
        s.Key("|cellpadding");
    s.B(c.IsSpanContinuation).B(c.IsDivider);
    s.Key("|layout=").I(c.Align).Sep().I(c.VerticalAlign).Sep().I(c.WordBreakKind).Sep().I(c.OverflowWrapKind).Sep();
    s.I(c.TextTransform).Sep().I(c.BoxSizingKind);
    s.Key("|span=").I(c.ColumnIndex).Sep().I(c.ColSpan).Sep().I(c.RowSpan);
    s.Key("|paint=").Colour(c.BackgroundColor).Sep().Colour(c.FontColor).Sep().Colour(c.BorderColor).Sep();
    s.N(c.BorderWidth).Sep().N(c.BorderRadius).Sep().B(c.HasShadow).Sep().N(c.HeightPx);
    // The borders the content stands inside, side by side, where it has any (the keys of
    // cells without them stay as they were).
    const float sides[] = { CellContentBorderSide(c, hbeTop), CellContentBorderSide(c, hbeRight),
        CellContentBorderSide(c, hbeBottom), CellContentBorderSide(c, hbeLeft) };
    if (sides[0] > 0 || sides[1] > 0 || sides[2] > 0 || sides[3] > 0) {
        s.Key("|sides=").N(sides[0]);
        for (int i = 1; i < 4; ++i)
            s.Sep().N(sides[i]);
    }
}

// The fields that the text, runs and tail parts of a cell's key read, written one after
// the other into a key (numbers as their bytes, texts with their length): two cells whose
// keys are equal give the same parts.
class TSignatureFields {
public:
    explicit TSignatureFields(std::string& AKey) : FKey(AKey) {}
    ~TSignatureFields() { Flush(); }
    TSignatureFields(const TSignatureFields&) = delete;
    TSignatureFields& operator=(const TSignatureFields&) = delete;

    // Numbers and flags are gathered in a small buffer and written to the key in one
    // piece with the next text, since a cell has about a hundred of them. Every look-up
    // of a cell writes them all: each is a copy of a few bytes, not a call.
    template <typename T>
    [[gnu::always_inline]] inline void Add(const T& AValue)
    {
        if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            const std::string_view text(AValue);
            Add(static_cast<uint64_t>(text.size()));
            Flush();
            FKey.append(text);
        } else {
            static_assert(std::is_trivially_copyable_v<T>);
            if (FSize + sizeof(T) > sizeof FBuffer)
                Flush();
            std::memcpy(FBuffer + FSize, &AValue, sizeof(T));
            FSize += sizeof(T);
        }
    }

    void Flush()
    {
        FKey.append(FBuffer, FSize);
        FSize = 0;
    }

private:
    std::string& FKey;
    char FBuffer[256];
    size_t FSize = 0;
};

// The image box fields that runs and cells both have.
// The record's image fields: a run holds them apart, a cell in itself.
template <typename TRecord> const auto& ImageFieldsOf(const TRecord& ARecord)
{
    if constexpr (requires { ARecord.Object(); })
        return ARecord.Object();
    else
        return ARecord;
}

template <typename TRecord> void AppendImageBoxFields(TSignatureFields& AKey, const TRecord& ARecord)
{
    const auto& A = ImageFieldsOf(ARecord);
    AKey.Add(A.ImageWidth);
    AKey.Add(A.ImageHeight);
    AKey.Add(A.ImageWidthPercent);
    AKey.Add(A.ImageMaxWidthPercent);
    AKey.Add(A.ImageMaxWidthPx);
    AKey.Add(A.ImageMaxHeightPx);
    AKey.Add(A.ImageBorderRadius);
}

void AppendRunSignatureFields(TSignatureFields& AKey, const THtmlLayoutRun& A)
{
    AKey.Add(A.Kind);
    AKey.Add(A.Text);
    AKey.Add(A.FontFamily);
    AKey.Add(A.FontSize);
    AKey.Add(A.Bold);
    AKey.Add(A.Italic);
    AKey.Add(A.Underline);
    AKey.Add(A.StrikeThrough);
    AKey.Add(A.LineHeight);
    AKey.Add(A.LetterSpacing);
    AKey.Add(A.PreserveWhitespace);
    AKey.Add(A.PreserveLineBreaks);
    AKey.Add(A.NoWrapText);
    AKey.Add(A.IsStructuralBreak);
    AKey.Add(A.IsTabStop);
    AKey.Add(A.TabIntervalPx);
    AKey.Add(A.Object().TabPositionPx);
    AKey.Add(A.Object().TabAlignment);
    AKey.Add(A.Object().TabLeader);
    AKey.Add(A.TextDirection);
    AKey.Add(A.UnicodeBidiKind);
    AKey.Add(A.WordBreakKind);
    AKey.Add(A.OverflowWrapKind);
    AKey.Add(A.Object().ImageUrl);
    AKey.Add(A.Object().ImageAlt);
    AppendImageBoxFields(AKey, A);
    AKey.Add(A.FormControlKind);
    AKey.Add(A.Object().FormControlKey);
    AKey.Add(A.Object().FormControlWidth);
    AKey.Add(A.Object().FormControlHeight);
    AKey.Add(A.Object().FormControlMarginLeft);
    AKey.Add(A.Object().FormControlMarginTop);
    AKey.Add(A.Object().FormControlMarginRight);
    AKey.Add(A.Object().FormControlMarginBottom);
}

void AppendCellSignatureFields(TSignatureFields& AKey, const THtmlLayoutCell& A)
{
    AKey.Add(A.Text);
    AKey.Add(A.ImageUrl);
    AKey.Add(A.ImageAlt);
    AKey.Add(A.BackgroundImageUrl);
    AKey.Add(A.WidthPx);
    AKey.Add(A.WidthPercent);
    AKey.Add(A.MinWidthPx);
    AKey.Add(A.MinWidthPercent);
    AKey.Add(A.MaxWidthPx);
    AKey.Add(A.MaxWidthPercent);
    AppendImageBoxFields(AKey, A);
    AKey.Add(A.PaddingLeft);
    AKey.Add(A.PaddingTop);
    AKey.Add(A.PaddingRight);
    AKey.Add(A.PaddingBottom);
    AKey.Add(A.PaddingLeftPercent);
    AKey.Add(A.PaddingTopPercent);
    AKey.Add(A.PaddingRightPercent);
    AKey.Add(A.PaddingBottomPercent);
    AKey.Add(A.HasInlineChrome);
    AKey.Add(A.InlineChromeWidthPx);
    AKey.Add(A.InlineChromeWidthPercent);
    AKey.Add(A.InlineChromeWidthAuto);
    AKey.Add(A.InlineChromeAlign);
    AKey.Add(A.InlineChromeUsesCellSurface);
    AKey.Add(A.InlineChromePaddingLeft);
    AKey.Add(A.InlineChromePaddingTop);
    AKey.Add(A.InlineChromePaddingRight);
    AKey.Add(A.InlineChromePaddingBottom);
    AKey.Add(A.InlineChromeOuterInsetLeft);
    AKey.Add(A.InlineChromeOuterInsetTop);
    AKey.Add(A.InlineChromeOuterInsetRight);
    AKey.Add(A.InlineChromeOuterInsetBottom);
    AKey.Add(A.FontFamily);
    AKey.Add(A.FontSize);
    AKey.Add(A.LineHeight);
    AKey.Add(A.LetterSpacing);
    AKey.Add(A.Bold);
    AKey.Add(A.Italic);
    AKey.Add(A.Underline);
    AKey.Add(A.StrikeThrough);
    AKey.Add(A.PreserveWhitespace);
    AKey.Add(A.PreserveLineBreaks);
    AKey.Add(A.NoWrapText);
    AKey.Add(A.OverflowHidden);
    AKey.Add(A.VisibilityHidden);
    AKey.Add(A.TableIsPresentation);
    AKey.Add(A.TableCellPaddingGiven);
    AKey.Add(A.IsSpanContinuation);
    AKey.Add(A.IsDivider);
    AKey.Add(A.Align);
    AKey.Add(A.VerticalAlign);
    AKey.Add(A.WordBreakKind);
    AKey.Add(A.OverflowWrapKind);
    AKey.Add(A.TextTransform);
    AKey.Add(A.BoxSizingKind);
    AKey.Add(A.ColumnIndex);
    AKey.Add(A.ColSpan);
    AKey.Add(A.RowSpan);
    AKey.Add(A.BackgroundColor);
    AKey.Add(A.FontColor);
    AKey.Add(A.BorderColor);
    AKey.Add(A.BorderWidth);
    AKey.Add(A.BorderEdges);
    AKey.Add(A.BorderSideWidths);
    AKey.Add(A.BorderRadius);
    AKey.Add(A.HasShadow);
    AKey.Add(A.HeightPx);
    AKey.Add(static_cast<uint64_t>(A.Runs.size()));
    for (const THtmlLayoutRun& run : A.Runs)
        AppendRunSignatureFields(AKey, run);
}

// The keys of the cells keyed during one document layout: a cell is keyed several times
// (its height at each width, its paragraphs, its solved record), mostly as a copy, and
// building its runs and tail parts costs far more than writing out the fields they read.
// An entry holds those fields (without the text override), the runs and tail parts made
// from them, and the last few keys made with them, each with its text override and its
// markup and style part: a table of many thousand cells keeps the keys of all its cells
// through the solving passes, a cell keyed with and without its text builds its runs and
// tail once, and so do cells that differ only in their markup (builder tables give many
// cells the same box and font). The runs part holds text shaping signatures, which the
// layout's text-width memo treats as fixed while it lives, so the entries live in that
// memo and are freed with it when the layout ends; outside a layout nothing is kept.
struct TCellSignatureKey {
    std::string TextOverride;
    std::string Middle;
    std::string Digest;
};

struct TCellSignatureParts {
    std::string Fields;
    std::string Runs;
    std::string Tail;
    // Newest last.
    std::vector<TCellSignatureKey> Keys;
};

constexpr size_t MaxCellSignatureParts = size_t(1) << 18;
constexpr size_t MaxCellSignaturePartsBytes = size_t(64) << 20;
// Keys kept per entry: a cell is keyed with its text and without, each with its markup;
// cells sharing the fields may have more markups, whose keys are then made again from the
// kept parts.
constexpr size_t MaxCellSignatureKeys = 8;

struct TCellSignaturePartsMemo {
    std::unordered_map<uint64_t, TCellSignatureParts> Parts;
    size_t Bytes = 0;
    // The buffer the fields of a look-up are written to.
    std::string Fields;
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

size_t CellKeyBytes(const TCellSignatureKey& AKey)
{
    return sizeof(TCellSignatureKey) + AKey.TextOverride.capacity() + AKey.Middle.capacity() + AKey.Digest.capacity();
}

size_t CellPartsBytes(const TCellSignatureParts& AParts)
{
    size_t bytes = sizeof(TCellSignatureParts) + 64 + AParts.Fields.capacity() + AParts.Runs.capacity()
        + AParts.Tail.capacity() + (AParts.Keys.capacity() - AParts.Keys.size()) * sizeof(TCellSignatureKey);
    for (const TCellSignatureKey& key : AParts.Keys)
        bytes += CellKeyBytes(key);
    return bytes;
}

thread_local uint64_t CellSignatureBuildCount = 0;
thread_local uint64_t CellSignatureBodyBuildCount = 0;

// The runs and tail parts of ACell's key.
void BuildCellSignatureBody(const THtmlLayoutCell& ACell, std::string& ARuns, std::string& ATail)
{
    ++CellSignatureBodyBuildCount;
    TSignatureText runs, tail;
    runs.Text.reserve(512);
    tail.Text.reserve(320);
    AppendCellSignatureRuns(runs, ACell);
    AppendCellSignatureTail(tail, ACell);
    ARuns = std::move(runs.Text);
    ATail = std::move(tail.Text);
}

// The key: the MD5 of the text part, the runs part, AMiddle and the tail part.
std::string DigestCellSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride, std::string_view ARuns,
    std::string_view AMiddle, std::string_view ATail)
{
    ++CellSignatureBuildCount;
    TSignatureText s;
    s.Text.reserve(48 + ARuns.size() + AMiddle.size() + ATail.size());
    AppendCellSignatureText(s, ACell, ATextOverride);
    s.Text.append(ARuns).append(AMiddle).append(ATail);
    return Md5Hex(s.Text);
}

// The key of ACell: the MD5 of its text, runs, AMiddle and tail parts, from the memo of
// the running layout when it holds the parts or the key of a cell of the same fields.
std::string CellSignatureDigest(const THtmlLayoutCell& ACell, const std::string& ATextOverride, const std::string& AMiddle)
{
    TCellKeyMemos* const memos = CurrentCellKeyMemos();
    if (memos == nullptr) {
        std::string runs, tail;
        BuildCellSignatureBody(ACell, runs, tail);
        return DigestCellSignature(ACell, ATextOverride, runs, AMiddle, tail);
    }
    TCellSignaturePartsMemo& memo = memos->Parts;
    std::string& fields = memo.Fields;
    fields.clear();
    {
        TSignatureFields writer(fields);
        AppendCellSignatureFields(writer, ACell);
    }
    const uint64_t hash = std::hash<std::string_view>()(fields);
    auto found = memo.Parts.find(hash);
    if (found != memo.Parts.end() && found->second.Fields != fields) {
        // Another cell's fields under the same hash: this cell's entry takes its place.
        memo.Bytes -= CellPartsBytes(found->second);
        memo.Parts.erase(found);
        found = memo.Parts.end();
    }
    if (found == memo.Parts.end()) {
        TCellSignatureParts parts;
        parts.Fields = fields;
        BuildCellSignatureBody(ACell, parts.Runs, parts.Tail);
        const size_t bytes = CellPartsBytes(parts);
        if (memo.Parts.size() >= MaxCellSignatureParts || memo.Bytes + bytes > MaxCellSignaturePartsBytes) {
            memo.Parts.clear();
            memo.Bytes = 0;
        }
        memo.Bytes += bytes;
        found = memo.Parts.emplace(hash, std::move(parts)).first;
    }
    TCellSignatureParts& parts = found->second;
    for (const TCellSignatureKey& key : parts.Keys)
        if (key.TextOverride == ATextOverride && key.Middle == AMiddle)
            return key.Digest;
    memo.Bytes -= CellPartsBytes(parts);
    if (parts.Keys.size() >= MaxCellSignatureKeys)
        parts.Keys.erase(parts.Keys.begin());
    TCellSignatureKey& key = parts.Keys.emplace_back();
    key.TextOverride = ATextOverride;
    key.Middle = AMiddle;
    key.Digest = DigestCellSignature(ACell, ATextOverride, parts.Runs, AMiddle, parts.Tail);
    memo.Bytes += CellPartsBytes(parts);
    return key.Digest;
}

}

uint64_t CellSignatureBuilds() { return CellSignatureBuildCount; }
uint64_t CellSignatureBodyBuilds() { return CellSignatureBodyBuildCount; }
uint64_t CellHtmlDigestBuilds() { return CellHtmlDigestBuildCount; }

namespace {

// BuildCellMeasureSignature; with AReferencesImages also whether the cell's keys carry
// the image generation (the cell names an image or a background, a run is an image, or
// its markup may name one), the markup told from the facts the signature looked up.
std::string CellMeasureSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride, bool* AReferencesImages)
{
    const THtmlLayoutCell& c = ACell;
    TCellHtmlFacts outside;
    TCellHtmlFacts& html = CellHtmlFacts(c, outside);
    std::string middle;
    middle.reserve(160);
    middle.append("|html=").append(html.Digest);
    if (!IsBlankSignatureText(c.ContentHtml) || !IsBlankSignatureText(c.NestedHtml)) {
        middle.append("|css=").append(ActiveStyleDigest());
        // The nested image generation of the joined markup, whose image test HasImages is.
        if (html.HasImages)
            middle.append("|igen=").append(
                std::to_string(GetViewportImageGeneration(CurrentSceneBuildContext().ActiveViewport)));
    }
    if (AReferencesImages != nullptr) {
        if (!IsBlankSignatureText(c.ImageUrl) || !IsBlankSignatureText(c.BackgroundImageUrl) || RunsReferenceImages(c.Runs))
            *AReferencesImages = true;
        else if (&html == &outside)
            // Facts of no memo (outside a layout, or past the markups kept per hash) keep no
            // markup.
            *AReferencesImages = HtmlMayReferenceImages(c.ContentHtml) || HtmlMayReferenceImages(c.NestedHtml);
        else
            *AReferencesImages = FactsMayReferenceImages(html);
    }
    return CellSignatureDigest(c, ATextOverride, middle);
}

// "APrefix|" + the measure signature + ARest, with "|img=" and the image generation when
// the cell references images.
std::string MakeCellKey(const char* APrefix, const THtmlLayoutCell& ACell, const std::string& ATextOverride,
    const std::string& ARest)
{
    bool images = false;
    std::string key = APrefix;
    key += '|';
    key += CellMeasureSignature(ACell, ATextOverride, &images);
    key += ARest;
    // Lines without text take other heights in the quirks modes.
    if (ACell.DocumentMode != hdmNoQuirks)
        key += "|mode=" + std::to_string(static_cast<int>(ACell.DocumentMode));
    if (images)
        key += "|img=" + std::to_string(GetCurrentImageGeneration());
    return key;
}

}

std::string BuildCellMeasureSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    return CellMeasureSignature(ACell, ATextOverride, nullptr);
}

std::string BuildCellContentResumeSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    const THtmlLayoutCell& c = ACell;
    TSignatureText s;
    s.Text.reserve(400 + 35 * c.Runs.size());
    s.Key("measure=").Text += BuildCellMeasureSignature(c, ATextOverride);
    s.Key("|link=").Md5LowerTrim(c.LinkHref);
    for (const THtmlLayoutRun& run : c.Runs)
        s.Key("|rl").Md5LowerTrim(run.LinkHref);
    s.Key("|dir=").I(c.TextDirection).Sep().I(c.UnicodeBidiKind);
    s.Key("|pos=").I(c.PositionKind).Sep().I(c.ZIndex).Sep().B(c.HasPositionLeft).Sep().N(c.PositionLeftPx).Sep();
    s.B(c.HasPositionTop).Sep().N(c.PositionTopPx).Sep().B(c.HasPositionRight).Sep().N(c.PositionRightPx).Sep();
    s.B(c.HasPositionBottom).Sep().N(c.PositionBottomPx);
    s.Key("|flow=").I(c.FloatKind).Sep().I(c.ClearKind).Sep().I(c.SectionKind).Sep().N(c.TextIndent).Sep();
    s.B(c.MarginLeftAuto).Sep().B(c.MarginRightAuto);
    s.Key("|fx=").N(std::clamp(c.Opacity, 0.0f, 1.0f)).Sep().B(c.IsolationIsolate).Sep().B(c.HasTransform).Sep();
    s.N(c.TransformTranslateX).Sep().N(c.TransformTranslateY).Sep().N(c.TransformScaleX).Sep();
    s.N(c.TransformScaleY).Sep().N(c.TransformRotationDeg).Sep().N(c.TransformOriginX).Sep();
    s.N(c.TransformOriginY).Sep().B(c.TransformOriginXIsPercent).Sep().B(c.TransformOriginYIsPercent).Sep();
    s.N(c.TransformSkewXDeg).Sep().N(c.TransformSkewYDeg).Sep().B(c.HasFilter).Sep().N(c.FilterBlurPx).Sep();
    s.N(c.FilterBrightness).Sep().N(c.FilterGrayscale);
    s.Key("|clip=").B(c.HasClipPathInset).Sep().N(c.ClipPathInsetTop).Sep().N(c.ClipPathInsetRight).Sep();
    s.N(c.ClipPathInsetBottom).Sep().N(c.ClipPathInsetLeft).Sep().B(c.ClipPathInsetTopIsPercent).Sep();
    s.B(c.ClipPathInsetRightIsPercent).Sep().B(c.ClipPathInsetBottomIsPercent).Sep();
    s.B(c.ClipPathInsetLeftIsPercent);
    s.Key("|bg=").I(c.BackgroundSize).Sep().I(c.BackgroundRepeat).Sep().I(c.BackgroundPositionX).Sep();
    s.I(c.BackgroundPositionY).Sep().B(c.HasBackgroundWidthPercent).Sep().N(c.BackgroundWidthPercent).Sep();
    s.B(c.HasBackgroundHeightPercent).Sep().N(c.BackgroundHeightPercent).Sep().N(c.BackgroundWidthPx).Sep();
    s.N(c.BackgroundHeightPx).Sep().B(c.HasBackgroundPositionXPercent).Sep().N(c.BackgroundPositionXPercent).Sep();
    s.B(c.HasBackgroundPositionYPercent).Sep().N(c.BackgroundPositionYPercent).Sep();
    s.B(c.HasBackgroundPositionXPx).Sep().N(c.BackgroundPositionXPx).Sep().B(c.HasBackgroundPositionYPx).Sep();
    s.N(c.BackgroundPositionYPx);
    return Md5Hex(s.Text);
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
    s.B(t.IsStructuralBreak).Sep().B(t.IsTabStop).Sep().N(t.TabIntervalPx).Sep();
    s.N(t.Object().TabPositionPx).Sep().I(t.Object().TabAlignment).Sep().I(t.Object().TabLeader);
    s.Key("|url=").Md5LowerTrim(t.LinkHref);
    s.Key("|image=").Md5LowerTrim(t.Object().ImageKey).Sep().N(t.Object().ImageBorderRadius);
    s.Key("|control=")
        .I(t.FormControlKind)
        .Sep()
        .LowerTrim(t.Object().FormControlKey)
        .Sep()
        .N(t.Object().FormControlMarginLeft)
        .Sep();
    s.N(t.Object().FormControlMarginTop)
        .Sep()
        .N(t.Object().FormControlMarginRight)
        .Sep()
        .N(t.Object().FormControlMarginBottom);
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
    s.Text.reserve(256 + 35 * (p.TextTokens.size() + p.Table().TableCells.size()));
    s.Key("k=").I(p.Kind).Key("|control=").I(p.FormControlKind).Sep().LowerTrim(p.FormControlKey);
    s.Key("|sb=").I(p.SourceBlockIndex).Sep().I(p.SourceBlockCount);
    s.Key("|txt=").Md5(Trim(p.Text)).Key("|nested=").Md5(Trim(p.NestedHtml));
    s.Key("|pad=").N(p.PaddingLeft).Sep().N(p.PaddingTop).Sep().N(p.PaddingRight).Sep().N(p.PaddingBottom);
    s.Key("|img=").Md5(LowerTrim(p.ImageKey) + "|" + LowerTrim(p.BackgroundImageKey));
    const THtmlPaintItemEffects& fit = p.Effects();
    s.Key("|imgfit=").I(fit.ObjectFit).Sep().I(fit.ObjectPositionX).Sep().I(fit.ObjectPositionY).Sep();
    s.B(fit.HasObjectPositionXPercent).Sep().N(fit.ObjectPositionXPercent).Sep().B(fit.HasObjectPositionYPercent).Sep();
    s.N(fit.ObjectPositionYPercent).Sep().B(fit.HasObjectPositionXPx).Sep().N(fit.ObjectPositionXPx).Sep();
    s.B(fit.HasObjectPositionYPx).Sep().N(fit.ObjectPositionYPx).Sep().N(p.ImageWidthHint).Sep().N(p.ImageHeightHint);
    s.Key("|url=").Md5LowerTrim(p.Url);
    s.Key("|bt=").Text += FormatTextBreakToken(p.HasTextBreakToken, p.TextBreakToken);
    s.Key("|tok=").I(static_cast<long long>(p.TextTokens.size()));
    for (size_t k = 0; k < p.TextTokens.size(); ++k) {
        s.Key("|t");
        s.Text += k < ATokenSignatures.size() ? ATokenSignatures[k] : BuildTextTokenSignature(p.TextTokens[k]);
    }
    s.Key("|rows=").I(static_cast<long long>(p.Table().TableRowRects.size()));
    s.Key("|cells=").I(static_cast<long long>(p.Table().TableCells.size()));
    for (const THtmlPaintTableCellMeta& c : p.Table().TableCells) {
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
    return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrImage && !IsBlankSignatureText(ARun.Object().ImageUrl);
    });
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
        for (const THtmlLayoutCell& cell : block.Table().CellItems)
            if (CellReferencesImages(cell))
                return true;
    }
    return false;
}

std::string BuildCellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return MakeCellKey("cell-paragraphs", ACell, std::string(), "|w=" + N(AWidth));
}

std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return MakeCellKey("cell-height", ACell, ACell.Text, "|w=" + N(AWidth));
}

std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap)
{
    if (ABitmap == nullptr || ABitmap->IsNull())
        return MakeCellHeightKey(ACell, AWidth);
    return MakeCellKey("cell-height-bmp", ACell, ACell.Text,
        "|w=" + N(AWidth) + "|bmp=" + std::to_string(ABitmap->Width()) + "x" + std::to_string(ABitmap->Height()));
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
