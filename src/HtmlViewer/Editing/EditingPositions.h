#pragma once

// Rules shared by the editing commands: which elements are atomic or not editable,
// the editable leaves of a subtree, inline formats from tags and style declarations,
// and which link and image URLs the editor accepts.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditorTypes.h"

namespace HtmlViewer {

// br, hr, picture, and img outside a picture: one leaf position (offset 0 or 1).
bool IsAtomicElementNode(const THtmlNode* ANode);
// head, style, script, title, meta, link, base, template, or contenteditable="false".
bool IsNonEditableElement(const THtmlNode* ANode);

// Every text node below ANode in document order, without entering comment, doctype
// or raw-text nodes.
std::vector<THtmlNode*> CollectEditableTextNodes(THtmlNode* ANode);
// The text nodes of ARoot's tree from one of the two nodes to the other in document
// order, both included (either may come first). Visits only the nodes between them, so a
// command over a few paragraphs of a long mail does not walk the whole mail. False when
// either node is not in the tree.
bool CollectTextNodesBetween(THtmlNode* ARoot, THtmlNode* ANode, THtmlNode* AOtherNode,
    std::vector<THtmlNode*>& ATexts);

// The first (last) text node or atomic element of the subtree, not entering
// non-editable elements; nil when there is none.
THtmlNode* FirstEditableLeaf(THtmlNode* ANode);
THtmlNode* LastEditableLeaf(THtmlNode* ANode);

// Whether ANode shows the format by its own and its ancestors' tags and style
// declarations; the innermost deciding element wins.
bool NodeHasInlineFormat(const THtmlNode* ANode, THtmlEditorInlineFormat AFormat);

// The last declaration of AName in a style attribute text, trimmed, without
// "!important". False when there is none.
bool TryGetStyleDeclaration(std::string_view AStyleText, std::string_view AName, std::string& AValue);
// The same for text-decoration and text-decoration-line together.
bool TryGetTextDecorationDeclaration(std::string_view AStyleText, std::string& AValue);

// False for a URL with a character at or below U+0020; AScheme is the lower-cased
// scheme, or empty for a relative URL.
bool TryGetUrlScheme(std::string_view AUrl, std::string& AScheme);
bool IsAllowedLinkUrl(std::string_view AUrl);
bool IsAllowedImageUrl(std::string_view AUrl);

}
