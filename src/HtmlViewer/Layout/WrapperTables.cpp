/*
 * Tells whether a table or block of a mail merely wraps other content, and merges the style of a
 * collapsed table into that of its cell. The tests combine tag counts, text length, inline style
 * text and resolved styles with fixed thresholds, and none changes the tree. A collapse tests the
 * content's shape first, then size and centring, then the box, and merges the styles last. The two
 * tests that hand back a cell clear their results on entry, so a refusal leaves a null cell and a
 * default style.
 */
#include "HtmlViewer/Layout/WrapperTables.h"

#include <algorithm>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    // Compared with resolved colours, in which 0 stands for no colour at all; the two are
    // therefore different answers, even on a white page.
    constexpr TAlphaColor OpaqueWhite = 0xFFFFFFFF;

    // Lower-cased so that the lower-case markers searched for below match whatever case the mail
    // used. AElement must not be null.
    std::string Lower(const THtmlNode* AElement, std::string_view AName)
    {
        return AsciiLowerCase(AElement->Attr(AName));
    }

    // A plain substring test, not a whole-word one: "content" is found in "main-content" and
    // "button" in "buttons-row". Case counts, so callers pass text that went through Lower.
    bool HasWrapperWord(const std::string& AText, std::string_view AFragment)
    {
        return AText.find(AFragment) != std::string::npos;
    }

    size_t TextLength(const THtmlNode* ANode)
    {
        // An element's text is trimmed already; a text's is counted with its blanks.
        if (ANode != nullptr && ANode->Kind == hnText)
            return Utf16Length(GetNodeText(ANode));
        return TrimmedNodeTextUtf16Length(ANode);
    }

    bool HasNoBox(const THtmlResolvedStyle& AStyle)
    {
        // The background colour is left out on purpose of this test: a colour alone still passes,
        // and TryCollapseSingleCellTable judges the colours of table and cell by rules of its own.
        return AStyle.BorderWidth <= 0 && AStyle.BorderRadius <= 0 && !AStyle.HasShadow && AStyle.PaddingLeft <= 0
            && AStyle.PaddingTop <= 0 && AStyle.PaddingRight <= 0 && AStyle.PaddingBottom <= 0
            && AStyle.BackgroundImageUrl.empty();
    }

    // The cell's style without the padding of 1 px on each side that every cell of a
    // table without a cellpadding attribute has by default: a table collapsed into its
    // cell's content drops that padding together with the table's spacing.
    THtmlResolvedStyle WithoutDefaultCellPadding(const THtmlNode* ATable, const THtmlResolvedStyle& ACellStyle)
    {
        THtmlResolvedStyle style = ACellStyle;
        // All four sides must be exactly 1: paddings of 1, 1, 1 and 5 stay as they are. A
        // cellpadding attribute of any value, "1" included, keeps the padding too.
        if (ATable->Attr("cellpadding").empty() && style.PaddingLeft == 1 && style.PaddingTop == 1
            && style.PaddingRight == 1 && style.PaddingBottom == 1)
            style.PaddingLeft = style.PaddingTop = style.PaddingRight = style.PaddingBottom = 0;
        return style;
    }

    bool IsCentredAlign(const THtmlNode* AElement)
    {
        return Lower(AElement, "align") == "center";
    }

    // Knows the two spellings with no blank or one blank after the colon, and expects text already
    // in lower case.
    bool StyleHasCentredText(const std::string& AStyle)
    {
        return HasWrapperWord(AStyle, "text-align:center") || HasWrapperWord(AStyle, "text-align: center");
    }

}

