#pragma once

// Small values by node, for the memos that hold one for (nearly) every node of a parsed
// tree. A parsed node's id is eight times the number of "<" up to its first character,
// plus one more than its kind (see the tree builder): an element, comment or declaration
// starts at its "<" and a text follows one, so each "<" gives at most two nodes a place,
// and the nodes of a tree fill their places nearly densely, where the ids themselves lie
// eight apart. A table by place is an array look-up; a hash table by node address missed
// the caches on every look-up over the tens of thousands of nodes of a long mail.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

// A node's place from its id: two per "<" of the source, 0 for a node without an id.
inline uint64_t NodeSourcePlace(uint64_t ANodeId)
{
    if (ANodeId == 0)
        return 0;
    const uint64_t kind = (ANodeId & 7) - 1;
    const bool text = kind == hnText || kind == hnRawText;
    return (ANodeId >> 3) * 2 + (text ? 1 : 0) + 1;
}

// Values by node: in an array by place, the node kept beside its value (a node of
// another tree, or one that took an id already held, has the same place as another), and
// in a flat table by address for every other node. The array covers a range reserved up
// front (ReservePlaces), or grows with the entries (TryEmplace's AGrowWithin).
template <typename TValue>
class TNodePlaceTable {
public:
    // Room in the array for the places AFirst to ALast, taken only by an empty table (a
    // node entered before may not move); true when the array holds that range.
    bool ReservePlaces(uint64_t AFirst, uint64_t ALast)
    {
        if (!FNodes.empty() || !FTable.Empty() || AFirst == 0 || ALast < AFirst)
            return !FNodes.empty() && AFirst >= FFirst && ALast - FFirst < FNodes.size();
        FFirst = AFirst;
        FNodes.assign(static_cast<size_t>(ALast - AFirst + 1), nullptr);
        FValues.resize(FNodes.size());
        return true;
    }
    // Room in the flat table for ACount nodes outside the array.
    void Reserve(size_t ACount) { FTable.Reserve(ACount); }

    // Enters ANode with AValue unless it has a value; true when entered. With
    // AGrowWithin, the array starts at the first place entered and grows (doubling) to
    // take a place less than AGrowWithin past that start.
    [[gnu::always_inline]] bool TryEmplace(const THtmlNode* ANode, TValue AValue, uint64_t AGrowWithin = 0)
    {
        const uint64_t place = NodeSourcePlace(ANode->NodeId);
        if (place != 0 && AGrowWithin != 0 && FFirst == 0)
            FFirst = place;
        if (place != 0 && FFirst != 0 && place >= FFirst) {
            const uint64_t offset = place - FFirst;
            if (offset >= FNodes.size() && offset < AGrowWithin) {
                const size_t size = std::max(static_cast<size_t>(offset) + 1, 2 * FNodes.size());
                FNodes.resize(size, nullptr);
                FValues.resize(size);
            }
            if (offset < FNodes.size()) {
                const size_t at = static_cast<size_t>(offset);
                if (FNodes[at] == ANode)
                    return false;
                // A place the array took on growing may belong to a node entered in the
                // flat table while it lay beyond the array.
                if (FNodes[at] == nullptr && (offset >= FBeyondArray || FindIndexed(ANode) == nullptr)) {
                    FNodes[at] = ANode;
                    FValues[at] = AValue;
                    return true;
                }
            } else {
                FBeyondArray = std::max(FBeyondArray, offset + 1);
            }
        }
        return FTable.TryEmplace(NodeKey(ANode), AValue).second;
    }

    const TValue* Find(const THtmlNode* ANode) const
    {
        const TValue* placed = FindPlaced(ANode);
        return placed != nullptr ? placed : FindIndexed(ANode);
    }
    // The value from the array only, or from the flat table only.
    [[gnu::always_inline]] const TValue* FindPlaced(const THtmlNode* ANode) const
    {
        const uint64_t place = NodeSourcePlace(ANode->NodeId);
        if (FFirst != 0 && place >= FFirst && place - FFirst < FNodes.size()) {
            const size_t at = static_cast<size_t>(place - FFirst);
            if (FNodes[at] == ANode)
                return &FValues[at];
        }
        return nullptr;
    }
    const TValue* FindIndexed(const THtmlNode* ANode) const
    {
        return FTable.Empty() ? nullptr : FTable.Find(NodeKey(ANode));
    }

    void Clear()
    {
        FFirst = 0;
        FBeyondArray = 0;
        FNodes.clear();
        FValues.clear();
        FTable.Clear();
    }

private:
    uint64_t FFirst = 0;
    // One past the farthest offset from FFirst of a node entered in the flat table
    // because the array did not reach it.
    uint64_t FBeyondArray = 0;
    std::vector<const THtmlNode*> FNodes;
    std::vector<TValue> FValues;
    TFlatKeyTable<TValue> FTable;
};

}
