/*
 * Parses CMap programs, which map the bytes of a PDF string to character codes, CIDs and Unicode
 * text, and checks the look-ups on the result. Short CMaps written in the tests cover the single
 * rules, while the CMaps of poppler-data are compared with a Python script and thousands of random
 * ranges with a plain scan. The last test goes through a whole document and rewrites the ToUnicode
 * streams of its fonts. The poppler-data test needs python3 and the installed CMap directory.
 */
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "velPdf/CMap.h"
#include "velPdf/Document.h"
#include "velPdf/Font.h"
#include "PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

std::unique_ptr<TpdfCMap> ParseText(const std::string& AText) { return TpdfCMap::Parse(PdfBytes(AText)); }

// Returns the text by value and reports through AFound whether the code is mapped. The flag is
// needed because an empty string is ambiguous: below, code 0x01 is mapped to empty text while 0x7F
// is not mapped.
std::u16string Unicode(const TpdfCMap& AMap, uint32_t ACode, bool* AFound = nullptr)
{
    std::u16string text;
    const bool found = AMap.CodeToUnicode(ACode, text);
    if (AFound)
        *AFound = found;
    return text;
}

// Reads two digits per byte; an odd digit at the end is dropped, so "8140A" gives 81 40. Text that
// is not hexadecimal makes std::stoi throw.
TBytes HexBytes(const std::string& AHex)
{
    TBytes out;
    for (size_t i = 0; i + 1 < AHex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(AHex.substr(i, 2), nullptr, 16)));
    return out;
}

// Every CMap file of poppler-data parses; the bytes sampled by the peer script read to
// the code, length and CID that its own reading of the code-space and CID lines gives.
TEST(PdfCMap, PopplerDataCMapsReadAsThePeerReadsThem)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator("/usr/share/poppler/cMap"))
        if (e.is_regular_file())
            files.push_back(e.path().string());
    // Guards against a missing or thinned-out data directory, where the loops below would pass
    // without testing much.
    ASSERT_GT(files.size(), 200u);
    std::vector<std::string> args{};
    nlohmann::json peer;
    {
        // The JSON is parsed into peer inside this block, so nothing after it needs the temporary
        // directory.
        TTempDir dir;
        std::string command = "/usr/bin/python3 " + Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/fonts/cmap_peer.py");
        for (const auto& f : files)
            command += " " + Quote(f);
        ASSERT_EQ(RunCommand(command + " > " + Quote(dir.File("out.json"))).ExitCode, 0);
        TBytes out = ReadBytes(dir.File("out.json"));
        peer = nlohmann::json::parse(out.begin(), out.end());
    }
    ASSERT_GT(peer.size(), 150u);
    size_t sampled = 0;
    for (const auto& file : files) {
        auto map = TpdfCMap::Parse(ReadBytes(file));
        ASSERT_TRUE(map) << file;
        EXPECT_FALSE(map->CodeRanges().empty()) << file;
        // Files that the script leaves out of its answer are still checked for parsing and for
        // having a code space.
        if (!peer.contains(file))
            continue;
        const auto& p = peer[file];
        EXPECT_EQ(map->CodeRanges().size(), p["ranges"].get<size_t>()) << file;
        EXPECT_EQ(map->CidRanges().size(), p["cidranges"].get<size_t>()) << file;
        // A sample is an array of four: the bytes in hex, then the code, its length in bytes and
        // the CID expected for it.
        for (const auto& s : p["samples"]) {
            const TBytes bytes = HexBytes(s[0]);
            int length = 0;
            const uint32_t code = map->ReadCode(bytes, 0, length);
            EXPECT_EQ(code, s[1].get<uint32_t>()) << file << " " << s[0];
            EXPECT_EQ(length, s[2].get<int>()) << file << " " << s[0];
            EXPECT_EQ(map->CodeToCid(code), s[3].get<uint32_t>()) << file << " " << s[0];
            ++sampled;
        }
    }
    // Shows that the comparison really ran on many samples and was not skipped file by file.
    EXPECT_GT(sampled, 10000u);
}