// Folds the style of a dropped outer element into the inner one that stays. Starting from the
// inner style, unset values are filled from the outer, flags are joined with or, scales and
// opacity are multiplied, and offsets and margins are added. The order of the arguments matters:
// swapped, the outer's own values would win.
THtmlResolvedStyle MergeWrapperStyle(const THtmlResolvedStyle& AOuter, const THtmlResolvedStyle& AInner)
{
    THtmlResolvedStyle r = AInner;
    const THtmlResolvedStyle& o = AOuter;
    if (r.FloatKind == mfNone)
        r.FloatKind = o.FloatKind;
    if (r.ClearKind == mcNone)
        r.ClearKind = o.ClearKind;
    // Position kind, offsets and z-index move together, and only onto a static inner element.
    // Offsets taken singly could mix the inner's left with the outer's top, which describe
    // different boxes.
    if (r.PositionKind == mpStatic && o.PositionKind != mpStatic) {
        r.PositionKind = o.PositionKind;
        r.PositionLeftPx = o.PositionLeftPx;
        r.PositionTopPx = o.PositionTopPx;
        r.PositionRightPx = o.PositionRightPx;
        r.PositionBottomPx = o.PositionBottomPx;
        r.HasPositionLeft = o.HasPositionLeft;
        r.HasPositionTop = o.HasPositionTop;
        r.HasPositionRight = o.HasPositionRight;
        r.HasPositionBottom = o.HasPositionBottom;
        r.ZIndex = o.ZIndex;
    }
    // A colour of 0 counts as unset, so the outer colour shows through; an inner colour covers the
    // outer one.
    if (r.BackgroundColor == 0)
        r.BackgroundColor = o.BackgroundColor;
    if (!r.HasLinearGradient && o.HasLinearGradient) {
        r.HasLinearGradient = true;
        r.LinearGradientAngleDeg = o.LinearGradientAngleDeg;
        r.LinearGradientStops = o.LinearGradientStops;
    }
    // Size, repeat and position belong to the image they were written for, so they come over with
    // its address. An inner image keeps its own set untouched.
    if (r.BackgroundImageUrl.empty() && !o.BackgroundImageUrl.empty()) {
        r.BackgroundImageUrl = o.BackgroundImageUrl;
        r.BackgroundSize = o.BackgroundSize;
        r.BackgroundRepeat = o.BackgroundRepeat;
        r.HasBackgroundWidthPercent = o.HasBackgroundWidthPercent;
        r.HasBackgroundHeightPercent = o.HasBackgroundHeightPercent;
        r.BackgroundWidthPercent = o.BackgroundWidthPercent;
        r.BackgroundHeightPercent = o.BackgroundHeightPercent;
        r.BackgroundWidthPx = o.BackgroundWidthPx;
        r.BackgroundHeightPx = o.BackgroundHeightPx;
        r.BackgroundPositionX = o.BackgroundPositionX;
        r.BackgroundPositionY = o.BackgroundPositionY;
        r.HasBackgroundPositionXPercent = o.HasBackgroundPositionXPercent;
        r.HasBackgroundPositionYPercent = o.HasBackgroundPositionYPercent;
        r.HasBackgroundPositionXPx = o.HasBackgroundPositionXPx;
        r.HasBackgroundPositionYPx = o.HasBackgroundPositionYPx;
        r.BackgroundPositionXPercent = o.BackgroundPositionXPercent;
        r.BackgroundPositionYPercent = o.BackgroundPositionYPercent;
        r.BackgroundPositionXPx = o.BackgroundPositionXPx;
        r.BackgroundPositionYPx = o.BackgroundPositionYPx;
    }
    // Width, colour, dashes and the values per side are taken as one set; an inner border of any
    // width keeps the outer border out altogether.
    if (r.BorderWidth <= 0 && o.BorderWidth > 0) {
        r.BorderWidth = o.BorderWidth;
        r.BorderColor = o.BorderColor;
        r.BorderDashed = o.BorderDashed;
        r.BorderEdges = o.BorderEdges;
        r.BorderSideWidths = o.BorderSideWidths;
        r.BorderSideColors = o.BorderSideColors;
    }
    // Two nested boxes become one here, so the larger radius stands: 4 inside 12 gives 12, not 16.
    r.BorderRadius = std::max(r.BorderRadius, o.BorderRadius);
    r.HasShadow = r.HasShadow || o.HasShadow;
    r.MarginLeftAuto = r.MarginLeftAuto || o.MarginLeftAuto;
    r.MarginRightAuto = r.MarginRightAuto || o.MarginRightAuto;
    r.OverflowHidden = r.OverflowHidden || o.OverflowHidden;
    r.VisibilityHidden = r.VisibilityHidden || o.VisibilityHidden;
    r.HasTransform = r.HasTransform || o.HasTransform;
    r.HasFilter = r.HasFilter || o.HasFilter;
    r.IsolationIsolate = r.IsolationIsolate || o.IsolationIsolate;
    bool innerClip = r.HasClipPathInset;
    r.HasClipPathInset = innerClip || o.HasClipPathInset;
    if (r.TextAlign == mtaAuto)
        r.TextAlign = o.TextAlign;
    // A family made of blanks counts as unset, like an empty one.
    if (Trim(r.FontFamily).empty())
        r.FontFamily = o.FontFamily;
    if (r.FontSize <= 0)
        r.FontSize = o.FontSize;
    // Nested factors multiply, as they would on two nested elements: opacity 0.5 inside 0.5 gives
    // 0.25. This relies on 1 being the value of an element without the effect; a 0 on either side
    // wipes out the other.
    r.Opacity = r.Opacity * o.Opacity;
    r.TransformScaleX = r.TransformScaleX * o.TransformScaleX;
    r.TransformScaleY = r.TransformScaleY * o.TransformScaleY;
    r.FilterBrightness = r.FilterBrightness * o.FilterBrightness;
    r.TransformTranslateX += o.TransformTranslateX;
    r.TransformTranslateY += o.TransformTranslateY;
    r.TransformRotationDeg += o.TransformRotationDeg;
    r.TransformSkewXDeg += o.TransformSkewXDeg;
    r.TransformSkewYDeg += o.TransformSkewYDeg;
    r.FilterBlurPx += o.FilterBlurPx;
    // Margins add up, without collapsing: an inner top margin of 10 in an outer one of 20 gives
    // 30. Paddings are treated differently further down, where the outer value only fills a gap.
    r.MarginTop += o.MarginTop;
    r.MarginBottom += o.MarginBottom;
    r.MarginLeft += o.MarginLeft;
    r.MarginRight += o.MarginRight;
    // Added like the blur, but held to the range 0 to 1: 0.7 and 0.6 give 1, not 1.3.
    r.FilterGrayscale = std::clamp(r.FilterGrayscale + o.FilterGrayscale, 0.0f, 1.0f);
    r.TransformOriginX = o.TransformOriginX;
    r.TransformOriginY = o.TransformOriginY;
    r.TransformOriginXIsPercent = o.TransformOriginXIsPercent;
    r.TransformOriginYIsPercent = o.TransformOriginYIsPercent;
    // When both styles clip, the outer insets replace the inner ones; the inner insets stand only
    // if the outer has none. Each inset travels with its percent flag, without which 10 percent
    // would be read as 10 pixels.
    if (o.HasClipPathInset) {
        r.ClipPathInsetTop = o.ClipPathInsetTop;
        r.ClipPathInsetRight = o.ClipPathInsetRight;
        r.ClipPathInsetBottom = o.ClipPathInsetBottom;
        r.ClipPathInsetLeft = o.ClipPathInsetLeft;
        r.ClipPathInsetTopIsPercent = o.ClipPathInsetTopIsPercent;
        r.ClipPathInsetRightIsPercent = o.ClipPathInsetRightIsPercent;
        r.ClipPathInsetBottomIsPercent = o.ClipPathInsetBottomIsPercent;
        r.ClipPathInsetLeftIsPercent = o.ClipPathInsetLeftIsPercent;
    }
    // Filled field by field where the inner value is not positive: inner paddings of 8 left and 0
    // top with outer paddings of 20 give 8 left and 20 top.
    for (auto field : { &THtmlResolvedStyle::MinWidthPx, &THtmlResolvedStyle::MinWidthPercent,
             &THtmlResolvedStyle::MaxWidthPx, &THtmlResolvedStyle::MaxWidthPercent, &THtmlResolvedStyle::PaddingLeft,
             &THtmlResolvedStyle::PaddingTop, &THtmlResolvedStyle::PaddingRight, &THtmlResolvedStyle::PaddingBottom })
        if (r.*field <= 0)
            r.*field = o.*field;
    // A width taken from the outer element has to hold the inner padding as well, hence the border
    // box: an outer width of 600 with an inner padding of 20 on both sides stays 600 wide instead
    // of growing to 640. Pixels and percent are filled independently, so both may end up set.
    for (auto field : { &THtmlResolvedStyle::WidthPx, &THtmlResolvedStyle::WidthPercent })
        if (r.*field <= 0) {
            r.*field = o.*field;
            if (r.*field > 0)
                r.BoxSizingKind = mbxBorderBox;
        }
    return r;
}

