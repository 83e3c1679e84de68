#include <algorithm>
#include <atomic>
#include <utility>

#include "velEInvoice/CiiPathSets.h"

namespace velEInvoice {

namespace {

std::atomic<const TeiCiiPathSet*> Slots[EiCiiPathSetCount];

}

const TeiCiiPathSet& EiCiiAllowedPaths(int AIndex)
{
    std::atomic<const TeiCiiPathSet*>& slot = Slots[AIndex];
    if (const TeiCiiPathSet* built = slot.load(std::memory_order_acquire))
        return *built;
    const TeiCiiPathList& list = EiCiiPathLists[AIndex];
    auto* fresh = new TeiCiiPathSet(list.Paths, list.Paths + list.Count);
    const TeiCiiPathSet* expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return *fresh;
    delete fresh;
    return *expected;
}

bool EiCiiPathAllowed(int AIndex, std::string_view APath)
{
    return EiCiiAllowedPaths(AIndex).count(APath) > 0;
}

// Depth first from an explicit list of open elements, each with its path and the index
// of its next child to visit (from the last to the first): an allowed child is walked
// before its earlier siblings, as a recursive walk would, at any depth.
void EiPruneCii(TeiXmlNode* ARoot, int AIndex, std::vector<std::string>* AWarnings)
{
    if (!ARoot)
        return;
    const TeiCiiPathSet& allowed = EiCiiAllowedPaths(AIndex);
    struct TFrame {
        TeiXmlNode* Node;
        size_t PathLength; // of the node's path at the front of the one path buffer
        int32_t Next;
    };
    std::string path = ARoot->LocalName();
    std::vector<TFrame> open;
    open.push_back({ARoot, path.size(), ARoot->Count() - 1});
    while (!open.empty()) {
        TFrame& frame = open.back();
        if (frame.Next < 0) {
            open.pop_back();
            continue;
        }
        TeiXmlNode* child = frame.Node->Children()[static_cast<size_t>(frame.Next--)].get();
        path.resize(frame.PathLength);
        path += '/';
        path += child->LocalName();
        if (allowed.count(path)) {
            open.push_back({child, path.size(), child->Count() - 1});
            continue;
        }
        if (AWarnings && (!child->Text().empty() || child->Count() > 0)) {
            std::string warning = "Im Profil nicht vorgesehen, weggelassen: " + path;
            if (std::find(AWarnings->begin(), AWarnings->end(), warning) == AWarnings->end())
                AWarnings->push_back(std::move(warning));
        }
        frame.Node->RemoveChild(child);
    }
}

void EiFreeCiiPathSets()
{
    for (auto& slot : Slots)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

}
