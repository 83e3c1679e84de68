#include "HtmlViewer/Layout/WalkRules.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"

namespace HtmlViewer {

using Velmora::Core::TrimCopy;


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

bool HasMultipleBlockContentChildren(const THtmlNode*)
{
    return false;
}

bool IsEmptyLink(const THtmlNode*)
{
    return false;
}


bool IsDivSectionCandidate(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

TAlphaColor ReadInlineBackgroundColor(const THtmlNode*)
{
    return 0;
}

std::string SerializeChildrenMergingEmptyLinks(const THtmlNode* ANode)
{
    std::string html;
    for (int i = 0; ANode != nullptr && i < ANode->Children.Count(); ++i)
        html += SerializeNodeHtml(ANode->Children[i]);
    return html;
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


bool IsCenteredLinkTable(const THtmlNode*)
{
    return false;
}



bool IsImageLinkGallery(const THtmlNode*)
{
    return false;
}


bool IsButtonCell(const THtmlNode*, const THtmlResolvedStyle&)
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

std::string BuildChildrenHtmlWithFlexTables(const THtmlNode*, const THtmlResolvedStyle&)
{
    return {};
}




bool IsTextBlockContent(const THtmlNode*)
{
    return false;
}

bool IsPlainParagraphContent(const THtmlNode*)
{
    return false;
}

bool IsImageWithTextContent(const THtmlNode*)
{
    return false;
}

bool IsImageTextCard(const THtmlNode*)
{
    return false;
}

bool IsTemplateBlockContainer(const THtmlNode*)
{
    return false;
}

bool IsLoneImageBlock(const THtmlNode*)
{
    return false;
}

bool IsSingleImageCellTable(const THtmlNode*)
{
    return false;
}

bool HtmlHasUnstyledTextBlocks(const std::string&)
{
    return false;
}

bool HtmlHasTextFormatting(const std::string&)
{
    return false;
}

}
