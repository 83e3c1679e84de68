/*
 * Supplies layout and scene building with text measurements, remembered for the length of one
 * layout, and with a few helpers for buttons, block chrome and table groups. The measuring
 * functions look for a memo in the current scene build context and measure anew each time when
 * there is none. Widths, minimum widths and heights share one map and are told apart by a kind
 * number, while shaping signatures, word facts and cell keys hang on the same memo object. The
 * memo does not notice a change of fonts, so it must not be carried from one layout into another.
 */
#include "HtmlViewer/Viewport/SceneServices.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace HtmlViewer {

// The texts of one document layout and their widths. The text measure cache behind it
// keys each text by a digest, which costs more than the measure it saves when the same
// words come back at every level of nested tables; within one layout the fonts stay
// the same, so a width once measured is reused as it is.
struct THtmlTextWidthMemo {
    // Each input that can change a result has to be part of this key, or one text would get the
    // measure of another. Sizes are kept as float bit patterns, so only exactly equal values
    // match.
    struct TKey {
        std::string Text;
        std::string Family;
        uint32_t Size;
        uint32_t LetterSpacing;
        THtmlFontStyles Styles;
        uint8_t Kind; // 0 the advance width, 1 the widest unbreakable piece, 2 the height at Width
        // Set for heights only; the two width kinds leave it at 0.
        uint32_t Width = 0;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        // Covers the same fields as the comparison. A field added to the key joins the defaulted
        // comparison by itself but has to be added here by hand.
        size_t operator()(const TKey& AKey) const
        {
            size_t h = std::hash<std::string_view>()(AKey.Text);
            h = h * 31 + std::hash<std::string_view>()(AKey.Family);
            h = h * 31 + AKey.Size;
            h = h * 31 + AKey.LetterSpacing;
            h = h * 31 + AKey.Kind;
            h = h * 31 + AKey.Width;
            return h * 31 + AKey.Styles;
        }
    };
    // Past this many texts a layout measures without remembering more.
    static constexpr size_t MaxEntries = 1 << 16;
    // The entry limit is checked for this map and for Shapings separately, so each can reach 65536
    // entries.
    std::unordered_map<TKey, float, THash> Widths;
    // Shaping signatures of text runs by direction, family and text.
    std::unordered_map<std::string, std::string> Shapings;
    // The line layout's facts of each word (LineLayout.h).
    std::shared_ptr<THtmlTokenLayoutMemo> Tokens;
    // The parts of the cell keys of this layout (CellSignatures.cpp).
    std::shared_ptr<void> CellKeys;
};

std::shared_ptr<THtmlTextWidthMemo> CreateTextWidthMemo() { return std::make_shared<THtmlTextWidthMemo>(); }

// A nested scope finds the memo of the outer one and leaves it alone, so one memo serves the whole
// layout.
TTextWidthMemoScope::TTextWidthMemoScope()
{
    THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    if (context.TextWidths)
        return;
    context.TextWidths = CreateTextWidthMemo();
    FMade = true;
}

TTextWidthMemoScope::~TTextWidthMemoScope()
{
    // Only the scope that made the memo drops it. It is looked up in the current context again, so
    // the context must be the same one as in the constructor.
    if (FMade)
        CurrentSceneBuildContext().TextWidths.reset();
}

// Null means there is no memo; a slot that is there may still hold an empty pointer. The address
// points into the memo and is valid only as long as that lives.
std::shared_ptr<void>* CurrentCellKeyMemoSlot()
{
    const std::shared_ptr<THtmlTextWidthMemo>& memo = CurrentSceneBuildContext().TextWidths;
    return memo ? &memo->CellKeys : nullptr;
}

// Counts widths and shaping signatures, but not the word facts or cell keys.
size_t TextWidthMemoSize()
{
    const std::shared_ptr<THtmlTextWidthMemo>& memo = CurrentSceneBuildContext().TextWidths;
    return memo ? memo->Widths.size() + memo->Shapings.size() : 0;
}

