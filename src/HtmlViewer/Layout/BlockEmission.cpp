/*
 * Builds the layout's block list from nodes and their resolved styles. Inline runs gather in the
 * context's PendingRuns beside CurrentBlock; beginning or appending a block flushes them first,
 * which keeps the blocks in document order. Begun and appended blocks both start zeroed, copy
 * their style fields through macro lists, have chrome added to their widths and then receive
 * centring and source fields. List numbering is separate from this: it walks the li children of a
 * list and formats the ordinals as markers, remembering them in the context when one is given.
 */
#include "HtmlViewer/Layout/BlockEmission.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutStyleFields.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::AsciiUpperCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    constexpr TAlphaColor OpaqueBlack = 0xFF000000;

    // An attribute that is a 32-bit integer, as HTML list numbers are read.
    bool TryReadIntegerAttribute(const THtmlNode* ANode, std::string_view AName, int64_t& AValue)
    {
        int value = 0;
        // AValue is written on success alone, so a missing or malformed attribute leaves the
        // caller's running number as it was.
        if (!TryStrToIntInvariant(ANode->Attr(AName), value))
            return false;
        AValue = value;
        return true;
    }

    // Takes direct children only; the items of a nested list are numbered with that list.
    std::vector<const THtmlNode*> ListItems(const THtmlNode* AList)
    {
        std::vector<const THtmlNode*> items;
        for (int i = 0; i < AList->Children.Count(); ++i)
            if (AList->Children[i]->IsTag("li"))
                items.push_back(AList->Children[i]);
        return items;
    }

    std::atomic<uint64_t> NumberedListItems { 0 };

    // Calls AVisit(item, ordinal) for every li child of the list in order.
    template <typename F>
    void NumberListItems(const THtmlNode* AList, F&& AVisit)
    {
        std::vector<const THtmlNode*> items = ListItems(AList);
        // The whole list is counted at once, even when AVisit ends the loop at an early item.
        NumberedListItems += items.size();
        bool reversed = AList->Attributes.Has("reversed");
        int64_t current = 0;
        // Without a usable start, a reversed list begins at its item count: three items get 3, 2,
        // 1. With start="10" they get 10, 9, 8.
        if (!TryReadIntegerAttribute(AList, "start", current))
            current = reversed ? static_cast<int64_t>(items.size()) : 1;
        int64_t step = reversed ? -1 : 1;
        for (const THtmlNode* item : items) {
            int64_t value = 0;
            // A value attribute also moves the items after it: three items with value="7" on the
            // second get 1, 7, 8.
            if (TryReadIntegerAttribute(item, "value", value))
                current = value;
            if (!AVisit(item, current))
                return;
            current += step;
        }
    }

    // The zero goes between sign and digit: 5 gives "05", -5 gives "-05", and 12 stays "12".
    std::string LeadingZeroText(int64_t AOrdinal)
    {
        if (AOrdinal >= 0 && AOrdinal <= 9)
            return "0" + std::to_string(AOrdinal);
        if (AOrdinal >= -9 && AOrdinal <= -1)
            return "-0" + std::to_string(-AOrdinal);
        return std::to_string(AOrdinal);
    }

    // The state of a paragraph that no element has opened. Opaque black, full opacity and unit
    // scales make it usable even before ApplyBlockTextStyleOnce has given it a style.
    THtmlLayoutBlock ResetBlock()
    {
        THtmlLayoutBlock block;
        block.Kind = mlbParagraph;
        block.FontColor = OpaqueBlack;
        block.Opacity = 1;
        block.TransformScaleX = 1;
        block.TransformScaleY = 1;
        block.FilterBrightness = 1;
        return block;
    }

    // A block with every field zero or empty (the record's neutral scale and opacity
    // included), as the begin and emit operations start from.
    THtmlLayoutBlock ZeroBlock()
    {
        THtmlLayoutBlock block;
        block.FontColor = 0;
        block.Opacity = 0;
        block.TransformScaleX = 0;
        block.TransformScaleY = 0;
        block.FilterBrightness = 0;
        return block;
    }

    // A button whose solid border has its background's colour (a template's way of
    // padding a link) is the same box with that room as padding, so its label sits
    // inside all of it.
    void FoldBackgroundColouredBorder(THtmlLayoutBlock& ABlock)
    {
        if (ABlock.Kind != mlbButton || ABlock.BorderDashed || ABlock.BorderEdges == 0 || ABlock.BackgroundColor == 0)
            return;
        // The widths are gathered first and applied after the loop, so a single edge of another
        // colour leaves the block untouched. Edges without a border keep width zero.
        std::array<float, 4> widths {};
        for (int side = hbeTop; side <= hbeLeft; ++side) {
            if ((ABlock.BorderEdges & BorderEdgeBit(static_cast<THtmlBorderEdge>(side))) == 0)
                continue;
            // A side colour of zero stands for the common BorderColor, and a side width of zero or
            // less for the common BorderWidth.
            const TAlphaColor colour = ABlock.BorderSideColors[side] != 0 ? ABlock.BorderSideColors[side] : ABlock.BorderColor;
            if (colour != ABlock.BackgroundColor)
                return;
            widths[side] = ABlock.BorderSideWidths[side] > 0 ? ABlock.BorderSideWidths[side] : ABlock.BorderWidth;
        }
        // With 4 px padding and a 10 px border on each side, the padding becomes 14 px and the
        // border nothing, so the outer size stays the same.
        ABlock.PaddingTop += widths[hbeTop];
        ABlock.PaddingRight += widths[hbeRight];
        ABlock.PaddingBottom += widths[hbeBottom];
        ABlock.PaddingLeft += widths[hbeLeft];
        ABlock.BorderWidth = 0;
        ABlock.BorderEdges = 0;
        ABlock.BorderSideWidths = {};
        ABlock.BorderSideColors = {};
    }

    void AddChrome(THtmlLayoutBlock& ABlock)
    {
        AddChromeToContentWidths(ABlock.MinWidthPx, ABlock.WidthPx, ABlock.MaxWidthPx, ABlock.PaddingLeft,
            ABlock.PaddingRight, HorizontalBorderOf(ABlock), ABlock.BoxSizingKind);
    }

}

