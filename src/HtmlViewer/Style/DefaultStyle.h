#pragma once

// The starting style of an element before any style-sheet rule: what it inherits, the
// built-in look of HTML elements, its style attribute, the presentational attributes
// of old mail HTML (bgcolor, color, face, size, align, valign, width, height, border,
// cellpadding, cellspacing, body margins) and the hiding of flagged template content.

#include <string_view>

#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;

THtmlResolvedStyle ElementDefaultStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);
// The same with the element's style attribute parsed beforehand (the block of exactly
// that attribute's text: which properties it declares decides whether some
// presentational attributes apply).
THtmlResolvedStyle ElementDefaultStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const THtmlCssDeclarationBlock& AStyleAttribute);
// The attribute steps the cascade repeats below the rules.
void ReapplyPresentationalAttributes(const THtmlNode* ANode, std::string_view AInlineLower, THtmlResolvedStyle& AStyle);
void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
bool IsBlockLevelTag(std::string_view ATag);
// The table of a cell: its row's parent, or the parent of the row group around it. The
// cell's starting style reads the table's cellpadding and border attributes.
const THtmlNode* OwningTableOfCell(const THtmlNode* ACell);
bool HasBlockLevelDescendant(const THtmlNode* ANode);
// The same, with a line break counted as the inline content it is.
bool HasBlockLevelDescendantBesideBreaks(const THtmlNode* ANode);
THtmlListStyleType DefaultBulletForNesting(const THtmlNode* ANode);
void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& AStyle);

// The hidden-content rule shared with the cascade: an invisible element that is
// collapsed to nothing (or an invisible picture or image) is not displayed.
void ApplyHiddenContentRule(const THtmlNode* ANode, std::string_view AInlineLower, THtmlResolvedStyle& AStyle);

}