// Looks at the element's own markup, not at its resolved style, so a box that comes from a
// stylesheet rule is not seen. Null and anything but an element give false.
bool HasBoxChromeMarkup(const THtmlNode* AElement)
{
    if (AElement == nullptr || AElement->Kind != hnElement)
        return false;
    if (!AElement->Attr("background").empty() || !AElement->Attr("bgcolor").empty())
        return true;
    std::string style = Lower(AElement, "style");
    // The words are looked for anywhere in the style text and their values are not read:
    // "border-collapse" or "padding:0" is enough.
    for (const char* text : { "background-color", "background-image", "background:", "border", "padding" })
        if (HasWrapperWord(style, text))
            return true;
    return StyleHasCentredText(style);
}

// Gives 0, 1 or 2, where 2 means more than one; the loop stops as soon as that is known. Blank
// text, comments and the script, style, meta and link elements do not count, but hidden elements
// do. A null element gives 0.
int CountMeaningfulChildren(const THtmlNode* AElement)
{
    int count = 0;
    for (int i = 0; AElement != nullptr && i < AElement->Children.Count() && count <= 1; ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind == hnText)
            count += Trim(child->Text).empty() ? 0 : 1;
        else if (child->Kind == hnElement && !child->IsTag("script") && !child->IsTag("style") && !child->IsTag("meta")
            && !child->IsTag("link"))
            ++count;
    }
    return std::min(count, 2);
}

