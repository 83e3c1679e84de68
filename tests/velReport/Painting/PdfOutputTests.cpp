// The PDF of a rendered report against the PDF peers: qpdf's check and JSON (links and
// named destinations), pdfinfo (page sizes, metadata, destinations), pdffonts (embedded),
// pdfimages (a PNG stays lossless), pdftotext, mutool, and pdftoppm's page image against
// the raster page; writing the file replaces it only once the document is complete.

#include "ReportGuiSupport.h"

#include "../Barcodes/BarcodePeerSupport.h"

#include "velReport/Export/Formats.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Objects/Types.h"
#include "velReport/Rendering/Painting.h"
#include "velReport/Rendering/PdfOutput.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace velReport;
using namespace velReport::PaintTesting;
using namespace velReport::BarcodeTesting;
namespace fs = std::filesystem;

namespace {

// Lengths are in micrometres, so each text gets a box of 80 x 8 mm; callers that stack items 15 mm
// apart keep the boxes clear of each other. With the defaults, the empty hyperlink and anchor
// leave it plain text.
TvrDrawItem PdfTextItem(TvrLength ALeft, TvrLength ATop, const std::string& AText, const std::string& AHyperlink = {}, const std::string& AAnchor = {})
{
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = 80000;
    item.Height = 8000;
    item.Text = AText;
    item.FontFamily = "Roboto";
    item.FontSize = 12;
    item.TextColor = 0xFF000000u;
    item.Hyperlink = AHyperlink;
    item.Anchor = AAnchor;
    return item;
}

// Builds the picture in memory so the test needs no file. The factors keep each channel within a
// byte: x * 4 ends at 63 * 4 = 252 and y * 5 at 47 * 5 = 235, so no colour wraps round.
std::string PdfGradientPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Two pages of different size, so that page sizes and the jump from page 1 to page 2 can both be
// checked. The links cover one internal target, one web address and three schemes that must not
// become links.
std::unique_ptr<TvrRenderedReport> PdfSampleReport()
{
    auto report = std::make_unique<TvrRenderedReport>("Rechnungsübersicht");
    TvrRenderedPage& first = report->AddPage(210000, 297000);
    first.Add(PdfTextItem(20000, 20000, "Zum Kapitel", "#kapitel"));
    first.Add(PdfTextItem(20000, 35000, "Velmora im Netz", "https://example.org/velmora"));
    // This and the next two items must still be drawn as text; only their link is dropped. Their
    // labels differ from their targets, so a target found in the PDF can only come from a link.
    first.Add(PdfTextItem(20000, 50000, "Böse Verknüpfung", "javascript:alert(1)"));
    first.Add(PdfTextItem(20000, 65000, "Datei öffnen", "file:///etc/passwd"));
    first.Add(PdfTextItem(20000, 80000, "Daten", "data:text/html,hallo"));
    TvrDrawItem frame;
    frame.Kind = vdkRect;
    frame.Left = 15000;
    frame.Top = 100000;
    frame.Width = 100000;
    frame.Height = 60000;
    frame.FillColor = 0xFFDDEEFFu;
    frame.StrokeColor = 0xFF203040u;
    frame.StrokeWidth = 500;
    first.Add(frame);
    TvrDrawItem picture;
    picture.Kind = vdkImage;
    picture.Left = 20000;
    picture.Top = 105000;
    // 64 x 48 mm for 64 x 48 pixels keeps the proportions. The picture lies inside the frame and
    // is added after it, so the frame's fill does not cover it.
    picture.Width = 64000;
    picture.Height = 48000;
    picture.ImageData = PdfGradientPng();
    first.Add(picture);
    // The first page's reference is not used after this second AddPage.
    TvrRenderedPage& second = report->AddPage(148000, 105000);
    // The anchor carries the bare name; the link on page 1 refers to it as "#kapitel".
    second.Add(PdfTextItem(10000, 40000, "Kapitel 2", {}, "kapitel"));
    return report;
}

std::string PdfPeerOutput(const std::vector<std::string>& AArgs, int& ACode)
{
    return RunBarcodePeer(AArgs, ACode);
}

// The search moves on by one character, not by the length of the part, so overlapping matches
// count as well: "aa" occurs twice in "aaa".
int PdfOccurrences(const std::string& AText, const std::string& APart)
{
    int count = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1))
        ++count;
    return count;
}

// Gives each test a folder of its own, named after the process and the test, so that parallel runs
// do not write over each other's files.
class PdfOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureReportGui();
        Folder = fs::temp_directory_path() / ("vrpdf-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by a run that broke off may still be there; the
        // tests that count directory entries need an empty one.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    fs::path Folder;
};

} // namespace

