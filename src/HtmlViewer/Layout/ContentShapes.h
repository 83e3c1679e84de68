#pragma once

// Small pure operations of the newsletter rules: a label's normalised text, the last
// value of a property in a style attribute, the solid colour that stands in for a
// linear gradient, a simple colour parser, and bounded tests of what an element holds
// (flowing text, an image with a caption, an image gallery, template blocks, a lone
// image) from which the cell builder and the walk choose runs, nested HTML or an image.
// (The shape tests the walk and the cell builder ask are declared in WalkRules.h.)

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;

// White space as the style says, no-break and narrow no-break spaces as blanks, word
// joiners dropped, the text transform applied, then trimmed of blanks and line breaks.
std::string NormalizeRunText(std::string_view AText, const THtmlResolvedStyle& AStyle);
// The trimmed value of the last declaration of the property; false when it is empty.
bool TryGetInlineStyleValue(std::string_view AStyleText, std::string_view AName, std::string& AValue);
// The colour text that stands in for a linear-gradient value; empty for other values
// and for gradients with transparent stops.
std::string GradientFallbackColorText(std::string_view AValue);
// "#rgb", "#rrggbb", "rgb(r, g, b)" and gradients through their fallback; opaque.
bool TryParseSimpleColor(std::string_view AText, TAlphaColor& AColor);
// Element children (div, p, h1-h6, ul, ol, table) whose text is not blank.
int CountTextBearingBlockChildren(const THtmlNode* AElement);
// A block-displayed link with two or more text blocks, at most seven levels below.
bool HasBlockLinkList(const THtmlNode* AElement);
bool AllNestedTablesAreImageCells(const THtmlNode* AElement);

}