// Looks at direct children only: text inside a child element is not found. A null element gives
// false.
bool HasNonBlankTextChild(const THtmlNode* AElement)
{
    for (int i = 0; AElement != nullptr && i < AElement->Children.Count(); ++i)
        if (AElement->Children[i]->Kind == hnText && !Trim(AElement->Children[i]->Text).empty())
            return true;
    return false;
}

namespace {

    bool IsColumnLayoutMarked(const THtmlNode* AElement)
    {
        // The blank that joins class and id takes part in the match: a class of "u-row" alone
        // gives "u-row " and is found. " u-col" needs a blank before it, so it is found as a later
        // class or at the start of the id, but not as the first class.
        std::string text = Lower(AElement, "class") + " " + Lower(AElement, "id");
        return HasWrapperWord(text, "mj-column-per-") || HasWrapperWord(text, "mj-outlook-group-fix")
            || HasWrapperWord(text, "u-row-container") || HasWrapperWord(text, "u-row ") || HasWrapperWord(text, " u-col");
    }

}

bool HasColumnLayoutMarker(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    // During a build the elements below come from the subtree tally, which counts these
    // markers in the same "class id" text: the wrapper tests ask about every table and
    // cell, and each walk read the whole subtree with two copies per element.
    if (ActiveLayoutPredicateMemo() != nullptr) {
        // The tally speaks only for the elements below, so the node itself has to be asked first.
        // Both ways must know the same markers: one added to IsColumnLayoutMarked needs a tally
        // field in the list here, or the answer would differ during a build.
        if (IsColumnLayoutMarked(ANode))
            return true;
        const TTemplateTally tally = TallyTemplateDescendants(ANode);
        for (TTemplateTallyField field : { ttMjColumnPer, ttMjOutlookGroupFix, ttURowContainer, ttURowWord, ttUColWord })
            if (tally.Of(field, 1) > 0)
                return true;
        return false;
    }
    // Without a memo the subtree is walked with a stack of its own rather than by recursion, so
    // nesting depth costs no call stack. The node itself is the first entry.
    std::vector<const THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (IsColumnLayoutMarked(node))
            return true;
        // Pushed from last to first, so that the first child is taken off next and the walk
        // follows document order.
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            if (node->Children[i]->Kind == hnElement)
                pending.push_back(node->Children[i]);
    }
    return false;
}

namespace {

    // The cell's one visible element child when that is a table, else nullptr.
    const THtmlNode* SingleTableChild(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
        THtmlCssStylesheet* AStylesheet);

    // A table of one row of several cells whose width is auto (no width attribute, no
    // width of its style): a menu of links, as wide as its cells.
    bool IsAutoWidthRowOfCells(const THtmlNode* ATable, const THtmlResolvedStyle& ACellStyle,
        THtmlCssStylesheet* AStylesheet)
    {
        // Any width attribute that is not blank rules the table out, before the costlier style
        // lookup.
        if (ATable == nullptr || !Trim(ATable->Attr("width")).empty())
            return false;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(ATable, ACellStyle, AStylesheet, styleStorage);
        if (style.WidthPx > 0 || style.WidthPercent > 0 || style.MinWidthPx > 0 || style.MinWidthPercent > 0)
            return false;
        // Counts reach into nested tables, so a cell holding a table with rows of its own brings
        // the row count above one and the answer to false. Header and data cells are added up: one
        // th and one td make two cells.
        return CountDescendantTags(ATable, "tr", 3) == 1
            && CountDescendantTags(ATable, "td", 4) + CountDescendantTags(ATable, "th", 4) >= 2;
    }

}

bool HasSingleTableChild(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet)
{
    return SingleTableChild(ACell, ACellStyle, AStylesheet) != nullptr;
}

