#pragma once

// The shape of template tables: a table of exactly one row, of exactly one cell with
// nothing else shown beside it, of one cell per row; whether a table only positions
// content (by role, by the wrapper classes of newsletter tools or by its shape); the
// scope mark of re-serialised fragments; and the leading text that names a section.
// (IsSingleCellTable, IsPresentationTable and ClassifySectionKind are declared with the
// walk's rules in WalkRules.h.) Every answer is a pure function of the tree; scans use
// explicit stacks, so any depth is safe.

#include <string>

namespace HtmlViewer {

class THtmlNode;

// "data-htmlviewer-inherit" or "data-htmlviewer-scope" is "1" on the element.
bool HasInheritScopeMark(const THtmlNode* ANode);
// An ancestor up to and including body or html carries the mark.
bool HasInheritScopeAncestor(const THtmlNode* ANode);
// A table whose class or id carries a wrapper marker of a template tool.
bool HasTemplateWrapperMarker(const THtmlNode* ANode);
// A table whose shape, attributes and content say it lays out content.
bool IsLayoutTable(const THtmlNode* ANode);
// A table all of whose rows, nested tables included, have exactly one cell, no spans.
bool IsSingleColumnTable(const THtmlNode* ANode);
// The first characters of the node's visible text as written (entities not decoded);
// ABudget drops by what was taken. Tables below the start (ADepth > 0) are skipped.
std::string CollectLeadingText(const THtmlNode* ANode, int ADepth, int& ABudget);

// True and the row when the element holds exactly one tr, directly or in its row
// groups; a row group without a row makes the answer false.
bool FindSingleTableRow(const THtmlNode* AElement, const THtmlNode*& ARow);

}
