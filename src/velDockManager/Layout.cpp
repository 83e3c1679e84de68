/*
 * Edits and queries the tree of splits and tab groups behind each docking area. Public operations
 * follow one pattern: find the group by id, detach the panel, insert it elsewhere, run Normalize,
 * then signal through Changed. Nodes are owned from the top down by unique_ptr and know their
 * parent by a raw pointer, so a subtree moves by extraction and insertion and its groups keep
 * their addresses. Normalize frees emptied groups, collapsed splits and floating areas without a
 * tree; a raw pointer to one of these must not be used after it.
 */
#include "velDockManager/Layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velDockManager {

using Velmora::Core::EArgumentOutOfRangeException;
using Velmora::Core::EInvalidOperation;

namespace {

// The upper bound in the message is ACount - 1, so index 5 in a list of three reports 0..2, and an
// empty list reports 0..-1.
[[noreturn]] void RaiseIndex(int AIndex, int ACount)
{
    throw EArgumentOutOfRangeException(Velmora::Core::FormatMessage(
        "Index %s außerhalb des Bereichs (0..%s).", {std::to_string(AIndex), std::to_string(ACount - 1)}));
}

std::unique_ptr<TvelDockNode> NormalizeNode(std::unique_ptr<TvelDockNode> ANode);

// Dissolves a split into an outer one of the same orientation. The children divide the share the
// inner split had, so the siblings already in ATarget keep their proportions: an inner split of
// 0.5 with children 0.25 and 0.75 yields 0.125 and 0.375. AInner is freed on return, after its
// children have moved out.
void AppendFlattened(TvelDockSplitNode& ATarget, std::unique_ptr<TvelDockNode> AInner)
{
    TvelDockSplitNode* inner = AInner->AsSplitNode();
    auto children = inner->ExtractAll();
    Velmora::Core::CountScanWork(children.size());
    double sum = 0;
    for (auto& child : children)
        sum += std::max(child->Size(), 0.0);
    // Read before the children are rescaled; it is the inner split's share of the outer one,
    // whereas the children's sizes are still shares of the inner split.
    const double share = inner->Size();
    for (auto& child : children) {
        if (sum > 0)
            child->SetSize(share * std::max(child->Size(), 0.0) / sum);
        else
            child->SetSize(share / static_cast<double>(children.size()));
        ATarget.Add(std::move(child));
    }
}

// Works bottom-up and returns what should stand in the node's place: nothing for an empty group or
// split, the only child for a split with one child, otherwise the same node. Groups that survive
// are moved and never recreated, so pointers to them stay valid.
std::unique_ptr<TvelDockNode> NormalizeNode(std::unique_ptr<TvelDockNode> ANode)
{
    if (!ANode)
        return nullptr;
    Velmora::Core::CountScanWork(1);
    if (TvelDockTabNode* group = ANode->AsTabNode())
        return group->Count() == 0 ? nullptr : std::move(ANode);
    TvelDockSplitNode* split = ANode->AsSplitNode();
    // All children are taken out first, which clears their parent; Insert would otherwise refuse
    // to take them back. Those that survive are added again in their old order.
    for (auto& child : split->ExtractAll()) {
        auto normal = NormalizeNode(std::move(child));
        if (!normal)
            continue;
        // Tested on the normalised child, because a collapse can bring up a split of the same
        // orientation: in a horizontal split, a vertical one whose only child is horizontal is
        // first replaced by that child and then dissolved here.
        TvelDockSplitNode* innerSplit = normal->AsSplitNode();
        if (innerSplit && innerSplit->Orientation() == split->Orientation())
            AppendFlattened(*split, std::move(normal));
        else
            split->Add(std::move(normal));
    }
    if (split->Count() == 0)
        return nullptr;
    if (split->Count() == 1) {
        auto only = split->ExtractAll();
        // The remaining child takes over the share of the split it replaces, so the neighbours one
        // level up keep their proportions.
        only[0]->SetSize(split->Size());
        return std::move(only[0]);
    }
    split->NormalizeSizes();
    return ANode;
}

// The tree leaves the site while it is rebuilt and may come back as a different root node or as
// none. A root has no siblings, so its size is reset to 1 whatever share it had inside a split
// that collapsed.
void NormalizeSite(TvelDockSite& ASite)
{
    auto root = NormalizeNode(ASite.TakeRoot());
    if (root)
        root->SetSize(1.0);
    ASite.SetRoot(std::move(root));
}

void CollectFrom(TvelDockNode* ANode, std::vector<TvelDockTabNode*>& AList)
{
    if (!ANode)
        return;
    Velmora::Core::CountScanWork(1);
    if (TvelDockTabNode* group = ANode->AsTabNode()) {
        AList.push_back(group);
        return;
    }
    TvelDockSplitNode* split = ANode->AsSplitNode();
    for (int i = 0; i < split->Count(); ++i)
        CollectFrom(split->GetChild(i), AList);
}

}