namespace {

const THtmlNode* SingleTableChild(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    THtmlCssStylesheet* AStylesheet)
{
    const THtmlNode* found = nullptr;
    for (int i = 0; ACell != nullptr && i < ACell->Children.Count(); ++i) {
        const THtmlNode* child = ACell->Children[i];
        // Text shown beside a table means the cell is more than a wrapper, so one non-blank text
        // ends the search, wherever it stands among the children.
        if (child->Kind == hnText && !Trim(child->Text).empty())
            return nullptr;
        if (child->Kind != hnElement || child->IsTag("style") || child->IsTag("script") || child->IsTag("meta")
            || child->IsTag("link"))
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        // A hidden child neither counts as the one child nor spoils it: a hidden preview div
        // before a table still leaves that table as the single one.
        if (ResolveElementStyleRef(child, ACellStyle, AStylesheet, styleStorage).Display == mdHidden)
            continue;
        if (found != nullptr)
            return nullptr;
        found = child;
    }
    // The kind is checked only here, after all children were seen: a lone div gives null, and so
    // does a table followed by a visible div, through the return in the loop.
    return found != nullptr && found->IsTag("table") ? found : nullptr;
}

}

// Climbs from the table to the body and accepts only plain wrappers on the way, so a table inside
// another table's cell is refused at that cell. A tree without body or html above the table gives
// false.
bool IsNearBodyTable(const THtmlNode* ATable)
{
    if (ATable == nullptr || !ATable->IsTag("table"))
        return false;
    int steps = 0;
    for (const THtmlNode* node = ATable->Parent; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        if (node->IsTag("body") || node->IsTag("html"))
            return true;
        // A center element is passed whatever else it holds, while the div-like wrappers below
        // must hold nothing but this one branch.
        if (node->IsTag("center"))
            ++steps;
        else if (node->IsTag("div") || node->IsTag("section") || node->IsTag("article") || node->IsTag("font")) {
            if (CountMeaningfulChildren(node) != 1)
                return false;
            ++steps;
        } else
            return false;
        // At most four wrappers may stand between table and body. For body, center, div, table the
        // count is 2 when the body is reached; a fifth wrapper ends the climb even if the body
        // comes next.
        if (steps >= 5)
            return false;
    }
    return false;
}

// Recognizes a column of running text in a frame of its own, which IsSingleColumnWrapperTable must
// not take for a wrapper. The cheap counts come first; the walk over rows and cells and the text
// length are needed only when those hold.
bool IsFramedArticleColumn(const THtmlNode* ATable)
{
    if (ATable == nullptr || !ATable->IsTag("table") || !IsSingleColumnTable(ATable))
        return false;
    // At least five rows and three paragraphs, but at most two nested tables and four images: much
    // text and little layout.
    if (CountDescendantTags(ATable, "tr", 20) < 5 || CountDescendantTags(ATable, "table", 4) > 2
        || CountDescendantTags(ATable, "img", 8) > 4 || CountDescendantTags(ATable, "p", 20) < 3)
        return false;
    std::string style = Lower(ATable, "style");
    bool background = !ATable->Attr("background").empty() || !ATable->Attr("bgcolor").empty()
        || HasWrapperWord(style, "background-color") || HasWrapperWord(style, "background:");
    if (!background)
        return false;
    float width = Layout::ParseCssLengthPx(ATable->Attr("width"), 0);
    bool centred = IsCentredAlign(ATable) || HasWrapperWord(style, "margin-left:auto") || HasWrapperWord(style, "margin-left: auto")
        || HasWrapperWord(style, "margin-right:auto") || HasWrapperWord(style, "margin-right: auto");
    // Either sign of a column will do: a width attribute of 600 passes without centring, and a
    // centred table passes without a width. A width of 800 needs the centring.
    if (!((width >= 320 && width <= 720) || centred))
        return false;
    int chrome = 0;
    std::vector<const THtmlNode*> pending;
    for (int i = ATable->Children.Count() - 1; i >= 0; --i)
        pending.push_back(ATable->Children[i]);
    // Two rows or cells with a box of their own settle the question, so the walk stops there. It
    // enters nested tables too, whose cells count alike.
    while (!pending.empty() && chrome < 2) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->Kind != hnElement)
            continue;
        if ((node->IsTag("tr") || node->IsTag("td") || node->IsTag("th")) && HasBoxChromeMarkup(node))
            ++chrome;
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
    return chrome >= 2 && TextLength(ATable) >= 160;
}

bool IsCenteredMediaBlockTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ATable == nullptr || !ATable->IsTag("table") || !IsPresentationTable(ATable) || !IsSingleColumnTable(ATable)
        || IsCompactMultiColumnTable(ATable))
        return false;
    const THtmlNode* cell = nullptr;
    THtmlResolvedStyle cellStyle;
    // With several cells cellStyle keeps its default values, and the size and centring tests below
    // then rest on the table alone.
    if (IsSingleCellTable(ATable, cell))
        cellStyle = ResolveElementStyle(cell, ATableStyle, AStylesheet);
    int rows = CountDescendantTags(ATable, "tr", 8);
    int tables = CountDescendantTags(ATable, "table", 4);
    int images = CountDescendantTags(ATable, "img", 6) + CountDescendantTags(ATable, "picture", 4);
    int links = CountDescendantTags(ATable, "a", 8);
    int paragraphs = CountDescendantTags(ATable, "p", 6);
    int headings = 0;
    for (const char* tag : { "h1", "h2", "h3", "h4" })
        headings += CountDescendantTags(ATable, tag, 2);
    std::string text = GetNodeText(ATable);
    size_t at = 0;
    while ((at = text.find("\xC2\xA0", at)) != std::string::npos)
        text.replace(at, 2, " ");
    size_t length = Utf16Length(text);
    std::string tableStyleText = Lower(ATable, "style");
    std::string cellStyleText = cell != nullptr ? Lower(cell, "style") : std::string();
    float largest = std::max({ Layout::ParseCssLengthPx(ATable->Attr("width"), 0), ATableStyle.WidthPx, ATableStyle.MaxWidthPx,
        cellStyle.WidthPx, cellStyle.MaxWidthPx });
    // Either a measured width of 240 or more, or the mere mention of a width in an inline style,
    // "max-width" included, whatever its value.
    bool sized = largest >= 240 || HasWrapperWord(tableStyleText, "width") || HasWrapperWord(cellStyleText, "width");
    bool centred = IsCentredAlign(ATable) || (cell != nullptr && IsCentredAlign(cell)) || ATableStyle.MarginLeftAuto
        || ATableStyle.MarginRightAuto || cellStyle.MarginLeftAuto || cellStyle.MarginRightAuto
        || ATableStyle.TextAlign == mtaCenter || cellStyle.TextAlign == mtaCenter || StyleHasCentredText(tableStyleText)
        || StyleHasCentredText(cellStyleText);
    // The two shapes exclude each other through the image count. A logo with one link and a
    // caption of 20 units in a single row is an image block; without the image, the same link
    // needs one or two nested tables around it to be a link block.
    bool imageBlock = images > 0 && links <= 2 && paragraphs == 0 && headings == 0 && length <= 64 && tables <= 1
        && rows >= 1 && rows <= 4;
    bool linkBlock = images == 0 && links >= 1 && links <= 4 && tables >= 1 && tables <= 2 && paragraphs == 0
        && headings == 0 && length <= 48 && rows >= 1 && rows <= 4;
    return centred && sized && (imageBlock || linkBlock);
}

// Hands back the cell and its resolved style, not merged with the table's: that is left to the
// caller. Both results are written for good only after the last test.
bool IsSingleCellWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& ACellStyle)
{
    ACell = nullptr;
    ACellStyle = THtmlResolvedStyle();
    const THtmlNode* cell = nullptr;
    if (ATableStyle.Display != mdTable || !IsSingleCellTable(ATable, cell) || IsCompactMultiColumnTable(ATable)
        || IsCompactMultiColumnTable(cell))
        return false;
    std::string tableClass = Lower(ATable, "class");
    if (HasWrapperWord(tableClass, "button"))
        return false;
    std::optional<THtmlResolvedStyle> cellStyleStorage;
    const THtmlResolvedStyle& cellStyle = ResolveElementStyleRef(cell, ATableStyle, AStylesheet, cellStyleStorage);
    if (cellStyle.Display == mdHidden)
        return false;
    std::string cellClass = Lower(cell, "class");
    // A nested table or a known class marker is proof enough; without either, the table itself
    // must pass as a presentation table.
    bool wrapper = HasDescendantTable(cell) || HasWrapperWord(tableClass, "stylingblock-content-wrapper")
        || HasWrapperWord(cellClass, "stylingblock-content-wrapper") || HasWrapperWord(cellClass, "responsive-td")
        || HasWrapperWord(cellClass, "camarker-inner") || HasWrapperWord(tableClass, "mj-column-per-") || HasWrapperWord(tableClass, "mj-outlook-group-fix")
        || HasWrapperWord(cellClass, "mj-column-per-") || HasWrapperWord(cellClass, "mj-outlook-group-fix")
        || HasWrapperWord(tableClass, "socialshare-wrapper");
    if (!wrapper && !IsPresentationTable(ATable))
        return false;
    ACell = cell;
    ACellStyle = std::move(cellStyle);
    return true;
}

