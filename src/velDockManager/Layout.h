#pragma once

// The dock layout model: for every docking area a tree that says which panels (by id) sit
// together as tabs of one group, how groups are split side by side or stacked and in what
// shares, which areas float in windows of their own, and which panels wait on the
// auto-hide strips along the edges of the main area. It holds ids, shares and rectangles
// only; the dock manager changes it through the operations below and rebuilds its controls
// from it.
//
// Panel ids inside groups compare exactly ("a" and "A" are two panels); site ids, group ids
// and the panel ids of the auto-hide lists compare ignoring ASCII case.

#include "velDockManager/Types.h"

#include "Core/ScanWork.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velDockManager {

class TvelDockSplitNode;
class TvelDockTabNode;

class TvelDockNode {
public:
    virtual ~TvelDockNode() = default;
    TvelDockNode(const TvelDockNode&) = delete;
    TvelDockNode& operator=(const TvelDockNode&) = delete;

    // The split that holds the node, or none.
    TvelDockSplitNode* Parent() const { return FParent; }
    // The node's share of its parent's length.
    double Size() const { return FSize; }
    void SetSize(double ASize) { FSize = ASize; }
    TvelDockNode* TopNode();

    virtual TvelDockTabNode* AsTabNode() { return nullptr; }
    virtual TvelDockSplitNode* AsSplitNode() { return nullptr; }

protected:
    TvelDockNode() = default;

private:
    friend class TvelDockSplitNode;
    TvelDockSplitNode* FParent = nullptr;
    double FSize = 1.0;
};

// One tab group: an ordered list of panel ids and the active one.
class TvelDockTabNode final : public TvelDockNode {
public:
    explicit TvelDockTabNode(std::string AId);

