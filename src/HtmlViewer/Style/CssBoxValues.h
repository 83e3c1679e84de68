#pragma once

// Layout-related CSS values: intrinsic sizes, flex-basis, flex and flex-flow, the
// alignment keywords of flex and grid, margin and inset sides, the inset shorthand,
// aspect-ratio, grid lines, grid areas and grid-template. Grid track lists stay text:
// the grid layout reads them. Two corrections of table elements after the cascade.

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;

// table, tr, td and th keep their table role whatever the style sheets say, unless
// they are display: none.
void ApplyTableDisplayFallback(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// A table row gives up margins, paddings, widths, box sizing, float and clear.
void ClearTableRowBoxFields(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);

void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec);
bool TryParseIntrinsicSize(std::string_view AValue, float APercentBase, THtmlIntrinsicSizeSpec& ASpec);
void ApplyFlexBasis(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyFlexShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyFlexFlow(std::string_view AValue, THtmlResolvedStyle& AStyle);
THtmlFlexAlignItemsKind ParseAlignItemsValue(std::string_view AValue, THtmlFlexAlignItemsKind ADefault);
THtmlFlexJustifyKind ParseJustifyContentValue(std::string_view AValue, THtmlFlexJustifyKind ADefault);
void SplitSlashPair(std::string_view AValue, std::string& AFirst, std::string& ASecond);
void SplitPairValue(std::string_view AValue, std::string& AFirst, std::string& ASecond);
void ParseMarginSide(std::string_view AValue, bool& AIsAuto, float& APx);
void ParseInsetSide(std::string_view AValue, bool& AHasValue, float& APx);
void ApplyInsetShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
bool TryParseAspectRatio(std::string_view AValue, float& AWidth, float& AHeight);
void ParseGridLineValue(std::string_view AValue, int32_t& ANumber, bool& AIsSpan);
void ParseGridLinePair(std::string_view AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan);
void ApplyGridAutoFlow(std::string_view AValue, THtmlResolvedStyle& AStyle);
std::string RemoveQuotedStrings(std::string_view AValue);
bool IsGridAreaName(std::string_view AValue);
void ApplyGridArea(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyGridTemplate(std::string_view AValue, THtmlResolvedStyle& AStyle);

}
