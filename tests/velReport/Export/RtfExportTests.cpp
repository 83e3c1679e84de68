// The RTF export: twips, escapes, the font and colour tables, drawing objects and pictures;
// LibreOffice places every text inside its frame and unrtf reads the file.

#include "velReport/Export/Formats.h"
#include "velReport/Export/RtfExport.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

std::string RtfBodyOf(const std::vector<std::vector<TvrDrawItem>>& APages)
{
    const std::string rtf = VrExportRtfText(ExportReport(APages));
    const std::string start = "\\margb0\r\n";
    const size_t at = rtf.find(start);
    return at == std::string::npos ? rtf : rtf.substr(at + start.size());
}

// A PNG of 100 bytes: the signature and then filler (the format is told by the signature).
std::string RtfPng100()
{
    std::string png = "\x89PNG\r\n\x1a\n";
    png.resize(100, '\x07');
    return png;
}

} // namespace

TEST(ReportRtfExport, TwipsAndEscapes)
{
    EXPECT_EQ(VrLengthToTwips(25400), 1440);
    EXPECT_EQ(VrLengthToTwips(1), 0);
    EXPECT_EQ(VrLengthToTwips(-25400), -1440);
    EXPECT_EQ(VrLengthToTwips(10000), 567);
    EXPECT_EQ(VrRtfEscape("ä€\xF0\x9F\x98\x80"), "\\u228?\\u8364?\\u-10179?\\u-8704?");
    EXPECT_EQ(VrRtfEscape("a\tb\r\nc{\\}"), "a\\tab b\\line c\\{\\\\\\}");
    EXPECT_EQ(VrRtfEscape("\xEF\xBF\xBD"), "\\u-3?");
    const std::string hex = VrRtfHexBytes(RtfPng100());
    EXPECT_EQ(hex.size(), 202u);
    EXPECT_EQ(hex.substr(0, 16), "89504E470D0A1A0A");
    EXPECT_EQ(hex.substr(128, 2), "\r\n");
    EXPECT_EQ(VrRtfHexBytes(std::string(64, '\xAB')).substr(128), "\r\n");
}

TEST(ReportRtfExport, FontsAndColoursShareTheirEntries)
{
    TvrDrawItem a = ExportText("a", 0, 0), b = ExportText("b", 0, 10000), c = ExportText("c", 0, 20000);
    a.FontFamily = "Arial";
    b.FontFamily = "arial";
    c.FontFamily = "DejaVu Sans";
    a.TextColor = 0xFF102030u;
    b.TextColor = 0x80102030u;  // the same colour, other alpha
    c.TextColor = 0xFFFF0000u;
    const std::string rtf = VrExportRtfText(ExportReport({{a, b, c}}));
    EXPECT_EQ(rtf.substr(0, rtf.find("\\paperw")),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fswiss DejaVu Sans;}}\r\n"
        "{\\colortbl ;\\red16\\green32\\blue48;\\red255\\green0\\blue0;}\r\n{\\info{\\title Export}}\r\n");
    EXPECT_NE(rtf.find("\\f0\\fs20\\cf1 a\\par}"), std::string::npos);
    EXPECT_NE(rtf.find("\\f0\\fs20\\cf1 b\\par}"), std::string::npos);
    EXPECT_NE(rtf.find("\\f1\\fs20\\cf2 c\\par}"), std::string::npos);

    TvrDrawItem rect;
    rect.Width = rect.Height = 1000;
    const std::string rectOnly = VrExportRtfText(ExportReport({{rect}}));
    EXPECT_EQ(rectOnly.substr(0, rectOnly.find("\\paperw")),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl{\\f0\\fswiss Roboto;}}\r\n{\\colortbl ;}\r\n{\\info{\\title Export}}\r\n");
    EXPECT_EQ(VrExportRtfText(TvrRenderedReport("Leer")),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl{\\f0\\fswiss Roboto;}}\r\n{\\colortbl ;}\r\n{\\info{\\title Leer}}\r\n}\r\n");
}

