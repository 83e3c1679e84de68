// The decoder against opj_decompress on files made by opj_compress and grk_compress: the
// 5/3 images bit for bit after the 8-bit mapping, the 9/7 ones within 1 per sample.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "../MemoryProbe.h"
#include "../PdfTestSupport.h"
#include "velPdf/Document.h"
#include "velPdf/Jpx/JpxHeaders.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Samples of a PNM file (P5 or P6, maxval up to 65535) or of opj_decompress's raw output
// (little-endian 16-bit above 8 bits, signed bytes for signed input), mapped to 8 bits as
// the decoder maps them.
std::vector<int> JpxReferenceSamples(const TBytes& AData, int ADepth, bool ASigned, bool ARaw)
{
    std::vector<int> out;
    size_t pos = 0;
    int maxval = (1 << ADepth) - 1;
    if (!ARaw) {
        int fields = 0;
        std::string token;
        pos = 2;
        while (fields < 3) {
            while (pos < AData.size() && std::isspace(AData[pos]))
                ++pos;
            if (AData[pos] == '#') {
                while (AData[pos] != '\n')
                    ++pos;
                continue;
            }
            token.clear();
            while (pos < AData.size() && !std::isspace(AData[pos]))
                token += static_cast<char>(AData[pos++]);
            if (++fields == 3)
                maxval = std::stoi(token);
        }
        ++pos;
    }
    const bool wide = ARaw ? ADepth > 8 : maxval > 255;
    for (; pos + (wide ? 1 : 0) < AData.size(); pos += wide ? 2 : 1) {
        int v = wide ? (ARaw ? AData[pos] | AData[pos + 1] << 8 : AData[pos] << 8 | AData[pos + 1]) : AData[pos];
        if (ASigned)
            v = static_cast<int8_t>(v) + (1 << (ADepth - 1));
        out.push_back(ADepth == 8 ? v : ADepth < 8 ? v * 255 / ((1 << ADepth) - 1) : v >> (ADepth - 8));
    }
    return out;
}

struct TJpxRun {
    const char* Tool;
    const char* Input;
    const char* Options;
    int Tolerance;
    int Depth = 8;
    bool Signed = false;
    bool Jp2 = false;
};

