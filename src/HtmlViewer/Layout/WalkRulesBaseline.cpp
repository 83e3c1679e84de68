#include "HtmlViewer/Layout/WalkRules.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

using Velmora::Core::TrimCopy;

THtmlLayoutSectionKind ClassifySectionKind(const THtmlNode*, const THtmlResolvedStyle&)
{
    return mlsNone;
}

bool TryAppendContainerBlock(THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&,
    THtmlLayoutSectionKind, const std::string&, int)
{
    return false;
}

bool BuildButtonFromElement(const THtmlNode*, const THtmlResolvedStyle&, THtmlLayoutButton&)
{
    return false;
}

std::string CleanButtonText(const std::string& AText)
{
    return TrimCopy(AText);
}

bool HasStructuredTemplateContent(const THtmlNode*)
{
    return false;
}

bool HasDescendantTable(const THtmlNode*)
{
    return false;
}

bool HasMultipleBlockContentChildren(const THtmlNode*)
{
    return false;
}

bool IsEmptyLink(const THtmlNode*)
{
    return false;
}

bool IsTransparentWrapper(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

bool IsDivSectionCandidate(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

bool IsTrackingPixelOnlyContent(const THtmlNode*)
{
    return false;
}

TAlphaColor ReadInlineBackgroundColor(const THtmlNode*)
{
    return 0;
}

std::string SerializeChildrenMergingEmptyLinks(const THtmlNode*)
{
    return {};
}

std::string BuildFlexContainerTableHtml(const THtmlNode*, const THtmlResolvedStyle&)
{
    return {};
}

std::string BuildInlineBlockFallbackHtml(const THtmlNode*, const THtmlResolvedStyle&)
{
    return {};
}

std::string BuildCssTableFallbackHtml(const THtmlNode*, const THtmlResolvedStyle&)
{
    return {};
}

bool IsSingleCellTable(const THtmlNode*, const THtmlNode*&)
{
    return false;
}

bool TryCollapseSingleCellTable(const THtmlNode*, const THtmlResolvedStyle&, const THtmlNode*&, THtmlResolvedStyle&)
{
    return false;
}

bool IsCenteredLinkTable(const THtmlNode*)
{
    return false;
}

bool IsPresentationTable(const THtmlNode*)
{
    return false;
}

bool IsImageInlineWithText(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

}
