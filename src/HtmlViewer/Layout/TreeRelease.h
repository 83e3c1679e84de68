#pragma once

// Frees parsed trees away from the thread that is done with them.
//
// A long mail's tree holds a hundred thousand nodes and more, and freeing it costs the
// preparation about as much as a tenth of the parse that made it, at a point where the
// next step (the layout's own parse of the filtered text) waits for it and the other
// processors have nothing to do. Such a tree is handed to one thread that frees the
// trees it is given one after the other. Only a tree that nothing else refers to may be
// handed over: no node of it in a document's id index, no style map or memo keyed by its
// nodes still in use.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

// Trees parsed from texts shorter than this are freed where they are dropped: handing
// them over costs more than it saves.
inline constexpr size_t TreeReleaseAsideMinBytes = 256 * 1024;

// Frees ATree on the release thread when this process may run on more than one
// processor, ATree stands in no id index and fewer than MaxTreesAwaitingRelease trees
// wait there; otherwise here and now.
void ReleaseTreeAside(std::unique_ptr<THtmlNode> ATree);

inline constexpr int MaxTreesAwaitingRelease = 4;

// Holds the tree parsed from a text of ASourceBytes and, when it goes, hands it to
// ReleaseTreeAside if that text was long enough, or frees it. Declared where the tree
// was, it goes at the same point among the objects around it.
struct TTreeReleasedAside {
    explicit TTreeReleasedAside(size_t ASourceBytes)
        : Aside(ASourceBytes >= TreeReleaseAsideMinBytes)
    {
    }
    ~TTreeReleasedAside()
    {
        if (Aside)
            ReleaseTreeAside(std::move(Tree));
    }
    TTreeReleasedAside(const TTreeReleasedAside&) = delete;
    TTreeReleasedAside& operator=(const TTreeReleasedAside&) = delete;

    std::unique_ptr<THtmlNode> Tree;
    const bool Aside;
};

// Tests: the trees handed over since the process started and those of them not freed
// yet, read together; a wait until none is left.
struct TTreeReleaseCounts {
    int64_t Handed = 0;
    int Waiting = 0;
};
TTreeReleaseCounts TreeReleaseCounts();
void WaitForTreeReleases();

}
