/*
 * Answers layout questions about the table around a node by walking parent and child links and
 * resolving element styles on the way. ComputeTableBoxConstraints does the largest part: it takes
 * the table from FindNearestTable and merges the styles of outer tables, inner and outer wrappers
 * and, if nothing is aligned by then, the enclosing cell. Its steps must stay in order, since
 * later ones test what earlier ones left in the result. For widths and colours 0 means not set.
 * FindNearestTable shares its answers between calls through the active layout memo when there is
 * one; rows are reached through VisitTableRows.
 */
#include "HtmlViewer/Layout/TableStructure.h"

#include <algorithm>
#include <cstdint>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiFindIgnoreCase;
    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    bool IsTagIn(const THtmlNode* ANode, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

    // The tags whose maximum width and auto margins pass to a table, both for a wrapper inside the
    // table and for wrappers around it in ComputeTableBoxConstraints.
    bool IsWrapperTag(const THtmlNode* ANode)
    {
        return IsTagIn(ANode, { "div", "center", "main", "article", "section" });
    }

    bool IsCellTag(const THtmlNode* ANode)
    {
        return ANode->IsTag("td") || ANode->IsTag("th");
    }

    // 0 becomes the value, anything else the smaller of both.
    void Tighten(float& AOutput, float AValue)
    {
        // A value of 0 or less means not set and leaves the output alone. Fed 600, 0 and 480 in
        // turn, an output of 0 becomes 600, stays 600 and ends at 480.
        if (AValue > 0)
            AOutput = AOutput <= 0 ? AValue : std::min(AOutput, AValue);
    }

    std::string LowerAttr(const THtmlNode* ANode, std::string_view AName)
    {
        return AsciiLowerCase(ANode->Attr(AName));
    }

    // An alignment keyword found on a cell, its box-align mark or its text alignment.
    void TakeCellAlignment(THtmlTableBoxConstraints& AResult, std::string_view AKeyword)
    {
        // Center and right replace an earlier alignment, while left only fills one that is still
        // auto, so a later left cannot undo a centre. Right frees just the left margin, which
        // pushes the box to the right edge. An empty or other keyword changes nothing.
        if (AKeyword == "center") {
            AResult.Align = mtaCenter;
            AResult.MarginLeftAuto = AResult.MarginRightAuto = true;
        } else if (AKeyword == "right") {
            AResult.Align = mtaRight;
            AResult.MarginLeftAuto = true;
        } else if (AKeyword == "left" && AResult.Align == mtaAuto)
            AResult.Align = mtaLeft;
    }

    std::string_view AlignKeyword(THtmlTextAlign AAlign)
    {
        // Alignments without a keyword here, auto among them, give an empty text, which
        // TakeCellAlignment ignores.
        return AAlign == mtaCenter ? "center" : AAlign == mtaRight ? "right" : AAlign == mtaLeft ? "left" : "";
    }

    // The span attribute of a col or colgroup: 1 when absent, no number or below 1,
    // at most 96.
    int ColumnSpan(const THtmlNode* ANode)
    {
        int span = 0;
        // A span of 200 gives 96, while 0, -2 and a word each give 1, so each col takes up at
        // least one column and the fill loop in BuildColumnHints stays short.
        if (!TryStrToIntInvariant(ANode->Attr("span"), span) || span < 1)
            return 1;
        return std::min(span, MaxLayoutTableColumns);
    }

    bool HasColChild(const THtmlNode* ANode)
    {
        // Tells whether a colgroup declares its columns through col children. If it does,
        // BuildColumnHints counts those and ignores the span of the group itself. Only direct
        // children are looked at.
        for (int i = 0; i < ANode->Children.Count(); ++i)
            if (ANode->Children[i]->IsTag("col"))
                return true;
        return false;
    }

}

