#include "HtmlViewer/Layout/TemplateStructure.h"

#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/WalkRules.h"

namespace HtmlViewer {

namespace {

    // Pre-order over the element descendants, without recursion, until ALimit matches.
    template <typename TMatch>
    int CountBounded(const THtmlNode* ANode, int ALimit, TMatch&& AMatch)
    {
        if (ANode == nullptr || ALimit <= 0)
            return 0;
        int count = 0;
        std::vector<const THtmlNode*> pending;
        for (int i = ANode->Children.Count() - 1; i >= 0; --i)
            pending.push_back(ANode->Children[i]);
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            if (node->Kind != hnElement)
                continue;
            if (AMatch(node) && ++count >= ALimit)
                return count;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        return count;
    }

}

int CountDescendantTags(const THtmlNode* ANode, std::string_view ATag, int ALimit)
{
    return CountBounded(ANode, ALimit, [&](const THtmlNode* AElement) { return AElement->IsTag(ATag); });
}

int CountDescendantElements(const THtmlNode* ANode, int ALimit)
{
    return CountBounded(ANode, ALimit, [](const THtmlNode*) { return true; });
}

bool HasDescendantTable(const THtmlNode* ANode)
{
    return CountDescendantTags(ANode, "table", 1) > 0;
}

}
