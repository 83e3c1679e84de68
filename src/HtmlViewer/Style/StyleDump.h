#pragma once

// A resolved style in CSS terms, the way a browser's getComputedStyle() spells values
// (colours as rgb()/rgba(), lengths in px, keywords), so the cascade can be compared
// with a browser from outside.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

// The fixed property list of the dump, in output order.
const std::vector<std::string>& StyleDumpProperties();

// The value of one property of the list; empty for a name not in it.
std::string ComputedCssValue(const THtmlResolvedStyle& AStyle, std::string_view AProperty);

// "rgb(r, g, b)" or "rgba(r, g, b, a)".
std::string CssColorText(TAlphaColor AColor);

}
