#include "Application/Clipboard/PastedHtml.h"

#include "Core/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

using namespace Velmora;
using namespace Velmora::Application;
namespace fs = std::filesystem;

const std::string PngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
const std::string JpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";
const std::string PngDataUrl = "data:image/png;base64," + Core::Base64Encode(PngBytes);

// A private folder with a pasted-document folder, a file outside it and an Outlook
// signature folder; APPDATA points at the latter's root for the test's time.
class PastedHtmlFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = fs::temp_directory_path()
            / ("velmora-paste-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
        fs::create_directories(FRoot / "clip" / "sub");
        fs::create_directories(FRoot / "AppData" / "Microsoft" / "Signatures" / "Work");
        fs::create_directories(FRoot / "AppData" / "Microsoft" / "Signatures" / "Home");
        Write(FRoot / "clip" / "image001.png", PngBytes);
        Write(FRoot / "clip" / "sub" / "photo.jpg", JpegBytes);
        Write(FRoot / "clip" / "notes.txt", "just text");
        Write(FRoot / "secret.png", PngBytes);
        fs::create_symlink(FRoot / "secret.png", FRoot / "clip" / "link.png");
        Write(FRoot / "AppData" / "Microsoft" / "Signatures" / "Work" / "logo.png", PngBytes);
        Write(FRoot / "AppData" / "Microsoft" / "Signatures" / "Work" / "both.png", PngBytes);
        Write(FRoot / "AppData" / "Microsoft" / "Signatures" / "Home" / "both.png", PngBytes);
        const char* old = std::getenv("APPDATA");
        FOldAppData = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("APPDATA", (FRoot / "AppData").c_str(), 1);
    }
    void TearDown() override
    {
        if (FOldAppData)
            ::setenv("APPDATA", FOldAppData->c_str(), 1);
        else
            ::unsetenv("APPDATA");
        fs::remove_all(FRoot);
    }
    static void Write(const fs::path& APath, const std::string& AData) { std::ofstream(APath, std::ios::binary) << AData; }
    std::string BaseUrl() const { return "file://" + (FRoot / "clip" / "clip.htm").string(); }
    std::string Paste(const std::string& AHtml, const std::string& AFallback = {}) const
    {
        return NormalizePastedHtml(AHtml, AHtml, BaseUrl(), AFallback);
    }

    fs::path FRoot;
    std::optional<std::string> FOldAppData;
};

TEST(PastedHtml, OfficeParagraphGetsClassStyleThenSpacing)
{
    const std::string context = "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><style>"
                                "p.MsoNormal, li.MsoNormal, div.MsoNormal {margin:0cm; font-size:11pt}\n"
                                ".Red { color:red }</style><body>";
    EXPECT_EQ(NormalizePastedHtml("<p class=\"MsoNormal\">Hallo</p>", context, "", ""),
        "<p class=\"MsoNormal\" style=\"margin:0cm; font-size:11pt;margin:0cm; font-size:11pt;margin:0cm; "
        "font-size:11pt;margin-top:0;margin-bottom:0;line-height:1\">Hallo</p>");
    // A class defined in two rules gets both, in rule order, and the element's own style last.
    EXPECT_EQ(NormalizePastedHtml("<span class='red x' style=\"font-weight:bold\">a</span>",
                  "<style>.red{color:red}</style><style>.RED{ text-decoration:underline }</style>", "", ""),
        "<span class='red x' style=\"color:red;text-decoration:underline;font-weight:bold\">a</span>");
}

