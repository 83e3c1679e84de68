/*
 * Checks the CFF reader in two ways: against byte sequences written by hand, where each expected
 * value can be worked out from the bytes, and against fontTools' reading of the same font data.
 * The hand-made cases go from DICT and INDEX reading up to whole fonts built from a TCffSpec. The
 * comparisons share ExpectCffLikeFontTools, which walks the glyphs first and then checks names,
 * encoding and matrix. The CID-keyed test also patches a compiled font to reach the end of its
 * FDSelect ranges.
 */
#include <set>

#include <gtest/gtest.h>

#include "../FontTestSupport.h"
#include "ProgramTestSupport.h"
#include "velPdf/TrueType.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Returns the message of the EpdfError thrown while constructing the program, or an empty string
// if the data is accepted. Other exceptions pass through and fail the test.
std::string CffErrorOf(const TBytes& AData)
{
    try {
        TpdfCffProgram program(AData);
    } catch (const EpdfError& e) {
        return e.what();
    }
    return "";
}

// Takes ints so that character literals and values above 127 can be mixed in one list without
// narrowing errors.
TBytes CffBytes(std::initializer_list<int> AValues)
{
    TBytes out;
    for (int v : AValues)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(PdfCffProgram, ParserCases)
{
    EXPECT_EQ(CffErrorOf(CffBytes({1, 0, 4})), "CFF-Daten zu kurz.");
    // Header, a Name INDEX of one entry, an empty Top DICT INDEX.
    EXPECT_EQ(CffErrorOf(CffBytes({1, 0, 4, 1, 0, 1, 1, 1, 2, 'T', 0, 0})), "CFF ohne Top DICT.");

    // DICT numbers: reals by nibbles, a 28 cut short adds nothing.
    const TCffDict reals = PdfCffReadDict(CffBytes({0x1E, 0x2A, 0x5F, 17, 0x1E, 0xE2, 0xA5, 0xFF, 18, 139, 15, 28, 1}));
    // The nibbles 2, A, 5, F read as 2.5, and E in front is the minus sign. The byte 139 is the
    // integer 0, which gives operator 15 its operand and makes the third key.
    ASSERT_EQ(reals.at(17).size(), 1u);
    EXPECT_EQ(reals.at(17)[0], 2.5);
    EXPECT_EQ(reals.at(18)[0], -2.5);
    EXPECT_EQ(reals.size(), 3u);
    const TCffDict forms = PdfCffReadDict(CffBytes({247, 0, 251, 0, 28, 0x80, 0, 29, 0, 1, 0, 0, 12, 7, 12}));
    // The four operands cover the integer forms: 247 0 is 108, 251 0 is -108, 28 takes a signed
    // 16-bit value and 29 a 32-bit one. A two-byte operator 12 n is stored under 1200 + n, so 12 7
    // becomes 1207, while a last 12 with no second byte stays 12.
    EXPECT_EQ(forms.at(1207), (std::vector<double>{108, -108, -32768, 65536}));
    EXPECT_EQ(forms.count(12), 1u);
    EXPECT_EQ(PdfCffDictInt(forms, 1207, 1, 7), -108);
    // An operand index past the end gives the default passed last.
    EXPECT_EQ(PdfCffDictInt(forms, 1207, 9, 7), 7);

    // An INDEX with offSize 5 reads as empty three bytes on.
    const TBytes badIndex = CffBytes({0, 2, 5, 1, 2, 3});
    const TCffReader reader{badIndex};
    int64_t p = 0;
    EXPECT_EQ(reader.ReadIndex(p).Count, 0);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(reader.U8(-1), 0);
    // Reads outside the data count as zero bytes: the last byte, 3, becomes the high byte and the
    // missing one adds 0.
    EXPECT_EQ(reader.U16(5), 3 * 256);
    // Entries whose end lies below their start or past the data are empty; the others are read.
    const TBytes index = CffBytes({0, 3, 1, 1, 3, 2, 9, 'a', 'b'});
    p = 0;
    const TCffIndex entries = reader.ReadIndex(p);
    const TCffReader overlapping{index};
    p = 0;
    const TCffIndex parts = overlapping.ReadIndex(p);
    // The offsets are 1, 3, 2, 9 and count from the byte before the data. Entry 0 runs from 1 to 3
    // and is "ab", entry 1 would run from 3 back to 2, and entry 2 from 2 to 9 leaves the data.
    EXPECT_EQ(parts.ToArrays(), (std::vector<TBytes>{TBytes{'a', 'b'}, TBytes{}, TBytes{}}));
    // The position follows the last offset even past the end: the base is 6, the last offset 9, so
    // 15 in an array of 9 bytes.
    EXPECT_EQ(p, 6 + 9);
    (void)entries;

    // FontMatrix: five operands are ignored, six replace the default.
    TCffSpec spec;
    // 170 glyphs are enough to run past the 165 names of the Expert charset used further down.
    spec.Glyphs.assign(170, Type2Program("endchar"));
    spec.TopExtra = CffBytes({139, 139, 139, 139, 139, 12, 7});
    TpdfCffProgram five(BuildCff(spec));
    EXPECT_EQ(five.FontMatrix().A, 0.001);
    // Each real has the nibbles 0, A, 0, 0, 0, 5, F, F, which is 0.0005; they stand first and
    // fourth, as A and D.
    spec.TopExtra = CffBytes({0x1E, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 0x1E, 0x0A, 0x00, 0x05, 0xFF, 139, 139, 12, 7});
    TpdfCffProgram six(BuildCff(spec));
    EXPECT_EQ(six.FontMatrix().A, 0.0005);
    EXPECT_EQ(six.FontMatrix().D, 0.0005);

    // Charset 0 names glyph g by string id g; the Standard Encoding maps code 65 to "A" (34).
    EXPECT_EQ(six.GlyphName(5), "dollar");
    EXPECT_EQ(six.GlyphName(0), ".notdef");
    EXPECT_EQ(six.GlyphName(170), "");
    EXPECT_EQ(six.GidByName("dollar"), 5);
    EXPECT_EQ(six.GidByCode(65), 34);
    EXPECT_EQ(six.GidByCode(256), -1);
    // Without CID keying a CID is taken as the glyph index itself.
    EXPECT_EQ(six.GidByCid(7), 7);
    EXPECT_FALSE(six.CIDKeyed());

    // The Expert charset names glyphs 1-165; 166-169 get string id 0, so ".notdef" is glyph 169.
    spec.TopExtra = CffBytes({140, 15});
    TpdfCffProgram expert(BuildCff(spec));
    EXPECT_EQ(expert.GlyphName(2), "exclamsmall");
    EXPECT_EQ(expert.GlyphName(166), ".notdef");
    EXPECT_EQ(expert.GidByName(".notdef"), 169);
    // Encoding offset 1 (the Expert Encoding) maps nothing.
    spec.TopExtra = CffBytes({140, 16});
    TpdfCffProgram noEncoding(BuildCff(spec));
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(noEncoding.GidByCode(code), -1) << code;

    // Private widths are stored rounded, halves to even.
    TCffSpec widths;
    widths.Glyphs = {Type2Program("endchar"), Type2Program("endchar"), Type2Program("50 1 1 rmoveto endchar")};
    // The two reals are 500.5 and 600.5. Rounding halves up would give 501 and 601 instead of the
    // 500 and 600 expected below.
    widths.PrivateExtra = CffBytes({0x1E, 0x50, 0x0A, 0x5F, 20, 0x1E, 0x60, 0x0A, 0x5F, 21});
    TpdfCffProgram rounded(BuildCff(widths));
    EXPECT_EQ(rounded.DefaultWidth(0), 500);
    EXPECT_EQ(rounded.NominalWidth(0), 600);
    EXPECT_EQ(rounded.Advance(1), 500);
    // rmoveto takes two operands, so the extra 50 in front is the width as a difference from the
    // nominal width: 600 + 50. Glyph 1 has no such operand and gets the default width.
    EXPECT_EQ(rounded.Advance(2), 650);
    EXPECT_EQ(rounded.Advance(3), -1);
}

// The glyphs of a program against fontTools' reading of the same CFF data; failures name
// the glyph, at most a few per font.
void ExpectCffLikeFontTools(TpdfCffProgram& AProgram, const nlohmann::json& APeer, const std::string& AWhat)
{
    const auto& glyphs = APeer["glyphs"];
    // ASSERT leaves only this function, so a caller that loops over fonts goes on with the next
    // one.
    ASSERT_EQ(AProgram.GlyphCount(), static_cast<int32_t>(glyphs.size())) << AWhat;
    int failures = 0;
    // Later glyphs overwrite earlier ones, because GidByName is expected to give the last glyph of
    // a repeated name.
    std::map<std::string, int32_t> lastByName;
    for (int32_t g = 0; g < AProgram.GlyphCount() && failures < 5; ++g) {
        const auto& peer = glyphs[static_cast<size_t>(g)];
        TpdfPath path;
        const bool ok = AProgram.GlyphPath(g, path);
        // A CID-keyed font has no glyph names, so an empty name is expected whatever the peer
        // reports.
        const std::string name = AProgram.CIDKeyed() ? std::string() : peer["name"].get<std::string>();
        const bool same = ok && AProgram.GlyphName(g) == name && AProgram.Advance(g) == peer["width"].get<double>() &&
                          PathText(path) == PeerPathText(peer["path"]);
        if (!same) {
            ++failures;
            ADD_FAILURE() << AWhat << " glyph " << g << " " << peer["name"] << ": ok " << ok << ", name " << AProgram.GlyphName(g)
                          << ", width " << AProgram.Advance(g) << " vs " << peer["width"] << "\n  ours   " << PathText(path)
                          << "\n  theirs " << PeerPathText(peer["path"]);
        }
        lastByName[name] = g;
    }
    if (!AProgram.CIDKeyed()) {
        for (const auto& [name, g] : lastByName)
            EXPECT_EQ(AProgram.GidByName(name), g) << AWhat << " " << name;
        const auto& encoding = APeer["encoding"];
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(AProgram.GidByCode(code), encoding[static_cast<size_t>(code)].get<int32_t>()) << AWhat << " code " << code;
    }
    const auto& m = APeer["fontMatrix"];
    EXPECT_EQ(AProgram.FontMatrix().A, m[0].get<double>()) << AWhat;
    EXPECT_EQ(AProgram.FontMatrix().D, m[3].get<double>()) << AWhat;
}

TEST(PdfCffProgram, UrwFacesMatchFontTools)
{
    const auto files = PackageFiles("fonts-urw-base35", {".otf"});
    ASSERT_GE(files.size(), 35u);
    // The peer results are matched to the files by index, so both lists must keep the same order.
    const auto peers = OutlinePeerEach("cff", files);
    for (size_t i = 0; i < files.size(); ++i) {
        auto face = TpdfTrueType::LoadFromFile(files[i]);
        ASSERT_TRUE(face->IsCFF()) << files[i];
        // Table tags have four characters, so the space at the end belongs to the tag.
        TpdfCffProgram program(face->TableData("CFF "));
        ASSERT_TRUE(peers[i].is_object()) << files[i];
        ExpectCffLikeFontTools(program, peers[i], files[i]);
    }
}

TEST(PdfCffProgram, CidKeyedFontFromTtx)
{
    TTempDir dir;
    const std::string cff = dir.File("cid.cff");
    OutlinePeer({"ttx", std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/Programs/cid-font.ttx", cff});
    const nlohmann::json peer = OutlinePeer({"cff", cff});
    ASSERT_TRUE(peer.is_object());
    TBytes data = ReadBytes(cff);
    TpdfCffProgram program(data);
    EXPECT_TRUE(program.CIDKeyed());
    ExpectCffLikeFontTools(program, peer, "cid-font.ttx");
    std::set<int32_t> cids;
    for (size_t g = 0; g < peer["cids"].size(); ++g) {
        const int32_t cid = peer["cids"][g].get<int32_t>();
        cids.insert(cid);
        EXPECT_EQ(program.GidByCid(cid), static_cast<int32_t>(g)) << cid;
        EXPECT_EQ(program.FontDictOf(static_cast<int32_t>(g)), peer["fdSelect"][g].get<int32_t>()) << g;
        EXPECT_EQ(program.GlyphName(static_cast<int32_t>(g)), "");
    }
    // A CID without a glyph falls back to glyph 0, whereas unknown names give -1.
    EXPECT_EQ(program.GidByCid(7), 0);
    EXPECT_EQ(program.GidByName("cid00003"), -1);
    EXPECT_EQ(program.GidByName(".notdef"), -1);
    // The argument selects the Font DICT, as each one has its own Private widths.
    EXPECT_EQ(program.DefaultWidth(1), 1000);
    EXPECT_EQ(program.NominalWidth(1), 700);

    // FDSelect format 3: ranges (0, 0) and (10, 1) end at the sentinel. A sentinel of 15
    // beyond the 12 glyphs gives only glyphs 10 and 11 the second Font DICT; one of 11
    // leaves glyph 11 in the first.
    const TCffReader rd{data};
    // Byte 2 of the header is its size, where the Name INDEX starts. Reading that INDEX only
    // serves to move p on to the Top DICT INDEX.
    int64_t p = rd.U8(2);
    rd.ReadIndex(p);
    const TCffDict top = PdfCffReadDict(rd.ReadIndex(p).At(0));
    const int32_t select = PdfCffDictInt(top, 1237, 0, 0);
    ASSERT_EQ(rd.U8(select), 3);
    ASSERT_EQ(rd.U16(select + 1), 2);
    // One format byte, two count bytes and two ranges of three bytes put the sentinel at select +
    // 9. These checks guard the patch below, which writes to those fixed positions.
    ASSERT_EQ(rd.U16(select + 3 + 6), 12);
    for (auto [sentinel, eleven] : {std::pair{15, 1}, {11, 0}}) {
        TBytes patched = data;
        patched[static_cast<size_t>(select + 9)] = 0;
        patched[static_cast<size_t>(select + 10)] = static_cast<uint8_t>(sentinel);
        TpdfCffProgram cut(patched);
        EXPECT_EQ(cut.FontDictOf(9), 0);
        EXPECT_EQ(cut.FontDictOf(10), 1);
        EXPECT_EQ(cut.FontDictOf(11), eleven) << sentinel;
    }
}

}
