/*
 * Turns numbers into short text for markup with to_chars, which does not depend on the locale.
 */
#include "HtmlViewer/Layout/MarkupNumbers.h"

#include <charconv>
#include <cmath>

namespace HtmlViewer {

// Ties go to even in the default rounding mode, so 2.5 gives "2" and 3.5 gives "4".
std::string FormatIntegerNumber(double AValue)
{
    double rounded = std::nearbyint(AValue);
    if (rounded == 0)
        rounded = 0; // no "-0"
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 0);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string FormatDecimalNumber(double AValue)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, 3);
    if (error != std::errc())
        return "0";
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
        // Runs only after a point was found: "50.000" becomes "50", "33.330" becomes "33.33".
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

}
