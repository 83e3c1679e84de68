/*
 * Computes the style a node starts with from its parent's style, its tag, its attributes and its
 * style attribute. The work runs on one style record: inherited fields are copied in, tag rules
 * fill it, the declaration block is laid over them, and legacy attributes, size limits and hiding
 * rules follow. The order matters, because later steps read what earlier ones left, for instance
 * whether a width or a border has been given. In the size and border fields 0 counts as "not
 * given" and lets an attribute fill the field. Nodes without tag and attributes take a shorter
 * road that has to give the same result. A separate entry point puts some of the attribute values
 * back onto a style the caller already holds.
 */
#include "HtmlViewer/Style/DefaultStyle.h"

#include <algorithm>
#include <cmath>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Style/CssBoxValues.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssFonts.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    // Starts from the parent's style and resets every field that is not inherited.
    THtmlResolvedStyle InheritedStyle(const THtmlResolvedStyle& AParent)
    {
        // One record at the initial values for every call, copied (building one with
        // its strings and lists afresh cost as much again as the copy).
        static const THtmlResolvedStyle d;
        // A field that is not copied below stays at its initial value, so a new inherited property
        // needs its own line here; without it children would start again from the initial value.
        THtmlResolvedStyle s = d;
        const THtmlResolvedStyle& p = AParent;
        // Carried as a resolved pixel size: a child inherits the result, not the relative unit or
        // legacy size that produced it.
        s.FontSize = p.FontSize;
        s.FontSizeFromLegacyFontTag = p.FontSizeFromLegacyFontTag;
        s.FontFamily = p.FontFamily;
        s.FontColor = p.FontColor;
        s.Bold = p.Bold;
        s.Italic = p.Italic;
        // Decorations are handed down like inherited properties. A text node gets its style from
        // its parent, so this copy is what underlines the text inside a u element.
        s.Underline = p.Underline;
        s.StrikeThrough = p.StrikeThrough;
        s.Monospace = p.Monospace;
        s.PreserveWhitespace = p.PreserveWhitespace;
        s.PreserveLineBreaks = p.PreserveLineBreaks;
        s.NoWrapText = p.NoWrapText;
        s.LetterSpacing = p.LetterSpacing;
        // The three line-height fields belong together. Code that sets a fixed height has to clear
        // the other two, as ApplyFormControlDefaults does.
        s.LineHeight = p.LineHeight;
        s.LineHeightIsUnitless = p.LineHeightIsUnitless;
        s.LineHeightMultiplier = p.LineHeightMultiplier;
        s.ListStyleType = p.ListStyleType;
        s.VisibilityHidden = p.VisibilityHidden;
        s.TextAlign = p.TextAlign;
        s.TextDirection = p.TextDirection;
        s.TextTransform = p.TextTransform;
        s.WordBreakKind = p.WordBreakKind;
        s.OverflowWrapKind = p.OverflowWrapKind;
        // The address of a link reaches its descendants this way, until a nested a element writes
        // its own href, even an empty one.
        s.LinkHref = p.LinkHref;
        // var() is resolved against the custom properties of the style at hand, so they have to
        // travel down the tree; names, values and index are copied as one set.
        s.CustomPropertyNames = p.CustomPropertyNames;
        s.CustomPropertyValues = p.CustomPropertyValues;
        s.CustomPropertyIndex = p.CustomPropertyIndex;
        // Not reset either: kept from the parent as they are.
        s.BorderDashed = p.BorderDashed;
        s.WidthIntrinsicSize = p.WidthIntrinsicSize;
        s.MinWidthIntrinsicSize = p.MinWidthIntrinsicSize;
        s.MaxWidthIntrinsicSize = p.MaxWidthIntrinsicSize;
        s.HeightIntrinsicSize = p.HeightIntrinsicSize;
        s.MinHeightIntrinsicSize = p.MinHeightIntrinsicSize;
        s.MaxHeightIntrinsicSize = p.MaxHeightIntrinsicSize;
        s.FlexBasisIntrinsicSize = p.FlexBasisIntrinsicSize;
        s.GridColumnEnd = p.GridColumnEnd;
        s.GridColumnEndIsSpan = p.GridColumnEndIsSpan;
        s.GridRowEnd = p.GridRowEnd;
        s.GridRowEndIsSpan = p.GridRowEndIsSpan;
        // The reset values that differ from the record's initial values.
        s.BackgroundPositionX = mbpAuto;
        s.BackgroundPositionY = mbpAuto;
        return s;
    }

    // Missing, unreadable, zero and negative values give ADefault, and the result is held to
    // 1..1000 so that an attribute can't produce an enormous control: cols="-3" gives the default
    // 20, cols="5000" gives 1000.
    int ControlNumber(const THtmlNode* ANode, std::string_view AName, int ADefault)
    {
        int value = 0;
        if (!TryStrToIntInvariant(ANode->Attr(AName), value) || value <= 0)
            value = ADefault;
        return std::clamp(value, 1, 1000);
    }

    void SetPaddings(THtmlResolvedStyle& s, float APx)
    {
        s.PaddingLeft = s.PaddingTop = s.PaddingRight = s.PaddingBottom = APx;
    }

    // Expects the common part of ApplyFormControlDefaults to have run and writes just the
    // differences: the 2 px border and the 1 px padding above and below remain from there.
    void ApplyButtonLook(THtmlResolvedStyle& s)
    {
        s.BackgroundColor = 0xFFE9E9ED;
        s.BoxSizingKind = mbxBorderBox;
        // 0 leaves the size open: the width and height rules further down treat values of 0 or
        // less as not given.
        s.WidthPx = 0;
        s.HeightPx = 0;
        s.PaddingLeft = s.PaddingRight = 6;
        s.TextAlign = mtaCenter;
    }

    // An attribute that is present but empty counts as absent, so size="" changes nothing.
    bool HasAttributeValue(const THtmlNode* ANode, std::string_view AName)
    {
        return !ANode->Attr(AName).empty();
    }

    // The current colour is passed as the default for both colours, which keeps it when the
    // attribute can't be read. Colours and font replace what the style holds at the time of the
    // call, so the caller's position in the order of steps decides which value wins.
    void ApplyColorAndFaceAttributes(const THtmlNode* ANode, THtmlResolvedStyle& s)
    {
        std::string bgcolor = ANode->Attr("bgcolor");
        if (!bgcolor.empty())
            s.BackgroundColor = ParseCssColorDef(bgcolor, s.BackgroundColor);
        // Unlike the colours, the background image gives way to one that is already set.
        if (s.BackgroundImageUrl.empty())
            s.BackgroundImageUrl = GetBackgroundImageAttribute(ANode);
        std::string color = ANode->Attr("color");
        if (!color.empty())
            s.FontColor = ParseCssColorDef(color, s.FontColor);
        std::string face = ANode->Attr("face");
        if (!face.empty())
            s.FontFamily = NormalizeFontFamilyList(face);
    }

    // The body's text attribute is the colour of the document's text, below its style
    // sheets and style attribute.
    void ApplyBodyTextAttribute(const THtmlNode* ANode, THtmlResolvedStyle& s)
    {
        const std::string text = ANode->Attr("text");
        if (!text.empty())
            s.FontColor = ParseCssColorDef(text, s.FontColor);
    }

    // Limits the size to 1..144 px and marks it as coming from a legacy attribute. The mark is
    // inherited, and a table below reads it to go back to 16 px.
    void ApplyLegacyFontSize(const THtmlNode* ANode, THtmlResolvedStyle& s)
    {
        s.FontSize = std::clamp(LegacyFontSizeToPx(ANode->Attr("size"), s.FontSize), 1.0f, 144.0f);
        s.FontSizeFromLegacyFontTag = true;
    }

    // An exact comparison that minds the case, so ATag has to be lower-case already.
    bool IsTagIn(std::string_view ATag, std::initializer_list<std::string_view> ATags)
    {
        return std::find(ATags.begin(), ATags.end(), ATag) != ATags.end();
    }

}

