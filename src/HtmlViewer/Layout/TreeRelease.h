#pragma once

// Freeing a long document's parsed tree off the caller's road. A mail of a few megabytes
// parses into a few hundred thousand nodes, and freeing them one by one costs as much as
// a tenth of the parse; the preparation frees two such trees (the visibility filter's and
// the layout's) while the reader waits for the first screen. A tree handed over here is
// freed by one worker thread of its own, in the order the trees came; the caller must not
// touch the tree (or anything that points into it) once it is handed over. Small trees
// are freed at once: the hand-over would cost more than it saves. (Defined in
// LayoutEntry.cpp, beside the layout's own task pool.)

#include <cstddef>
#include <cstdint>
#include <memory>

namespace HtmlViewer {

class THtmlNode;

// Trees parsed from at least this many bytes of markup are freed on the worker.
inline constexpr size_t TreeReleaseMinSourceBytes = 32768;

// Frees ATree, parsed from ASourceBytes bytes of markup: on the worker when the source is
// long enough, else before returning. A tree that a node index watches is freed at once
// too (the index lives on the caller's thread). A null tree does nothing.
void ReleaseParsedTree(std::unique_ptr<THtmlNode> ATree, size_t ASourceBytes);

// A deleter for a tree owned by a unique_ptr that goes through ReleaseParsedTree.
struct TParsedTreeReleaser {
    size_t SourceBytes = 0;
    void operator()(THtmlNode* ATree) const;
};
using TReleasedTreePtr = std::unique_ptr<THtmlNode, TParsedTreeReleaser>;

// Returns once every tree handed to the worker so far is freed.
void WaitForReleasedTrees();

// How many trees the worker has freed since the process started.
uint64_t TreesReleasedOnWorker();

}