TEST(PdfJpxDecode, MatchesOpjDecompress)
{
    TTempDir dir;
    std::string gray = "P5\n130 70\n255\n", rgb = "P6\n130 70\n255\n";
    TBytes g12, g16, s8;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 130; ++x) {
            gray += static_cast<char>((x * 7 + y * 3 + (x * y) % 17) % 256);
            for (int c = 0; c < 3; ++c)
                rgb += static_cast<char>((x * 7 + y * 3 + c * 50 + (x ^ y) * c) % 256);
            const int v12 = (x * 97 + y * 31) % 4096, v16 = (x * 997 + y * 331) % 65536;
            g12.insert(g12.end(), {static_cast<uint8_t>(v12 >> 8), static_cast<uint8_t>(v12)});
            g16.insert(g16.end(), {static_cast<uint8_t>(v16 >> 8), static_cast<uint8_t>(v16)});
            s8.push_back(static_cast<uint8_t>((x * 7 + y * 3) % 256));
        }
    WriteText(dir.File("g.pgm"), gray);
    WriteText(dir.File("c.ppm"), rgb);
    WriteBytes(dir.File("g12.raw"), g12);
    WriteBytes(dir.File("g16.raw"), g16);
    WriteBytes(dir.File("s8.raw"), s8);
    const std::vector<TJpxRun> runs = {
        {"opj_compress", "g.pgm", "", 0}, {"opj_compress", "c.ppm", "", 0},
        {"opj_compress", "c.ppm", "-p RLCP", 0}, {"opj_compress", "c.ppm", "-p RPCL", 0},
        {"opj_compress", "c.ppm", "-p PCRL", 0}, {"opj_compress", "c.ppm", "-p CPRL", 0},
        {"opj_compress", "c.ppm", "-t 32,32 -TP R", 0}, {"opj_compress", "c.ppm", "-t 32,32 -TP L -r 4,2,1", 0},
        {"opj_compress", "c.ppm", "-t 32,32 -TP C -p CPRL", 0}, {"opj_compress", "c.ppm", "-c [32,32],[16,16] -p PCRL", 0},
        {"opj_compress", "g.pgm", "-b 16,16 -n 4", 0}, {"opj_compress", "g.pgm", "-b 32,8", 0},
        {"opj_compress", "g.pgm", "-M 1", 0}, {"opj_compress", "g.pgm", "-M 2", 0},
        {"opj_compress", "g.pgm", "-M 4", 0}, {"opj_compress", "g.pgm", "-M 8", 0},
        {"opj_compress", "g.pgm", "-M 16", 0}, {"opj_compress", "g.pgm", "-M 32", 0},
        {"opj_compress", "c.ppm", "-M 63 -r 8,2", 0}, {"opj_compress", "c.ppm", "-SOP -EPH -p RPCL", 0},
        {"opj_compress", "c.ppm", "-r 20,8,2,1", 0}, {"opj_compress", "c.ppm", "-d 5,3", 0},
        {"opj_compress", "c.ppm", "-t 32,32 -T 3,2 -d 5,3", 0}, {"opj_compress", "c.ppm", "-POC T1=0,0,1,3,3,CPRL/T1=3,0,1,6,3,LRCP", 0},
        {"opj_compress", "c.ppm", "-t 32,32 -POC T1=0,0,1,3,3,RPCL/T1=3,0,1,6,3,PCRL", 0}, {"opj_compress", "g.pgm", "-n 1", 0},
        {"opj_compress", "c.ppm", "-I", 1}, {"opj_compress", "c.ppm", "-I -n 3 -r 10,5", 1},
        {"opj_compress", "c.ppm", "-I -t 32,32 -p RPCL -M 63", 1}, {"opj_compress", "g.pgm", "-I -b 16,16 -n 6 -SOP -EPH", 1},
        {"opj_compress", "c.ppm", "-I -d 5,3", 1}, {"opj_compress", "c.ppm", "-I -d 31,31 -t 32,32 -n 2", 1},
        {"opj_compress", "g12.raw", "-F 130,70,1,12,u", 0, 12}, {"opj_compress", "g16.raw", "-F 130,70,1,16,u", 0, 16},
        {"opj_compress", "s8.raw", "-F 130,70,1,8,s", 0, 8, true}, {"opj_compress", "g12.raw", "-F 130,70,1,12,u -I", 1, 12},
        {"opj_compress", "c.ppm", "-p RPCL -t 64,32", 0, 8, false, true}, {"opj_compress", "g.pgm", "-I -n 3", 1, 8, false, true},
        {"grk_compress", "c.ppm", "-n 3 -p RPCL", 0}, {"grk_compress", "c.ppm", "-n 4 -I", 1, 8, false, true}, {"grk_compress", "g.pgm", "-t 64,32 -b 32,32", 0},
        {"grk_compress", "c.ppm", "-r 10,5 -p PCRL -SOP -EPH", 0}, {"grk_compress", "c.ppm", "-I -n 4", 1},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        const bool raw = std::string(r.Input).ends_with(".raw");
        const std::string code = dir.File("x" + std::to_string(i) + (r.Jp2 ? ".jp2" : ".j2k"));
        const std::string ref = dir.File("ref" + std::to_string(i) + (raw ? ".raw" : std::string(r.Input).ends_with(".ppm") ? ".ppm" : ".pgm"));
        TCommandResult enc = RunCommand(std::string(r.Tool) + " -i " + Quote(dir.File(r.Input)) + " -o " + Quote(code) + " " + r.Options);
        ASSERT_EQ(enc.ExitCode, 0) << r.Options << "\n" << enc.Output;
        TCommandResult dec = RunCommand("opj_decompress -i " + Quote(code) + " -o " + Quote(ref));
        ASSERT_EQ(dec.ExitCode, 0) << dec.Output;
        const std::vector<int> expected = JpxReferenceSamples(ReadBytes(ref), r.Depth, r.Signed, raw);

        TBytes codestream = ReadBytes(code);
        if (r.Jp2) {
            ASSERT_TRUE(PdfIsJp2File(codestream));
            TJp2Info info;
            ParseJp2Boxes(codestream, 0, static_cast<int64_t>(codestream.size()), info);
            codestream = info.Codestream;
        }
        TJpxDecoder counter(codestream);
        counter.Decode();
        EXPECT_EQ(counter.TilesConsumedExactly(), static_cast<int32_t>(counter.Tiles().size())) << r.Tool << " " << r.Options;
        EXPECT_GT(counter.PacketsRead(), 0);

        TpdfJpxImage image;
        ASSERT_TRUE(PdfTryDecodeJpx(ReadBytes(code), image)) << r.Options;
        EXPECT_EQ(image.BitDepth, r.Depth);
        ASSERT_EQ(image.Samples.size(), expected.size()) << r.Tool << " " << r.Options;
        int worst = 0;
        size_t at = 0;
        for (size_t k = 0; k < expected.size(); ++k)
            if (std::abs(image.Samples[k] - expected[k]) > worst) {
                worst = std::abs(image.Samples[k] - expected[k]);
                at = k;
            }
        EXPECT_LE(worst, r.Tolerance) << r.Tool << " " << r.Options << " at sample " << at;
    }
}

// A sub-sampled component is spread over the pixels of the reference grid it covers.
TEST(PdfJpxDecode, SubsampledComponents)
{
    TTempDir dir;
    std::string gray = "P5\n65 35\n255\n";
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 65; ++x)
            gray += static_cast<char>((x * 9 + y * 5) % 256);
    WriteText(dir.File("g.pgm"), gray);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("g.pgm")) + " -o " + Quote(dir.File("s.j2k")) + " -n 3 -s 2,2").ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_decompress -i " + Quote(dir.File("s.j2k")) + " -o " + Quote(dir.File("s.pgm"))).ExitCode, 0);
    const std::vector<int> component = JpxReferenceSamples(ReadBytes(dir.File("s.pgm")), 8, false, false);
    TpdfJpxImage image = PdfDecodeJpx(ReadBytes(dir.File("s.j2k")));
    ASSERT_EQ(image.Width, 129);
    ASSERT_EQ(image.Height, 69);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            ASSERT_EQ(image.Samples[static_cast<size_t>(y * image.Width + x)], component[static_cast<size_t>((y / 2) * 65 + x / 2)]) << x << "," << y;
}

