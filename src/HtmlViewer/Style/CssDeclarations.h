#pragma once

// Writes one CSS declaration block (a rule's body or a style attribute) into a
// resolved style: about 120 properties through the value parsers, the keywords
// inherit, initial, unset and revert, custom properties with var(), and a line height
// that follows the font size of the same block whatever the order.

#include <array>
#include <cstdint>
#include <memory>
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

// What a margin, padding or colour declaration writes when that does not depend on the
// style it is applied to (fixed lengths, a valid colour): found once when the block is
// parsed, by running the property's applier on two unlike styles and comparing; applying
// the declaration is then a copy of the fields in Mask.
struct THtmlCssFixedEffect {
    uint32_t Mask = 0; // 0: none, the applier runs
    std::array<float, 12> Floats {};
    std::array<bool, 4> Flags {};
    std::array<TAlphaColor, 2> Colors {};
};

// A unitless line height (or "normal") read once when the block is parsed.
struct THtmlCssLineHeightValue {
    uint8_t Kind = 0; // 0: read at application, 1: normal, 2: a number of at most 10
    double Number = 0;
    float Multiplier = 0;
};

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
    uint8_t Keyword = 0; // of Lower: 1 inherit, 2 unset, 3 initial or revert
    THtmlCssFixedEffect Fixed;
    THtmlCssLineHeightValue LineHeight;
};
struct THtmlCssDeclarationBlock {
    std::vector<THtmlCssDeclaration> Items;
    // Whether any declaration has (or lacks) "!important": a phase with nothing to do
    // skips the block without reading its declarations.
    bool HasImportant = false;
    bool HasNormal = false;
    // Every declaration a fixed effect or a line height read beforehand: the block is
    // applied without its appliers.
    bool AllRead = false;
    bool empty() const { return Items.empty(); }
};

// AReadAhead: also read the fixed effects and line heights (worth it for a block applied
// to many elements: a rule's, or one shared through SharedCssDeclarationBlock).
THtmlCssDeclarationBlock ParseCssDeclarationBlock(std::string_view ADeclarations, bool AReadAhead = false);

// The same block, shared: one process-wide memo by the text keeps the blocks parsed
// last (mail templates repeat the same style attributes and rule bodies on thousands
// of elements, and every nested layout of a mail parses its fragment's again). The
// blocks never change once made; the memo is bounded in entries and in text bytes and
// safe to use from any thread.
std::shared_ptr<const THtmlCssDeclarationBlock> SharedCssDeclarationBlock(std::string_view ADeclarations,
    bool AReadAhead = false);
// The memo's bounds: texts held, their bytes, and the longest text it takes (a longer
// one is parsed each time: it would push out many short ones and rarely repeats).
inline constexpr size_t SharedCssDeclarationBlockCapacity = 4096;
inline constexpr size_t SharedCssDeclarationBlockTextBytes = 4u << 20;
inline constexpr size_t SharedCssDeclarationBlockLongestText = 16u << 10;

// Whether the block declares the property (a trimmed, lower-case name): for a block
// parsed from a text, the same answer as HasCssDeclaration on that text.
bool BlockHasDeclaration(const THtmlCssDeclarationBlock& ABlock, std::string_view APropertyName);

// Blocks parsed by SharedCssDeclarationBlock since the process started (a work counter
// for tests), and the number of texts its memo holds now.
uint64_t SharedCssDeclarationBlockParses();
size_t SharedCssDeclarationBlockCount();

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
