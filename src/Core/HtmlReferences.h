#pragma once

// Character references (HTML §13.2.5.72 to §13.2.5.80): the full WHATWG table of named
// references, with the legacy names that also count without a semicolon, and numeric
// references. The HTML parser decodes text runs and attribute values with these; the
// plain text of HTML mail uses the named references.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Core {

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

// The named reference at AText[AAt] == '&' (the longest name of the table that the text
// continues with): its value appended to AOut and the bytes it takes returned, or 0
// when none starts there. Looks at most 33 bytes ahead.
size_t DecodeHtmlNamedReference(std::string_view AText, size_t AAt, THtmlReferenceContext AContext, std::string& AOut);

}