namespace {

    // Copying the bytes reads the representation without breaking the aliasing rules; 13.0f gives
    // 0x41500000.
    uint32_t FloatBits(float AValue)
    {
        uint32_t bits;
        std::memcpy(&bits, &AValue, sizeof bits);
        return bits;
    }

}

namespace {

    // AMeasure runs only when the memo is absent or lacks the key, so its result must depend on
    // nothing but the keyed values.
    template <typename TMeasure>
    float RememberedWidth(uint8_t AKind, const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing, TMeasure AMeasure, float AWidth = 0)
    {
        THtmlTextWidthMemo* memo = CurrentSceneBuildContext().TextWidths.get();
        if (memo == nullptr)
            return AMeasure();
        THtmlTextWidthMemo::TKey key { AText, AFontFamily, FloatBits(AFontSize), FloatBits(ALetterSpacing), AStyles, AKind,
            FloatBits(AWidth) };
        const auto found = memo->Widths.find(key);
        if (found != memo->Widths.end())
            return found->second;
        const float width = AMeasure();
        // A full memo still answers for what it holds; further texts are measured on each call.
        if (memo->Widths.size() < THtmlTextWidthMemo::MaxEntries)
            memo->Widths.emplace(std::move(key), width);
        return width;
    }

}

// The direction is always mtdAuto here, which is why the key does not need one.
float MeasureViewerTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing)
{
    return RememberedWidth(0, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, [&] {
        return MeasureShapedTextWidth(GetViewerTextMeasureCache(), AText, AFontSize, AStyles, AFontFamily, ALetterSpacing,
            mtdAuto);
    });
}

// The wrapping width joins the key, so the same text at 200 and at 300 makes two entries. The
// measure takes no letter spacing, so the key gets 0 for it.
float MeasureViewerTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily)
{
    return RememberedWidth(2, AText, AFontSize, AStyles, AFontFamily, 0, [&] {
        return MeasureTextHeight(GetViewerTextMeasureCache(), AText, AWidth, AFontSize, AStyles, AFontFamily);
    }, AWidth);
}

std::string ViewerShapingRunSignature(const std::string& AText, const std::string& AFontFamily,
    THtmlTextDirectionKind ADirection)
{
    THtmlTextWidthMemo* memo = CurrentSceneBuildContext().TextWidths.get();
    if (memo == nullptr)
        return BuildShapingRunSignature(BuildTextShapingRuns(AText, AFontFamily, ADirection), ADirection).Hex();
    // The separator keeps the parts apart: without it family "AB" with text "C" and family "A"
    // with text "BC" would share a key.
    std::string key = std::to_string(static_cast<int>(ADirection)) + '\x1f' + AFontFamily + '\x1f' + AText;
    const auto found = memo->Shapings.find(key);
    if (found != memo->Shapings.end())
        return found->second;
    std::string signature
        = BuildShapingRunSignature(BuildTextShapingRuns(AText, AFontFamily, ADirection), ADirection).Hex();
    // The key is no longer needed and is moved, but the signature is copied because it is returned
    // below.
    if (memo->Shapings.size() < THtmlTextWidthMemo::MaxEntries)
        memo->Shapings.emplace(std::move(key), signature);
    return signature;
}

// The word facts are created when first asked for. The caller gets a plain pointer that the text
// width memo owns, or null when the context has no such memo.
THtmlTokenLayoutMemo* ViewerTokenLayoutMemo()
{
    THtmlTextWidthMemo* memo = CurrentSceneBuildContext().TextWidths.get();
    if (memo == nullptr)
        return nullptr;
    if (memo->Tokens == nullptr)
        memo->Tokens = CreateTokenLayoutMemo(THtmlCachedTextLayoutMetrics::DefaultMemoEntries);
    return memo->Tokens.get();
}

