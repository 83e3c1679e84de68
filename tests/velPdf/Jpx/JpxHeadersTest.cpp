/*
 * Composes JPEG 2000 codestreams and JP2 boxes byte by byte, reads them back and checks the parsed
 * fields or the exact error text. Segment and tile-part helpers yield byte vectors, a TJ2kLayout
 * collects them, and BuildJ2k joins them into the codestream that a TJpxDecoder takes before
 * ReadHeaders is called. Box tests nest JpxBox results and pass the whole buffer to ParseJp2Boxes,
 * which fills a TJp2Info. The last test goes another way: command-line encoders write real files,
 * and the program's jpx-info output must equal the normalised opj_dump output line for line.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "../PdfTestSupport.h"
#include "velPdf/Jpx/JpxHeaders.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Big-endian, as the format demands. The casts keep the low 16 bits and drop anything above them
// without notice, so callers must pass values that fit.
void JpxPut16(TBytes& AOut, uint32_t V)
{
    AOut.push_back(static_cast<uint8_t>(V >> 8));
    AOut.push_back(static_cast<uint8_t>(V));
}

void JpxPut32(TBytes& AOut, uint32_t V)
{
    JpxPut16(AOut, V >> 16);
    JpxPut16(AOut, V & 0xFFFF);
}

// The length field counts its own two bytes but not the marker: a 3-byte body is written with
// length 5. A body may hold at most 65533 bytes before the length wraps; the largest one built
// here, SIZ with 16384 components, needs 36 + 3 * 16384 + 2 = 49190.
TBytes JpxSegment(uint16_t AMarker, const TBytes& ABody)
{
    TBytes out;
    JpxPut16(out, AMarker);
    JpxPut16(out, static_cast<uint32_t>(ABody.size() + 2));
    out.insert(out.end(), ABody.begin(), ABody.end());
    return out;
}

// A small codestream: SIZ, then the main-header segments, then tile-parts.
struct TJ2kLayout {
    uint16_t Rsiz = 0;
    // The defaults describe an 8x8 image covered by exactly one 8x8 tile, so a test has to change
    // just the field it is about.
    uint32_t Xsiz = 8, Ysiz = 8, XO = 0, YO = 0, XT = 8, YT = 8, XTO = 0, YTO = 0;
    int Comps = 1;
    // Ssiz holds the bit depth minus one, with bit 7 marking signed samples: 7 means 8 bits
    // unsigned. These three values are repeated for each component.
    uint8_t Ssiz = 7, Dx = 1, Dy = 1;
    std::vector<TBytes> Main;
    std::vector<TBytes> TileParts;
    bool Eoc = true;
};

TBytes SizSegment(const TJ2kLayout& S)
{
    TBytes b;
    JpxPut16(b, S.Rsiz);
    // The order is fixed by the SIZ layout: image extent, image offset, tile size, tile offset,
    // each as an x, y pair.
    for (uint32_t v : {S.Xsiz, S.Ysiz, S.XO, S.YO, S.XT, S.YT, S.XTO, S.YTO})
        JpxPut32(b, v);
    JpxPut16(b, static_cast<uint32_t>(S.Comps));
    for (int c = 0; c < S.Comps; ++c) {
        b.push_back(S.Ssiz);
        b.push_back(S.Dx);
        b.push_back(S.Dy);
    }
    return JpxSegment(0xFF51, b);
}

// COD: Scod, order, layers, Mct, then the coding style (levels, code-block exponents - 2,
// style, transformation).
TBytes CodSegment(uint8_t AScod = 0, uint8_t AOrder = 0, uint16_t ALayers = 1, uint8_t AMct = 0, uint8_t ALevels = 5, uint8_t ACbW = 4,
                  uint8_t ACbH = 4, uint8_t ATransform = 1)
{
    TBytes b = {AScod, AOrder};
    JpxPut16(b, ALayers);
    // The literal 0 is the code-block style. The default exponents of 4 stand for 2^(4+2) = 64, so
    // code-blocks are 64x64.
    b.insert(b.end(), {AMct, ALevels, ACbW, ACbH, 0, ATransform});
    return JpxSegment(0xFF52, b);
}

// Writes the component index as one byte, which is right up to 256 components. Larger images need
// a two-byte index, so the test with 257 components spells out its segment by hand.
TBytes CocSegment(uint8_t AComp, uint8_t ALevels, uint8_t ATransform = 1) { return JpxSegment(0xFF53, {AComp, 0, ALevels, 4, 4, 0, ATransform}); }
// The first byte packs two values: the upper three bits are the guard bits, the lower five the
// quantisation style. 0x40 therefore means 2 guard bits and style 0.
TBytes QcdSegment(uint8_t ASqcd = 0x40) { return JpxSegment(0xFF5C, {ASqcd, 0x40, 0x48}); }
TBytes QccSegment(uint8_t AComp, uint8_t ASqcc) { return JpxSegment(0xFF5D, {AComp, ASqcc, 0x50}); }
TBytes PocSegment(std::initializer_list<uint8_t> AOrders)
{
    TBytes b;
    // Each progression change takes 7 bytes while component indexes are one byte wide: first
    // resolution 0, first component 0, layer end 1 (two bytes), resolution end 6, component end 1,
    // then the order.
    for (uint8_t order : AOrders)
        b.insert(b.end(), {0, 0, 0, 1, 6, 1, order});
    return JpxSegment(0xFF5F, b);
}

// Emits SOT, the tile-part's own header segments, SOD and the data. Psot counts from the first
// byte of the SOT marker to the end of the data: with no header and three data bytes it is 12 + 0
// + 2 + 3 = 17. With APsotZero it is written as 0, which means the tile-part extends to the end of
// the codestream.
TBytes TilePart(uint16_t AIsot, const std::vector<TBytes>& AHeader, const TBytes& AData, bool APsotZero = false)
{
    TBytes header;
    for (const auto& s : AHeader)
        header.insert(header.end(), s.begin(), s.end());
    TBytes out;
    JpxPut16(out, 0xFF90);
    JpxPut16(out, 10);
    JpxPut16(out, AIsot);
    JpxPut32(out, APsotZero ? 0 : static_cast<uint32_t>(12 + header.size() + 2 + AData.size()));
    // Tile-part index 0 and count 1 are written for every tile-part, including the second one of
    // the same tile in the precedence test. The two parts expected there can't come from these
    // bytes.
    out.push_back(0);
    out.push_back(1);
    out.insert(out.end(), header.begin(), header.end());
    JpxPut16(out, 0xFF93);
    out.insert(out.end(), AData.begin(), AData.end());
    return out;
}

TBytes BuildJ2k(const TJ2kLayout& S, bool ADefaults = true)
{
    TBytes out = {0xFF, 0x4F};
    const TBytes siz = SizSegment(S);
    out.insert(out.end(), siz.begin(), siz.end());
    std::vector<TBytes> main = S.Main;
    // Both inserts go to the front, so the result is COD, QCD, then the layout's own segments. A
    // COD or QCD in S.Main thus follows a valid default one, and the error cases rely on the
    // reader checking that later segment too. Pass false when the order of COD and QCD itself is
    // under test.
    if (ADefaults) {
        main.insert(main.begin(), QcdSegment());
        main.insert(main.begin(), CodSegment());
    }
    for (const auto& m : main)
        out.insert(out.end(), m.begin(), m.end());
    for (const auto& t : S.TileParts)
        out.insert(out.end(), t.begin(), t.end());
    if (S.Eoc)
        out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Returns an empty string when the headers are read without an error, which is how the table marks
// accepted input. Other exception types pass through and fail the test.
std::string JpxErrorOf(const TBytes& ACodestream)
{
    try {
        TJpxDecoder d(ACodestream);
        d.ReadHeaders();
    } catch (const EpdfJpxError& e) {
        return e.what();
    }
    return "";
}

TEST(PdfJpxHeaders, ErrorMessages)
{
    struct TCase {
        const char* Name;
        TBytes Data;
        const char* Message;
    };
    std::vector<TCase> cases;
    // The change runs after the default tile-part is set, so a case can replace TileParts as well
    // as the header fields.
    auto layout = [](auto AChange) {
        TJ2kLayout s;
        s.TileParts = {TilePart(0, {}, {1, 2, 3})};
        AChange(s);
        return BuildJ2k(s);
    };
    // The data does begin with the SOC marker; it is refused for being too short to hold another
    // marker.
    cases.push_back({"three bytes", {0xFF, 0x4F, 0xFF}, "JPEG 2000: kein SOC"});
    cases.push_back({"no SOC", {0xFF, 0x51, 0, 2}, "JPEG 2000: kein SOC"});
    cases.push_back({"cut in a length", {0xFF, 0x4F, 0xFF, 0x52}, "JPEG 2000: Codestream zu kurz"});
    // The length says 0x0100 = 256 bytes, but two bytes follow it.
    cases.push_back({"segment past the end", {0xFF, 0x4F, 0xFF, 0x51, 0x01, 0x00, 0, 0}, "JPEG 2000: Abschnitt zu lang"});
    {
        TBytes noSiz = {0xFF, 0x4F};
        const TBytes t = TilePart(0, {}, {1});
        noSiz.insert(noSiz.end(), t.begin(), t.end());
        cases.push_back({"SOT before SIZ", noSiz, "JPEG 2000: SIZ fehlt"});
    }
    cases.push_back({"Csiz 0", layout([](TJ2kLayout& s) { s.Comps = 0; }), "JPEG 2000: ungültiger SIZ-Abschnitt"});
    cases.push_back({"Csiz 16385", layout([](TJ2kLayout& s) { s.Comps = 16385; }), "JPEG 2000: ungültiger SIZ-Abschnitt"});
    // An empty message marks the accepted side of a limit. Here 16384 components pass where 16385
    // fail; the bit depth and tile count cases come in the same kind of pairs.
    cases.push_back({"Csiz 16384", layout([](TJ2kLayout& s) { s.Comps = 16384; }), ""});
    cases.push_back({"XTsiz 0", layout([](TJ2kLayout& s) { s.XT = 0; }), "JPEG 2000: ungültiger SIZ-Abschnitt"});
    // With the offset equal to the extent the image area is empty.
    cases.push_back({"XOsiz at Xsiz", layout([](TJ2kLayout& s) { s.XO = 8; }), "JPEG 2000: ungültiger SIZ-Abschnitt"});
    cases.push_back({"Dx 0", layout([](TJ2kLayout& s) { s.Dx = 0; }), "JPEG 2000: ungültige Komponente"});
    cases.push_back({"39 bits", layout([](TJ2kLayout& s) { s.Ssiz = 38; }), "JPEG 2000: ungültige Komponente"});
    // 32 bits is within the 38 the format allows, hence a message of its own, different from the
    // one for 39 bits.
    cases.push_back({"32 bits", layout([](TJ2kLayout& s) { s.Ssiz = 31; }), "JPEG 2000: Komponenten über 31 Bit werden nicht unterstützt"});
    // Bit 7 only flags signed samples and must not count towards the depth: 30 + 1 = 31 bits, the
    // largest accepted.
    cases.push_back({"31 bits", layout([](TJ2kLayout& s) { s.Ssiz = 30 | 0x80; }), ""});
    // Tiles of 1x1 on a 65536x1 image give 65536 tiles, one more than the limit; the next case
    // sits exactly on it.
    cases.push_back({"65536 tiles", layout([](TJ2kLayout& s) { s.Xsiz = 65536; s.Ysiz = 1; s.XT = 1; s.YT = 1; }), "JPEG 2000: ungültige Kachelung"});
    cases.push_back({"65535 tiles", layout([](TJ2kLayout& s) { s.Xsiz = 65535; s.Ysiz = 1; s.XT = 1; s.YT = 1; }), ""});
    // The tile grid starts at x = 9, to the right of an image that ends at 8.
    cases.push_back({"no tiles", layout([](TJ2kLayout& s) { s.XTO = 9; }), "JPEG 2000: ungültige Kachelung"});
    cases.push_back({"33 levels", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 0, 1, 0, 33)}; }), "JPEG 2000: zu viele Zerlegungsstufen"});
    // The width exponent is 9 + 2 = 11, above the limit of 10 for a single side.
    cases.push_back({"code-block 2^11", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 0, 1, 0, 5, 9, 1)}; }), "JPEG 2000: ungültige Code-Block-Größe"});
    // Each side is allowed by itself, but the exponents add up to 7 + 6 = 13, and a code-block may
    // hold at most 2^12 samples.
    cases.push_back({"code-blocks 2^7 x 2^6", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 0, 1, 0, 5, 5, 4)}; }), "JPEG 2000: ungültige Code-Block-Größe"});
    cases.push_back({"COC for component 1", layout([](TJ2kLayout& s) { s.Main = {CocSegment(1, 3)}; }), "JPEG 2000: COC für unbekannte Komponente"});
    // Unlike a COC, a QCC for a component that doesn't exist is accepted.
    cases.push_back({"QCC for component 1", layout([](TJ2kLayout& s) { s.Main = {QccSegment(1, 0x22)}; }), ""});
    // 0x43 keeps the 2 guard bits and sets the style in the lower five bits to 3.
    cases.push_back({"quantisation style 3", layout([](TJ2kLayout& s) { s.Main = {QcdSegment(0x43)}; }), "JPEG 2000: unbekannte Quantisierung"});
    cases.push_back({"tile 1 of 1", layout([](TJ2kLayout& s) { s.TileParts = {TilePart(1, {}, {1})}; }), "JPEG 2000: Kachelnummer zu groß"});
    // Codestreams whose pixels would come out wrong are refused.
    cases.push_back({"PPM", layout([](TJ2kLayout& s) { s.Main = {JpxSegment(0xFF60, {0, 1, 2})}; }), "JPEG 2000: PPM-Paketköpfe werden nicht unterstützt"});
    cases.push_back({"Rsiz extensions", layout([](TJ2kLayout& s) { s.Rsiz = 0x8000; }), "JPEG 2000: erweiterte Fähigkeiten in Rsiz werden nicht unterstützt"});
    cases.push_back({"Rsiz profile 1", layout([](TJ2kLayout& s) { s.Rsiz = 2; }), ""});
    cases.push_back({"transformation 2", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 0, 1, 0, 5, 4, 4, 2)}; }), "JPEG 2000: unbekannte Wavelet-Transformation"});
    cases.push_back({"COC transformation 2", layout([](TJ2kLayout& s) { s.Main = {CocSegment(0, 3, 2)}; }), "JPEG 2000: unbekannte Wavelet-Transformation"});
    cases.push_back({"Mct 2", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 0, 1, 2)}; }), "JPEG 2000: unbekannte Komponententransformation"});
    cases.push_back({"order 5", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 5)}; }), "JPEG 2000: unbekannte Progressionsreihenfolge"});
    cases.push_back({"POC order 5", layout([](TJ2kLayout& s) { s.Main = {PocSegment({5})}; }), "JPEG 2000: unbekannte Progressionsreihenfolge"});
    cases.push_back({"order 4", layout([](TJ2kLayout& s) { s.Main = {CodSegment(0, 4)}; }), ""});
    for (const auto& c : cases)
        EXPECT_EQ(JpxErrorOf(c.Data), c.Message) << c.Name;
}

// Checks which segment decides a value when several set it: a component's own COC or QCC beats the
// COD or QCD of the same header whatever their order, and the tile-part header beats the main
// header.
TEST(PdfJpxHeaders, PrecedenceOfSegments)
{
    TJ2kLayout s;
    s.Comps = 3;
    // A COC and a QCC before the COD and QCD of the same header keep their component.
    s.Main = {CocSegment(1, 2), QccSegment(2, 0x62), CodSegment(0x06, 2, 3, 1, 4), QcdSegment(0x20), CocSegment(2, 1), PocSegment({1})};
    s.TileParts = {TilePart(0, {}, {7, 7})};
    TJpxDecoder d(BuildJ2k(s, false));
    d.ReadHeaders();
    ASSERT_EQ(d.Params().size(), 3u);
    // Component 0 has no COC and takes 4 from the COD. Component 1 keeps the 2 from the COC
    // written before the COD, component 2 gets 1 from the COC after it.
    EXPECT_EQ(d.Params()[0].Levels, 4);
    EXPECT_EQ(d.Params()[1].Levels, 2);
    EXPECT_EQ(d.Params()[2].Levels, 1);
    EXPECT_EQ(d.Params()[0].Guard, 1);
    EXPECT_EQ(d.Params()[1].Guard, 1);
    // 0x62 is 011 00010 in bits: 3 guard bits and style 2. The QCD's 0x20 gives the other
    // components 1 guard bit.
    EXPECT_EQ(d.Params()[2].Guard, 3);
    EXPECT_EQ(d.Params()[2].QStyle, 2);
    EXPECT_EQ(d.ProgOrder(), 2);
    EXPECT_EQ(d.Layers(), 3);
    EXPECT_EQ(d.Mct(), 1);
    ASSERT_EQ(d.Tiles().size(), 1u);
    // Scod 0x06 sets bit 1 for SOP and bit 2 for EPH markers.
    EXPECT_TRUE(d.Tiles()[0].Sop);
    EXPECT_TRUE(d.Tiles()[0].Eph);
    EXPECT_EQ(d.Tiles()[0].Pocs.size(), 1u);

    // A tile-part COD ranks above the main header's COC; its own COC above it, first or not.
    TJ2kLayout t = s;
    t.TileParts = {TilePart(0, {CocSegment(0, 3), CodSegment(0, 1, 1, 0, 5), PocSegment({2, 3})}, {1}),
                   TilePart(0, {PocSegment({4})}, {2, 3})};
    TJpxDecoder e(BuildJ2k(t, false));
    e.ReadHeaders();
    const TTileInfo& tile = e.Tiles()[0];
    EXPECT_EQ(tile.Params[0].Levels, 3);
    // The main header's COC gave this component 2 levels, but the tile's COD with 5 overrides it.
    EXPECT_EQ(tile.Params[1].Levels, 5);
    EXPECT_EQ(tile.Params[2].Levels, 5);
    EXPECT_EQ(tile.Params[2].Guard, 3); // the QCC of the main header stays: no tile QCD
    EXPECT_EQ(tile.ProgOrder, 1);
    // The first tile-part's POC replaces the main header's; a later one adds to it.
    ASSERT_EQ(tile.Pocs.size(), 3u);
    // Orders 2 and 3 come from the first tile-part and 4 from the second; the main header's order
    // 1 is gone.
    EXPECT_EQ(tile.Pocs[0].Order, 2);
    EXPECT_EQ(tile.Pocs[2].Order, 4);
    EXPECT_EQ(tile.Pocs[0].CE, 1);
    EXPECT_EQ(tile.Parts, 2);
    // The data of both tile-parts is joined in codestream order.
    EXPECT_EQ(tile.Data, (TBytes{1, 2, 3}));
}

TEST(PdfJpxHeaders, TilePartsAndIndexes)
{
    // Psot 0: the tile-part runs to the end, the closing EOC included.
    TJ2kLayout s;
    s.TileParts = {TilePart(0, {JpxSegment(0xFF61, {0, 0xAA, 0xBB}), JpxSegment(0xFF61, {1, 0xCC})}, {5, 6}, true)};
    TJpxDecoder d(BuildJ2k(s));
    d.ReadHeaders();
    EXPECT_EQ(d.Tiles()[0].Data, (TBytes{5, 6, 0xFF, 0xD9}));
    // The first byte of each PPT segment is its index, 0 and then 1. It is stripped before the
    // packet headers are joined.
    EXPECT_EQ(d.Tiles()[0].Headers, (TBytes{0xAA, 0xBB, 0xCC}));

    // EOC right after the main header: no tile data.
    TJ2kLayout e;
    TJpxDecoder empty(BuildJ2k(e));
    empty.ReadHeaders();
    EXPECT_EQ(empty.Comps().size(), 1u);
    EXPECT_TRUE(empty.Tiles().empty());

    // A Psot far past the end is cut at the end of the codestream.
    TJ2kLayout far;
    far.TileParts = {TilePart(0, {}, {9, 9})};
    TBytes farBytes = BuildJ2k(far);
    // Counts back from the end: 2 bytes of EOC, then 16 for the tile-part, made up of 12 for SOT,
    // 2 for SOD and 2 for data. The asserts below catch a wrong offset before the patch hits other
    // bytes.
    const size_t sot = farBytes.size() - 2 - 16;
    ASSERT_EQ(farBytes[sot], 0xFF);
    ASSERT_EQ(farBytes[sot + 1], 0x90);
    // Psot sits 6 bytes into SOT, after marker, length and tile index. All four bytes become 0xFF,
    // a length of 4294967295.
    farBytes[sot + 6] = farBytes[sot + 7] = farBytes[sot + 8] = farBytes[sot + 9] = 0xFF;
    TJpxDecoder cut(farBytes);
    cut.ReadHeaders();
    EXPECT_EQ(cut.Tiles()[0].Data, (TBytes{9, 9, 0xFF, 0xD9}));

    // From 257 components on, component indexes take 16 bits.
    TJ2kLayout many;
    many.Comps = 257;
    // Both segments start with the two-byte index 0x0100 = 256, the last component. The first sets
    // 2 levels, the second is an RGN with shift 7. Read with a one-byte index they would address
    // component 1 instead.
    many.Main = {JpxSegment(0xFF53, {0x01, 0x00, 0, 2, 4, 4, 0, 1}), JpxSegment(0xFF5E, {0x01, 0x00, 0, 7})};
    many.TileParts = {TilePart(0, {}, {1})};
    TJpxDecoder wide(BuildJ2k(many));
    wide.ReadHeaders();
    EXPECT_EQ(wide.Params()[256].Levels, 2);
    EXPECT_EQ(wide.Params()[256].RoiShift, 7);
    // A component without its own COC stays at the 5 levels of the default COD.
    EXPECT_EQ(wide.Params()[0].Levels, 5);
}

// The length normally covers the 8 header bytes plus the contents. A non-negative ALength is
// written instead, without changing the contents, which allows length 0 (the box runs to the end)
// and lengths past the end. AType must have exactly four characters.
TBytes JpxBox(const std::string& AType, const TBytes& AContents, int64_t ALength = -1)
{
    TBytes out;
    JpxPut32(out, static_cast<uint32_t>(ALength >= 0 ? ALength : static_cast<int64_t>(AContents.size() + 8)));
    out.insert(out.end(), AType.begin(), AType.end());
    out.insert(out.end(), AContents.begin(), AContents.end());
    return out;
}

TBytes JpxConcat(std::initializer_list<TBytes> AParts)
{
    TBytes out;
    for (const auto& p : AParts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PdfJpxHeaders, Jp2Boxes)
{
    const TBytes signature = JpxBox("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    const TBytes ftyp = JpxBox("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    // Method 1, precedence 0, approximation 0, then the colour space as a 32-bit number: 16 is
    // sRGB.
    const TBytes colrEnum = JpxBox("colr", {1, 0, 0, 0, 0, 0, 16});
    const TBytes colrZero = JpxBox("colr", {1, 0, 0, 0, 0, 0, 0});
    const TBytes colrIcc = JpxBox("colr", {2, 0, 0, 'I', 'C', 'C'});
    // Two entries and three columns, then the column depths minus one: 7, 7, 15 mean 8, 8 and 16
    // bits. The 16-bit column takes two bytes per entry, so the first row 1, 2, 0x01, 0x02 reads
    // as 1, 2, 0x0102.
    const TBytes pclr = JpxBox("pclr", {0, 2, 3, 7, 7, 15, 1, 2, 0x01, 0x02, 3, 4, 0x03, 0x04});
    // Four bytes per channel: component (16 bits), mapping type, palette column. All three
    // channels map component 0 through a different column.
    const TBytes cmap = JpxBox("cmap", {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
    // Two definitions of three 16-bit values: channel 0 is colour (type 0) tied to colour 1;
    // channel 3 is opacity (type 1) for the whole image, which makes it the alpha channel.
    const TBytes cdef = JpxBox("cdef", {0, 2, 0, 0, 0, 0, 0, 1, 0, 3, 0, 1, 0, 0});
    const TBytes code = {0xFF, 0x4F, 0xFF, 0xD9};

    TJp2Info a;
    TBytes file = JpxConcat({signature, ftyp, JpxBox("jp2h", JpxConcat({colrEnum, colrIcc, pclr, cmap, cdef})), JpxBox("jp2c", code)});
    ASSERT_TRUE(PdfIsJp2File(file));
    ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), a);
    EXPECT_EQ(a.EnumCs, 16);
    // The enumerated box comes first, so the ICC box after it is ignored.
    EXPECT_TRUE(a.Icc.empty());
    EXPECT_EQ(a.Codestream, code);
    EXPECT_EQ(a.PalDepth, (std::vector<int32_t>{8, 8, 16}));
    EXPECT_EQ(a.Palette, (std::vector<std::vector<int32_t>>{{1, 2, 0x0102}, {3, 4, 0x0304}}));
    EXPECT_EQ(a.CmapCol, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(a.CmapType, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(a.AlphaChannel, 3);

    // A method-1 box with value 0 lets the ICC box after it count; the profile keeps its bytes.
    TJp2Info b;
    file = JpxConcat({signature, JpxBox("jp2h", JpxConcat({colrZero, colrIcc, colrEnum})), JpxBox("jp2c", code, 0)});
    ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), b);
    // Stays 0 although a box with 16 follows, because the ICC box has already settled the colour
    // space.
    EXPECT_EQ(b.EnumCs, 0);
    EXPECT_EQ(b.Icc, (TBytes{'I', 'C', 'C'}));
    EXPECT_EQ(b.Codestream, code); // length 0 runs to the end

    // Method 3 carries a profile as method 2 does; the first usable box wins.
    TJp2Info m3;
    file = JpxConcat({signature, JpxBox("jp2h", JpxConcat({JpxBox("colr", {3, 0, 0, 'P', 'R', 'O'}), colrEnum, colrIcc})), JpxBox("jp2c", code)});
    ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), m3);
    EXPECT_EQ(m3.EnumCs, 0);
    EXPECT_EQ(m3.Icc, (TBytes{'P', 'R', 'O'}));

    // A box longer than the data is cut at its end; no jp2c leaves the codestream empty.
    TJp2Info c;
    file = JpxConcat({signature, JpxBox("jp2c", code, 1000)});
    ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), c);
    EXPECT_EQ(c.Codestream, code);
    TJp2Info none;
    file = JpxConcat({signature, ftyp});
    ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), none);
    EXPECT_TRUE(none.Codestream.empty());

    // Palette and channel definitions shorter than they declare are refused.
    for (const TBytes& box : {JpxBox("pclr", {0, 2, 3, 7, 7, 15, 1, 2, 0x01}), JpxBox("pclr", {0, 1, 9, 7}), JpxBox("cdef", {0, 3, 0, 0, 0, 1, 0, 0})}) {
        // The first palette needs 2 * 4 = 8 value bytes and has 3; the second declares 9 columns
        // but lists one depth; the channel definitions announce 3 entries of 6 bytes and hold one.
        TJp2Info d;
        file = JpxConcat({signature, JpxBox("jp2h", box)});
        EXPECT_THROW(ParseJp2Boxes(file, 0, static_cast<int64_t>(file.size()), d), EpdfJpxError);
    }
}

// opj_dump's main-header lines without indentation, braces and block titles.
std::string OpjDumpLines(const std::string& AText)
{
    std::istringstream in(AText);
    std::string out;
    // Lines ahead of the image block, such as the tool's log output, are skipped until this is
    // set.
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(" \t");
        line = first == std::string::npos ? std::string() : line.substr(first);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line == "Image info {") {
            inside = true;
            continue;
        }
        // Reading stops at the codestream index, which isn't part of the compared main-header
        // text.
        if (line.rfind("Codestream index", 0) == 0)
            break;
        if (!inside || line.empty() || line == "}" || line == "Codestream info from main header: {")
            continue;
        // A title that opens a nested block keeps its words and loses just the brace, so "name {"
        // becomes "name".
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " {") == 0)
            line.resize(line.size() - 2);
        out += line + "\n";
    }
    return out;
}

std::string VelPdfJpxLines(const std::string& AText)
{
    // Keeps the text up to and including the newline before the first tile line. Without the min,
    // a text with no tile line would give npos + 1 = 0 and so an empty result; with it the count
    // is size + 1, which substr clamps to the whole text.
    return AText.substr(0, std::min(AText.find("\ntile "), AText.size()) + 1);
}

TEST(PdfJpxHeaders, MatchOpjDump)
{
    TTempDir dir;
    // Binary PGM and PPM headers for 130x70 pixels at 8 bits. The size is no multiple of 32, so
    // the runs with 32x32 tiles get 5 x 3 tiles with cut-off ones at the right and bottom edges.
    std::string gray = "P5\n130 70\n255\n", rgb = "P6\n130 70\n255\n";
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 130; ++x) {
            gray += static_cast<char>((x * 7 + y * 3) % 256);
            for (int c = 0; c < 3; ++c)
                rgb += static_cast<char>((x * 7 + y * 3 + c * 50) % 256);
        }
    WriteText(dir.File("g.pgm"), gray);
    WriteText(dir.File("c.ppm"), rgb);
    struct TEncode {
        const char* Tool;
        const char* Input;
        const char* Options;
        const char* Ext;
    };
    // Each run stresses other header fields: progression orders, tile-part splits, precincts,
    // offsets, subsampling, POC. The -M values go through the six code-block style bits one at a
    // time and then set them together, as 1 + 2 + 4 + 8 + 16 + 32 = 63.
    const std::vector<TEncode> runs = {
        {"opj_compress", "c.ppm", "-p LRCP", "j2k"}, {"opj_compress", "c.ppm", "-p RLCP", "j2k"},
        {"opj_compress", "c.ppm", "-p RPCL", "j2k"}, {"opj_compress", "c.ppm", "-p PCRL", "j2k"},
        {"opj_compress", "c.ppm", "-p CPRL", "j2k"}, {"opj_compress", "c.ppm", "-t 32,32 -TP R", "j2k"},
        {"opj_compress", "c.ppm", "-t 32,32 -TP L -r 4,2,1", "j2k"}, {"opj_compress", "c.ppm", "-t 32,32 -TP C", "j2k"},
        {"opj_compress", "g.pgm", "-c [32,32],[16,16]", "j2k"}, {"opj_compress", "g.pgm", "-b 16,16 -n 4", "j2k"},
        {"opj_compress", "g.pgm", "-M 1", "j2k"}, {"opj_compress", "g.pgm", "-M 2", "j2k"},
        {"opj_compress", "g.pgm", "-M 4", "j2k"}, {"opj_compress", "g.pgm", "-M 8", "j2k"},
        {"opj_compress", "g.pgm", "-M 16", "j2k"}, {"opj_compress", "g.pgm", "-M 32", "j2k"},
        {"opj_compress", "g.pgm", "-M 63", "j2k"}, {"opj_compress", "c.ppm", "-SOP -EPH", "j2k"},
        {"opj_compress", "c.ppm", "-I -n 3", "j2k"}, {"opj_compress", "c.ppm", "-d 5,3", "j2k"},
        {"opj_compress", "c.ppm", "-t 32,32 -T 3,2 -d 5,3", "j2k"}, {"opj_compress", "c.ppm", "-s 2,2", "j2k"},
        {"opj_compress", "c.ppm", "-POC T1=0,0,1,3,3,CPRL/T1=0,0,2,3,3,LRCP", "j2k"}, {"opj_compress", "c.ppm", "-r 8,4,2", "jp2"},
        {"grk_compress", "c.ppm", "-n 3 -p RPCL", "j2k"}, {"grk_compress", "g.pgm", "-t 64,32 -b 32,32", "j2k"},
        {"grk_compress", "c.ppm", "-I -r 10,5", "jp2"},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        // The index keeps the output names apart, and the extension tells the encoder whether to
        // write a bare codestream or a JP2 file.
        const std::string out = dir.File("out" + std::to_string(i) + "." + r.Ext);
        const TCommandResult enc = RunCommand(std::string(r.Tool) + " -i " + Quote(dir.File(r.Input)) + " -o " + Quote(out) + " " + r.Options);
        // A failed or absent tool ends the test here, since there would be nothing to compare. A
        // mismatch in the text below is merely recorded, and the remaining runs go on.
        ASSERT_EQ(enc.ExitCode, 0) << r.Options << "\n" << enc.Output;
        const TCommandResult dump = RunCommand("opj_dump -i " + Quote(out));
        ASSERT_EQ(dump.ExitCode, 0) << dump.Output;
        const TCommandResult ours = RunCommand(VelPdf() + " jpx-info " + Quote(out));
        ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
        EXPECT_EQ(VelPdfJpxLines(ours.Output), OpjDumpLines(dump.Output)) << r.Tool << " " << r.Options;
    }
}

}