// --- nodes -------------------------------------------------------------------------------

TvelDockNode* TvelDockNode::TopNode()
{
    // A node without a parent is its own top, whether it is a site's root or detached; SiteOf and
    // ContainsNode tell these apart by comparing with the roots.
    TvelDockNode* node = this;
    while (node->FParent)
        node = node->FParent;
    return node;
}

TvelDockTabNode::TvelDockTabNode(std::string AId)
    : FId(std::move(AId))
{
}

const std::string& TvelDockTabNode::GetPanel(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseIndex(AIndex, Count());
    return FPanels[static_cast<size_t>(AIndex)];
}

void TvelDockTabNode::SetActiveIndex(int AIndex)
{
    // Remove relies on this clamp: after the last tab is gone, an index equal to the new count
    // falls back by one.
    FActiveIndex = FPanels.empty() ? -1 : std::clamp(AIndex, 0, Count() - 1);
}

std::string TvelDockTabNode::ActivePanel() const
{
    if (FActiveIndex < 0 || FActiveIndex >= Count())
        return {};
    return FPanels[static_cast<size_t>(FActiveIndex)];
}

int TvelDockTabNode::IndexOf(std::string_view APanelId) const
{
    for (size_t i = 0; i < FPanels.size(); ++i)
        if (FPanels[i] == APanelId) {
            Velmora::Core::CountScanWork(i + 1);
            return static_cast<int>(i);
        }
    Velmora::Core::CountScanWork(FPanels.size());
    return -1;
}

// The index is shifted so that the same panel stays active: with two panels and index 1 active,
// inserting at 0 moves the active index to 2. Inserting exactly at the active index shifts it as
// well.
void TvelDockTabNode::Insert(int AIndex, const std::string& APanelId)
{
    if (Contains(APanelId))
        return;
    if (AIndex < 0 || AIndex > Count())
        AIndex = Count();
    FPanels.insert(FPanels.begin() + AIndex, APanelId);
    if (FActiveIndex == -1)
        FActiveIndex = AIndex;
    else if (FActiveIndex >= AIndex)
        ++FActiveIndex;
}

void TvelDockTabNode::AppendDistinct(std::string APanelId)
{
    FPanels.push_back(std::move(APanelId));
    if (FActiveIndex == -1)
        FActiveIndex = Count() - 1;
}

void TvelDockTabNode::Remove(std::string_view APanelId)
{
    const int index = IndexOf(APanelId);
    if (index < 0)
        return;
    FPanels.erase(FPanels.begin() + index);
    // Only a removal in front of the active tab shifts it. With a, b, c and c active, removing a
    // lowers the index from 2 to 1, still c; removing c leaves 2, which the clamp turns into 1, so
    // b becomes active.
    if (index < FActiveIndex)
        --FActiveIndex;
    SetActiveIndex(FActiveIndex);
}

// ANewIndex is the position in the finished list: moving index 0 to 2 in a, b, c, d gives b, c, a,
// d.
void TvelDockTabNode::Move(int ACurIndex, int ANewIndex)
{
    if (ACurIndex < 0 || ACurIndex >= Count())
        return;
    ANewIndex = std::clamp(ANewIndex, 0, Count() - 1);
    if (ANewIndex == ACurIndex)
        return;
    // The active panel is remembered by id before the list is touched, since its index may change
    // by the move; it is looked up again afterwards.
    const std::string active = ActivePanel();
    std::string id = std::move(FPanels[static_cast<size_t>(ACurIndex)]);
    FPanels.erase(FPanels.begin() + ACurIndex);
    FPanels.insert(FPanels.begin() + ANewIndex, std::move(id));
    if (!active.empty())
        FActiveIndex = IndexOf(active);
}