const THtmlNode* FindOwningTable(const THtmlNode* ARow)
{
    // The walk starts at the parent, so the row itself is never tested, and a null row ends it at
    // once.
    for (const THtmlNode* node = ARow != nullptr ? ARow->Parent : nullptr; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        if (node->IsTag("table"))
            return node;
        // A cell met before a table means the row sits loose in that cell. The table further out
        // owns the cell, not this row, so the answer is none.
        if (IsCellTag(node))
            return nullptr;
    }
    return nullptr;
}

const THtmlNode* FindNearestTable(const THtmlNode* ANode)
{
    THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    uint64_t steps = 0;
    // Without a memo the walk goes all the way up and nothing is stored. The result is the same,
    // only the cost differs, and the steps are still counted as scan work.
    if (memo == nullptr) {
        const THtmlNode* node = ANode;
        for (; node != nullptr && !node->IsTag("table"); node = node->Parent)
            ++steps;
        Velmora::Core::CountScanWork(steps);
        return node;
    }
    // Every element of a block asks, so in a build the answer is kept for each node the
    // search went through: a search ends at the first node answered before, and nesting
    // does not make every element walk up to the root.
    const THtmlNode* found = nullptr;
    const THtmlNode* node = ANode;
    for (; node != nullptr; node = node->Parent) {
        ++steps;
        // The table test comes before the lookup, so a table answers for itself and never needs an
        // entry in the memo.
        if (node->IsTag("table")) {
            found = node;
            break;
        }
        // Find returns a pointer to the stored answer. A null pointer means the node was not asked
        // before, while a stored null means it is known to have no table above it, and that ends
        // the search too.
        if (const THtmlNode* const* known = memo->NearestTables.Find(NodeKey(node))) {
            found = *known;
            break;
        }
    }
    // Stores the answer for the nodes passed, but not for the one the search stopped at, which is
    // a table or already has an entry. After asking for a span in a td, a sibling of the span is
    // answered in two steps, itself and the td. When the search ran off the top, node is null and
    // the whole path is stored with null. The entries hold only as long as the parent links stay
    // the same.
    for (const THtmlNode* passed = ANode; passed != node; passed = passed->Parent)
        memo->NearestTables.TryEmplace(NodeKey(passed), found);
    Velmora::Core::CountScanWork(steps);
    return found;
}

const THtmlNode* FindNearestCell(const THtmlNode* ANode)
{
    // Unlike FindOwningTable this walk does not stop at a table, so a node in a nested table but
    // outside its cells gets the cell around that table.
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->Kind == hnElement && IsCellTag(node))
            return node;
    return nullptr;
}

const THtmlNode* SingleElementChild(const THtmlNode* ANode)
{
    const THtmlNode* found = nullptr;
    // A null node fails the loop condition and gives null. Text nodes are skipped, so text beside
    // the only element does not matter to the answer.
    for (int i = 0; ANode != nullptr && i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement)
            continue;
        if (found != nullptr)
            return nullptr;
        found = child;
    }
    return found;
}

void VisitTableRows(const THtmlNode* ATable, const std::function<bool(const THtmlNode*)>& AVisit)
{
    if (ATable == nullptr)
        return;
    std::vector<const THtmlNode*> pending;
    // Children go onto the stack last to first, so that they come off in document order. The
    // explicit stack also keeps deep nesting off the call stack.
    for (int i = ATable->Children.Count() - 1; i >= 0; --i)
        pending.push_back(ATable->Children[i]);
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->IsTag("tr")) {
            if (!AVisit(node))
                return;
            // The row is not opened, which keeps the rows of tables nested in its cells out of the
            // visit.
            continue;
        }
        // Cells and tables standing outside a row are skipped whole for the same reason. Other
        // elements, such as tbody, are opened and searched for rows.
        if (node->IsTag("table") || node->IsTag("td") || node->IsTag("th"))
            continue;
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
}

