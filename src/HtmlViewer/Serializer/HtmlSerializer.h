#pragma once

// Source-preserving HTML writer. Nodes no edit touched are written from the exact
// source tokens of the full-fidelity parse; touched nodes, nodes without tokens and
// implied elements are regenerated from their fields. Export mode also drops the
// editor's private markers before HTML leaves the program.

#include <cstdint>
#include <string>
#include <string_view>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

enum THtmlSerializeMode : uint8_t { hsmPlain, hsmExport };
enum THtmlObjectAttributes : uint8_t { hoaDrop, hoaKeep };

// The HTML of the subtree at ANode. When the text node with id ATargetTextNodeId (0:
// none) is written, AStart is the 1-based UTF-16 position of its first character in
// the result and ALength its length in UTF-16 units; otherwise both are 0.
std::string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeMode AMode, THtmlObjectAttributes AObjectAttributes,
    uint64_t ATargetTextNodeId, int& AStart, int& ALength);
std::string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeMode AMode,
    THtmlObjectAttributes AObjectAttributes);
inline std::string NodeToHtml(const THtmlNode* ANode)
{
    return SerializeHtmlNode(ANode, hsmPlain, hoaKeep);
}
// NodeToHtml into a string that holds ACapacity bytes from the start: a caller that
// serializes a long document again after each edit knows about how long it comes out,
// and the text is then not copied again each time it outgrows its buffer.
std::string NodeToHtml(const THtmlNode* ANode, size_t ACapacity);

// Where NodeToHtml(ANode) puts the text of the text node ATargetTextNodeId: its first byte
// and its length in bytes, counted without writing the HTML, up to that node only. False
// when the node is not written.
bool MeasureSerializedTextNodeSpan(
    const THtmlNode* ANode, uint64_t ATargetTextNodeId, size_t& AStartByte, size_t& AByteLength);

// "&" "<" ">" become references; nothing else (U+00A0 stays a character).
std::string EscapeHtmlText(std::string_view AText);
// EscapeHtmlText, and the double quote becomes "&quot;".
std::string EscapeHtmlAttribute(std::string_view AText);

}