// A vertical sub-sampling of 64 leaves the first component of the lower tiles without
// rows; those tiles decode with nothing to transform for it.
TEST(PdfJpxDecode, ComponentWithoutRowsInATile)
{
    TTempDir dir;
    std::string rgb = "P6\n33 21\n255\n";
    for (int k = 0; k < 33 * 21 * 3; ++k)
        rgb += static_cast<char>(k * 5 % 256);
    WriteText(dir.File("c.ppm"), rgb);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("c.ppm")) + " -o " + Quote(dir.File("c.j2k")) + " -n 3 -t 16,16").ExitCode, 0);
    TBytes code = ReadBytes(dir.File("c.j2k"));
    ASSERT_EQ(code[44], 1); // YRsiz of the first component
    code[44] = 64;
    TpdfJpxImage image;
    ASSERT_TRUE(PdfTryDecodeJpx(code, image));
    EXPECT_EQ(image.Width, 33);
    EXPECT_EQ(image.Height, 21);
    EXPECT_EQ(image.Samples.size(), 33u * 21u * static_cast<size_t>(image.Components));
}

TBytes JpxDecodeBox(const std::string& AType, const TBytes& AContents)
{
    TBytes out;
    const uint32_t n = static_cast<uint32_t>(AContents.size() + 8);
    out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), AType.begin(), AType.end());
    out.insert(out.end(), AContents.begin(), AContents.end());
    return out;
}