const THtmlNode* FindTableRow(const THtmlNode* ATable, THtmlTableRowEnd AEnd)
{
    const THtmlNode* found = nullptr;
    // Every visited row overwrites the one before. For the first row the callback returns false
    // and ends the visit there; for the last row it runs on, and the final write remains. A table
    // without rows leaves null.
    VisitTableRows(ATable, [&](const THtmlNode* ARow) {
        found = ARow;
        return AEnd != htreFirst;
    });
    return found;
}

bool ComputeTableBoxConstraints(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, THtmlTableBoxConstraints& AConstraints)
{
    // The reset comes first, so a node outside a table leaves the caller with default values and
    // not with those of an earlier call.
    AConstraints = {};
    THtmlTableBoxConstraints& result = AConstraints;
    const THtmlNode* table = FindNearestTable(ANode);
    if (table == nullptr)
        return false;

    // 2. The chain: the table and the tables around it, outermost first; a centred
    // link table stands alone.
    std::vector<const THtmlNode*> chain { table };
    // With the outer tables left out, outerWidthPx also stays 0, so step 4 does not cap a percent
    // width of such a table by them.
    if (!IsCenteredLinkTable(table))
        for (const THtmlNode* node = table->Parent; node != nullptr; node = node->Parent)
            if (node->IsTag("table"))
                chain.push_back(node);
    // The tables were gathered from the inside out, but a style can only be resolved once the
    // style outside it is known.
    std::reverse(chain.begin(), chain.end());

    // 3. Each table's style against the one outside it; widths tighten, auto margins
    // add up, align attributes decide the alignment.
    THtmlResolvedStyle style = AParentStyle;
    float outerWidthPx = 0;
    for (const THtmlNode* link : chain) {
        // Each turn replaces the style with that of the next table inward. The table itself is the
        // last link, so after the loop this variable holds its own style, which the later steps
        // read as tableStyle.
        style = ResolveElementStyle(link, style, AStylesheet);
        bool own = link == table;
        // Keeps the narrowest pixel width of the outer tables alone, apart from result.WidthPx,
        // because step 4 has to tell an outer width from the table's own.
        if (!own)
            Tighten(outerWidthPx, style.WidthPx);
        // An outer table of 600 px and an inner one of 580 px leave 580 here.
        Tighten(result.WidthPx, style.WidthPx);
        Tighten(result.WidthPercent, style.WidthPercent);
        Tighten(result.MaxWidthPx, style.MaxWidthPx);
        Tighten(result.MaxWidthPercent, style.MaxWidthPercent);
        result.MarginLeftAuto = result.MarginLeftAuto || style.MarginLeftAuto;
        result.MarginRightAuto = result.MarginRightAuto || style.MarginRightAuto;
        std::string align = LowerAttr(link, "align");
        // As the outermost table comes first, an align attribute further in replaces one further
        // out, and a table without the attribute keeps what it got.
        if (align == "center") {
            result.Align = mtaCenter;
            result.MarginLeftAuto = result.MarginRightAuto = true;
        } else if (align == "right" || align == "left") {
            result.Align = align == "right" ? mtaRight : mtaLeft;
            // Only the table's own left or right takes back the auto margins gathered so far. The
            // same attribute on an outer table changes the alignment alone.
            if (own)
                result.MarginLeftAuto = result.MarginRightAuto = false;
        }
    }
    const THtmlResolvedStyle& tableStyle = style;

    // 4. The table's own width wins; a percent width inside a pixel-wide table is
    // capped by it.
    if (tableStyle.WidthPx > 0 && tableStyle.WidthPercent <= 0) {
        // Replaces the tightened value: a table of 640 px inside one of 600 px gets 640 here, and
        // only a maximum width can still lower it in step 10.
        result.WidthPx = tableStyle.WidthPx;
        result.WidthPercent = 0;
    } else if (tableStyle.WidthPercent > 0 && outerWidthPx > 0) {
        // A width of 100% inside a table of 600 px ends as 100% with a maximum of 600 px. The
        // pixel width is cleared, since the outer 600 left in it would otherwise pass for a fixed
        // width of this table below.
        Tighten(result.MaxWidthPx, outerWidthPx);
        result.WidthPx = 0;
    }

    // 5. A centred single-cell table without a width takes its cell's.
    const THtmlNode* cell = nullptr;
    // The test for the alignment relies on the loop above having read the align attributes. A
    // table centred only by a wrapper or a cell is not yet centred at this point and does not take
    // its cell's width.
    if (result.WidthPx <= 0 && result.WidthPercent <= 0 && result.Align == mtaCenter && IsSingleCellTable(table, cell)
        && cell != nullptr) {
        std::optional<THtmlResolvedStyle> cellStyleStorage;
        const THtmlResolvedStyle& cellStyle = ResolveElementStyleRef(cell, tableStyle, AStylesheet, cellStyleStorage);
        if (cellStyle.WidthPx > 0)
            result.WidthPx = cellStyle.WidthPx;
    }

    // 6.-7. A wrapper element right inside the table (through its sections, rows and
    // cells) caps the box unless it has a fixed width, and may centre it.
    bool fixedWidth = result.WidthPx > 0 && result.WidthPercent <= 0;
    const THtmlNode* inner = table;
    // Goes down one sole element child at a time, at most eight levels. In table, tbody, tr, td,
    // div the div is reached on the fourth step. Two rows or two cells make SingleElementChild
    // return null and end the search.
    for (int step = 0; step < 8; ++step) {
        inner = SingleElementChild(inner);
        if (inner == nullptr)
            break;
        if (IsTagIn(inner, { "tbody", "thead", "tfoot", "tr", "td", "th" }))
            continue;
        if (IsWrapperTag(inner)) {
            std::optional<THtmlResolvedStyle> wrapperStorage;
            const THtmlResolvedStyle& wrapper
                = ResolveElementStyleRef(inner, DefaultResolvedStyle(), AStylesheet, wrapperStorage);
            // Without this test a table with a fixed width of 640 px would be cut to 600 in step
            // 10 by a wrapper with a maximum width of 600.
            if (!fixedWidth) {
                Tighten(result.MaxWidthPx, wrapper.MaxWidthPx);
                Tighten(result.MaxWidthPercent, wrapper.MaxWidthPercent);
            }
            result.MarginLeftAuto = result.MarginLeftAuto || wrapper.MarginLeftAuto;
            result.MarginRightAuto = result.MarginRightAuto || wrapper.MarginRightAuto;
        }
        // The first element that is no table part ends the descent, whether it was a wrapper or
        // not.
        break;
    }

    // 8. Wrappers around the table up to the body.
    for (const THtmlNode* node = table->Parent; node != nullptr; node = node->Parent) {
        // The walk passes through outer tables and cells without stopping, so a wrapper around an
        // outer table caps a nested table as well.
        if (node->Kind != hnElement)
            continue;
        if (node->IsTag("body") || node->IsTag("html"))
            break;
        if (!IsWrapperTag(node))
            continue;
        std::optional<THtmlResolvedStyle> wrapperStorage;
        // Resolved against the default style, so the wrapper shows its own values and nothing it
        // would inherit from the elements around it.
        const THtmlResolvedStyle& wrapper
            = ResolveElementStyleRef(node, DefaultResolvedStyle(), AStylesheet, wrapperStorage);
        if (!fixedWidth) {
            Tighten(result.MaxWidthPx, wrapper.MaxWidthPx);
            Tighten(result.MaxWidthPercent, wrapper.MaxWidthPercent);
            // The pixel width of an outer wrapper acts as a maximum for the table: a div of 600 px
            // lets the table be narrower but not wider. The wrapper inside the table gives no such
            // cap.
            Tighten(result.MaxWidthPx, wrapper.WidthPx);
        }
        result.MarginLeftAuto = result.MarginLeftAuto || wrapper.MarginLeftAuto;
        result.MarginRightAuto = result.MarginRightAuto || wrapper.MarginRightAuto;
        // A center element counts only while no alignment is set. An align attribute of center on
        // a wrapper gives auto margins in either case, but it too leaves an alignment already
        // chosen alone.
        if (node->IsTag("center") && result.Align == mtaAuto) {
            result.Align = mtaCenter;
            result.MarginLeftAuto = result.MarginRightAuto = true;
        } else if (LowerAttr(node, "align") == "center") {
            result.MarginLeftAuto = result.MarginRightAuto = true;
            if (result.Align == mtaAuto)
                result.Align = mtaCenter;
        }
    }

    // 9. Nothing aligned yet: the enclosing cell (or nested-document mark) decides.
    if (result.Align == mtaAuto && !result.MarginLeftAuto && !result.MarginRightAuto) {
        for (const THtmlNode* node = table->Parent; node != nullptr; node = node->Parent) {
            if (node->Kind != hnElement)
                continue;
            // An enclosing table reached before a cell or marked element ends the search, so
            // alignment does not leak in from further out.
            if (node->IsTag("table"))
                break;
            if (!IsCellTag(node) && node->Attr("data-htmlviewer-inherit") != "1")
                continue;
            // Three sources are applied in turn, the mark, the text alignment and the align
            // attribute, and a later center or right wins. A mark of right with an align of center
            // ends centred with both margins auto.
            TakeCellAlignment(result, LowerAttr(node, "data-htmlviewer-box-align"));
            std::optional<THtmlResolvedStyle> styleStorage;
            TakeCellAlignment(
                result, AlignKeyword(ResolveElementStyleRef(node, tableStyle, AStylesheet, styleStorage).TextAlign));
            TakeCellAlignment(result, LowerAttr(node, "align"));
            break;
        }
    }

    // 10. Clamps.
    if (result.WidthPx > 0 && result.MaxWidthPx > 0)
        result.WidthPx = std::min(result.WidthPx, result.MaxWidthPx);
    // Pixels are only compared with pixels and percent with percent. A width of 100% with a
    // maximum of 600 px therefore leaves with both values set.
    if (result.WidthPercent > 0 && result.MaxWidthPercent > 0)
        result.WidthPercent = std::min(result.WidthPercent, result.MaxWidthPercent);
    return result.WidthPx > 0 || result.WidthPercent > 0 || result.MaxWidthPx > 0 || result.MaxWidthPercent > 0
        || result.Align != mtaAuto || result.MarginLeftAuto || result.MarginRightAuto;
}

