#pragma once

// Writes one CSS declaration block (a rule's body or a style attribute) into a
// resolved style: about 120 properties through the value parsers, the keywords
// inherit, initial, unset and revert, custom properties with var(), and a line height
// that follows the font size of the same block whatever the order.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

// Phase 0: only declarations without "!important"; 1: only those with it; any other
// value: all.
inline constexpr int CssPhaseNormal = 0;
inline constexpr int CssPhaseImportant = 1;
inline constexpr int CssPhaseAll = -1;

void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, std::string_view ADeclarations, float AWidthBase,
    float AHeightBase, int APhase);

bool ParseLinearGradient(std::string_view AValue, float& AAngle, std::vector<THtmlLinearGradientStop>& AStops);
bool ParseGradientStop(std::string_view AText, THtmlLinearGradientStop& AStop, bool& AHasOffset);
float ParseGradientAngle(std::string_view AText);
bool ParseListStyleType(std::string_view AText, THtmlListStyleType& AType);
bool ParseListStyleShorthand(std::string_view AText, THtmlListStyleType& AType);
void ApplyMarginShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyPaddingShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ParsePaddingSide(std::string_view AValue, float& APx, float& APercent);

}
