#include "HtmlViewer/Layout/WalkRules.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssValues.h"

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

const THtmlNode* FindOwningTable(const THtmlNode* ARow)
{
    for (const THtmlNode* node = ARow != nullptr ? ARow->Parent : nullptr; node != nullptr; node = node->Parent)
        if (node->IsTag("table"))
            return node;
    return nullptr;
}

bool BuildTableRowBlock(THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

void ApplyEnclosingTableBox(THtmlLayoutBuildContext&, const THtmlNode*, const THtmlResolvedStyle&)
{
}

bool IsImageInlineWithText(const THtmlNode*, const THtmlResolvedStyle&)
{
    return false;
}

std::string ReadImageSourceUrl(const THtmlNode* AImage, float)
{
    return AImage != nullptr ? AImage->Attr("src") : std::string();
}

float ParseAttributeLengthPx(const std::string& AText, float AFallback)
{
    return AText.empty() ? AFallback : ParseCssLengthPx(AText, AFallback);
}

float GetStyleHeightPx(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle)
{
    float height = AElement != nullptr ? ParseAttributeLengthPx(AElement->Attr("height"), 0) : 0;
    return height > 0 ? height : std::max(0.0f, AStyle.HeightPx);
}

THtmlViewerFormControlKind GetFormControlKind(const THtmlNode* ANode)
{
    std::string type = GetFormControlTypeName(ANode);
    if (type.empty())
        return hfckNone;
    static constexpr struct {
        const char* Name;
        THtmlViewerFormControlKind Kind;
    } Kinds[] = { { "password", hfckPassword }, { "hidden", hfckHidden }, { "checkbox", hfckCheckbox },
        { "radio", hfckRadio }, { "submit", hfckSubmit }, { "reset", hfckReset }, { "button", hfckButton },
        { "image", hfckImageSubmit }, { "file", hfckFile }, { "textarea", hfckTextarea }, { "select", hfckSelect } };
    for (const auto& entry : Kinds)
        if (type == entry.Name)
            return entry.Kind;
    return hfckText;
}

std::string GetFormControlDisplayText(const THtmlNode* ANode)
{
    return ANode != nullptr ? ANode->Attr("value") : std::string();
}

}
