/*
 * Decides whether a mail table is simple enough to be treated as plain, pulls the outer tables of
 * a subtree out as HTML, and rewrites aligned sibling tables into one table with a cell each. The
 * tests share the helpers at the top, which scan a subtree for style fragments, attributes, cells
 * and text. BuildAlignedTablePairHtml reads widths through the parsing functions and serializes
 * each table through SerializeNodeAtFullWidth. That function changes the node's attributes while
 * it runs and puts them back on return, so nothing else may read or change the tree meanwhile.
 */
#include "HtmlViewer/Layout/MailTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/MarkupNumbers.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Joins the text nodes in document order with nothing between them, so two cells "ab" and "cd"
    // give "abcd". The const_cast serves the walk's non-const callback, which here only reads.
    std::string CollectText(const THtmlNode* ANode)
    {
        std::string text;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            if (ANodeInTree->Kind == hnText)
                text += ANodeInTree->Text;
            return true;
        });
        return text;
    }

    // Also decodes character references: the light tree keeps text as written, and a
    // "&nbsp;" filler is as blank as a written no-break space.
    std::string NoBreakSpacesAsBlanks(std::string AText)
    {
        // Decoding has to come first, because it turns "&nbsp;" into the two bytes C2 A0 that the
        // loop below looks for. Text without "&" is spared the decoding.
        if (AText.find('&') != std::string::npos)
            AText = DecodeHtmlText(AText);
        size_t at = 0;
        // The replacement leaves a plain space at this position, so the next search can start here
        // without finding the same match again.
        while ((at = AText.find("\xC2\xA0", at)) != std::string::npos)
            AText.replace(at, 2, " ");
        return AText;
    }

    bool ContainsAnyOf(const std::string& AText, std::initializer_list<const char*> AFragments)
    {
        for (const char* fragment : AFragments)
            if (AText.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    // Section elements such as tbody and thead are not in the list, so decoration set on them does
    // not count in the tests that go through AnyOfFirstTableParts.
    bool IsTablePart(const THtmlNode* ANode)
    {
        return ANode->IsTag("table") || ANode->IsTag("tr") || ANode->IsTag("td") || ANode->IsTag("th");
    }

    // The style is searched for fragments, not parsed, so the test leans towards true:
    // "line-height:1.5" counts through "height", "vertical-align" through "align". An attribute
    // counts as soon as it is not empty, so border="0" is decoration too.
    bool HasTableDecoration(const THtmlNode* ANode)
    {
        if (ContainsAnyOf(AsciiLowerCase(ANode->Attr("style")),
                { "background", "padding", "margin", "border", "width", "height", "text-align", "align", "valign",
                    "max-width", "min-width", "border-radius" }))
            return true;
        for (const char* name :
            { "bgcolor", "background", "align", "valign", "width", "height", "cellpadding", "cellspacing", "border" })
            if (!ANode->Attr(name).empty())
                return true;
        return false;
    }

    // Looser than HasTableDecoration: widths, padding and alignment pass. In the style a "border"
    // fragment counts even as "border:0", but the border attribute counts only as a whole number
    // above 0, so border="0" passes.
    bool HasTableFrame(const THtmlNode* ANode)
    {
        if (ContainsAnyOf(AsciiLowerCase(ANode->Attr("style")),
                { "background", "border", "box-shadow", "position", "float", "clear", "display:none", "display: none",
                    "overflow", "transform", "opacity" }))
            return true;
        if (!ANode->Attr("bgcolor").empty() || !ANode->Attr("background").empty())
            return true;
        int32_t border = 0;
        return Velmora::Core::TryParseInt32(ANode->Attr("border"), border) && border > 0;
    }

    // Whether any of the first ALimit elements in document order (the node itself first)
    // is a table part that APredicate flags.
    template <typename TPredicate>
    bool AnyOfFirstTableParts(const THtmlNode* ANode, int ALimit, TPredicate&& APredicate)
    {
        bool found = false;
        int visited = 0;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            // Returning false keeps the walk out of a node's children but does not end it, so both
            // conditions are tested again at each further node. The limit counts all elements, not
            // just table parts.
            if (found || visited >= ALimit)
                return false;
            if (ANodeInTree->Kind != hnElement)
                return false;
            ++visited;
            if (IsTablePart(ANodeInTree) && APredicate(ANodeInTree))
                found = true;
            return !found;
        });
        return found;
    }

    // A tr is not entered once its cells are counted, so the rows of a table nested in a cell are
    // not seen. The order in which the stack yields nodes does not matter for a maximum.
    int MaxCellsPerRow(const THtmlNode* ANode)
    {
        int largest = 0;
        std::vector<const THtmlNode*> pending { ANode };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            for (int i = 0; i < node->Children.Count(); ++i) {
                const THtmlNode* child = node->Children[i];
                if (child->Kind != hnElement)
                    continue;
                if (child->IsTag("tr")) {
                    int cells = 0;
                    for (int j = 0; j < child->Children.Count(); ++j)
                        if (child->Children[j]->IsTag("td") || child->Children[j]->IsTag("th"))
                            ++cells;
                    largest = std::max(largest, cells);
                } else
                    pending.push_back(child);
            }
        }
        return largest;
    }

    // Takes the whole trimmed text or nothing: "12.5" gives 12.5, "12em" fails. from_chars accepts
    // no leading plus, hence the cut, and it reads "inf" and "nan", which isfinite turns away.
    // AValue may have been written even when the result is false, so test the result first.
    bool TryParseDecimal(std::string_view AText, double& AValue)
    {
        AText = Trim(AText);
        if (AText.empty())
            return false;
        if (AText.front() == '+')
            AText.remove_prefix(1);
        auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
        return error == std::errc() && end == AText.data() + AText.size() && std::isfinite(AValue);
    }

    // A width text that is only a number with an optional "%" or "px": anything else in
    // a width attribute (quotes, angle brackets, declarations) is not a width.
    bool IsPlainWidthText(std::string_view AText)
    {
        std::string text = AsciiLowerCase(AText);
        std::string_view number = text;
        if (number.size() >= 2 && number.substr(number.size() - 2) == "px")
            number.remove_suffix(2);
        else if (!number.empty() && number.back() == '%')
            number.remove_suffix(1);
        if (number.empty())
            return false;
        // No sign, exponent or inner space gets through, and a lone "." fails for want of a digit.
        // So "12.5%" and "300px" pass, while "300 px" and "1e3" do not.
        bool digits = false, point = false;
        for (char c : number) {
            if (c >= '0' && c <= '9')
                digits = true;
            else if (c == '.' && !point)
                point = true;
            else
                return false;
        }
        return digits;
    }

    // Sets an attribute for the length of a scope and puts the old state back after it.
    class TAttributeOverride {
    public:
        TAttributeOverride(THtmlNode* ANode, std::string AName, std::string AValue)
            : FNode(ANode)
            , FName(std::move(AName))
        {
            // An attribute that exists keeps its place and only its value is swapped; one that
            // does not exist is added here and deleted by the destructor.
            int index = FNode->Attributes.IndexOfName(FName);
            FHad = index >= 0;
            if (FHad) {
                FOld = FNode->Attributes[index].Value;
                FNode->Attributes[index].Value = std::move(AValue);
            } else
                FNode->Attributes.Add(FName, std::move(AValue));
        }
        ~TAttributeOverride()
        {
            // The index is looked up again, because attributes added or removed since the
            // constructor ran may have shifted it.
            int index = FNode->Attributes.IndexOfName(FName);
            if (FHad) {
                if (index >= 0)
                    FNode->Attributes[index].Value = FOld;
                else
                    FNode->Attributes.Add(FName, FOld);
            } else if (index >= 0)
                FNode->Attributes.Delete(index);
        }
        // A copy would restore the attribute a second time, at the end of its own lifetime.
        TAttributeOverride(const TAttributeOverride&) = delete;
        TAttributeOverride& operator=(const TAttributeOverride&) = delete;

    private:
        THtmlNode* FNode;
        std::string FName;
        std::string FOld;
        // Tells an attribute that was present with an empty value from one that was absent: the
        // first is set back to empty, the second is deleted.
        bool FHad = false;
    };

}

