#pragma once

// The element walk the layout's structure tests share: the element descendants of a node
// in document order with an explicit stack, so that a tree of any depth is walked without
// recursion. Each walk adds the nodes it stepped over to the thread's scan work.

#include <cstdint>
#include <vector>

#include "Core/ScanWork.h"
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
    uint64_t steps = 0;
    const auto counted = [&](bool AResult) {
        Velmora::Core::CountScanWork(steps);
        return AResult;
    };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        ++steps;
        if (node->Kind != hnElement)
            continue;
        if (!AVisit(node))
            return counted(false);
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
    return counted(true);
}

}
