// The preview frame's logic: the empty state, rendering with and without a parameter
// question (one question for two refreshes, a late answer after rebinding ignored, a
// cancelled one that exports nothing), the export and print roads with their exact log
// lines, zoom steps and modes on the real preview view, and printing through the dialog.

#include "../Painting/ReportGuiSupport.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/FrameModel.h"

#include <gtest/gtest.h>

#include <QScrollArea>

#include <unistd.h>

#include <filesystem>

using namespace velReport;
namespace fs = std::filesystem;

namespace {

// Page holder kept in plain members, so the controller can be tested with no widget at all.
// Current never drops below 1, even with no pages; the empty state shows only through
// CurrentPage(), which then returns 0.
class TFramePages : public IvrPreviewPages {
public:
    // Takes ownership of the pages and keeps the reader's place as far as the new report allows:
    // on page 5, a new report of 3 pages leaves page 3 current.
    void SetPages(std::unique_ptr<TvrRenderedReport> APages) override
    {
        Owned = std::move(APages);
        // std::clamp needs its upper bound to be no less than the lower one. With null or empty
        // pages the count is 0, and the max turns the range 1..0 into 1..1.
        Current = std::clamp(Current, 1, std::max(1, PageCount()));
    }
    // Current stays as it was, so the next SetPages comes back to the same page if it still
    // exists.
    void Clear() override { Owned.reset(); }
    TvrRenderedReport* Pages() const override { return Owned.get(); }
    int PageCount() const override { return Owned ? Owned->Count() : 0; }
    int CurrentPage() const override { return PageCount() == 0 ? 0 : Current; }
    void GoToPage(int APage) override { Current = std::clamp(APage, 1, std::max(1, PageCount())); }
    float EffectiveZoom() const override { return Zoom; }
    // An explicit factor ends the page-width and whole-page modes, and is held between 10 % and
    // 800 %.
    void SetZoom(float AZoom) override
    {
        Zoom = std::clamp(AZoom, 0.1f, 8.0f);
        Mode = pzmFactor;
    }
    TvrPreviewZoomMode ZoomMode() const override { return Mode; }
    // Changes the mode alone. Nothing is fitted to a width here, so EffectiveZoom() keeps the last
    // factor, or 1 if none was set.
    void SetZoomMode(TvrPreviewZoomMode AMode) override { Mode = AMode; }

    std::unique_ptr<TvrRenderedReport> Owned;
    int Current = 1;
    float Zoom = 1;
    TvrPreviewZoomMode Mode = pzmPageWidth;
};

// Records a job instead of printing it. Only the page count and a copy of the settings are kept,
// so a test may look at them after the printed report is gone.
class TFramePrintBackend : public IvrPrintBackend {
public:
    std::string Name() const override { return "Skript"; }
    std::vector<TvrPrinterInfo> Printers() override { return {}; }
    std::string DefaultPrinter() override { return {}; }
    TvrPrinterInfo PrinterInfo(const std::string&) override { return {}; }
    void Print(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings) override
    {
        PrintedPages = AReport.Count();
        Printed = ASettings;
        ++Jobs;
    }
    int Jobs = 0;
    int PrintedPages = 0;
    TvrPrintSettings Printed;
};

// Builds a mail report whose length follows the paragraph count: the default 120 gives the three
// pages that the export test asserts, while 10 serves tests that need just one page or more. The
// caller owns the report and must keep it alive while a controller is bound to it.
std::unique_ptr<TvrReport> FrameMailReport(int AParagraphs = 120)
{
    auto report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
    std::string body;
    for (int i = 1; i <= AParagraphs; ++i)
        body += "Absatz " + std::to_string(i) + ": Die Quartalszahlen liegen bei, mit Grüßen aus Köln und der Bitte um Rückmeldung.\r\n";
    report->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>", "18.12.2026",
        "An: bert@example.org", body));
    return report;
}

