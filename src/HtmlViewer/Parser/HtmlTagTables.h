#pragma once

// Flag table behind the parser's tag classes (internal to the parser).

#include <cstdint>
#include <string_view>

namespace HtmlViewer {

enum : uint32_t {
    tfVoid = 1u << 0,
    tfTableStructure = 1u << 1,
    tfTableCell = 1u << 2,
    tfTableContent = 1u << 3,
    tfTableSection = 1u << 4,
    tfClosesP = 1u << 5,
    tfBlockText = 1u << 6,
    tfKnown = 1u << 7,
    tfLightSkipped = 1u << 8,
    tfRawText = 1u << 9,
    tfHeadContent = 1u << 10,
    tfHeadRawText = 1u << 11,
};

// Flags of a lower-case tag name; 0 for tags in no class.
uint32_t TagFlags(std::string_view ALowerTag);
// The same for a name in any letter case.
uint32_t TagFlagsFolded(std::string_view ATag);

}
