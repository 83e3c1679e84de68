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

struct THtmlCssApplyContext;
using THtmlCssApplier = void (*)(THtmlCssApplyContext&);

// One declaration of a block, parsed once so that a rule applied to many elements is
// not read again for each.
struct THtmlCssDeclaration {
    std::string Name; // trimmed, lower case
    std::string Value; // without "!important", trimmed
    std::string Lower; // Value lower-cased; empty when it holds var() (known only after substitution)
    bool Important = false;
    bool IsCustomProperty = false;
    bool HasVariables = false;
    THtmlCssApplier Handler = nullptr; // nil for properties without an applier
};
struct THtmlCssDeclarationBlock {
    std::vector<THtmlCssDeclaration> Items;
    // Whether any declaration has (or lacks) "!important": a phase with nothing to do
    // skips the block without reading its declarations.
    bool HasImportant = false;
    bool HasNormal = false;
    bool empty() const { return Items.empty(); }
};

THtmlCssDeclarationBlock ParseCssDeclarationBlock(std::string_view ADeclarations);

// AParentFontSize: what relative font sizes (%, em, smaller, larger) refer to; 0 for
// the style's own size before the block.
void ApplyCssDeclarationBlock(THtmlResolvedStyle& AStyle, const THtmlCssDeclarationBlock& ABlock, float AWidthBase,
    float AHeightBase, int APhase, float AParentFontSize = 0);
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, std::string_view ADeclarations, float AWidthBase,
    float AHeightBase, int APhase, float AParentFontSize = 0);

bool ParseLinearGradient(std::string_view AValue, float& AAngle, std::vector<THtmlLinearGradientStop>& AStops);
bool ParseGradientStop(std::string_view AText, THtmlLinearGradientStop& AStop, bool& AHasOffset);
float ParseGradientAngle(std::string_view AText);
bool ParseListStyleType(std::string_view AText, THtmlListStyleType& AType);
bool ParseListStyleShorthand(std::string_view AText, THtmlListStyleType& AType);
void ApplyMarginShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyPaddingShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ParsePaddingSide(std::string_view AValue, float& APx, float& APercent);

}
