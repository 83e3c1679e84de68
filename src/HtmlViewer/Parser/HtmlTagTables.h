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
    // The special elements of HTML §13.2.4.2: an end tag of another name stops at them.
    tfSpecial = 1u << 12,
    // The bounds of "has an element in scope" (HTML §13.2.4.2).
    tfScopeBoundary = 1u << 13,
    // The formatting elements of the list of active formatting elements (HTML §13.2.4.3).
    tfFormatting = 1u << 14,
    // Elements that put a marker on that list (cells, captions, objects).
    tfFormattingMarker = 1u << 15,
    // Special elements whose start tag still reconstructs the active formatting elements.
    tfReconstructs = 1u << 16,
    // Text-only elements whose content is character data with references decoded (RCDATA).
    tfEscapableRawText = 1u << 17,
    tfHeading = 1u << 18, // h1 to h6
    tfRubyText = 1u << 19, // rb, rp, rt, rtc
    tfRuby = 1u << 20,
};

// Ids of the tags the tree builder tests by name. Every other name of the table gets an
// id from tiFirstOther on (below TagTableIdCount); a name outside the table has tiNone.
enum TTagId : uint32_t {
    tiNone,
    tiTable,
    tiCaption,
    tiColgroup,
    tiCol,
    tiTbody,
    tiThead,
    tiTfoot,
    tiTr,
    tiTd,
    tiTh,
    tiP,
    tiUl,
    tiOl,
    tiLi,
    tiDl,
    tiDd,
    tiDt,
    tiSelect,
    tiDatalist,
    tiOptgroup,
    tiOption,
    tiHead,
    tiHtml,
    tiBody,
    tiBr,
    tiA,
    tiFirstOther,
};

struct TTagClass {
    uint32_t Flags = 0;
    uint32_t Id = tiNone;
};

// One more than the largest id of a table name.
uint32_t TagTableIdCount();
// Flags and id of a lower-case tag name; no flags and tiNone for names outside the table.
TTagClass TagClass(std::string_view ALowerTag);
// Flags of a lower-case tag name; 0 for tags in no class.
inline uint32_t TagFlags(std::string_view ALowerTag)
{
    return TagClass(ALowerTag).Flags;
}
// The same for a name in any letter case.
TTagClass TagClassFolded(std::string_view ATag);
uint32_t TagFlagsFolded(std::string_view ATag);
// Whether a table-structure element (its tag id and flags) takes the child (its tag id
// and flags) without fostering it out of the table.
bool IsAllowedTableChildTag(uint32_t AParent, uint32_t AParentFlags, uint32_t AChild, uint32_t AChildFlags);

}