namespace {

    // The grey of the frames that a table's border attribute draws.
    constexpr TAlphaColor TableBorderAttributeColor = 0xFF808080;

    // Accepts null so that the result of OwningTableOfCell can be passed straight in. border="0"
    // and an unreadable value both count as no border.
    bool HasTableBorderAttribute(const THtmlNode* ATable)
    {
        if (ATable == nullptr)
            return false;
        std::string border = ATable->Attr("border");
        return !border.empty() && ParseCssLengthEm16(border, 0) > 0;
    }

}

// Climbs from the cell to its tr, over at most one tbody, thead or tfoot, to the table. Any other
// nesting gives null, for example a td directly inside a div, and the cell then gets neither
// cellpadding nor a border from a table.
const THtmlNode* OwningTableOfCell(const THtmlNode* ACell)
{
    const THtmlNode* row = ACell != nullptr ? ACell->Parent : nullptr;
    if (row == nullptr || !row->IsTag("tr"))
        return nullptr;
    const THtmlNode* parent = row->Parent;
    if (parent != nullptr && (parent->IsTag("tbody") || parent->IsTag("thead") || parent->IsTag("tfoot")))
        parent = parent->Parent;
    return parent != nullptr && parent->IsTag("table") ? parent : nullptr;
}

// br is in the list, so a mere line break counts as block-level;
// HasBlockLevelDescendantBesideBreaks exists for callers that don't want that.
bool IsBlockLevelTag(std::string_view ATag)
{
    return FastMatchText(ATag,
        { "address", "article", "aside", "blockquote", "body", "br", "caption", "center", "col", "colgroup", "dd",
            "details", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
            "h4", "h5", "h6", "header", "hr", "html", "li", "main", "nav", "ol", "p", "pre", "section", "table",
            "tbody", "td", "tfoot", "th", "thead", "tr", "ul" });
}

namespace {

