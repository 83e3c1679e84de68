#pragma once

// Routines shared by the paragraph, paragraph-style and list commands: declarations
// inside style attribute text, CSS lengths and numbers as the editor writes them, the
// paragraph of a node, paragraph-style tags and list items.
//
// Style attribute text is a list of declarations separated by ";" at the top level:
// a ";" inside a quoted part ("..." or '...', ended by the same mark when it is not
// directly preceded by a backslash) or inside parentheses does not separate. Property
// names compare with A-Z folding; nothing else of CSS syntax is interpreted.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditorTypes.h"

namespace HtmlViewer {

class THtmlDomDocument;

// The style text with AProperty set to AValue (an empty value removes it). An existing
// declaration keeps its place and the spelling of its name; later duplicates go; a new
// one is appended as "name:value".
std::string SetStyleDeclaration(std::string_view AStyle, std::string_view AProperty, std::string_view AValue);
// The trimmed value of the last declaration of AProperty ("!important" stays in it).
bool TryReadStyleDeclaration(std::string_view AStyle, std::string_view AProperty, std::string& AValue);
// A length in px, pt, pc, in, cm or mm (no unit: px) converted to CSS pixels.
bool TryParseCssLengthPx(std::string_view AText, double& APx);

// An image size in whole CSS pixels: the first "!important" and a trailing "px" go, the
// rest must be a number above 0 and at most 32767; it is rounded to the nearest integer
// (halves to even) and kept within 1 .. 32767.
bool TryParsePixelLength(std::string_view AText, int& APx);
// The pixel size of a style declaration, else of an attribute, of that name; APresent
// says whether either was there, also when its value does not parse ("50%").
bool TryReadPixelDimension(const THtmlNode* ANode, std::string_view AName, int& APx, bool& APresent);

// Invariant number texts: at most three decimals without trailing zeros ("1.5", "2"),
// and exactly one decimal ("1.0").
std::string FormatCssNumber(double AValue);
std::string FormatCssNumberOneDecimal(double AValue);
// "0" within 0.001 of 0, otherwise the number followed by "px".
std::string FormatParagraphPx(double AValue);

// How source white space between blocks counts when the paragraphs of a range are
// collected: as text of its wrapper, which is then one of the paragraphs (the formatting
// commands: alignment, spacing, indent), or as text of no paragraph (paragraph styles and
// lists, where the wrapper would clash with the paragraphs it holds and refuse the range).
enum TSpaceBetweenBlocks : uint8_t { sbbWrapperParagraph, sbbNoParagraph };

// The paragraph containers of the text nodes of an editor range, in document order,
// each once; false when there is none.
bool CollectRangeParagraphs(THtmlDomDocument& ADocument, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, TSpaceBetweenBlocks ASpaces, std::vector<THtmlNode*>& AParagraphs);

// The nearest ancestor-or-self that is a paragraph block or a td, th, dd or dt.
THtmlNode* FindParagraphContainer(THtmlNode* ANode);
// Sets the element's style entry in place (or appends it) and marks the element.
void WriteStyleText(THtmlNode* AElement, const std::string& AStyle);

// Paragraph styles: p and div are normal text, h1-h6 headings, blockquote a quote, pre
// preformatted text; any other node has no style.
bool TryGetParagraphStyle(const THtmlNode* AElement, THtmlEditorParagraphStyle& AStyle);
std::string ParagraphStyleTag(THtmlEditorParagraphStyle AStyle);
bool HasBlockChildElement(const THtmlNode* AElement);
bool CanRetagParagraphs(const std::vector<THtmlNode*>& AParagraphs, std::string_view ATag);
// True when AAncestor lies on ANode's parent chain (ANode itself does not count).
bool IsProperAncestor(const THtmlNode* AAncestor, const THtmlNode* ANode);
// True when some node of the list lies inside another node of it. One walk up from each
// node that stops at a node already known to have none of them above it, so the work is
// linear in the nodes and their ancestors together.
bool AnyHoldsAnother(const std::vector<THtmlNode*>& ANodes);

// Source white space beside blocks: a blank text whose parent holds block elements
// (paragraphs, lists, list items, tables, cells) stands between blocks and belongs to no
// paragraph, wherever it stands. Remembers the answer per parent, so a range over many
// paragraphs of one wrapper looks at the wrapper's children once.
class TBlockSpaceFilter {
public:
    // ANode is a text node whose text is blank.
    bool StandsBetweenBlocks(const THtmlNode* ANode);

private:
    TFlatKeyTable<bool> FHoldsBlocks;
};

// Lists.
inline constexpr std::string_view ListSourceTagAttribute = "data-vel-editor-list-source-tag";
THtmlEditorListKind ListKindOfItem(const THtmlNode* ANode);
bool IsListParagraphCandidate(const THtmlNode* ANode);
bool TryParseListStyleType(std::string_view AText, THtmlEditorListStyle& AStyle);
bool TryParseListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlEditorListStyle& AStyle);
THtmlEditorListStyle ListStyleOfItem(const THtmlNode* AItem);
// The keyword written for a style; empty for automatic and mixed.
std::string ListStyleCssValue(THtmlEditorListStyle AStyle);
// Turns a list item back into the paragraph it came from (or p, or div when it holds
// blocks).
void ListItemToParagraph(THtmlNode* AItem);

}
