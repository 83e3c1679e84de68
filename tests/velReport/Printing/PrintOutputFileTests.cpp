// Printing into an output file: the planned sides as PDF pages of their own sizes with one
// raster image each (read back by pdfinfo and pdfimages, checked by qpdf), blank backs as empty pages, the
// resolution limits, and a failed job that leaves the old file.

#include "../Barcodes/BarcodePeerSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include "velReport/Printing/Cups.h"
#include "velReport/Rendering/DisplayList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

using namespace velReport;
using velReport::BarcodeTesting::RunBarcodePeer;
namespace fs = std::filesystem;

namespace {

// Clears what an earlier process with the same id may have left. The folder must start empty,
// since one test counts its entries.
fs::path PrintFileFolder(const std::string& AName)
{
    const fs::path folder = fs::temp_directory_path() / ("vrprintfile-" + std::to_string(getpid()) + "-" + AName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A4 portrait pages with a black bar, the last one A4 landscape when asked.
std::unique_ptr<TvrRenderedReport> PrintFileReport(int APages, bool ALastLandscape)
{
    auto report = std::make_unique<TvrRenderedReport>("Druckprobe");
    for (int i = 0; i < APages; ++i) {
        // Only the last page can turn: with three pages and the flag set, i = 2 gets 297000 by
        // 210000.
        const bool landscape = ALastLandscape && i == APages - 1;
        TvrRenderedPage& page = report->AddPage(landscape ? 297000 : 210000, landscape ? 210000 : 297000);
        TvrDrawItem bar;
        bar.Kind = vdkRect;
        bar.Left = 20000;
        bar.Top = 20000 + i * 10000;
        bar.Width = 50000;
        bar.Height = 8000;
        bar.FillColor = VrColorBlack;
        page.Add(bar);
    }
    return report;
}

// A page size in PDF points, 72 to the inch: 210 mm / 25.4 * 72 is about 595.3.
struct TPrintFilePage {
    double Width = 0;
    double Height = 0;
};

std::vector<TPrintFilePage> PrintFilePages(const fs::path& AFile)
{
    int code = 0;
    const std::string out = RunBarcodePeer({"pdfinfo", "-f", "1", "-l", "999", "-box", AFile.string()}, code);
    std::vector<TPrintFilePage> pages;
    const std::regex line(R"(Page\s+\d+\s+MediaBox:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))");
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line))
            pages.push_back({std::stod(m[3]) - std::stod(m[1]), std::stod(m[4]) - std::stod(m[2])});
    }
    return pages;
}

// pdfimages -list: page number and x-ppi of each image.
std::vector<std::pair<int, int>> PrintFileImages(const fs::path& AFile)
{
    int code = 0;
    const std::string out = RunBarcodePeer({"pdfimages", "-list", AFile.string()}, code);
    std::vector<std::pair<int, int>> images;
    std::istringstream in(out);
    std::string text;
    // The first two lines are the column titles and a row of dashes.
    std::getline(in, text);
    std::getline(in, text);
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;)
            parts.push_back(part);
        // Column 0 is the page and column 12 the x-ppi, because "object ID" fills two columns.
        // Shorter lines are skipped instead of being read out of range.
        if (parts.size() >= 14)
            images.emplace_back(std::stoi(parts[0]), std::stoi(parts[12]));
    }
    return images;
}

} // namespace

