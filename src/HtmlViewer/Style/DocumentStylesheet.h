#pragma once

// The style elements of an HTML text as a style sheet for one viewport width: comments
// removed, @media blocks kept when their queries hold (Media Queries 4 features mail
// uses: widths and heights with min-/max- and range forms, orientation, aspect ratio,
// resolution, prefers-color-scheme, hover, pointer), @supports entered, other at-rules
// dropped. Finished sheets sit in a process-wide cache of 48 entries keyed by viewport,
// screen and the style text; every caller receives its own copy.
//
// The media context: 1 dppx, a light colour scheme, no hover and a fine pointer.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlCssStylesheet;

inline constexpr size_t DocumentStylesheetCacheCapacity = 48;

struct THtmlMediaContext {
    float ViewportWidth = 0;
    float DeviceWidth = 0;
    float DeviceHeight = 0;
};

std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(std::string_view AHtml, float AViewportWidth);
std::string ExtractEmbeddedStyleElements(std::string_view AHtml);

// The contents of every style element in order, comments and comment delimiters
// replaced by one space each.
std::vector<std::string> ExtractStyleTexts(std::string_view AHtml);

void ParseStylesheetText(std::string_view AText, THtmlCssStylesheet& AStylesheet, const THtmlMediaContext& AContext);
void AddStyleRules(std::string_view ASelectors, std::string_view ABody, THtmlCssStylesheet& AStylesheet);

bool EvaluateMediaPrelude(std::string_view APrelude, const THtmlMediaContext& AContext);
bool EvaluateMediaFeature(std::string_view AText, const THtmlMediaContext& AContext);
std::vector<std::string> SplitMediaQueryList(std::string_view AText, char ASeparator);
std::vector<std::string> ExtractMediaFeatureGroups(std::string_view AText);
bool MatchMediaLengthFeature(float AActual, std::string_view AName, std::string_view AValue);
bool GetMediaFeatureValue(std::string_view AName, const THtmlMediaContext& AContext, float& AValue);
bool CompareMediaRange(float ALeft, float ARight, std::string_view AOperator);
bool ParseMediaResolution(std::string_view AText, float& ADppx);

// Entries in the process-wide document cache (for tests).
size_t DocumentStylesheetCacheCount();

}