// The "%" is dropped and the rest must be a number, so "48 %" gives 48. A negative value such as
// "-5%" succeeds with 0, so a caller that needs a real width must also test for above 0. AValue is
// 0 after a failure.
bool TryParsePercentText(std::string_view AText, float& AValue)
{
    AValue = 0;
    std::string_view text = Trim(AText);
    if (text.empty() || text.back() != '%')
        return false;
    std::string number;
    for (char c : text)
        if (c != '%')
            number += c;
    double value = 0;
    if (!TryParseDecimal(number, value))
        return false;
    AValue = static_cast<float>(std::max(0.0, value));
    return true;
}

// A percentage is refused up front, so no text is accepted by both this parser and
// TryParsePercentText. "600PX" and "600 px" give 600; "0" fails, and AValue is 0 after a failure.
bool TryParsePixelText(std::string_view AText, float& AValue)
{
    AValue = 0;
    std::string text = AsciiLowerCase(Trim(AText));
    if (!text.empty() && text.back() == '%')
        return false;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "px") == 0)
        text.resize(text.size() - 2);
    double value = 0;
    if (!TryParseDecimal(text, value) || value <= 0)
        return false;
    AValue = static_cast<float>(value);
    return true;
}

// Tries the table's resolved width, then its width attribute, then its cells. A percentage in the
// attribute does not count: width="50%" without a pixel width in the style falls through to the
// cells.
bool TryGetTableWidthPx(const THtmlNode* ATable, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
    float& AValue)
{
    AValue = 0;
    if (ATable == nullptr)
        return false;
    std::optional<THtmlResolvedStyle> tableStyleStorage;
    const THtmlResolvedStyle& tableStyle = ResolveElementStyleRef(ATable, AParentStyle, AStylesheet, tableStyleStorage);
    if (tableStyle.WidthPx > 0) {
        AValue = tableStyle.WidthPx;
        return true;
    }
    if (TryParsePixelText(ATable->Attr("width"), AValue))
        return true;
    // The first cell with a width, depth first, at most six levels below the table.
    std::vector<std::pair<const THtmlNode*, int>> pending;
    // Pushed last to first, so that the stack yields document order. With the table's children at
    // depth 1, a td below tbody and tr is at depth 3.
    for (int i = ATable->Children.Count() - 1; i >= 0; --i)
        pending.emplace_back(ATable->Children[i], 1);
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->Kind != hnElement || depth > 6)
            continue;
        if (node->IsTag("td") || node->IsTag("th")) {
            std::optional<THtmlResolvedStyle> cellStyleStorage;
            const THtmlResolvedStyle& cellStyle
                = ResolveElementStyleRef(node, AParentStyle, AStylesheet, cellStyleStorage);
            if (cellStyle.WidthPx > 0) {
                AValue = cellStyle.WidthPx;
                return true;
            }
            if (TryParsePixelText(node->Attr("width"), AValue))
                return true;
            // A cell without a pixel width is not entered, so widths inside a table nested in it
            // are not taken for this table's width.
            continue;
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.emplace_back(node->Children[i], depth + 1);
    }
    return false;
}