TEST(PdfCMap, ToUnicodeCases)
{
    auto m = ParseText("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CMapName /Test-UCS def\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n"
                       "3 beginbfrange <20> <7E> <0020>\n"
                       "<80> <82> [<00C4> <00D6> <00DC> <00DF>]\n"
                       "<90> <8F> [<0041> <0042>]\n"
                       "endbfrange\n"
                       "2 beginbfchar <01> <> <02> /Euro <03> <D83DDE00> endbfchar\n"
                       "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    EXPECT_EQ(m->Name(), "Test-UCS");
    EXPECT_TRUE(m->HasUnicode());
    // An offset into the range is added to its base: 0x20 + (0x41 - 0x20) = 0x41.
    EXPECT_EQ(Unicode(*m, 0x41), u"A");
    EXPECT_EQ(Unicode(*m, 0x80), u"\u00C4");
    EXPECT_EQ(Unicode(*m, 0x82), u"\u00DC");
    EXPECT_EQ(Unicode(*m, 0x83), u"\u00DF");  // the element after the range end
    bool found = false;
    EXPECT_EQ(Unicode(*m, 0x90, &found), u"");  // high < low: skipped with its array
    EXPECT_FALSE(found);
    EXPECT_EQ(Unicode(*m, 0x01, &found), u"");  // an empty destination is text too
    EXPECT_TRUE(found);
    // A name as destination gives the characters of the name itself, not the glyph it stands for.
    EXPECT_EQ(Unicode(*m, 0x02), u"Euro");
    // The surrogate pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(Unicode(*m, 0x03), u"\U0001F600");
    // 0x7F falls in the gap between <7E> and <80>. It lies inside the code space, which alone does
    // not make it mapped.
    EXPECT_EQ(Unicode(*m, 0x7F, &found), u"");
    EXPECT_FALSE(found);

    // The base is a surrogate pair, and the offset goes to its last unit: code 3 gives D835 DC03,
    // which is U+1D403.
    auto astral = ParseText("1 beginbfrange <0000> <0005> <D835DC00> endbfrange");
    EXPECT_EQ(Unicode(*astral, 0), u"\U0001D400");
    EXPECT_EQ(Unicode(*astral, 3), u"\U0001D403");
}

TEST(PdfCMap, DefaultCodeSpaceAndReadCode)
{
    int length = 0;
    // Without a code space the parser supplies one range. Here the bfchar codes fit in one byte,
    // so a code is read from one byte.
    auto oneByte = ParseText("2 beginbfchar <41> <0041> <FF> <00FF> endbfchar");
    ASSERT_EQ(oneByte->CodeRanges().size(), 1u);
    EXPECT_EQ(oneByte->ReadCode(PdfBytes("AB"), 0, length), 0x41u);
    EXPECT_EQ(length, 1);

    // With just a bfrange the default width is two bytes, although the range is written with
    // one-byte codes: "AB" reads as 0x4142.
    auto ranges = ParseText("1 beginbfrange <20> <7E> <0020> endbfrange");
    EXPECT_EQ(ranges->ReadCode(PdfBytes("AB"), 0, length), 0x4142u);
    EXPECT_EQ(length, 2);
    // 0x0141 does not fit in one byte, so this bfchar map defaults to two.
    auto wide = ParseText("1 beginbfchar <0141> <0041> endbfchar");
    EXPECT_EQ(wide->ReadCode(PdfBytes("AB"), 0, length), 0x4142u);

    // Code space of one and two bytes: <81>-<9F> leads two-byte codes.
    auto mixed = ParseText("2 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> endcodespacerange");
    const TBytes data{0x41, 0x81, 0x40, 0xE0, 0x20, 0x81};
    std::vector<std::pair<uint32_t, int>> read;
    // The step relies on ReadCode setting length to at least 1, or the loop would not end. The
    // braces evaluate from left to right, so the pair stores the length that this very call has
    // set.
    for (int pos = 0; pos < static_cast<int>(data.size()); pos += length)
        read.push_back({mixed->ReadCode(data, pos, length), length});
    // 0xE0 matches no range: read at the smallest width, one byte; the last 0x81 lacks
    // its second byte and is read alone.
    const std::vector<std::pair<uint32_t, int>> expected{{0x41, 1}, {0x8140, 2}, {0xE0, 1}, {0x20, 1}, {0x81, 1}};
    EXPECT_EQ(read, expected);

    auto twoOnly = ParseText("1 begincodespacerange <0000> <00FF> endcodespacerange");
    // The length stays 2 although one byte was left, so a position advanced by it can pass the
    // end. Loops over a string must test for less than the size, not for equality.
    EXPECT_EQ(twoOnly->ReadCode(TBytes{0x05}, 0, length), 0x05u);  // fewer bytes left than the width
    EXPECT_EQ(length, 2);
}

TEST(PdfCMap, IdentityWritingModeAndCids)
{
    // Using Identity-H makes the map an identity whatever its own name is.
    auto embedded = ParseText("/CMapName /Custom def /Identity-H usecmap");
    EXPECT_TRUE(embedded->IsIdentity());
    EXPECT_FALSE(embedded->Vertical());
    EXPECT_EQ(embedded->CodeToCid(0x1234), 0x1234u);
    auto idv = ParseText("/Identity-V usecmap");
    EXPECT_TRUE(idv->IsIdentity());
    // Using Identity-V does not carry its writing mode over; vertical comes from /WMode or from
    // CreateIdentity(true).
    EXPECT_FALSE(idv->Vertical());
    EXPECT_FALSE(ParseText("/UniJIS-UCS2-H usecmap")->IsIdentity());

    EXPECT_TRUE(ParseText("/WMode 1 def")->Vertical());
    // The writing mode must be an integer: the real number 1.0 is not taken as 1.
    EXPECT_FALSE(ParseText("/WMode 1.0 def")->Vertical());
    EXPECT_FALSE(ParseText("/WMode 0 def")->Vertical());
    auto v = TpdfCMap::CreateIdentity(true);
    EXPECT_EQ(v->Name(), "Identity-V");
    EXPECT_TRUE(v->Vertical());

    auto cids = ParseText("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                          "2 begincidrange <0100> <01FF> 1000 <0150> <0160> 5 endcidrange\n"
                          "1 begincidchar <0155> 7 <0300> 9 endcidchar");
    EXPECT_EQ(cids->CodeToCid(0x0100), 1000u);
    // 1000 + (0x155 - 0x100) = 1085. The narrower second range and the single entry for 0x155 come
    // later and lose, though they are more specific.
    EXPECT_EQ(cids->CodeToCid(0x0155), 1085u);  // the first range in file order wins
    EXPECT_EQ(cids->CodeToCid(0x0300), 9u);
    // A code that no entry covers gets CID 0.
    EXPECT_EQ(cids->CodeToCid(0x0050), 0u);
}

// Many overlapping ranges: the indexed look-ups give what a scan in file order gives.
TEST(PdfCMap, ManyRangesAnswerAsTheFirstMatchScan)
{
    // The constant seed makes each run use the same ranges and codes, so a failure can be
    // repeated.
    std::mt19937 rnd(11);
    std::string text = "400 begincodespacerange\n";
    // Writes a value as a hex string of two digits per byte, with leading zeros, because the
    // number of digits sets the width of a code: hex(5, 2) gives <0005>.
    auto hex = [](uint32_t v, int bytes) {
        char buf[16];
        snprintf(buf, sizeof buf, "<%0*X>", bytes * 2, v);
        return std::string(buf);
    };
    for (int i = 0; i < 400; ++i) {
        const int bytes = 1 + rnd() % 3;
        const uint32_t max = bytes == 1 ? 0xFF : bytes == 2 ? 0xFFFF : 0xFFFFFF;
        uint32_t a = rnd() % (max + 1), b = rnd() % (max + 1);
        // The smaller value goes first, since a range whose high end is below its low end is
        // skipped and the count of 400 would not be reached.
        text += hex(std::min(a, b), bytes) + " " + hex(std::max(a, b), bytes) + "\n";
    }
    text += "endcodespacerange\n3000 begincidrange\n";
    for (int i = 0; i < 3000; ++i) {
        // The sum can reach 0xFFFF + 2999 = 0x10BB6, so the high end is written with three bytes
        // and the low end with two.
        uint32_t a = rnd() % 0x10000, b = a + rnd() % 3000;
        text += hex(a, 2) + " " + hex(b, 3) + " " + std::to_string(rnd() % 60000) + "\n";
    }
    text += "endcidrange\n3000 beginbfrange\n";
    for (int i = 0; i < 3000; ++i) {
        // The high end is capped to stay within two bytes. The largest destination is 0xCFFF +
        // 2999 = 0xDBB6, so adding the offset cannot overflow a UTF-16 unit.
        uint32_t a = rnd() % 0x10000, b = std::min<uint32_t>(0xFFFF, a + rnd() % 3000);
        text += hex(a, 2) + " " + hex(b, 2) + " " + hex(rnd() % 0xD000, 2) + "\n";
    }
    text += "endbfrange\n";
    auto map = ParseText(text);
    ASSERT_EQ(map->CodeRanges().size(), 400u);
    ASSERT_EQ(map->CidRanges().size(), 3000u);
    ASSERT_EQ(map->UniRanges().size(), 3000u);
    // Codes run up to 0x10FFF, past the highest end of both kinds of range, so codes without a
    // match are tried too.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t code = rnd() % 0x11000;
        uint32_t cid = 0;
        for (const auto& r : map->CidRanges())
            if (r.Low <= code && code <= r.High) {
                cid = r.Cid + (code - r.Low);
                break;
            }
        EXPECT_EQ(map->CodeToCid(code), cid) << code;
        std::u16string text16;
        bool found = false;
        for (const auto& r : map->UniRanges())
            if (r.Low <= code && code <= r.High) {
                text16 = r.Base;
                // The offset is added to the last unit of the destination, the same rule as for a
                // surrogate pair.
                text16.back() = static_cast<char16_t>(text16.back() + (code - r.Low));
                found = true;
                break;
            }
        bool ours = false;
        EXPECT_EQ(Unicode(*map, code, &ours), text16) << code;
        EXPECT_EQ(ours, found) << code;

        TBytes bytes{uint8_t(rnd()), uint8_t(rnd()), uint8_t(rnd()), uint8_t(rnd())};
        uint32_t expectedCode = 0;
        int expectedLength = 0;
        uint32_t value = 0;
        // Widths are tried from the shortest, so a one-byte range wins over a longer one that
        // starts with the same byte.
        for (int n = 1; n <= 4 && !expectedLength; ++n) {
            // The bytes are joined high byte first and compared as one number, not byte by byte:
            // 82 FF lies inside <8140>-<9FFC> although FF is above FC.
            value = (value << 8) | bytes[n - 1];
            for (const auto& r : map->CodeRanges())
                if (r.Bytes == n && r.Low <= value && value <= r.High) {
                    expectedCode = value;
                    expectedLength = n;
                    break;
                }
        }
        // Bytes that match no range are read at the smallest width, which is one byte in this map.
        if (!expectedLength) {
            expectedCode = bytes[0];
            expectedLength = 1;
        }
        int length = 0;
        EXPECT_EQ(map->ReadCode(bytes, 0, length), expectedCode);
        EXPECT_EQ(length, expectedLength);
    }
}