TEST(PastedHtml, OfficeSpacingAndEmptySpans)
{
    struct TCase {
        const char* Html;
        const char* Context;
        const char* Expected;
    } cases[] = {
        // Every p in Office markup, a div only with MsoNormal or mso-no-spacing.
        { "<div style=\"color:red\">x</div><p>y</p><li style='mso-no-spacing:yes'>z</li>", "<!-- mso -->",
            "<div style=\"color:red\">x</div><p style=\"margin-top:0;margin-bottom:0;line-height:1\">y</p>"
            "<li style=\"mso-no-spacing:yes;margin-top:0;margin-bottom:0;line-height:1\">z</li>" },
        // Without Office markers p elements and empty spans stay.
        { "<p>a</p><span> </span>", "<p>a</p>", "<p>a</p><span> </span>" },
        // Nested empty spans disappear from the inside out; a span with text stays.
        { "<span class=mso><span> </span>\n</span>b<SPAN>c</SPAN>", "", "b<SPAN>c</SPAN>" },
        { "<p class=MsoNormal>a<span style='mso-x'><span></span></span ></p>", "",
            "<p class=MsoNormal style=\"margin-top:0;margin-bottom:0;line-height:1\">a</p>" },
        // Line-break marks of Office: the question mark between them goes.
        { "<br style='mso-special-character:line-break'> ? <br style=\"mso-special-character: line-break\">", "",
            "<br style='mso-special-character:line-break'><br style=\"mso-special-character: line-break\">" },
        // Double-escaped non-breaking spaces, any case.
        { "a&AMP;nbsp;b&#38;NBSP;c&#x26;nbsp;d", "", "a&nbsp;b&nbsp;c&nbsp;d" },
        // Bare table parts become a table; <thead> is not a cell.
        { "  <td>1</td><td>2</td>", "", "<table><tbody><tr>  <td>1</td><td>2</td></tr></tbody></table>" },
        { "<TR><td>1</td></TR>", "", "<table><tbody><TR><td>1</td></TR></tbody></table>" },
        { "<thead><tr><th>h</th></tr></thead>", "", "<table><thead><tr><th>h</th></tr></thead></table>" },
        { "<tdx>no</tdx>", "", "<tdx>no</tdx>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePastedHtml(c.Html, c.Context, "", ""), c.Expected) << c.Html;
}

TEST(PastedHtml, DataUrlsAreReencodedByTheirBytes)
{
    const std::string jpegDeclaredPng = "data:image/png;base64," + Core::Base64Encode(JpegBytes);
    EXPECT_EQ(NormalizePastedHtml("<img src=\"" + jpegDeclaredPng + "\">", "", "", ""),
        "<img src=\"data:image/jpeg;base64," + Core::Base64Encode(JpegBytes) + "\">");
    // An image type holding text is no image: the tag stays as it is (it is not local).
    const std::string text = "<img src=\"data:image/png;base64," + Core::Base64Encode("hello") + "\">";
    EXPECT_EQ(NormalizePastedHtml(text, "", "", ""), text);
    // Percent-encoded payloads keep their plus signs.
    std::string encoded = Core::Base64Encode(PngBytes);
    std::string percent;
    for (char c : encoded)
        percent += c == '=' ? std::string("%3D") : std::string(1, c);
    EXPECT_EQ(NormalizePastedHtml("<img src='data:image/png;base64,\n" + percent + "'>", "", "", ""),
        "<img src=\"" + PngDataUrl + "\">");
    // Remote images are neither fetched nor changed.
    EXPECT_EQ(NormalizePastedHtml("<img src=\"https://example.com/a.png\">", "", "", ""),
        "<img src=\"https://example.com/a.png\">");
}

TEST_F(PastedHtmlFiles, LocalImagesInsideTheBaseFolderAreEmbedded)
{
    EXPECT_EQ(Paste("<img src=\"image001.png\" alt=x>"), "<img src=\"" + PngDataUrl + "\" alt=x>");
    EXPECT_EQ(Paste("<img src=\"sub/photo.jpg\">"), "<img src=\"data:image/jpeg;base64," + Core::Base64Encode(JpegBytes) + "\">");
    EXPECT_EQ(Paste("<img src=\"cid:image001.png@01D9\">"), "<img src=\"" + PngDataUrl + "\">");
    EXPECT_EQ(Paste("<img src=\"file://" + (FRoot / "clip" / "image001.png").string() + "\">"),
        "<img src=\"" + PngDataUrl + "\">");
    EXPECT_EQ(Paste("<img src=\"" + (FRoot / "clip" / "sub" / ".." / "image001.png").string() + "\">"),
        "<img src=\"" + PngDataUrl + "\">");
}

TEST_F(PastedHtmlFiles, LocalFilesOutsideTheBaseFolderAreNeverRead)
{
    // Relative, file: URL, rooted path, a cid: with a path and a symbolic link that
    // leads out of the folder: all dropped as unresolvable local images.
    const std::string outside = (FRoot / "secret.png").string();
    for (const std::string& source : std::vector<std::string> { std::string("../secret.png"), "file://" + outside, "file://localhost" + outside,
             outside, std::string("cid:../secret.png"), std::string("link.png"), std::string("notes.txt"),
             std::string("missing.png") }) {
        EXPECT_EQ(Paste("a<img src=\"" + source + "\">b"), "ab") << source;
    }
    // A file: URL of another host is no file of this machine: dropped like one that is missing.
    EXPECT_EQ(Paste("<img src=\"file://server/share/x.png\">"), "");
    // Without a file: base address the signature folder is the only trusted one.
    EXPECT_EQ(NormalizePastedHtml("<img src=\"" + outside + "\">", "", "", ""), "");
    EXPECT_EQ(NormalizePastedHtml("<img src=\"file://" + outside + "\">", "", "https://example.com/", ""), "");
}

TEST_F(PastedHtmlFiles, FallbackImageReplacesTheLastUnresolvableLocalImage)
{
    EXPECT_EQ(Paste("<img src=\"gone1.png\"><img src=\"https://x.test/r.png\"><img src=\"gone2.png\">", PngDataUrl),
        "<img src=\"https://x.test/r.png\"><img src=\"" + PngDataUrl + "\">");
    // A fallback that is no image is not used.
    EXPECT_EQ(Paste("<img src=\"gone.png\">", "data:image/png;base64,aGVsbG8="), "");
}

TEST_F(PastedHtmlFiles, SignatureFolderImages)
{
    // cid: without a file: base looks in the signature folder and its subfolders: one hit
    // is embedded (also under the clip_ prefix), two hits are ambiguous.
    EXPECT_EQ(NormalizePastedHtml("<img src=\"cid:clip_logo.png@x\">", "", "", ""), "<img src=\"" + PngDataUrl + "\">");
    EXPECT_EQ(NormalizePastedHtml("<img src=\"cid:both.png\">", "", "", ""), "");
    EXPECT_EQ(NormalizePastedHtml("<img src=\"Work/logo.png\">", "", "", ""), "<img src=\"" + PngDataUrl + "\">");
    EXPECT_EQ(NormalizePastedHtml("<img src=\"Work/../../../secret.png\">", "", "", ""), "");
}

TEST(PastedHtml, AttributesAndImageTypes)
{
    EXPECT_EQ(GetHtmlAttribute("<a HREF='x&amp;y' title=\"t\">", "href"), "x&y");
    EXPECT_EQ(GetHtmlAttribute("<a title=bare>", "title"), "bare");
    EXPECT_EQ(GetHtmlAttribute("<a>", "title"), "");
    EXPECT_EQ(SetHtmlAttribute("<img src='a'>", "src", "b\"c"), "<img src=\"b&quot;c\">");
    EXPECT_EQ(SetHtmlAttribute("<br/>", "style", "x"), "<br style=\"x\"/>");
    EXPECT_EQ(SetHtmlAttribute("<p>", "style", "x"), "<p style=\"x\">");

    struct TCase {
        std::string Bytes;
        const char* Type;
    } cases[] = {
        { PngBytes, "image/png" },
        { std::string("\x89PNG\r\n\x1A", 7), "" },
        { JpegBytes, "image/jpeg" },
        { "GIF89a..", "image/gif" },
        { "GIF88a..", "" },
        { "BM", "image/bmp" },
        { std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp" },
        { std::string("\0\0\1\0", 4), "image/x-icon" },
        { "plain", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectImageMimeType(c.Bytes), c.Type) << c.Bytes;
    std::string url;
    EXPECT_FALSE(TryBuildImageDataUrl("", url));
    EXPECT_FALSE(TryBuildImageDataUrl("BM" + std::string(MaxPastedImageBytes - 1, 'x'), url));
    EXPECT_TRUE(TryBuildImageDataUrl("BM" + std::string(MaxPastedImageBytes - 2, 'x'), url));
    EXPECT_EQ(url.find("data:image/bmp;base64,Qk14"), 0u);
}

TEST(PastedHtml, HostileInputStaysLinear)
{
    // Deeply nested empty spans, many unclosed style blocks, a brace-free style sheet.
    std::string spans = "<!--mso-->";
    for (int i = 0; i < 50000; ++i)
        spans += "<span>";
    for (int i = 0; i < 50000; ++i)
        spans += "</span>";
    EXPECT_EQ(NormalizePastedHtml(spans, "", "", ""), "<!--mso-->");
    std::string styles;
    for (int i = 0; i < 20000; ++i)
        styles += "<style>";
    styles += "<style>" + std::string(200000, 'a') + "</style>";
    EXPECT_EQ(NormalizePastedHtml("<p class=a>x</p>", styles, "", ""), "<p class=a>x</p>");
}

}
