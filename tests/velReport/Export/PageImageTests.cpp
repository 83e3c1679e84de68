// Page images: file names, raster sizes, the white page under the painting, PNG and JPEG
// read back by Qt and by ImageMagick, and the refusals.

#include "velReport/Export/PageImages.h"
#include "velReport/Objects/Types.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sstream>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

// A stand-in for the page painting: every rectangle item becomes a solid red box.
void PageImageRedBoxes(const TvrRenderedPage& APage, float APixelsPerUm, TvrPageRaster& ARaster)
{
    // Edges are scaled from micrometres to pixels and cut to whole numbers, with right and bottom
    // exclusive. At 150 dpi a left edge of 20000 gives 20000 * 150 / 25400 = 118.1, so column 118.
    for (const TvrDrawItem& item : APage.Items) {
        if (item.Kind != vdkRect)
            continue;
        const int left = static_cast<int>(item.Left * APixelsPerUm), top = static_cast<int>(item.Top * APixelsPerUm);
        const int right = static_cast<int>((item.Left + item.Width) * APixelsPerUm);
        const int bottom = static_cast<int>((item.Top + item.Height) * APixelsPerUm);
        // Clipping to the raster keeps a box that reaches past the page from writing outside the
        // pixel memory.
        for (int y = std::max(0, top); y < std::min(bottom, ARaster.Height); ++y)
            for (int x = std::max(0, left); x < std::min(right, ARaster.Width); ++x) {
                // Stride is the byte distance between rows, and each pixel takes four bytes. The
                // product is formed in ptrdiff_t so that a large raster does not overflow int.
                uint8_t* pixel = ARaster.Bits + static_cast<ptrdiff_t>(y) * ARaster.Stride + x * 4;
                // The bytes are blue, green, red, alpha, so this is opaque red.
                pixel[0] = 0, pixel[1] = 0, pixel[2] = 255, pixel[3] = 255;
            }
    }
}

// The painter is one setting for the whole program, so a test's own painter has to be taken out
// again even when an assertion leaves the test early. The destructor installs VrPagePainting() and
// not the painter found before, so an inner scope does not bring back that of an outer one.
class PageImagePainterScope {
public:
    explicit PageImagePainterScope(TvrPageRasterPainter APainter) { VrSetPageRasterPainter(std::move(APainter)); }
    ~PageImagePainterScope() { VrSetPageRasterPainter(VrPagePainting()); }
};

TvrDrawItem PageImageBox(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    TvrDrawItem item;
    item.Kind = vdkRect;
    item.Left = ALeft, item.Top = ATop, item.Width = AWidth, item.Height = AHeight;
    return item;
}

// ImageMagick's view of a file: "format width height quality".
std::string PageImageIdentify(const std::filesystem::path& AFile)
{
    std::string output, errors;
    if (ExportRunPeer({"identify", "-format", "%m %w %h %Q", AFile.string()}, output, &errors) != 0)
        return "identify failed: " + errors;
    return output;
}

// Turns a refusal into its message so that tests can compare text. Only EvrError counts as one;
// other exceptions pass through and fail the test. An export that succeeds gives "not refused",
// which matches none of the expected messages.
std::string PageImageRefusal(const TvrRenderedReport& AReport, const std::string& AFileName)
{
    try {
        VrExportPageImages(AReport, AFileName, false, 150);
    } catch (const EvrError& e) {
        return e.what();
    }
    return "not refused";
}

} // namespace

