/*
 * Checks the image sniffer against two outside judges and against hand-made bytes. ImageMagick
 * writes small pictures into a temporary folder, `file` names their MIME type, and that type,
 * mapped to a sniffer key, must equal what the sniffer reads from the same bytes. The second test
 * needs no peer program and probes the limits of the SVG search and of the binary signatures.
 */
#include "velReport/Objects/Types.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReportTest;

namespace {

// What `file --mime-type` calls the formats the sniffer knows.
std::string SniffKeyOfMimeType(const std::string& AMime)
{
    if (AMime == "image/png")
        return "png";
    if (AMime == "image/jpeg")
        return "jpeg";
    if (AMime == "image/gif")
        return "gif";
    if (AMime == "image/bmp" || AMime == "image/x-ms-bmp")
        return "bmp";
    if (AMime == "image/webp")
        return "webp";
    if (AMime == "image/svg+xml")
        return "svg";
    return "";
}

// Strips the line end that `file` prints. A failed run gives "", which maps to no sniffer key.
std::string MimeTypeOf(const std::string& APath)
{
    int status = 0;
    std::string mime = RunPeer("file --brief --mime-type " + ShellQuote(APath), status);
    while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r'))
        mime.pop_back();
    return status == 0 ? mime : "";
}

}

TEST(ReportImageFormat, AgreesWithFileOverImagesImageMagickWrites)
{
    TempFolder folder;
    // Without a folder, File() would give paths directly under the root directory.
    ASSERT_FALSE(folder.Path().empty());
    const char* formats[] = {"png", "jpeg", "gif", "bmp", "webp"};
    for (const char* format : formats) {
        // ImageMagick picks the output format from the file extension.
        std::string path = folder.File(std::string("sample.") + format);
        int status = 0;
        // Debian's ImageMagick by its path: a stand-in may come first on the PATH.
        RunPeer("/usr/bin/convert -size 7x5 gradient:red-blue " + ShellQuote(path) + " 2>&1", status);
        ASSERT_EQ(status, 0) << "ImageMagick could not write " << format;
        std::string mime = MimeTypeOf(path);
        // An unknown type maps to "", and a sniffer that also found nothing would then seem to
        // agree.
        ASSERT_FALSE(SniffKeyOfMimeType(mime).empty()) << format << " is " << mime;
        EXPECT_EQ(VrDetectImageFormat(ReadWholeFile(path)), SniffKeyOfMimeType(mime)) << format;
    }
    // A text file and an SVG as `file` sees them.
    WriteWholeFile(folder.File("notes.txt"), "Nur ein Text, kein Bild.\n");
    EXPECT_EQ(MimeTypeOf(folder.File("notes.txt")), "text/plain");
    EXPECT_EQ(VrDetectImageFormat(ReadWholeFile(folder.File("notes.txt"))), "");
    WriteWholeFile(folder.File("logo.svg"),
                   "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n");
    EXPECT_EQ(VrDetectImageFormat(ReadWholeFile(folder.File("logo.svg"))),
              SniffKeyOfMimeType(MimeTypeOf(folder.File("logo.svg"))));
}

TEST(ReportImageFormat, SvgTextAndShortData)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Case {
        std::string Data;
        const char* Format;
    };
    // Binary cases pass an explicit length because a plain literal would end at its first zero
    // byte. The XML declaration is 21 bytes, so 4096 - 21 blanks put "<svg" at offset 4096, and
    // four fewer let it end exactly there.
    const Case cases[] = {
        {"\xEF\xBB\xBF\r\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg, "svg"},
        {"\t <!-- Zeichnung -->\n<SVG width=\"1\"/>", "svg"},
        {"<?xml version=\"1.0\"?>" + std::string(4096 - 21, ' ') + svg, ""},  // "<svg" starts past 4096 bytes
        {"<?xml version=\"1.0\"?>" + std::string(4096 - 21 - 4, ' ') + svg, "svg"},  // ends at byte 4096
        {"x<svg></svg>........", ""},                                     // must begin with "<"
        {std::string("\x89PNG\r\n\x1A\n\0\0\0", 11), ""},                 // eleven bytes of a PNG
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12), "png"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrDetectImageFormat(c.Data), c.Format) << c.Data.substr(0, 40);
    // The SVG check itself accepts six bytes; a lone byte order mark is not enough.
    EXPECT_TRUE(VrLooksLikeSvg("<svg/>"));
    EXPECT_FALSE(VrLooksLikeSvg(""));
    EXPECT_FALSE(VrLooksLikeSvg("\xEF\xBB\xBF"));
}
