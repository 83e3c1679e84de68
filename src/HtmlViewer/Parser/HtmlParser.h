#pragma once

// One-pass HTML parser: the tokens of its tokenizer (HtmlTokenizer.h, HTML §13.2.5) go
// to a tree builder with an open-element stack, implied end tags, table repair and
// foster parenting, building the tree the HTML standard's insertion modes build (HTML
// §13.2.6): the html, head and body elements the markup does not write are implied (full
// fidelity; light trees hold the ones it writes), end tags close only elements in scope,
// formatting elements closed by blocks and cells are reconstructed (the list of active
// formatting elements and the adoption agency algorithm), iframe, textarea, title and xmp
// hold text only, and SVG and MathML are foreign content (HTML §13.2.6.5: their
// namespace, SVG's names with capitals). Deliberately apart from the standard
// (tests/HtmlViewer/parser/tree-construction-departures.md lists each standard test these
// give another tree, tokenizer-departures.md there each tokenizer test): a caption,
// section, row or cell outside a table opens an implied table (the standard drops the tag
// and keeps its content: mail writes cells without their table, and the layout and the
// repair draw them as cells; a col or colgroup, which holds nothing, is dropped there),
// the rest of a text after an unterminated tag stays text, the attribute values of HTML
// elements are trimmed, the full
// tree keeps the blank text the standard drops before the head in the source of the node
// before it, and light trees read every frameset and frame as an element of the body. The elements the tree
// construction makes of its own are bounded in proportion to the input. It never fails:
// every input gives a tree.
//
// Full fidelity keeps everything (doctype, comments, blank text, script and style as
// raw text), records the exact source tokens of every node so that untouched parts
// serialise byte for byte (a doctype the tree construction ignores goes with the tag
// or comment before it), and decodes character references in text.
// Light mode, for layout and display, skips head, script and style with their content,
// drops doctypes and comments (except the layout text-source markers), keeps blank
// text only inside block containers, drops text runs that are nothing but leaked style
// rules, records no source tokens and leaves text as written.
//
// Both modes number nodes by source position (see HtmlDocument.h), so a node has the
// same id in both trees; elements the tree construction makes (implied table parts,
// reconstructed formatting elements) have none (id 0) and no source tokens.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Parser/DocumentMode.h"

namespace HtmlViewer {

enum THtmlParseMode : uint8_t { hpmLight, hpmFullFidelity };

// The mode the doctype before the first tag gives the document (HTML §13.2.6.4.1, the
// initial insertion mode; quirks without one). AHasDoctype, when given, tells whether a
// doctype stands there.
THtmlDocumentMode HtmlDocumentMode(std::string_view ASource, bool* AHasDoctype = nullptr);
// A doctype that gives a document AMode (none for quirks), for a document built anew from
// another whose mode it keeps.
std::string_view DoctypeOfDocumentMode(THtmlDocumentMode AMode);

// Open elements deeper than this are appended to the deepest open element instead of
// being opened, as browsers do, so hostile nesting stays linear to parse and shallow.
inline constexpr int MaxOpenElementDepth = 512;

std::unique_ptr<THtmlNode> ParseHtmlTree(std::string_view AHtml, THtmlParseMode AMode);
// The nodes of a fragment (HTML §13.4) parsed in the context element AContext, a tag
// name ("td", "title"; "svg " or "math " before the name of a foreign one), as the
// children of the document node returned. The editor's paste and signatures are
// fragments.
std::unique_ptr<THtmlNode> ParseHtmlFragment(std::string_view AHtml, std::string_view AContext, THtmlParseMode AMode);
inline std::unique_ptr<THtmlNode> ParseHtmlTreeLight(std::string_view AHtml)
{
    return ParseHtmlTree(AHtml, hpmLight);
}

// The text of an element whose content is text only (HTML §13.2.6.2: script, style,
// title, textarea, xmp, iframe, noembed, noframes and plaintext, where the tree
// construction reads them so): its name and the bytes of its text, from just after the
// start tag to the end tag (or the end of the input).
struct THtmlElementText {
    std::string Name;
    size_t Begin = 0;
    size_t End = 0;
};
// Those texts of AHtml as its full parse reads them, in source order.
std::vector<THtmlElementText> HtmlElementTexts(std::string_view AHtml);

// The source id of a node of kind AKind starting at the 1-based byte position
// APosition of the parse running on this thread; 0 below 1 or outside any parse.
uint64_t SourceNodeId(size_t APosition, THtmlNodeKind AKind);

// The text that marks a layout text-source comment (kept by light parses).
inline constexpr std::string_view LayoutTextSourceMarker = "velmora-layout-text-source-id=";
// Prepared HTML of the engine carries this; it switches table foster parenting off.
inline constexpr std::string_view NoFosterMarker = "data-htmlviewer-inherit=\"1\"";

constexpr bool IsHtmlWhitespaceChar(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Tag classes (names compared with A-Z folding).
bool IsVoidElementTag(std::string_view ATag);
bool IsTableStructureTag(std::string_view ATag);
bool IsTableCellTag(std::string_view ATag);
bool IsTableContentTag(std::string_view ATag);
bool IsTableSectionTag(std::string_view ATag);
bool IsBlockTextContainer(std::string_view ATag);
bool IsParserKnownTag(std::string_view ATag);
bool IsAllowedTableChild(std::string_view AParentTag, std::string_view AChildTag);

// Light-mode text rules.
bool IsLikelyCssText(std::string_view AText);
// Removes leading style-rule blocks ("p { color: red }") and the white space after
// them; the text unchanged when it does not start with one.
std::string_view StripLeadingCssRules(std::string_view AText);
bool ShouldKeepLightText(std::string_view AText, const THtmlNode* AParent);

}
