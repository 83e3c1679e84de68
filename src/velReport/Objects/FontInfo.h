#pragma once

// The family name and the embedding permission of a TrueType, OpenType (CFF) or
// TrueType-collection font, read from the table directory, the "name" table and the "OS/2"
// table (OpenType 1.9, "Font file", "name", "OS/2"). Every read is bounds-checked against
// the data: truncated, damaged or foreign data gives false, never a read past the end.

#include <cstdint>
#include <string>
#include <string_view>

namespace velReport {

struct TvrFontInfo {
    std::string Family;
    uint16_t FsType = 0;  // OS/2 embedding flags; 0 without an OS/2 table
    bool HasOS2 = false;  // an OS/2 table of at least 10 bytes was found
};

// True when a family name was found; never raises.
bool VrReadFontInfo(std::string_view AData, TvrFontInfo& AInfo);

// False with a German refusal when the licence flags forbid embedding the font.
bool VrCheckFontEmbedding(const TvrFontInfo& AInfo, std::string& AMessage);

// The big-endian readers under VrReadFontInfo. They raise
// Velmora::Core::EArgumentOutOfRangeException ("Schriftdatei zu kurz.") for a read past the
// end, except VrFontReadTag, which gives the empty text when fewer than four bytes remain.
uint16_t VrFontReadU16(std::string_view AData, uint64_t APos);
uint32_t VrFontReadU32(std::string_view AData, uint64_t APos);
std::string VrFontReadTag(std::string_view AData, uint64_t APos);
bool VrFontFindTable(std::string_view AData, uint64_t ADirectoryStart, std::string_view ATag, uint32_t& AOffset,
                     uint32_t& ALength);
std::string VrFontReadFamilyName(std::string_view AData, uint64_t ANameTableOffset);

}