bool TvelDockTabNode::Activate(std::string_view APanelId)
{
    const int index = IndexOf(APanelId);
    if (index < 0)
        return false;
    FActiveIndex = index;
    return true;
}

TvelDockSplitNode::TvelDockSplitNode(TvelDockOrientation AOrientation)
    : FOrientation(AOrientation)
{
}

TvelDockSplitNode::~TvelDockSplitNode() = default;

TvelDockNode* TvelDockSplitNode::GetChild(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RaiseIndex(AIndex, Count());
    return FChildren[static_cast<size_t>(AIndex)].get();
}

int TvelDockSplitNode::IndexOf(const TvelDockNode* ANode) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == ANode) {
            Velmora::Core::CountScanWork(i + 1);
            return static_cast<int>(i);
        }
    Velmora::Core::CountScanWork(FChildren.size());
    return -1;
}

void TvelDockSplitNode::Add(std::unique_ptr<TvelDockNode> ANode)
{
    Insert(Count(), std::move(ANode));
}

void TvelDockSplitNode::Insert(int AIndex, std::unique_ptr<TvelDockNode> ANode)
{
    if (!ANode)
        return;
    // A set parent means another split's unique_ptr still owns this node. Letting ANode go out of
    // scope would free it a second time, hence the release before the exception.
    if (ANode->FParent) {
        // The node belongs to the split that holds it: hand it back untouched.
        (void)ANode.release();
        throw EInvalidOperation("Knoten hängt bereits in einem Splitter.");
    }
    if (AIndex < 0 || AIndex > Count())
        AIndex = Count();
    // The back pointer is what TopNode, SiteOf and InsertBeside navigate by; it must match the
    // owning split at all times, so insertion sets it and both extraction methods clear it.
    ANode->FParent = this;
    FChildren.insert(FChildren.begin() + AIndex, std::move(ANode));
}

// The later children move up by one, so a caller that wants to put something in the same place
// must ask for the index first, as ReplaceNode does.
std::unique_ptr<TvelDockNode> TvelDockSplitNode::Extract(TvelDockNode* ANode)
{
    const int index = IndexOf(ANode);
    if (index < 0)
        return nullptr;
    auto node = std::move(FChildren[static_cast<size_t>(index)]);
    FChildren.erase(FChildren.begin() + index);
    node->FParent = nullptr;
    return node;
}

std::vector<std::unique_ptr<TvelDockNode>> TvelDockSplitNode::ExtractAll()
{
    auto children = std::move(FChildren);
    // A moved-from vector has no guaranteed content; clearing it makes the split reliably empty,
    // so children can be added again at once.
    FChildren.clear();
    for (auto& child : children)
        child->FParent = nullptr;
    return children;
}

std::vector<double> NormalizedDockShares(std::vector<double> AShares)
{
    if (AShares.empty())
        return AShares;
    Velmora::Core::CountScanWork(AShares.size());
    const double even = 1.0 / static_cast<double>(AShares.size());
    double sum = 0;
    for (double& share : AShares) {
        // Invalid shares are replaced before summing, so a single NaN cannot spoil the others.
        // Shares 0, 0.5 and 0.5 become 1/3, 0.5 and 0.5 with sum 4/3, and after the division 0.25,
        // 0.375 and 0.375.
        if (!std::isfinite(share) || share <= 0)
            share = even;
        sum += share;
    }
    // Six-decimal shares that summed to 1 before rounding are off by at most half a unit of
    // the sixth decimal each.
    const double slack = 0.5e-6 * static_cast<double>(AShares.size()) + 1e-12;
    // Three shares of 0.333333 sum to 0.999999; the difference of 0.000001 lies within the slack
    // of about 0.0000015, so they are returned without division. Otherwise each load and save
    // could alter the digits.
    if (std::abs(sum - 1.0) <= slack)
        return AShares;
    for (double& share : AShares)
        share /= sum;
    return AShares;
}

