// The preview frame as a window hosts it: its tool bar's German hints and first state, and
// the whole road over a built-in print template: Refresh, zoom, an export of each format
// through the save chooser, and a print through the dialog to a cups-pdf queue of a print
// server of the test's own, whose PDF holds every page.

#include "../Painting/ReportGuiSupport.h"
#include "../Printing/PrintPeerSupport.h"
#include "../../include/QtTestWait.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/PrintDialog.h"
#include "velReport/Printing/Cups.h"

#include "velToolBar/ToolButton.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <future>
#include <pwd.h>
#include "TestDeadline.h"

using namespace velReport;
namespace fs = std::filesystem;

namespace {

// Works a TvrPreviewFrame as a user would, through its named buttons, its export menu and the
// print dialog, and checks captions, log lines and the files left on disk. The long case builds on
// itself: the report has to be set and refreshed before paging, export and print have pages to
// work on. Exports and the print job report through the controller's OnLog into one list, which is
// cleared before each of these two stages. The last case leaves the dialog out and hands
// PrintRunner a job directly to watch the count of running jobs.
std::unique_ptr<TvrReport> FrameTemplateReport()
{
    auto report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
    std::string body;
    // 120 paragraphs of this length fill three pages. The long case relies on that count in its
    // captions, in image names such as "-3.png", in its log lines and in the page count of the
    // printed PDF, so another number or text length moves all of these.
    for (int i = 1; i <= 120; ++i)
        body += "Absatz " + std::to_string(i) + ": Die Quartalszahlen liegen bei, mit Grüßen aus Köln und der Bitte um Rückmeldung.\r\n";
    report->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>", "18.12.2026",
        "An: bert@example.org", body));
    return report;
}

// The frame opens the dialog itself and hands out no pointer, so it is looked up among the
// application's top-level windows. The visibility test passes over one that is closed but not yet
// deleted; null means none is open.
TvrPrintDialog* FrameOpenPrintDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<TvrPrintDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

