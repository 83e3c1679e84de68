#pragma once

// The formula editor's logic without a window: the tree of what an expression can refer
// to (the report's data fields, its parameters, the catalogue's functions by group,
// aggregates, operators and variables), quoting of names, an item's help, finding an item
// by its text and checking an expression against the first record. TvrFormulaForm
// (FormulaForm.h) is the thin window over it.

#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrReport;

struct TvrFormulaNode {
    std::string Caption;
    std::string Insert;  // empty for roots, function groups and sources
    std::string Help;    // signature, LF, description; or a description alone
    bool Expanded = false;
    std::vector<TvrFormulaNode> Children;
};

// Resolves every data source (an SQL source runs its query); one that fails has no fields.
std::vector<TvrFormulaNode> VrFormulaTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

// Unchanged when made of letters, digits and "_" only; else in backquotes.
std::string VrFormulaQuoteName(const std::string& AName);

struct TvrFormulaHelp {
    std::string Signature;
    std::string Description;
};
TvrFormulaHelp VrFormulaHelpOf(const TvrFormulaNode& ANode);

// The path of child indices to the item: a top-level caption equal to AText ignoring
// case, else depth first a caption equal ignoring case or starting with AText and two
// blanks. Empty when nothing matches.
std::vector<int> VrFormulaFind(const std::vector<TvrFormulaNode>& ATree, const std::string& AText);

// The result line of checking the trimmed expression; AOk tells success.
std::string VrFormulaCheck(const TvrReport* AReport, const std::string& AExpression, bool& AOk,
    const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

} // namespace velReport
