// A print template of the program on the whole road: the standard mail report rendered by
// the engine with the shared text measurer, its long body grown onto three pages, shown in
// the preview view, written as PDF (read back by pdftotext) and as PNG pages.

#include "../Barcodes/BarcodePeerSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velReport/Preview/View.h"
#include "velReport/Rendering/PdfOutput.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

using namespace velReport;
using namespace velReport::PaintTesting;
using namespace velReport::BarcodeTesting;
using namespace Velmora::Application;
namespace fs = std::filesystem;

namespace {

std::string LongPrintBody()
{
    std::string body;
    for (int i = 1; i <= 160; ++i)
        body += "Absatz " + std::to_string(i) + ": Die Quartalszahlen liegen bei, mit Grüßen aus Köln und der Bitte um Rückmeldung.\r\n";
    return body;
}

} // namespace

TEST(PrintTemplatePreview, MailTemplateRendersWithTheMeasurerIntoViewPdfAndPng)
{
    EnsureReportGui();
    std::unique_ptr<TvrReport> report = CreateStandardReport(TBrimvaleReportKind::prkMail);
    report->RegisterDataSource(CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>", "18.12.2026", "An: bert@example.org",
        LongPrintBody()));
    auto rendered = TvrRenderEngine::Render(report.get(), 46374.5, VrReportTextMeasurer());
    ASSERT_NE(rendered, nullptr);
    // Without a measurer the body keeps its design height; measured, it runs over pages.
    auto unmeasured = TvrRenderEngine::Render(report.get(), 46374.5);
    EXPECT_GE(rendered->Count(), 3);
    EXPECT_GT(rendered->Count(), unmeasured->Count());
    const std::string dump = rendered->Dump();
    EXPECT_NE(dump.find("Absatz 160"), std::string::npos);
    EXPECT_NE(dump.find("Seite 1 von " + std::to_string(rendered->Count())), std::string::npos);

    const int pages = rendered->Count();
    QScrollArea box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(800, 600);
    auto* view = new TvrPreviewView;
    box.setWidget(view);
    box.show();
    view->SetPages(rendered.get(), false);
    EXPECT_EQ(view->PageCount(), pages);
    view->GoToPage(pages);
    EXPECT_EQ(view->CurrentPage(), pages);
    box.grab();
    const auto cached = view->CachedPages();
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(cached.back(), pages - 1);

    const fs::path folder = fs::temp_directory_path() / ("vrprinttemplate-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string pdf = (folder / "mail.pdf").string();
    VrWritePdfFile(*rendered, pdf);
    for (int i = 0; i < pages; ++i) {
        const QImage image = VrRenderPageBitmap(rendered->GetPage(i), 96);
        EXPECT_EQ(image.width(), 794);
        ASSERT_TRUE(image.save(QString::fromStdString((folder / ("seite" + std::to_string(i + 1) + ".png")).string())));
    }
    if (BarcodePeerExists("pdftotext")) {
        int code = 0;
        const std::string text = RunBarcodePeer({"pdftotext", pdf, "-"}, code);
        EXPECT_EQ(code, 0);
        for (const char* part : {"Quartalszahlen", "Absatz 1:", "Absatz 160", "Grüßen aus Köln"})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        const std::string info = RunBarcodePeer({"pdfinfo", pdf}, code);
        EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    }
    view->SetPages(nullptr, false);
    fs::remove_all(folder);
}

// The addresses of a printed mail read back whole from its PDF, also where the text was set
// with ligatures (the "fi" of "firma", the "ffl" of "stoffladen").
TEST(PrintTemplatePreview, PrintedMailGivesItsAddressesBack)
{
    if (!BarcodePeerExists("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed (scripts/packages/report.txt)";
    EnsureReportGui();
    std::unique_ptr<TvrReport> report = CreateStandardReport(TBrimvaleReportKind::prkMail);
    report->RegisterDataSource(CreateReportData("Auflage der Pflanzenliste", "Lena Wolf <lena@firma.example>", "18.12.2026",
        "An: office@pflanzenhof.example", "Bitte die Auflistung an info@stoffladen.example schicken, die Griffe sind offiziell.\r\n"));
    auto rendered = TvrRenderEngine::Render(report.get(), 46374.5, VrReportTextMeasurer());
    ASSERT_NE(rendered, nullptr);
    const fs::path folder = fs::temp_directory_path() / ("vrprintaddresses-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string pdf = (folder / "mail.pdf").string();
    VrWritePdfFile(*rendered, pdf);
    int code = 0;
    const std::string text = RunBarcodePeer({"pdftotext", pdf, "-"}, code);
    EXPECT_EQ(code, 0);
    for (const char* part : {"lena@firma.example", "office@pflanzenhof.example", "info@stoffladen.example", "Auflage der Pflanzenliste", "offiziell"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    fs::remove_all(folder);
}

// The standard footer, written in German in the template, counts the pages in the
// interface language where the program's texts have the page count's words; a footer the
// user wrote otherwise stays as written, and without the program's texts it is German.
TEST(PrintTemplatePreview, TheStandardFooterCountsPagesInTheInterfaceLanguage)
{
    EnsureReportGui();
    struct TLookupReset {
        ~TLookupReset() { VrSetReportTextLookup(nullptr); }
    } reset;
    const struct {
        const char* PageOf; // null: no lookup
        const char* Footer;
        const char* Printed;
    } cases[] = {
        {"Page %d of %d", "Seite [Page] von [TotalPages]", "Page 1 of 1"},
        {"Страница %d од %d", "Seite [Page] von [TotalPages]", "Страница 1 од 1"},
        {nullptr, "Seite [Page] von [TotalPages]", "Seite 1 von 1"},
        {"Page %d of %d", "Blatt [Page]/[TotalPages]", "Blatt 1/1"},
        // A text whose numbers do not fit leaves the German footer.
        {"Page %s", "Seite [Page] von [TotalPages]", "Seite 1 von 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Footer);
        const std::string pageOf = c.PageOf == nullptr ? std::string() : c.PageOf;
        if (c.PageOf == nullptr)
            VrSetReportTextLookup(nullptr);
        else
            VrSetReportTextLookup([pageOf](std::string_view AKey, std::string_view AFallback) {
                return AKey == "report.preview.pageOf" ? pageOf : std::string(AFallback);
            });
        std::unique_ptr<TvrReport> report = CreateStandardReport(TBrimvaleReportKind::prkMail);
        TvrTextObject* footer = nullptr;
        for (int b = 0; b < report->GetPage(0)->Count(); ++b)
            for (int o = 0; o < report->GetPage(0)->GetBand(b)->Count(); ++o)
                if (TvrObject* object = report->GetPage(0)->GetBand(b)->GetObject(o); object->Name() == "seitenzahl")
                    footer = dynamic_cast<TvrTextObject*>(object);
        ASSERT_NE(footer, nullptr);
        footer->SetText(c.Footer);
        report->RegisterDataSource(CreateReportData("Kurz", "Anna Arm <anna@example.org>", "18.12.2026", "", "Ein Satz.\r\n"));
        auto rendered = TvrRenderEngine::Render(report.get(), 46374.5, VrReportTextMeasurer());
        ASSERT_NE(rendered, nullptr);
        ASSERT_EQ(rendered->Count(), 1);
        const std::string dump = rendered->Dump();
        EXPECT_NE(dump.find(c.Printed), std::string::npos) << dump;
    }
}
