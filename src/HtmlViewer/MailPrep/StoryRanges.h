#pragma once

// The deciders of the story restructuring: which children of a container survive. The
// boilerplate test drops navigation, footers and link farms; the content score rates one
// child in its container; the content run is the contiguous run of children that
// carries a container's story; four finders grow a range of siblings around an anchor
// child (path companions, layout neighbours, related neighbours, story roles). The
// serialisers write the chain of elements down to the content node with, at every level,
// only the range that belongs to the story.
//
// Ranges are inclusive positions in the container's full child list (text and comment
// nodes count).

#include <string>

#include "HtmlViewer/MailPrep/MailClassification.h"

namespace HtmlViewer {

bool IsBoilerplateElement(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle);
double ScoreContentCandidate(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AContainerStyle,
    const THtmlResolvedStyle& AStyle, THtmlMailLayoutKind AKind);
THtmlMailChildRange FindContentRun(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle);
THtmlMailChildRange FindPathCompanionRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, int APathPosition);
THtmlMailChildRange FindLayoutNeighbourRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor);
THtmlMailChildRange FindRelatedNeighbourRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor);

std::string ClassifyStoryRole(TMailContext& AContext, const THtmlNode* AChild, const THtmlNode* ARepresentative);
bool AreStoryRolesCompatible(std::string_view ARoleA, std::string_view ARoleB);
THtmlMailChildRange FindStoryRoleRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor);

void MergeChildRange(THtmlMailChildRange& ARange, bool AOk, int AFirst, int ALast);
inline void MergeChildRange(THtmlMailChildRange& ARange, const THtmlMailChildRange& AOther)
{
    MergeChildRange(ARange, AOther.Found, AOther.First, AOther.Last);
}
std::string SerializeContentPath(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);
std::string SerializeStoryContent(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);

}
