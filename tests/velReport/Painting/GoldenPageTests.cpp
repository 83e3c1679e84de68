// Golden pages: the standard print template rendered with fixed data and the pinned fonts,
// painted at 96 dpi, must match the pictures in golden/ (ImageMagick's compare, absolute
// error count at 2 % fuzz). VELMORA_UPDATE_GOLDEN=1 writes the pictures anew instead; a
// person looks at them before they are committed.

#include "ReportGuiSupport.h"

#include "../Barcodes/BarcodePeerSupport.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "velReport/Rendering/Painting.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace velReport;
using namespace velReport::PaintTesting;
using namespace velReport::BarcodeTesting;
using namespace Velmora::Application;
namespace fs = std::filesystem;

TEST(GoldenPages, StandardTemplatesMatchTheirPictures)
{
    if (!BarcodePeerExists("compare"))
        GTEST_SKIP() << "imagemagick is needed (scripts/packages/report.txt)";
    EnsureReportGui();
    const fs::path golden = fs::path(VELMORA_TEST_DATA_DIR) / "Painting" / "golden";
    const fs::path folder = fs::temp_directory_path() / ("vrgolden-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
    // The kinds share one layout; the mail kind stands for them.
    for (TBrimvaleReportKind kind : {TBrimvaleReportKind::prkMail}) {
        auto report = CreateStandardReport(kind);
        report->RegisterDataSource(CreateReportData("Quartalszahlen für März", "Anna Arm <anna@example.org>", "18.12.2026 10:30",
            "An: bert@example.org\r\nCc: carla@example.org", "Guten Tag,\r\nanbei die Zahlen des ersten Quartals. Größere Abweichungen "
            "gibt es bei den Reisekosten; die Übersicht liegt bei.\r\n\r\nViele Grüße\r\nAnna"));
        auto rendered = TvrRenderEngine::Render(report.get(), 46374.5, VrReportTextMeasurer());
        ASSERT_GE(rendered->Count(), 1);
        const std::string name = ReportKindKey(kind) + "-page1.png";
        const QImage page = VrRenderPageImage(rendered->GetPage(0), 96.0 / 25400.0).convertToFormat(QImage::Format_RGB32);
        if (update) {
            fs::create_directories(golden);
            ASSERT_TRUE(page.save(QString::fromStdString((golden / name).string())));
            continue;
        }
        ASSERT_TRUE(fs::exists(golden / name)) << "no golden picture " << name << " (VELMORA_UPDATE_GOLDEN=1 writes it)";
        ASSERT_TRUE(page.save(QString::fromStdString((folder / name).string())));
        int code = 0;
        const std::string count = RunBarcodePeer(
            {"/bin/sh", "-c", "compare -metric AE -fuzz 2% '" + (folder / name).string() + "' '" + (golden / name).string() + "' null: 2>&1"},
            code);
        EXPECT_EQ(std::atol(count.c_str()), 0) << name << ": " << count;
    }
    fs::remove_all(folder);
}