// Stricter than IsSingleCellWrapperTable, because here the table disappears: whatever its box
// would have drawn must be absent or survive in the merged style. ACell points into the tree,
// which keeps owning it.
bool TryCollapseSingleCellTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle)
{
    ACell = nullptr;
    AMergedStyle = THtmlResolvedStyle();
    const THtmlNode* cell = nullptr;
    if (ATable == nullptr || !ATable->IsTag("table") || !IsSingleCellTable(ATable, cell) || !IsPresentationTable(ATable))
        return false;
    bool nearBody = IsNearBodyTable(ATable);
    bool buttonLike = IsCompactMultiColumnTable(ATable) || IsCompactMultiColumnTable(cell);
    bool columnMarker = HasColumnLayoutMarker(ATable) || HasColumnLayoutMarker(cell);
    // A compact row of columns is usually refused, but a place near the body or a column marker
    // outweighs that shape.
    if (buttonLike && !nearBody && !columnMarker)
        return false;
    if (HasWrapperWord(Lower(ATable, "class"), "button"))
        return false;
    std::optional<THtmlResolvedStyle> cellStyleStorage;
    // The default padding has to go before the box test further down: with 1 px left on each side,
    // HasNoBox would refuse every table that lacks a cellpadding attribute.
    const THtmlResolvedStyle cellStyle
        = WithoutDefaultCellPadding(ATable, ResolveElementStyleRef(cell, ATableStyle, AStylesheet, cellStyleStorage));
    if (cellStyle.Display == mdHidden)
        return false;
    int tables = CountDescendantTags(cell, "table", 8);
    int elements = CountDescendantElements(cell, 260);
    size_t length = TextLength(cell);
    int images = CountDescendantTags(cell, "img", 4) + CountDescendantTags(cell, "picture", 2);
    int links = CountDescendantTags(cell, "a", 6);
    // A picture with little text and no nested table; linkBlock is its counterpart without images,
    // and there at least one nested table is required.
    bool mediaBlock = images > 0 && tables == 0 && links <= 4 && length <= 64;
    bool linkBlock = images == 0 && links >= 1 && links <= 4 && tables >= 1 && tables <= 2 && length <= 80;
    bool singleTable = nearBody && HasSingleTableChild(cell, cellStyle, AStylesheet);
    // Something must be inside to take over the table's place: a nested table or a media block. A
    // nested table alone is not enough: 30 elements with 200 units of text pass by the last pair,
    // while 10 elements with that text pass only as a link block or as a single table near the
    // body.
    if (!((tables > 0 || mediaBlock) && (mediaBlock || linkBlock || singleTable || (elements >= 24 && length >= 120))))
        return false;
    // A menu table of auto width keeps the wrapper's box around it: collapsed, it would
    // take the wrapper's width and spread its cells over it.
    if (linkBlock && IsAutoWidthRowOfCells(SingleTableChild(cell, cellStyle, AStylesheet), cellStyle, AStylesheet))
        return false;
    std::string tableStyleText = Lower(ATable, "style");
    std::string cellStyleText = Lower(cell, "style");
    bool fullSize = ATableStyle.WidthPercent >= 95 || ATable->Attr("width") == "100%" || ATable->Attr("height") == "100%"
        || HasWrapperWord(tableStyleText, "width:100%") || HasWrapperWord(tableStyleText, "width: 100%") || HasWrapperWord(tableStyleText, "height:100%")
        || HasWrapperWord(tableStyleText, "height: 100%");
    bool sized = ATableStyle.WidthPx > 0 || ATableStyle.MaxWidthPx > 0 || cellStyle.WidthPx > 0 || cellStyle.MaxWidthPx > 0;
    // Centred text on the table itself does not count here, unlike in IsCenteredMediaBlockTable;
    // on the cell it does, when written inline.
    bool centred = IsCentredAlign(ATable) || IsCentredAlign(cell) || ATableStyle.MarginLeftAuto
        || ATableStyle.MarginRightAuto || cellStyle.MarginLeftAuto || cellStyle.MarginRightAuto
        || StyleHasCentredText(cellStyleText);
    // Centring is needed in both cases. A table of full size may then hold any content accepted
    // above, while one with a pixel width must hold a media or link block.
    if (!((fullSize && centred) || (sized && (mediaBlock || linkBlock) && centred)))
        return false;
    // A page-wide table may have no colour or opaque white, and white only where the nearest
    // coloured ancestor is white or absent: a white sheet on a grey page stays a table.
    if (fullSize && nearBody && ATableStyle.BackgroundColor != 0) {
        if (ATableStyle.BackgroundColor != OpaqueWhite)
            return false;
        TAlphaColor around = NearestAncestorBackground(ATable, AStylesheet);
        if (around != 0 && around != OpaqueWhite)
            return false;
    }
    // Neither box may have a border, padding, shadow, radius or image. A coloured cell is accepted
    // near the body only.
    if (!HasNoBox(ATableStyle) || !HasNoBox(cellStyle) || (cellStyle.BackgroundColor != 0 && !nearBody))
        return false;
    AMergedStyle = MergeWrapperStyle(ATableStyle, cellStyle);
    // The merge may have brought centring that was meant to place the page's table. It is unset
    // again so that the content is not centred by it; a media block keeps it.
    if (nearBody && !mediaBlock)
        AMergedStyle.TextAlign = mtaAuto;
    ACell = cell;
    return true;
}