// Pages stands before Controller because members are built in that order and the controller's
// constructor is given Pages; on destruction the controller goes first. The log callback holds
// this, so a fixture must stay where it was made and not be copied.
struct TFrameFixture {
    TFrameFixture()
        : Controller(Pages)
    {
        PaintTesting::EnsureReportGui();
        Controller.OnLog = [this](const std::string& AText) { Lines.push_back(AText); };
    }
    TFramePages Pages;
    TvrPreviewController Controller;
    std::vector<std::string> Lines;
};

// The process id keeps parallel runs apart. The folder is emptied first, so a file left by an
// earlier run cannot satisfy an exists check. Each test removes its own folder at the end.
fs::path FrameFolder(const std::string& AName)
{
    const fs::path folder = fs::temp_directory_path() / ("vrframe-" + std::to_string(getpid()) + "-" + AName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

} // namespace

// The expected zoom text and the PageWidth flag are the starting values of TFramePages, factor 1
// and pzmPageWidth: a refresh without a report leaves both alone and logs nothing.
TEST(PreviewFrameModel, EmptyWithoutAReport)
{
    TFrameFixture f;
    f.Controller.Refresh();
    const TvrPreviewStatus status = f.Controller.Status();
    EXPECT_EQ(status.PageInfo, "Keine Seiten");
    EXPECT_EQ(status.ZoomInfo, "100 %");
    EXPECT_FALSE(status.First || status.Prior || status.Next || status.Last || status.Print || status.Pdf);
    EXPECT_TRUE(status.PageWidth);
    EXPECT_EQ(f.Pages.PageCount(), 0);
    EXPECT_TRUE(f.Lines.empty());
}

TEST(PreviewFrameModel, RendersAtOnceWithoutAQuestion)
{
    // In both passes OnAskParameters is unset. A report with a parameter must then render with the
    // value it already has, and the continuation must have run by the time Refresh returns.
    for (bool withParameter : {false, true}) {
        TFrameFixture f;
        auto report = FrameMailReport();
        if (withParameter)
            report->Parameters.push_back({"Jahr", "Jahr", ptText, "2026", {}, false});
        f.Controller.SetReport(report.get());
        EXPECT_EQ(f.Pages.PageCount(), 0) << "binding renders nothing";
        bool then = false;
        f.Controller.Refresh([&] { then = true; });
        EXPECT_TRUE(then);
        const int pages = f.Pages.PageCount();
        ASSERT_GE(pages, 3);
        const TvrPreviewStatus status = f.Controller.Status();
        EXPECT_EQ(status.PageInfo, "Seite 1 von " + std::to_string(pages));
        // First is off because page 1 is already shown; the flags say which moves would change
        // something.
        EXPECT_FALSE(status.First);
        EXPECT_TRUE(status.Next && status.Last && status.Print && status.Pdf);
        f.Controller.LastPage();
        EXPECT_EQ(f.Controller.Status().PageInfo, "Seite " + std::to_string(pages) + " von " + std::to_string(pages));
        EXPECT_FALSE(f.Controller.Status().Next);
        f.Controller.PriorPage();
        EXPECT_EQ(f.Pages.CurrentPage(), pages - 1);
    }
}

TEST(PreviewFrameModel, OneQuestionAndLateAnswersIgnored)
{
    TFrameFixture f;
    auto report = FrameMailReport(10);
    report->Parameters.push_back({"Jahr", "Jahr", ptText, "2026", {}, false});
    // The callbacks are kept rather than called, so the test decides when an answer arrives, even
    // after the report has changed.
    std::vector<std::function<void(bool)>> answers;
    f.Controller.OnAskParameters = [&](TvrReport&, std::function<void(bool)> ADone) { answers.push_back(std::move(ADone)); };
    f.Controller.SetReport(report.get());
    int thens = 0;
    f.Controller.Refresh([&] { ++thens; });
    // Comes while the first question is open, so it must not ask again: answers still holds one
    // entry.
    f.Controller.Refresh([&] { ++thens; });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(f.Controller.Asking());
    EXPECT_EQ(f.Pages.PageCount(), 0);

    // Rebinding abandons the open question: its answer does nothing.
    auto other = FrameMailReport(10);
    other->Parameters = report->Parameters;
    f.Controller.SetReport(other.get());
    EXPECT_FALSE(f.Controller.Asking());
    // Says yes to the abandoned question. Neither of the two waiting continuations may run, so
    // thens stays 0 and the count of 1 further down belongs to the third refresh alone.
    answers.front()(true);
    EXPECT_EQ(f.Pages.PageCount(), 0);
    EXPECT_EQ(thens, 0);

    f.Controller.Refresh([&] { ++thens; });
    ASSERT_EQ(answers.size(), 2u);
    answers.back()(true);
    EXPECT_GE(f.Pages.PageCount(), 1);
    EXPECT_EQ(thens, 1);
    // An answer that came already counts once.
    answers.back()(true);
    EXPECT_EQ(thens, 1);
}

TEST(PreviewFrameModel, CancelledQuestionExportsNothing)
{
    TFrameFixture f;
    auto report = FrameMailReport(10);
    report->Parameters.push_back({"Jahr", "Jahr", ptText, "2026", {}, false});
    // Answers no before the hook returns, so the whole cancellation has happened when
    // ExportAfterRefresh comes back.
    f.Controller.OnAskParameters = [](TvrReport&, std::function<void(bool)> ADone) { ADone(false); };
    f.Controller.SetReport(report.get());
    const fs::path folder = FrameFolder("cancel");
    f.Controller.ExportAfterRefresh(efHtml, (folder / "bericht.html").string());
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"Ausgabe abgebrochen (Parameter)."}));
    EXPECT_FALSE(fs::exists(folder / "bericht.html"));
    EXPECT_EQ(f.Pages.PageCount(), 0);
    fs::remove_all(folder);
}

