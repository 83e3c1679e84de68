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