TEST(PdfCMap, MalformedEntriesAreSkipped)
{
    // The broken entries have an empty string, a literal string, reversed ends, a number in place
    // of a code or a destination, a name as range end and a real number as CID. Reading must pick
    // up again at the next entry after each, and the last bfchar block counts although it is not
    // closed.
    auto m = ParseText("begincodespacerange <> <FF> (ab) <FF> <00> endcodespacerange\n"
                       "beginbfchar 5 <0041> <42> 7 <43> <0043> endbfchar\n"
                       "beginbfrange <50> /x [<0041> <0042>] <60> <61> <0061> endbfrange\n"
                       "begincidrange <00> <10> 1.5 endcidrange beginbfchar <44> <0044>");
    EXPECT_EQ(m->CodeRanges().size(), 1u);  // only the closing default range of width 1
    EXPECT_EQ(Unicode(*m, 0x43), u"C");
    EXPECT_EQ(Unicode(*m, 0x50), u"");
    // The valid range after the broken one still works: 0x61 + (0x61 - 0x60) = 0x62, the letter b.
    EXPECT_EQ(Unicode(*m, 0x61), u"b");
    EXPECT_EQ(Unicode(*m, 0x44), u"D");
    EXPECT_TRUE(m->CidRanges().empty());
}

}

