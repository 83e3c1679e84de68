#pragma once

// Answers of the table predicates and sibling positions remembered for the length of one layout build. Each
// row and cell of a table asks about the same table, and each answer scans the whole
// table, so without the memo a long table costs its length squared. The build installs
// one memo on its thread for its duration (the tree does not change meanwhile); code
// that parses a tree of its own during a build installs a memo for that tree's
// lifetime. Without one the predicates compute every answer afresh.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Dom/NodePlaces.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTally.h"

namespace HtmlViewer {

class THtmlNode;

// The walk of the leading text below a node (CollectLeadingText) as positions: every node
// of a tree numbered in the order that walk pops it, where a table or skipped element
// below the start is popped without its children, which are numbered as walks of their
// own after the rest. The nodes a walk below a node pops are then one range of numbers,
// and its non-blank texts, in number order, are what it collects.
// A node's number is its entry's index in LeadingTextNodes: every node of a long mail has
// an entry, and a copy of the number was a third of it.
struct TLeadingTextNode {
    uint32_t Size = 0; // nodes the walk below this one pops, itself included
    uint32_t FirstText = 0; // the first entry of LeadingTexts at or after the node's number
};
struct TLeadingTextEntry {
    uint32_t Position = 0;
    int Length = 0; // code points of the node's trimmed text
    // The text node, whose trimmed text is the entry's: a long mail has an entry per line,
    // and a view of the text beside the node was a third of the entry.
    const THtmlNode* Node = nullptr;
};

struct THtmlLayoutPredicateMemo {
    // The answers by node address (NodeKey), in flat tables like the ones below: the
    // walk asks about most elements of a mail, and a standard map's allocation per entry
    // cost more than many of the questions.
    TFlatKeyTable<bool> PresentationTables;
    TFlatKeyTable<bool> SingleColumnTables;
    // Whether a table is itself a compact grid of two to four columns (the multi-column
    // test asks every table of a subtree, and nested wrappers ask the same tables again).
    TFlatKeyTable<bool> CompactGridTables;
    // Whether a compact grid table stands at or below a node, for every node a
    // multi-column test has walked: the tests of a cell and of each table around it ask
    // about the same subtrees, which in nested tables made each level walk all below it.
    // A subtree whose tally (below) shows no table is answered from that and not walked.
    TFlatKeyTable<bool> CompactGridSubtrees;
    // The grid profile of a table (its rows, widest row and contents, nested tables'
    // included), made from the profiles of the tables nested in it.
    std::unordered_map<const THtmlNode*, THtmlTableGridProfile> TableGridProfiles;
    // The previous sibling of every child of a parent asked about (nil for a first
    // child): a text node's source id may sit in a marker comment just before it.
    // (By node address, in one array: every child of a parent asked about gets an entry,
    // and an allocation per entry cost more than the look-ups.)
    TFlatKeyTable<const THtmlNode*> PreviousSiblings;
    // Tag and marker counts of the subtrees the template section tests measured, and
    // where each subtree's counts stand among them (by node address): a mail's wrapper
    // asks about every element below it, and a standard map's allocation and chased
    // pointer per element cost more than the counting. Each tally is kept packed: the
    // set of its fields that are not zero (four words), then their counts in field
    // order. Most subtrees count a few fields of the tally's forty-odd, and the whole
    // tally per element of a long quoted mail outweighed the parsed tree.
    std::vector<uint16_t> TemplateTallies;
    TFlatKeyTable<uint32_t> TemplateTallyIndex;
    // The bytes the tallies and their index hold.
    size_t TemplateTallyBytes() const
    {
        return TemplateTallies.capacity() * sizeof(uint16_t) + TemplateTallyIndex.SlotBytes();
    }
    // The nearest table at or above each node a table search went through (nil for
    // none): the searches of nested elements share the path above them.
    TFlatKeyTable<const THtmlNode*> NearestTables;
    // The UTF-16 length of each non-text node's text (GetNodeText), made from its
    // children's: the section tests ask whether the text of every div reaches a length,
    // which in nested divs walked the whole subtree for every level.
    TFlatKeyTable<uint32_t> NodeTextUnits;
    // The leading-text walks of the trees asked about (numbered whole at the first
    // question): every element asks for its leading text, and each walk read the whole
    // subtree up to its visit limit, which in nested elements is the depth per element.
    TNodePlaceTable<uint32_t> LeadingTextIndex; // into LeadingTextNodes
    std::vector<TLeadingTextNode> LeadingTextNodes;
    std::vector<TLeadingTextEntry> LeadingTexts;
};

class TLayoutPredicateMemoScope {
public:
    TLayoutPredicateMemoScope();
    ~TLayoutPredicateMemoScope();
    TLayoutPredicateMemoScope(const TLayoutPredicateMemoScope&) = delete;
    TLayoutPredicateMemoScope& operator=(const TLayoutPredicateMemoScope&) = delete;

private:
    THtmlLayoutPredicateMemo FMemo;
    THtmlLayoutPredicateMemo* FPrevious;
};

// The calling thread's memo, none outside a build.
THtmlLayoutPredicateMemo* ActiveLayoutPredicateMemo();

}
