#include "HtmlViewer/Text/WebFonts.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace HtmlViewer;
namespace fs = std::filesystem;

namespace {

std::string ReadFontFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Be32(const std::string& d, size_t o)
{
    return (uint32_t(uint8_t(d[o])) << 24) | (uint32_t(uint8_t(d[o + 1])) << 16) | (uint32_t(uint8_t(d[o + 2])) << 8)
        | uint32_t(uint8_t(d[o + 3]));
}

// Tag -> table bytes of an sfnt.
std::map<std::string, std::string> Tables(const std::string& sfnt)
{
    std::map<std::string, std::string> tables;
    const size_t count = (uint8_t(sfnt[4]) << 8) | uint8_t(sfnt[5]);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * i;
        tables[sfnt.substr(record, 4)] = sfnt.substr(Be32(sfnt, record + 8), Be32(sfnt, record + 12));
    }
    return tables;
}

// WOFF and WOFF2 fixtures made from a pinned font by the reference tools, once per run,
// with the tools' own decodings beside them.
class WebFonts : public HtmlViewerTests::FakeTextBackendTest {
protected:
    static void SetUpTestSuite()
    {
        Dir = fs::temp_directory_path() / ("velmora-webfonts-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        const std::string source = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
        fs::copy_file(source, Dir / "font.ttf", fs::copy_options::overwrite_existing);
        int status = 0;
        // fontTools stamps "head" with the time of each save unless told not to; two
        // saves a second apart would make the tables differ.
        const std::string script = "import sys\n"
                                   "from fontTools.ttLib import TTFont\n"
                                   "f = TTFont(sys.argv[1], recalcTimestamp=False); f.flavor = 'woff'; f.save(sys.argv[2])\n"
                                   "g = TTFont(sys.argv[2], recalcTimestamp=False); g.flavor = None\n"
                                   "g.save(sys.argv[3], reorderTables=False)\n";
        HtmlViewerTests::RunCommand("/usr/bin/python3 -c " + HtmlViewerTests::ShellQuote(script) + " "
                + (Dir / "font.ttf").string() + " " + (Dir / "font.woff").string() + " "
                + (Dir / "font-from-woff.ttf").string() + " 2>&1",
            status);
        Ready = status == 0;
        HtmlViewerTests::RunCommand("cd " + Dir.string() + " && woff2_compress font.ttf >/dev/null 2>&1 && "
                + "cp font.woff2 copy.woff2 && woff2_decompress copy.woff2 >/dev/null 2>&1",
            status);
        Ready = Ready && status == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(Dir); }

    static inline fs::path Dir;
    static inline bool Ready = false;
};

}

TEST_F(WebFonts, UnpacksLikeTheReferenceDecoders)
{
    if (!Ready)
        GTEST_SKIP() << "fontTools or woff2 tools are missing";
    std::string sfnt;
    // WOFF 2.0: byte for byte what woff2_decompress writes.
    ASSERT_TRUE(UnpackWebFontContainer(ReadFontFile(Dir / "font.woff2"), sfnt));
    EXPECT_EQ(sfnt, ReadFontFile(Dir / "copy.ttf"));
    // WOFF 1.0: table for table what fontTools decodes.
    ASSERT_TRUE(UnpackWebFontContainer(ReadFontFile(Dir / "font.woff"), sfnt));
    const auto ours = Tables(sfnt);
    const auto reference = Tables(ReadFontFile(Dir / "font-from-woff.ttf"));
    ASSERT_EQ(ours.size(), reference.size());
    for (const auto& [tag, data] : reference) {
        ASSERT_TRUE(ours.count(tag)) << tag;
        EXPECT_EQ(ours.at(tag), data) << tag;
    }
}

TEST_F(WebFonts, LimitsAreCheckedBeforeAllocating)
{
    THtmlWebFontScope scope;
    // More than 8 MiB in: refused before unpacking.
    std::string big = "wOF2" + std::string(9 * 1024 * 1024, '\0');
    EXPECT_FALSE(scope.RegisterWebFont("Big", big));
    // A WOFF header declaring a 3 GiB font: refused from the header alone.
    std::string woff(44 + 20, '\0');
    woff.replace(0, 4, "wOFF");
    const auto put32 = [&](size_t at, uint32_t v) {
        woff[at] = char(v >> 24);
        woff[at + 1] = char(v >> 16);
        woff[at + 2] = char(v >> 8);
        woff[at + 3] = char(v);
    };
    put32(8, uint32_t(woff.size()));
    woff[13] = 1; // one table
    put32(16, 0xC0000000u); // totalSfntSize
    put32(44 + 12, 0xC0000000u); // origLength
    std::string sfnt = "x";
    EXPECT_FALSE(UnpackWebFontContainer(woff, sfnt));
    EXPECT_TRUE(sfnt.empty());
    put32(16, 1000);
    EXPECT_FALSE(UnpackWebFontContainer(woff, sfnt));
    // Three signature bytes and another fourth: not a container, and the unpacking fails.
    EXPECT_FALSE(IsWebFontContainer("wOFx12345678901"));
    EXPECT_FALSE(scope.RegisterWebFont("Odd", "wOFx12345678901"));
    EXPECT_FALSE(scope.RegisterWebFont("Short", "\x00\x01\x00\x00"));
    EXPECT_FALSE(scope.RegisterWebFont("  ", std::string(100, 'a')));
    EXPECT_EQ(scope.RegisteredFontCount(), 0u);
}

TEST_F(WebFonts, ScopedRegistration)
{
    const std::string ttf = ReadFontFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    ASSERT_FALSE(ttf.empty());
    THtmlWebFontScope first, second;
    ASSERT_TRUE(first.RegisterWebFont("Roboto ", ttf)); // a plain TrueType file, no unpacking
    EXPECT_TRUE(first.RegisterWebFont("roboto", ttf));
    EXPECT_EQ(first.RegisteredFontCount(), 1u);
    EXPECT_TRUE(first.IsWebFontFamily("ROBOTO"));
    EXPECT_FALSE(second.IsWebFontFamily("Roboto"));
    EXPECT_NE(first.InternalFamily("Roboto"), "Roboto");
    {
        THtmlWebFontScopeActivation active(&first);
        EXPECT_TRUE(IsFontFamilyAvailable("Roboto"));
        EXPECT_EQ(ResolveFontFamilyList("Roboto, serif", "abc"), "Roboto");
        EXPECT_EQ(CanvasFontFamily("Roboto"), first.InternalFamily("Roboto"));
        // The fake's web fonts cover ASCII only: Hebrew falls through the list.
        EXPECT_EQ(ResolveFontFamilyList("Roboto, serif", "\xD7\x90"), "Times New Roman");
    }
    THtmlWebFontScopeActivation active(&second);
    EXPECT_FALSE(IsFontFamilyAvailable("Roboto"));
}
