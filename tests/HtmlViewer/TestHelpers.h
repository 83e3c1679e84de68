#pragma once

// Helpers of the HtmlViewer tests: a compact, readable dump of a tree.

#include <string>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewerTests {

// Elements as tag(children...), text as "text", comments as <!--text-->, raw text as
// {text}, doctype as <!text>; siblings separated by spaces. Attributes in [name=value].
std::string Shape(const HtmlViewer::THtmlNode* ANode);

// Finds the first node in pre-order whose tag (elements) or text (text nodes) matches.
HtmlViewer::THtmlNode* FindElement(HtmlViewer::THtmlNode* ARoot, const std::string& ATag, int AOccurrence = 0);
HtmlViewer::THtmlNode* FindText(HtmlViewer::THtmlNode* ARoot, const std::string& AText);

}
