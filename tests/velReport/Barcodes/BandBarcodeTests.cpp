// Barcodes, check boxes and shapes printed by the render engine: a master data band whose
// barcodes are bound to data fields prints one symbol per row, each decoding to its row's
// value; a row the encoder refuses gives the error frame and the band's warning.

#include "BarcodePeerSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include "../Rendering/RenderTestSupport.h"

#include "velReport/Objects/Registry.h"
#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Painting.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>

using namespace velReport;
using namespace velReport::RenderTesting;
using namespace velReport::BarcodeTesting;
using namespace velReport::PaintTesting;
namespace fs = std::filesystem;

namespace {

// Builds a one-band report over an in-memory source of (ean, name) pairs. The third field, aktiv,
// is derived from the name: "nein" for "Handbuch", "ja" for everything else, so a test controls
// the tick through the name it picks.
std::unique_ptr<TvrReport> NewArticleReport(const std::vector<std::pair<std::string, std::string>>& ARows)
{
    auto report = NewRenderTestReport();
    auto source = std::make_shared<TvrMemoryDataSource>("Artikel");
    source->AddField("ean", nftText);
    source->AddField("name", nftText);
    source->AddField("aktiv", nftText);
    for (const auto& [ean, name] : ARows)
        source->AddRow({ean, name, std::string(name == "Handbuch" ? "nein" : "ja")});
    report->RegisterDataSource(source);
    TvrBand* band = report->GetPage(0)->AddBand(bkMasterData, 40000, "daten");
    band->DataSource = "Artikel";
    // No BarcodeType is set here, so the object keeps its default, which the tests below expect to
    // behave as EAN-13.
    auto* ean = band->AddObject<TvrBarcodeObject>("ean");
    ean->SetBounds(0, 5000, 50000, 25000);
    ean->Text = "[Artikel.ean]";
    auto* qr = band->AddObject<TvrBarcodeObject>("qr");
    qr->BarcodeType = btQr;
    qr->SetBounds(80000, 5000, 30000, 30000);
    qr->Text = "[Artikel.name]";
    auto* box = band->AddObject<TvrCheckBoxObject>("aktiv");
    box->SetBounds(130000, 5000, 5000, 5000);
    box->Value = "[Artikel.aktiv]";
    auto* shape = band->AddObject<TvrShapeObject>("stern");
    shape->Kind = skStar;
    shape->SetBounds(150000, 5000, 10000, 10000);
    return report;
}

// Adds up, over all pages, the items that come from the object named ASource and have the kind
// AKind; the bool of the comparison counts as 0 or 1.
int CountItems(const TvrRenderedReport& AReport, const std::string& ASource, TvrDrawKind AKind)
{
    int count = 0;
    for (const auto& page : AReport.Pages)
        for (const TvrDrawItem& item : page->Items)
            count += item.Source == ASource && item.Kind == AKind;
    return count;
}

} // namespace

TEST(BandBarcodes, EveryRowPrintsItsOwnSymbols)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"400638133393", "Schrauben M4"},
        {"590123412345", "Dübel 8 mm"},
        {"978316148410", "Handbuch"},
        {"401234567890", "Zange"},
    };
    auto report = NewArticleReport(rows);
    auto rendered = TvrRenderEngine::Render(report.get(), kRenderTestNow);
    // The four 40 mm bands must share one page, because the decoding below takes its items from
    // page 0 alone.
    ASSERT_EQ(rendered->Count(), 1);
    EXPECT_TRUE(rendered->Warnings.empty());
    // The star once a row; a tick (an open polygon) only in the rows whose value says "ja".
    EXPECT_EQ(CountItems(*rendered, "stern", vdkPolygon), 4);
    EXPECT_EQ(CountItems(*rendered, "aktiv", vdkRect), 4);
    // The "Handbuch" row carries "nein", which leaves three ticks for four boxes.
    EXPECT_EQ(CountItems(*rendered, "aktiv", vdkPolygon), 3);
    EXPECT_EQ(CountItems(*rendered, "ean", vdkText), 4 * 3);

    // The skip stands after the engine checks, so those count even where zbarimg is absent.
    if (!BarcodePeerExists("zbarimg"))
        GTEST_SKIP() << "zbar-tools is not installed (scripts/packages/report.txt)";
    EnsureReportGui();
    // Each row's band (40 mm from the 10 mm margin) painted on a page of its own and each of
    // its two symbols decoded alone.
    const fs::path file = fs::temp_directory_path() / ("vrbandbarcodes-" + std::to_string(getpid()) + ".png");
    const TvrRenderedPage& printed = rendered->GetPage(0);
    for (size_t row = 0; row < rows.size(); ++row) {
        // Rows are told apart by position: row 2 starts at 10000 + 40000 * 2 = 90000 and takes
        // items with Top from 90000 up to, but not including, 130000, so no item falls into two
        // rows.
        const TvrLength top = 10000 + 40000 * static_cast<TvrLength>(row);
        for (const std::string source : {"ean", "qr"}) {
            // The copy has the printed page's size, so the items keep their coordinates. With one
            // symbol on it, the decoder's output is that symbol's text and nothing else.
            TvrRenderedPage alone(printed.Width, printed.Height, 1);
            for (const TvrDrawItem& item : printed.Items)
                if (item.Source == source && item.Top >= top && item.Top < top + 40000)
                    alone.Add(item);
            ASSERT_TRUE(VrRenderPageImage(alone, 300.0 / 25400.0).save(QString::fromStdString(file.string()), "PNG"));
            int code = 0;
            std::string text = RunBarcodePeer({"zbarimg", "--raw", "-q", "-Sbinary", file.string()}, code);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            // The source holds 12 digits and the symbol 13: "400638133393" has to come back as
            // "4006381333931".
            const std::string ean = VrCompleteCheckDigit(rows[row].first, 13, "EAN-13");
            EXPECT_EQ(text, source == "ean" ? ean : rows[row].second) << row << " " << source;
        }
    }
    fs::remove(file);
}

TEST(BandBarcodes, ARefusedRowDrawsTheFrameAndWarnsOnce)
{
    // The first row has 13 digits and ends in 2 where the check digit is 1; the second has 12
    // digits and gets its check digit added.
    auto report = NewArticleReport({{"4006381333932", "eins"}, {"400638133393", "zwei"}});
    auto rendered = TvrRenderEngine::Render(report.get(), kRenderTestNow);
    ASSERT_EQ(rendered->Warnings.size(), 1u);
    EXPECT_EQ(rendered->Warnings[0], "daten: ean: EAN-13: Prüfziffer falsch (richtig wäre 1).");
    // The frame shows the bare message, while the warning puts the band's and the object's name
    // before it. The accepted row also prints "ean" texts, so the text itself has to be compared.
    int frames = 0;
    for (const TvrDrawItem& item : rendered->GetPage(0).Items)
        frames += item.Source == "ean" && item.Kind == vdkText && item.Text == "EAN-13: Prüfziffer falsch (richtig wäre 1).";
    EXPECT_EQ(frames, 1);
}
