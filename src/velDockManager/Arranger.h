#pragma once

// The arranger turns one site's tree into pixel rectangles (one per group, one per splitter
// between two children of a split, one per node), honouring a minimum size per group and a
// fixed splitter thickness; and it turns a splitter drag back into new shares.

#include "velDockManager/Layout.h"

#include <QtCore/QSizeF>

#include <functional>
#include <unordered_map>
#include <vector>

namespace velDockManager {

using TvelDockMinSizeFunc = std::function<QSizeF(TvelDockTabNode*)>;

struct TvelDockArrangedGroup {
    TvelDockTabNode* Node = nullptr;
    QRectF Rect;
};

struct TvelDockArrangedSplitter {
    TvelDockSplitNode* Split = nullptr;
    int Index = 0; // between child Index and child Index + 1
    QRectF Rect;
};

// One pass's result; refers to the nodes without owning them, valid until the tree changes.
class TvelDockArrangement {
public:
    std::vector<TvelDockArrangedGroup> Groups;
    std::vector<TvelDockArrangedSplitter> Splitters;

    void Clear();
    bool TryGetNodeRect(const TvelDockNode* ANode, QRectF& ARect) const;

private:
    friend class TvelDockArranger;
    std::unordered_map<const TvelDockNode*, QRectF> FNodeRects;
};

class TvelDockArranger {
public:
    explicit TvelDockArranger(float ASplitterSize = 3, TvelDockMinSizeFunc AMinSizeFunc = {});

    float SplitterSize() const { return FSplitterSize; }
    void SetSplitterSize(float ASize) { FSplitterSize = ASize; }
    void SetMinSizeFunc(TvelDockMinSizeFunc AFunc) { FMinSizeFunc = std::move(AFunc); }

    // A group's minimum (60 x 60 without a function); a split adds its children along its
    // axis, plus the splitters, and takes the largest across it.
    QSizeF MinSize(TvelDockNode* ANode) const;
    // One length per child along the split's axis: in a deficit every child shrinks with its
    // minimum; otherwise each gets at least its minimum and the rest goes by the shares.
    std::vector<float> ChildLengths(TvelDockSplitNode* ASplit, float ATotal) const;
    void Arrange(TvelDockNode* ARoot, const QRectF& ARect, TvelDockArrangement& AResult) const;
    // Moves the splitter after child AIndex by ADelta from the lengths the drag began with.
    void ResizeSplit(TvelDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths,
        float ADelta) const;

private:
    void ArrangeNode(TvelDockNode* ANode, const QRectF& ARect, TvelDockArrangement& AResult) const;

    float FSplitterSize;
    TvelDockMinSizeFunc FMinSizeFunc;
};

}
