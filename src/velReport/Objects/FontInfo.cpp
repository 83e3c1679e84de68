/*
 * Reads the family name and the embedding flags straight from the bytes of a font file and decides
 * from the flags whether the font may be embedded. VrReadFontInfo checks the signature, finds the
 * tables through the directory and hands the name table to VrFontReadFamilyName. The 16 and 32 bit
 * reads check their bounds and throw when the data ends early; VrReadFontInfo turns that exception
 * into false. VrCheckFontEmbedding then works on the filled record alone.
 */
#include "velReport/Objects/FontInfo.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <cstdio>

namespace velReport {

namespace {

[[noreturn]] void VrFontTooShort() { throw Velmora::Core::EArgumentOutOfRangeException("Schriftdatei zu kurz."); }

void VrFontAppendUtf16Be(std::string& AOut, std::string_view AData, uint64_t AStart, uint64_t ALength)
{
    // Pairs of bytes; an odd last byte is dropped. Surrogate pairs join, a lone surrogate
    // becomes U+FFFD.
    std::u16string units;
    for (uint64_t i = 0; i + 1 < ALength; i += 2)
        units.push_back(static_cast<char16_t>(VrFontReadU16(AData, AStart + i)));
    AOut += Velmora::Core::Utf16ToUtf8(units);
}

}

uint16_t VrFontReadU16(std::string_view AData, uint64_t APos)
{
    // The position is compared first because the subtraction is unsigned and would wrap for a
    // position past the end. With 10 bytes, position 8 is the last one that reads.
    if (APos > AData.size() || AData.size() - APos < 2)
        VrFontTooShort();
    return static_cast<uint16_t>((static_cast<unsigned char>(AData[APos]) << 8) |
                                 static_cast<unsigned char>(AData[APos + 1]));
}

uint32_t VrFontReadU32(std::string_view AData, uint64_t APos)
{
    return (static_cast<uint32_t>(VrFontReadU16(AData, APos)) << 16) | VrFontReadU16(AData, APos + 2);
}

// Gives "" instead of throwing when fewer than four bytes are left, so each caller decides what a
// missing tag means.
std::string VrFontReadTag(std::string_view AData, uint64_t APos)
{
    if (APos > AData.size() || AData.size() - APos < 4)
        return "";
    return std::string(AData.substr(APos, 4));
}

bool VrFontFindTable(std::string_view AData, uint64_t ADirectoryStart, std::string_view ATag, uint32_t& AOffset,
                     uint32_t& ALength)
{
    AOffset = 0;
    ALength = 0;
    uint16_t count = VrFontReadU16(AData, ADirectoryStart + 4);
    for (uint32_t i = 0; i < count; ++i) {
        // The directory header takes 12 bytes and each record 16: with the directory at 0, the
        // record with index 2 starts at 44.
        uint64_t record = ADirectoryStart + 12 + 16ull * i;
        std::string tag = VrFontReadTag(AData, record);
        if (tag.empty())
            VrFontTooShort();
        if (tag != ATag)
            continue;
        uint32_t offset = VrFontReadU32(AData, record + 8);
        uint32_t length = VrFontReadU32(AData, record + 12);
        // Added in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. The
        // offset counts from the start of the data, not from the directory, also for a font inside
        // a collection.
        if (static_cast<uint64_t>(offset) + length > AData.size())
            return false;
        AOffset = offset;
        ALength = length;
        return true;
    }
    return false;
}

// Name 16, the typographic family, wins over name 1 wherever it stands in the table; within the
// same kind the first non-empty string counts. With "Foo Light" as name 1 and "Foo" as name 16,
// the result is "Foo".
std::string VrFontReadFamilyName(std::string_view AData, uint64_t ANameTableOffset)
{
    uint16_t count = VrFontReadU16(AData, ANameTableOffset + 2);
    uint16_t storage = VrFontReadU16(AData, ANameTableOffset + 4);
    std::string family;
    bool fromTypographic = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t record = ANameTableOffset + 6 + 12ull * i;
        uint16_t platform = VrFontReadU16(AData, record);
        uint16_t encoding = VrFontReadU16(AData, record + 2);
        uint16_t nameId = VrFontReadU16(AData, record + 6);
        uint16_t length = VrFontReadU16(AData, record + 8);
        uint16_t offset = VrFontReadU16(AData, record + 10);
        if (nameId != 1 && nameId != 16)
            continue;
        uint64_t start = ANameTableOffset + storage + offset;
        bool utf16 = platform == 0 || platform == 3;
        bool macRoman = platform == 1 && encoding == 0;
        if (!utf16 && !macRoman)
            continue;
        // Only the first string and one later typographic family can decide. The others are
        // checked against the end of the data but not decoded, so that many records sharing
        // one long string cost nothing each.
        if (!family.empty() && (nameId != 16 || fromTypographic)) {
            // Rounds an odd length down as the decoder does, so 7 counts as 6 and a skipped string
            // passes the same bounds check as a decoded one.
            uint64_t used = utf16 ? length / 2 * 2 : length;
            if (start > AData.size() || AData.size() - start < used)
                VrFontTooShort();
            continue;
        }
        std::string text;
        if (utf16)
            VrFontAppendUtf16Be(text, AData, start, length);
        else {
            if (start > AData.size() || AData.size() - start < length)
                VrFontTooShort();
            // Each byte stands for the character of the same code.
            for (uint64_t k = 0; k < length; ++k)
                Velmora::Core::AppendUtf8(text, static_cast<unsigned char>(AData[start + k]));
        }
        // An empty string does not settle the choice; a later record can still supply the family.
        if (text.empty())
            continue;
        if (family.empty()) {
            family = text;
            fromTypographic = nameId == 16;
        } else {
            // Only a name 16 gets here while the family comes from name 1; the check before
            // decoding has skipped the rest.
            family = text;
            fromTypographic = true;
        }
    }
    return family;
}

