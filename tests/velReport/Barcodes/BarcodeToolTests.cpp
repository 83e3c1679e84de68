// velreport barcode: the encoders from the command line, their PNG read back by zbarimg, and
// a refusal drawn as the error frame with the warning on stderr and exit code 1.

#include "BarcodePeerSupport.h"

#include <gtest/gtest.h>

using namespace velReport::BarcodeTesting;
namespace fs = std::filesystem;

TEST(BarcodeTool, DrawsDecodableSymbolsAndReportsRefusals)
{
    if (!BarcodePeerExists("zbarimg"))
        GTEST_SKIP() << "zbar-tools is not installed (scripts/packages/report.txt)";
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velreport";
    const fs::path png = fs::temp_directory_path() / ("vrbarcodetool-" + std::to_string(getpid()) + ".png");
    struct Case {
        std::vector<std::string> Args;
        std::string Decoded;
    };
    const std::vector<Case> cases = {
        {{"ean13", "400638133393"}, "4006381333931"},
        {{"code128", "Velmora-1"}, "Velmora-1"},
        {{"gs1-128", "(01)09501101530003(10)ABC"}, "010950110153000310ABC"},
        {{"qr", "Grüße", "--level", "H"}, "Grüße"},
        {{"itf14", "1540014128876", "--no-text"}, "15400141288763"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {tool, "barcode", c.Args[0], c.Args[1], png.string()};
        args.insert(args.end(), c.Args.begin() + 2, c.Args.end());
        int code = 0;
        RunBarcodePeer(args, code);
        ASSERT_EQ(code, 0) << c.Args[1];
        std::string text = RunBarcodePeer({"zbarimg", "--raw", "-q", "-Sbinary", png.string()}, code);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        EXPECT_EQ(text, c.Decoded) << c.Args[1];
    }
    // A wrong check digit: the frame is written, nothing decodes, exit 1.
    int code = 0;
    RunBarcodePeer({tool, "barcode", "ean13", "4006381333932", png.string()}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(fs::exists(png));
    RunBarcodePeer({"zbarimg", "--raw", "-q", png.string()}, code);
    EXPECT_NE(code, 0);
    RunBarcodePeer({tool, "barcode", "ean14", "1", png.string()}, code);
    EXPECT_EQ(code, 2);
    fs::remove(png);
}
