/*
 * Checks how family name and fsType are read from font data, how the embedding decision follows
 * from them, and the bounds-checked big-endian reads underneath. For the ReportFontInfo tests a
 * Python script writes fixture fonts and a manifest once per suite, and the values fontTools read
 * become the expected ones. The damage test patches bytes in copies of a good font, at offsets
 * taken from the font's own tables. The ReportFontReaders tests build their data in memory and
 * need neither Python nor the folder.
 */
#include "velReport/Objects/FontInfo.h"

#include "Core/Exceptions.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velReport;
using namespace velReportTest;

namespace {

// One manifest line. Family is already decoded from hex here, so it can be compared directly with
// TvrFontInfo::Family.
struct FontFixtureLine {
    std::string Path;
    std::string Family;
    unsigned FsType = 0;
};

// Decodes two digits per byte, so "4772" gives "Gr"; an odd last digit is dropped. Hex keeps
// non-ASCII names intact and stops a tab in a name from being taken for a column separator.
std::string FontHexToText(const std::string& AHex)
{
    std::string text;
    for (size_t i = 0; i + 1 < AHex.size(); i += 2)
        text += static_cast<char>(std::stoi(AHex.substr(i, 2), nullptr, 16));
    return text;
}

// The fixtures fontTools writes, with what fontTools reads from them and from two real
// fonts: DejaVu Sans (TrueType outlines) and Nimbus Sans of the URW base 35 (CFF).
class ReportFontInfo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = std::make_unique<TempFolder>();
        int status = 0;
        // The script's error output is merged into its normal output, so the assertion below can
        // show why it failed.
        std::string output = RunPeer("/usr/bin/python3 " + ShellQuote(VELMORA_TEST_DATA_DIR "/Objects/font_fixtures.py") +
                                         " " + ShellQuote(Folder->Path()) +
                                         " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
                                         " /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf 2>&1",
                                     status);
        ASSERT_EQ(status, 0) << output;
        std::istringstream manifest(ReadWholeFile(Folder->File("manifest.tsv")));
        std::string line;
        // Three columns separated by tabs: path, family in hex, fsType in decimal. For "a.ttf",
        // "4772" and "8" the tabs are at 5 and 10, so the family is the 4 characters from position
        // 6.
        while (std::getline(manifest, line)) {
            FontFixtureLine entry;
            size_t tab1 = line.find('\t');
            size_t tab2 = line.find('\t', tab1 + 1);
            entry.Path = line.substr(0, tab1);
            entry.Family = FontHexToText(line.substr(tab1 + 1, tab2 - tab1 - 1));
            entry.FsType = static_cast<unsigned>(std::stoul(line.substr(tab2 + 1)));
            Lines.push_back(entry);
        }
    }
    static void TearDownTestSuite()
    {
        // Lines is static and filled by appending. Without clearing it, a repeated run in the same
        // process would find 24 entries where the first test expects 12.
        Lines.clear();
        Folder.reset();
    }
    // Usable only between suite set-up and tear-down, while Folder is set.
    static std::string Fixture(const std::string& AName) { return ReadWholeFile(Folder->File(AName)); }

    static std::unique_ptr<TempFolder> Folder;
    static std::vector<FontFixtureLine> Lines;
};

std::unique_ptr<TempFolder> ReportFontInfo::Folder;
std::vector<FontFixtureLine> ReportFontInfo::Lines;

// Writes the high byte first, as font files store numbers: 0x1234 becomes 12 34. It overwrites in
// place and never grows the string, so both bytes must already exist.
void FontPutU16(std::string& AData, size_t APos, uint16_t AValue)
{
    AData[APos] = static_cast<char>(AValue >> 8);
    AData[APos + 1] = static_cast<char>(AValue & 0xFF);
}

void FontPutU32(std::string& AData, size_t APos, uint32_t AValue)
{
    FontPutU16(AData, APos, static_cast<uint16_t>(AValue >> 16));
    FontPutU16(AData, APos + 2, static_cast<uint16_t>(AValue & 0xFFFF));
}

}

