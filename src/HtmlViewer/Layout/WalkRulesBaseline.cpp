/*
 * Answers four questions about template structure with a fixed no; neither the node nor the style
 * is read, so a null node gets the same answer.
 */
#include "HtmlViewer/Layout/WalkRules.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"

namespace HtmlViewer {

using Velmora::Core::TrimCopy;




bool HasStructuredTemplateContent(const THtmlNode*)
{
    return false;
}




bool IsDivSectionCandidate(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}














bool HasContentBesideTables(const THtmlNode*)
{
    return false;
}

bool HasContentBesideTablesAndImages(const THtmlNode*)
{
    return false;
}














}