TEST(PreviewFrameModel, ExportLogLines)
{
    TFrameFixture f;
    auto report = FrameMailReport();
    f.Controller.SetReport(report.get());
    const fs::path folder = FrameFolder("export");
    // No refresh came before this: ExportTo renders the bound report itself, which is why the page
    // count is read only afterwards. Images go one file to a page, with the number put before the
    // extension, so seiten.jpg becomes seiten-1.jpg to seiten-3.jpg.
    f.Controller.ExportTo(efJpeg, (folder / "seiten.jpg").string());
    const int pages = f.Pages.PageCount();
    ASSERT_EQ(pages, 3) << "the mail template of 120 paragraphs";
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_EQ(f.Lines[0], "Bild (JPEG): 3 Bild(er) geschrieben, erstes: " + (folder / "seiten-1.jpg").string());
    EXPECT_TRUE(fs::exists(folder / "seiten-3.jpg"));
    const std::vector<std::pair<TvrExportFormat, std::string>> formats = {
        {efHtml, "bericht.html"}, {efRtf, "bericht.rtf"}, {efCsv, "bericht.csv"}, {efXlsx, "bericht.xlsx"}};
    for (const auto& [format, name] : formats) {
        f.Lines.clear();
        const std::string file = (folder / name).string();
        f.Controller.ExportTo(format, file);
        EXPECT_EQ(f.Lines, (std::vector<std::string> {VrExportFormatCaption(format) + " exportiert (3 Seiten): " + file}));
        EXPECT_TRUE(fs::exists(file)) << name;
    }
    f.Lines.clear();
    f.Controller.ExportShownPdf((folder / "bericht.pdf").string());
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"PDF exportiert (3 Seiten): " + (folder / "bericht.pdf").string()}));
    f.Lines.clear();
    // The folder "fehlt" is never created, so the file cannot be opened. The failure has to arrive
    // as a log line and not as an exception.
    f.Controller.ExportShownPdf((folder / "fehlt" / "bericht.pdf").string());
    ASSERT_EQ(f.Lines.size(), 1u);
    // rfind with position 0 matches only at the start of the line, so this checks the prefix and
    // leaves the wording of the reason open.
    EXPECT_EQ(f.Lines[0].rfind("PDF-Export fehlgeschlagen: ", 0), 0u) << f.Lines[0];
    f.Lines.clear();
    f.Controller.ExportAfterRefresh(efCsv, (folder / "fehlt" / "bericht.csv").string());
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_EQ(f.Lines[0].rfind("Export fehlgeschlagen: ", 0), 0u) << f.Lines[0];

    TFrameFixture none;
    // Having no pages is treated differently from a failed write: ExportTo throws EvrError.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        none.Controller.ExportTo(efHtml, (folder / "leer.html").string());
        ADD_FAILURE() << "exported without a report";
    } catch (const EvrError& error) {
        EXPECT_STREQ(error.what(), "Keine Seiten zum Exportieren.");
    }
    fs::remove_all(folder);
}

