#include "HtmlViewer/Layout/TemplateTables.h"

#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::Trim;

    // A colspan or rowspan above 1 (a value that is no number counts as 1).
    bool HasSpan(const THtmlNode* ACell)
    {
        for (const char* name : { "colspan", "rowspan" }) {
            int value = 1;
            if (TryStrToIntInvariant(ACell->Attr(name), value) && value > 1)
                return true;
        }
        return false;
    }

    bool FindSingleRow(const THtmlNode* AElement, const THtmlNode*& ARow, int ADepth);

}

bool FindSingleTableRow(const THtmlNode* AElement, const THtmlNode*& ARow)
{
    return FindSingleRow(AElement, ARow, 0);
}

namespace {

bool FindSingleRow(const THtmlNode* AElement, const THtmlNode*& ARow, int ADepth)
{
    ARow = nullptr;
    // Parsed tables have one level of row groups; a hand-built tree of row groups
    // nested beyond the parser's depth cap is no single-row table.
    if (AElement == nullptr || AElement->Kind != hnElement || ADepth > MaxOpenElementDepth)
        return false;
    for (int i = 0; i < AElement->Children.Count(); ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind != hnElement)
            continue;
        const THtmlNode* row = nullptr;
        if (child->IsTag("tr"))
            row = child;
        else if (IsTableSectionTag(child->TagName)) {
            if (!FindSingleRow(child, row, ADepth + 1))
                return false;
        } else
            continue;
        if (ARow != nullptr)
            return false;
        ARow = row;
    }
    return ARow != nullptr;
}

}

bool IsSingleCellTable(const THtmlNode* ANode, const THtmlNode*& ACell)
{
    ACell = nullptr;
    const THtmlNode* row = nullptr;
    if (ANode == nullptr || !ANode->IsTag("table") || !FindSingleTableRow(ANode, row))
        return false;
    const THtmlNode* cell = nullptr;
    for (int i = 0; i < row->Children.Count(); ++i) {
        const THtmlNode* child = row->Children[i];
        if (child->Kind == hnText) {
            if (!Trim(child->Text).empty())
                return false;
            continue;
        }
        if (child->Kind != hnElement)
            continue;
        if (child->IsTag("td") || child->IsTag("th")) {
            if (cell != nullptr || HasSpan(child))
                return false;
            cell = child;
            continue;
        }
        if (child->IsTag("script") || child->IsTag("style"))
            continue;
        for (int j = 0; j < child->Children.Count(); ++j)
            if (child->Children[j]->Kind == hnText && !Trim(child->Children[j]->Text).empty())
                return false;
    }
    ACell = cell;
    return cell != nullptr;
}

}
