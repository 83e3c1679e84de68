#pragma once

// Template sections: which wrapper of a newsletter may become one container block laid
// out from nested HTML (with the vetoes that keep centred banners, button rows, plain
// wrapper cells and multi-column rows as tables), the nested HTML of such a section
// (marked so that it is never promoted a second time), the section elements newsletter
// tools mark as such, the divs that act as sections, and whether a table cell shows
// content of its own beside its nested tables. (IsPromotableSection,
// BuildPromotedContainerSource, IsTemplateSectionElement, IsDivSectionCandidate,
// HasStructuredTemplateContent and the two content tests are declared with the walk's
// rules in WalkRules.h.)
//
// Styles of other elements than the one asked about are resolved with the style sheet
// passed in; during a build they are lookups in the computed-style map. Every scan uses
// an explicit stack or the memoised subtree tally, so any depth is safe.

#include <string>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

// The marker attribute that nested HTML of a promoted section carries on its table.
inline constexpr const char* PromotedContainerSourceAttribute = "data-htmlviewer-promoted-container-source";

// The leading table start tag of the HTML set to width 100%: its width attribute
// becomes "100%" (or one is added) and its width declarations are removed; max-width
// and min-width stay, and nested tables keep their widths.
std::string ForceFirstTableFullWidth(const std::string& AHtml);
// The first table start tag of the HTML with its own border cleared (its style attribute
// ends in "border:0"), for a table whose border its container draws.
std::string ClearFirstTableBorder(const std::string& AHtml);
// A direct element child is tbody, thead, tfoot, tr, td, th, caption, colgroup or col.
bool HasTableStructureChild(const THtmlNode* ANode);
// A descendant img without a width attribute and without a width declaration.
bool HasUnsizedImage(const THtmlNode* ANode);
// A td or th without background, border, radius or shadow whose only visible child is a
// table.
bool IsPlainCellAroundTable(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet);
// A centred, decorated one-cell presentation table with an image or some text.
bool IsCentredStyledSingleCellTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);
// The nearest element at or above the node marked as a scope wrapper, below body.
const THtmlNode* FindInheritScope(const THtmlNode* ANode);
// 0, 1 or 2 (more than one) visible element children; INT_MAX when the scope holds
// text of its own.
int CountVisibleScopeChildren(const THtmlNode* AScope, const THtmlResolvedStyle& AScopeStyle,
    THtmlCssStylesheet* AStylesheet);
// A centred, sized banner or link row alone inside a scope element.
bool IsCentredScopedTemplateTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);
// A centred, sized table of a few rows alone in a plain cell, outside any scope element.
bool IsCentredTableInPlainCell(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet);
// The element's style attribute declares the property with a real value (not empty,
// none, transparent or a CSS-wide keyword).
bool HasDeclaredStyleValue(const THtmlNode* ANode, const char* AProperty);
// Visible element children other than style and script.
int CountVisibleChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool HasSoleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// The element shows nothing but images.
bool IsImageOnlyElement(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// A one-row table of at most one cell holding one image and hardly any text.
bool IsSingleImageTable(const THtmlNode* ATable);
// An element without text that still paints or takes space (an empty-looking paragraph
// with a no-break space or a line break included).
bool IsVisibleSpacerBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// UTF-16 length of the node text with no-break spaces as blanks, trimmed.
size_t PlainTextLength(const THtmlNode* ANode);

}
