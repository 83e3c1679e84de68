#include "HtmlViewer/Text/LineLayout.h"

#include "HtmlViewer/Text/BidiLevels.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/TextKeys.h"
#include "HtmlViewer/Text/TextTable.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Text/WebFonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// Facts the line layout derives from a token and its style, kept so that a word seen
// again is not analysed and measured again. They are filed per style (family list,
// size, styles, letter spacing, line height: what a fragment gives all its tokens) and
// within it per context direction and text: the line metrics of the text as the probe,
// where SplitTokenAtDirectionChange cuts it, its width, its shaping facts and the
// classes that decide whether its line needs bidi resolution. Each is exactly what the
// computation gives for those inputs under one font state (the active web-font scope
// and FontStateGeneration); a layout that starts under another font state forgets
// everything. Bounded: words over MaxText bytes and fragment texts over MaxFragmentText
// bytes are not kept, the words and fragment records are forgotten when they reach
// the host's bound (a record counting one per token and per 64 bytes of its text; checked
// before each token, so no entry in use goes) and the styles when they reach MaxStyles
// (checked when a layout starts).
class THtmlTokenLayoutMemo {
public:
    // The signature is kept in place, so that reading an entry does not follow another
    // pointer.
    struct TShaping {
        int32_t ClusterCount = 0;
        bool HasComplexClusters = false;
        bool NeedsComplexShaping = false;
        int32_t ShapingRunCount = 0;
        // While a layout has the signature still to take (see
        // TLineLayout::FPendingSignatures), its place there plus 1; else 0.
        uint32_t PendingSignature = 0;
        THtmlShapingRunSignature ShapingRunSignature;
        std::string PrimaryScript;
        std::string ShapingFontFamily;
    };
    struct TLine {
        float LineHeight = 0;
        float Ascent = 0;
        float Descent = 0;
    };
    // What every token reads first comes first.
    struct TWord {
        bool HasLine = false;
        bool HasSplit = false;
        bool HasWidth = false;
        bool HasShaping = false;
        bool HasClasses = false;
        bool WhitespaceOnly = false;
        bool RtlClasses = false;
        THtmlTextDirectionKind HeadDirection = mtdAuto;
        TLine Line;
        float Width = 0;
        uint32_t SplitHead = 0; // bytes kept by the direction split; 0: no cut
        // Of that head: its UTF-16 length and TokenTextStrongDirection.
        uint32_t SplitHeadUnits = 0;
        THtmlTextDirectionKind SplitHeadStrong = mtdAuto;
        // The entry of that head, as last looked up for HeadDirection (a pointer into the
        // same memo, so it goes when the words go).
        TWord* Head = nullptr;
        // The text this entry is filed under (its key in the table).
        std::string_view Key;
        TShaping Shaping;
    };
    // One token of a fragment as it was cut before: its entry and context direction, and
    // where it was taken from the fragment text (its first byte, the bytes it stood for
    // and their UTF-16 length, and its text's first strong direction; Start is NoStart for a token with bidi controls or one
    // taken from a text that a tail went back into). The same fragment text read from
    // the same byte gives the same token, so a layout that reaches Start again takes
    // the token without cutting it.
    static constexpr uint32_t NoStart = UINT32_MAX;
    struct TCut {
        TWord* Word = nullptr;
        THtmlTextDirectionKind Direction = mtdAuto;
        bool Collapsed = false; // a collapsed white-space cluster (the token is " ")
        THtmlTextDirectionKind TextStrong = mtdAuto; // TokenTextStrongDirection of the token
        uint32_t Start = NoStart;
        uint32_t Consumed = 0;
        int32_t SourceLength = 0;
    };
    static constexpr size_t MaxFragmentText = 4096;

    static constexpr size_t MaxText = 256;
    static constexpr size_t MaxStyles = 4096;

    explicit THtmlTokenLayoutMemo(size_t AMaxEntries)
        : FMaxEntries(AMaxEntries)
    {
    }

private:
    using TWords = TTextTable<TWord>;

public:
    struct TStyle {
        TWords Words[3]; // by context direction: mtdAuto, mtdLtr, mtdRtl
        // The entries of the tokens of each fragment text cut in this style, in order,
        // so that a fragment laid out again finds its words without hashing them; one
        // table per combination of the settings that steer the cutting.
        static constexpr size_t CutSettings = 8;
        TTextTable<std::vector<TCut>> Fragments[CutSettings];
        // The line metrics of every printable ASCII token in this style, once a token
        // has shown that they do not depend on the text (see ResolveFragmentLineMetrics).
        bool HasAsciiLine = false;
        TLine AsciiLine;
        // The family of the style's printable ASCII tokens (ResolveCanvasFontFamily of
        // the list), once asked for.
        bool HasAsciiFamily = false;
        std::string AsciiFamily;
        // TextWidthPrefetchHelps for the style's font (1 or 0), once asked for (-1): it
        // depends on size, styles and family alone under one font state.
        int PrefetchHelps = -1;
    };

    void Validate(const THtmlWebFontScope* AScope, uint64_t AGeneration)
    {
        if (AScope != FScope || AGeneration != FGeneration || FStyles.size() >= MaxStyles) {
            FScope = AScope;
            FGeneration = AGeneration;
            FStyles.clear();
            FWordCount = 0;
            FLastStyle = nullptr;
        }
    }

    // The table of one style; it stays valid for the whole layout.
    TStyle* Style(std::string_view AFamily, float ASize, THtmlFontStyles AStyles, float ALetterSpacing,
        float ALineHeight)
    {
        if (AFamily.size() > MaxText)
            return nullptr;
        FKey.clear();
        FKey.append(AFamily);
        AppendValue(ASize);
        AppendValue(AStyles);
        AppendValue(ALetterSpacing);
        AppendValue(ALineHeight);
        if (FLastStyle != nullptr && FKey == FLastStyleKey)
            return FLastStyle;
        std::unique_ptr<TStyle>& style = FStyles[FKey];
        if (style == nullptr)
            style = std::make_unique<TStyle>();
        FLastStyle = style.get();
        FLastStyleKey = FKey;
        return FLastStyle;
    }

    // Whether TrimWords would forget the words now.
    bool Full() const { return FWordCount >= FMaxEntries; }

    // Forgets the words (and the fragments' cuts) once there are too many; called where
    // no word is in use. True when it did.
    bool TrimWords()
    {
        if (!Full())
            return false;
        for (auto& [key, style] : FStyles) {
            for (TWords& words : style->Words)
                words.Clear();
            for (auto& fragments : style->Fragments)
                fragments.Clear();
        }
        FWordCount = 0;
        return true;
    }

    // The cuts recorded for a fragment text cut with ASettings (below
    // TStyle::CutSettings), created empty when absent; null for a text too long to keep.
    // Valid until the next TrimWords.
    std::vector<TCut>* FragmentCuts(TStyle* AStyle, size_t ASettings, std::string_view AText)
    {
        if (AStyle == nullptr || AText.size() > MaxFragmentText || ASettings >= TStyle::CutSettings)
            return nullptr;
        TTextTable<std::vector<TCut>>& fragments = AStyle->Fragments[ASettings];
        const size_t hash = TTextHash {}(AText);
        if (auto* found = fragments.Find(AText, hash))
            return &found->Value;
        // A long text counts as several words, so the bound holds the bytes too.
        FWordCount += 1 + AText.size() / 64;
        return &fragments.Add(AText, hash)->Value;
    }

    // Counts recorded cuts against the bound.
    void NoteCut() { ++FWordCount; }

    // The entry of the text, created empty when absent; null for a text too long to keep.
    // Valid until the next TrimWords.
    TWord* Word(TStyle* AStyle, std::string_view AText, THtmlTextDirectionKind ADirection)
    {
        if (AStyle == nullptr || AText.size() > MaxText)
            return nullptr;
        TWords& words = AStyle->Words[ADirection == mtdRtl ? 2 : ADirection == mtdLtr ? 1 : 0];
        const size_t hash = TTextHash {}(AText);
        if (auto* found = words.Find(AText, hash))
            return &found->Value;
        ++FWordCount;
        auto* created = words.Add(AText, hash);
        created->Value.Key = created->Key;
        return &created->Value;
    }

private:
    template <typename T>
    void AppendValue(const T& value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        FKey.append(bytes, sizeof(T));
    }

    size_t FMaxEntries;
    const THtmlWebFontScope* FScope = nullptr;
    uint64_t FGeneration = 0;
    std::unordered_map<std::string, std::unique_ptr<TStyle>> FStyles;
    size_t FWordCount = 0;
    std::string FKey;
    std::string FLastStyleKey;
    TStyle* FLastStyle = nullptr;
};

float DefaultLineHeight(float AFontSize)
{
    return AFontSize <= 0 ? 15.6f : std::max(1.0f, 1.2f * AFontSize);
}

// The normal line height of a face as the browsers take it from the font: its ascent,
// descent and line gap (hhea, in units of 2048 to the em), each rounded to whole pixels.
namespace {

float RoundedNormalLineHeight(float AFontSize, int AAscent, int ADescent, int ALineGap)
{
    const float unit = AFontSize / 2048.0f;
    return std::round(AAscent * unit) + std::round(ADescent * unit) + std::round(ALineGap * unit);
}

// Liberation Serif (the face of Times New Roman and of the default serif family): 1825,
// 443 and 87; at 16 px 14 + 3 + 1 = 18, not the 19.2 of 1.2 em.
float LiberationSerifNormalLineHeight(float AFontSize)
{
    return RoundedNormalLineHeight(AFontSize, 1825, 443, 87);
}

// Liberation Sans (the face of Arial and of the default sans-serif family): 1854, 434
// and 67; at 11 px 10 + 2 + 0 = 12, where 1.125 em rounded up made 13.
float LiberationSansNormalLineHeight(float AFontSize)
{
    return RoundedNormalLineHeight(AFontSize, 1854, 434, 67);
}

// The same sum unrounded: the height the text back end measures for text of that face
// alone (within its 1/64 px steps).
float LiberationSerifLineSpacing(float AFontSize)
{
    return (1825 + 443 + 87) * AFontSize / 2048.0f;
}

}

float ParagraphGap(float AFontSize)
{
    return std::max(2.0f, 0.5f * DefaultLineHeight(std::max(1.0f, AFontSize)));
}

float NextTabStopDistance(float AX, float AInterval)
{
    const float interval = std::max(8.0f, AInterval);
    const float filled = AX - std::floor(AX / interval) * interval;
    const float distance = interval - filled;
    return distance < 0.5f ? interval : distance;
}

float TabStopX(float AX, float APosition, float AInterval)
{
    return APosition > AX + 0.5f ? APosition : AX + NextTabStopDistance(AX, AInterval);
}