    bool HasBlockLevelDescendantExcept(const THtmlNode* ANode, bool AIgnoreBreaks)
    {
        if (ANode == nullptr)
            return false;
        bool found = false;
        // The cast is there because the walk takes a mutable node; the callback changes nothing in
        // the tree.
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* node) {
            // Returning false keeps the walk out of a node's children but doesn't end it, so the
            // nodes still visited after a hit are turned away here.
            if (found)
                return false;
            // The starting node is entered without being tested: the question is about its
            // descendants, and a block-level start must not answer it.
            if (node == ANode)
                return true;
            if (!node->IsElement())
                return false;
            if (IsBlockLevelTag(CssTrim(node->TagName)) && !(AIgnoreBreaks && node->IsTag("br"))) {
                found = true;
                return false;
            }
            return true;
        });
        return found;
    }

}

// A br is enough for true: a link holding just text and a br gives true here, but false in
// HasBlockLevelDescendantBesideBreaks.
bool HasBlockLevelDescendant(const THtmlNode* ANode)
{
    return HasBlockLevelDescendantExcept(ANode, false);
}

bool HasBlockLevelDescendantBesideBreaks(const THtmlNode* ANode)
{
    return HasBlockLevelDescendantExcept(ANode, true);
}


// Counts ANode itself and the unordered lists above it; ol is not counted. A ul inside an li of
// another ul gives 2 and a circle, a ul inside an ol gives 1 and a disc, and from the third level
// on the marker is a square.
THtmlListStyleType DefaultBulletForNesting(const THtmlNode* ANode)
{
    int count = 0;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->IsTag("ul") || node->IsTag("menu") || node->IsTag("dir"))
            ++count;
    return count <= 1 ? mlstDisc : count == 2 ? mlstCircle : mlstSquare;
}

// AList decides how the type text is read, ANode supplies it. A list passes itself for both, an li
// passes its parent as AList, so its type follows the kind of list it stands in. An empty or
// unknown type leaves the marker as it was.
void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr)
        return;
    std::string type = ANode->Attr("type");
    if (type.empty())
        return;
    if (AList != nullptr && (AList->IsTag("ul") || AList->IsTag("menu") || AList->IsTag("dir"))) {
        if (FastSameText(type, "disc"))
            AStyle.ListStyleType = mlstDisc;
        else if (FastSameText(type, "circle"))
            AStyle.ListStyleType = mlstCircle;
        else if (FastSameText(type, "square"))
            AStyle.ListStyleType = mlstSquare;
        // Leaves even when no word matched; otherwise type="a" on a ul would fall through and turn
        // its bullets into letters.
        return;
    }
    // Just the first character counts, and its case matters: "A" gives upper-case letters, "a"
    // lower-case ones. Index 0 exists because empty text has returned above.
    switch (type[0]) {
    case '1':
        AStyle.ListStyleType = mlstDecimal;
        break;
    case 'A':
        AStyle.ListStyleType = mlstUpperAlpha;
        break;
    case 'I':
        AStyle.ListStyleType = mlstUpperRoman;
        break;
    case 'a':
        AStyle.ListStyleType = mlstLowerAlpha;
        break;
    case 'i':
        AStyle.ListStyleType = mlstLowerRoman;
        break;
    default:
        break;
    }
}