uint64_t NumberedListItemCount()
{
    return NumberedListItems.load();
}

std::string FormatAlphaListOrdinal(int64_t AOrdinal, bool AUpperCase)
{
    if (AOrdinal < 1)
        return std::to_string(AOrdinal);
    std::string text;
    while (AOrdinal > 0) {
        // Taking one off before the division gives z a digit of its own, since there is no zero
        // letter. 26 yields digit 25 and a rest of 0, "z"; 28 yields digit 1, "b", and a rest of
        // 1, "a", which is put in front: "ab".
        int64_t digit = (AOrdinal - 1) % 26;
        text.insert(text.begin(), static_cast<char>((AUpperCase ? 'A' : 'a') + digit));
        AOrdinal = (AOrdinal - 1) / 26;
    }
    return text;
}

std::string FormatRomanListOrdinal(int64_t AOrdinal, bool AUpperCase)
{
    if (AOrdinal < 1 || AOrdinal > 3999)
        return std::to_string(AOrdinal);
    // The values must stay in descending order with the subtractive pairs among them, because the
    // loop takes the largest that fits. 1994 goes M (994 left), CM (94), XC (4), IV: "MCMXCIV".
    static constexpr struct {
        int Value;
        const char* Letters;
    } Table[] = { { 1000, "M" }, { 900, "CM" }, { 500, "D" }, { 400, "CD" }, { 100, "C" }, { 90, "XC" },
        { 50, "L" }, { 40, "XL" }, { 10, "X" }, { 9, "IX" }, { 5, "V" }, { 4, "IV" }, { 1, "I" } };
    std::string text;
    for (const auto& entry : Table)
        while (AOrdinal >= entry.Value) {
            text += entry.Letters;
            AOrdinal -= entry.Value;
        }
    return AUpperCase ? text : AsciiLowerCase(text);
}

int64_t ComputeListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem)
{
    if (AList == nullptr || AItem == nullptr)
        return 1;
    // Stays 1 when AItem is not among the li children of AList.
    int64_t result = 1;
    NumberListItems(AList, [&](const THtmlNode* AChild, int64_t AOrdinal) {
        if (AChild != AItem)
            return true;
        result = AOrdinal;
        return false;
    });
    return result;
}

