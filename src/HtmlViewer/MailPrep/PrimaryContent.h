#pragma once

// The primary content of a mail for the lenient preparation: the content container
// with the best container score is found in one post-order walk of the body, and the
// story around it is written by the story layout restructuring. When the DOM road
// gives nothing, the inside of the first main (else article) element is taken.

#include <string>
#include <string_view>

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;
class THtmlMailExtractionContext;
struct THtmlMailTextStats;
struct THtmlResolvedStyle;

// The HTML of the primary content of a whole mail document, or empty.
std::string ExtractPrimaryContent(std::string_view AHtml);

// The statistics walk of the extraction: the statistics of the subtree (as
// AccumulateBlockTextStats gives them) while every content container that passes the
// gate is scored as the walk leaves it; the best one so far stays in ABestNode.
THtmlMailTextStats CollectCandidateStats(THtmlMailExtractionContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, bool AInLink, const THtmlNode*& ABestNode, double& ABestScore);

// The story of AContentNode (a descendant of ARoot, the body element), trimmed.
std::string SerializePrimaryContent(THtmlNode* ARoot, THtmlNode* AContentNode, const THtmlResolvedStyle& ARootStyle,
    THtmlCssStylesheet* AStylesheet);

}