// Writes a common base first and then, per kind of control, the values that differ, so a branch
// has to undo whatever part of the base it doesn't want. The base also overwrites inherited text
// properties, which keeps the font, colour and alignment of the surrounding text out of the
// control. A null node gets the base alone.
void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& AStyle)
{
    THtmlResolvedStyle& s = AStyle;
    s.Display = mdButton;
    s.FontFamily = "Arial";
    s.FontSize = 40.0f / 3.0f;
    s.FontColor = 0xFF000000;
    s.LineHeight = 15;
    // The height above is in pixels, so the inherited multiplier has to go; a parent with a
    // unitless line height would otherwise leave its factor next to the fixed value.
    s.LineHeightIsUnitless = false;
    s.LineHeightMultiplier = 0;
    s.TextAlign = mtaLeft;
    s.BackgroundColor = 0xFFFFFFFF;
    s.BorderColor = 0xFF767676;
    s.BorderRadius = 2;
    s.BorderWidth = 2;
    s.BorderEdges = AllBorderEdges;
    s.PaddingLeft = s.PaddingRight = 2;
    s.PaddingTop = s.PaddingBottom = 1;
    s.BoxSizingKind = mbxContentBox;
    if (ANode == nullptr)
        return;
    if (ANode->IsTag("button")) {
        ApplyButtonLook(s);
        return;
    }
    if (ANode->IsTag("textarea")) {
        // With the defaults of 20 columns and 2 rows the width is 20 * 7.3 + 16 = 162 and the
        // height 2 * 15 = 30. These are content sizes; padding 2 and border 1 on each side make
        // the box 168 by 36.
        int cols = ControlNumber(ANode, "cols", 20);
        int rows = ControlNumber(ANode, "rows", 2);
        s.FontFamily = "monospace";
        s.Monospace = true;
        s.BorderWidth = 1;
        SetPaddings(s, 2);
        s.WidthPx = static_cast<float>(std::nearbyint(cols * 7.3 + 16));
        s.HeightPx = static_cast<float>(rows * 15);
        return;
    }
    if (ANode->IsTag("select")) {
        s.BoxSizingKind = mbxBorderBox;
        s.BorderWidth = 1;
        SetPaddings(s, 0);
        // The length is counted in UTF-16 units. Ten units give 10 * 6.4 + 20 = 84 px; an empty
        // list would give 20 and is raised to 30. A list box with 4 visible rows is 4 * 17 + 2 =
        // 70 px high, a closed select 19. Border and padding are included, as the box is a border
        // box.
        double longest = static_cast<double>(Utf16Length(GetLongestSelectOptionText(ANode)));
        s.WidthPx = std::max(static_cast<float>(std::nearbyint(longest * 6.4 + 20)), 30.0f);
        s.HeightPx = IsListBoxSelect(ANode) ? static_cast<float>(GetSelectVisibleRowCount(ANode) * 17 + 2) : 19.0f;
        return;
    }
    // The comparisons below mind the case. A type that none of them names ends in the last branch
    // and is sized as a text field.
    std::string type = GetFormControlTypeName(ANode);
    if (type == "checkbox" || type == "radio") {
        s.BoxSizingKind = mbxBorderBox;
        s.BackgroundColor = 0xFFFFFFFF;
        s.BorderWidth = 0;
        SetPaddings(s, 0);
        s.WidthPx = s.HeightPx = 13;
    } else if (type == "range") {
        s.BorderWidth = 0;
        SetPaddings(s, 0);
        s.WidthPx = 129;
        s.HeightPx = 16;
    } else if (type == "color") {
        s.BoxSizingKind = mbxBorderBox;
        s.BorderWidth = 1;
        s.WidthPx = 50;
        s.HeightPx = 27;
    } else if (type == "file") {
        // 0 is the value the later rules test for "no background".
        s.BackgroundColor = 0;
        s.BorderWidth = 0;
        SetPaddings(s, 0);
        s.WidthPx = 259;
        s.HeightPx = 21;
    } else if (type == "submit" || type == "reset" || type == "button" || type == "image") {
        ApplyButtonLook(s);
    } else if (type == "date" || type == "month" || type == "week" || type == "time" || type == "datetime-local") {
        s.FontFamily = "monospace";
        s.Monospace = true;
        // Has to come before the left padding, since it overwrites all four sides.
        SetPaddings(s, 0);
        s.PaddingLeft = 1;
        // The last value is the one for month and week.
        s.WidthPx = type == "date" ? 111.328125f
            : type == "time"       ? 69.0f
            : type == "datetime-local" ? 159.328125f
                                       : 139.328125f;
        s.HeightPx = type == "time" ? 20.0f : 17.328125f;
    } else {
        // A size of 20 gives a content box of 20 * 7 + 29 = 169 by 15 px. A search field gets 177
        // by 21 as a border box, which is the same outer size: 169 + 4 padding + 4 border = 177,
        // and 15 + 2 padding + 4 border = 21.
        int size = ControlNumber(ANode, "size", 20);
        s.WidthPx = static_cast<float>(size * 7 + 29);
        s.HeightPx = 15;
        if (type == "search") {
            s.BoxSizingKind = mbxBorderBox;
            s.WidthPx += 8;
            s.HeightPx = 21;
        }
    }
}

// An invisible element normally keeps its place; this rule takes it out of the layout when it is a
// picture, or when it is also collapsed and has nothing to paint. The markers are searched as
// plain text, so AInlineLower has to be lower-case already. Visible and already hidden elements
// return untouched.
void ApplyHiddenContentRule(const THtmlNode* ANode, std::string_view AInlineLower, THtmlResolvedStyle& AStyle)
{
    THtmlResolvedStyle& s = AStyle;
    if (s.Display == mdHidden || !s.VisibilityHidden || ANode == nullptr)
        return;
    if (ANode->IsTag("picture") || (ANode->IsTag("img") && s.Display == mdImage)) {
        s.Display = mdHidden;
        return;
    }
    // The flag is needed because a maximum height of 0 is a real limit here, and the number alone
    // could not be told from one that was never given.
    bool collapsed = (s.HasMaxHeightPx && s.MaxHeightPx <= 0);
    for (std::string_view marker : { "width:0", "height:0", "max-height:0", "font-size:0", "opacity:0", "display:none" })
        if (Contains(AInlineLower, marker))
            collapsed = true;
    // A collapsed box that still has a background or a border keeps its display. Those fields have
    // to be final before this rule is called.
    if (collapsed && s.BackgroundImageUrl.empty() && s.BackgroundColor == 0 && s.BorderWidth <= 0)
        s.Display = mdHidden;
}

