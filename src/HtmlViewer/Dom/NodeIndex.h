#pragma once

// The id index of one document: node id to node, kept current as the tree changes.
// Numbering a subtree enters its nodes; a node leaves the index when it is freed (its
// destructor tells the index it belongs to), so a look-up never needs a walk of the
// tree, whatever was edited.

#include <cstdint>

#include "HtmlViewer/Dom/FlatKeyTable.h"

namespace HtmlViewer {

class THtmlNode;

class THtmlNodeIndex {
public:
    THtmlNodeIndex() = default;
    ~THtmlNodeIndex();
    THtmlNodeIndex(const THtmlNodeIndex&) = delete;
    THtmlNodeIndex& operator=(const THtmlNodeIndex&) = delete;

    THtmlNode* Find(uint64_t ANodeId) const;
    // Enters ANode under its id (a later node with the same id replaces the entry),
    // taking it out of any other index first.
    void Add(THtmlNode* ANode);
    // Takes ANode out; an entry of another node with the same id stays.
    void Forget(THtmlNode* ANode);
    void Clear();
    // Clear, keeping the room: the same nodes enter again (under new ids) without growth.
    void ClearKeepingRoom();
    size_t Size() const { return FItems.Size(); }
    // Room for ACount nodes without growing again.
    void Reserve(size_t ACount) { FItems.Reserve(ACount); }

private:
    TFlatKeyTable<THtmlNode*> FItems;
};

}