std::string BuildListMarkerText(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle,
    THtmlLayoutBuildContext* AContext)
{
    if (AItem == nullptr || AItem->Parent == nullptr)
        return {};
    // Bullets and "none" return before any ordinal is sought, so such lists are never numbered
    // here.
    switch (AStyle.ListStyleType) {
    case mlstDisc:
        return "\u2022 ";
    case mlstCircle:
        return "\u25E6 ";
    case mlstSquare:
        return "\u25AA ";
    case mlstNone:
        return {};
    default:
        break;
    }
    int64_t ordinal = 1;
    if (AContext != nullptr) {
        auto found = AContext->ListOrdinals.find(AItem);
        // The first item asked for numbers all its siblings into the context, so a list of 1000
        // items is walked once and not 1000 times. The entries are keyed by node address, so they
        // hold only while the nodes live and their numbering attributes stay the same.
        if (found == AContext->ListOrdinals.end() && AItem->IsTag("li")) {
            NumberListItems(AItem->Parent, [&](const THtmlNode* AChild, int64_t AOrdinal) {
                AContext->ListOrdinals.emplace(AChild, AOrdinal);
                return true;
            });
            found = AContext->ListOrdinals.find(AItem);
        }
        // An item that is no li has no entry and counts as 1.
        ordinal = found != AContext->ListOrdinals.end() ? found->second : 1;
    } else
        ordinal = ComputeListItemOrdinal(AItem->Parent, AItem);

    std::string number;
    switch (AStyle.ListStyleType) {
    case mlstDecimalLeadingZero:
        number = LeadingZeroText(ordinal);
        break;
    case mlstLowerAlpha:
    case mlstUpperAlpha:
        number = FormatAlphaListOrdinal(ordinal, AStyle.ListStyleType == mlstUpperAlpha);
        break;
    case mlstLowerRoman:
    case mlstUpperRoman:
        number = FormatRomanListOrdinal(ordinal, AStyle.ListStyleType == mlstUpperRoman);
        break;
    default:
        number = std::to_string(ordinal);
        break;
    }
    return number + ". ";
}

bool IsFormattingContextRoot(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (AStyle.Display == mdBlock || AStyle.Display == mdListItem || AStyle.Display == mdTable
        || AStyle.Display == mdTableRow)
        return true;
    if (AStyle.IsFlexContainer || AStyle.IsGridContainer || AStyle.FloatKind != mfNone
        || AStyle.PositionKind == mpAbsolute || AStyle.OverflowHidden || AStyle.IsolationIsolate || AStyle.HasTransform
        || AStyle.HasFilter)
        return true;
    // These tags are roots whatever their display: a td styled as inline passes the tests above
    // without a match and is caught here.
    std::string tag = AsciiLowerCase(ANode->TagName);
    for (const char* rootTag : { "html", "body", "table", "tbody", "thead", "tfoot", "tr", "td", "th" })
        if (tag == rootTag)
            return true;
    return false;
}

void ApplyBlockSourceAndContextFields(THtmlLayoutBuildContext& AContext, THtmlLayoutBlock& ABlock,
    const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    const THtmlNode* source = ANode;
    // A child of an atomic element reports that element's id as its source; the paths below are
    // still those of ANode itself.
    if (ANode != nullptr && IsAtomicElementNode(ANode->Parent))
        source = ANode->Parent;
    ABlock.SourceNodeId = ReadLayoutSourceId(source);
    ABlock.LinkHref = TrimCopy(AStyle.LinkHref);
    // A text node gets an empty path of its own and is located by its parent's path.
    ABlock.SourceNodePath = ANode != nullptr && ANode->Kind == hnElement ? AContext.NodePaths.PathOf(ANode) : THtmlNodePath();
    ABlock.ParentNodePath = AContext.NodePaths.ParentPathOf(ANode);

    ABlock.AllowAdjacentParagraphMarginCollapse = false;
    if (ANode != nullptr && ANode->Kind == hnElement
        && (ANode->IsTag("p") || (ANode->IsTag("a") && (AStyle.Display == mdBlock || AStyle.Display == mdButton)))) {
        // Class and inline style are searched as one text for the marks of word-processor HTML;
        // class="MsoNormal" or a style with "mso-margin-top-alt" turns the collapse off.
        std::string markers = AsciiLowerCase(std::string(Trim(ANode->Attr("class"))) + " " + ANode->Attr("style"));
        ABlock.AllowAdjacentParagraphMarginCollapse
            = markers.find("msonormal") == std::string::npos && markers.find("mso-") == std::string::npos;
    }

    ABlock.EstablishesFormattingContext = IsFormattingContextRoot(ANode, AStyle);
    // Needs both paths set above: a root names itself, any other block names its parent.
    ABlock.FormattingContextPath = ABlock.EstablishesFormattingContext ? ABlock.SourceNodePath : ABlock.ParentNodePath;

// The list macro applies VEL_COPY_FIELD to each of its field names, so a field added to the list
// is copied with no change here. The macro is undefined again at once, because other functions
// define it with another target.
#define VEL_COPY_FIELD(F) ABlock.F = AStyle.F;
    VEL_LAYOUT_CONTEXT_STYLE_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
}

