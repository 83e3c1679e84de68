// Drawn symbols read back by real decoders: every symbology and QR codes of every version
// and level are drawn through VrRenderObject, painted by VrRenderPageImage at 300 dpi and
// decoded by zbarimg and by zxing-cpp (Debian's python3), which must give the content back.

#include "BarcodePeerSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Objects.h"
#include "velReport/Rendering/Painting.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <map>
#include <memory>

using namespace velReport;
using namespace velReport::BarcodeTesting;
using namespace velReport::PaintTesting;
namespace fs = std::filesystem;

namespace {

// Returns an empty folder of this process and test. It must start empty because ZxingDecodeFolder
// reads every PNG it finds there; the process id keeps parallel runs apart.
fs::path BarcodeDecodeFolder(const std::string& AName)
{
    const fs::path folder = fs::temp_directory_path() / ("vrbarcodes-" + std::to_string(getpid()) + "-" + AName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The object drawn through the object dispatcher into a page with a 5 mm margin, painted at
// 300 dpi and written as PNG.
void DrawBarcodePng(TvrBarcodeObject& ABarcode, TvrLength AWidth, TvrLength AHeight, const fs::path& AFile)
{
    // The ASSERT macros return from the function they stand in, so this helper has to be void, and
    // a failure ends the helper, not the calling test.
    ABarcode.SetBounds(5000, 0, AWidth, AHeight);
    std::vector<TvrDrawItem> items;
    std::vector<std::string> warnings;
    ASSERT_TRUE(VrRenderObject(ABarcode, 5000, AHeight, nullptr, false, items, &warnings));
    // A refused content would be drawn as an error frame instead of a symbol, so a warning stops
    // here with its text. The message is built only on failure, so front() is not reached on an
    // empty list.
    ASSERT_TRUE(warnings.empty()) << warnings.front();
    // 10000 more in both directions leaves 5 mm of page on every side of the object.
    TvrRenderedPage page(AWidth + 10000, AHeight + 10000, 1);
    for (const TvrDrawItem& item : items)
        page.Add(item);
    // The scale is pixels per micrometre: 300 dpi over 25400 um an inch, so 254 um become exactly
    // 3 pixels and module edges fall on whole pixels.
    ASSERT_TRUE(VrRenderPageImage(page, 300.0 / 25400.0).save(QString::fromStdString(AFile.string()), "PNG"));
}

// Returns what zbarimg read, less one trailing newline. The exit code isn't looked at: an
// unreadable picture gives an empty text, which then fails the caller's comparison.
std::string ZbarDecode(const fs::path& AFile)
{
    int code = 0;
    std::string text = RunBarcodePeer({"zbarimg", "--raw", "-q", "-Sbinary", AFile.string()}, code);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// zxing-cpp over every PNG of the folder: file name -> (text bytes as hex, symbology id).
std::map<std::string, std::pair<std::string, std::string>> ZxingDecodeFolder(const fs::path& AFolder)
{
    const fs::path script = AFolder / "decode.py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts. It lies among the pictures, and its own .png filter passes over
    // it. The text travels as hex because contents may hold tabs and blanks, which would break the
    // split into fields; "-" stands in for an empty text so that a line keeps three fields.
    std::ofstream(script) << "import sys, os, zxingcpp\n"
                             "from PIL import Image\n"
                             "folder = sys.argv[1]\n"
                             "for name in sorted(os.listdir(folder)):\n"
                             "    if not name.endswith('.png'): continue\n"
                             "    found = zxingcpp.read_barcodes(Image.open(os.path.join(folder, name)))\n"
                             "    for r in found[:1]:\n"
                             "        print(name, r.text.encode('utf-8').hex() or '-', r.symbology_identifier)\n";
    int code = 0;
    const std::string output = RunBarcodePeer({"/usr/bin/python3", script.string(), AFolder.string()}, code);
    std::map<std::string, std::pair<std::string, std::string>> results;
    std::istringstream in(output);
    // Reads three fields at a time until the output ends. A picture zxing-cpp could not read has
    // no line and so no entry in the map, which callers must test before at().
    for (std::string name, hex, id; in >> name >> hex >> id;)
        results[name] = {hex, id};
    return results;
}

std::string BarcodeHex(const std::string& AText)
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned: the UTF-8 bytes of "ä" are above 127 and could otherwise
    // give a negative index. They become "c3a4", in lower case like Python's hex().
    for (unsigned char c : AText) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The longest repetition of AUnit whose mode fits the version at the level.
std::string QrFillingText(const std::string& AUnit, int AVersion, TvrQrLevel ALevel)
{
    const int capacity = VrQrDataCodewords(AVersion, ALevel) * 8;
    // The width of the character count field grows with the version in three steps: 10, 12, 14
    // bits for digits, 9, 11, 13 for alphanumeric text and 8, 16, 16 for bytes.
    const int band = AVersion <= 9 ? 0 : AVersion <= 26 ? 1 : 2;
    const bool numeric = AUnit == "7", alphanumeric = AUnit == "K";
    const int countBits = numeric ? 10 + 2 * band : alphanumeric ? 9 + 2 * band : band == 0 ? 8 : 16;
    // Bits needed by N units: 4 for the mode, the count field, then the data. Three digits take 10
    // bits, with 4 or 7 for one or two left over; two alphanumeric characters take 11, a single
    // one 6. In byte mode the unit's size matters, as "ä" is two bytes.
    auto bits = [&](int N) {
        if (numeric)
            return 4 + countBits + N / 3 * 10 + (N % 3 == 1 ? 4 : N % 3 == 2 ? 7 : 0);
        if (alphanumeric)
            return 4 + countBits + N / 2 * 11 + (N % 2 == 1 ? 6 : 0);
        return 4 + countBits + 8 * N * static_cast<int>(AUnit.size());
    };
    // The need grows with n, so the first n that doesn't fit ends the search. In version 1 with 19
    // data codewords (152 bits), 41 digits need 4 + 10 + 130 + 7 = 151 bits and 42 need 154, so n
    // is 41.
    int n = 0;
    while (bits(n + 1) <= capacity)
        ++n;
    std::string text;
    for (int i = 0; i < n; ++i)
        text += AUnit;
    return text;
}

// zbarimg, and zxing-cpp with PIL for Debian's python3; asked once per run.
bool BarcodeDecodersPresent()
{
    // A static local runs the lambda on the first call and keeps the answer, so Python is started
    // once for this question. The import fails if either module is absent, which gives a nonzero
    // code.
    static const bool present = [] {
        int code = 0;
        RunBarcodePeer({"/usr/bin/python3", "-c", "import zxingcpp, PIL.Image"}, code);
        return BarcodePeerExists("zbarimg") && code == 0;
    }();
    return present;
}

} // namespace

TEST(BarcodeDecoding, EveryLinearSymbologyReadsBack)
{
    if (!BarcodePeerExists("zbarimg"))
        GTEST_SKIP() << "zbar-tools is not installed (scripts/packages/report.txt)";
    EnsureReportGui();
    struct Case {
        TvrBarcodeType Type;
        std::string Content;
        std::string Decoded;
        std::string ZxingId;
    };
    // Decoded differs from Content where the encoder changes the text: an added check digit, Code
    // 39 in upper case, an odd ITF text with a leading 0, GS1 brackets removed.
    const std::vector<Case> cases = {
        {btCode128, "AB12345", "AB12345", "]C0"},
        {btCode128, "\tAb", "\tAb", "]C0"},
        {btCode128, "Velmora 2026-12", "Velmora 2026-12", "]C0"},
        {btGs1_128, "(01)09501101530003(10)ABC", "010950110153000310ABC", "]C1"},
        {btCode39, "code-39", "CODE-39", "]A0"},
        {btEan13, "400638133393", "4006381333931", "]E0"},
        {btEan8, "96385074", "96385074", "]E4"},
        {btUpcA, "03600029145", "036000291452", "]E0"},
        {btItf, "1234567", "01234567", "]I0"},
        {btItf14, "1540014128876", "15400141288763", "]I1"},  // its check digit verified
    };
    const fs::path folder = BarcodeDecodeFolder("linear");
    for (size_t i = 0; i < cases.size(); ++i) {
        TvrBarcodeObject barcode;
        barcode.BarcodeType = cases[i].Type;
        barcode.Text = cases[i].Content;
        barcode.FillColor = 0xFFFFFFFFu;
        // Three pixels (254 um) a module.
        const TvrLength modules = static_cast<TvrLength>(VrEncodeBarcode1D(cases[i].Type, cases[i].Content).Modules.size()) + 20;
        // An EAN-13 has 95 modules, so with the 20 extra ones its object is 115 * 254 = 29210 um
        // wide.
        DrawBarcodePng(barcode, modules * 254, 15000, folder / ("linear" + std::to_string(100 + i) + ".png"));
    }
    // The decltype operand is never evaluated; it only names the map type for the empty result
    // used when the Python decoder is absent.
    const auto zxing = BarcodeDecodersPresent() ? ZxingDecodeFolder(folder) : decltype(ZxingDecodeFolder(folder)) {};
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "linear" + std::to_string(100 + i) + ".png";
        // zbar reads UPC-A as the EAN-13 it is, with its leading 0.
        const std::string zbarExpected = cases[i].Type == btUpcA ? "0" + cases[i].Decoded : cases[i].Decoded;
        EXPECT_EQ(ZbarDecode(folder / name), zbarExpected) << cases[i].Content;
        if (BarcodeDecodersPresent()) {
            // Stops before at(), which throws for a picture that wasn't decoded.
            ASSERT_TRUE(zxing.count(name)) << cases[i].Content;
            EXPECT_EQ(zxing.at(name).first, BarcodeHex(cases[i].Decoded)) << cases[i].Content;
            EXPECT_EQ(zxing.at(name).second, cases[i].ZxingId) << cases[i].Content;
        }
    }
    fs::remove_all(folder);
}

TEST(BarcodeDecoding, QrCodesOfEveryVersionAndLevelReadBack)
{
    if (!BarcodePeerExists("zbarimg"))
        GTEST_SKIP() << "zbar-tools is not installed (scripts/packages/report.txt)";
    EnsureReportGui();
    // Texts of the three modes and of umlauts, each as long as the version holds at the level.
    const std::vector<std::string> units = {"7", "K", "a", "ä"};
    const fs::path folder = BarcodeDecodeFolder("qr");
    std::map<std::string, std::string> expected;
    for (int level = 0; level < 4; ++level)
        for (int version = 1; version <= 40; ++version) {
            const std::string& unit = units[static_cast<size_t>(version + level) % units.size()];
            const std::string text0 = QrFillingText(unit, version, static_cast<TvrQrLevel>(level));
            if (text0.empty())
                continue;
            // The first unit is exchanged for another of the same mode and byte length, so the
            // text still fills the version exactly.
            std::string text = text0;
            // Different characters, so that a decoder that reads the wrong modules cannot agree.
            text.replace(0, std::min<size_t>(text.size(), unit == "ä" ? 2 : 1), unit == "7" ? "1" : unit == "K" ? "Q" : unit == "a" ? "z" : "ö");
            // The text is the longest that fits this version, so a smaller version can't hold it
            // and the encoder has to choose this one. This also checks the bit count in
            // QrFillingText against the encoder.
            ASSERT_EQ(VrEncodeQrChoice(text, static_cast<TvrQrLevel>(level)).Version, version) << text;
            TvrBarcodeObject barcode;
            barcode.BarcodeType = btQr;
            barcode.QrLevel = static_cast<TvrQrLevel>(level);
            barcode.Text = text;
            // The symbol has 4 * version + 17 modules a side, and 8 more leave a quiet zone of 4
            // all round: version 1 gives 29 * 254 = 7366 um, or 87 pixels.
            const TvrLength side = (4 * version + 17 + 8) * 254;  // three pixels a module
            const std::string name = "qr" + std::to_string(level) + "-" + std::to_string(100 + version) + ".png";
            DrawBarcodePng(barcode, side, side, folder / name);
            expected[name] = text;
        }
    const auto zxing = BarcodeDecodersPresent() ? ZxingDecodeFolder(folder) : decltype(ZxingDecodeFolder(folder)) {};
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(ZbarDecode(folder / name), text) << name;
        if (BarcodeDecodersPresent()) {
            ASSERT_TRUE(zxing.count(name)) << name;
            EXPECT_EQ(zxing.at(name).first, BarcodeHex(text)) << name;
        }
    }
    // 4 levels by 40 versions; a lower number would mean that the skip for empty texts had left
    // combinations untested.
    EXPECT_EQ(expected.size(), 160u);
    fs::remove_all(folder);
}
