#pragma once

// Tree steps shared by the editing commands: tag classes, the enclosing paragraph,
// caret placeholders and scaffold marks, and splitting an element at a text position.
//
// A caret placeholder is a span with data-vel-editor-placeholder="1" and
// style="color:transparent" holding one text node with one U+00A0: it gives the caret a
// text position in an otherwise empty block. None of these routines numbers nodes or
// marks the document; the calling command does both once.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

class THtmlDomDocument;

inline constexpr std::string_view CaretPlaceholderAttribute = "data-vel-editor-placeholder";
inline constexpr std::string_view ScaffoldMarkAttribute = "data-vel-editor-scaffold";
inline constexpr std::string_view EditorTabAttribute = "data-vel-editor-tab";
inline constexpr std::string_view NoBreakSpace = "\xC2\xA0";

// p, div, li, blockquote, pre, h1-h6.
bool IsEditorParagraphBlock(const THtmlNode* ANode);
// The block-level tags of pasted and copied fragments: address, article, aside,
// blockquote, center, dd, div, dl, dt, fieldset, figcaption, figure, footer, form,
// h1-h6, header, hr, li, main, nav, ol, p, pre, section, table, ul.
bool IsPasteBlockElement(const THtmlNode* ANode);
// The text a style attribute is checked in for forbidden words: comments dropped,
// CSS escapes resolved, white space and control characters gone, A-Z lower-cased.
std::string NormalizeCssForCheck(std::string_view AStyle);
// The document node, and body, article, aside, blockquote, center, dd, details,
// dialog, div, fieldset, figcaption, figure, footer, form, header, li, main, nav,
// section, td, th.
bool IsFlowContainer(const THtmlNode* ANode);
// Nothing left after trimming characters up to U+0020 (U+00A0 is not blank).
bool IsBlankText(std::string_view AText);

THtmlNode* FindEditorParagraphBlock(THtmlNode* ANode);
THtmlNode* FindParagraphBlockOrCell(THtmlNode* ANode);
// The child of AAncestor that is ANode or holds it; nil when ANode is not below it.
THtmlNode* FindChildContaining(THtmlNode* AAncestor, THtmlNode* ANode);
THtmlNode* FindAncestorElement(THtmlNode* ANode, std::initializer_list<std::string_view> ATags);
THtmlNode* FindCaretPlaceholder(THtmlNode* ANode);
THtmlNode* FindEditorTab(THtmlNode* ANode);

// Same tag and attributes, no children, no parent, id 0, SyntaxModified set.
std::unique_ptr<THtmlNode> CloneElementShallow(const THtmlNode* AElement);
// A td or th element.
bool IsEditorTableCell(const THtmlNode* ANode);
// A new element ATag without attributes or children, SyntaxModified set.
std::unique_ptr<THtmlNode> NewEditorElement(std::string_view ATag);
bool HasNonBlankText(const THtmlNode* ANode);

// Inserts a caret placeholder at AIndex (clamped) below AParent; returns its text node.
THtmlNode* InsertCaretPlaceholder(THtmlNode* AParent, int AIndex);
THtmlNode* AppendCaretPlaceholder(THtmlNode* AParent);
// Frees every placeholder below ANode whose text became blank; true when any went.
bool RemoveEmptyCaretPlaceholders(THtmlNode* ANode);
// The first (last) text node inside ANode (itself included) whose text is not blank,
// outside caret placeholders; nil when none, or when ANode lies in a placeholder.
THtmlNode* FirstCaretTextNode(THtmlNode* ANode);
THtmlNode* LastCaretTextNode(THtmlNode* ANode);
// Frees every caret placeholder below ANode, whatever it holds.
void RemoveCaretPlaceholders(THtmlNode* ANode);
// Text length in UTF-16 units for a text node, 1 for an atomic element, else -1.
int LeafLength(const THtmlNode* ANode);

// Whether a node holds something a user put there: an atomic element, a list or a
// table, text that is not blank (U+00A0 read as a space) or non-empty raw text, below
// anything but a caret placeholder.
bool HasMeaningfulContent(const THtmlNode* ANode);

// The number an li child of an ol shows (start, reversed and value attributes).
bool TryGetListItemNumber(const THtmlNode* AList, const THtmlNode* AItem, int& ANumber);
// Pins the item's number with its value attribute.
void SetListItemValue(THtmlNode* AItem, int ANumber);

// From ANode up to the root, removes the scaffold mark (and touches the element).
void ClearScaffoldMarks(THtmlNode* ANode);

// A text node of a range with its part [Start, End) in UTF-16 units.
struct TTextSegment {
    THtmlNode* Node;
    int Start;
    int End;
};
// The non-empty segments of an ordered text range, in document order; false when the
// start or end node is not among the text nodes of ARoot or the end lies before it.
bool CollectTextSegments(THtmlNode* ARoot, THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode,
    int AEndOffset, std::vector<TTextSegment>& ASegments);
// Moves the segment's part of its text into AWrapper, which takes the node's place
// between new text nodes for the parts before and after it. The text node keeps its
// identity (and id) with the segment's text as its only content; returns the wrapper.
THtmlNode* WrapTextSegment(const TTextSegment& ASegment, std::unique_ptr<THtmlNode> AWrapper);

// Splits AElement at offset AOffset (UTF-16 units) of its descendant text node
// ATextNode: AElement keeps everything before the position; the returned clone chain
// (shallow copies of AElement and of each ancestor of ATextNode below it) holds
// everything after it. ACaretTextNode is the new text node holding the rest of
// ATextNode's text, nil when ATextNode is not below AElement (the clone is then empty).
std::unique_ptr<THtmlNode> SplitElementAtPosition(THtmlDomDocument& ADocument, THtmlNode* AElement,
    THtmlNode* ATextNode, int AOffset, THtmlNode*& ACaretTextNode);

}