TBytes JpxJoin(std::initializer_list<TBytes> AParts)
{
    TBytes out;
    for (const auto& p : AParts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Rewrites a codestream written with SOP and EPH so that every tile-part carries its
// packet headers (each with its EPH) in PPT segments and keeps only the SOP segments and
// packet bodies in its data.
TBytes JpxWithPptHeaders(const TBytes& ACode)
{
    auto at16 = [&](size_t p) { return static_cast<size_t>(ACode[p] << 8 | ACode[p + 1]); };
    size_t pos = 2;
    while (at16(pos) != 0xFF90)
        pos += 2 + at16(pos + 2);
    TBytes out(ACode.begin(), ACode.begin() + static_cast<std::ptrdiff_t>(pos));
    std::map<size_t, size_t> nextZ;
    while (pos + 12 <= ACode.size() && at16(pos) == 0xFF90) {
        const size_t psot = static_cast<size_t>(ACode[pos + 6]) << 24 | static_cast<size_t>(ACode[pos + 7]) << 16 | at16(pos + 8);
        const size_t end = psot ? pos + psot : ACode.size() - 2;
        size_t sod = pos + 12;
        while (at16(sod) != 0xFF93)
            sod += 2 + at16(sod + 2);
        TBytes headers, bodies;
        size_t p = sod + 2;
        while (p < end) {
            EXPECT_EQ(at16(p), 0xFF91u);
            bodies.insert(bodies.end(), ACode.begin() + static_cast<std::ptrdiff_t>(p), ACode.begin() + static_cast<std::ptrdiff_t>(p + 6));
            p += 6;
            while (at16(p) != 0xFF92)
                headers.push_back(ACode[p++]);
            headers.insert(headers.end(), {0xFF, 0x92});
            p += 2;
            while (p < end && !(p + 1 < end && at16(p) == 0xFF91))
                bodies.push_back(ACode[p++]);
        }
        TBytes ppt;
        // Zppt counts on over the tile-parts of one tile.
        size_t& z = nextZ[at16(pos + 4)];
        for (size_t k = 0; k < headers.size(); k += 60000, ++z) {
            const size_t n = std::min<size_t>(60000, headers.size() - k);
            ppt.insert(ppt.end(), {0xFF, 0x61, static_cast<uint8_t>((n + 3) >> 8), static_cast<uint8_t>(n + 3), static_cast<uint8_t>(z)});
            ppt.insert(ppt.end(), headers.begin() + static_cast<std::ptrdiff_t>(k), headers.begin() + static_cast<std::ptrdiff_t>(k + n));
        }
        TBytes part(ACode.begin() + static_cast<std::ptrdiff_t>(pos), ACode.begin() + static_cast<std::ptrdiff_t>(sod));
        part.insert(part.end(), ppt.begin(), ppt.end());
        part.insert(part.end(), {0xFF, 0x93});
        part.insert(part.end(), bodies.begin(), bodies.end());
        const size_t length = part.size();
        part[6] = static_cast<uint8_t>(length >> 24), part[7] = static_cast<uint8_t>(length >> 16);
        part[8] = static_cast<uint8_t>(length >> 8), part[9] = static_cast<uint8_t>(length);
        out.insert(out.end(), part.begin(), part.end());
        pos = end;
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Packet headers in PPT segments decode to the same samples as in the tile data, and as
// opj_decompress decodes the rewritten codestream.
TEST(PdfJpxDecode, PacketHeadersInTilePartHeaders)
{
    TTempDir dir;
    std::string rgb = "P6\n70 45\n255\n";
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            for (int c = 0; c < 3; ++c)
                rgb += static_cast<char>((x * 5 + y * 9 + c * 70 + (x ^ y) * c) % 256);
    WriteText(dir.File("c.ppm"), rgb);
    for (const std::string options : {"-n 3 -r 8,2,1", "-n 4 -t 32,32 -TP R -p RPCL", "-I -n 3 -r 6,1 -c [16,16],[8,8]"}) {
        ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("c.ppm")) + " -o " + Quote(dir.File("c.j2k")) + " -SOP -EPH " + options).ExitCode, 0);
        const TBytes plain = ReadBytes(dir.File("c.j2k"));
        const TBytes ppt = JpxWithPptHeaders(plain);
        ASSERT_NE(ppt, plain);
        WriteBytes(dir.File("p.j2k"), ppt);
        const TpdfJpxImage expected = PdfDecodeJpx(plain);
        const TpdfJpxImage image = PdfDecodeJpx(ppt);
        EXPECT_EQ(image.Samples, expected.Samples) << options;
        const TCommandResult dec = RunCommand("opj_decompress -i " + Quote(dir.File("p.j2k")) + " -o " + Quote(dir.File("p.ppm")));
        ASSERT_EQ(dec.ExitCode, 0) << options << "\n" << dec.Output;
        const std::vector<int> reference = JpxReferenceSamples(ReadBytes(dir.File("p.ppm")), 8, false, false);
        ASSERT_EQ(reference.size(), image.Samples.size());
        int worst = 0;
        for (size_t k = 0; k < reference.size(); ++k)
            worst = std::max(worst, std::abs(reference[k] - image.Samples[k]));
        EXPECT_LE(worst, options.starts_with("-I") ? 1 : 0) << options;
    }
}

// JP2 boxes written by hand around opj_compress codestreams: a palette with its mapping,
// an opacity channel, sYCC.
TEST(PdfJpxDecode, Jp2Colour)
{
    TTempDir dir;
    std::string index = "P5\n33 21\n255\n", ycc = "P6\n33 21\n255\n";
    TBytes four;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 33; ++x) {
            index += static_cast<char>((x + y) % 3);
            for (int c = 0; c < 3; ++c)
                ycc += static_cast<char>(c == 0 ? 100 + x : 128 + (c == 1 ? y : -y));
        }
    // opj_compress reads raw input plane by plane.
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x)
                four.push_back(static_cast<uint8_t>(c == 0 ? x * 7 : c == 1 ? y * 11 : c == 2 ? 50 : x == y ? 255 : 0));
    WriteText(dir.File("i.pgm"), index);
    WriteText(dir.File("y.ppm"), ycc);
    WriteBytes(dir.File("f.raw"), four);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("i.pgm")) + " -o " + Quote(dir.File("i.j2k")) + " -n 2").ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("y.ppm")) + " -o " + Quote(dir.File("y.j2k")) + " -n 2 -mct 0").ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("f.raw")) + " -o " + Quote(dir.File("f.j2k")) + " -n 2 -F 33,21,4,8,u").ExitCode, 0);
    const TBytes signature = JpxDecodeBox("jP  ", {0x0D, 0x0A, 0x87, 0x0A});

    // Palette: three 8-bit columns for the indexes 0, 1, 2.
    const TBytes pclr = JpxDecodeBox("pclr", {0, 3, 3, 7, 7, 7, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    const TBytes cmap = JpxDecodeBox("cmap", {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
    for (uint8_t enumCs : {16, 0}) {
        const TBytes colr = enumCs ? JpxDecodeBox("colr", {1, 0, 0, 0, 0, 0, enumCs}) : TBytes();
        const TBytes file = JpxJoin({signature, JpxDecodeBox("jp2h", JpxJoin({colr, pclr, cmap})), JpxDecodeBox("jp2c", ReadBytes(dir.File("i.j2k")))});
        TpdfJpxImage image = PdfDecodeJpx(file);
        ASSERT_EQ(image.Components, 3);
        EXPECT_EQ(image.ColorSpace, "DeviceRGB");
        for (int k : {0, 1, 2, 40}) {
            const int p = (k % 33 + k / 33) % 3;
            EXPECT_EQ(image.Samples[static_cast<size_t>(k * 3 + p)], 255) << k;
            EXPECT_EQ(image.Samples[static_cast<size_t>(k * 3 + (p + 1) % 3)], 0) << k;
        }
    }
    // An ICC profile reaches the image with its bytes; the channel count names the space.
    {
        const TBytes profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 1, 2};
        TBytes colrContents = {2, 0, 0};
        colrContents.insert(colrContents.end(), profile.begin(), profile.end());
        const TBytes file = JpxJoin({signature, JpxDecodeBox("jp2h", JpxDecodeBox("colr", colrContents)), JpxDecodeBox("jp2c", ReadBytes(dir.File("i.j2k")))});
        TpdfJpxImage image = PdfDecodeJpx(file);
        EXPECT_EQ(image.IccProfile, profile);
        EXPECT_EQ(image.Components, 1);
        EXPECT_EQ(image.ColorSpace, "DeviceGray");
    }
    // A mapping to a palette column that does not exist is refused.
    {
        const TBytes badMap = JpxDecodeBox("cmap", {0, 0, 1, 5});
        const TBytes file = JpxJoin({signature, JpxDecodeBox("jp2h", JpxJoin({pclr, badMap})), JpxDecodeBox("jp2c", ReadBytes(dir.File("i.j2k")))});
        TpdfJpxImage image;
        image.Width = 7;
        EXPECT_FALSE(PdfTryDecodeJpx(file, image));
        EXPECT_EQ(image.Width, 0);
        EXPECT_TRUE(image.Samples.empty());
    }
    // Opacity from cdef: channel 3 of four; three colour channels remain.
    {
        const TBytes cdef = JpxDecodeBox("cdef", {0, 1, 0, 3, 0, 1, 0, 0});
        const TBytes file = JpxJoin({signature, JpxDecodeBox("jp2h", cdef), JpxDecodeBox("jp2c", ReadBytes(dir.File("f.j2k")))});
        TpdfJpxImage image = PdfDecodeJpx(file);
        EXPECT_EQ(image.Components, 3);
        EXPECT_EQ(image.ColorSpace, "DeviceRGB");
        ASSERT_EQ(image.Alpha.size(), 33u * 21u);
        EXPECT_EQ(image.Alpha[0], 255);
        EXPECT_EQ(image.Alpha[1], 0);
        EXPECT_EQ(image.Samples[3 * 1 + 0], 7);
        EXPECT_EQ(image.Samples[3 * 33 + 1], 11);
    }
    // sYCC without the codestream's own component transform is converted to RGB.
    {
        const TBytes colr = JpxDecodeBox("colr", {1, 0, 0, 0, 0, 0, 18});
        const TBytes file = JpxJoin({signature, JpxDecodeBox("jp2h", colr), JpxDecodeBox("jp2c", ReadBytes(dir.File("y.j2k")))});
        TpdfJpxImage image = PdfDecodeJpx(file);
        ASSERT_EQ(image.Components, 3);
        EXPECT_EQ(image.ColorSpace, "DeviceRGB");
        // Pixel (x 10, y 5): Y 110, Cb 5, Cr -5.
        const size_t k = (5 * 33 + 10) * 3;
        EXPECT_EQ(image.Samples[k + 0], static_cast<int>(std::nearbyint(110 + 1.402 * -5)));
        EXPECT_EQ(image.Samples[k + 1], static_cast<int>(std::nearbyint(110 - 0.344136 * 5 - 0.714136 * -5)));
        EXPECT_EQ(image.Samples[k + 2], static_cast<int>(std::nearbyint(110 + 1.772 * 5)));
    }
}

// The main header's QCD of an opj_compress codestream replaced by another segment.
TBytes JpxWithMainQcd(const TBytes& ACode, const TBytes& AQcd)
{
    size_t pos = 2;
    while ((ACode[pos] << 8 | ACode[pos + 1]) != 0xFF5C)
        pos += 2 + static_cast<size_t>(ACode[pos + 2] << 8 | ACode[pos + 3]);
    const size_t end = pos + 2 + static_cast<size_t>(ACode[pos + 2] << 8 | ACode[pos + 3]);
    TBytes out(ACode.begin(), ACode.begin() + static_cast<std::ptrdiff_t>(pos));
    out.insert(out.end(), AQcd.begin(), AQcd.end());
    out.insert(out.end(), ACode.begin() + static_cast<std::ptrdiff_t>(end), ACode.end());
    return out;
}

// The messages of tile decoding and of a JP2 file without a codestream; the lenient form
// then returns false with a cleared image.
TEST(PdfJpxDecode, MessagesOfDecoding)
{
    TTempDir dir;
    std::string gray = "P5\n40 30\n255\n";
    for (int k = 0; k < 40 * 30; ++k)
        gray += static_cast<char>(k * 3 % 256);
    WriteText(dir.File("g.pgm"), gray);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("g.pgm")) + " -o " + Quote(dir.File("g.j2k")) + " -n 3").ExitCode, 0);
    const TBytes code = ReadBytes(dir.File("g.j2k"));
    ASSERT_TRUE(PdfTryDecodeJpx(code, *std::make_unique<TpdfJpxImage>()));
    const std::vector<std::pair<TBytes, std::string>> cases = {
        // scalar derived without its one step
        {JpxWithMainQcd(code, {0xFF, 0x5C, 0, 3, 0x41}), "JPEG 2000: Quantisierung fehlt"},
        // scalar expounded with one step for seven bands
        {JpxWithMainQcd(code, {0xFF, 0x5C, 0, 5, 0x42, 0x40, 0x00}), "JPEG 2000: zu wenige Quantisierungswerte"},
        // no quantisation with six exponents for seven bands
        {JpxWithMainQcd(code, {0xFF, 0x5C, 0, 9, 0x40, 0x48, 0x50, 0x50, 0x58, 0x50, 0x50}), "JPEG 2000: zu wenige Quantisierungswerte"},
        // a JP2 file with a header box and no jp2c
        {{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 8, 'j', 'p', '2', 'h'}, "JPEG 2000: kein Codestream (jp2c)"},
    };
    for (const auto& [data, message] : cases) {
        std::string raised;
        try {
            PdfDecodeJpx(data);
        } catch (const EpdfJpxError& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, message);
        TpdfJpxImage image;
        image.Width = 3;
        image.Samples = {1, 2, 3};
        EXPECT_FALSE(PdfTryDecodeJpx(data, image)) << message;
        EXPECT_EQ(image.Width, 0);
        EXPECT_TRUE(image.Samples.empty());
    }
}