TEST_F(PdfOutput, PeersReadTheDocument)
{
    // pdfinfo stands for the whole of poppler-utils, which also brings pdffonts, pdfimages and
    // pdftotext.
    if (!BarcodePeerExists("qpdf") || !BarcodePeerExists("pdfinfo"))
        GTEST_SKIP() << "qpdf and poppler-utils are needed (scripts/packages/report.txt)";
    const auto report = PdfSampleReport();
    const std::string file = (Folder / "bericht.pdf").string();
    VrWritePdfFile(*report, file);
    int code = 0;

    // qpdf exits with 0 only when it has neither errors nor warnings.
    const std::string check = PdfPeerOutput({"qpdf", "--check", file}, code);
    EXPECT_EQ(code, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

    // The page range makes pdfinfo print a size for each page. Points are millimetres / 25.4 * 72:
    // 210 mm gives 595.276 and 148 mm gives 419.528.
    const std::string info = PdfPeerOutput({"pdfinfo", "-f", "1", "-l", "2", file}, code);
    EXPECT_NE(info.find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  419.528 x 297.638 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         velReport"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        velReport (Qt/PDF)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Rechnungsübersicht"), std::string::npos) << info;
    // PDF measures upwards from the bottom of the page, hence the subtraction below; 28.35 and
    // 184.25 points are printed rounded as 28 and 184.
    const std::string dests = PdfPeerOutput({"pdfinfo", "-dests", file}, code);
    EXPECT_NE(dests.find("\"kapitel\""), std::string::npos) << dests;
    // On page 2, 10 mm from its left and 40 mm below its top (297.64 - 113.39 points).
    EXPECT_NE(dests.find("   2 [ XYZ   28  184 null"), std::string::npos) << dests;

    // Two link annotations: the named destination and the http link; none for the others.
    const std::string json = PdfPeerOutput({"qpdf", "--json", file}, code);
    EXPECT_EQ(code, 0);
    // The match depends on qpdf's exact spacing after the colon. In the values below, "u:" is
    // qpdf's mark for a Unicode string.
    EXPECT_EQ(PdfOccurrences(json, "\"/Subtype\": \"/Link\""), 2) << json.substr(0, 2000);
    EXPECT_NE(json.find("\"/URI\": \"u:https://example.org/velmora\""), std::string::npos);
    EXPECT_NE(json.find("\"/Dest\": \"u:kapitel\""), std::string::npos);
    EXPECT_EQ(json.find("javascript"), std::string::npos);
    EXPECT_EQ(json.find("/etc/passwd"), std::string::npos);
    EXPECT_EQ(json.find("data:text"), std::string::npos);

    const std::string fonts = PdfPeerOutput({"pdffonts", file}, code);
    std::istringstream fontLines(fonts);
    int fontRows = 0;
    for (std::string line; std::getline(fontLines, line);) {
        // Skips the two heading lines; each remaining row is one font.
        if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0 || line.empty())
            continue;
        ++fontRows;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
    }
    // Without this, a document listing no fonts would pass the loop unchecked.
    EXPECT_GT(fontRows, 0) << fonts;

    const std::string images = PdfPeerOutput({"pdfimages", "-list", file}, code);
    EXPECT_NE(images.find("image"), std::string::npos) << images;
    // The encoding column would say "jpeg" had the PNG been recompressed with loss.
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;

    const std::string text = PdfPeerOutput({"pdftotext", file, "-"}, code);
    for (const char* part : {"Zum Kapitel", "Velmora im Netz", "Böse Verknüpfung", "Kapitel 2"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // mutool is an optional second reader: without it the test goes on instead of being skipped.
    if (BarcodePeerExists("mutool")) {
        PdfPeerOutput({"mutool", "show", file, "trailer"}, code);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(PdfOutput, PopplersPageImageMatchesTheRasterPage)
{
    if (!BarcodePeerExists("pdftoppm") || !BarcodePeerExists("compare"))
        GTEST_SKIP() << "poppler-utils and imagemagick are needed (scripts/packages/report.txt)";
    const auto report = PdfSampleReport();
    const std::string file = (Folder / "bericht.pdf").string();
    VrWritePdfFile(*report, file);
    int code = 0;
    // With -singlefile the picture is named exactly poppler.png, without a page number. 96 dpi
    // matches the 96 / 25400 pixels per micrometre used for our own page, so both have the same
    // size.
    PdfPeerOutput({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-png", "-singlefile", file, (Folder / "poppler").string()}, code);
    ASSERT_EQ(code, 0);
    const QImage ours = VrRenderPageImage(report->GetPage(0), 96.0 / 25400.0);
    ASSERT_TRUE(ours.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString((Folder / "ours.png").string())));
    // compare writes the count of differing pixels on standard error; run it through a shell.
    const std::string command = "compare -metric AE -fuzz 2% '" + (Folder / "ours.png").string() + "' '" + (Folder / "poppler.png").string()
        + "' null: 2>&1";
    // compare exits with 1 when pictures differ at all, which is expected here, so the exit code
    // is not checked.
    const std::string count = PdfPeerOutput({"/bin/sh", "-c", command}, code);
    // The limit is half a percent of the page: 794 * 1123 = 891662 pixels, divided by 200 gives
    // 4458.
    const long differing = std::atol(count.c_str());
    // Text edges anti-aliased by two rasterisers differ in a few pixels; the page is 794 x 1123.
    EXPECT_LT(differing, 794 * 1123 / 200) << count;
}

TEST_F(PdfOutput, AFailedWriteLeavesTheOldFileWhole)
{
    const fs::path target = Folder / "alt.pdf";
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the replacing write starts.
    std::ofstream(target) << "der alte Inhalt";
    // The callback hands over half a document and then throws: the error must reach the caller and
    // the half must not reach the target.
    EXPECT_THROW(VrWriteFileReplacing(target.string(),
                     [](std::string& ABytes) {
                         ABytes = "%PDF-1.4 halb";
                         throw EvrError("Abbruch beim Schreiben");
                     }),
        EvrError);
    EXPECT_EQ(ReadWholeFile(target), "der alte Inhalt");
    // One entry means that only alt.pdf is there and no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);

    // A folder that does not exist: an error, and nothing made.
    EXPECT_THROW(VrWritePdfFile(*PdfSampleReport(), (Folder / "fehlt" / "neu.pdf").string()), EvrError);
    EXPECT_FALSE(fs::exists(Folder / "fehlt"));

    // A complete write replaces the file.
    VrWritePdfFile(*PdfSampleReport(), target.string());
    EXPECT_EQ(ReadWholeFile(target).substr(0, 5), "%PDF-");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
}

// The rule is a list of what is allowed, so an unlisted scheme such as ftp is refused. Schemes
// match in any case, and "#" without a name is no target.
TEST(PdfLinks, OnlyWebMailAndInternalLinksAreAllowed)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"#kapitel", true}, {"https://example.org", true}, {"HTTP://EXAMPLE.ORG", true}, {"mailto:a@example.org", true},
        {"javascript:alert(1)", false}, {"JavaScript:alert(1)", false}, {"file:///etc/passwd", false},
        {"data:text/html,x", false}, {"#", false}, {"ftp://example.org", false}, {"", false},
    };
    for (const auto& [link, allowed] : cases)
        EXPECT_EQ(VrIsPdfLinkAllowed(link), allowed) << link;
}

// Text set with ligatures (fi, fl, ff, ffi, ffl) reads back as its letters: the glyph of a
// ligature stands for several characters, and an address or link copied from the page must
// be the one printed.
TEST_F(PdfOutput, LigaturesReadBackAsTheirLetters)
{
    if (!BarcodePeerExists("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed (scripts/packages/report.txt)";
    // The words cover each ligature: "firma" has fi, "fließt" fl, "Effekt" and "Griffe" ff,
    // "offiziell" ffi and "Stoffladen" ffl.
    const std::vector<std::string> lines = {"lena@firma.example", "Auflage fließt", "Effekt offiziell Stoffladen", "Griffe"};
    for (const char* family : {"Roboto", "DejaVu Serif", "Liberation Serif"}) {
        TvrRenderedReport report("Ligaturen");
        TvrRenderedPage& page = report.AddPage(210000, 297000);
        TvrLength top = 20000;
        for (const std::string& line : lines) {
            TvrDrawItem item = PdfTextItem(20000, top, line);
            item.FontFamily = family;
            // Wider than the helper's 80 mm, to leave room for each text on one line; the search
            // below looks for it in one piece.
            item.Width = 150000;
            page.Add(item);
            top += 15000;
        }
        // The painted page and the export as PDF/A, which rebuilds what the fonts lack.
        const std::string painted = (Folder / "ligaturen.pdf").string(), archived = (Folder / "ligaturen-a.pdf").string();
        // Both names are the same for each family, so every round replaces the files of the one
        // before.
        VrWritePdfFile(report, painted);
        std::vector<std::string> notes;
        VrWriteFileReplacing(archived, VrExportPdfBytes(report, VrPdfAExportOptions(), &notes));
        for (const std::string& file : {painted, archived}) {
            int code = 0;
            const std::string text = PdfPeerOutput({"pdftotext", file, "-"}, code);
            EXPECT_EQ(code, 0);
            for (const std::string& line : lines)
                EXPECT_NE(text.find(line), std::string::npos) << family << ", " << file << ": " << line << "\n" << text;
            // These are the single characters U+FB00 to U+FB04. None may appear anywhere in the
            // text, even where a line was found spelled out.
            for (const char* ligature : {"\uFB00", "\uFB01", "\uFB02", "\uFB03", "\uFB04"})
                EXPECT_EQ(text.find(ligature), std::string::npos) << family << ", " << file << "\n" << text;
        }
    }
}
