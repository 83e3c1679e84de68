#pragma once

#include <cstdint>

namespace HtmlViewer {

// The mode a document is shown in (HTML §13.2.6.4.1): its doctype decides it. The layout
// follows the quirks of the quirks mode standard in both quirks modes where it names them.
enum THtmlDocumentMode : uint8_t { hdmNoQuirks, hdmLimitedQuirks, hdmQuirks };

// Whether lines take their heights as the quirks mode standard's line height calculation
// quirk and blocks-ignore-line-height quirk say (quirks and limited quirks).
inline bool HasLineHeightQuirks(THtmlDocumentMode AMode)
{
    return AMode != hdmNoQuirks;
}

}
