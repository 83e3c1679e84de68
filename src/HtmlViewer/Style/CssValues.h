#pragma once

// The lowest CSS value functions: cleaning values, splitting declaration blocks and
// value lists, var() substitution, locale-free numbers and lengths in CSS pixels
// (units, percentages, calc() with + and -, min(), max(), clamp()).
//
// Lengths become pixels when they are read, against a percentage base and a font size
// supplied by the caller (0 or less: missing). The root font size is 16 px; viewport
// heights are not known here (vh, vmin, vmax give the caller's default). Nothing
// raises: unreadable values give the default the caller passes.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

// Removes every "!important" (any case), trims, removes one pair of equal outer quotes
// and trims again.
std::string CleanCssValue(std::string_view AText);
// CleanCssValue without the "!important" step.
std::string UnquoteCssString(std::string_view AText);

// Parts between separators outside quotes and parentheses, trimmed, empty ones dropped.
std::vector<std::string> SplitCssDeclarations(std::string_view ABlock);
std::vector<std::string> SplitCssCommaList(std::string_view AText);
// White-space separated tokens outside quotes and parentheses; with ASplitAtSlash a
// "/" ends a token and is a token of its own.
std::vector<std::string> SplitCssValueTokens(std::string_view AText, bool ASplitAtSlash);

bool HasCssDeclaration(std::string_view ABlock, std::string_view APropertyName);
// 1-based position of the first ',' outside parentheses, or 0.
size_t FindTopLevelComma(std::string_view AText);

// Largest text one declaration may grow to by var() substitution. A chain of custom
// properties that each refer to the previous one several times grows exponentially;
// beyond this the declaration is invalid, as CSS Custom Properties §3 prescribes for
// substitutions that grow without bound.
inline constexpr size_t CssVariableSubstitutionLimit = 64 * 1024;

// True when the value holds a var() reference.
bool FindCssVariableReference(std::string_view AValue);
// The value with its var() references replaced from the custom properties of AStyle
// (falling back to the written fallback, or to nothing). False, with AResult empty,
// when the substituted text would exceed CssVariableSubstitutionLimit.
bool TryResolveCssVariables(std::string_view AValue, const THtmlResolvedStyle& AStyle, std::string& AResult);
// TryResolveCssVariables; an over-long substitution gives the empty text.
std::string ResolveCssVariables(std::string_view AValue, const THtmlResolvedStyle& AStyle);

// The leading number of the cleaned value in invariant form ("," read as "."), or empty.
std::string ExtractCssNumberText(std::string_view AValue);
float StrToFloatInvariantDef(std::string_view AText, float ADefault);
bool TryStrToFloatInvariant(std::string_view AText, float& AValue);
// Decimal integer with optional sign (surrounding blanks allowed); false otherwise.
bool TryStrToIntInvariant(std::string_view AText, int& AValue);
bool TryParsePlainNumber(std::string_view AValue, float& ANumber);

float ParseCssLength(std::string_view AValue, float ADefault, float APercentBase, float AFontSize);
float ParseCssLengthPx(std::string_view AValue, float ADefault);
float ParseCssLengthEm16(std::string_view AValue, float ADefault);
float ParseCalcLength(std::string_view AValue, float ADefault, float APercentBase);
float ParseCalcPercent(std::string_view AValue);
bool TryParseCssMinMaxClamp(std::string_view AValue, float ADefault, float APercentBase, float AFontSize,
    float& AResult);
bool TryParseCssMinMaxClampPercent(std::string_view AValue, float& AResult);
// A percentage as 0..100; 0 when the value is no percentage.
float ParseCssPercentNumber(std::string_view AValue);

// The screen size in logical pixels, published by the host (the GUI thread reads its
// screen and calls SetScreenSize); unknown until then.
void SetScreenSize(float AWidth, float AHeight);
bool TryGetScreenSize(float& AWidth, float& AHeight);
float GetDeviceWidth(float AFallback);
float GetDeviceHeight(float AFallback);

}