THtmlTextAlign GetEnclosingCellAlign(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode != nullptr ? ANode->Parent : nullptr; node != nullptr; node = node->Parent) {
        if (node->IsTag("table"))
            return mtaAuto;
        if (node->Kind != hnElement || !IsCellTag(node))
            continue;
        std::string align = LowerAttr(node, "align");
        // The value middle is read as center. A value that is none of the four falls through to
        // the text alignment of the cell.
        if (align == "center" || align == "middle")
            return mtaCenter;
        if (align == "right")
            return mtaRight;
        if (align == "left")
            return mtaLeft;
        // The nearest cell always ends the search, even when its answer is auto. No style sheet
        // and only the default style are passed, so alignment from outside the cell does not
        // enter.
        return ResolveElementStyle(node, DefaultResolvedStyle(), nullptr).TextAlign;
    }
    return mtaAuto;
}

bool IsCentredByEnclosingAlignment(const THtmlNode* ATable)
{
    for (const THtmlNode* node = ATable != nullptr ? ATable->Parent : nullptr; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        // An outer table is a border: a center element around it does not centre the tables nested
        // in its cells.
        if (node->IsTag("table") || node->IsTag("body") || node->IsTag("html"))
            return false;
        if (node->IsTag("center"))
            return true;
        if (IsTagIn(node, { "div", "p", "td", "th" })) {
            // The first align attribute that is not empty decides in both directions. A div
            // aligned left inside a center element gives false, because the div is met first.
            const std::string align = LowerAttr(node, "align");
            if (!align.empty())
                return align == "center" || align == "middle";
        }
        // Tested after the attribute, so the cell's own align still counts, but nothing beyond the
        // cell does.
        if (IsCellTag(node))
            return false;
    }
    return false;
}