// A COC before the COD and a QCC before the QCD of the main header keep their values for
// their component: the COD and QCD below them carry wrong values that would spoil the
// pixels if they applied.
TEST(PdfJpxDecode, ComponentSegmentsBeforeDefaults)
{
    TTempDir dir;
    std::string gray = "P5\n50 40\n255\n";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            gray += static_cast<char>((x * 11 + y * 7 + (x * y) % 13) % 256);
    WriteText(dir.File("g.pgm"), gray);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("g.pgm")) + " -o " + Quote(dir.File("g.j2k")) + " -n 4").ExitCode, 0);
    const TBytes code = ReadBytes(dir.File("g.j2k"));
    const std::vector<uint8_t> expected = PdfDecodeJpx(code).Samples;
    auto find = [&](uint16_t AMarker) {
        size_t pos = 2;
        while ((code[pos] << 8 | code[pos + 1]) != AMarker)
            pos += 2 + static_cast<size_t>(code[pos + 2] << 8 | code[pos + 3]);
        return pos;
    };
    const size_t cod = find(0xFF52), qcd = find(0xFF5C);
    ASSERT_EQ(code[cod + 4] & 1, 0); // no precinct sizes
    ASSERT_EQ(code[cod + 9], 3);
    const size_t codLength = 2 + static_cast<size_t>(code[cod + 2] << 8 | code[cod + 3]);
    const size_t qcdLength = 2 + static_cast<size_t>(code[qcd + 2] << 8 | code[qcd + 3]);
    ASSERT_LT(cod, qcd);

    // COC: component 0 with the COD's own coding values.
    const TBytes coc = {0xFF, 0x53, 0, 9, 0, 0, code[cod + 9], code[cod + 10], code[cod + 11], code[cod + 12], code[cod + 13]};
    TBytes badCod(code.begin() + static_cast<std::ptrdiff_t>(cod), code.begin() + static_cast<std::ptrdiff_t>(cod + codLength));
    badCod[9] = 1; // one level instead of three
    // QCC: component 0 with the QCD's own values.
    TBytes qcc = {0xFF, 0x5D, static_cast<uint8_t>((qcdLength - 1) >> 8), static_cast<uint8_t>(qcdLength - 1), 0};
    qcc.insert(qcc.end(), code.begin() + static_cast<std::ptrdiff_t>(qcd + 4), code.begin() + static_cast<std::ptrdiff_t>(qcd + qcdLength));
    TBytes badQcd(code.begin() + static_cast<std::ptrdiff_t>(qcd), code.begin() + static_cast<std::ptrdiff_t>(qcd + qcdLength));
    for (size_t k = 5; k < badQcd.size(); ++k)
        badQcd[k] = static_cast<uint8_t>(badQcd[k] + 0x18); // exponents three higher

    auto rebuild = [&](bool AWrongCod, bool AWrongQcd) {
        TBytes out(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(cod));
        if (AWrongCod) {
            out.insert(out.end(), coc.begin(), coc.end());
            out.insert(out.end(), badCod.begin(), badCod.end());
        } else {
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(cod), code.begin() + static_cast<std::ptrdiff_t>(cod + codLength));
        }
        out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(cod + codLength), code.begin() + static_cast<std::ptrdiff_t>(qcd));
        if (AWrongQcd) {
            out.insert(out.end(), qcc.begin(), qcc.end());
            out.insert(out.end(), badQcd.begin(), badQcd.end());
        } else {
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(qcd), code.begin() + static_cast<std::ptrdiff_t>(qcd + qcdLength));
        }
        out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(qcd + qcdLength), code.end());
        return out;
    };
    for (auto [wrongCod, wrongQcd] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        const TBytes changed = rebuild(wrongCod, wrongQcd);
        TpdfJpxImage image;
        ASSERT_TRUE(PdfTryDecodeJpx(changed, image)) << wrongCod << wrongQcd;
        EXPECT_EQ(image.Samples, expected) << wrongCod << wrongQcd;
    }
    // Without the component segments the wrong defaults do spoil the image.
    TBytes spoilt = rebuild(true, true);
    TpdfJpxImage image;
    const TBytes noCoc = [&] {
        TBytes out = spoilt;
        const auto at = std::search(out.begin(), out.end(), coc.begin(), coc.end());
        out.erase(at, at + static_cast<std::ptrdiff_t>(coc.size()));
        return out;
    }();
    EXPECT_TRUE(!PdfTryDecodeJpx(noCoc, image) || image.Samples != expected);
}

