#pragma once

// Helpers of the HtmlViewer tests: a compact, readable dump of a tree.

#include <functional>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {
class THtmlDomDocument;
}

namespace HtmlViewerTests {

// Sets LC_NUMERIC to a locale whose decimal separator is a comma (de_DE, compiled into a
// temporary folder with localedef when none is installed); false when none could be set.
bool SetDecimalCommaLocale();

// Elements as tag(children...), text as "text", comments as <!--text-->, raw text as
// {text}, doctype as <!text>; siblings separated by spaces. Attributes in [name=value].
// An implied html, head or body (no tag in the markup, no attributes) stands as its
// children, as the writers give it.
std::string Shape(const HtmlViewer::THtmlNode* ANode);
// The body element of a parsed document (written or implied); the node itself when it
// has none (a light tree of markup without a body tag, a fragment).
HtmlViewer::THtmlNode* BodyOf(HtmlViewer::THtmlNode* ARoot);

// Finds the first node in pre-order whose tag (elements) or text (text nodes) matches.
HtmlViewer::THtmlNode* FindElement(HtmlViewer::THtmlNode* ARoot, const std::string& ATag, int AOccurrence = 0);
HtmlViewer::THtmlNode* FindText(HtmlViewer::THtmlNode* ARoot, const std::string& AText);
// The first element in pre-order whose id attribute is AId.
HtmlViewer::THtmlNode* FindElementById(HtmlViewer::THtmlNode* ARoot, const std::string& AId);

// "<tag" names the first element with that tag, anything else the text node with that text.
HtmlViewer::THtmlNode* LocateNode(HtmlViewer::THtmlNode* ARoot, const std::string& AWhere);

// A caret returned by an editing command: a numbered node of the document with the
// expected text, at the expected offset.
void ExpectCaretAt(HtmlViewer::THtmlDomDocument& ADocument, const HtmlViewer::THtmlNode* ACaret, int AOffset,
    const std::string& AText, int AExpectedOffset);

// A command over an editor range given by two positions, run on a fixture document:
// Expected is the serialised result, empty when the command must refuse and leave the
// document (and its Revision) as it was; Revisions is how far Revision moves.
using TRangeCommand = std::function<bool(HtmlViewer::THtmlDomDocument&, uint64_t, int, uint64_t, int)>;
struct TRangeCase {
    const char* Name;
    std::string Html;
    std::string Start; // as LocateNode reads it
    int StartOffset;
    std::string End;
    int EndOffset;
    TRangeCommand Command;
    std::string Expected;
    unsigned Revisions = 1;
};
void RunRangeCases(const std::vector<TRangeCase>& ACases);

}