namespace {

    // A minimum width past the maximum gives way to it; the width keeps between the two.
    void ClampWidthsToMinMax(THtmlResolvedStyle& s)
    {
        // This step has to come first. With width 500, minimum 400 and maximum 300 the minimum
        // drops to 300 and the width ends at 300; without it the last step would raise the width
        // to 400 again. Values of 0 or less take no part, so an open width isn't raised to the
        // minimum.
        if (s.MinWidthPx > 0 && s.MaxWidthPx > 0)
            s.MinWidthPx = std::min(s.MinWidthPx, s.MaxWidthPx);
        if (s.WidthPx > 0 && s.MaxWidthPx > 0)
            s.WidthPx = std::min(s.WidthPx, s.MaxWidthPx);
        if (s.WidthPx > 0 && s.MinWidthPx > 0)
            s.WidthPx = std::max(s.WidthPx, s.MinWidthPx);
    }

    // The style of a node without a tag name and without attributes (the text and comment
    // nodes of a document) from its inherited style. Every rule of ElementDefaultStyle
    // reads the node's tag, its attributes or its style attribute, and for such a node
    // none of them matches or sets anything (no tag is in a list, every attribute reads
    // as empty, the declaration block is empty); what is left are the steps that act on
    // the inherited style alone, in their order there.
    THtmlResolvedStyle BareNodeDefaultStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
    {
        THtmlResolvedStyle s = InheritedStyle(AParentStyle);
        // A step added to ElementDefaultStyle that acts on the inherited style without looking at
        // tag or attributes has to be added here too, at the same place in the order, or text
        // nodes would differ from the long road.
        ClampWidthsToMinMax(s);
        ApplyHiddenContentRule(ANode, {}, s);
        ClearTableRowBoxFields(ANode, s);
        return s;
    }

    // Reads ANode without a test, so callers check for null first.
    bool IsBareNode(const THtmlNode* ANode) { return ANode->TagName.empty() && ANode->Attributes.Count() == 0; }

}

// Fetches the parsed form of the node's style attribute and passes it to the overload below. A
// null node gives the purely inherited style.
THtmlResolvedStyle ElementDefaultStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    if (ANode == nullptr)
        return InheritedStyle(AParentStyle);
    // A style map resolves the first text child of every distinct parent style here: the
    // bare node's road leaves out the parse of an empty style attribute and the attribute
    // look-ups that all read as empty.
    if (IsBareNode(ANode))
        return BareNodeDefaultStyle(ANode, AParentStyle);
    return ElementDefaultStyle(ANode, AParentStyle, *SharedCssDeclarationBlock(ANode->Attributes.Value("style"), true));
}