// At most 400,000,000 samples per component, without overflow for the largest sides.
TEST(PdfJpxDecode, SamplesPerComponentLimit)
{
    EXPECT_TRUE(TJpxDecoder::ComponentFits(20000, 20000));
    EXPECT_TRUE(TJpxDecoder::ComponentFits(400000000, 1));
    EXPECT_FALSE(TJpxDecoder::ComponentFits(400000001, 1));
    EXPECT_FALSE(TJpxDecoder::ComponentFits(1, 400000001));
    EXPECT_FALSE(TJpxDecoder::ComponentFits(20000, 20001));
    EXPECT_FALSE(TJpxDecoder::ComponentFits(4294967295, 4294967295));
    EXPECT_TRUE(TJpxDecoder::ComponentFits(0, 4294967295));
}

// Inputs that would need huge arrays or endless loops are refused quickly, before any
// large allocation.
TEST(PdfJpxDecode, ResourceBounds)
{
    auto siz = [](uint32_t AW, uint32_t AH, uint32_t ATw, uint32_t ATh, int AComps, uint8_t ADx, uint8_t APrecinct, uint8_t ADepth = 7,
                  uint32_t APsot = 0, const TBytes& APacket = {0x80, 0x80, 0x80}, uint8_t ARoiShift = 0) {
        TBytes b = {0xFF, 0x4F, 0xFF, 0x51};
        const int len = 38 + 3 * AComps;
        b.insert(b.end(), {static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), 0, 0});
        for (uint32_t v : {AW, AH, 0u, 0u, ATw, ATh, 0u, 0u})
            b.insert(b.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        b.insert(b.end(), {static_cast<uint8_t>(AComps >> 8), static_cast<uint8_t>(AComps)});
        for (int c = 0; c < AComps; ++c)
            b.insert(b.end(), {ADepth, ADx, ADx});
        // COD with one level and precinct exponents APrecinct, QCD with no quantisation.
        b.insert(b.end(), {0xFF, 0x52, 0, 14, 1, 0, 0, 1, 0, 1, 4, 4, 0, 1, APrecinct, APrecinct});
        b.insert(b.end(), {0xFF, 0x5C, 0, 7, 0x40, 0x40, 0x48, 0x48, 0x50});
        if (ARoiShift)
            b.insert(b.end(), {0xFF, 0x5E, 0, 5, 0, 0, ARoiShift});
        b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, static_cast<uint8_t>(APsot >> 24), static_cast<uint8_t>(APsot >> 16),
                           static_cast<uint8_t>(APsot >> 8), static_cast<uint8_t>(APsot), 0, 1, 0xFF, 0x93});
        b.insert(b.end(), APacket.begin(), APacket.end());
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    };
    struct TCase {
        const char* Name;
        TBytes Data;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"largest grid", siz(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 0xFF), "JPEG 2000: Bild zu groß"},
        {"16384 components of 20000 x 20000", siz(20000, 20000, 20000, 20000, 16384, 1, 0xFF), "JPEG 2000: Bild zu groß"},
        {"sub-sampling 255 over a huge grid", siz(255 * 20000, 255 * 20000, 255 * 20000, 255 * 20000, 1, 255, 0xFF), "JPEG 2000: Bild zu groß"},
        {"a precinct per sample", siz(20000, 20000, 20000, 20000, 1, 1, 0x00), "JPEG 2000: Bild zu groß"},
        {"tiles times components", siz(65535, 1, 1, 1, 16384, 1, 0xFF), "JPEG 2000: Bild zu groß"},
        {"depth 32", siz(64, 64, 64, 64, 1, 1, 0xFF, 31), "JPEG 2000: Komponenten über 31 Bit werden nicht unterstützt"},
        {"depth 38", siz(64, 64, 64, 64, 1, 1, 0xFF, 37), "JPEG 2000: Komponenten über 31 Bit werden nicht unterstützt"},
        // Included, no zero bit-planes, one pass, then 34 one-bits (a stuffed bit after each
        // 0xFF) raising Lblock to 37.
        {"large Lblock", siz(64, 64, 64, 64, 1, 1, 0xFF, 7, 0, {0xEF, 0xFF, 0x7F, 0xFF, 0x7F, 0x00}), "JPEG 2000: Paketkopf beschädigt"},
        // A region shift of 255 puts the band's magnitudes far above 30 bit-planes.
        {"large RoiShift", siz(64, 64, 64, 64, 1, 1, 0xFF, 7, 0, {0xE0, 0x10, 0x00}, 255), "JPEG 2000: zu viele Bitebenen"},
    };
    for (const auto& c : cases) {
        std::string message;
        TMemoryProbe probe;
        try {
            PdfDecodeJpx(c.Data, int64_t(512) << 20);
        } catch (const EpdfJpxError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.Message) << c.Name;
        EXPECT_LT(probe.Peak(), size_t(16) << 20) << c.Name;
        TpdfJpxImage image;
        EXPECT_FALSE(PdfTryDecodeJpx(c.Data, image, int64_t(512) << 20)) << c.Name;
    }
    // A zero bit-plane tag tree on exhausted header data (bits past the end read as 0)
    // stops at the band's bit-planes.
    TBytes tree = siz(64, 64, 64, 64, 1, 1, 0xFF, 7, 0, {0xC0});
    tree.resize(tree.size() - 2); // no EOC
    std::string treeMessage;
    try {
        PdfDecodeJpx(tree);
    } catch (const EpdfJpxError& e) {
        treeMessage = e.what();
    }
    EXPECT_EQ(treeMessage, "JPEG 2000: Paketkopf beschädigt");
    TpdfJpxImage image;
    EXPECT_FALSE(PdfTryDecodeJpx(tree, image));
    // A Psot near 2^32 ends the tile-part at the end of the data.
    EXPECT_TRUE(PdfTryDecodeJpx(siz(64, 64, 64, 64, 1, 1, 0xFF, 7, 0xFFFFFFF0, {0x00}), image));
    EXPECT_EQ(image.Width, 64);
}