// A ligature glyph's text is its letters: the maps of a document's fonts are rewritten where a
// code gives a presentation form, inside a range as well as alone; other codes keep theirs.
TEST(CMapLigatures, MapsOfTheFontsSpellLigaturesOut)
{
    // Codes 1 to 3 map to U+FB00 to U+FB02, the forms for ff, fi and fl, and code 5 to U+FB03 for
    // ffi. Code 4 is an ordinary letter that has to survive the rewriting.
    const std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfrange <0001> <0003> <FB00> endbfrange\n2 beginbfchar <0004> <0041> <0005> <FB03> endbfchar\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end";
    // This map has no ligature, so its stream must not be touched.
    const std::string plain = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                              "1 beginbfchar <41> <0041> endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    // Objects count from 1, so the ligature map is object 4 and the plain one object 6. Each
    // /Length is computed from its text and follows later edits.
    const std::string text = velPdf::Test::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                                     "<< /Type /Font /Subtype /Type0 /BaseFont /F /ToUnicode 4 0 R >>",
                                                     "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream",
                                                     "<< /Type /Font /Subtype /TrueType /BaseFont /G /ToUnicode 6 0 R >>",
                                                     "<< /Length " + std::to_string(plain.size()) + " >>\nstream\n" + plain + "\nendstream"});
    auto doc = TpdfDocument::LoadFromBytes(TBytes(text.begin(), text.end()));
    const TBytes plainBefore = doc->StreamData(doc->ResolveStream(doc->GetObject(6)));
    // The result counts rewritten maps, not entries: four codes change here, but in one map.
    EXPECT_EQ(PdfSpellOutLigatureMaps(doc.get()), 1);
    auto cmap = TpdfCMap::Parse(doc->StreamData(doc->ResolveStream(doc->GetObject(4))));
    ASSERT_TRUE(cmap);
    const std::pair<uint32_t, std::u16string> expected[] = {{1, u"ff"}, {2, u"fi"}, {3, u"fl"}, {4, u"A"}, {5, u"ffi"}};
    for (const auto& [code, letters] : expected) {
        std::u16string got;
        EXPECT_TRUE(cmap->CodeToUnicode(code, got)) << code;
        EXPECT_EQ(got, letters) << code;
    }
    // The codes must stay two bytes wide, or the strings shown with this font would be split into
    // different codes.
    EXPECT_EQ(cmap->CodeBytes(), 2);
    EXPECT_EQ(doc->StreamData(doc->ResolveStream(doc->GetObject(6))), plainBefore);
    // Once spelled out there is nothing more to do.
    EXPECT_EQ(PdfSpellOutLigatureMaps(doc.get()), 0);
}