// Stored under kind 1, so it cannot be mistaken for the advance width of the same text in the same
// font.
float MeasureViewerMinContentWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing)
{
    return RememberedWidth(1, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, [&] {
        return MeasureMinContentWidth(GetViewerTextMeasureCache(), AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    });
}

// A block without a font size, or with a negative one, counts as 13.
float EffectiveBlockFontSize(const THtmlLayoutBlock& ABlock) { return ABlock.FontSize > 0 ? ABlock.FontSize : 13; }

// Gives a button's label the text style of its block, with AText as the text. The font size is
// copied as it is, so 0 stays 0 and does not become the fallback of EffectiveBlockFontSize.
THtmlLayoutRun BuildButtonLabelRun(const THtmlLayoutBlock& ABlock, const std::string& AText)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AText;
    run.FontSize = ABlock.FontSize;
    run.FontFamily = ABlock.FontFamily;
    run.FontColor = ABlock.FontColor;
    run.BackgroundColor = ABlock.BackgroundColor;
    run.Bold = ABlock.Bold;
    run.Italic = ABlock.Italic;
    run.Underline = ABlock.Underline;
    run.StrikeThrough = ABlock.StrikeThrough;
    run.LineHeight = ABlock.LineHeight;
    run.LetterSpacing = ABlock.LetterSpacing;
    run.TextDirection = ABlock.TextDirection;
    run.UnicodeBidiKind = ABlock.UnicodeBidiKind;
    run.PreserveWhitespace = ABlock.PreserveWhitespace;
    run.PreserveLineBreaks = ABlock.PreserveLineBreaks;
    run.NoWrapText = ABlock.NoWrapText;
    run.WordBreakKind = ABlock.WordBreakKind;
    run.OverflowWrapKind = ABlock.OverflowWrapKind;
    // The block's MetaUrl becomes the link target of the label.
    run.LinkHref = ABlock.MetaUrl.Str();
    return run;
}

// Paddings of 12 and 12 with borders of 2 in total give 26; margins are not part of it.
float GetBlockHorizontalChrome(const THtmlLayoutBlock& ABlock)
{
    return ABlock.PaddingLeft + ABlock.PaddingRight + HorizontalBorderOf(ABlock);
}

// The first expression finds CSS declarations, the second attributes. "height: 20px", "height:
// 0.5em" and height="20" match; "height: 0", "height: auto" and "line-height: 20px" do not.
bool NestedHtmlHasExplicitHeight(const std::string& AHtml)
{
    // Asked without a memo: the two expressions read the markup faster than its digest
    // for a memo key is made.
    return CachedRegExIsMatch(AHtml, R"re((?is)(?<!line-)height\s*:\s*(?:[1-9]\d*|0?\.\d*[1-9]))re")
        || CachedRegExIsMatch(AHtml, R"re((?is)(?<!line-)height\s*=\s*(?:["']\s*)?(?:[1-9]\d*|0?\.\d*[1-9]))re");
}

// Solves the rows from AIndex through ALastIndex, both included, as one table and writes the
// result into AItem. AIndex must not lie beyond the end of ABlocks.
void LayoutTableGroup(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, int32_t ALastIndex, float AY, float AX, float AW,
    float AWidth, THtmlTableGroupMetricsMap* AMetrics, THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel,
    THtmlPaintItem& AItem)
{
    // The end is clamped to the list: with 10 blocks, AIndex 7 and ALastIndex 12, rows 7, 8 and 9
    // are copied.
    std::vector<THtmlLayoutBlock> rows(
        ABlocks.begin() + AIndex, ABlocks.begin() + std::min<size_t>(ABlocks.size(), static_cast<size_t>(ALastIndex) + 1));
    // The solver takes over the copied rows, which count from 0 again; AIndex tells it where the
    // group starts in the full list.
    ApplySolvedTableLayoutToPaintItem(
        AItem, SolveTableGroupLayout(std::move(rows), AX, AY, AW, 0, AWidth, AMetrics, AViewport, AKernel, AIndex));
}

}