void TvelDockSplitNode::NormalizeSizes()
{
    std::vector<double> shares;
    shares.reserve(FChildren.size());
    for (auto& child : FChildren)
        shares.push_back(child->Size());
    shares = NormalizedDockShares(std::move(shares));
    for (size_t i = 0; i < FChildren.size(); ++i)
        FChildren[i]->SetSize(shares[i]);
}

// --- sites -------------------------------------------------------------------------------

TvelDockSite::TvelDockSite(std::string AId, bool AFloating)
    : FId(std::move(AId))
    , FFloating(AFloating)
{
}

TvelDockSite::~TvelDockSite() = default;

// Frees the previous tree, including its groups, unless TakeRoot has removed it beforehand.
void TvelDockSite::SetRoot(std::unique_ptr<TvelDockNode> ARoot)
{
    FRoot = std::move(ARoot);
}

// Leaves the site without a root until SetRoot is called; meanwhile SiteOf finds no site for nodes
// of this tree.
std::unique_ptr<TvelDockNode> TvelDockSite::TakeRoot()
{
    return std::move(FRoot);
}

// Compares only the top of the node's parent chain with the root, so no tree search is needed. A
// null node or an empty site answers false.
bool TvelDockSite::ContainsNode(TvelDockNode* ANode) const
{
    return ANode && FRoot && ANode->TopNode() == FRoot.get();
}

void TvelDockSite::CollectTabNodes(std::vector<TvelDockTabNode*>& AList) const
{
    CollectFrom(FRoot.get(), AList);
}

TvelDockTabNode* TvelDockSite::FirstTabNode() const
{
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    return groups.empty() ? nullptr : groups.front();
}

std::vector<std::string> TvelDockSite::PanelIds() const
{
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    std::vector<std::string> ids;
    for (TvelDockTabNode* group : groups)
        for (int i = 0; i < group->Count(); ++i)
            ids.push_back(group->GetPanel(i));
    return ids;
}

int TvelDockSite::PanelCount() const
{
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    int count = 0;
    for (TvelDockTabNode* group : groups)
        count += group->Count();
    return count;
}

// --- layout ------------------------------------------------------------------------------

TvelDockLayout::TvelDockLayout() = default;
TvelDockLayout::~TvelDockLayout() = default;

TvelDockSite* TvelDockLayout::GetFloatingSite(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FloatingCount())
        RaiseIndex(AIndex, FloatingCount());
    return FFloating[static_cast<size_t>(AIndex)].get();
}

// A change inside an update bracket is dropped here and not recorded; EndUpdate makes up for it
// with one signal.
void TvelDockLayout::Changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

void TvelDockLayout::BeginUpdate()
{
    ++FUpdateCount;
}

// A call without a matching BeginUpdate is ignored, so the counter cannot become negative. Closing
// the outermost bracket signals even when nothing was changed inside it.
void TvelDockLayout::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

// Both id counters restart at 1, so ids handed out earlier can appear again for different groups
// and sites. The main site object itself, the handler and an open update bracket remain.
void TvelDockLayout::Clear()
{
    FMain.SetRoot(nullptr);
    FFloating.clear();
    for (auto& list : FAutoHide)
        list.clear();
    FActiveGroupId.clear();
    FGroupCounter = 1;
    FFloatCounter = 1;
    Changed();
}

// Returns null for a node that hangs in no site, such as a group that has been created but not yet
// inserted.
TvelDockSite* TvelDockLayout::SiteOf(TvelDockNode* ANode)
{
    if (!ANode)
        return nullptr;
    TvelDockNode* top = ANode->TopNode();
    if (FMain.Root() == top)
        return &FMain;
    Velmora::Core::CountScanWork(FFloating.size());
    for (auto& site : FFloating)
        if (site->Root() == top)
            return site.get();
    return nullptr;
}

TvelDockSite* TvelDockLayout::FindSite(std::string_view ASiteId)
{
    if (SameDockId(FMain.Id(), ASiteId))
        return &FMain;
    Velmora::Core::CountScanWork(FFloating.size());
    for (auto& site : FFloating)
        if (SameDockId(site->Id(), ASiteId))
            return site.get();
    return nullptr;
}