// The road of the converter: the JPXDecode stream of a PDF, as the library hands out its
// data, decodes to the samples opj_decompress gives for the same codestream.
TEST(PdfJpxDecode, ImageStreamOfAPdf)
{
    TTempDir dir;
    std::string rgb = "P6\n64 48\n255\n";
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                rgb += static_cast<char>((x * 4 + y * (c + 1) * 5) % 256);
    WriteText(dir.File("c.ppm"), rgb);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("c.ppm")) + " -o " + Quote(dir.File("c.jp2")) + " -n 3").ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_decompress -i " + Quote(dir.File("c.jp2")) + " -o " + Quote(dir.File("ref.ppm"))).ExitCode, 0);
    const TBytes jp2 = ReadBytes(dir.File("c.jp2"));
    // The PDF is made and saved by the library, then loaded again.
    TBytes pdf;
    {
        TpdfDocument made;
        auto dict = std::make_unique<TpdfDict>();
        dict->PutName("Type", "XObject");
        dict->PutName("Subtype", "Image");
        dict->PutInt("Width", 64);
        dict->PutInt("Height", 48);
        dict->PutName("Filter", "JPXDecode");
        const int32_t imageNum = made.AddObject(std::make_unique<TpdfStream>(std::move(dict), jp2));
        TpdfPage* page = made.InsertPage(0, TpdfRect::Create(0, 0, 64, 48));
        auto xobjects = std::make_unique<TpdfDict>();
        xobjects->PutRef("Im1", imageNum, 0);
        page->ResourcesForWrite()->Put("XObject", std::move(xobjects));
        const std::string content = "q 64 0 0 48 0 0 cm /Im1 Do Q\n";
        page->SetContentData(TBytes(content.begin(), content.end()), true);
        pdf = made.SaveToBytes();
    }
    auto doc = TpdfDocument::LoadFromBytes(pdf);
    ASSERT_TRUE(doc);
    TpdfDict* xobjects = doc->ResolveDict(doc->GetPage(0)->Resources()->Get("XObject"));
    ASSERT_TRUE(xobjects);
    TpdfStream* image = doc->ResolveStream(xobjects->Get("Im1"));
    ASSERT_TRUE(image);
    const TBytes data = doc->StreamData(image);
    ASSERT_EQ(data, jp2);
    TpdfJpxImage decoded;
    ASSERT_TRUE(PdfTryDecodeJpx(data, decoded));
    EXPECT_EQ(decoded.ColorSpace, "DeviceRGB");
    const std::vector<int> expected = JpxReferenceSamples(ReadBytes(dir.File("ref.ppm")), 8, false, false);
    ASSERT_EQ(decoded.Samples.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(decoded.Samples[k], expected[k]) << k;
}

}

