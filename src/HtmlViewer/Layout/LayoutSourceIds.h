#pragma once

// Source ids and node paths as the layout reads them. A text node written into nested
// HTML is preceded by a "velmora-layout-text-source-id=N" comment and an atomic element
// carries "data-vel-layout-source-id", so a re-parsed fragment keeps the ids of the
// nodes it was written from. A node path names a node by the lower-case tag and the
// 0-based index among its parent's children of every node from below the root down to
// it: html[1]/body[2]/table[0].

#include <cstdint>
#include <string>
#include <unordered_map>

namespace HtmlViewer {

class THtmlNode;

// The id carried by a marker comment or attribute, else the node's own id; 0 for none.
uint64_t ReadLayoutSourceId(const THtmlNode* ANode);

// Empty for the root and for none.
std::string BuildNodePath(const THtmlNode* ANode);

// The path of the nearest element ancestor; empty when there is none.
std::string BuildParentNodePath(const THtmlNode* ANode);

// Node paths of one tree, each computed once: a block per item of a long list would
// otherwise rescan the list's children and re-walk the ancestors for every item.
class TNodePathMemo {
public:
    const std::string& PathOf(const THtmlNode* ANode);
    std::string ParentPathOf(const THtmlNode* ANode);

private:
    int IndexInParent(const THtmlNode* ANode);

    std::unordered_map<const THtmlNode*, std::string> FPaths;
    std::unordered_map<const THtmlNode*, int> FIndexes;
};

}
