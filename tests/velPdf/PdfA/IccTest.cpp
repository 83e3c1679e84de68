/*
 * Checks the ICC profiles built for sRGB, gray and CMYK, first byte by byte and then by their
 * effect on colours. Small helpers read big-endian numbers and the tag table out of the profile
 * bytes, so the layout tests can compare offsets, sizes and single table entries. The last test
 * writes the profiles to files, lets transicc convert colours to Lab, and measures the distance to
 * reference profiles or to the sRGB result. It needs transicc, Python with PIL and the system's
 * sRGB profiles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "velPdf/PdfA/Icc.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Reads four bytes, most significant first: 00 00 09 DC gives 2524. Each byte is widened before
// the shift, since a byte of 0x80 or more shifted by 24 does not fit a signed int. There is no
// range check, so four bytes must be left at APos.
uint32_t IccTestU32(const TBytes& AData, size_t APos)
{
    return (uint32_t{AData[APos]} << 24) | (uint32_t{AData[APos + 1]} << 16) | (uint32_t{AData[APos + 2]} << 8) | AData[APos + 3];
}

std::string IccTestSig(const TBytes& AData, size_t APos)
{
    return std::string(AData.begin() + static_cast<std::ptrdiff_t>(APos), AData.begin() + static_cast<std::ptrdiff_t>(APos + 4));
}

struct TIccTestTag {
    std::string Sig;
    uint32_t Offset, Size;
};

// The tag count is at byte 128 and the entries follow from 132, each 12 bytes long: signature,
// offset from the start of the profile, size. Entry 1 thus has its signature at 144, its offset at
// 148 and its size at 152.
std::vector<TIccTestTag> IccTestTags(const TBytes& AData)
{
    std::vector<TIccTestTag> tags;
    for (uint32_t i = 0; i < IccTestU32(AData, 128); ++i)
        tags.push_back({IccTestSig(AData, 132 + 12 * i), IccTestU32(AData, 136 + 12 * i), IccTestU32(AData, 140 + 12 * i)});
    return tags;
}

// Lab values that lcms2's transicc gives for input lines (one colour a line) through APath.
std::vector<std::array<double, 3>> IccTestLab(const TTempDir& ADir, const std::string& APath, const std::string& ALines)
{
    const std::string input = ADir.File("input.txt");
    WriteText(input, ALines);
    // The option -n keeps the output to bare numbers and -t1 picks the relative colorimetric
    // intent. Error output is dropped because the loop below reads nothing but numbers.
    const TCommandResult r = RunCommand("(transicc -i " + Quote(APath) + " -o '*Lab' -n -t1 < " + Quote(input) + " 2>/dev/null)");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::array<double, 3>> out;
    std::istringstream lines(r.Output);
    std::array<double, 3> lab{};
    // Reading stops at the first text that is not a number, so a bad line shortens the result.
    // That is why the callers check the count before they index it.
    while (lines >> lab[0] >> lab[1] >> lab[2])
        out.push_back(lab);
    return out;
}

// The straight-line distance in Lab: (50, 0, 0) and (50, 3, 4) are 5 apart.
double IccTestDeltaE(const std::array<double, 3>& A, const std::array<double, 3>& B)
{
    return std::hypot(A[0] - B[0], A[1] - B[1], A[2] - B[2]);
}

}

TEST(PdfAIcc, SrgbProfileBytes)
{
    const TBytes p = PdfASrgbProfile();
    // 2524 is the curve's offset 464 plus its size 2060. The fixed offsets below are read without
    // a check, so a wrong size has to stop the test.
    ASSERT_EQ(p.size(), 2524u);
    const TBytes head = {0x00, 0x00, 0x09, 0xDC, 0, 0, 0, 0, 0x02, 0x10, 0, 0, 'm', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' ',
                         0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 'a', 'c', 's', 'p'};
    EXPECT_EQ(TBytes(p.begin(), p.begin() + 40), head);
    // The white point as three numbers with 16 fraction bits: 0xF6D6 / 65536 is 0.9642, then 1.0,
    // and 0xD32D / 65536 is 0.8249.
    const TBytes white = {0x00, 0x00, 0xF6, 0xD6, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD3, 0x2D};
    EXPECT_EQ(TBytes(p.begin() + 68, p.begin() + 80), white);
    const auto tags = IccTestTags(p);
    ASSERT_EQ(tags.size(), 9u);
    // Data begins at 132 + 9 * 12 = 240. The 33 bytes of "cprt" end at 381, and the next block
    // starts at the multiple of four, 384. The three curves are equal and share one block of 12 +
    // 2 * 1024 = 2060 bytes.
    const std::vector<std::tuple<std::string, uint32_t, uint32_t>> want = {
        {"desc", 240, 108}, {"cprt", 348, 33}, {"wtpt", 384, 20}, {"rXYZ", 404, 20}, {"gXYZ", 424, 20},
        {"bXYZ", 444, 20},  {"rTRC", 464, 2060}, {"gTRC", 464, 2060}, {"bTRC", 464, 2060}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tags[i].Sig, std::get<0>(want[i]));
        EXPECT_EQ(tags[i].Offset, std::get<1>(want[i])) << tags[i].Sig;
        EXPECT_EQ(tags[i].Size, std::get<2>(want[i])) << tags[i].Sig;
    }
    // A curve has 12 bytes of header before its 16-bit entries. Entry 10 lies on the straight part
    // of the sRGB curve: 10 / 1023 / 12.92 * 65535 is 49.6, rounded to 50.
    auto entry = [&](int AIndex) { return (p[464 + 12 + 2 * AIndex] << 8) | p[464 + 13 + 2 * AIndex]; };
    EXPECT_EQ(entry(0), 0);
    EXPECT_EQ(entry(10), 50);
    EXPECT_EQ(entry(512), 14057);
    EXPECT_EQ(entry(1023), 65535);
}

TEST(PdfAIcc, GrayAndCmykLayout)
{
    const TBytes gray = PdfAGrayProfile(), cmyk = PdfACmykProfile();
    ASSERT_EQ(gray.size(), 876u);
    ASSERT_EQ(cmyk.size(), 43376u);
    EXPECT_EQ(IccTestU32(gray, 0), 876u);
    EXPECT_EQ(IccTestU32(cmyk, 0), 43376u);
    const auto g = IccTestTags(gray);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].Offset, 180u);
    EXPECT_EQ(g[0].Size, 115u);
    EXPECT_EQ(g[3].Sig, "kTRC");
    EXPECT_EQ(g[3].Offset, 352u);
    EXPECT_EQ(g[3].Size, 524u);
    // The gray curve has 256 entries, 12 + 2 * 256 = 524 bytes, and the last one must be full
    // white.
    EXPECT_EQ((gray[352 + 12 + 2 * 255] << 8) | gray[352 + 13 + 2 * 255], 65535);
    const auto c = IccTestTags(cmyk);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(IccTestSig(cmyk, 12), "prtr");
    EXPECT_EQ(IccTestSig(cmyk, 20), "Lab ");
    EXPECT_EQ(c[3].Sig, "A2B0");
    EXPECT_EQ(c[3].Offset, 360u);
    // 48 bytes of header and matrix, 4 * 256 of input tables, 3 * 9^4 of lookup table and 3 * 256
    // of output tables make 21523. One byte of padding leads to the next offset, 21884.
    EXPECT_EQ(c[3].Size, 21523u);
    EXPECT_EQ(c[4].Offset, 21884u);
    EXPECT_EQ(c[4].Size, 21492u);
    // A2B0: header 12, matrix 36, input tables 4 x 256, then the lookup table.
    const size_t lut = 360 + 48 + 4 * 256;
    // Lab in bytes: 255 stands for L = 100, and 128 for a or b = 0, so paper is pure white.
    EXPECT_EQ(TBytes(cmyk.begin() + lut, cmyk.begin() + lut + 3), (TBytes{255, 128, 128}));
    // Cyan is the slowest index, 729 entries a level, so level 8 without other inks is entry 5832.
    // The last entry, 6560, has all four inks full.
    const size_t cyan = lut + 3 * (8 * 729);
    EXPECT_EQ(TBytes(cmyk.begin() + cyan, cmyk.begin() + cyan + 3), (TBytes{168, 108, 84}));
    const size_t black = lut + 3 * 6560;
    EXPECT_EQ(TBytes(cmyk.begin() + black, cmyk.begin() + black + 3), (TBytes{0, 128, 128}));
}

TEST(PdfAIcc, BuildProfileSharesEqualBlocksWithoutPadding)
{
    const TBytes text = IccText("abc"); // 12 bytes, padded to 12
    const TBytes odd = IccText("abcd"); // 13 bytes, padded to 16
    // Data starts at 132 + 4 * 12 = 180. The 13-byte text takes 16 bytes there, the other one
    // follows at 196, and the repeated blocks point back to these two. The table keeps the true
    // size, 13, and the profile ends at 208.
    const TBytes p = IccBuildProfile("mntr", "GRAY", "XYZ ", {"cprt", "desc", "dmnd", "dmdd"}, {odd, text, odd, text});
    const auto tags = IccTestTags(p);
    const uint32_t start = 132 + 12 * 4;
    EXPECT_EQ(tags[0].Offset, start);
    EXPECT_EQ(tags[0].Size, 13u);
    EXPECT_EQ(tags[1].Offset, start + 16);
    EXPECT_EQ(tags[2].Offset, start);
    EXPECT_EQ(tags[3].Offset, start + 16);
    EXPECT_EQ(p.size(), start + 16 + 12);
    EXPECT_EQ(IccTestU32(p, 0), p.size());
}

TEST(PdfAIcc, CmykTableKeepsItsRowsAndDarkensWithInk)
{
    const std::tuple<int, int, int, int, int, int, int> rows[] = {
        {0, 0, 0, 0, 255, 255, 255}, {0, 0, 0, 4, 147, 149, 151}, {0, 0, 0, 8, 34, 31, 31}, {8, 0, 0, 0, 0, 173, 239},
        {0, 8, 0, 0, 236, 0, 139},   {0, 0, 8, 0, 255, 241, 0},   {8, 8, 0, 0, 46, 48, 146}, {0, 8, 8, 0, 237, 28, 36},
        {8, 0, 8, 0, 0, 165, 80},    {8, 8, 8, 0, 54, 54, 57},    {4, 4, 4, 0, 143, 128, 124}, {8, 8, 8, 8, 0, 0, 0},
    };
    for (const auto& [c, m, y, k, r, g, b] : rows) {
        // A byte offset with black as the fastest index: full magenta alone is entry 8 * 81 = 648,
        // offset 1944.
        const int i = 3 * (((c * 9 + m) * 9 + y) * 9 + k);
        EXPECT_EQ((std::array<int, 3>{CmykTable[i], CmykTable[i + 1], CmykTable[i + 2]}), (std::array<int, 3>{r, g, b}))
            << c << m << y << k;
    }
    // Takes an entry number and multiplies by 3 itself, unlike the offset in the loop above.
    auto lightness = [](int AIndex) {
        double l, a, b;
        SrgbToLab(CmykTable[3 * AIndex] / 255.0, CmykTable[3 * AIndex + 1] / 255.0, CmykTable[3 * AIndex + 2] / 255.0, l, a, b);
        return l;
    };
    // The distance in entries to the next level of cyan, magenta, yellow and black. The test on
    // the remainder below skips level 8, which has no next level; without it the index would run
    // into another ink's row or past the table.
    const int steps[4] = {729, 81, 9, 1};
    for (int i = 0; i < 6561; ++i)
        for (int ink = 0; ink < 4; ++ink)
            if ((i / steps[ink]) % 9 < 8) {
                // Equal lightness is allowed, with 1e-9 for rounding. The assertion ends the test
                // at the first failure instead of reporting up to 23328 comparisons.
                ASSERT_LE(lightness(i + steps[ink]), lightness(i) + 1e-9) << i << " ink " << ink;
            }
}

// lcms2 opens all three profiles, and their transforms agree with published sRGB profiles.
TEST(PdfAIcc, PeersAgreeWithTheProfiles)
{
    TTempDir dir;
    const std::string srgb = dir.File("srgb.icc"), gray = dir.File("gray.icc"), cmyk = dir.File("cmyk.icc");
    WriteBytes(srgb, PdfASrgbProfile());
    WriteBytes(gray, PdfAGrayProfile());
    WriteBytes(cmyk, PdfACmykProfile());
    const TCommandResult pil = RunCommand("/usr/bin/python3 -c 'import sys; from PIL import ImageCms; "
                                          "[ImageCms.getProfileDescription(ImageCms.getOpenProfile(p)) for p in sys.argv[1:]]' " +
                                          Quote(srgb) + " " + Quote(gray) + " " + Quote(cmyk));
    EXPECT_EQ(pil.ExitCode, 0) << pil.Output;

    // Nine levels a channel, 729 colours. The integer division gives 0, 31, 63 and so on up to
    // 255.
    std::string grid;
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                grid += std::to_string(r * 255 / 8) + " " + std::to_string(g * 255 / 8) + " " + std::to_string(b * 255 / 8) + "\n";
    const auto ours = IccTestLab(dir, srgb, grid);
    ASSERT_EQ(ours.size(), 729u);
    for (const char* reference : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc"}) {
        const auto theirs = IccTestLab(dir, reference, grid);
        ASSERT_EQ(theirs.size(), 729u) << reference;
        double worst = 0;
        // The results come in the order of the input lines, so equal indexes mean the same colour.
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, IccTestDeltaE(ours[i], theirs[i]));
        EXPECT_LT(worst, 1.0) << reference;
    }

    // One gray value through the gray profile must look like the same value in all three channels
    // through the sRGB profile.
    std::string grays, neutrals;
    for (int v = 0; v < 256; ++v) {
        grays += std::to_string(v) + "\n";
        neutrals += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    const auto grayLab = IccTestLab(dir, gray, grays), neutralLab = IccTestLab(dir, srgb, neutrals);
    ASSERT_EQ(grayLab.size(), 256u);
    ASSERT_EQ(neutralLab.size(), 256u);
    for (int v = 0; v < 256; ++v)
        EXPECT_LT(IccTestDeltaE(grayLab[v], neutralLab[v]), 1.0) << v;

    // Paper white and the solid inks (transicc reads CMYK in percent).
    const std::pair<const char*, std::array<int, 3>> inks[] = {
        {"0 0 0 0", {255, 255, 255}}, {"100 0 0 0", {0, 173, 239}}, {"0 100 0 0", {236, 0, 139}},
        {"0 0 100 0", {255, 241, 0}}, {"0 0 0 100", {34, 31, 31}},
    };
    std::string inkLines, rgbLines;
    for (const auto& [ink, rgb] : inks) {
        inkLines += std::string(ink) + "\n";
        rgbLines += std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + "\n";
    }
    // Each ink at 100 percent is compared with the RGB colour that the CMYK table holds at level
    // 8. The limit is wider than for the other profiles; the CMYK lookup table stores Lab in
    // bytes, where one step of L is about 0.4 and one step of a or b is 1.
    const auto got = IccTestLab(dir, cmyk, inkLines), want = IccTestLab(dir, srgb, rgbLines);
    ASSERT_EQ(got.size(), 5u);
    ASSERT_EQ(want.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_LT(IccTestDeltaE(got[i], want[i]), 3.0) << inks[i].first;
}
