#pragma once

// Source ids and node paths as the layout reads them. A text node written into nested
// HTML is preceded by a "velmora-layout-text-source-id=N" comment and an atomic element
// carries "data-vel-layout-source-id", so a re-parsed fragment keeps the ids of the
// nodes it was written from. A node path names a node by the lower-case tag and the
// 0-based index among its parent's children of every node from below the root down to
// it: html[1]/body[2]/table[0].
//
// The serializer writes a subtree as HTML with those markers, so nested tables and
// containers that the viewer lays out again, and fragments handed to the mail
// preparation and the rich editor, still map their runs back to the original nodes.
// Comments, doctypes and raw text are never written; attributes are written as stored,
// their values escaped and double-quoted.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "HtmlViewer/Layout/NodePath.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlResolvedStyle;

// The id carried by a marker comment or attribute, else the node's own id; 0 for none.
uint64_t ReadLayoutSourceId(const THtmlNode* ANode);

// The text marker comment that carries a text node's source id; empty for other nodes
// and for id 0.
std::string BuildTextSourceIdMarker(const THtmlNode* ANode);
// Appends BuildTextSourceIdMarker(ANode) to AOut without a string of its own.
void AppendTextSourceIdMarker(std::string& AOut, const THtmlNode* ANode);
// The same for a text node whose preceding sibling is APrevious (nullptr for a first
// child): a walk over a parent's children knows it, and need not search for the node.
void AppendTextSourceIdMarkerAfter(std::string& AOut, const THtmlNode* ANode, const THtmlNode* APrevious);
// Text content is escaped with the serializer's EscapeHtmlText ("&", "<", ">");
// attribute values also get "&quot;" for the double quote, apostrophes stay.
std::string EscapeHtmlAttributeValue(std::string_view AText);
// Outer HTML with source-id markers: a text marker before every text node with an id,
// "data-vel-layout-source-id" after the own attributes of an atomic element that has an
// id and none of its own. Void elements (any letter case) are written without children
// or end tag; a document node writes its children only.
std::string SerializeNodeHtml(const THtmlNode* ANode);
// An element's start tag with its attributes and no source id, or its end tag (void or
// not); empty for other nodes.
std::string BuildStartTagHtml(const THtmlNode* ANode);
std::string BuildEndTagHtml(const THtmlNode* ANode);

// Empty for the root and for none.
std::string BuildNodePath(const THtmlNode* ANode);

// The path of the nearest element ancestor; empty when there is none.
std::string BuildParentNodePath(const THtmlNode* ANode);

// Node paths of one tree, each computed once: a block per item of a long list would
// otherwise rescan the list's children and re-walk the ancestors for every item.
class TNodePathMemo {
public:
    const THtmlNodePath& PathOf(const THtmlNode* ANode);
    THtmlNodePath ParentPathOf(const THtmlNode* ANode);

private:
    int IndexInParent(const THtmlNode* ANode);

    std::unordered_map<const THtmlNode*, THtmlNodePath> FPaths;
    std::unordered_map<const THtmlNode*, int> FIndexes;
};

}