TEST(ReportRtfExport, EachItemKind)
{
    struct Case {
        const char* Name;
        std::function<void(TvrDrawItem&)> Change;
        std::string Rtf;
    };
    const Case cases[] = {
        {"transparent fill, stroke", [](TvrDrawItem& A) { A.Kind = vdkRect; A.StrokeWidth = 300; A.StrokeColor = 0xFF0000FFu; },
            "{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dprect\\dpx567\\dpy1134\\dpxsize2268\\dpysize283\\dpfillpat0"
            "\\dplinew17\\dplinecor0\\dplinecog0\\dplinecob255\\dplinesolid}\r\n"},
        {"fill, no stroke", [](TvrDrawItem& A) { A.Kind = vdkEllipse; A.FillColor = 0xFF112233u; A.StrokeColor = 0xFF000000u; },
            "{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dpellipse\\dpx567\\dpy1134\\dpxsize2268\\dpysize283"
            "\\dpfillfgcr17\\dpfillfgcg34\\dpfillfgcb51\\dpfillbgcr17\\dpfillbgcg34\\dpfillbgcb51\\dpfillpat1\\dplinehollow}\r\n"},
        {"a 1 µm text frame and a dashed line",
            [](TvrDrawItem& A) { A.Width = 1; A.Height = 1; A.Align = haCenter; A.Bold = A.Italic = A.Underline = true; A.FontSize = 0.4; },
            "{\\pard\\pvpg\\phpg\\posx567\\posy1134\\absw1\\absh-1\\nowrap\\f0\\fs2\\cf1\\qc\\b\\i\\ul Text\\par}\r\n"},
        {"line", [](TvrDrawItem& A) { A.Kind = vdkLine; A.Height = 0; A.LineStyle = lsDash; A.StrokeColor = 0x00FF0000u; },
            "{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dpline\\dpptx567\\dppty1134\\dpptx2835\\dppty1134\\dpx0\\dpy0\\dpxsize0\\dpysize0"
            "\\dplinew1\\dplinecor255\\dplinecog0\\dplinecob0\\dplinesolid}\r\n"},
        {"png picture", [](TvrDrawItem& A) { A.Kind = vdkImage; A.ImageData = RtfPng100(); },
            "{\\pard\\pvpg\\phpg\\posx567\\posy1134\\absw2268\\absh-283{\\pict\\pngblip\\picwgoal2268\\pichgoal283\r\n"
                + VrRtfHexBytes(RtfPng100()) + "}\\par}\r\n"},
        {"gif picture", [](TvrDrawItem& A) { A.Kind = vdkImage; A.ImageData = "GIF89a....."; }, ""},
        {"polygon", [](TvrDrawItem& A) { A.Kind = vdkPolygon; A.Points = {{0, 0}, {1, 1}}; }, ""},
        {"empty text", [](TvrDrawItem& A) { A.Text.clear(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TvrDrawItem item = ExportText("Text", 10000, 20000);
        item.Width = 40000;
        item.Height = 5000;
        c.Change(item);
        EXPECT_EQ(RtfBodyOf({{item}}), c.Rtf + "}\r\n");
    }
    const std::string three = VrExportRtfText(ExportReport({{}, {}, {}}));
    size_t breaks = 0;
    for (size_t at = three.find("\\page"); at != std::string::npos; at = three.find("\\page", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 2u);
    EXPECT_NE(three.find("{\\pard\\plain\\page\\par}\r\n"), std::string::npos);
}

TEST(ReportRtfExport, LibreOfficePlacesEveryTextInItsFrameAndUnrtfReadsIt)
{
    // Three pages of texts at known places, in two fonts and sizes.
    std::vector<std::vector<TvrDrawItem>> pages;
    for (int p = 0; p < 3; ++p) {
        std::vector<TvrDrawItem> items;
        for (int i = 0; i < 4; ++i) {
            TvrDrawItem item = ExportText("Seite" + std::to_string(p + 1) + "Zeile" + std::to_string(i + 1), 15000 + i * 30000,
                20000 + i * 50000 + p * 3000, 8000);
            item.FontFamily = i % 2 ? "DejaVu Sans" : "Liberation Serif";
            item.FontSize = 10 + i;
            item.Width = 60000;
            items.push_back(item);
        }
        TvrDrawItem frame;
        frame.Kind = vdkRect;
        frame.Left = frame.Top = 10000;
        frame.Width = 190000;
        frame.Height = 277000;
        frame.StrokeWidth = 300;
        frame.StrokeColor = 0xFF808080u;
        items.push_back(frame);
        pages.push_back(items);
    }
    const TvrRenderedReport report = ExportReport(pages);
    TExportFolder folder;
    const auto file = folder.Path / "bericht.rtf";
    VrExportReportFile(report, file.string(), efRtf);
    EXPECT_EQ(ExportReadFile(file).substr(0, 6), "{\\rtf1");

    std::string output, errors;
    const int unrtf = ExportRunPeer({"unrtf", "--text", file.string()}, output, &errors);
    if (unrtf == 127)
        GTEST_SKIP() << "unrtf is not installed (scripts/packages/report.txt lists it)";
    EXPECT_EQ(unrtf, 0) << errors;
    EXPECT_NE(output.find("Seite3Zeile4"), std::string::npos) << output;

    ASSERT_EQ(ExportRunPeer({"soffice", "--headless", "-env:UserInstallation=file://" + (folder.Path / "lo-profile").string(),
                                "--convert-to", "pdf", "--outdir", folder.Path.string(), file.string()},
                  output, &errors),
        0)
        << errors;
    const auto pdf = folder.Path / "bericht.pdf";
    ASSERT_EQ(ExportRunPeer({"pdftotext", "-bbox-layout", pdf.string(), (folder.Path / "boxes.html").string()}, output, &errors), 0)
        << errors;
    const std::string boxes = ExportReadFile(folder.Path / "boxes.html");
    // Pages of the PDF and the words on each, with their boxes in points.
    std::vector<std::string> pageTexts;
    for (size_t at = boxes.find("<page "); at != std::string::npos; at = boxes.find("<page ", at + 1))
        pageTexts.push_back(boxes.substr(at, boxes.find("</page>", at) - at));
    ASSERT_EQ(pageTexts.size(), 3u);
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (size_t p = 0; p < pages.size(); ++p) {
        std::map<std::string, std::array<double, 4>> found;
        for (std::sregex_iterator it(pageTexts[p].begin(), pageTexts[p].end(), word), end; it != end; ++it)
            found[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
        for (const TvrDrawItem& item : pages[p]) {
            if (item.Kind != vdkText)
                continue;
            SCOPED_TRACE(item.Text);
            ASSERT_EQ(found.count(item.Text), 1u) << pageTexts[p];
            const auto& box = found[item.Text];
            const double left = VrLengthToTwips(item.Left) / 20.0, top = VrLengthToTwips(item.Top) / 20.0;
            const double right = left + VrLengthToTwips(item.Width) / 20.0, bottom = top + VrLengthToTwips(item.Height) / 20.0;
            EXPECT_GE(box[0], left - 1);
            EXPECT_GE(box[1], top - 1);
            EXPECT_LE(box[2], right + 1);
            EXPECT_LE(box[3], bottom + 1);
            EXPECT_NEAR(box[0], left, 1);
        }
    }
}