void TvelDockLayout::CollectTabNodes(std::vector<TvelDockTabNode*>& AList) const
{
    FMain.CollectTabNodes(AList);
    for (auto& site : FFloating)
        site->CollectTabNodes(AList);
}

TvelDockTabNode* TvelDockLayout::FindTabNode(std::string_view APanelId) const
{
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    for (TvelDockTabNode* group : groups)
        if (group->Contains(APanelId))
            return group;
    return nullptr;
}

TvelDockTabNode* TvelDockLayout::FindTabNodeById(std::string_view AGroupId) const
{
    // An empty id means "no group", the state Normalize leaves in FActiveGroupId when the active
    // group has disappeared.
    if (AGroupId.empty())
        return nullptr;
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    Velmora::Core::CountScanWork(groups.size());
    for (TvelDockTabNode* group : groups)
        if (SameDockId(group->Id(), AGroupId))
            return group;
    return nullptr;
}

std::vector<std::string> TvelDockLayout::PanelIds() const
{
    auto ids = FMain.PanelIds();
    for (auto& site : FFloating) {
        auto more = site->PanelIds();
        ids.insert(ids.end(), more.begin(), more.end());
    }
    return ids;
}

// The search covers only groups already in a tree. A group still being built is kept distinct by
// the counter, which moves on with each attempt.
std::string TvelDockLayout::NewGroupId()
{
    std::string id;
    do
        id = "g" + std::to_string(FGroupCounter++);
    while (FindTabNodeById(id));
    return id;
}

std::string TvelDockLayout::NewFloatId()
{
    std::string id;
    do
        id = "f" + std::to_string(FFloatCounter++);
    while (FindSite(id));
    return id;
}

// Keeps new ids clear of loaded ones: "g7" raises a counter of 1 to 8, while "g-3" yields -2 and
// leaves it alone. The prefix must match in case; an id such as "G7" advances nothing, but the
// loop in NewGroupId still steps over it.
void AdvanceIdCounter(std::string_view AId, std::string_view APrefix, int64_t& ACounter)
{
    if (AId.size() <= APrefix.size() || AId.substr(0, APrefix.size()) != APrefix)
        return;
    std::string_view rest = AId.substr(APrefix.size());
    bool negative = false;
    if (rest.front() == '-' || rest.front() == '+') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // A number beyond 32 bits is no integer to the conversion and advances nothing.
    if (rest.empty() || rest.size() > 10)
        return;
    int64_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return;
        n = n * 10 + (c - '0');
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX || n < INT32_MIN)
        return;
    ACounter = std::max(ACounter, n + 1);
}

// Swaps AReplacement into the exact place of ANode and hands ANode back without a parent, ready
// for insertion elsewhere. Sizes are not touched; the caller gives the replacement the share of
// the old node.
std::unique_ptr<TvelDockNode> TvelDockLayout::ReplaceNode(
    TvelDockNode* ANode, std::unique_ptr<TvelDockNode> AReplacement)
{
    if (TvelDockSplitNode* parent = ANode->Parent()) {
        const int index = parent->IndexOf(ANode);
        auto node = parent->Extract(ANode);
        parent->Insert(index, std::move(AReplacement));
        return node;
    }
    TvelDockSite* site = SiteOf(ANode);
    if (!site || site->Root() != ANode)
        throw EvelDockError("Knoten gehört zu keiner Dockfläche.");
    auto node = site->TakeRoot();
    site->SetRoot(std::move(AReplacement));
    return node;
}