TEST(PreviewFrame, ToolBarHintsAndFirstState)
{
    // Comes before the first widget, because Qt cannot construct a QWidget without an application
    // object.
    PaintTesting::EnsureReportGui();
    TvrPreviewFrame frame;
    frame.resize(900, 600);
    const std::vector<std::pair<const char*, std::string>> hints = {{"btnRefresh", "Aktualisieren"}, {"btnFirst", "Erste Seite"},
        {"btnPrior", "Vorherige Seite"}, {"btnPageInfo", "Aktuelle Seite"}, {"btnNext", "Nächste Seite"}, {"btnLast", "Letzte Seite"},
        {"btnZoomOut", "Verkleinern"}, {"btnZoomInfo", "Originalgröße"}, {"btnZoomIn", "Vergrößern"}, {"btnPageWidth", "Seitenbreite"},
        {"btnWholePage", "Ganze Seite"}, {"btnPrint", "Drucken …"}, {"btnPdf", "Als PDF exportieren …"},
        {"btnExport", "In weitere Formate exportieren"}};
    for (const auto& [name, hint] : hints) {
        velToolBar::TvelToolButton* button = frame.Button(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->toolTip().toStdString(), hint) << name;
    }
    EXPECT_EQ(frame.Button("btnExport")->Caption(), "Export");
    EXPECT_EQ(frame.Button("btnPdf")->Caption(), "PDF");
    EXPECT_EQ(frame.Button("btnPageInfo")->Caption(), "Keine Seiten");
    EXPECT_EQ(frame.Button("btnZoomInfo")->Caption(), "100 %");
    // With no pages, paging, printing and the PDF button are off, while the export menu can still
    // be opened.
    for (const char* name : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnPrint", "btnPdf"})
        EXPECT_FALSE(frame.Button(name)->isEnabled()) << name;
    EXPECT_TRUE(frame.Button("btnExport")->isEnabled());
    EXPECT_TRUE(frame.Button("btnPageWidth")->Down());
    std::vector<std::string> items;
    for (QAction* action : frame.ExportMenu().actions())
        items.push_back(action->text().toStdString());
    // The order counts beyond this case: the long case triggers the actions in turn and reads its
    // results by position, CSV at index 3 and JPEG at index 6.
    EXPECT_EQ(items, (std::vector<std::string> {"PDF …", "HTML (Webseite) …", "RTF (Word) …", "CSV (Daten) …", "Excel (xlsx) …",
                         "Bild (PNG) …", "Bild (JPEG) …"}));
    // The pattern after the bar is dropped, and parentheses that belong to the description, as in
    // "CSV (Daten)", come through untouched.
    EXPECT_EQ(VrQtFileFilter("PDF-Dokumente (*.pdf)|*.pdf").toStdString(), "PDF-Dokumente (*.pdf)");
    EXPECT_EQ(VrQtFileFilter("CSV (Daten) (*.csv)|*.csv").toStdString(), "CSV (Daten) (*.csv)");
}

TEST(PreviewFrame, TestWindowRefreshZoomExportAndPrintToCupsPdf)
{
    PaintTesting::EnsureReportGui();
    PrintTesting::TPrintTestServer server("frame");
    ASSERT_TRUE(server.Running());
    int code = 0;
    // After -p, the -E switch enables the new queue and lets it accept jobs; without it a job
    // would stay waiting.
    server.Run({"lpadmin", "-p", "pdf", "-E", "-v", "cups-pdf:/", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}, code);
    ASSERT_EQ(code, 0);
    // Makes the queue the server's default, which is why the dialog later opens with "pdf" chosen.
    server.Run({"lpadmin", "-d", "pdf"}, code);
    // The back-end is shared by the whole process, so the earlier one is kept here and put back at
    // the end.
    const auto previous = VrPrintBackend();
    VrSetPrintBackend(std::make_shared<TvrCupsPrintBackend>());

    QWidget window;
    window.resize(1000, 700);
    auto* frame = new TvrPreviewFrame(&window);
    frame->resize(1000, 700);
    window.show();
    auto report = FrameTemplateReport();
    // The process id makes the title unique to this run. Export names are built from it, and the
    // PDF from cups-pdf is recognised by it among other files.
    report->SetTitle("vrframe-" + std::to_string(getpid()));
    std::vector<std::string> lines;
    frame->Controller().OnLog = [&](const std::string& AText) { lines.push_back(AText); };
    frame->SetReport(report.get());
    // Setting a report does not lay it out; pages appear with Refresh.
    EXPECT_EQ(frame->View().PageCount(), 0);

    frame->Button("btnRefresh")->Click();
    const int pages = frame->View().PageCount();
    ASSERT_EQ(pages, 3);
    EXPECT_EQ(frame->Button("btnPageInfo")->Caption(), "Seite 1 von 3");
    EXPECT_TRUE(frame->Button("btnNext")->isEnabled());
    frame->Button("btnLast")->Click();
    EXPECT_EQ(frame->Button("btnPageInfo")->Caption(), "Seite 3 von 3");
    // Going to the original size first gives the zoom step a known start, 100 % to 125 %. From the
    // page width mode the result would hang on the window's width.
    frame->Button("btnZoomInfo")->Click();
    frame->Button("btnZoomIn")->Click();
    EXPECT_EQ(frame->Button("btnZoomInfo")->Caption(), "125 %");
    EXPECT_FALSE(frame->Button("btnPageWidth")->Down());
    frame->Button("btnPageWidth")->Click();
    EXPECT_TRUE(frame->Button("btnPageWidth")->Down());

    // The page area takes the Page and arrow keys.
    frame->Button("btnFirst")->Click();
    QScrollBar* bar = frame->PageBox().verticalScrollBar();
    const int top = bar->value();
    // sendEvent delivers at once, so the scroll bar can be read straight after each key.
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down}) {
        const int before = bar->value();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->PageBox().viewport(), &press);
        EXPECT_GT(bar->value(), before) << key;
    }
    QKeyEvent home(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->PageBox().viewport(), &home);
    EXPECT_LT(bar->value(), top + bar->pageStep() + bar->singleStep() + 1);

    // Every format through the menu and the save chooser.
    const fs::path folder = fs::temp_directory_path() / ("vrframewin-" + std::to_string(getpid()));
    // Leftovers under the same process id would satisfy the existence checks below without any
    // export.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> filters;
    // Takes the place of the save dialog: it notes the filter, checks the proposed name and
    // answers with a path in the test's folder.
    frame->SetSaveFileChooser([&](const std::string& AFilter, const std::string& AExtension, const std::string& AProposal) {
        filters.push_back(AFilter);
        EXPECT_EQ(AProposal, report->Title() + "." + AExtension);
        return (folder / AProposal).string();
    });
    lines.clear();
    for (QAction* action : frame->ExportMenu().actions())
        action->trigger();
    EXPECT_EQ(filters[3], "CSV (Daten) (*.csv)|*.csv");
    for (const char* extension : {".pdf", ".html", ".rtf", ".csv", ".xlsx"})
        EXPECT_TRUE(fs::exists(folder / (report->Title() + extension))) << extension;
    // Image formats write one file per page with the page number in the name, so "-3.png" proves
    // that the last page was written too.
    EXPECT_TRUE(fs::exists(folder / (report->Title() + "-3.png")));
    EXPECT_TRUE(fs::exists(folder / (report->Title() + "-1.jpg")));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "PDF exportiert (3 Seiten): " + (folder / (report->Title() + ".pdf")).string());
    EXPECT_EQ(lines[6], "Bild (JPEG): 3 Bild(er) geschrieben, erstes: " + (folder / (report->Title() + "-1.jpg")).string());

    // Print through the dialog to the cups-pdf queue, the server's default.
    lines.clear();
    frame->Button("btnPrint")->Click();
    // A QPointer turns null when its object is deleted, which the check after the click on OK
    // needs.
    QPointer<TvrPrintDialog> dialog = FrameOpenPrintDialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->Settings().PrinterName, "pdf");
    dialog->findChild<QAbstractButton*>(QStringLiteral("btnOk"))->click();
    // A deferred delete would otherwise wait for an event loop; sent here, it removes the dialog
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    // The job runs on a thread of its own; its line comes through the event loop.
    if (lines.empty()) {
        QEventLoop wait;
        // Swapped in so that the line also ends the loop. None can slip by before exec, as lines
        // arrive through the event loop.
        frame->Controller().OnLog = [&](const std::string& AText) {
            lines.push_back(AText);
            wait.quit();
        };
        // Only a bound for a job that never reports; the loop ends with the line.
        QTimer::singleShot(120000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    EXPECT_EQ(lines, (std::vector<std::string> {"Gedruckt auf pdf."}));

    // cups-pdf writes the job into the home folder of its user once the job is done.
    const fs::path out = fs::path(getpwuid(getuid())->pw_dir) / "PDF";
    fs::path written;
    Velmora::TestWait::WaitUntil("cups-pdf's file of the job", [&] {
        int jobs = 0;
        // Empty output means no job is pending. Only then is the folder searched, so a
        // half-written PDF is not picked up.
        const std::string state = server.Run({"lpstat", "-W", "not-completed", "-o", "pdf"}, jobs);
        if (state.empty() && fs::exists(out))
            for (const auto& entry : fs::directory_iterator(out))
                if (entry.path().filename().string().rfind(report->Title(), 0) == 0)
                    written = entry.path();
        return !written.empty();
    }, [] {
        // 10'000'000 nanoseconds are 10 ms.
        const timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    });
    ASSERT_FALSE(written.empty()) << "no file of cups-pdf in " << out;
    int info = 0;
    const std::string pdfinfo = BarcodeTesting::RunBarcodePeer({"pdfinfo", written.string()}, info);
    const size_t at = pdfinfo.find("Pages:");
    ASSERT_NE(at, std::string::npos) << pdfinfo;
    // "Pages:" has six characters, so the rest starts with padding, which stoi skips, and it stops
    // at the line's end: "Pages:   3" gives 3.
    EXPECT_EQ(std::stoi(pdfinfo.substr(at + 6)), 3) << pdfinfo;
    // Lies in the user's home, outside the temporary folder, and needs its own removal.
    fs::remove(written);
    fs::remove_all(folder);
    VrSetPrintBackend(previous);
}

// A print job of the frame runs on a thread of its own and counts as running until that
// thread has finished, so that the program's shutdown waits for it.
TEST(PreviewFrame, APrintJobCountsAsRunningUntilItsThreadHasFinished)
{
    PaintTesting::EnsureReportGui();
    TvrPreviewFrame frame;
    ASSERT_TRUE(frame.Controller().PrintRunner);
    // The count covers the whole process, so the checks are relative to its value at the start.
    const int before = VrRunningPrintJobs();
    std::promise<void> release;
    // A shared_future can be copied, and so can the lambda holding it; a plain future would make
    // the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    bool done = false;
    // The job blocks until the promise is set, which holds the running state still for the checks
    // in between.
    frame.Controller().PrintRunner([released] { released.wait(); }, [&done] { done = true; });
    EXPECT_EQ(VrRunningPrintJobs(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_EQ(VrRunningPrintJobs(), before + 1);
    release.set_value();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the print thread's end", [&] { return done; }));
    // Once the completion callback has run, the job must already be off the count.
    EXPECT_EQ(VrRunningPrintJobs(), before);
}