// Eight bytes hold "#", six digits and the closing zero. 0xFF336699 gives "#336699".
std::string FormatHexColor(TAlphaColor AColor)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%.2X%.2X%.2X", (AColor >> 16) & 0xFFu, (AColor >> 8) & 0xFFu, AColor & 0xFFu);
    return buffer;
}

// A null node counts as empty. For p, div and span the text of the whole subtree is joined first,
// so a p around a b that holds only "&nbsp;" is a filler as well.
bool IsEmptyLayoutFiller(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return true;
    if (ANode->Kind == hnText)
        return Trim(NoBreakSpacesAsBlanks(ANode->Text)).empty();
    if (ANode->IsTag("br"))
        return true;
    if (ANode->IsTag("p") || ANode->IsTag("div") || ANode->IsTag("span"))
        return Trim(NoBreakSpacesAsBlanks(CollectText(ANode))).empty();
    return false;
}

// Refuses tables with images, with a decorated table, row or cell among the first 160 elements, or
// with more than 120 elements. The trimmed text needs four code points, not four bytes: "äöü"
// takes six bytes in UTF-8 but is three code points, so it fails.
bool IsPlainDataTable(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    if (CountDescendantTags(ANode, "table", 2) > 1 || CountDescendantTags(ANode, "img", 4) > 0
        || CountDescendantTags(ANode, "picture", 4) > 0)
        return false;
    if (AnyOfFirstTableParts(ANode, 160, HasTableDecoration))
        return false;
    if (CountDescendantTags(ANode, "tr", 4) < 1 || CountDescendantTags(ANode, "td", 5) + CountDescendantTags(ANode, "th", 5) < 1)
        return false;
    if (CountDescendantElements(ANode, 200) > 120)
        return false;
    return Velmora::Core::CodePointCount(Trim(CollectText(ANode))) >= 4;
}