namespace {

// One tile of AW x AH, one 8-bit component, ALayers quality layers, no decomposition
// level, 64 x 64 code-blocks, and ABody as the tile's packet data.
TBytes JpxOneTile(uint32_t AW, uint32_t AH, uint16_t ALayers, const TBytes& ABody)
{
    TBytes b = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
    for (uint32_t v : {AW, AH, 0u, 0u, AW, AH, 0u, 0u})
        b.insert(b.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    b.insert(b.end(), {0, 1, 7, 1, 1});
    b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, static_cast<uint8_t>(ALayers >> 8), static_cast<uint8_t>(ALayers), 0, 0, 4, 4, 0, 1});
    b.insert(b.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});
    const uint32_t psot = 14 + static_cast<uint32_t>(ABody.size());
    b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, static_cast<uint8_t>(psot >> 24), static_cast<uint8_t>(psot >> 16), static_cast<uint8_t>(psot >> 8),
                       static_cast<uint8_t>(psot), 0, 1, 0xFF, 0x93});
    b.insert(b.end(), ABody.begin(), ABody.end());
    return b;
}

std::string JpxDecodeMessage(const TBytes& AData, int64_t ABudget)
{
    try {
        PdfDecodeJpx(AData, ABudget);
    } catch (const EpdfJpxError& e) {
        return e.what();
    }
    return {};
}

} // namespace

// Quality layers cost work per code-block of a precinct, not per byte: a layer count the
// data cannot fill is refused, and a block under an inclusion-tree node that stays above
// the layer is passed over, so layers of one-byte packets cost a few steps each.
TEST(PdfJpxDecode, QualityLayersBoundedByTheData)
{
    // 65,535 layers over 40,000 bytes: every packet header takes a byte.
    EXPECT_EQ(JpxDecodeMessage(JpxOneTile(4096, 4096, 65535, TBytes(40000, 0x80)), PdfJpxMemoryBudget), "JPEG 2000: mehr Qualitätsschichten als Daten");
    // As many layers as bytes of 0x80: each byte is one packet that includes no block of
    // the 256 (1024 x 1024) or 1024 (2048 x 2048).
    for (const auto& [side, layers] : std::vector<std::pair<uint32_t, uint16_t>>{{1024, 20000}, {1024, 40000}, {2048, 40000}}) {
        TJpxDecoder decoder(JpxOneTile(side, side, layers, TBytes(layers, 0x80)));
        decoder.Decode();
        EXPECT_EQ(decoder.PacketsRead(), layers) << side;
        EXPECT_LE(decoder.Tier2Work(), 2 * static_cast<int64_t>(layers)) << side;
        ASSERT_EQ(decoder.Out().size(), 1u);
        EXPECT_EQ(decoder.Out()[0][0], 128);
    }
}

// The whole need of a declared size is checked before the first array is made; a
// document's stream gets a budget tied to its bytes.
TEST(PdfJpxDecode, DeclaredSizeCheckedBeforeTheArrays)
{
    for (const auto& [bytes, budget] : std::vector<std::pair<size_t, int64_t>>{
             {0, int64_t(256) << 20}, {97, int64_t(256) << 20}, {size_t(1) << 20, int64_t(1) << 30}, {size_t(100) << 20, PdfJpxMemoryBudget}})
        EXPECT_EQ(PdfJpxBudgetFor(bytes), budget) << bytes;
    struct TCase {
        uint32_t Side;
        int64_t Budget;
    };
    const TBytes small16000 = JpxOneTile(16000, 16000, 1, {0x00});
    EXPECT_LT(small16000.size(), size_t(100));
    for (const TCase& c : std::vector<TCase>{{16000, PdfJpxBudgetFor(small16000.size())}, {18000, PdfJpxMemoryBudget}, {16000, int64_t(1) << 30}}) {
        TMemoryProbe probe;
        EXPECT_EQ(JpxDecodeMessage(JpxOneTile(c.Side, c.Side, 1, {0x00}), c.Budget), "JPEG 2000: Bild zu groß") << c.Side;
        EXPECT_LT(probe.Peak(), size_t(1) << 20) << c.Side;
    }
    // An image within the need decodes: 2048 x 2048 needs 16 MiB of planes and beside them
    // 48 MiB for the tile (24 MiB at the output).
    TJpxDecoder decoder(JpxOneTile(2048, 2048, 1, {0x00}));
    decoder.ReadHeaders();
    EXPECT_EQ(decoder.DeclaredNeed(), int64_t(2048) * 2048 * (4 + 12));
    TpdfJpxImage image;
    EXPECT_TRUE(PdfTryDecodeJpx(JpxOneTile(2048, 2048, 1, {0x00}), image, PdfJpxBudgetFor(100)));
}