namespace {

bool IsBlank(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// The text whose height gives a token's line metrics: its distinct clusters ("Mg" for
// white space). A line's height comes from the fonts its characters are drawn with,
// whatever their order, and printable ASCII is one run of one script: such a probe is
// taken as its distinct characters in byte order, so that words of the same letters
// (every number, say) share one measurement instead of one text layout each. Only
// while the probe cannot wrap at the measuring width (an em at most twice the size a
// character), where the order could move a line break.
std::string LineMetricsProbe(std::string_view tokenText, float fontSize)
{
    if (IsBlank(tokenText))
        return "Mg";
    std::string probe = DistinctGraphemeClusters(tokenText);
    constexpr float MeasuringWidth = 10000;
    if (probe.size() < 2 || static_cast<float>(probe.size()) * 2 * std::max(1.0f, fontSize) >= MeasuringWidth)
        return probe;
    std::array<bool, 128> present {};
    for (char c : probe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return probe;
        present[byte] = true;
    }
    probe.clear();
    for (size_t c = 0x20; c <= 0x7E; ++c)
        if (present[c])
            probe += static_cast<char>(c);
    return probe;
}

bool ContainsBidiFormatting(std::string_view text)
{
    return StripBidiControls(text).size() != text.size();
}

// The family is a view of the fragment's family or of the layout's default family.
struct TLineMetrics {
    float FontSize = 13;
    std::string_view FontFamily;
    float LineHeight = 0;
    float Ascent = 0;
    float Descent = 0;
};

struct TLineBox {
    float Left = 0;
    float Right = 0;
    float Available = 20;
};

class TLineLayout {
public:
    TLineLayout(IHtmlTextLayoutMetrics* metrics, IHtmlParagraphChunks& paragraphs, const TRectF& rect,
        float defaultSize, const std::string& defaultFamily, TAlphaColor defaultColor, THtmlTextAlign alignment,
        float textIndent, const THtmlTextFlowExclusions& exclusions, float blockLineHeight, float maxHeight,
        THtmlDocumentMode documentMode)
        : FMetrics(metrics)
        , FParagraphs(paragraphs)
        , FRect(rect)
        , FDefaultSize(defaultSize)
        , FDefaultFamily(defaultFamily)
        , FDefaultColor(defaultColor)
        , FAlignment(alignment)
        , FTextIndent(textIndent)
        , FExclusions(exclusions)
        , FBlockLineHeight(blockLineHeight)
        , FMaxHeight(maxHeight)
        , FLineHeightQuirks(HasLineHeightQuirks(documentMode))
    {
        // Without a host memo every token is analysed and measured afresh.
        FMemo = metrics != nullptr ? metrics->TokenLayoutMemo() : nullptr;
        if (FMemo != nullptr)
            FMemo->Validate(ActiveWebFontScope(), FontStateGeneration());
    }

    // The memo's words keep no signature still to take, whatever ends the layout.
    ~TLineLayout() { TakePendingSignatures(); }

    std::vector<THtmlTextLayoutToken> Run(bool resume, int32_t resumeParagraph, int32_t resumeFragment,
        int32_t resumeOffset, float& contentHeight, bool& truncated, THtmlTextLayoutBreakToken& breakToken)
    {
        FY = FRect.Top;
        FFirstLine = true;
        // Room for the tokens the collapsing text makes (a word or a white-space run each,
        // a structural break one), so that the list is neither moved while it grows nor
        // left with the spare half of its last doubling: a long mail keeps it for the
        // whole scene. A layout cut at a height reserves a bounded guess only. Paragraphs
        // that come in more than one chunk are counted in a pass of their own first.
        const size_t expectedCap = FMaxHeight > 0 ? 4096 : SIZE_MAX;
        bool more = false;
        const std::vector<THtmlParagraph>* chunk = FParagraphs.Next(more);
        size_t expected = chunk != nullptr ? EstimatedParagraphTokens(*chunk) : 0;
        if (more) {
            if (!FParagraphs.CountTokens(expectedCap, expected)) {
                while (more && expected < expectedCap) {
                    const std::vector<THtmlParagraph>* next = FParagraphs.Next(more);
                    expected += next != nullptr ? EstimatedParagraphTokens(*next) : 0;
                }
            }
            FParagraphs.Restart();
            chunk = FParagraphs.Next(more);
        }
        FOutput.reserve(std::min(expected, expectedCap));
        FLine.Out = &FOutput;
        FLine.Start = FOutput.size();
        FAdvances.reserve(std::min<size_t>(expected, 256));
        const size_t startParagraph = resume ? static_cast<size_t>(std::max(0, resumeParagraph)) : 0;
        // The paragraphs are numbered across chunks (first: the number of the chunk's first).
        size_t first = 0;
        bool going = true;
        while (chunk != nullptr && going && !FStopped) {
            for (size_t i = 0; i < chunk->size() && !FStopped; ++i) {
                const size_t p = first + i;
                if (p < startParagraph)
                    continue;
                const bool last = i + 1 == chunk->size() && !more;
                if (!PlaceParagraph((*chunk)[i], p, last, resume && p == startParagraph, resumeFragment, resumeOffset)) {
                    going = false;
                    break;
                }
            }
            first += chunk->size();
            chunk = going && more ? FParagraphs.Next(more) : nullptr;
        }
        TakePendingSignatures();
        SetPendingTokenSignatures();
        truncated = FStopped;
        if (FStopped) {
            breakToken = FBreak;
            contentHeight = FStopHeight;
        } else {
            contentHeight = std::max(0.0f, FY - FRect.Top);
        }
        // The list lives as long as its paint item, and the reserve above and the doubling
        // of a growing list leave up to half of it unused: a long mail keeps a list per
        // paragraph, or one of a few hundred thousand tokens. Trimmed when the spare room
        // is worth the move.
        if (FOutput.capacity() - FOutput.size() > FOutput.size() / 16 + 1)
            FOutput.shrink_to_fit();
        return std::move(FOutput);
    }

private:
    // Lays out paragraph p (its fragments, its structural break and its last line);
    // false when the layout stops there.
    bool PlaceParagraph(const THtmlParagraph& paragraph, size_t p, bool last, bool resumeHere, int32_t resumeFragment,
        int32_t resumeOffset)
    {
        ResetLine();
        FBidi = {};
        FBidi.ParagraphDirection = paragraph.Direction;
        ++FBidiVersion;
        FParagraphIndex = static_cast<int32_t>(p);
        if (paragraph.Fragments.empty() && paragraph.BreakSourceNodeId == 0) {
            FY += DefaultLineHeight(FDefaultSize);
            if (paragraph.BreakKind == mpbParagraph && !last)
                FY += ParagraphGap(FDefaultSize);
            return true;
        }
        const size_t firstFragment = resumeHere ? static_cast<size_t>(std::max(0, resumeFragment)) : 0;
        for (size_t f = firstFragment; f < paragraph.Fragments.size() && !FStopped; ++f) {
            const THtmlParagraphFragment& fragment = paragraph.Fragments[f];
            FFragmentIndex = static_cast<int32_t>(f);
            if (fragment.Kind == mlrFormControl)
                PlaceFormControl(fragment);
            else if (fragment.Kind == mlrImage)
                PlaceImage(fragment);
            else
                PlaceText(fragment, resumeHere && f == firstFragment ? std::max(0, resumeOffset) : 0);
        }
        if (FStopped)
            return false;
        if (paragraph.BreakSourceNodeId != 0)
            PlaceStructuralBreak(paragraph);
        if (!FinishLine(true))
            return false;
        if (paragraph.BreakKind == mpbParagraph && !last)
            FY += ParagraphGap(FDefaultSize);
        return true;
    }

    static size_t EstimatedParagraphTokens(const std::vector<THtmlParagraph>& AParagraphs)
    {
        size_t expected = 0;
        for (const THtmlParagraph& paragraph : AParagraphs)
            expected += EstimatedLayoutTokens(paragraph);
        return expected;
    }

    struct TResume {
        int32_t Paragraph = 0;
        int32_t Fragment = 0;
        int32_t Offset = 0;
        int32_t Length = 0;
        THtmlTextDirectionKind Direction = mtdAuto;
        int32_t Hint = 0;
        int32_t Depth = 0;
    };

    // ---- Line state ----

    void ResetLine()
    {
        FLine.clear();
        FAdvances.clear();
        FLineWidth = 0;
        FLineHeight = 0;
        FAscent = 0;
        FDescent = 0;
        FWeak = {};
        FSpaces = {};
        FLineHasContent = false;
        FStarted = false;
        FLineBidiTokens = 0;
        FLineTabStops = 0;
    }

    float LineHeightOrDefault(float h) const
    {
        if (h > 0)
            return h;
        if (FBlockLineHeight > 0)
            return FBlockLineHeight;
        return DefaultLineHeight(FDefaultSize);
    }

    TLineBox ComputeLineBox(float y, float height) const
    {
        float left = FRect.Left, right = FRect.Right;
        for (const TRectF& r : FExclusions.LeftRects)
            if (r.Bottom > y && y + height > r.Top)
                left = std::max(left, r.Right);
        for (const TRectF& r : FExclusions.RightRects)
            if (r.Bottom > y && y + height > r.Top)
                right = std::min(right, r.Left);
        if (FFirstLine && FTextIndent != 0)
            left = std::min(right - 12, left + std::min(std::max(0.0f, FRect.Width() - 12), FTextIndent));
        return { left, right, std::max(20.0f, right - left) };
    }

    // Pushes the line below floats while the band beside them is 24 px or narrower.
    TLineBox NarrowLineBox(float height)
    {
        // Without floats the box is the rectangle's (moved in on a first line with an
        // indent), found once.
        if (FExclusions.LeftRects.empty() && FExclusions.RightRects.empty()) {
            if (FFirstLine && FTextIndent != 0)
                return ComputeLineBox(FY, height);
            if (!FHasPlainBox) {
                FPlainBox = ComputeLineBox(FY, height);
                FHasPlainBox = true;
            }
            return FPlainBox;
        }
        TLineBox box = ComputeLineBox(FY, height);
        for (int guard = 0; guard < 10000 && box.Available <= 24; ++guard) {
            float lowest = -1;
            bool overlap = false;
            for (const auto* list : { &FExclusions.LeftRects, &FExclusions.RightRects })
                for (const TRectF& r : *list)
                    if (r.Bottom > FY && FY + height > r.Top) {
                        lowest = overlap ? std::min(lowest, r.Bottom) : r.Bottom;
                        overlap = true;
                    }
            if (!overlap)
                break;
            // The line's tokens so far move down with it.
            FY = std::max(FY, lowest + 2);
            FFirstLine = false;
            box = ComputeLineBox(FY, height);
        }
        return box;
    }

    // Size and family of a fragment's tokens (line metrics not yet set).
    TLineMetrics FragmentFont(const THtmlParagraphFragment& fragment) const
    {
        TLineMetrics m;
        m.FontSize = fragment.FontSize > 0 ? fragment.FontSize : FDefaultSize > 0 ? FDefaultSize : 13;
        m.FontFamily = IsBlank(fragment.FontFamily) ? std::string_view(FDefaultFamily)
                                                    : std::string_view(fragment.FontFamily);
        return m;
    }

    THtmlTokenLayoutMemo::TStyle* MemoStyle(const THtmlParagraphFragment& fragment, const TLineMetrics& m) const
    {
        return FMemo == nullptr
            ? nullptr
            : FMemo->Style(m.FontFamily, m.FontSize, fragment.FontStyles, fragment.LetterSpacing, fragment.LineHeight);
    }

    // Sets the line metrics of m (size and family from FragmentFont) for a token; style
    // and word are the fragment's memo style and the token's memo entry, or null.
    void ResolveFragmentLineMetrics(const THtmlParagraphFragment& fragment, std::string_view tokenText,
        THtmlTokenLayoutMemo::TStyle* style, THtmlTokenLayoutMemo::TWord* word, TLineMetrics& m) const
    {
        if (word != nullptr && word->HasLine) {
            m.LineHeight = word->Line.LineHeight;
            m.Ascent = word->Line.Ascent;
            m.Descent = word->Line.Descent;
            return;
        }
        FindFragmentLineMetrics(fragment, tokenText, style, word, m);
    }

    // ResolveFragmentLineMetrics of a token whose entry does not have them (apart, so
    // that a word seen before takes them without this frame).
    [[gnu::noinline]] void FindFragmentLineMetrics(const THtmlParagraphFragment& fragment, std::string_view tokenText,
        THtmlTokenLayoutMemo::TStyle* style, THtmlTokenLayoutMemo::TWord* word, TLineMetrics& m) const
    {
        // The probe of a printable ASCII (or blank) token is printable ASCII, whose family
        // the list alone decides outside a web-font scope (ResolveFontFamily); where that
        // family is Arial and there is no line height, the metrics below depend on the
        // size alone, so one token's stand for every such token of the style.
        const bool ascii = style != nullptr && ActiveWebFontScope() == nullptr
            && (IsPrintableAsciiText(tokenText) || IsBlank(tokenText));
        if (ascii && style->HasAsciiLine) {
            m.LineHeight = style->AsciiLine.LineHeight;
            m.Ascent = style->AsciiLine.Ascent;
            m.Descent = style->AsciiLine.Descent;
            if (word != nullptr) {
                word->HasLine = true;
                word->Line = style->AsciiLine;
            }
            return;
        }
        const std::string probe = LineMetricsProbe(tokenText, m.FontSize);
        const std::string family(m.FontFamily);
        // The probe's height, asked only where it counts: Arial without a line height
        // has a fixed content height (and that is the common case of a mail).
        const auto measure = [&] {
            return FMetrics != nullptr
                ? FMetrics->MeasureTextHeight(probe, 10000, m.FontSize, fragment.FontStyles, family)
                : MeasureTextHeight(nullptr, probe, 10000, m.FontSize, fragment.FontStyles, family);
        };
        const std::string resolved = ResolveFontFamily(family, probe);
        float content = 0;
        const bool serif = FastSameText(resolved, "Times New Roman");
        if (fragment.LineHeight <= 0 && FastSameText(resolved, "Arial"))
            content = std::max(1.0f, LiberationSansNormalLineHeight(m.FontSize));
        else if (fragment.LineHeight <= 0 && serif) {
            // Text of other faces (a fallback for glyphs the face lacks) measures taller
            // than the face's own line and keeps that height.
            const float measured = measure();
            content = measured <= LiberationSerifLineSpacing(m.FontSize) + 0.05f
                ? std::max(1.0f, LiberationSerifNormalLineHeight(m.FontSize))
                : measured;
        }
        else if (fragment.LineHeight <= 0 && IsWebFontFamily(resolved))
            content = std::max(DefaultLineHeight(m.FontSize), std::floor(measure() + 0.01f));
        else
            content = std::max(DefaultLineHeight(m.FontSize), measure());
        if (fragment.LineHeight > 0) {
            const float l = fragment.LineHeight;
            m.LineHeight = l;
            m.Ascent = std::clamp(0.8f * m.FontSize + (l - content) * 0.5f, 0.0f, l);
            m.Descent = l - m.Ascent;
        } else {
            m.LineHeight = content;
            m.Ascent = std::max(1.0f, 0.8f * m.FontSize);
            m.Descent = content - m.Ascent;
        }
        if (word != nullptr) {
            word->HasLine = true;
            word->Line = { m.LineHeight, m.Ascent, m.Descent };
        }
        if (ascii && fragment.LineHeight <= 0 && FastSameText(resolved, "Arial")) {
            style->HasAsciiLine = true;
            style->AsciiLine = { m.LineHeight, m.Ascent, m.Descent };
        }
    }

    // ---- Tabs ----

    // Width of the content after the tab at index i (up to the next tab), and for
    // decimal alignment the width up to the first separator; extra is a token being
    // tried after the last tab.
    void TabContent(size_t i, float extra, bool extraCounts, float& w, float& d) const
    {
        w = 0;
        d = -1;
        float before = 0;
        size_t k = i + 1;
        for (; k < FLine.size() && !FLine[k].IsTabStop; ++k) {
            const THtmlTextLayoutToken& token = FLine[k];
            if (d < 0 && token.Kind == mlrText) {
                const size_t dot = token.Text.find_first_of(".,");
                if (dot != std::string::npos)
                    d = before
                        + MeasureShapedTextWidth(nullptr, token.Text.substr(0, dot), token.FontSize, token.FontStyles,
                            token.FontFamily, token.LetterSpacing, token.TextDirection);
            }
            w += FAdvances[k];
            before += FAdvances[k];
        }
        if (k == FLine.size() && extraCounts)
            w += extra;
        if (d < 0)
            d = w;
    }

    static float AlignTabTarget(const THtmlTextLayoutToken& tab, float x, float w, float d, bool rtl)
    {
        switch (tab.Object().TabAlignment) {
        case hetaCenter:
            return x - w / 2;
        case hetaRight:
            return x - w;
        case hetaDecimal:
            return rtl ? x - (w - d) : x - d;
        default:
            return x;
        }
    }

    // Re-aligns every tab of the line; with apply false only returns the width the line
    // would have with a token of width extra after it.
    float ApplyTabWidths(THtmlTextDirectionKind base, bool apply, float extra)
    {
        float sum = 0;
        float total = 0;
        for (size_t i = 0; i < FLine.size(); ++i) {
            if (FLine[i].IsTabStop) {
                float w = 0, d = 0;
                TabContent(i, extra, !apply, w, d);
                const THtmlTextLayoutToken& tab = FLine[i];
                const float target
                    = AlignTabTarget(tab, TabStopX(sum, tab.Object().TabPositionPx, std::max(8.0f, tab.TabIntervalPx)), w, d,
                        base == mtdRtl);
                const float width = std::max(0.0f, target - sum);
                if (apply) {
                    FLineWidth += width - FAdvances[i];
                    FAdvances[i] = width;
                    FLine[i].Rect.Right = FLine[i].Rect.Left + width;
                }
                sum += width;
            } else {
                sum += FAdvances[i];
            }
            total = sum;
        }
        return apply ? FLineWidth : total;
    }

    // Counted as tokens are placed, not looked for: asked for every token of a line.
    bool LineHasTab() const { return FLineTabStops > 0; }

    float MeasureLineWidthWithToken(bool isText, std::string_view text, float width, float size,
        THtmlFontStyles styles)
    {
        float total = LineHasTab()
            ? ApplyTabWidths(ResolveLineBaseDirection(FLine.Span(), FBidi.ParagraphDirection), false, width) + width
            : FLineWidth + width;
        if (isText && !IsBlank(text) && (styles & hfsItalic) != 0)
            total += std::max(2.0f, 0.18f * size);
        return total;
    }

    // ---- Placing ----

    void Place(THtmlTextLayoutToken token, float advance, float lineHeight, float ascent, float descent,
        const TResume& resume)
    {
        if (!IsPlainLtrToken(token, token.Kind == mlrText && TextHasRtlBidiClasses(token.Text)))
            ++FLineBidiTokens;
        FLine.push_back(std::move(token));
        PlaceLast(advance, lineHeight, ascent, descent, resume);
    }

    // Places the token built in place at the end of the line.
    void PlaceLast(float advance, float lineHeight, float ascent, float descent, const TResume& resume)
    {
        if (FLine.back().IsTabStop)
            ++FLineTabStops;
        if (!FStarted) {
            FStarted = true;
            FLineResume = resume;
        }
        FLineWidth += advance;
        FAdvances.push_back(advance);
        const THtmlTextLayoutToken& placed = FLine.back();
        if (!FLineHeightQuirks) {
            TakeLineMetrics(lineHeight, ascent, descent);
            return;
        }
        // The quirks mode standard's line height calculation quirk: what holds no text
        // (a line break, white space that collapses) gives the line no height of its own,
        // and the block's line height is no minimum. White space between two pieces of
        // content stays as text does; a line of line breaks and white space alone (an
        // empty line) keeps their height.
        const TLineExtent extent { lineHeight, ascent, descent };
        if (placed.IsStructuralBreak) {
            FWeak.Take(extent);
        } else if (placed.Kind == mlrText && placed.IsCollapsibleWhitespace) {
            FWeak.Take(extent);
            FSpaces.Take(extent);
        } else {
            if (FLineHasContent)
                TakeLineMetrics(FSpaces.LineHeight, FSpaces.Ascent, FSpaces.Descent);
            FSpaces = {};
            FLineHasContent = true;
            TakeLineMetrics(lineHeight, ascent, descent);
        }
    }

    void TakeLineMetrics(float lineHeight, float ascent, float descent)
    {
        FLineHeight = std::max(FLineHeight, lineHeight);
        FAscent = std::max(FAscent, ascent);
        FDescent = std::max(FDescent, descent);
    }

    TResume ResumeOf(const THtmlTextLayoutToken& token, int32_t offset) const
    {
        return { FParagraphIndex, FFragmentIndex, offset, token.SourceTextLength, token.TextDirection,
            token.EmbeddingLevelHint, token.BidiContextDepth };
    }

    void Stamp(THtmlTextLayoutToken& token, const THtmlParagraphFragment& fragment, const std::string_view* text)
    {
        StampText(token, fragment, TokenContextDirection(FBidi, fragment, text));
    }

    // What the bidi context gives the fragment's tokens in a direction, found once while
    // the context stays as it is.
    const auto& BidiStamp(const THtmlParagraphFragment& fragment, THtmlTextDirectionKind direction)
    {
        if (FStamp.Fragment != &fragment || FStamp.Version != FBidiVersion || FStamp.Direction != direction) {
            FStamp.Fragment = &fragment;
            FStamp.Version = FBidiVersion;
            FStamp.Direction = direction;
            FStamp.Kind = TokenUnicodeBidiKind(FBidi, fragment);
            FStamp.Hint = TokenEmbeddingLevelHint(FBidi, fragment, direction);
            FStamp.Depth = TokenBidiContextDepth(FBidi, fragment);
        }
        return FStamp;
    }

    // Stamp for a token whose context direction is known.
    void StampText(
        THtmlTextLayoutToken& token, const THtmlParagraphFragment& fragment, THtmlTextDirectionKind direction)
    {
        token.SourceParagraphIndex = FParagraphIndex;
        token.SourceFragmentIndex = FFragmentIndex;
        token.SourceNodeId = fragment.SourceNodeId;
        token.TextDirection = direction;
        const auto& stamp = BidiStamp(fragment, direction);
        token.UnicodeBidiKind = stamp.Kind;
        token.EmbeddingLevelHint = stamp.Hint;
        token.BidiContextDepth = stamp.Depth;
        token.FontStyles = fragment.FontStyles;
        token.BackgroundColor = fragment.BackgroundColor;
        token.StrikeThrough = fragment.StrikeThrough;
        token.LineHeight = fragment.LineHeight;
        token.LetterSpacing = fragment.LetterSpacing;
        token.LinkHref = FTexts.Get(fragment.LinkHref);
    }

    bool WrapIfNeeded(bool isText, std::string_view text, float width, float size, THtmlFontStyles styles,
        TLineBox& box, float height)
    {
        if (FLine.empty() || MeasureLineWidthWithToken(isText, text, width, size, styles) <= box.Available)
            return true;
        if (!FinishLine(false))
            return false;
        box = NarrowLineBox(height);
        return true;
    }

    void PlaceFormControl(const THtmlParagraphFragment& fragment)
    {
        const float width = std::max(1.0f,
            fragment.Object().FormControlWidth + std::max(0.0f, fragment.Object().FormControlMarginLeft)
                + std::max(0.0f, fragment.Object().FormControlMarginRight));
        const float height = std::max(1.0f,
            fragment.Object().FormControlHeight + std::max(0.0f, fragment.Object().FormControlMarginTop)
                + std::max(0.0f, fragment.Object().FormControlMarginBottom));
        const float h = fragment.Object().FormControlHeight;
        const float size = fragment.FontSize > 0 ? fragment.FontSize : FDefaultSize > 0 ? FDefaultSize : 13;
        const float fragmentLine = std::max(1.0f, fragment.LineHeight);
        const float below = std::min(h - 1,
            std::max(1.0f, std::max(1.0f, 0.2f * size) + std::max(0.0f, (h - fragmentLine) * 0.5f)));
        const float ascent = std::max(0.0f, fragment.Object().FormControlMarginTop) + h - below;
        const float descent = std::min(2.0f, std::max(0.0f, (std::max(fragmentLine, FBlockLineHeight) - h) * 0.5f))
            + below + std::max(0.0f, fragment.Object().FormControlMarginBottom);
        TLineBox box = NarrowLineBox(height);
        if (!WrapIfNeeded(false, {}, width, size, 0, box, height))
            return;
        THtmlTextLayoutToken token;
        token.Kind = mlrFormControl;
        token.Rect = { 0, 0, width, height };
        Stamp(token, fragment, nullptr);
        token.SourceTextLength = fragment.SourceNodeId != 0 ? 1 : 0;
        token.PreserveWhitespace = true;
        token.ClusterCount = 1;
        token.PrimaryScript = FTexts.Get("common");
        token.FontSize = size;
        token.FontFamily = FTexts.Get(IsBlank(fragment.FontFamily) ? FDefaultFamily : fragment.FontFamily);
        token.FontColor = fragment.FontColor;
        token.FormControlKind = fragment.FormControlKind;
        CopyFormControlFields(fragment.Object(), token.MutableObject());
        token.BaselineOffset = ascent;
        const TResume resume = ResumeOf(token, 0);
        Place(std::move(token), width, height, ascent, descent, resume);
    }

    void PlaceImage(const THtmlParagraphFragment& fragment)
    {
        float w = fragment.Object().ImageWidth, h = fragment.Object().ImageHeight;
        if (FMetrics != nullptr)
            FMetrics->ResolveInlineImageDimensions(
                fragment.Object().ImageKey, fragment.Object().ImageWidth, fragment.Object().ImageHeight, w, h);
        if (fragment.Object().ImageMaxHeightPx > 0 && h > fragment.Object().ImageMaxHeightPx) {
            w = h > 0 ? w * fragment.Object().ImageMaxHeightPx / h : w;
            h = fragment.Object().ImageMaxHeightPx;
        }
        TLineBox box = ComputeLineBox(FY, LineHeightOrDefault(h));
        float available = box.Available;
        const float viewport = FMetrics != nullptr ? FMetrics->GetDocumentViewportWidth() : 0;
        if (viewport > 0 && viewport < available)
            available = viewport;
        float target = w;
        if (fragment.Object().ImageWidthPercent > 0)
            target = available * fragment.Object().ImageWidthPercent / 100;
        if (fragment.Object().ImageMaxWidthPx > 0)
            target = std::min(target, fragment.Object().ImageMaxWidthPx);
        if (fragment.Object().ImageMaxWidthPercent > 0)
            target = std::min(target, available * fragment.Object().ImageMaxWidthPercent / 100);
        if (target > 0 && w > 0 && std::fabs(target - w) > 0.01f) {
            h = h * target / w;
            w = target;
        }
        const float advance = w + std::max(0.0f, fragment.Object().ImageOffsetX);
        const float lineHeight = h + std::fabs(fragment.Object().ImageOffsetY);
        const float ascent = h + std::max(0.0f, -fragment.Object().ImageOffsetY);
        const float descent = std::max(0.0f, fragment.Object().ImageOffsetY);
        box = NarrowLineBox(LineHeightOrDefault(lineHeight));
        if (!WrapIfNeeded(false, {}, advance, 0, 0, box, LineHeightOrDefault(lineHeight)))
            return;
        THtmlTextLayoutToken token;
        token.Kind = mlrImage;
        token.Rect = { 0, 0, w, h };
        const std::string_view alt = fragment.Object().ImageAlt;
        Stamp(token, fragment, &alt);
        token.SourceTextLength = fragment.SourceNodeId != 0 ? 1 : 0;
        token.PreserveWhitespace = true;
        token.ClusterCount = 1;
        token.PrimaryScript = FTexts.Get("common");
        token.FontSize = fragment.FontSize > 0 ? fragment.FontSize : FDefaultSize > 0 ? FDefaultSize : 13;
        token.FontFamily = FTexts.Get(IsBlank(fragment.FontFamily) ? FDefaultFamily : fragment.FontFamily);
        token.FontColor = (fragment.FontColor >> 24) == 0 ? FDefaultColor : fragment.FontColor;
        THtmlTextLayoutTokenObject& image = token.MutableObject();
        image.ImageKey = fragment.Object().ImageKey;
        image.ImageAlt = fragment.Object().ImageAlt;
        image.ImageBorderRadius = fragment.Object().ImageBorderRadius;
        image.ImageOffsetX = fragment.Object().ImageOffsetX;
        image.ImageOffsetY = fragment.Object().ImageOffsetY;
        token.BaselineOffset = h;
        const TResume resume = ResumeOf(token, 0);
        Place(std::move(token), advance, lineHeight, ascent, descent, resume);
    }

    // The fragment text still to cut: the text (the fragment's own, or a copy once a tail
    // that is not its own went back) and a read position, so taking tokens is linear and
    // a cut-off tail goes back without copying the rest.
    struct TRest {
        std::string_view Text;
        std::string Buffer;
        size_t Position = 0;
        std::string_view View() const { return Text.substr(Position); }
        bool Empty() const { return Position >= Text.size(); }
        void PutBack(std::string_view tail)
        {
            if (tail.empty())
                return;
            if (Position >= tail.size() && Text.substr(Position - tail.size(), tail.size()) == tail) {
                Position -= tail.size();
                return;
            }
            std::string joined;
            joined.reserve(tail.size() + Text.size() - Position);
            joined.append(tail).append(Text.substr(Position));
            Buffer = std::move(joined);
            Text = Buffer;
            Position = 0;
        }
    };

    float MeasureToken(std::string_view text, const TLineMetrics& m, const THtmlParagraphFragment& fragment,
        THtmlTextDirectionKind direction, THtmlTokenLayoutMemo::TWord* word) const
    {
        if (word != nullptr && word->HasWidth)
            return word->Width;
        return MeasureNewToken(text, m, fragment, direction, word);
    }

    // MeasureToken of a token whose entry has no width yet, or that has no entry.
    [[gnu::noinline]] float MeasureNewToken(std::string_view text, const TLineMetrics& m,
        const THtmlParagraphFragment& fragment, THtmlTextDirectionKind direction, THtmlTokenLayoutMemo::TWord* word) const
    {
        if (word == nullptr)
            return MeasureShapedTextWidth(nullptr, text, m.FontSize, fragment.FontStyles, m.FontFamily,
                fragment.LetterSpacing, direction);
        // Printable ASCII outside a web-font scope and not right to left is one run in
        // the family of the list: its width without building the run list or resolving
        // the family anew. Its facts wait for the token to be placed (SetShapingFacts):
        // a word measured only to try a merge needs none.
        if (const std::string* family = AsciiRunFamily(text, m, direction)) {
            if (FBackend == nullptr)
                FBackend = GetTextBackend();
            word->HasWidth = true;
            word->Width = MeasurePlainAsciiTextWidth(
                *FBackend, text, m.FontSize, fragment.FontStyles, *family, fragment.LetterSpacing);
            return word->Width;
        }
        // The runs serve the width and the token's shaping facts alike.
        const std::vector<THtmlTextShapingRun> runs = BuildTextShapingRuns(text, m.FontFamily, direction);
        word->HasWidth = true;
        word->Width = MeasureShapedTextWidthOfRuns(nullptr, StripBidiControls(text), runs, m.FontSize,
            fragment.FontStyles, m.FontFamily, fragment.LetterSpacing);
        if (!word->HasShaping) {
            word->HasShaping = true;
            word->Shaping = ShapingFactsOf(text, runs, direction);
        }
        return word->Width;
    }

    // The family of the one run of a printable ASCII token of the fragment's style
    // outside a web-font scope and not right to left (the same for every such token of
    // the style, kept with it); null for any other token.
    const std::string* AsciiRunFamily(std::string_view text, const TLineMetrics& m, THtmlTextDirectionKind direction) const
    {
        if (FStyle == nullptr || direction == mtdRtl || !IsPrintableAsciiText(text) || ActiveWebFontScope() != nullptr)
            return nullptr;
        if (!FStyle->HasAsciiFamily) {
            FStyle->AsciiFamily = ResolveCanvasFontFamily(m.FontFamily, text.substr(0, 1));
            FStyle->HasAsciiFamily = true;
        }
        return &FStyle->AsciiFamily;
    }

    // What the token record says about the clusters and shaping runs of its text.
    void SetShapingFacts(THtmlTextLayoutToken& token, const TLineMetrics& m, THtmlTextDirectionKind direction,
        THtmlTokenLayoutMemo::TWord* word)
    {
        if (word != nullptr && word->HasShaping) {
            ApplyShapingFacts(token, word->Shaping);
            if (word->Shaping.PendingSignature != 0)
                token.ShapingRunSignature = PendingSignatureMark(word->Shaping.PendingSignature);
            return;
        }
        SetNewShapingFacts(token, m, direction, word);
    }

    // SetShapingFacts of a token whose entry has no facts yet, or that has no entry.
    [[gnu::noinline]] void SetNewShapingFacts(THtmlTextLayoutToken& token, const TLineMetrics& m,
        THtmlTextDirectionKind direction, THtmlTokenLayoutMemo::TWord* word)
    {
        const std::string& text = token.Text;
        if (word != nullptr && !word->HasShaping) {
            if (const std::string* family = AsciiRunFamily(text, m, direction)) {
                word->HasShaping = true;
                SetPlainAsciiShapingFacts(word->Shaping, text, *family);
                // Its signature is taken with those of other new words (the digests of
                // many texts at once cost less), before the memo forgets words and when
                // the layout ends: the layout itself never reads one.
                FPendingSignatures.push_back({ word, direction, {} });
                word->Shaping.PendingSignature = static_cast<uint32_t>(FPendingSignatures.size());
            }
        }
        if (word == nullptr || !word->HasShaping) {
            THtmlTokenLayoutMemo::TShaping facts
                = ShapingFactsOf(text, BuildTextShapingRuns(text, m.FontFamily, direction), direction);
            if (word == nullptr) {
                ApplyShapingFacts(token, std::move(facts));
                return;
            }
            word->HasShaping = true;
            word->Shaping = std::move(facts);
        }
        ApplyShapingFacts(token, word->Shaping);
        if (word->Shaping.PendingSignature != 0)
            token.ShapingRunSignature = PendingSignatureMark(word->Shaping.PendingSignature);
    }

    // A signature still to take stands in its token as this mark: unset, its bytes the
    // place in FPendingSignatures plus 1 and a tag that no unset signature has.
    static constexpr uint8_t PendingTag = 0xA5;
    static THtmlShapingRunSignature PendingSignatureMark(uint32_t APlace)
    {
        THtmlShapingRunSignature mark;
        std::memcpy(mark.Bytes.data(), &APlace, sizeof APlace);
        mark.Bytes[15] = PendingTag;
        return mark;
    }
    static uint32_t PendingSignaturePlace(const THtmlShapingRunSignature& ASignature)
    {
        if (ASignature.IsSet || ASignature.Bytes[15] != PendingTag)
            return 0;
        uint32_t place = 0;
        std::memcpy(&place, ASignature.Bytes.data(), sizeof place);
        return place;
    }

    // Takes the signatures of the words that wait for one, all together, into the memo
    // (and keeps them for the tokens).
    void TakePendingSignatures()
    {
        if (FPendingTaken == FPendingSignatures.size())
            return;
        FSignatureRequests.clear();
        for (size_t i = FPendingTaken; i < FPendingSignatures.size(); ++i) {
            const TPendingSignature& pending = FPendingSignatures[i];
            FSignatureRequests.push_back(
                { pending.Word->Key, pending.Word->Shaping.ShapingFontFamily, pending.Direction });
        }
        thread_local std::vector<THtmlShapingRunSignature> signatures;
        signatures.resize(FSignatureRequests.size());
        BuildPlainAsciiShapingRunSignatures(FSignatureRequests, signatures.data());
        for (size_t i = FPendingTaken; i < FPendingSignatures.size(); ++i) {
            TPendingSignature& pending = FPendingSignatures[i];
            pending.Signature = signatures[i - FPendingTaken];
            pending.Word->Shaping.ShapingRunSignature = pending.Signature;
            pending.Word->Shaping.PendingSignature = 0;
            pending.Word = nullptr;
        }
        FPendingTaken = FPendingSignatures.size();
    }

    // Gives the tokens that carry a mark the signature taken for it.
    void SetPendingTokenSignatures()
    {
        if (FPendingSignatures.empty())
            return;
        for (THtmlTextLayoutToken& token : FOutput)
            if (const uint32_t place = PendingSignaturePlace(token.ShapingRunSignature); place != 0)
                token.ShapingRunSignature = FPendingSignatures[place - 1].Signature;
        FPendingSignatures.clear();
        FPendingTaken = 0;
    }

    // Whether the text is white space only and whether it has a code point of class R,
    // AL or AN (TextHasRtlBidiClasses).
    static void ClassesOf(std::string_view text, THtmlTokenLayoutMemo::TWord* word, bool& whitespaceOnly,
        bool& rtlClasses)
    {
        if (word != nullptr && word->HasClasses) {
            whitespaceOnly = word->WhitespaceOnly;
            rtlClasses = word->RtlClasses;
            return;
        }
        whitespaceOnly = IsWhitespaceOnly(text);
        rtlClasses = TextHasRtlBidiClasses(text);
        if (word != nullptr) {
            word->HasClasses = true;
            word->WhitespaceOnly = whitespaceOnly;
            word->RtlClasses = rtlClasses;
        }
    }

    template <typename TFacts>
    void ApplyShapingFacts(THtmlTextLayoutToken& token, TFacts&& facts)
    {
        token.ClusterCount = facts.ClusterCount;
        token.HasComplexClusters = facts.HasComplexClusters;
        token.PrimaryScript = FTexts.Get(facts.PrimaryScript);
        token.ShapingFontFamily = FTexts.Get(facts.ShapingFontFamily);
        token.ShapingRunCount = facts.ShapingRunCount;
        token.ShapingRunSignature = facts.ShapingRunSignature;
        token.NeedsComplexShaping = facts.NeedsComplexShaping;
    }

    // ShapingFactsOf the one run SetPlainAsciiShapingRun makes of a printable ASCII text
    // in the family, without making it: one cluster per character, nothing complex, the
    // run's script (which PrimaryScriptOfText gives such a text) and family; the
    // signature (BuildPlainAsciiShapingRunSignature) is left to the caller.
    static void SetPlainAsciiShapingFacts(THtmlTokenLayoutMemo::TShaping& facts, std::string_view text,
        const std::string& family)
    {
        facts.ClusterCount = static_cast<int32_t>(text.size());
        facts.HasComplexClusters = false;
        facts.NeedsComplexShaping = false;
        facts.ShapingRunCount = 1;
        facts.PrimaryScript = PrimaryScriptOfText(text);
        facts.ShapingFontFamily = family;
    }

    static THtmlTokenLayoutMemo::TShaping ShapingFactsOf(std::string_view text,
        const std::vector<THtmlTextShapingRun>& runs, THtmlTextDirectionKind direction)
    {
        THtmlTokenLayoutMemo::TShaping facts;
        facts.ClusterCount = CountGraphemeClusters(text);
        facts.HasComplexClusters = HasComplexClusters(text);
        bool sameFamily = !runs.empty();
        bool runComplex = false;
        for (const THtmlTextShapingRun& run : runs) {
            if (facts.PrimaryScript.empty() && run.ScriptTag != "common")
                facts.PrimaryScript = run.ScriptTag;
            sameFamily = sameFamily && FastSameText(run.FontFamily, runs.front().FontFamily);
            runComplex = runComplex || run.NeedsComplexShaping;
        }
        if (facts.PrimaryScript.empty())
            facts.PrimaryScript = PrimaryScriptOfText(text);
        facts.ShapingFontFamily = sameFamily ? runs.front().FontFamily : std::string();
        facts.ShapingRunCount = static_cast<int32_t>(runs.size());
        facts.ShapingRunSignature = BuildShapingRunSignature(runs, direction);
        facts.NeedsComplexShaping = TextNeedsComplexShaping(text) || runComplex || runs.size() >= 2;
        return facts;
    }

    // The token being placed: its text (a view of the fragment text, or of Own), what it
    // stands for, its context direction and its memo entry.
    struct TCut {
        std::string_view Text;
        std::string Own;
        int32_t SourceLength = 0;
        THtmlTextDirectionKind Direction = mtdAuto;
        THtmlTokenLayoutMemo::TWord* Word = nullptr;
    };

    static void SetCutText(TCut& cut, std::string head)
    {
        cut.Own = std::move(head);
        cut.Text = cut.Own;
    }

    THtmlTextDirectionKind ContextDirection(const THtmlParagraphFragment& fragment, std::string_view text) const
    {
        return TokenContextDirection(FBidi, fragment, &text, FFragmentDirection);
    }

    void SplitToWidth(TCut& cut, float room, const TLineMetrics& m, const THtmlParagraphFragment& fragment,
        float& width, TRest& rest)
    {
        std::string head, tail;
        if (!SplitOverlongToken(FMetrics, cut.Text, room, m.FontSize, fragment.FontStyles, m.FontFamily,
                fragment.LetterSpacing, cut.Direction, head, tail)
            || tail.empty())
            return;
        rest.PutBack(tail);
        SetCutText(cut, std::move(head));
        cut.SourceLength = Utf16Size(cut.Text);
        cut.Direction = ContextDirection(fragment, cut.Text);
        cut.Word = FMemo != nullptr ? FMemo->Word(FStyle, cut.Text, cut.Direction) : nullptr;
        width = MeasureToken(cut.Text, m, fragment, cut.Direction, cut.Word);
    }

    bool TryMergeWithLastToken(const TCut& cut, const TLineMetrics& m, const THtmlParagraphFragment& fragment,
        int32_t sourceOffset, TAlphaColor colour, const TLineBox& box, bool rtlClasses)
    {
        if (FLine.empty())
            return false;
        THtmlTextLayoutToken& last = FLine.back();
        const std::string_view text = cut.Text;
        const THtmlTextDirectionKind direction = cut.Direction;
        if (last.Kind != mlrText || last.IsStructuralBreak || last.IsTabStop || std::fabs(last.FontSize - m.FontSize) > 0.05f
            || std::fabs(last.LineHeight - fragment.LineHeight) > 0.05f
            || std::fabs(last.LetterSpacing - fragment.LetterSpacing) > 0.05f || last.FontStyles != fragment.FontStyles
            || !FastSameText(last.FontFamily, m.FontFamily) || last.FontColor != colour
            || last.BackgroundColor != fragment.BackgroundColor || last.StrikeThrough != fragment.StrikeThrough
            || last.TextDirection != direction || last.UnicodeBidiKind != BidiStamp(fragment, direction).Kind
            || last.EmbeddingLevelHint != FStamp.Hint || last.BidiContextDepth != FStamp.Depth
            || last.PreserveWhitespace != fragment.PreserveWhitespace || last.SourceParagraphIndex != FParagraphIndex
            || last.SourceFragmentIndex != FFragmentIndex || last.SourceNodeId != fragment.SourceNodeId
            || last.SourceTextOffset + last.SourceTextLength != sourceOffset || last.LinkHref != fragment.LinkHref
            || last.IsCollapsibleWhitespace || ContainsWhitespace(last.Text) || ContainsWhitespace(text))
            return false;
        std::string joined;
        joined.reserve(last.Text.size() + text.size());
        joined.append(last.Text).append(text);
        THtmlTokenLayoutMemo::TWord* word = FMemo != nullptr ? FMemo->Word(FStyle, joined, direction) : nullptr;
        const float joinedWidth = MeasureToken(joined, m, fragment, direction, word);
        const float lastWidth = FAdvances.back();
        if (FLineWidth - lastWidth + joinedWidth > box.Available + 0.05f)
            return false;
        last.Text = std::move(joined);
        last.SourceTextLength += cut.SourceLength;
        last.Rect.Right = last.Rect.Left + joinedWidth;
        last.ClusterCount = CountGraphemeClusters(last.Text);
        if (rtlClasses)
            ++FLineBidiTokens;
        FLineWidth += joinedWidth - lastWidth;
        FAdvances.back() = joinedWidth;
        FLineHeight = std::max(FLineHeight, m.LineHeight);
        FAscent = std::max(FAscent, m.Ascent);
        FDescent = std::max(FDescent, m.Descent);
        return true;
    }

    // At a token that is not in the memo (the first of a fragment, or the first after
    // the words of the last prefetch): the words that the rest of the fragment will
    // likely measure (cut as the loop below cuts them, up to a bound), so that the back
    // end can measure them together. Only a speed-up: a word guessed wrongly is measured
    // when it comes. Returns the number of tokens looked at.
    static int PrefetchWidths(std::string_view current, std::string_view rest, const THtmlParagraphFragment& fragment,
        const TLineMetrics& m)
    {
        std::vector<std::string_view> texts { current };
        while (!rest.empty() && texts.size() < 512) {
            std::string_view raw = TakeNextLayoutTokenView(rest, fragment);
            if (raw.empty())
                break;
            if (MayHoldBidiControl(raw))
                continue;
            const size_t head = DirectionRunHeadBytes(raw);
            if (head > 0) {
                // The tail goes back, as in the loop.
                const char* tail = raw.data() + head;
                rest = std::string_view(tail, static_cast<size_t>(rest.data() + rest.size() - tail));
                raw = raw.substr(0, head);
            }
            texts.push_back(raw);
        }
        PrefetchTextWidths(texts, m.FontSize, fragment.FontStyles, m.FontFamily);
        return static_cast<int>(texts.size());
    }

    // The memo entry of the next token of the fragment: the recorded one when it is
    // for this text and direction (taken from the record: known to be), else looked up
    // (and recorded, with where it was taken from, while the record is being made); a
    // record that disagrees is left.
    THtmlTokenLayoutMemo::TWord* FollowCut(std::vector<THtmlTokenLayoutMemo::TCut>*& cuts, size_t& index,
        std::string_view text, THtmlTextDirectionKind direction, const THtmlTokenLayoutMemo::TCut& taken,
        bool fromRecord)
    {
        if (FMemo == nullptr)
            return nullptr;
        if (cuts != nullptr && index < cuts->size()) {
            const THtmlTokenLayoutMemo::TCut& known = (*cuts)[index];
            if (known.Direction == direction && (fromRecord || known.Word->Key == text)) {
                ++index;
                return known.Word;
            }
            cuts = nullptr;
        }
        THtmlTokenLayoutMemo::TWord* word = FMemo->Word(FStyle, text, direction);
        if (cuts != nullptr) {
            if (word == nullptr) {
                cuts = nullptr;
            } else {
                THtmlTokenLayoutMemo::TCut record = taken;
                record.Word = word;
                record.Direction = direction;
                cuts->push_back(record);
                FMemo->NoteCut();
                ++index;
            }
        }
        return word;
    }

    void PlaceText(const THtmlParagraphFragment& fragment, int32_t startUnits)
    {
        TRest rest;
        rest.Text = fragment.Text;
        rest.Position = Utf16UnitsToBytes(fragment.Text, static_cast<size_t>(startUnits));
        int32_t offset = Utf16Size(std::string_view(fragment.Text).substr(0, rest.Position));
        const TAlphaColor colour = (fragment.FontColor >> 24) == 0 ? FDefaultColor : fragment.FontColor;
        const TLineMetrics font = FragmentFont(fragment);
        FStyle = MemoStyle(fragment, font);
        FFragmentDirection = FragmentTextDirection(fragment);
        TCut cut;
        // Tokens still ahead that the last prefetch looked at; whether a prefetch saves
        // the back end anything for this fragment's font (-1: not asked yet).
        int prefetched = 0;
        int prefetchHelps = -1;
        // The fragment's cuts from an earlier layout (or being recorded), followed while
        // they agree.
        std::vector<THtmlTokenLayoutMemo::TCut>* cuts = nullptr;
        size_t cutIndex = 0;
        if (FMemo != nullptr && startUnits == 0 && FStyle != nullptr
            && fragment.Text.size() < THtmlTokenLayoutMemo::MaxFragmentText) {
            const size_t settings = (fragment.PreserveWhitespace ? 1 : 0) | (fragment.NoWrapText ? 2 : 0)
                | (BreaksAnywhere(fragment) ? 4 : 0);
            cuts = FMemo->FragmentCuts(FStyle, settings, fragment.Text);
            // A record about to be made: room for about one cut per word and space (the
            // guess Run makes), so that it does not grow step by step.
            if (cuts != nullptr && cuts->empty())
                cuts->reserve(1 + fragment.Text.size() / 3);
        }
        while (!rest.Empty() && !FStopped) {
            if (FMemo != nullptr && FMemo->Full()) {
                TakePendingSignatures();
                FMemo->TrimWords();
                cuts = nullptr;
            }
            // Read from the fragment's own text (no foreign tail went back into it).
            const bool ownText = rest.Text.data() == fragment.Text.data() && rest.Text.size() == fragment.Text.size();
            const size_t startByte = rest.Position;
            std::string_view raw;
            size_t consumedBytes = 0;
            bool fromRecord = false;
            if (cuts != nullptr && cutIndex < cuts->size() && ownText && (*cuts)[cutIndex].Start == startByte) {
                // The recorded token at this byte: the same text gives the same cut.
                const THtmlTokenLayoutMemo::TCut& known = (*cuts)[cutIndex];
                fromRecord = true;
                consumedBytes = known.Consumed;
                raw = known.Collapsed ? std::string_view(" ") : rest.View().substr(0, consumedBytes);
                cut.SourceLength = known.SourceLength;
            } else {
                std::string_view view = rest.View();
                const size_t before = view.size();
                raw = TakeNextLayoutTokenView(view, fragment);
                consumedBytes = before - view.size();
                cut.SourceLength = Utf16Size(rest.View().substr(0, consumedBytes));
                if (cut.SourceLength < 1)
                    cut.SourceLength = Utf16Size(raw);
            }
            rest.Position += consumedBytes;
            if (raw.empty())
                break;
            // raw stays valid until a tail goes back into rest. A recorded token has no
            // bidi controls.
            const bool controls = !fromRecord && MayHoldBidiControl(raw);
            THtmlTokenLayoutMemo::TCut taken;
            if (ownText && !controls && startByte < THtmlTokenLayoutMemo::NoStart) {
                taken.Start = static_cast<uint32_t>(startByte);
                taken.Consumed = static_cast<uint32_t>(consumedBytes);
                taken.SourceLength = cut.SourceLength;
                taken.Collapsed = raw.data() != fragment.Text.data() + startByte;
            }
            if (controls && ContainsOnlyBidiEmbeddingControls(raw)) {
                ApplyBidiControlToken(FBidi, raw, rest.View());
                ++FBidiVersion;
                offset += cut.SourceLength;
                continue;
            }
            cut.Text = raw;
            if (controls) {
                cut.Own = StripBidiEmbeddingControls(raw);
                cut.Text = cut.Own;
            }
            if (cut.Text.empty()) {
                offset += cut.SourceLength;
                continue;
            }
            const bool hasBidiControls = controls && ContainsBidiFormatting(raw);
            const bool unstripped = !controls || cut.Text == raw;
            if (fromRecord) {
                // The same for every token of the fragment with that strong direction
                // while the bidi context stays as it is.
                const THtmlTextDirectionKind strong = (*cuts)[cutIndex].TextStrong;
                if (FContext.Fragment != &fragment || FContext.Version != FBidiVersion || FContext.Strong != strong) {
                    FContext.Fragment = &fragment;
                    FContext.Version = FBidiVersion;
                    FContext.Strong = strong;
                    FContext.Direction = TokenContextDirectionOfStrong(FBidi, fragment, strong, FFragmentDirection);
                }
                cut.Direction = FContext.Direction;
            } else if (cuts != nullptr && taken.Start != THtmlTokenLayoutMemo::NoStart) {
                taken.TextStrong = TokenTextStrongDirection(cut.Text);
                cut.Direction = TokenContextDirectionOfStrong(FBidi, fragment, taken.TextStrong, FFragmentDirection);
            } else {
                cut.Direction = ContextDirection(fragment, cut.Text);
            }
            cut.Word = FollowCut(cuts, cutIndex, cut.Text, cut.Direction, taken, fromRecord);
            TLineMetrics m = font;
            ResolveFragmentLineMetrics(fragment, cut.Text, FStyle, cut.Word, m);
            size_t head = 0;
            if (unstripped) {
                if (cut.Word != nullptr && cut.Word->HasSplit) {
                    head = cut.Word->SplitHead;
                } else {
                    head = DirectionRunHeadBytes(cut.Text);
                    if (cut.Word != nullptr) {
                        cut.Word->HasSplit = true;
                        cut.Word->SplitHead = static_cast<uint32_t>(head);
                        if (head > 0) {
                            cut.Word->SplitHeadUnits = static_cast<uint32_t>(Utf16Size(cut.Text.substr(0, head)));
                            cut.Word->SplitHeadStrong = TokenTextStrongDirection(cut.Text.substr(0, head));
                        }
                    }
                }
            }
            if (head > 0) {
                // The tail is the end of what was just taken, so it goes back in place;
                // where it is the very bytes before the read position, the head stays a
                // view of the text (which does not change), else it is copied first.
                const std::string_view tail = cut.Text.substr(head);
                if (rest.Position >= tail.size() && tail.data() == rest.Text.data() + rest.Position - tail.size()) {
                    rest.Position -= tail.size();
                    cut.Text = cut.Text.substr(0, head);
                } else {
                    std::string kept(cut.Text.substr(0, head));
                    rest.PutBack(tail);
                    cut.Own = std::move(kept);
                    cut.Text = cut.Own;
                }
                THtmlTokenLayoutMemo::TWord* whole = cut.Word;
                if (whole != nullptr) {
                    cut.SourceLength = static_cast<int32_t>(whole->SplitHeadUnits);
                    cut.Direction
                        = TokenContextDirectionOfStrong(FBidi, fragment, whole->SplitHeadStrong, FFragmentDirection);
                } else {
                    cut.SourceLength = Utf16Size(cut.Text);
                    cut.Direction = ContextDirection(fragment, cut.Text);
                }
                if (whole != nullptr && whole->Head != nullptr && whole->HeadDirection == cut.Direction) {
                    cut.Word = whole->Head;
                } else {
                    cut.Word = FMemo != nullptr ? FMemo->Word(FStyle, cut.Text, cut.Direction) : nullptr;
                    if (whole != nullptr) {
                        whole->Head = cut.Word;
                        whole->HeadDirection = cut.Direction;
                    }
                }
            }
            if (prefetched <= 0 && !fragment.IsTabStop && cut.Word != nullptr && !cut.Word->HasWidth) {
                if (prefetchHelps < 0 && FStyle != nullptr && FStyle->PrefetchHelps >= 0)
                    prefetchHelps = FStyle->PrefetchHelps;
                if (prefetchHelps < 0) {
                    prefetchHelps = TextWidthPrefetchHelps(m.FontSize, fragment.FontStyles, m.FontFamily) ? 1 : 0;
                    if (FStyle != nullptr)
                        FStyle->PrefetchHelps = prefetchHelps;
                }
                if (prefetchHelps == 1)
                    prefetched = PrefetchWidths(cut.Text, rest.View(), fragment, m);
            }
            --prefetched;
            float width = fragment.IsTabStop ? 0.0f : MeasureToken(cut.Text, m, fragment, cut.Direction, cut.Word);
            TLineBox box = NarrowLineBox(LineHeightOrDefault(m.LineHeight));
            bool whitespaceOnly = false, rtlClasses = false;
            ClassesOf(cut.Text, cut.Word, whitespaceOnly, rtlClasses);
            if (fragment.IsTabStop) {
                if (!FLine.empty())
                    ApplyTabWidths(ResolveLineBaseDirection(FLine.Span(), FBidi.ParagraphDirection), true, 0);
                const float interval = fragment.TabIntervalPx < 8 ? 48.0f : fragment.TabIntervalPx;
                width = TabStopX(FLineWidth, fragment.TabPositionPx, interval) - FLineWidth;
                if (!FLine.empty() && FLineWidth + width > box.Available) {
                    if (!FinishLine(false))
                        return;
                    box = NarrowLineBox(LineHeightOrDefault(m.LineHeight));
                    width = std::min(box.Available, TabStopX(0, fragment.TabPositionPx, interval));
                }
            } else {
                if (FLine.empty() && !fragment.PreserveWhitespace && whitespaceOnly) {
                    offset += cut.SourceLength;
                    continue;
                }
                if (!whitespaceOnly && BreaksAnywhere(fragment)) {
                    const float room = std::max(8.0f, box.Available - FLineWidth);
                    if (width > room)
                        SplitToWidth(cut, room, m, fragment, width, rest);
                }
                if (!fragment.NoWrapText && !whitespaceOnly && FLineWidth > 0
                    && MeasureLineWidthWithToken(true, cut.Text, width, m.FontSize, fragment.FontStyles)
                        > box.Available) {
                    bool ignored = false, mergedRtl = false;
                    ClassesOf(cut.Text, cut.Word, ignored, mergedRtl);
                    if (TryMergeWithLastToken(cut, m, fragment, fragment.SourceTextOffset + offset, colour, box,
                            mergedRtl)) {
                        offset += cut.SourceLength;
                        continue;
                    }
                    if (!FinishLine(false))
                        return;
                    box = NarrowLineBox(LineHeightOrDefault(m.LineHeight));
                    if (BreaksOverlongWords(fragment) && width > box.Available)
                        SplitToWidth(cut, box.Available, m, fragment, width, rest);
                }
            }
            // Built where it goes: nothing below looks at the line before PlaceLast.
            THtmlTextLayoutToken& token = FLine.emplace_back();
            token.Kind = mlrText;
            token.Rect = { 0, 0, width, m.LineHeight };
            token.Text.assign(cut.Text);
            StampText(token, fragment, cut.Direction);
            token.SourceTextOffset = fragment.SourceTextOffset + offset;
            token.SourceTextLength = cut.SourceLength;
            token.IsEditorPlaceholder = fragment.IsEditorPlaceholder;
            token.IsTabStop = fragment.IsTabStop;
            token.TabIntervalPx = fragment.TabIntervalPx;
            token.SetTabStop(fragment.TabPositionPx, fragment.TabAlignment, fragment.TabLeader);
            token.PreserveWhitespace = fragment.PreserveWhitespace;
            token.IsCollapsibleWhitespace = whitespaceOnly && !fragment.PreserveWhitespace && !fragment.IsTabStop;
            token.HasBidiControls = hasBidiControls;
            SetShapingFacts(token, m, cut.Direction, cut.Word);
            token.FontSize = m.FontSize;
            token.FontFamily = FTexts.Get(m.FontFamily);
            token.FontColor = colour;
            token.BaselineOffset = m.Ascent;
            bool ignored = false, placedRtl = false;
            ClassesOf(cut.Text, cut.Word, ignored, placedRtl);
            if (!IsPlainLtrToken(token, placedRtl))
                ++FLineBidiTokens;
            PlaceLast(width, m.LineHeight, m.Ascent, m.Descent, ResumeOf(token, offset));
            offset += cut.SourceLength;
        }
    }

    void PlaceStructuralBreak(const THtmlParagraph& paragraph)
    {
        const THtmlParagraphFragment& style = paragraph.BreakStyle;
        TLineMetrics m = FragmentFont(style);
        THtmlTokenLayoutMemo::TStyle* memo = MemoStyle(style, m);
        ResolveFragmentLineMetrics(style, "Mg", memo, FMemo != nullptr ? FMemo->Word(memo, "Mg", mtdAuto) : nullptr, m);
        THtmlTextLayoutToken token;
        token.Kind = mlrText;
        token.Rect = { 0, 0, 0, m.LineHeight };
        token.SourceParagraphIndex = FParagraphIndex;
        token.SourceFragmentIndex = static_cast<int32_t>(paragraph.Fragments.size());
        token.SourceNodeId = paragraph.BreakSourceNodeId;
        token.SourceTextLength = std::max(1, paragraph.BreakSourceTextLength);
        token.IsStructuralBreak = true;
        token.TextDirection = paragraph.Direction == mtdRtl || paragraph.Direction == mtdLtr ? paragraph.Direction : mtdLtr;
        token.PrimaryScript = FTexts.Get("common");
        token.FontSize = m.FontSize;
        token.FontFamily = FTexts.Get(m.FontFamily);
        token.FontStyles = style.FontStyles;
        token.FontColor = (style.FontColor >> 24) == 0 ? FDefaultColor : style.FontColor;
        token.BackgroundColor = style.BackgroundColor;
        token.StrikeThrough = style.StrikeThrough;
        token.LetterSpacing = style.LetterSpacing;
        token.LinkHref = FTexts.Get(style.LinkHref);
        token.LineHeight = m.LineHeight;
        token.BaselineOffset = m.Ascent;
        TResume resume = ResumeOf(token, 0);
        resume.Fragment = token.SourceFragmentIndex;
        Place(std::move(token), 0, m.LineHeight, m.Ascent, m.Descent, resume);
    }

    // ---- Finishing a line ----

    void TrimTrailingCollapsibleWhitespace()
    {
        while (!FLine.empty() && FLine.back().Kind == mlrText && FLine.back().IsCollapsibleWhitespace) {
            THtmlTextLayoutToken& token = FLine.back();
            const float width = FAdvances.back();
            FLineWidth = std::max(0.0f, FLineWidth - width);
            const int32_t textLength = Utf16Size(token.Text);
            float collapsed = width;
            if (textLength > 0 && textLength < token.SourceTextLength)
                collapsed = width * static_cast<float>(token.SourceTextLength) / static_cast<float>(textLength);
            if (FLine.size() == 1) {
                token.CollapsedTrailingWidth = std::max(0.0f, collapsed - width);
                return;
            }
            THtmlTextLayoutToken& previous = FLine[FLine.size() - 2];
            if (previous.Kind == mlrText && previous.SourceNodeId != 0 && previous.SourceNodeId == token.SourceNodeId
                && previous.SourceTextOffset + previous.SourceTextLength == token.SourceTextOffset) {
                previous.SourceTextLength += token.SourceTextLength;
                previous.CollapsedTrailingWidth += collapsed;
            }
            if (FLine.back().IsTabStop)
                --FLineTabStops;
            FLine.pop_back();
            FAdvances.pop_back();
        }
    }

    bool FinishLine(bool lastOfParagraph)
    {
        if (FLine.empty()) {
            ResetLine();
            return true;
        }
        TrimTrailingCollapsibleWhitespace();
        if (FLineHeightQuirks && !FLineHasContent)
            TakeLineMetrics(FWeak.LineHeight, FWeak.Ascent, FWeak.Descent);
        // A line of plain left-to-right tokens needs no resolution: every level is 0 and
        // the visual order is the logical one.
        const bool plain = FLineBidiTokens == 0 && FBidi.ParagraphDirection != mtdRtl;
        const THtmlTextDirectionKind base
            = plain ? mtdLtr : ResolveLineBaseDirection(FLine.Span(), FBidi.ParagraphDirection);
        // Without a tab the widths stay as they are.
        if (LineHasTab())
            ApplyTabWidths(base, true, 0);
        const TLineBox box = ComputeLineBox(FY, LineHeightOrDefault(FLineHeight));
        THtmlTextAlign alignment = FAlignment;
        if (alignment == mtaAuto)
            alignment = base == mtdRtl ? mtaRight : mtaLeft;
        std::vector<int32_t> order;
        if (!plain) {
            ResolveTokenBidiLevels(FLine.Span(), FBidi.ParagraphDirection);
            order = BuildVisualTokenOrder(FLine.Span(), base);
        }
        float extra = 0;
        if (alignment == mtaJustify && !lastOfParagraph) {
            const int32_t spaces = CountCollapsibleWhitespaceTokens(FLine.Span());
            if (spaces > 0)
                extra = std::max(0.0f, box.Available - FLineWidth) / static_cast<float>(spaces);
        }
        float x = box.Left;
        if (alignment == mtaCenter)
            x = box.Left + std::max(0.0f, (box.Available - FLineWidth) * 0.5f);
        else if (alignment == mtaRight)
            x = box.Left + std::max(0.0f, box.Available - FLineWidth);
        const float l = std::max(LineHeightOrDefault(FLineHeight), FAscent + FDescent);
        if (FMaxHeight > 0 && (FY - FRect.Top) + l > FMaxHeight + 0.05f) {
            FStopped = true;
            FBreak = { FLineResume.Paragraph, FLineResume.Fragment, FLineResume.Offset, FLineResume.Length,
                FLineResume.Direction, FLineResume.Hint, FLineResume.Depth };
            FStopHeight = std::max(0.0f, FY - FRect.Top);
            ResetLine();
            return false;
        }
        const float baseline = FY + std::max(0.0f, (l - (FAscent + FDescent)) * 0.5f) + FAscent;
        for (size_t position = 0; position < FLine.size(); ++position) {
            const size_t index = plain ? position : static_cast<size_t>(order[position]);
            THtmlTextLayoutToken& token = FLine[index];
            if (plain)
                token.BidiLevel = 0;
            const float advance = FAdvances[index];
            token.LineOriginX = box.Left;
            token.LineAvailableWidth = box.Available;
            const float top = baseline - token.BaselineOffset;
            const float width = token.Rect.Width();
            const float height = token.Rect.Height();
            if (token.Kind == mlrImage) {
                const THtmlTextLayoutTokenObject& image = token.Object();
                token.Rect = { x + image.ImageOffsetX, top + image.ImageOffsetY, x + image.ImageOffsetX + width,
                    top + image.ImageOffsetY + height };
                x += width + std::max(0.0f, image.ImageOffsetX);
            } else {
                token.Rect = { x, top, x + width, top + height };
                x += token.Kind == mlrText ? width : advance;
            }
            if (extra > 0 && token.Kind == mlrText && token.IsCollapsibleWhitespace)
                x += extra;
        }
        // The output holds the line in visual order.
        if (!plain) {
            std::vector<THtmlTextLayoutToken> visual;
            visual.reserve(order.size());
            for (int32_t index : order)
                visual.push_back(std::move(FLine[static_cast<size_t>(index)]));
            std::move(visual.begin(), visual.end(), FLine.Span().begin());
        }
        FLine.Commit();
        FY += l;
        FFirstLine = false;
        ResetLine();
        return true;
    }

    IHtmlTextLayoutMetrics* FMetrics;
    THtmlTokenLayoutMemo* FMemo = nullptr;
    // The text back end, taken once a token is measured through it directly.
    mutable std::shared_ptr<IHtmlTextBackend> FBackend;
    IHtmlParagraphChunks& FParagraphs;
    TRectF FRect;
    float FDefaultSize;
    std::string FDefaultFamily;
    TAlphaColor FDefaultColor;
    THtmlTextAlign FAlignment;
    float FTextIndent;
    const THtmlTextFlowExclusions& FExclusions;
    // The line box without floats and indent, once NarrowLineBox found it.
    bool FHasPlainBox = false;
    TLineBox FPlainBox;
    float FBlockLineHeight;
    float FMaxHeight;
    bool FLineHeightQuirks;

    float FY = 0;
    bool FFirstLine = true;
    // The tokens of the unfinished line: the end of the output from Start on, so that a
    // finished line stays where it is (reordered in place when it is not plain).
    struct TLineTokens {
        std::vector<THtmlTextLayoutToken>* Out = nullptr;
        size_t Start = 0;
        bool empty() const { return Out->size() == Start; }
        size_t size() const { return Out->size() - Start; }
        THtmlTextLayoutToken& operator[](size_t i) { return (*Out)[Start + i]; }
        const THtmlTextLayoutToken& operator[](size_t i) const { return (*Out)[Start + i]; }
        THtmlTextLayoutToken& back() { return Out->back(); }
        THtmlTextLayoutToken& emplace_back() { return Out->emplace_back(); }
        void push_back(THtmlTextLayoutToken&& token) { Out->push_back(std::move(token)); }
        void pop_back() { Out->pop_back(); }
        // Drops the line's tokens; Commit keeps them as output.
        void clear() { Out->erase(Out->begin() + static_cast<std::ptrdiff_t>(Start), Out->end()); }
        void Commit() { Start = Out->size(); }
        std::span<THtmlTextLayoutToken> Span() { return { Out->data() + Start, size() }; }
        std::span<const THtmlTextLayoutToken> Span() const { return { Out->data() + Start, size() }; }
        const THtmlTextLayoutToken* begin() const { return Out->data() + Start; }
        const THtmlTextLayoutToken* end() const { return Out->data() + Out->size(); }
    };
    TLineTokens FLine;
    // The family and script names of the tokens made, shared by the tokens that repeat them
    // (within a layout and across the layouts of one thread).
    THtmlSharedNamePool& FTexts = ThreadTextPool();
    static THtmlSharedNamePool& ThreadTextPool()
    {
        thread_local THtmlSharedNamePool pool;
        return pool;
    }
    std::vector<float> FAdvances;
    float FLineWidth = 0;
    float FLineHeight = 0;
    float FAscent = 0;
    float FDescent = 0;
    // In the quirks modes: the heights of the line's line breaks and white space, taken
    // when the line holds nothing else; those of the white space since its last content,
    // taken when more content follows; whether it holds content (text, an image, a control).
    struct TLineExtent {
        float LineHeight = 0;
        float Ascent = 0;
        float Descent = 0;
        void Take(const TLineExtent& AOther)
        {
            LineHeight = std::max(LineHeight, AOther.LineHeight);
            Ascent = std::max(Ascent, AOther.Ascent);
            Descent = std::max(Descent, AOther.Descent);
        }
    };
    TLineExtent FWeak;
    TLineExtent FSpaces;
    bool FLineHasContent = false;
    bool FStarted = false;
    // Tokens of the line that are not plain left-to-right (IsPlainLtrToken); the
    // count may run high (trimmed tokens are not taken off), never low.
    int32_t FLineBidiTokens = 0;
    // Tab stops among the line's tokens.
    int32_t FLineTabStops = 0;
    TResume FLineResume;
    // Of the fragment being cut: its memo style and the direction of its text.
    THtmlTokenLayoutMemo::TStyle* FStyle = nullptr;
    THtmlTextDirectionKind FFragmentDirection = mtdAuto;
    THtmlBidiContext FBidi;
    // Counts the changes of FBidi, so that what StampText found for a context is known
    // to hold (FStamp).
    uint64_t FBidiVersion = 0;
    struct TStamp {
        const THtmlParagraphFragment* Fragment = nullptr;
        uint64_t Version = 0;
        THtmlTextDirectionKind Direction = mtdAuto;
        THtmlUnicodeBidiKind Kind = mubNormal;
        int32_t Hint = 0;
        int32_t Depth = 0;
    };
    TStamp FStamp;
    // The context direction of a recorded token's strong direction in a fragment, for
    // a context (see PlaceText).
    struct TContextDirection {
        const THtmlParagraphFragment* Fragment = nullptr;
        uint64_t Version = 0;
        THtmlTextDirectionKind Strong = mtdAuto;
        THtmlTextDirectionKind Direction = mtdAuto;
    };
    TContextDirection FContext;
    int32_t FParagraphIndex = 0;
    int32_t FFragmentIndex = 0;
    std::vector<THtmlTextLayoutToken> FOutput;
    // The memo's words whose signature is still to take, in the order they were met
    // (their tokens carry PendingSignatureMark of their place); those before
    // FPendingTaken have theirs.
    struct TPendingSignature {
        THtmlTokenLayoutMemo::TWord* Word = nullptr;
        THtmlTextDirectionKind Direction = mtdAuto;
        THtmlShapingRunSignature Signature;
    };
    std::vector<TPendingSignature> FPendingSignatures;
    size_t FPendingTaken = 0;
    std::vector<THtmlPlainAsciiSignatureRequest> FSignatureRequests;
    bool FStopped = false;
    THtmlTextLayoutBreakToken FBreak;
    float FStopHeight = 0;
};

}

std::vector<THtmlTextLayoutToken> LayoutTextParagraphsEx(IHtmlTextLayoutMetrics* AMetrics,
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, bool& ATruncated,
    THtmlTextLayoutBreakToken& ABreakToken, float ABlockLineHeight, float AMaxHeight, bool AResume,
    int32_t AResumeParagraphIndex, int32_t AResumeFragmentIndex, int32_t AResumeTextOffset,
    THtmlDocumentMode ADocumentMode)
{
    THtmlParagraphListChunks paragraphs(AParagraphs);
    return LayoutTextParagraphChunksEx(AMetrics, paragraphs, ARect, ADefaultFontSize, ADefaultFontFamily, ADefaultColor,
        AAlignment, ATextIndent, AExclusions, AContentHeight, ATruncated, ABreakToken, ABlockLineHeight, AMaxHeight,
        AResume, AResumeParagraphIndex, AResumeFragmentIndex, AResumeTextOffset, ADocumentMode);
}

std::vector<THtmlTextLayoutToken> LayoutTextParagraphChunksEx(IHtmlTextLayoutMetrics* AMetrics,
    IHtmlParagraphChunks& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, bool& ATruncated,
    THtmlTextLayoutBreakToken& ABreakToken, float ABlockLineHeight, float AMaxHeight, bool AResume,
    int32_t AResumeParagraphIndex, int32_t AResumeFragmentIndex, int32_t AResumeTextOffset,
    THtmlDocumentMode ADocumentMode)
{
    AContentHeight = 0;
    ATruncated = false;
    ABreakToken = {};
    TLineLayout layout(AMetrics, AParagraphs, ARect, ADefaultFontSize, ADefaultFontFamily, ADefaultColor, AAlignment,
        ATextIndent, AExclusions, ABlockLineHeight, AMaxHeight, ADocumentMode);
    return layout.Run(AResume, AResumeParagraphIndex, AResumeFragmentIndex, AResumeTextOffset, AContentHeight,
        ATruncated, ABreakToken);
}

std::vector<THtmlTextLayoutToken> LayoutTextParagraphs(IHtmlTextLayoutMetrics* AMetrics,
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, float ABlockLineHeight,
    THtmlDocumentMode ADocumentMode)
{
    bool truncated = false;
    THtmlTextLayoutBreakToken breakToken;
    return LayoutTextParagraphsEx(AMetrics, AParagraphs, ARect, ADefaultFontSize, ADefaultFontFamily, ADefaultColor,
        AAlignment, ATextIndent, AExclusions, AContentHeight, truncated, breakToken, ABlockLineHeight, 0, false, 0, 0,
        0, ADocumentMode);
}

std::shared_ptr<THtmlTokenLayoutMemo> CreateTokenLayoutMemo(size_t AMaxEntries)
{
    return std::make_shared<THtmlTokenLayoutMemo>(AMaxEntries);
}

THtmlCachedTextLayoutMetrics::THtmlCachedTextLayoutMetrics(size_t AMemoEntries)
    : FMemo(std::make_unique<THtmlTokenLayoutMemo>(AMemoEntries))
{
}

THtmlCachedTextLayoutMetrics::~THtmlCachedTextLayoutMetrics() = default;

float THtmlCachedTextLayoutMetrics::MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing)
{
    return MeasureShapedTextWidth(&FCache, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, mtdAuto);
}

float THtmlCachedTextLayoutMetrics::MeasureTextHeight(const std::string& AText, float AWidth, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily)
{
    return HtmlViewer::MeasureTextHeight(&FCache, AText, AWidth, AFontSize, AStyles, AFontFamily);
}

void THtmlCachedTextLayoutMetrics::ResolveInlineImageDimensions(const std::string&, float AWidthHint, float AHeightHint,
    float& AWidth, float& AHeight)
{
    AWidth = AWidthHint;
    AHeight = AHeightHint;
}

bool THtmlCachedTextLayoutMetrics::TCache::TryGetValue(const std::string& AKey, float& AValue)
{
    const auto it = Values.find(AKey);
    if (it == Values.end())
        return false;
    AValue = it->second;
    return true;
}

void THtmlCachedTextLayoutMetrics::TCache::StoreValue(const std::string& AKey, float AValue)
{
    Values.emplace(AKey, AValue);
}

}
