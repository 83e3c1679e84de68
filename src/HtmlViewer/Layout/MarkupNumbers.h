#pragma once

// Numbers in the markup the layout writes itself (the presentation tables of mail
// templates and inline-block rows): written with a full stop whatever the locale; the
// integer form rounds halves to even, the decimal form keeps at most three decimals.

#include <string>

namespace HtmlViewer {

// The integer form (halves to even) and the decimal form ("0.###") of generated markup.
std::string FormatIntegerNumber(double AValue);
std::string FormatDecimalNumber(double AValue);

}