TEST(ReportPageImages, FileNamesFollowThePageCount)
{
    // The page number, counted from 1, goes before the extension, and only when there is more than
    // one page. Only the last dot of the file name itself counts: bericht.2024.jpg becomes
    // bericht.2024-12.jpg, while the dot in my.folder is left alone.
    struct TCase {
        std::string FileName;
        int Page, Count;
        std::string Expected;
    };
    const TCase cases[] = {
        {"/tmp/out/a.png", 1, 1, "/tmp/out/a.png"},
        {"/tmp/out/a.png", 1, 2, "/tmp/out/a-1.png"},
        {"/tmp/out/bericht.png", 3, 5, "/tmp/out/bericht-3.png"},
        {"/tmp/out/bericht.2024.jpg", 12, 12, "/tmp/out/bericht.2024-12.jpg"},
        {"/tmp/my.folder/bericht", 2, 2, "/tmp/my.folder/bericht-2"},
        {"bericht.png", 2, 3, "bericht-2.png"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VrPageImageFileName(c.FileName, c.Page, c.Count), c.Expected) << c.FileName << " " << c.Page;
}

TEST(ReportPageImages, PixelSizesRoundHalvesToEvenAndAreAtLeastOne)
{
    // Pixels are micrometres * dpi / 25400. An A4 width at 150 dpi is 1240.16, so 1240. At 12700
    // dpi, 5 gives 2.5 and goes down to 2, while 7 gives 3.5 and goes up to 4. An extent of 1
    // gives 0.5, which rounds to 0 and is then raised to 1, as an image needs at least one pixel.
    struct TCase {
        TvrLength Extent;
        int Dpi, Expected;
    };
    // At 12700 dpi a micrometre is exactly half a pixel.
    const TCase cases[] = {
        {210000, 150, 1240}, {297000, 150, 1754}, {210000, 96, 794}, {297000, 96, 1123},
        {5, 12700, 2}, {7, 12700, 4}, {3, 12700, 2}, {1, 12700, 1}, {0, 150, 1}, {100, 1, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VrPageImagePixels(c.Extent, c.Dpi), c.Expected) << c.Extent << " at " << c.Dpi;
}

TEST(ReportPageImages, OnePageGoesToTheNameItselfAndSeveralToNumberedFiles)
{
    const PageImagePainterScope painter(PageImageRedBoxes);
    TExportFolder folder;
    const std::string one = (folder.Path / "one.png").string();
    // The inner empty list is a page without items; it still becomes an image of full size.
    EXPECT_EQ(VrExportPageImages(ExportReport({{}}), one, false, 150), std::vector<std::string> {one});
    const std::string two = (folder.Path / "a.jpg").string();
    const std::vector<std::string> written = VrExportPageImages(ExportReport({{}, {}}), two, true, 150);
    EXPECT_EQ(written, (std::vector<std::string> {(folder.Path / "a-1.jpg").string(), (folder.Path / "a-2.jpg").string()}));
    // No a.jpg, and no temporary file left beside the pages.
    EXPECT_EQ(folder.Names(), (std::vector<std::string> {"a-1.jpg", "a-2.jpg", "one.png"}));
    // The first 13 characters are format, width and height; the quality figure is left out for
    // PNG, which has no loss. For JPEG it is compared and has to be 90.
    EXPECT_EQ(PageImageIdentify(folder.Path / "one.png").substr(0, 13), "PNG 1240 1754");
    EXPECT_EQ(PageImageIdentify(folder.Path / "a-2.jpg"), "JPEG 1240 1754 90");
}

TEST(ReportPageImages, ThePaintingLandsOnAnOpaqueWhitePageInBothFormats)
{
    const PageImagePainterScope painter(PageImageRedBoxes);
    TExportFolder folder;
    // 20 mm from the left and 10 mm from the top, 10 mm square: pixels 118 to 177 and 59
    // to 118 at 150 dpi.
    const TvrRenderedReport report = ExportReport({{PageImageBox(20000, 10000, 10000, 10000)}});
    for (const bool jpeg : {false, true}) {
        const std::filesystem::path file = folder.Path / (jpeg ? "p.jpg" : "p.png");
        VrExportPageImages(report, file.string(), jpeg, 150);
        QImage image;
        // Stops the test here, because the probes below would mean nothing on an image that did
        // not load.
        ASSERT_TRUE(image.load(QString::fromStdString(file.string()))) << file;
        // JPEG's loss moves colours a little, PNG's none.
        const int slack = jpeg ? 12 : 0;
        auto near = [slack](QRgb AActual, QRgb AExpected) {
            // The slack covers colours only. Alpha must be exactly 255 in both formats, which is
            // what makes the page opaque.
            return std::abs(qRed(AActual) - qRed(AExpected)) <= slack && std::abs(qGreen(AActual) - qGreen(AExpected)) <= slack
                && std::abs(qBlue(AActual) - qBlue(AExpected)) <= slack && qAlpha(AActual) == 255;
        };
        // The first two probes lie near opposite page corners of the 1240 by 1754 raster. The
        // others lie left of, above, inside and right of the box, at least four pixels from its
        // edges (122 = 118 + 4, 173 = 177 - 4), so that JPEG's blur along an edge does not reach
        // them.
        const struct {
            int X, Y;
            QRgb Expected;
        } probes[] = {
            {2, 2, 0xFFFFFFFF}, {1237, 1751, 0xFFFFFFFF}, {110, 90, 0xFFFFFFFF}, {150, 50, 0xFFFFFFFF},
            {150, 90, 0xFFFF0000}, {122, 63, 0xFFFF0000}, {173, 114, 0xFFFF0000}, {185, 90, 0xFFFFFFFF},
        };
        for (const auto& probe : probes)
            EXPECT_TRUE(near(image.pixel(probe.X, probe.Y), probe.Expected))
                << (jpeg ? "jpeg" : "png") << " at " << probe.X << "," << probe.Y << ": " << std::hex << image.pixel(probe.X, probe.Y);
    }
}

TEST(ReportPageImages, EmptyReportsUnpaintablePagesAndUnwritableFoldersAreRefused)
{
    TExportFolder folder;
    {
        // The inner block ends the painter's scope before the last two checks, which look at the
        // state left behind.
        const PageImagePainterScope painter(PageImageRedBoxes);
        EXPECT_EQ(PageImageRefusal(TvrRenderedReport("leer"), (folder.Path / "a.png").string()), "Keine Seiten zum Exportieren.");
        const std::string missing = (folder.Path / "fehlt" / "a.png").string();
        const std::string refusal = PageImageRefusal(ExportReport({{}}), missing);
        // The message has to quote the full path, so the user can see which file could not be
        // written.
        EXPECT_NE(refusal.find("\"" + missing + "\""), std::string::npos) << refusal;
        // A painter that fails keeps its error and leaves the first page written.
        int painted = 0;
        // Pages are painted and written one after the other: the first is on disk when the second
        // throws, and the third is not reached. The lambda refers to the local counter, so it must
        // be replaced before this block ends.
        VrSetPageRasterPainter([&painted](const TvrRenderedPage&, float, TvrPageRaster&) {
            if (++painted == 2)
                throw EvrError("Schrift fehlt");
        });
        EXPECT_EQ(PageImageRefusal(ExportReport({{}, {}, {}}), (folder.Path / "b.png").string()), "Schrift fehlt");
        // Without a painter the export is refused instead of writing blank pages.
        VrSetPageRasterPainter(nullptr);
        EXPECT_FALSE(VrHasPageRasterPainter());
        EXPECT_NE(PageImageRefusal(ExportReport({{}}), (folder.Path / "c.png").string()).find("keine Seitenausgabe"), std::string::npos);
    }
    EXPECT_TRUE(VrHasPageRasterPainter()) << "the page painting is back";
    // Only the page finished before the failure remains; the other refusals left neither an image
    // nor a temporary file.
    EXPECT_EQ(folder.Names(), (std::vector<std::string> {"b-1.png"}));
}
