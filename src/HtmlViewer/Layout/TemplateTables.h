#pragma once

// The shape of template tables: a table of exactly one row, and of exactly one cell
// with nothing else shown beside it. (IsSingleCellTable itself is declared with the
// walk's rules in WalkRules.h.)

namespace HtmlViewer {

class THtmlNode;

// True and the row when the element holds exactly one tr, directly or in its row
// groups; a row group without a row makes the answer false.
bool FindSingleTableRow(const THtmlNode* AElement, const THtmlNode*& ARow);

}