// Makes room for ANode out of the anchor's share alone. When the anchor already lies in a split of
// the needed orientation, the node joins that split; otherwise a new split takes the anchor's
// place and holds both.
void TvelDockLayout::InsertBeside(TvelDockNode* AAnchor, std::unique_ptr<TvelDockNode> ANode,
    TvelDockPosition APosition, double AFraction)
{
    const double f = std::clamp(AFraction, 0.05, 0.95);
    const TvelDockOrientation orientation = IsVerticalDockPosition(APosition) ? doVertical : doHorizontal;
    const bool before = IsLeadingDockPosition(APosition);
    TvelDockSplitNode* parent = AAnchor->Parent();
    if (parent && parent->Orientation() == orientation) {
        // The two new sizes add up to the anchor's old one: an anchor of 0.5 with f = 0.25 leaves
        // 0.125 for the new node and 0.375 for itself, and the siblings are unaffected.
        ANode->SetSize(AAnchor->Size() * f);
        AAnchor->SetSize(AAnchor->Size() - ANode->Size());
        const int index = parent->IndexOf(AAnchor);
        parent->Insert(before ? index : index + 1, std::move(ANode));
        return;
    }
    auto split = std::make_unique<TvelDockSplitNode>(orientation);
    split->SetSize(AAnchor->Size());
    // ReplaceNode takes the ownership of the split, so the raw pointer must be fetched before the
    // move.
    TvelDockSplitNode* newSplit = split.get();
    // The anchor has to leave its old place before it can be added to the new split, which refuses
    // nodes that still have a parent.
    auto anchor = ReplaceNode(AAnchor, std::move(split));
    anchor->SetSize(1 - f);
    ANode->SetSize(f);
    if (before) {
        newSplit->Add(std::move(ANode));
        newSplit->Add(std::move(anchor));
    } else {
        newSplit->Add(std::move(anchor));
        newSplit->Add(std::move(ANode));
    }
}

void TvelDockLayout::RemoveFromGroupQuietly(TvelDockTabNode* AGroup, std::string_view APanelId)
{
    // One change is signalled at the end of the operation that moves the panel.
    BeginUpdate();
    AGroup->Remove(APanelId);
    Normalize();
    // Lowers the counter directly because EndUpdate would fire OnChange at a moment when the panel
    // is in no group.
    --FUpdateCount;
}

// A panel is in one place at a time, so it is taken off the auto-hide lists and out of its old
// group before it is inserted. The group returned is also the active one, except where the panel
// already stands alone in the requested place and nothing is moved.
TvelDockTabNode* TvelDockLayout::DockPanel(const std::string& APanelId, TvelDockPosition APosition,
    TvelDockTabNode* ATarget, TvelDockSite* ASite, int AIndex, double AFraction)
{
    CheckDockId(APanelId);
    if (APosition == dkFloat)
        throw EvelDockError("dkFloat bitte über FloatPanel ausführen.");
    RemoveAutoHide(APanelId);

    TvelDockSite* site;
    if (ATarget) {
        site = SiteOf(ATarget);
        if (!site)
            throw EvelDockError("Die Zielgruppe gehört nicht zu diesem Layout.");
    } else {
        site = ASite ? ASite : &FMain;
    }
    // Docking in the centre of a site without naming a group means joining its first group; the
    // target stays null only if the site has none.
    if (APosition == dkCenter && !ATarget)
        ATarget = site->FirstTabNode();

    if (TvelDockTabNode* current = FindTabNode(APanelId)) {
        // Within the same group this is only a reordering. Taking the panel out could empty the
        // group and free the very target. A negative AIndex keeps the position.
        if (current == ATarget && APosition == dkCenter) {
            if (AIndex >= 0)
                current->Move(current->IndexOf(APanelId), std::min(AIndex, current->Count() - 1));
            current->Activate(APanelId);
            FActiveGroupId = current->Id();
            Changed();
            return current;
        }
        // Splitting a group beside itself when this is its only panel would give the same picture,
        // and the removal would free the target used as anchor.
        if (current == ATarget && current->Count() == 1)
            return current;
        // The panel is alone in this site, so docking at its edge changes nothing. Going on would
        // empty the site, and Normalize would free a floating one that is still needed below.
        if (!ATarget && SiteOf(current) == site && site->PanelCount() == 1)
            return current;
        RemoveFromGroupQuietly(current, APanelId);
    }

    TvelDockTabNode* holder;
    if (APosition != dkCenter) {
        if (AFraction <= 0)
            AFraction = ATarget ? 0.5 : 0.25;
        auto group = std::make_unique<TvelDockTabNode>(NewGroupId());
        group->Insert(-1, APanelId);
        holder = group.get();
        // The root is read only now, because removing the panel from its old group may have
        // collapsed the tree and changed the root.
        TvelDockNode* anchor = ATarget ? static_cast<TvelDockNode*>(ATarget) : site->Root();
        if (anchor)
            InsertBeside(anchor, std::move(group), APosition, AFraction);
        else
            site->SetRoot(std::move(group));
    } else if (ATarget) {
        // AIndex counts the tabs as they are after the panel has left its old group; -1 appends.
        ATarget->Insert(AIndex, APanelId);
        holder = ATarget;
    } else {
        auto group = std::make_unique<TvelDockTabNode>(NewGroupId());
        group->Insert(-1, APanelId);
        holder = group.get();
        if (!site->Root())
            site->SetRoot(std::move(group));
        else
            InsertBeside(site->Root(), std::move(group), dkRight, 0.5);
    }
    // Insert keeps the tab that was active before, so the docked panel has to be brought to the
    // front explicitly.
    holder->Activate(APanelId);
    FActiveGroupId = holder->Id();
    Normalize();
    Changed();
    return holder;
}