TEST_F(ReportFontInfo, FamilyAndFsTypeAgreeWithFontTools)
{
    // Guards against an empty or short manifest, with which the loop would pass after checking
    // little or nothing.
    ASSERT_EQ(Lines.size(), 12u);
    for (const FontFixtureLine& line : Lines) {
        TvrFontInfo info;
        EXPECT_TRUE(VrReadFontInfo(ReadWholeFile(line.Path), info)) << line.Path;
        EXPECT_EQ(info.Family, line.Family) << line.Path;
        EXPECT_EQ(info.FsType, line.FsType) << line.Path;
        EXPECT_TRUE(info.HasOS2) << line.Path;
    }
    // The cases the rule is there for, spelt out.
    TvrFontInfo info;
    ASSERT_TRUE(VrReadFontInfo(Fixture("typographic.ttf"), info));
    EXPECT_EQ(info.Family, "Brimvale Test");  // ID 16 replaces the earlier ID 1 "Brimvale Test Light"
    ASSERT_TRUE(VrReadFontInfo(Fixture("pair.ttc"), info));
    EXPECT_EQ(info.Family, "Brimvale First");
    EXPECT_EQ(info.FsType, 0x0008);
    ASSERT_TRUE(VrReadFontInfo(Fixture("mac-only.ttf"), info));
    EXPECT_EQ(info.Family, "Brimvale Mac");
    ASSERT_TRUE(VrReadFontInfo(Fixture("umlaut.ttf"), info));
    EXPECT_EQ(info.Family, "Grüße 中文");
    ASSERT_TRUE(VrReadFontInfo(ReadWholeFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"), info));
    EXPECT_EQ(info.Family, "Nimbus Sans");
}

TEST_F(ReportFontInfo, EmbeddingFollowsTheLicenceFlags)
{
    struct Case {
        const char* File;
        bool Allowed;
        const char* Message;
    };
    // 0x0202 carries both 0x0002 and 0x0200. The expected text is the one for the outright ban, so
    // that flag must be tested before the bitmap-only one.
    const Case cases[] = {
        {"fstype-0000.ttf", true, ""},
        {"fstype-0004.ttf", true, ""},
        {"fstype-0008.ttf", true, ""},
        {"fstype-0002.ttf", false, "Die Lizenz der Schrift \"Brimvale Test\" verbietet das Einbetten (fsType 0x0002)."},
        {"fstype-0202.ttf", false, "Die Lizenz der Schrift \"Brimvale Test\" verbietet das Einbetten (fsType 0x0202)."},
        {"fstype-0200.ttf", false,
         "Die Schrift \"Brimvale Test\" darf nur als Bitmap eingebettet werden (fsType 0x0200)."},
    };
    for (const Case& c : cases) {
        TvrFontInfo info;
        ASSERT_TRUE(VrReadFontInfo(Fixture(c.File), info)) << c.File;
        // Filled beforehand to show that an allowed font clears the message rather than leaving
        // old text in it.
        std::string message = "vorher";
        EXPECT_EQ(VrCheckFontEmbedding(info, message), c.Allowed) << c.File;
        EXPECT_EQ(message, c.Message) << c.File;
    }
    // HasOS2 is not set here: with no licence flags read from the font, embedding is allowed.
    TvrFontInfo withoutOs2;
    withoutOs2.Family = "Ohne";
    std::string message;
    EXPECT_TRUE(VrCheckFontEmbedding(withoutOs2, message));
}

TEST_F(ReportFontInfo, DamagedDataGivesFalseAndNeverReadsPastTheEnd)
{
    const std::string font = Fixture("typographic.ttf");
    uint32_t nameOffset = 0, nameLength = 0;
    ASSERT_TRUE(VrFontFindTable(font, 0, "name", nameOffset, nameLength));

    // Every prefix: a copy of exactly that size, so that a read past its end is a read past
    // an allocation (AddressSanitizer builds report it).
    for (size_t size = 0; size < font.size(); ++size) {
        // Size 0 still allocates one byte, but the view passed on has length 0.
        std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
        std::copy(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
        TvrFontInfo info;
        bool ok = VrReadFontInfo(std::string_view(copy.get(), size), info);
        // Failure is certain only while the name table is cut short. With the table at 300 and 100
        // bytes long, sizes up to 399 must fail; a longer prefix may go either way, but a failure
        // must leave Family empty.
        if (size < static_cast<size_t>(nameOffset) + nameLength) {
            EXPECT_FALSE(ok) << size;
        }
        if (!ok) {
            EXPECT_TRUE(info.Family.empty()) << size;
        }
    }

    // Apply gets the data and the offset of the name table. The lambdas capture nothing, which is
    // what lets them convert to a plain function pointer.
    struct Patch {
        const char* What;
        void (*Apply)(std::string&, uint32_t);
    };
    const Patch patches[] = {
        {"name record past the end",
         [](std::string& data, uint32_t name) {
             uint16_t count = static_cast<uint16_t>((static_cast<unsigned char>(data[name + 2]) << 8) |
                                                    static_cast<unsigned char>(data[name + 3]));
             // Records of 12 bytes follow the 6-byte table header, and bytes 10 and 11 of a record
             // hold its string's offset.
             for (uint16_t i = 0; i < count; ++i)
                 FontPutU16(data, name + 6 + 12u * i + 10, 0xFFF0);
         }},
        {"name record count past the end", [](std::string& data, uint32_t name) { FontPutU16(data, name + 2, 0xFFFF); }},
        {"table count past the end, no name table before it",
         [](std::string& data, uint32_t) {
             uint16_t count = static_cast<uint16_t>((static_cast<unsigned char>(data[4]) << 8) |
                                                    static_cast<unsigned char>(data[5]));
             // The directory starts at 12 with 16 bytes per entry, tag first. The name entry is
             // retagged so that the search cannot stop at it and has to run on into the entries
             // the false count promises.
             for (uint16_t i = 0; i < count; ++i)
                 if (data.compare(12 + 16u * i, 4, "name") == 0)
                     data.replace(12 + 16u * i, 4, "nome");
             FontPutU16(data, 4, 0xFFFF);
         }},
        {"unknown version", [](std::string& data, uint32_t) { data.replace(0, 4, "wOFF"); }},
        {"collection offset past the end",
         [](std::string& data, uint32_t) {
             // With the collection tag in front, the four bytes at 12 are read as the first font's
             // offset. Adding 16 to 0xFFFFFFF0 wraps to 0 in 32 bits, so a bounds check on such a
             // sum would miss it.
             data.replace(0, 4, "ttcf");
             FontPutU32(data, 12, 0xFFFFFFF0u);
         }},
    };
    for (const Patch& patch : patches) {
        // A fresh copy for each patch, so that every failure comes from a single kind of damage.
        std::string data = font;
        patch.Apply(data, nameOffset);
        TvrFontInfo info;
        EXPECT_FALSE(VrReadFontInfo(data, info)) << patch.What;
    }
    // A name table whose directory length runs past the data is not found at all.
    std::string data = font;
    // The length field is at byte 12 of a directory entry. Setting it to the size of the whole
    // file is enough, as the table starts after byte 0: at offset 300 in 1000 bytes it would end
    // at 1300.
    for (uint16_t i = 0; i < VrFontReadU16(data, 4); ++i) {
        if (VrFontReadTag(data, 12 + 16u * i) == "name")
            FontPutU32(data, 12 + 16u * i + 12, static_cast<uint32_t>(data.size()));
    }
    TvrFontInfo info;
    EXPECT_FALSE(VrReadFontInfo(data, info));
}

TEST(ReportFontReaders, BigEndianReadsAreBoundsChecked)
{
    const std::string data("\x12\x34\x56\x78\x9A", 5);
    EXPECT_EQ(VrFontReadU16(data, 0), 0x1234);
    // Ends exactly on the last byte, 1 + 4 = 5, so it is still allowed; the same read from 2
    // throws.
    EXPECT_EQ(VrFontReadU32(data, 1), 0x3456789Au);
    EXPECT_EQ(VrFontReadTag(data, 1), "\x34\x56\x78\x9A");
    EXPECT_EQ(VrFontReadTag(data, 2), "");
    // UINT64_MAX + 4 wraps to 3, which looks in range for five bytes, so the check must not rely
    // on that sum. Tags answer with an empty string where the number readers throw.
    EXPECT_EQ(VrFontReadTag(data, UINT64_MAX), "");
    try {
        VrFontReadU16(data, 4);
        FAIL() << "read past the end";
    } catch (const Velmora::Core::EArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Schriftdatei zu kurz.");
    }
    EXPECT_THROW(VrFontReadU32(data, 2), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_THROW(VrFontReadU16(data, UINT64_MAX - 1), Velmora::Core::EArgumentOutOfRangeException);
    TvrFontInfo info;
    // One byte short of the 12-byte header: the caller gets false, not an exception.
    EXPECT_FALSE(VrReadFontInfo(std::string(11, '\0'), info));
}

TEST(ReportFontReaders, ManyNameRecordsSharingOneLongStringAreDecodedOnce)
{
    // One table, "name", whose 5000 family records all point at the same string of 65534
    // bytes: the first decides, the others are only checked against the end of the data
    // (decoding each would be 5000 times the work).
    const uint32_t count = 5000;
    // The largest even number a 16-bit length field can hold; it is even because each character
    // takes two bytes.
    const uint32_t stringLength = 65534;
    const uint32_t nameOffset = 12 + 16;
    // 6 + 12 * 5000 = 60006, which must fit the 16-bit field that stores it. More than 5460
    // records would overflow it.
    const uint32_t storage = 6 + 12 * count;
    // Filled with zeros, so each record's string offset, which the loop does not write, is 0 and
    // all of them share the string at the start of the storage.
    std::string font(nameOffset + storage + stringLength, '\0');
    font.replace(0, 4, std::string("\0\1\0\0", 4));
    FontPutU16(font, 4, 1);
    font.replace(12, 4, "name");
    FontPutU32(font, 12 + 8, nameOffset);
    FontPutU32(font, 12 + 12, storage + stringLength);
    FontPutU16(font, nameOffset + 2, static_cast<uint16_t>(count));
    FontPutU16(font, nameOffset + 4, static_cast<uint16_t>(storage));
    for (uint32_t i = 0; i < count; ++i) {
        size_t record = nameOffset + 6 + 12u * i;
        FontPutU16(font, record, 3);
        FontPutU16(font, record + 2, 1);
        FontPutU16(font, record + 4, 0x409);
        FontPutU16(font, record + 6, i % 2 == 0 ? 1 : 16);
        FontPutU16(font, record + 8, static_cast<uint16_t>(stringLength));
    }
    // Each 'a' is written as the bytes 00 61, giving 65534 / 2 = 32767 characters.
    for (uint32_t k = 0; k < stringLength; k += 2)
        FontPutU16(font, nameOffset + storage + k, 'a');
    TvrFontInfo info;
    ASSERT_TRUE(VrReadFontInfo(font, info));
    EXPECT_EQ(info.Family, std::string(stringLength / 2, 'a'));

    // A skipped record that points past the end still ends the reading with false.
    FontPutU16(font, nameOffset + 6 + 12u * (count - 1) + 10, 0xFFFF);
    // The string area is 65534 bytes long and ends with the data, so offset 65535 in the last
    // record already starts beyond the end.
    EXPECT_FALSE(VrReadFontInfo(font, info));
}