// For tables of several rows that only stack their content. The refusals come first, so a wrapper
// class or a presentation role cannot rescue a button, a framed article column or an oversized
// table.
bool IsSingleColumnWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ATableStyle.Display != mdTable || !IsSingleColumnTable(ATable) || IsCompactMultiColumnTable(ATable))
        return false;
    std::string tableClass = Lower(ATable, "class");
    if (HasWrapperWord(tableClass, "button") || IsFramedArticleColumn(ATable))
        return false;
    // The limits passed are one above what is allowed, just enough to tell that there are more
    // than 6 tables or 24 rows.
    if (CountDescendantTags(ATable, "table", 7) > 6 || CountDescendantTags(ATable, "tr", 25) > 24)
        return false;
    // Styled rows would lose their look in a wrapper, so they rule it out, except for a centred
    // media block below an ancestor that HasInheritScopeAncestor finds.
    if (HasStyledRows(ATable)
        && !(HasInheritScopeAncestor(ATable) && IsCenteredMediaBlockTable(ATable, ATableStyle, AStylesheet)))
        return false;
    if (IsPresentationTable(ATable))
        return true;
    for (const char* marker : { "stylingblock-content-wrapper", "socialshare-wrapper", "mj-column-per-",
             "mj-outlook-group-fix", "tableblock", "container", "wrapper", "content" })
        if (HasWrapperWord(tableClass, marker))
            return true;
    // The last resort for tables without role or class marker: an id containing "section", or a
    // nested table.
    return HasWrapperWord(Lower(ATable, "id"), "section") || HasDescendantTable(ATable);
}

bool IsTransparentWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (!(ANode->IsTag("center") || ANode->IsTag("div") || ANode->IsTag("section") || ANode->IsTag("article")))
        return false;
    // Own text would have no place once the wrapper is passed over, and without a table below
    // there is nothing it could be wrapping.
    if (HasNonBlankTextChild(ANode) || !HasDescendantTable(ANode))
        return false;
    if (ANode->IsTag("div") && (AStyle.Display == mdTable || AStyle.Display == mdTableCell)) {
        int elements = 0;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnElement && !child->IsTag("style") && !child->IsTag("script"))
                ++elements;
        }
        std::string classText = Lower(ANode, "class");
        // Such column divs pass before the box test below, so a width or padding does not hold
        // them back. Two element children do: they may be cells standing side by side.
        if (elements <= 1
            && (HasWrapperWord(classText, "u-row") || HasWrapperWord(classText, "u-col") || HasWrapperWord(classText, "column") || HasWrapperWord(classText, "container")))
            return true;
    }
    // One value that shows or limits the box is enough to keep the element. Negative margins and
    // paddings pass as if they were 0, whereas a z-index other than 0 does not, whatever its sign.
    return AStyle.BackgroundColor == 0 && AStyle.BackgroundImageUrl.empty() && AStyle.BorderWidth <= 0
        && AStyle.BorderRadius <= 0 && !AStyle.HasShadow && !AStyle.OverflowHidden && AStyle.ZIndex == 0
        && AStyle.PaddingLeft <= 0 && AStyle.PaddingTop <= 0 && AStyle.PaddingRight <= 0 && AStyle.PaddingBottom <= 0
        && AStyle.MarginLeft <= 0 && AStyle.MarginTop <= 0 && AStyle.MarginRight <= 0 && AStyle.MarginBottom <= 0
        && AStyle.WidthPx <= 0 && AStyle.WidthPercent <= 0 && AStyle.MinWidthPx <= 0 && AStyle.MinWidthPercent <= 0
        && AStyle.MaxWidthPx <= 0 && AStyle.MaxWidthPercent <= 0 && !AStyle.HasMaxHeightPx;
}

}