// A panel already alone in a floating site of the same kind keeps that site and its id and just
// gets new bounds. In other cases, including a switch between inner and separate window, a new
// site with a new id is made.
TvelDockSite* TvelDockLayout::FloatPanel(const std::string& APanelId, const QRectF& ABounds, bool AInner)
{
    CheckDockId(APanelId);
    RemoveAutoHide(APanelId);
    if (TvelDockTabNode* current = FindTabNode(APanelId)) {
        TvelDockSite* site = SiteOf(current);
        if (site && site->Floating() && site->Inner() == AInner && site->PanelCount() == 1) {
            site->SetBounds(ABounds);
            Changed();
            return site;
        }
        RemoveFromGroupQuietly(current, APanelId);
    }
    auto site = std::make_unique<TvelDockSite>(NewFloatId(), true);
    site->SetInner(AInner);
    site->SetBounds(ABounds);
    auto group = std::make_unique<TvelDockTabNode>(NewGroupId());
    group->Insert(-1, APanelId);
    FActiveGroupId = group->Id();
    site->SetRoot(std::move(group));
    FFloating.push_back(std::move(site));
    Changed();
    // The vector holds pointers to the sites, so this address stays valid when further sites are
    // added.
    return FFloating.back().get();
}

// Looks in the groups first and on the auto-hide lists only if no group has the panel. An unknown
// id returns false without a signal.
bool TvelDockLayout::RemovePanel(std::string_view APanelId)
{
    if (TvelDockTabNode* group = FindTabNode(APanelId)) {
        group->Remove(APanelId);
        Normalize();
        Changed();
        return true;
    }
    const bool removed = RemoveAutoHide(APanelId);
    if (removed)
        Changed();
    return removed;
}

// Sets the group's active tab and the active group but does not fire OnChange.
bool TvelDockLayout::ActivatePanel(std::string_view APanelId)
{
    TvelDockTabNode* group = FindTabNode(APanelId);
    if (!group)
        return false;
    group->Activate(APanelId);
    FActiveGroupId = group->Id();
    return true;
}

void TvelDockLayout::RetainPanels(const std::vector<std::string>& AKnownPanels)
{
    const std::unordered_set<std::string> known(AKnownPanels.begin(), AKnownPanels.end());
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    // Groups may become empty here but stay in their trees until Normalize runs after the loop, so
    // the collected pointers remain valid throughout.
    for (TvelDockTabNode* group : groups)
        group->RetainIf([&](const std::string& APanelId) { return known.count(APanelId) != 0; });
    for (auto& list : FAutoHide)
        std::erase_if(list, [&](const TvelDockAutoHideItem& AItem) { return !known.count(AItem.PanelId); });
    Normalize();
    Changed();
}

void TvelDockLayout::Normalize()
{
    NormalizeSite(FMain);
    for (auto& site : FFloating)
        NormalizeSite(*site);
    // Floating sites exist only as long as they have content; the main site stays even when empty.
    std::erase_if(FFloating, [](const std::unique_ptr<TvelDockSite>& ASite) { return !ASite->Root(); });
    if (!FindTabNodeById(FActiveGroupId))
        FActiveGroupId.clear();
}

// --- auto-hide ---------------------------------------------------------------------------

