#include "HtmlViewer/Forms/FormControlQueries.h"

#include <algorithm>
#include <cstdint>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

std::string GetFormControlTypeName(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsElement())
        return {};
    if (ANode->IsTag("textarea"))
        return "textarea";
    if (ANode->IsTag("select"))
        return "select";
    std::string type = AsciiLower(ANode->Attr("type"));
    if (ANode->IsTag("button"))
        return type == "reset" || type == "button" ? type : "submit";
    if (!ANode->IsTag("input"))
        return {};
    static constexpr std::string_view Known[] = { "hidden", "text", "search", "tel", "url", "email", "password",
        "date", "month", "week", "time", "datetime-local", "number", "range", "color", "checkbox", "radio", "file",
        "submit", "image", "reset", "button" };
    for (std::string_view known : Known)
        if (type == known)
            return type;
    return "text";
}

int GetSelectVisibleRowCount(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("select"))
        return 1;
    int size = 0;
    if (!TryStrToIntInvariant(ANode->Attr("size"), size))
        size = 0;
    if (size <= 0)
        size = ANode->Attributes.Has("multiple") ? 4 : 1;
    return std::clamp(size, 1, 1000);
}

bool IsListBoxSelect(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->IsTag("select")
        && (ANode->Attributes.Has("multiple") || GetSelectVisibleRowCount(ANode) > 1);
}

std::string GetLongestSelectOptionText(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("select"))
        return {};
    std::string longest;
    size_t longestLength = 0;
    bool any = false;
    auto consider = [&](std::string_view AText) {
        std::string_view text = CssTrim(AText);
        size_t length = Utf16Length(text);
        if (!any || length > longestLength) {
            longest = std::string(text);
            longestLength = length;
            any = true;
        }
    };
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* node) {
        if (node == ANode)
            return true;
        if (node->IsTag("option")) {
            std::string text;
            WalkPreOrder(node, [&](THtmlNode* inner) {
                if (inner->Kind == hnText || inner->Kind == hnRawText)
                    text += inner->Text;
                return true;
            });
            consider(text);
            return false;
        }
        if (node->IsTag("optgroup"))
            consider(node->Attr("label"));
        return true;
    });
    return longest;
}

}
