#pragma once

// Answers of the table predicates remembered for the length of one layout build. Each
// row and cell of a table asks about the same table, and each answer scans the whole
// table, so without the memo a long table costs its length squared. The build installs
// one memo on its thread for its duration (the tree does not change meanwhile);
// without one the predicates compute every answer afresh.

#include <unordered_map>

namespace HtmlViewer {

class THtmlNode;

struct THtmlLayoutPredicateMemo {
    std::unordered_map<const THtmlNode*, bool> PresentationTables;
    std::unordered_map<const THtmlNode*, bool> SingleColumnTables;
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