bool TvelDockLayout::FindAutoHide(std::string_view APanelId, TvelDockPosition& ASide, size_t& AIndex) const
{
    for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom}) {
        const auto& list = FAutoHide[side];
        for (size_t i = 0; i < list.size(); ++i)
            if (SameDockId(list[i].PanelId, APanelId)) {
                ASide = side;
                AIndex = i;
                return true;
            }
    }
    // With no match the side is still set to dkLeft, but AIndex is left unset; callers may read it
    // only after a true result.
    ASide = dkLeft;
    return false;
}

bool TvelDockLayout::IsAutoHidden(std::string_view APanelId) const
{
    TvelDockPosition side;
    return IsAutoHidden(APanelId, side);
}

bool TvelDockLayout::IsAutoHidden(std::string_view APanelId, TvelDockPosition& ASide) const
{
    size_t index;
    return FindAutoHide(APanelId, ASide, index);
}

int TvelDockLayout::AutoHideCount(TvelDockPosition ASide) const
{
    return static_cast<int>(FAutoHide[ASide].size());
}

TvelDockAutoHideItem TvelDockLayout::AutoHideItem(TvelDockPosition ASide, int AIndex) const
{
    if (AIndex < 0 || AIndex >= AutoHideCount(ASide))
        RaiseIndex(AIndex, AutoHideCount(ASide));
    return FAutoHide[ASide][static_cast<size_t>(AIndex)];
}

// Moves every panel of a main-area group to one edge list, each tagged with the group's id so that
// TakeAutoHideGroup can bring them back together. Sizes below 40 are raised to 40. The emptied
// group is freed by Normalize, so AGroup is invalid afterwards.
void TvelDockLayout::AutoHideGroup(TvelDockTabNode* AGroup, TvelDockPosition ASide, float ASize)
{
    if (!AGroup || !IsEdgeDockPosition(ASide))
        throw EvelDockError("Automatisch ausblenden braucht eine Gruppe und einen Rand.");
    if (SiteOf(AGroup) != &FMain)
        throw EvelDockError("Automatisch ausblenden ist nur in der Hauptfläche möglich.");
    const std::string key = AGroup->Id();
    // PanelsArray returns a copy, which allows Remove to shorten the group's own list during the
    // loop.
    for (const std::string& panel : AGroup->PanelsArray()) {
        FAutoHide[ASide].push_back({panel, std::max(40.0f, ASize), key});
        AGroup->Remove(panel);
    }
    Normalize();
    Changed();
}

// Takes the named panel and all others on the same edge with its group key off the list, in list
// order, and reports the side and the named panel's size. Afterwards the panels are in no group
// and on no list; docking them again is up to the caller.
bool TvelDockLayout::TakeAutoHideGroup(std::string_view APanelId, TvelDockAutoHideRestore& ARestore)
{
    ARestore.PanelIds.clear();
    TvelDockPosition side;
    size_t index;
    if (!FindAutoHide(APanelId, side, index))
        return false;
    auto& list = FAutoHide[side];
    // Copied, not referenced, because erase_if below moves and destroys the items while the key is
    // still being compared.
    const std::string key = list[index].GroupKey;
    ARestore.Side = side;
    ARestore.Size = list[index].Size;
    for (const auto& item : list)
        if (item.GroupKey == key)
            ARestore.PanelIds.push_back(item.PanelId);
    std::erase_if(list, [&](const TvelDockAutoHideItem& AItem) { return AItem.GroupKey == key; });
    Changed();
    return true;
}

void TvelDockLayout::SetAutoHideSize(std::string_view APanelId, float ASize)
{
    TvelDockPosition side;
    size_t index;
    if (FindAutoHide(APanelId, side, index))
        FAutoHide[side][index].Size = std::max(40.0f, ASize);
}

// Does not signal by itself: DockPanel and FloatPanel call it as a first step, and RemovePanel
// signals according to the result.
bool TvelDockLayout::RemoveAutoHide(std::string_view APanelId)
{
    bool removed = false;
    for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom})
        removed |= std::erase_if(FAutoHide[side],
                       [&](const TvelDockAutoHideItem& AItem) { return SameDockId(AItem.PanelId, APanelId); })
            > 0;
    return removed;
}

}