// Lets through the widths, padding and alignment that IsPlainDataTable refuses, but demands a
// single column: 1 to 6 rows, 1 to 10 cells and no row with two cells. Five rows of one cell pass;
// a second cell in one of them makes the table fail.
bool IsSingleColumnPlainTable(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    if (CountDescendantTags(ANode, "table", 2) > 1 || CountDescendantTags(ANode, "img", 2) > 0
        || CountDescendantTags(ANode, "picture", 2) > 0)
        return false;
    if (AnyOfFirstTableParts(ANode, 160, HasTableFrame))
        return false;
    int rows = CountDescendantTags(ANode, "tr", 8);
    int cells = CountDescendantTags(ANode, "td", 12) + CountDescendantTags(ANode, "th", 12);
    if (rows < 1 || rows > 6 || cells < 1 || cells > 10 || MaxCellsPerRow(ANode) > 1)
        return false;
    if (CountDescendantElements(ANode, 160) > 120)
        return false;
    return Velmora::Core::CodePointCount(Trim(CollectText(ANode))) >= 4;
}

// Looks below ANode, not at ANode itself, and resolves each element against its parent's style; a
// hidden element is dropped with all its content. When AWithPlainTables is false, tables that pass
// IsPlainDataTable are skipped and reported through APlainTablesLeftOut, so the caller can tell
// that the HTML lacks them.
std::string CollectComplexTablesHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, bool AWithPlainTables, bool* APlainTablesLeftOut)
{
    // Reset before the null test, so the caller gets a definite value on the early return too.
    if (APlainTablesLeftOut != nullptr)
        *APlainTablesLeftOut = false;
    if (ANode == nullptr)
        return {};
    std::string html;
    struct TPending {
        const THtmlNode* Node;
        // A copy, not a reference: styleStorage ends with each pass of the loop, while the entry
        // still waits on the stack.
        THtmlResolvedStyle ParentStyle;
    };
    std::vector<TPending> pending;
    for (int i = ANode->Children.Count() - 1; i >= 0; --i)
        if (ANode->Children[i]->Kind == hnElement)
            pending.push_back({ ANode->Children[i], AStyle });
    while (!pending.empty()) {
        // Moved out before the children are pushed, since push_back may reallocate the vector.
        TPending current = std::move(pending.back());
        pending.pop_back();
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style
            = ResolveElementStyleRef(current.Node, current.ParentStyle, AStylesheet, styleStorage);
        if (style.Display == mdHidden)
            continue;
        if (current.Node->IsTag("table")) {
            if (AWithPlainTables || !IsPlainDataTable(current.Node))
                html += SerializeNodeWithInlineBlockFallback(current.Node, current.ParentStyle, AStylesheet, 0);
            else if (APlainTablesLeftOut != nullptr)
                *APlainTablesLeftOut = true;
            // A table is taken or left as a whole. Tables nested in it are already part of its
            // HTML and would appear twice if the walk went on inside.
            continue;
        }
        for (int i = current.Node->Children.Count() - 1; i >= 0; --i)
            if (current.Node->Children[i]->Kind == hnElement)
                pending.push_back({ current.Node->Children[i], style });
    }
    return TrimCopy(html);
}