void DetectTranslateCentring(THtmlLayoutBlock& ABlock, const THtmlNode* ANode)
{
    if (ANode == nullptr || ABlock.PositionKind != mpAbsolute)
        return;
    std::string style = AsciiLowerCase(Trim(ANode->Attr("style")));
    // The start or semicolon before "left" keeps "margin-left:50%" from matching. Just the inline
    // style attribute is looked at, so centring declared in a stylesheet sets neither flag.
    ABlock.PositionCenterX = CachedRegExIsMatch(style, R"((?:^|;)\s*left\s*:\s*50(?:\.0+)?%)")
        && (CachedRegExIsMatch(style, R"(transform\s*:[^;]*translate(?:3d)?\s*\(\s*-50(?:\.0+)?%)")
            || CachedRegExIsMatch(style, R"(transform\s*:[^;]*translatex\s*\(\s*-50(?:\.0+)?%)"));
    // The vertical share is the second argument, hence the skip to the comma: "translate(-50%,
    // -50%)" can set both flags, "translate(-50%)" the horizontal one alone.
    ABlock.PositionCenterY = CachedRegExIsMatch(style, R"((?:^|;)\s*top\s*:\s*50(?:\.0+)?%)")
        && (CachedRegExIsMatch(style, R"(transform\s*:[^;]*translate(?:3d)?\s*\([^,]+,\s*-50(?:\.0+)?%)")
            || CachedRegExIsMatch(style, R"(transform\s*:[^;]*translatey\s*\(\s*-50(?:\.0+)?%)"));
}

void ResetPendingParagraph(THtmlLayoutBuildContext& AContext)
{
    AContext.CurrentStyleApplied = false;
    AContext.CurrentKind = mlbParagraph;
    AContext.CurrentLevel = 0;
    AContext.CurrentBlock = ResetBlock();
}

void FlushPendingParagraph(THtmlLayoutBuildContext& AContext)
{
    // A block without runs, cells or cell items is dropped, so an element begun and left empty
    // leaves nothing in the list.
    if (!AContext.PendingRuns.empty() || !AContext.CurrentBlock.Table().Cells.empty() || !AContext.CurrentBlock.Table().CellItems.empty()) {
        // Kind and level come from the context and replace what the block itself holds.
        AContext.CurrentBlock.Kind = AContext.CurrentKind;
        AContext.CurrentBlock.Level = AContext.CurrentLevel;
        AContext.CurrentBlock.Runs = std::move(AContext.PendingRuns);
        AContext.Blocks.push_back(std::move(AContext.CurrentBlock));
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before the
        // next paragraph collects into it.
        AContext.PendingRuns.clear();
    }
    // Runs on the empty path too; otherwise the style of a dropped block would carry over into the
    // next paragraph.
    ResetPendingParagraph(AContext);
}

void AppendStyledBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlockKind AKind, const std::string& AMetaText,
    const std::string& AMetaUrl, const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind,
    const THtmlNode* ANode, float AMetaWidth, float AMetaHeight)
{
    // Text gathered so far stands before this block in the document and must enter the list first.
    FlushPendingParagraph(AContext);
    THtmlLayoutBlock block = ZeroBlock();
    block.Kind = AKind;
    block.Level = 0;
    block.MetaText = TrimCopy(AMetaText);
    block.MetaUrl = TrimCopy(AMetaUrl);
    block.MetaWidth = AMetaWidth;
    block.MetaHeight = AMetaHeight;
    block.SectionKind = ASectionKind;
#define VEL_COPY_FIELD(F) block.F = AStyle.F;
    VEL_LAYOUT_EMITTED_STYLE_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    FoldBackgroundColouredBorder(block);
    // Has to follow the border folding, which moves width from border to padding; the sums here
    // are taken from the final values.
    AddChrome(block);
    // The meta width fills in just where the style gives no width. With 600 and no width set,
    // WidthPx becomes 600, and for anything but an image a missing maximum becomes 600 as well.
    // Coming after AddChrome, it is stored as given.
    if (AMetaWidth > 0) {
        if (block.WidthPx <= 0 && block.WidthPercent <= 0 && block.WidthIntrinsicSize.Kind == misNone)
            block.WidthPx = AMetaWidth;
        if (AKind != mlbImage && block.MaxWidthPx <= 0 && block.MaxWidthIntrinsicSize.Kind == misNone)
            block.MaxWidthPx = AMetaWidth;
    }
    DetectTranslateCentring(block, ANode);
    ApplyBlockSourceAndContextFields(AContext, block, ANode, AStyle);
    AContext.Blocks.push_back(std::move(block));
}

void AppendFormControlBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    THtmlViewerFormControlKind kind = GetFormControlKind(ANode);
    // Returns before anything is flushed, so a hidden input in the middle of a sentence does not
    // split the paragraph.
    if (kind == hfckNone || kind == hfckHidden)
        return;
    std::string text = GetFormControlDisplayText(ANode);
    if (kind == hfckSelect && IsListBoxSelect(ANode))
        text = GetLongestSelectOptionText(ANode);
    AppendStyledBlock(AContext, mlbButton, text, {}, AStyle, mlsNone, ANode, 0, 0);
    // AppendStyledBlock has just pushed this block. The reference holds as long as nothing else is
    // appended to Blocks.
    THtmlLayoutBlock& block = AContext.Blocks.back();
    block.FormControlKind = kind;
    if (block.BoxSizingKind == mbxBorderBox) {
        // Turns border-box heights into content heights, as AddChrome deals with widths only. A
        // height of 40 with 8 + 8 padding and 1 + 1 border becomes 22; one smaller than its chrome
        // becomes 0 and not negative.
        float chrome = std::max(0.0f, block.PaddingTop) + std::max(0.0f, block.PaddingBottom)
            + VerticalBorderOf(block);
        if (block.HeightPx > 0)
            block.HeightPx = std::max(0.0f, block.HeightPx - chrome);
        if (block.MinHeightPx > 0)
            block.MinHeightPx = std::max(0.0f, block.MinHeightPx - chrome);
        if (block.HasMaxHeightPx && block.MaxHeightPx > 0)
            block.MaxHeightPx = std::max(0.0f, block.MaxHeightPx - chrome);
    }
}

void BeginStyledBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlockKind AKind, int32_t ALevel,
    const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode)
{
    // Must come first: the flush resets the current kind, level and block, and would wipe whatever
    // was set before it.
    FlushPendingParagraph(AContext);
    AContext.CurrentKind = AKind;
    AContext.CurrentLevel = ALevel;
    AContext.CurrentBlock = ZeroBlock();
    // Keeps ApplyBlockTextStyleOnce from replacing the element's style with that of its first
    // text.
    AContext.CurrentStyleApplied = true;
    THtmlLayoutBlock& block = AContext.CurrentBlock;
    block.Kind = AKind;
    block.Level = ALevel;
    block.SectionKind = ASectionKind;
    block.IsInlineBlock = AStyle.IsInlineBlock;
#define VEL_COPY_FIELD(F) block.F = AStyle.F;
    VEL_LAYOUT_BEGUN_STYLE_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    AddChrome(block);
    // Cleared after the field copy, so a begun block starts without marker and inset whatever the
    // copy brought in.
    block.ListContentInset = 0;
    block.ListMarkerText.clear();
    DetectTranslateCentring(block, ANode);
    ApplyBlockSourceAndContextFields(AContext, block, ANode, AStyle);
}

void ApplyBlockTextStyleOnce(THtmlLayoutBuildContext& AContext, const THtmlResolvedStyle& AStyle, const THtmlNode* ANode)
{
    // Just the first text after a reset shapes the block; later text in the same paragraph finds
    // the flag set and changes nothing.
    if (AContext.CurrentStyleApplied)
        return;
    AContext.CurrentStyleApplied = true;
    THtmlLayoutBlock& block = AContext.CurrentBlock;
#define VEL_COPY_FIELD(F) block.F = AStyle.F;
    VEL_LAYOUT_TEXT_STYLE_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    ApplyBlockSourceAndContextFields(AContext, block, ANode, AStyle);
}

}