TEST(PreviewFrameModel, ZoomStepsOnThePreviewView)
{
    PaintTesting::EnsureReportGui();
    QScrollArea box;
    box.resize(800, 600);
    // Allocated with new because setWidget hands the view to the scroll area, which deletes it.
    // box is declared first and so destroyed last, after the controller and the pages object that
    // refer to the view.
    auto* view = new TvrPreviewView;
    box.setWidget(view);
    TvrPreviewViewPages pages(*view);
    TvrPreviewController controller(pages);
    auto report = FrameMailReport(10);
    controller.SetReport(report.get());
    controller.RenderNow();
    // Starts from 100 % so that one step has an exact result: 100 × 1.25 is 125, and further down
    // 100 / 1.25 is 80.
    controller.ZoomOriginal();
    controller.ZoomIn();
    EXPECT_EQ(controller.Status().ZoomInfo, "125 %");
    EXPECT_FALSE(controller.Status().PageWidth || controller.Status().WholePage);
    controller.ZoomOriginal();
    controller.ZoomOut();
    EXPECT_EQ(controller.Status().ZoomInfo, "80 %");
    // Thirty steps are more than enough to reach the limit. At a factor of 1.25, going from 80 %
    // to 10 % takes ten, and from 10 % to 800 % twenty; the remaining steps must stay at the
    // limit.
    for (int i = 0; i < 30; ++i)
        controller.ZoomOut();
    EXPECT_EQ(controller.Status().ZoomInfo, "10 %");
    for (int i = 0; i < 30; ++i)
        controller.ZoomIn();
    EXPECT_EQ(controller.Status().ZoomInfo, "800 %");
    controller.SetZoomMode(pzmWholePage);
    EXPECT_TRUE(controller.Status().WholePage);
    EXPECT_FALSE(controller.Status().PageWidth);
}

TEST(PreviewFrameModel, PrintingThroughTheDialog)
{
    // The print backend is shared by the whole process, so the one in force is kept here and put
    // back at the end for the tests that follow.
    const auto previous = VrPrintBackend();
    auto backend = std::make_shared<TFramePrintBackend>();
    VrSetPrintBackend(backend);
    TFrameFixture f;
    auto report = FrameMailReport(10);
    f.Controller.SetReport(report.get());
    int dialogs = 0;
    // Holds the dialog's callback, so the answer comes after PrintWithDialog has returned, as it
    // would from a dialog that does not block.
    TvrPrintDialogDone answer;
    f.Controller.OpenPrintDialog = [&](const TvrPrintSettings&, int APages, TvrPrintDialogDone ADone) {
        ++dialogs;
        EXPECT_EQ(APages, f.Pages.PageCount());
        answer = std::move(ADone);
    };
    // An empty preview renders first, then opens the dialog.
    f.Controller.PrintWithDialog();
    ASSERT_EQ(dialogs, 1);
    EXPECT_GE(f.Pages.PageCount(), 1);
    TvrPrintSettings chosen;
    chosen.Copies = 2;
    // This answer both prints and stores the settings: one job reaches the backend, the report
    // takes over the 2 copies, and storing is logged before printing.
    answer(true, chosen, true);
    EXPECT_EQ(backend->Jobs, 1);
    EXPECT_EQ(report->PrintCopies, 2);
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"Druckvorgaben im Bericht gespeichert.", "Gedruckt auf Standarddrucker."}));

    f.Lines.clear();
    chosen.PrinterName = "Buero";
    f.Controller.PrintWith(chosen);
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"Gedruckt auf Buero."}));
    // With no backend set, PrintWith must report the failure in the log and not throw.
    VrSetPrintBackend(nullptr);
    f.Lines.clear();
    f.Controller.PrintWith(chosen);
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"Drucken fehlgeschlagen: Drucken wird auf dieser Plattform nicht unterstützt."}));

    // Without a report nothing renders and no dialog opens.
    TFrameFixture empty;
    int emptyDialogs = 0;
    empty.Controller.OpenPrintDialog = [&](const TvrPrintSettings&, int, TvrPrintDialogDone) { ++emptyDialogs; };
    empty.Controller.PrintWithDialog();
    EXPECT_EQ(emptyDialogs, 0);
    VrSetPrintBackend(previous);
}