// AStyleAttribute has to be the parsed form of this node's own style attribute, because the
// attribute's text is read here as well for the hiding and inline-block tests. Tag defaults come
// first, so that declarations can replace them; most attribute rules come after and first check
// whether a declaration has already settled the matter.
THtmlResolvedStyle ElementDefaultStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const THtmlCssDeclarationBlock& AStyleAttribute)
{
    if (ANode != nullptr && IsBareNode(ANode) && AStyleAttribute.empty())
        return BareNodeDefaultStyle(ANode, AParentStyle);
    THtmlResolvedStyle s = InheritedStyle(AParentStyle);
    if (ANode == nullptr)
        return s;
    // Compared with a dozen names below: as a view each comparison tests the length first.
    const std::string tagLower = AsciiLower(ANode->TagName);
    const std::string_view tag = tagLower;
    std::string classLower = AsciiLower(ANode->Attr("class"));
    std::string inlineLower = AsciiLower(ANode->Attributes.Value("style"));

    if (IsTagIn(tag, { "html", "body", "main", "article", "section", "center" })) {
        s.Display = mdBlock;
        if (tag == "body") {
            s.MarginTop = s.MarginBottom = s.MarginLeft = s.MarginRight = 8;
            // Each value is read with the side's current margin as the default, so unreadable text
            // changes nothing. The calls below go from pairs to single sides: marginwidth="0" with
            // leftmargin="20" ends with 20 on the left and 0 on the right.
            auto margin = [&](std::string_view AName, std::initializer_list<float*> ASides) {
                std::string value = ANode->Attr(AName);
                if (value.empty())
                    return;
                for (float* side : ASides)
                    *side = ParseCssLengthEm16(value, *side);
            };
            margin("marginwidth", { &s.MarginLeft, &s.MarginRight });
            margin("marginheight", { &s.MarginTop, &s.MarginBottom });
            margin("leftmargin", { &s.MarginLeft });
            margin("rightmargin", { &s.MarginRight });
            margin("topmargin", { &s.MarginTop });
            margin("bottommargin", { &s.MarginBottom });
            ApplyBodyTextAttribute(ANode, s);
        }
        if (tag == "center")
            s.TextAlign = mtaCenter;
    } else if (IsTagIn(tag, { "head", "style", "script", "meta", "link", "title" })) {
        s.Display = mdHidden;
    } else if (IsTagIn(tag, { "div", "header", "footer", "aside" })) {
        s.Display = mdBlock;
    } else if (IsTagIn(tag, { "ul", "ol", "menu", "dir" })) {
        s.Display = mdBlock;
        // The marker is inherited, so each list sets it anew; otherwise a ul inside an ol would
        // show numbers. The type attribute is applied after it and wins.
        s.ListStyleType = tag == "ol" ? mlstDecimal : DefaultBulletForNesting(ANode);
        ApplyListTypeAttribute(ANode, ANode, s);
        if (s.MarginTop <= 0) {
            s.MarginTop = s.FontSize;
            s.MarginTopQuirky = true;
        }
        if (s.MarginBottom <= 0)
            s.MarginBottom = s.FontSize;
        if (s.PaddingLeft <= 0)
            s.PaddingLeft = 40;
    } else if (tag == "blockquote") {
        s.Display = mdBlock;
        s.MarginLeft = s.MarginRight = 40;
    } else if (tag == "pre") {
        s.Display = mdBlock;
        s.Monospace = s.PreserveWhitespace = s.PreserveLineBreaks = s.NoWrapText = true;
    } else if (tag == "table") {
        s.Display = mdTable;
        // A size set by a legacy font element stops at a table, while other inherited sizes pass
        // through. Clearing the mark as well lets tables nested deeper keep the size they inherit
        // from this one.
        if (AParentStyle.FontSizeFromLegacyFontTag) {
            s.FontSize = 16;
            s.FontSizeFromLegacyFontTag = false;
        }
        // Keeps the alignment around the table out of its cells. It also gives header cells the
        // initial value they test for before centring.
        s.TextAlign = mtaAuto;
        // Besides the gap between cells the value sets the table's own top and bottom margins:
        // cellspacing="4" gives 4 px for all three.
        std::string cellspacing = ANode->Attr("cellspacing");
        if (!cellspacing.empty()) {
            s.BorderSpacing = ParseCssLengthEm16(cellspacing, s.BorderSpacing);
            s.MarginTop = ParseCssLengthEm16(cellspacing, s.MarginTop);
            s.MarginBottom = ParseCssLengthEm16(cellspacing, s.MarginBottom);
        }
    } else if (tag == "tr") {
        s.Display = mdTableRow;
    } else if (tag == "td" || tag == "th") {
        s.Display = mdTableCell;
        s.IsTableHeader = tag == "th";
        // A header cell's text is bold and centred, and its blocks and inline elements
        // inherit both; the centring holds only where the row leaves the alignment at its
        // initial value (a row of align=left keeps its header cells left).
        if (s.IsTableHeader) {
            s.Bold = true;
            if (AParentStyle.TextAlign == mtaAuto)
                s.TextAlign = mtaCenter;
        }
        // The table's cellpadding pads each of its cells.
        if (const THtmlNode* table = OwningTableOfCell(ANode)) {
            // Missing or empty cellpadding gives 1 px on each side; "0" is not empty and gives 0.
            std::string cellpadding = table->Attr("cellpadding");
            if (!cellpadding.empty()) {
                s.PaddingLeft = ParseCssLengthEm16(cellpadding, s.PaddingLeft);
                s.PaddingTop = ParseCssLengthEm16(cellpadding, s.PaddingTop);
                s.PaddingRight = ParseCssLengthEm16(cellpadding, s.PaddingRight);
                s.PaddingBottom = ParseCssLengthEm16(cellpadding, s.PaddingBottom);
            } else
                s.PaddingLeft = s.PaddingTop = s.PaddingRight = s.PaddingBottom = 1;
        }
    } else if (tag == "li") {
        s.Display = mdListItem;
        ApplyListTypeAttribute(ANode->Parent, ANode, s);
    } else if (IsTagIn(tag, { "button", "textarea", "select" })) {
        ApplyFormControlDefaults(ANode, s);
    } else if (tag == "input") {
        if (FastSameText(ANode->Attr("type"), "hidden"))
            s.Display = mdHidden;
        else
            ApplyFormControlDefaults(ANode, s);
    } else if (tag == "img") {
        s.Display = mdImage;
    } else if (tag == "hr") {
        s.Display = mdRule;
    } else if (tag == "strong" || tag == "b") {
        s.Bold = true;
    } else if (tag == "em" || tag == "i") {
        s.Italic = true;
    } else if (tag == "u") {
        s.Underline = true;
    } else if (IsTagIn(tag, { "s", "strike", "del" })) {
        s.StrikeThrough = true;
    } else if (tag == "a") {
        s.LinkHref = ANode->Attr("href");
        // A link around block content becomes a block and keeps the inherited colour without an
        // added underline; the usual link look is for links within a line.
        if (HasBlockLevelDescendant(ANode)) {
            s.Display = mdBlock;
        } else {
            s.Underline = true;
            s.FontColor = 0xFF4169E1;
        }
    } else if (tag == "font") {
        std::string color = ANode->Attr("color");
        if (!color.empty())
            s.FontColor = ParseCssColorDef(color, s.FontColor);
        std::string face = ANode->Attr("face");
        if (!face.empty())
            s.FontFamily = NormalizeFontFamilyList(face);
        if (HasAttributeValue(ANode, "size"))
            ApplyLegacyFontSize(ANode, s);
    } else if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
        // The tag test lets just h1 to h6 through, so the index stays within 0..5. The sizes are
        // fixed and don't depend on the parent: h1 gives 22 px, h4 gives 15.
        static constexpr float Sizes[] = { 22, 18, 16, 15, 14, 13 };
        int level = tag[1] - '0';
        s.Display = mdBlock;
        s.Bold = true;
        s.FontSize = Sizes[level - 1];
        s.HeadingLevel = level;
    } else if (tag == "p") {
        s.Display = mdBlock;
        s.MarginTop = s.MarginBottom = s.FontSize;
        s.MarginTopQuirky = s.MarginBottomQuirky = true;
    }

    // The style attribute once with all its declarations.
    ApplyCssDeclarationBlock(s, AStyleAttribute, std::max(AParentStyle.WidthPx, AParentStyle.MaxWidthPx),
        AParentStyle.HeightPx, CssPhaseAll, AParentStyle.FontSize);

    // An image has to keep its own display kind to be drawn as one, so a declared block display is
    // remembered in ReplacedIsBlock before it is overwritten. A hidden image stays hidden.
    if (tag == "img" && s.Display != mdHidden) {
        s.ReplacedIsBlock = s.Display == mdBlock && !s.IsInlineBlock;
        s.Display = mdImage;
    }
    ApplyColorAndFaceAttributes(ANode, s);
    if (tag == "font" && HasAttributeValue(ANode, "size") && !BlockHasDeclaration(AStyleAttribute, "font-size"))
        ApplyLegacyFontSize(ANode, s);
    // A text-align declaration wins over the attribute. Tables are left out because their align
    // places the box itself, which is handled further down.
    if (tag != "table" && !BlockHasDeclaration(AStyleAttribute, "text-align")) {
        std::string align = ANode->Attr("align");
        if (FastSameText(align, "center"))
            s.TextAlign = mtaCenter;
        else if (FastSameText(align, "right"))
            s.TextAlign = mtaRight;
        else if (FastSameText(align, "justify"))
            s.TextAlign = mtaJustify;
        else if (FastSameText(align, "left"))
            s.TextAlign = mtaLeft;
    }
    // An explicit rtl or ltr wins on a bdi too; without one of them a bdi takes its direction from
    // its content.
    if (!BlockHasDeclaration(AStyleAttribute, "direction")) {
        std::string dir = ANode->Attr("dir");
        if (FastSameText(dir, "rtl"))
            s.TextDirection = mtdRtl;
        else if (FastSameText(dir, "ltr"))
            s.TextDirection = mtdLtr;
        else if (FastSameText(dir, "auto") || tag == "bdi")
            s.TextDirection = mtdAuto;
    }
    if (!BlockHasDeclaration(AStyleAttribute, "unicode-bidi")) {
        if (tag == "bdo")
            s.UnicodeBidiKind = mubBidiOverride;
        else if (tag == "bdi")
            s.UnicodeBidiKind = mubIsolate;
    }
    // A float from the declarations wins. Centring has no float kind, so it is done with automatic
    // margins on both sides.
    if (tag == "table" && s.FloatKind == mfNone) {
        std::string align = ANode->Attr("align");
        if (FastSameText(align, "left"))
            s.FloatKind = mfLeft;
        else if (FastSameText(align, "right"))
            s.FloatKind = mfRight;
        else if (FastSameText(align, "center"))
            s.MarginLeftAuto = s.MarginRightAuto = true;
    }
    std::string valign = ANode->Attr("valign");
    if (FastSameText(valign, "middle") || FastSameText(valign, "center"))
        s.VerticalAlign = mvaMiddle;
    else if (FastSameText(valign, "bottom"))
        s.VerticalAlign = mvaBottom;
    // Set for any non-empty text, so valign="top" is recorded as given although it matches none of
    // the words above and leaves VerticalAlign as it was.
    if (!valign.empty())
        s.VerticalAlignGiven = true;

    if (IsTagIn(tag,
            { "canvas", "col", "colgroup", "embed", "iframe", "img", "input", "object", "table", "td", "th", "video" })) {
        // The members are references into s, so what the loop writes to a group lands in the style
        // itself.
        struct TGroup {
            std::string_view Name;
            float& Px;
            float& Percent;
            const THtmlIntrinsicSizeSpec& Spec;
        };
        TGroup groups[] = { { "width", s.WidthPx, s.WidthPercent, s.WidthIntrinsicSize },
            { "max-width", s.MaxWidthPx, s.MaxWidthPercent, s.MaxWidthIntrinsicSize },
            { "min-width", s.MinWidthPx, s.MinWidthPercent, s.MinWidthIntrinsicSize } };
        for (TGroup& group : groups) {
            std::string value = ANode->Attr(group.Name);
            // The attribute fills a gap only: a length, a percentage or an intrinsic size keyword
            // that is already there keeps it out.
            if (value.empty() || group.Px > 0 || group.Percent > 0 || group.Spec.Kind != misNone)
                continue;
            // The percentage is tried first and just one of the two fields is filled: "50%" gives
            // Percent 50 and Px 0, "200px" gives Percent 0 and Px 200.
            group.Percent = ParseCssPercentNumber(value);
            group.Px = group.Percent > 0 ? 0 : ParseCssLength(value, 0, AParentStyle.WidthPx, 0);
        }
    }
    // Comes after the loop because the attributes may have brought new widths and limits.
    ClampWidthsToMinMax(s);
    if (IsTagIn(tag, { "canvas", "embed", "iframe", "img", "input", "object", "table", "td", "th", "tr", "video" })) {
        // A missing or unreadable attribute gives 0, which is the same as not given.
        if (s.HeightPx <= 0 && s.HeightIntrinsicSize.Kind == misNone)
            s.HeightPx = ParseCssLengthEm16(ANode->Attr("height"), 0);
        if (s.MinHeightPx <= 0 && s.MinHeightIntrinsicSize.Kind == misNone)
            s.MinHeightPx = ParseCssLengthEm16(ANode->Attr("min-height"), 0);
    }
    // The attribute counts only while no border width is set. border="3" on a table gives the
    // table a 3 px frame, grey if it has no colour, and its cells 1 px each unless they bring a
    // border of their own.
    if (s.BorderWidth <= 0) {
        std::string border = ANode->Attr("border");
        if (!border.empty()) {
            s.BorderWidth = ParseCssLengthEm16(border, 0);
            if (s.BorderWidth > 0)
                s.BorderEdges = AllBorderEdges;
            if (s.BorderWidth > 0 && tag == "table" && s.BorderColor == 0)
                s.BorderColor = TableBorderAttributeColor;
        }
        // The cells of a table with a border attribute get a frame of 1 px.
        if (s.BorderWidth <= 0 && (tag == "td" || tag == "th") && HasTableBorderAttribute(OwningTableOfCell(ANode))) {
            s.BorderWidth = 1;
            s.BorderEdges = AllBorderEdges;
            if (s.BorderColor == 0)
                s.BorderColor = TableBorderAttributeColor;
        }
    }
    // A link with a background or a padded box around its label is a button; padding
    // only beside an inline link (a menu's spacing) leaves it in its line.
    const bool paddedBox = (s.PaddingLeft > 0 || s.PaddingRight > 0) && (s.PaddingTop > 0 || s.PaddingBottom > 0);
    // Runs after declarations and attributes because it judges their result. Padding of 8 on the
    // left alone leaves the link in its line; 8 on the left and 4 at the top makes it a button.
    // The class is searched as text, so a longer name containing "button" counts as well.
    if (tag == "a" && (s.BackgroundColor != 0 || paddedBox || Contains(classLower, "button")))
        s.Display = mdButton;
    // Stands after the other display rules, so a display from the style attribute doesn't bring
    // such an element back.
    if (Contains(classLower, "expander") || Contains(classLower, "hidden_module") || Contains(classLower, "hiddenimg"))
        s.Display = mdHidden;
    ApplyHiddenContentRule(ANode, inlineLower, s);
    // There is no display kind for inline-block here: it is expressed as a block with a flag, and
    // other code has to read both fields together.
    if (s.Display == mdInline && Contains(inlineLower, "inline-block")) {
        s.Display = mdBlock;
        s.IsInlineBlock = true;
    }
    // A table declared inline-block has to remain a table, or its rows and cells would lose their
    // table layout.
    if (tag == "table" && s.Display == mdBlock && Contains(inlineLower, "inline-block"))
        s.Display = mdTable;
    ClearTableRowBoxFields(ANode, s);
    return s;
}

// Puts attribute values back onto a finished style. AInlineLower is the lower-case text of the
// style attribute. Images and inline-block tables get their own display kind again, but a hidden
// image stays hidden; sizes, borders and alignment are not touched.
void ReapplyPresentationalAttributes(const THtmlNode* ANode, std::string_view AInlineLower, THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr)
        return;
    if (ANode->IsTag("img") && AStyle.Display != mdHidden)
        AStyle.Display = mdImage;
    if (ANode->IsTag("table") && AStyle.Display == mdBlock && Contains(AInlineLower, "inline-block"))
        AStyle.Display = mdTable;
    ApplyColorAndFaceAttributes(ANode, AStyle);
    if (ANode->IsTag("body"))
        ApplyBodyTextAttribute(ANode, AStyle);
    if (ANode->IsTag("font") && HasAttributeValue(ANode, "size"))
        ApplyLegacyFontSize(ANode, AStyle);
}

}