// Unlike CollectComplexTablesHtml it resolves no styles, so hidden tables are included, and it
// starts with ANode itself: given a table, it returns that table.
std::string CollectOutermostTablesHtml(const THtmlNode* ANode)
{
    std::string html;
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
        // Nodes that are not elements are passed over, except a document node the walk starts
        // from, which must be entered to reach its elements.
        if (ANodeInTree->Kind != hnElement)
            return ANodeInTree == ANode && ANodeInTree->Kind == hnDocument;
        if (ANodeInTree->IsTag("table")) {
            html += SerializeNodeHtml(ANodeInTree);
            return false;
        }
        return true;
    });
    return TrimCopy(html);
}

std::string SerializeNodeAtFullWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr)
        return {};
    THtmlNode* node = const_cast<THtmlNode*>(ANode);
    std::string style = node->Attributes.Value("style");
    if (node->Kind != hnElement)
        return SerializeNodeHtml(node);
    // Cuts a width declaration only where it opens the style or follows a semicolon, so
    // "max-width" stays: "max-width:300px;width:50%" becomes "max-width:300px;", and the new width
    // is appended to that.
    std::string newStyle = CachedRegExReplace(style, R"((?i)(^|;)\s*width\s*:[^;]*(?=;|$))", "$1");
    newStyle = TrimCopy(newStyle);
    if (!newStyle.empty() && newStyle.back() != ';')
        newStyle += ';';
    newStyle += "width:100%;";
    // Both overrides must live until the node is serialized. The returned text is complete before
    // their destructors run, so it holds the full width while the tree gets its old values back.
    TAttributeOverride width(node, "width", "100%");
    TAttributeOverride styleOverride(node, "style", newStyle);
    return SerializeNodeWithInlineBlockFallback(node, AParentStyle, AStylesheet, 0);
}