TEST(PreviewFrameModel, PrintJobRunsThroughTheRunnerOnACopy)
{
    const auto previous = VrPrintBackend();
    auto backend = std::make_shared<TFramePrintBackend>();
    VrSetPrintBackend(backend);
    TFrameFixture f;
    auto report = FrameMailReport(10);
    f.Controller.SetReport(report.get());
    f.Controller.RenderNow();
    const int pages = f.Pages.PageCount();
    // The two halves of the job are held back, so the test can look at the state before the work,
    // between the two and after done.
    std::function<void()> work, done;
    f.Controller.PrintRunner = [&](std::function<void()> AWork, std::function<void()> ADone) {
        work = std::move(AWork);
        done = std::move(ADone);
    };
    // With a runner set, PrintWith only hands the job over: nothing has been printed or logged
    // when it returns.
    f.Controller.PrintWith({});
    EXPECT_EQ(backend->Jobs, 0);
    EXPECT_TRUE(f.Lines.empty());
    // The shown pages go before the job runs: it prints its own copy.
    f.Controller.SetReport(nullptr);
    // Rendering with no report bound empties the preview, so the page count the backend records
    // later can only come from the job's own copy.
    f.Controller.RenderNow();
    EXPECT_EQ(f.Pages.PageCount(), 0);
    work();
    EXPECT_EQ(backend->Jobs, 1);
    EXPECT_EQ(backend->PrintedPages, pages);
    // The work itself logs nothing; the result line is written by done, so a runner has to call
    // both, in this order.
    EXPECT_TRUE(f.Lines.empty());
    done();
    EXPECT_EQ(f.Lines, (std::vector<std::string> {"Gedruckt auf Standarddrucker."}));
    VrSetPrintBackend(previous);
}

TEST(PreviewFrameModel, PdfAExportLogsItsFindingsAsNotes)
{
    TFrameFixture f;
    auto report = FrameMailReport(10);
    f.Controller.SetReport(report.get());
    const fs::path folder = FrameFolder("pdfa");
    const std::string file = (folder / "bericht.pdf").string();
    f.Controller.ExportPdf(file, VrPdfAExportOptions());
    // The same pages exported directly give the findings the frame reports.
    std::vector<std::string> notes;
    // Uses the pages the controller still holds and the same options, so both exports start from
    // the same input and their findings can be compared one by one.
    VrExportPdfFile(*f.Pages.Pages(), (folder / "direkt.pdf").string(), VrPdfAExportOptions(), &notes);
    // The converter leaves the mail template without findings now; any would follow the
    // export's line, one note each, as the direct export gives them.
    ASSERT_EQ(f.Lines.size(), 1 + notes.size());
    EXPECT_EQ(f.Lines[0], "PDF/A-3 exportiert (" + std::to_string(f.Pages.PageCount()) + " Seiten): " + file);
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(f.Lines[i + 1], "  Hinweis: " + notes[i]);
        EXPECT_EQ(notes[i].rfind("PDF/A ", 0), 0u) << notes[i];
    }
    fs::remove_all(folder);
}
