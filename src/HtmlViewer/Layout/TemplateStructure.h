#pragma once

// Structural measurements of a subtree that the newsletter rules share: descendant
// counts that stop at a limit (a result equal to the limit stands for "that many or
// more", so a huge template is never counted in full), table tests, the styled-rows
// evidence with its early stop, the layout-table attributes and the compact
// multi-column table. They read the tree only, never styles, and walk with an explicit
// stack in document order, so a tree of any depth is measured without recursion.

#include <cstdint>
#include <string_view>

namespace HtmlViewer {

class THtmlNode;

int CountDescendantTags(const THtmlNode* ANode, std::string_view ATag, int ALimit);
int CountDescendantElements(const THtmlNode* ANode, int ALimit);
// Elements whose class and id text ("class id", both trimmed and lower-cased) holds
// the marker; a marker with a blank at one end matches at a word boundary only.
int CountDescendantMarkerClasses(const THtmlNode* ANode, std::string_view AMarker, int ALimit);
int CountIdentifiedDescendants(const THtmlNode* ANode, int ALimit);
int CountStyledDescendants(const THtmlNode* ANode, int ALimit);
// As CountIdentifiedDescendants, the node itself first.
int CountIdentifiedElements(const THtmlNode* ANode, int ALimit);

// The node itself or a descendant of any kind is a table.
bool ContainsTable(const THtmlNode* ANode);
bool HasImageDescendant(const THtmlNode* ANode);
const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode);

// A height in px from the height attribute, else from the first height declaration of
// the style attribute.
bool TryGetRowHeight(const THtmlNode* ANode, float& AHeight);
// A background, border, padding or centring written on the element.
bool IsStyledRowOrCell(const THtmlNode* ANode);
// A tr, td or th at most 4.5 px high drawn with a colour or a border.
bool IsThinDividerRow(const THtmlNode* ANode);
// At least three rows, and two styled rows, three styled cells or a divider; the walk
// stops at the first sufficient styling, so rows after it are not counted.
bool HasStyledRows(const THtmlNode* ANode);
bool IsLayoutTableByAttributes(const THtmlNode* ANode);
bool IsCentreKeyword(std::string_view AText);

struct THtmlTableGridProfile {
    int Rows = 0;
    int MaxCells = 0;
    bool HasImage = false;
    bool HasNestedTable = false;
    bool HasAnchor = false;
};
// Within a layout build (its predicate memo) each table's profile is made once, from the
// remembered profiles of the tables nested in it.
bool ProfileTableGrid(const THtmlNode* ATable, THtmlTableGridProfile& AProfile);
// The nodes the profile walks visited on this thread (a work counter for tests).
uint64_t TableGridProfileVisitCount();
// A table of 2 to 4 columns and at most 8 rows with images and links, a nested table,
// centring or a width of 120 to 650, at or below the node.
bool IsCompactMultiColumnTable(const THtmlNode* ANode);

}