// Works in two passes: the first lists the visible child tables and gives up on containers that do
// not fit, the second finds the left and right table and picks one of three cell layouts. An empty
// result means that there is no rewrite.
std::string BuildAlignedTablePairHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (AContainer == nullptr)
        return {};
    struct TListed {
        const THtmlNode* Table;
        THtmlResolvedStyle Style;
    };
    std::vector<TListed> tables;
    std::string loose;
    bool aligned = false, fullWidth = false;
    for (int i = 0; i < AContainer->Children.Count(); ++i) {
        const THtmlNode* child = AContainer->Children[i];
        if ((child->Kind == hnText && Trim(child->Text).empty()) || IsEmptyLayoutFiller(child))
            continue;
        if (!child->IsTag("table")) {
            // Text outside the tables has no cell in the new markup, so it is gathered here, and
            // finding some makes the function return empty.
            std::string text = CollectText(child);
            loose = TrimCopy(loose.empty() ? text : loose + " " + text);
            continue;
        }
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage);
        if (style.Display == mdHidden)
            continue;
        std::string align = AsciiLowerCase(child->Attr("align"));
        if (align == "left" || align == "right" || align == "center")
            aligned = true;
        float percent = 0;
        // A percentage in the attribute goes before the style's. From 99.5 on a table counts as
        // full width and ends the rewrite, since it leaves no room for a neighbour.
        if (TryParsePercentText(child->Attr("width"), percent)) {
            if (percent >= 99.5f)
                fullWidth = true;
        } else if (style.WidthPercent >= 99.5f)
            fullWidth = true;
        tables.push_back({ child, std::move(style) });
    }
    if (tables.size() < 2 || tables.size() > 3 || !aligned || fullWidth || !loose.empty())
        return {};

    std::string background
        = AStyle.BackgroundColor != 0 ? "background-color:" + FormatHexColor(AStyle.BackgroundColor) + ";" : std::string();
    int leftIndex = -1, rightIndex = -1;
    float leftPercent = 0, rightPercent = 0, leftPx = 0, rightPx = 0;
    // Pixel widths are gathered even for tables with a percentage, because their cells may have
    // some; the percentages are tried first below. Of several tables with the same align the last
    // sets the index, but the pair layouts need exactly one left and one right.
    for (size_t i = 0; i < tables.size(); ++i) {
        std::string align = AsciiLowerCase(tables[i].Table->Attr("align"));
        float percent = 0;
        if (TryParsePercentText(tables[i].Table->Attr("width"), percent)) {
            if (align == "left") {
                leftIndex = static_cast<int>(i);
                leftPercent = percent;
            } else if (align == "right") {
                rightIndex = static_cast<int>(i);
                rightPercent = percent;
            }
        }
        float px = 0;
        if (align == "left") {
            leftIndex = static_cast<int>(i);
            TryGetTableWidthPx(tables[i].Table, AStyle, AStylesheet, px);
            leftPx = px;
        } else if (align == "right") {
            rightIndex = static_cast<int>(i);
            TryGetTableWidthPx(tables[i].Table, AStyle, AStylesheet, px);
            rightPx = px;
        }
    }

    const std::string marker = "<table data-htmlviewer-aligned-percent-pair=\"1\" ";
    std::string html = "<table width=\"100%\" role=\"presentation\" style=\"width:100%;border-collapse:collapse;"
        + background + "\"><tbody><tr>";
    // The cell now carries the table's width, so the table has to fill it. Left at its own 48%, a
    // table in a 48% cell would shrink to about 23% of the row.
    auto fullWidthTable = [&](int AIndex) { return SerializeNodeAtFullWidth(tables[AIndex].Table, AStyle, AStylesheet); };
    bool pair = tables.size() == 2 && leftIndex >= 0 && rightIndex >= 0 && leftIndex != rightIndex;
    // Widths of 48 and 48 add up to 96, so the row gets cells of 48, 4 and 48 percent. With 50 and
    // 50 there is no gap left, and the branches below decide.
    if (pair && leftPercent > 0 && rightPercent > 0 && leftPercent + rightPercent < 99.5f) {
        // Seven is the length of the bracket, tag name and space that open html, which the marker
        // repeats. A change to that opening must change this count, here and in the pixel branch.
        html.replace(0, 7, marker);
        float gap = std::max(0.0f, 100 - leftPercent - rightPercent);
        auto cell = [&](float APercent, int AIndex) {
            std::string number = FormatDecimalNumber(APercent);
            html += "<td valign=\"top\" width=\"" + number + "%\" style=\"width:" + number + "%;\">";
            if (AIndex >= 0)
                html += fullWidthTable(AIndex) + "</td>";
            else
                html += "</td>";
        };
        // The left table is written first even when the right one comes first in the container.
        cell(leftPercent, leftIndex);
        cell(gap, -1);
        cell(rightPercent, rightIndex);
    } else if (pair && leftPx > 0 && rightPx > 0) {
        html.replace(0, 7, marker);
        auto cell = [&](float APx, int AIndex) {
            std::string number = FormatIntegerNumber(APx);
            html += "<td valign=\"top\" width=\"" + number + "\" style=\"width:" + number + "px;\">" + fullWidthTable(AIndex)
                + "</td>";
        };
        cell(leftPx, leftIndex);
        // The middle cell has no width of its own, so between two fixed columns of, say, 290
        // pixels it can take up what remains of the full-width row.
        html += "<td valign=\"top\"></td>";
        cell(rightPx, rightIndex);
    } else {
        // Takes three tables, pairs that lack a left or a right one, and pairs without usable
        // widths. Container order is kept and the marker is not set.
        for (size_t i = 0; i < tables.size(); ++i) {
            // The width attribute is used as written only when it is a plain number with
            // an optional unit: the text goes into an attribute and a style of markup
            // that is laid out after the mail was cleaned, so quotes or brackets in it
            // must not reach that markup.
            std::string width = tables[i].Table->Attr("width");
            if (!IsPlainWidthText(width)) {
                // The resolved style comes next, and last an equal share: three tables without a
                // width get "33%" each, two get "50%".
                if (tables[i].Style.WidthPercent > 0)
                    width = FormatDecimalNumber(tables[i].Style.WidthPercent) + "%";
                else if (tables[i].Style.WidthPx > 0)
                    width = FormatIntegerNumber(tables[i].Style.WidthPx);
                else
                    width = FormatIntegerNumber(100.0 / static_cast<double>(tables.size())) + "%";
            }
            std::string escaped = EscapeHtmlAttributeValue(width);
            html += "<td valign=\"top\" width=\"" + escaped + "\" style=\"width:" + escaped + ";\">"
                + fullWidthTable(static_cast<int>(i)) + "</td>";
        }
    }
    html += "</tr></tbody></table>";
    return html;
}

}