// AInfo is reset first, so nothing from an earlier font survives. On false the family is empty,
// but FsType and HasOS2 may already be filled from this font.
bool VrReadFontInfo(std::string_view AData, TvrFontInfo& AInfo)
{
    AInfo = TvrFontInfo{};
    if (AData.size() < 12)
        return false;
    try {
        uint64_t start = 0;
        // In a collection the offset of the first font stands at byte 12; the other fonts are not
        // looked at.
        if (VrFontReadTag(AData, 0) == "ttcf")
            start = VrFontReadU32(AData, 12);
        std::string version = VrFontReadTag(AData, start);
        // The length is given because the signature begins with a zero byte, at which a plain
        // literal would end as an empty text.
        if (version != std::string_view("\0\1\0\0", 4) && version != "OTTO" && version != "true")
            return false;
        uint32_t offset = 0, length = 0;
        // The flags occupy bytes 8 and 9 of the table, so it needs at least 10 bytes. A missing or
        // shorter table is no error: HasOS2 just stays unset.
        if (VrFontFindTable(AData, start, "OS/2", offset, length) && length > 9) {
            AInfo.FsType = VrFontReadU16(AData, static_cast<uint64_t>(offset) + 8);
            AInfo.HasOS2 = true;
        }
        if (VrFontFindTable(AData, start, "name", offset, length))
            AInfo.Family = VrFontReadFamilyName(AData, offset);
    } catch (const Velmora::Core::EArgumentOutOfRangeException&) {
        AInfo.Family.clear();
        return false;
    }
    return !AInfo.Family.empty();
}

bool VrCheckFontEmbedding(const TvrFontInfo& AInfo, std::string& AMessage)
{
    AMessage.clear();
    char flags[8];
    std::snprintf(flags, sizeof flags, "%.4x", static_cast<unsigned>(AInfo.FsType));
    // Tested before the bitmap flag, so 0x0202 reports the licence message. Flags other than these
    // two do not prevent embedding.
    if (AInfo.FsType & 0x0002) {
        AMessage = "Die Lizenz der Schrift \"" + AInfo.Family + "\" verbietet das Einbetten (fsType 0x" + flags + ").";
        return false;
    }
    if (AInfo.FsType & 0x0200) {
        AMessage = "Die Schrift \"" + AInfo.Family + "\" darf nur als Bitmap eingebettet werden (fsType 0x" + flags + ").";
        return false;
    }
    return true;
}

}