    const std::string& Id() const { return FId; }
    int Count() const { return static_cast<int>(FPanels.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. Count-1.
    const std::string& GetPanel(int AIndex) const;
    std::vector<std::string> PanelsArray() const { return FPanels; }

    int ActiveIndex() const { return FActiveIndex; }
    // Clamped into 0 .. Count-1; -1 in an empty group.
    void SetActiveIndex(int AIndex);
    // The id at ActiveIndex, or "" when there is none.
    std::string ActivePanel() const;

    int IndexOf(std::string_view APanelId) const;
    bool Contains(std::string_view APanelId) const { return IndexOf(APanelId) >= 0; }
    // Nothing when the id is already here; an index outside 0 .. Count appends. The panel
    // that was active stays active (the first one inserted becomes active).
    void Insert(int AIndex, const std::string& APanelId);
    // Appends an id that the caller knows is not here yet (the layout reader, which tracks
    // every id it met), without the look-up of Insert.
    void AppendDistinct(std::string APanelId);
    // Keeps the panels for which AKeep answers true, in order, in one pass; the active
    // panel moves as a series of Remove calls would move it.
    template <typename F> void RetainIf(F&& AKeep);
    // Nothing when absent; removing the active panel activates the one that moves into its
    // place, or the new last one.
    void Remove(std::string_view APanelId);
    // Nothing unless ACurIndex is inside the list; ANewIndex is clamped; the active id stays
    // active.
    void Move(int ACurIndex, int ANewIndex);
    bool Activate(std::string_view APanelId);

    TvelDockTabNode* AsTabNode() override { return this; }

private:
    friend class TvelDockLayout;
    std::string FId;
    std::vector<std::string> FPanels;
    int FActiveIndex = -1;
};

// Children side by side (horizontal) or stacked (vertical); owns its children.
class TvelDockSplitNode final : public TvelDockNode {
public:
    explicit TvelDockSplitNode(TvelDockOrientation AOrientation);
    ~TvelDockSplitNode() override;

    TvelDockOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TvelDockOrientation AOrientation) { FOrientation = AOrientation; }
    int Count() const { return static_cast<int>(FChildren.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. Count-1.
    TvelDockNode* GetChild(int AIndex) const;
    int IndexOf(const TvelDockNode* ANode) const;

    // Appends; makes the split the node's parent.
    void Add(std::unique_ptr<TvelDockNode> ANode);
    // Inserts at AIndex (outside 0 .. Count: appends). A node that already hangs in a split
    // is refused with EInvalidOperation and stays where it is.
    void Insert(int AIndex, std::unique_ptr<TvelDockNode> ANode);
    // Takes the child out without freeing it; none when it is no child.
    std::unique_ptr<TvelDockNode> Extract(TvelDockNode* ANode);
    std::vector<std::unique_ptr<TvelDockNode>> ExtractAll();
    // Shares that are NaN, infinite or <= 0 become 1/n; then all are divided by their sum
    // (NormalizedDockShares).
    void NormalizeSizes();

    TvelDockSplitNode* AsSplitNode() override { return this; }

private:
    TvelDockOrientation FOrientation;
    std::vector<std::unique_ptr<TvelDockNode>> FChildren;
};

// One docking area: the main area or a floating one.
class TvelDockSite {
public:
    TvelDockSite(std::string AId, bool AFloating);
    ~TvelDockSite();
    TvelDockSite(const TvelDockSite&) = delete;
    TvelDockSite& operator=(const TvelDockSite&) = delete;

    const std::string& Id() const { return FId; }
    bool Floating() const { return FFloating; }
    // A floating site shown as an inner window inside the main area.
    bool Inner() const { return FInner; }
    void SetInner(bool AInner) { FInner = AInner; }
    TvelDockNode* Root() const { return FRoot.get(); }
    void SetRoot(std::unique_ptr<TvelDockNode> ARoot);
    std::unique_ptr<TvelDockNode> TakeRoot();
    // A floating site's window rectangle: screen coordinates for a window of its own, the
    // coordinates of the main area's host for an inner one.
    const QRectF& Bounds() const { return FBounds; }
    void SetBounds(const QRectF& ABounds) { FBounds = ABounds; }

    bool ContainsNode(TvelDockNode* ANode) const;
    // Every group of the tree, depth first, children in order.
    void CollectTabNodes(std::vector<TvelDockTabNode*>& AList) const;
    TvelDockTabNode* FirstTabNode() const;
    std::vector<std::string> PanelIds() const;
    int PanelCount() const;

private:
    friend class TvelDockLayout;
    std::string FId;
    bool FFloating;
    bool FInner = false;
    std::unique_ptr<TvelDockNode> FRoot;
    QRectF FBounds{QPointF(100, 100), QPointF(500, 400)};
};

struct TvelDockAutoHideItem {
    std::string PanelId;
    float Size = 0;       // width or height of the panel's flyout in pixels
    std::string GroupKey; // id of the group the panel was hidden from
};

struct TvelDockAutoHideRestore {
    TvelDockPosition Side = dkLeft;
    float Size = 0;
    std::vector<std::string> PanelIds;
};

// The result of hit-testing a panel drag.
struct TvelDockDropTarget {
    bool Valid = false;
    bool Float = false;
    std::string SiteId;
    std::string GroupId; // empty for a drop on an edge of a site
    TvelDockPosition Position = dkCenter;
    int Index = -1; // tab position for a drop onto a tab strip
    QPointF ScreenPos;
};

class TvelDockLayout {
public:
    TvelDockLayout();
    ~TvelDockLayout();
    TvelDockLayout(const TvelDockLayout&) = delete;
    TvelDockLayout& operator=(const TvelDockLayout&) = delete;

    // Fired with the layout after every operation that changed it, outside update brackets.
    std::function<void(TvelDockLayout*)> OnChange;

    TvelDockSite& Main() { return FMain; }
    const TvelDockSite& Main() const { return FMain; }
    int FloatingCount() const { return static_cast<int>(FFloating.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. FloatingCount-1.
    TvelDockSite* GetFloatingSite(int AIndex) const;
    const std::string& ActiveGroupId() const { return FActiveGroupId; }
    void SetActiveGroupId(std::string AId) { FActiveGroupId = std::move(AId); }

    void BeginUpdate();
    void EndUpdate();
    void Clear();

    TvelDockSite* SiteOf(TvelDockNode* ANode);
    TvelDockSite* FindSite(std::string_view ASiteId);
    TvelDockTabNode* FindTabNode(std::string_view APanelId) const;
    TvelDockTabNode* FindTabNodeById(std::string_view AGroupId) const;
    bool ContainsPanel(std::string_view APanelId) const { return FindTabNode(APanelId) != nullptr; }
    std::vector<std::string> PanelIds() const;
    void CollectTabNodes(std::vector<TvelDockTabNode*>& AList) const;

    // Docks the panel at APosition of the target group, or of the site (the main site when
    // none) when there is no target; dkCenter docks as a tab at AIndex. AFraction <= 0 takes
    // 0.5 beside a group and 0.25 at a site's edge. Returns the group now holding the panel.
    TvelDockTabNode* DockPanel(const std::string& APanelId, TvelDockPosition APosition,
        TvelDockTabNode* ATarget, TvelDockSite* ASite, int AIndex, double AFraction);
    TvelDockSite* FloatPanel(const std::string& APanelId, const QRectF& ABounds, bool AInner);
    bool RemovePanel(std::string_view APanelId);
    bool ActivatePanel(std::string_view APanelId);
    // Drops every panel id (in groups and on auto-hide lists) not among AKnownPanels.
    void RetainPanels(const std::vector<std::string>& AKnownPanels);
    void Normalize();

    bool IsAutoHidden(std::string_view APanelId) const;
    bool IsAutoHidden(std::string_view APanelId, TvelDockPosition& ASide) const;
    int AutoHideCount(TvelDockPosition ASide) const;
    TvelDockAutoHideItem AutoHideItem(TvelDockPosition ASide, int AIndex) const;
    void AutoHideGroup(TvelDockTabNode* AGroup, TvelDockPosition ASide, float ASize);
    bool TakeAutoHideGroup(std::string_view APanelId, TvelDockAutoHideRestore& ARestore);
    void SetAutoHideSize(std::string_view APanelId, float ASize);
    bool RemoveAutoHide(std::string_view APanelId);

    // The JSON form "velDockManager.Layout", version 3 (LayoutJson.cpp).
    nlohmann::ordered_json SaveToJSON() const;
    // Replaces the whole layout by the one described, or raises EvelDockLayoutError and
    // leaves the layout as it was. A null AObj is refused.
    void LoadFromJSON(const nlohmann::json* AObj);
    // Indented with two spaces, or compact with every character outside 32..127 escaped.
    std::string SaveToString(bool AIndent) const;
    void LoadFromString(std::string_view AText);

private:
    void Changed();
    std::string NewGroupId();
    std::string NewFloatId();
    void InsertBeside(TvelDockNode* AAnchor, std::unique_ptr<TvelDockNode> ANode,
        TvelDockPosition APosition, double AFraction);
    std::unique_ptr<TvelDockNode> ReplaceNode(TvelDockNode* ANode, std::unique_ptr<TvelDockNode> AReplacement);
    void RemoveFromGroupQuietly(TvelDockTabNode* AGroup, std::string_view APanelId);
    // The first item of the panel on the edge lists, scanning left, top, right, bottom.
    bool FindAutoHide(std::string_view APanelId, TvelDockPosition& ASide, size_t& AIndex) const;

    TvelDockSite FMain{"main", false};
    std::vector<std::unique_ptr<TvelDockSite>> FFloating;
    std::string FActiveGroupId;
    std::array<std::vector<TvelDockAutoHideItem>, 6> FAutoHide;
    int64_t FGroupCounter = 1;
    int64_t FFloatCounter = 1;
    int FUpdateCount = 0;
};

// The shares of a split's children as normalising leaves them: NaN, infinite or <= 0
// become 1/n, then all are divided by their sum, unless they already sum to 1 within the
// rounding of the saved form (six decimals each): shares read back from a saved layout
// stay exactly as written.
std::vector<double> NormalizedDockShares(std::vector<double> AShares);

template <typename F> void TvelDockTabNode::RetainIf(F&& AKeep)
{
    size_t kept = 0;
    size_t keptBeforeActive = 0;
    Velmora::Core::CountScanWork(FPanels.size());
    for (size_t i = 0; i < FPanels.size(); ++i) {
        if (!AKeep(std::as_const(FPanels[i])))
            continue;
        if (static_cast<int>(i) < FActiveIndex)
            ++keptBeforeActive;
        if (kept != i)
            FPanels[kept] = std::move(FPanels[i]);
        ++kept;
    }
    FPanels.resize(kept);
    SetActiveIndex(FActiveIndex < 0 ? -1 : static_cast<int>(keptBeforeActive));
}

// Counts up ACounter past an id of the form APrefix + integer (used after loading).
void AdvanceIdCounter(std::string_view AId, std::string_view APrefix, int64_t& ACounter);

}
