#pragma once

// The element walk the layout's structure tests share: the element descendants of a node
// in document order with an explicit stack, so that a tree of any depth is walked without
// recursion.

#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

// Pre-order over the element descendants of ANode (not ANode itself) until AVisit answers
// false; true when the walk went through to the end.
template <typename TVisit>
bool VisitDescendantElements(const THtmlNode* ANode, TVisit&& AVisit)
{
    if (ANode == nullptr)
        return true;
    std::vector<const THtmlNode*> pending;
    for (int i = ANode->Children.Count() - 1; i >= 0; --i)
        pending.push_back(ANode->Children[i]);
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->Kind != hnElement)
            continue;
        if (!AVisit(node))
            return false;
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
    return true;
}

}