THtmlFloatKind GetTableFloatKind(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    const THtmlNode* table = FindNearestTable(ANode);
    if (table == nullptr)
        return mfNone;
    std::optional<THtmlResolvedStyle> styleStorage;
    THtmlFloatKind floatKind = ResolveElementStyleRef(table, AParentStyle, AStylesheet, styleStorage).FloatKind;
    if (floatKind != mfNone)
        return floatKind;
    std::string align = LowerAttr(table, "align");
    // An align of center is no float; it is part of the box constraints instead.
    return align == "left" ? mfLeft : align == "right" ? mfRight : mfNone;
}

THtmlTableColumnHints BuildColumnHints(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet)
{
    THtmlTableColumnHints hints;
    if (ATable == nullptr)
        return hints;
    int count = 0;
    // Stops the sum at the column limit, which the inner loop over the col children of a group
    // does not check itself.
    auto add = [&](int ASpan) { count = std::min(MaxLayoutTableColumns, count + ASpan); };
    for (int i = 0; i < ATable->Children.Count() && count < MaxLayoutTableColumns; ++i) {
        const THtmlNode* child = ATable->Children[i];
        if (child->IsTag("col"))
            add(ColumnSpan(child));
        else if (child->IsTag("colgroup")) {
            // This choice between the group's span and its col children has to match the one in
            // the second pass below. That pass fills the arrays sized here, in the same order. A
            // col with span 2 and then a colgroup with span 3 count 5 columns, filled as 0 to 1
            // and 2 to 4.
            if (!HasColChild(child))
                add(ColumnSpan(child));
            else
                for (int j = 0; j < child->Children.Count(); ++j)
                    if (child->Children[j]->IsTag("col"))
                        add(ColumnSpan(child->Children[j]));
        }
    }
    if (count == 0)
        return hints;
    hints.MinWidthPx.assign(count, 0);
    hints.MinWidthPercent.assign(count, 0);
    hints.WidthPx.assign(count, 0);
    hints.WidthPercent.assign(count, 0);
    int column = 0;
    auto write = [&](const THtmlNode* AElement, const THtmlResolvedStyle& AParent) {
        // Needed for the col children of a group, whose loop runs on after the arrays are full.
        if (column >= count)
            return;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(AElement, AParent, AStylesheet, styleStorage);
        // Takes the style's width, else its maximum width, and only when both are missing the
        // width attribute.
        float widthPx = style.WidthPx > 0 ? style.WidthPx : style.MaxWidthPx > 0 ? style.MaxWidthPx : 0;
        if (widthPx <= 0 && !AElement->Attr("width").empty())
            widthPx = Layout::ParseCssLengthPx(AElement->Attr("width"), 0);
        float widthPercent = style.WidthPercent > 0 ? style.WidthPercent : style.MaxWidthPercent > 0 ? style.MaxWidthPercent : 0;
        // Every spanned column gets the full value, it is not shared out: span 3 with a width of
        // 100 gives three columns of 100 each.
        for (int span = ColumnSpan(AElement); span > 0 && column < count; --span, ++column) {
            if (style.MinWidthPx > 0)
                hints.MinWidthPx[column] = style.MinWidthPx;
            if (style.MinWidthPercent > 0)
                hints.MinWidthPercent[column] = style.MinWidthPercent;
            // Keeps the rule that 0 means no hint, also for a length that was parsed as negative.
            hints.WidthPx[column] = std::max(0.0f, widthPx);
            hints.WidthPercent[column] = std::max(0.0f, widthPercent);
        }
    };
    for (int i = 0; i < ATable->Children.Count() && column < count; ++i) {
        const THtmlNode* child = ATable->Children[i];
        if (child->IsTag("col"))
            write(child, ATableStyle);
        else if (child->IsTag("colgroup")) {
            if (!HasColChild(child)) {
                write(child, ATableStyle);
                continue;
            }
            std::optional<THtmlResolvedStyle> groupStyleStorage;
            // The col elements are resolved against the style of their group, so what they inherit
            // from it reaches their columns.
            const THtmlResolvedStyle& groupStyle
                = ResolveElementStyleRef(child, ATableStyle, AStylesheet, groupStyleStorage);
            for (int j = 0; j < child->Children.Count(); ++j)
                if (child->Children[j]->IsTag("col"))
                    write(child->Children[j], groupStyle);
        }
    }
    return hints;
}

float GetTableCellSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle)
{
    if (ATableStyle.BorderCollapse)
        return 0;
    if (ATableStyle.BorderSpacing > 0)
        return ATableStyle.BorderSpacing;
    std::string text = ATable != nullptr ? ATable->Attr("cellspacing") : std::string();
    if (text.empty())
        return 2;
    size_t px = AsciiFindIgnoreCase(text, "px", 0);
    // Removes the unit so that the rest parses as a number: 4px becomes 4. A percentage, a word
    // and a negative number all end as 0, and only a missing or empty attribute gives the default
    // of 2.
    if (px != std::string::npos)
        text.erase(px, 2);
    if (text.find('%') != std::string::npos)
        return 0;
    float value = 0;
    if (!TryStrToFloatInvariant(Trim(text), value))
        return 0;
    return std::max(0.0f, value);
}

bool IsTableLayoutFixed(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle)
{
    if (ATable == nullptr)
        return false;
    if (ATableStyle.TableLayoutFixed)
        return true;
    // Falls back on the text of the style attribute, which is matched with no blank or one blank
    // after the colon.
    std::string style = LowerAttr(ATable, "style");
    return ContainsAnyText(style, { "table-layout:fixed", "table-layout: fixed" });
}

TAlphaColor ReadPresentationalBackground(const THtmlNode* AElement)
{
    TAlphaColor color = 0;
    std::string bgcolor = AElement->Attr("bgcolor");
    // A colour that does not parse, or parses to 0, counts as none, and the next source is asked.
    if (!bgcolor.empty() && TryParseCssColor(bgcolor, color) && color != 0)
        return color;
    std::string style = AElement->Attr("style");
    std::string value;
    if (TryGetLastInlineDeclaration(style, "background-color", value) && TryParseCssColor(value, color) && color != 0)
        return color;
    if (TryGetLastInlineDeclaration(style, "background", value)) {
        color = ParseCssBackgroundColorDef(value, 0, 0);
        if (color != 0)
            return color;
    }
    return 0;
}

TAlphaColor NearestAncestorBackground(const THtmlNode* AElement, THtmlCssStylesheet* AStylesheet)
{
    // Gathered from the inside out and resolved from the far end, because each style needs that of
    // its parent.
    std::vector<const THtmlNode*> ancestors;
    for (const THtmlNode* node = AElement != nullptr ? AElement->Parent : nullptr; node != nullptr; node = node->Parent)
        if (node->Kind == hnElement)
            ancestors.push_back(node);
    TAlphaColor result = 0;
    THtmlResolvedStyle style = DefaultResolvedStyle();
    for (auto node = ancestors.rbegin(); node != ancestors.rend(); ++node) {
        style = ResolveElementStyle(*node, style, AStylesheet);
        // Each coloured ancestor further in overwrites the result, so the nearest one wins. A
        // rounded one sets it back to 0, and a coloured one inside it can set it again: a white
        // body, a rounded grey table and a yellow td give yellow, and without the td's colour 0.
        if (style.BackgroundColor != 0
            && IsTagIn(*node, { "body", "center", "section", "article", "div", "table", "tbody", "thead", "tfoot", "tr",
                                  "td", "th" }))
            result = style.BorderRadius > 0 ? 0 : style.BackgroundColor;
    }
    return result;
}

}
