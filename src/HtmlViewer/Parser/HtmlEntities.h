#pragma once

// Character references (HTML §13.2.5.72 to §13.2.5.80): the full WHATWG table of named
// references, with the legacy names that also count without a semicolon, and numeric
// references. The parser decodes text runs and attribute values with these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

struct THtmlNamedReference {
    const char* Name; // without "&"; with the ";" when the table has one
    const char* Value; // UTF-8
};

extern const THtmlNamedReference HtmlNamedReferences[];
extern const size_t HtmlNamedReferenceCount;

enum THtmlReferenceContext : uint8_t {
    hrcText,
    // In attribute values a legacy name without ";" followed by "=" or an ASCII letter
    // or digit stays as written (HTML §13.2.5.73), so "?a=1&copy=2" keeps its query.
    hrcAttribute,
};

// Decodes every character reference. Numeric references follow HTML §13.2.5.80: 0,
// surrogates and values above U+10FFFF become U+FFFD, and 0x80-0x9F are read as
// windows-1252. Anything that is not a reference stays as written.
std::string DecodeHtmlReferences(std::string_view AText, THtmlReferenceContext AContext);

// Text runs of a full-fidelity parse.
inline std::string DecodeHtmlText(std::string_view AText) { return DecodeHtmlReferences(AText, hrcText); }
// Attribute values.
inline std::string DecodeHtmlAttributeValue(std::string_view AText)
{
    return DecodeHtmlReferences(AText, hrcAttribute);
}

}