TEST(PrintOutputFile, CollatedDuplexCopiesWithBlankBackAndPageSizes)
{
    PaintTesting::EnsureReportGui();
    const fs::path folder = PrintFileFolder("plan");
    const auto report = PrintFileReport(3, true);
    TvrPrintSettings settings;
    settings.Copies = 2;
    settings.Collate = true;
    settings.Duplex = dxLongEdge;
    // The lowest resolution the limits allow keeps the rasters small; this test looks at pages,
    // not at sharpness.
    settings.Dpi = 72;
    settings.OutputFile = (folder / "druck.pdf").string();
    TvrCupsPrintBackend().Print(*report, settings);

    const auto pages = PrintFilePages(settings.OutputFile);
    // The sides are 1, 2, 3, blank, 1, 2, 3. The last copy gets no blank back, hence 7 and not 8.
    ASSERT_EQ(pages.size(), 7u);
    for (size_t i : {0u, 1u, 4u, 5u}) {
        EXPECT_NEAR(pages[i].Width, 595.3, 0.5) << i;
        EXPECT_NEAR(pages[i].Height, 841.9, 0.5) << i;
    }
    // Index 2 and 6 are the landscape page of each copy. Index 3 is the blank back, which takes
    // the size of the page it backs.
    for (size_t i : {2u, 3u, 6u}) {
        EXPECT_NEAR(pages[i].Width, 841.9, 0.5) << i;
        EXPECT_NEAR(pages[i].Height, 595.3, 0.5) << i;
    }
    // One image on every printed side, none on the blank fourth.
    std::vector<int> imagePages;
    // pdfimages counts pages from 1, so the blank at index 3 above is the missing 4 here.
    for (const auto& [page, ppi] : PrintFileImages(settings.OutputFile))
        imagePages.push_back(page);
    EXPECT_EQ(imagePages, (std::vector<int> {1, 2, 3, 5, 6, 7}));
    int code = 0;
    RunBarcodePeer({"qpdf", "--check", settings.OutputFile}, code);
    EXPECT_EQ(code, 0) << "qpdf finds the file damaged";
    fs::remove_all(folder);
}

TEST(PrintOutputFile, RasterResolutionLimits)
{
    PaintTesting::EnsureReportGui();
    const fs::path folder = PrintFileFolder("dpi");
    const auto report = PrintFileReport(1, false);
    // Pairs of wished and resulting resolution: 0 means no wish and gives 300, 1200 is cut to 600,
    // 50 is raised to 72, and 150 passes unchanged.
    for (const auto& [dpi, expected] : std::vector<std::pair<int, int>> {{0, 300}, {1200, 600}, {50, 72}, {150, 150}}) {
        TvrPrintSettings settings;
        settings.Dpi = dpi;
        settings.OutputFile = (folder / ("dpi" + std::to_string(dpi) + ".pdf")).string();
        TvrCupsPrintBackend().Print(*report, settings);
        const auto images = PrintFileImages(settings.OutputFile);
        ASSERT_EQ(images.size(), 1u) << dpi;
        // pdfimages works the ppi out from whole pixels and the placed size, so rounding may shift
        // it by one.
        EXPECT_NEAR(images.front().second, expected, 1) << dpi;
    }
    // Without a wish the second argument decides, held between 72 and 300: 600 gives 300, 200
    // stays, 36 gives 72.
    EXPECT_EQ(VrPrintRasterDpi(0, 600), 300);
    EXPECT_EQ(VrPrintRasterDpi(0, 200), 200);
    EXPECT_EQ(VrPrintRasterDpi(0, 36), 72);
    fs::remove_all(folder);
}

TEST(PrintOutputFile, FailedPlanKeepsTheOldFile)
{
    PaintTesting::EnsureReportGui();
    const fs::path folder = PrintFileFolder("keep");
    const fs::path file = folder / "alt.pdf";
    { std::ofstream(file) << "alt"; }
    const auto report = PrintFileReport(2, false);
    TvrPrintSettings settings;
    // From 2 to 1 selects nothing although the report has both pages, so the job fails in
    // planning, before the output is replaced.
    settings.FromPage = 2;
    settings.ToPage = 1;
    settings.OutputFile = file.string();
    try {
        TvrCupsPrintBackend().Print(*report, settings);
        ADD_FAILURE() << "printed an empty range";
    } catch (const EvrPrintError& error) {
        // The message has an en dash between the page numbers, not a hyphen.
        EXPECT_STREQ(error.what(), "Seitenbereich 2\u20131 ist leer.");
    }
    EXPECT_EQ(velReport::BarcodeTesting::ReadWholeFile(file), "alt");
    // One entry means that the failed job left no partial file beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The settings still hold the empty range, so this message also shows that a report without
    // pages is reported before the range is looked at.
    TvrRenderedReport empty("leer");
    try {
        TvrCupsPrintBackend().Print(empty, settings);
        ADD_FAILURE() << "printed no pages";
    } catch (const EvrPrintError& error) {
        EXPECT_STREQ(error.what(), "Keine Seiten zum Drucken.");
    }
    fs::remove_all(folder);
}
