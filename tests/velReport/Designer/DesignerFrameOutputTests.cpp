// The designer frame's output: the preview panel shown and rendered, printing after a fresh
// render (and after the parameter question), the PDF commands read back with pdfinfo, the
// export menu, their failures; and a test host going the whole road from "Neu" to a PDF.

#include "DesignerFrameTestSupport.h"

#include "../Barcodes/BarcodePeerSupport.h"

#include "velReport/Objects/Model.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/PrintDialogModel.h"

#include "velDockManager/Panel.h"

#include <QAction>
#include <QMenu>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

using namespace velReport;
using namespace velReport::FrameTesting;
using velReport::BarcodeTesting::ReadWholeFile;
using velReport::BarcodeTesting::RunBarcodePeer;

namespace {

class DesignerFrameOutput : public DesignerFrameTest {
protected:
    // Cuts the value out of pdfinfo's output: the 6 is the length of "Title:", and the padding
    // after it is stripped, so "Title:      Archiv" gives "Archiv". A document without the line
    // gives "<no title>", which stays distinct from an empty title.
    std::string PdfTitle(const std::string& AFileName)
    {
        int code = 0;
        const std::string info = RunBarcodePeer({"pdfinfo", AFileName}, code);
        EXPECT_EQ(code, 0) << info;
        const size_t at = info.find("Title:");
        if (at == std::string::npos)
            return "<no title>";
        const size_t end = info.find('\n', at);
        std::string title = info.substr(at + 6, end - at - 6);
        // With nothing but spaces, find_first_not_of returns npos and erase clears the whole
        // string, so a blank title comes back empty.
        title.erase(0, title.find_first_not_of(' '));
        return title;
    }
    // A path whose folder is a file: every write to it fails.
    std::string BlockedPath()
    {
        // A regular file in the place of a folder blocks the write whatever rights the user
        // running the test has.
        std::ofstream(Path("datei")) << "x";
        return Path("datei") + "/ausgabe.pdf";
    }
};

} // namespace

TEST_F(DesignerFrameOutput, PrintingRendersWithThePreviewClosedAndOpensTheDialogAfterwards)
{
    Start();
    velDockManager::TvelDockManager* dock = Frame->DockManager();
    ASSERT_TRUE(dock->ClosePanel("preview"));
    TvrPreviewController& controller = Frame->PreviewFrame()->Controller();
    // No page count can be -1, so this value means that the dialog was not opened.
    int dialogPages = -1;
    // Takes the place of the real dialog: it notes the page count and drops the settings and the
    // callback, so nothing is printed. It refers to a local of this test, so nothing may print
    // through this frame once the test body has returned.
    controller.OpenPrintDialog = [&dialogPages](const TvrPrintSettings&, int APageCount, TvrPrintDialogDone) { dialogPages = APageCount; };
    Frame->Print();
    EXPECT_EQ(dialogPages, 1);
    EXPECT_FALSE(dock->IsPanelVisible("preview")) << "rendered without showing the panel";

    // With parameters the dialog waits for the answer.
    dialogPages = -1;
    Frame->Report()->Parameters.push_back({"Jahr", "Jahr", ptText, "2026", {}, false});
    std::function<void(bool)> answer;
    // Keeps the callback instead of calling it, which holds printing at the question. That allows
    // the check that no dialog opens before answer(true).
    controller.OnAskParameters = [&answer](TvrReport&, std::function<void(bool)> ADone) { answer = std::move(ADone); };
    Frame->Print();
    // An empty std::function tests false, so this also proves that the question was asked, and it
    // guards the call below.
    ASSERT_TRUE(answer);
    EXPECT_EQ(dialogPages, -1);
    answer(true);
    EXPECT_EQ(dialogPages, 1);
}

TEST_F(DesignerFrameOutput, PdfExportsProposeTheTitleAndCarryIt)
{
    Start();
    // The proposed name is the title followed by ".pdf", so an empty title leaves the bare
    // extension.
    Frame->Report()->SetTitle("");
    Frame->ExportPdfCommand();  // cancelled: nothing written
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Kind, dfkPdf);
    EXPECT_EQ(Requests[0].ProposedName, ".pdf");
    // The whole temporary folder is checked, so this also holds that starting the designer writes
    // no profile files.
    EXPECT_TRUE(std::filesystem::is_empty(Folder.path().toStdString()));

    Frame->Report()->SetTitle("Quartalsbericht");
    // Options without a title fall back to the report's title; a title in the options wins over
    // it, as the second export shows.
    Frame->ExportPdf(Path("leer.pdf"), TvrPdfExportOptions{});
    EXPECT_EQ(PdfTitle(Path("leer.pdf")), "Quartalsbericht");
    TvrPdfExportOptions options;
    options.Title = "Eigener Titel";
    Frame->ExportPdf(Path("eigen.pdf"), options);
    EXPECT_EQ(PdfTitle(Path("eigen.pdf")), "Eigener Titel");

    Answers.push_back(Path("menu.pdf"));
    Frame->ExportPdfCommand();
    EXPECT_EQ(Requests.back().ProposedName, "Quartalsbericht.pdf");
    EXPECT_GT(std::filesystem::file_size(Path("menu.pdf")), 0u);
}

TEST_F(DesignerFrameOutput, ThePdfACommandWritesAnArchiveWithTheReportsTitle)
{
    Start();
    Frame->Report()->SetTitle("Archiv");
    Answers.push_back(Path("archiv.pdf"));
    Frame->ExportPdfACommand();
    // The raw bytes are searched, so the marker is found only while the metadata stream is stored
    // uncompressed.
    const std::string bytes = ReadWholeFile(Path("archiv.pdf"));
    EXPECT_NE(bytes.find("pdfaid:part"), std::string::npos) << "PDF/A identification in the metadata";
    EXPECT_EQ(PdfTitle(Path("archiv.pdf")), "Archiv");
}

// The invoice command from the File menu: the open dialog for the invoice, then the PDF
// dialog, and a PDF/A-3 hybrid invoice that our validator, qpdf and pdfdetach accept and
// from which velinvoice reads the invoice back. A CII file travels byte for byte as an
// associated file, a UBL invoice is converted with its note, other XML is refused.
TEST_F(DesignerFrameOutput, TheZugferdCommandWritesAHybridInvoiceOfTheChosenXml)
{
    Start();
    Frame->Report()->SetTitle("Rechnung 2026-17");
    const std::string fixtures = VELMORA_INVOICE_FIXTURES_DIR;
    const std::string bin = VELMORA_BIN_DIR;
    // Well-formed XML with a foreign root element: it gets past the parser and has to be refused
    // for what it is, not for its syntax.
    std::ofstream(Path("kein-beleg.xml")) << "<?xml version=\"1.0\"?><Bestellung xmlns=\"urn:example:order\"><Nr>7</Nr></Bestellung>";
    struct TCase {
        const char* Name;
        std::string Invoice;
        const char* Attachment; // null: refused
        bool Converted;
        const char* Failure;
    };
    // The order matters. The log keeps growing over the rows, and the conversion note is looked up
    // in all of it, so rows that expect no note must stand before the UBL row. The refused rows
    // can follow, because they leave the loop body before that check.
    const TCase cases[] = {
        {"cii", fixtures + "/cii/en16931.xml", "factur-x.xml", false, nullptr},
        {"xrechnung", fixtures + "/cii/xrechnung.xml", "xrechnung.xml", false, nullptr},
        {"ubl", fixtures + "/ubl/invoice.xml", "xrechnung.xml", true, nullptr},
        {"fremd", Path("kein-beleg.xml"), nullptr, false,
            "ZUGFeRD-Export fehlgeschlagen: Die eingebettete Datei ist keine bekannte E-Rechnung."},
        {"fehlt", Path("fehlt.xml"), nullptr, false, "ZUGFeRD-Export fehlgeschlagen: Datei nicht lesbar: "},
    };
    QAction* command = Frame->Action("miExportZugferd");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text().toStdString(), "Als ZUGFeRD-Rechnung exportieren …");
    EXPECT_TRUE(command->isEnabled());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = Path(std::string(c.Name) + ".pdf");
        // Requests is not emptied by the fixture, so without this the count below would include
        // the earlier rows.
        Requests.clear();
        // Used up in this order: the first answer goes to the open dialog, the second to the PDF
        // dialog.
        Answers = {c.Invoice, pdf};
        command->trigger();
        // Two dialogs are expected for refused invoices too: the chosen file is judged after the
        // PDF's name has been given, not between the dialogs.
        ASSERT_EQ(Requests.size(), 2u);
        EXPECT_EQ(Requests[0].Kind, dfkInvoice);
        EXPECT_FALSE(Requests[0].Save);
        EXPECT_EQ(Requests[0].Title, "E-Rechnung (XML) für ZUGFeRD wählen");
        EXPECT_EQ(Requests[0].Filter, "XML-Rechnungen (*.xml)|*.xml|Alle Dateien (*.*)|*.*");
        EXPECT_EQ(Requests[1].Kind, dfkPdf);
        EXPECT_EQ(Requests[1].ProposedName, "Rechnung 2026-17.pdf");
        if (!c.Attachment) {
            // Compared as a prefix, because the message for an unreadable file goes on after the
            // colon.
            EXPECT_TRUE(HasLogStartingWith(c.Failure)) << LastLog();
            // A refused invoice must not leave a started or empty PDF behind.
            EXPECT_FALSE(std::filesystem::exists(pdf));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(pdf)) << LastLog();
        const std::string note = "  Hinweis: E-Rechnung aus UBL 2.1 nach UN/CEFACT CII (EN 16931) umgewandelt.";
        const std::vector<std::string> logged = Logged();
        EXPECT_EQ(std::find(logged.begin(), logged.end(), note) != logged.end(), c.Converted) << LastLog();
        EXPECT_FALSE(HasLogStartingWith("  Hinweis: PDF/A ")) << "no validator finding";

        int code = 0;
        const std::string findings = RunBarcodePeer({bin + "/velpdf", "pdfa-validate", "--part", "3", "--json", pdf}, code);
        // The last argument switches parse exceptions off. Output that is no JSON gives a
        // discarded value, which fails is_array() below and prints the raw text instead of ending
        // the test with an exception.
        const nlohmann::json parsed = nlohmann::json::parse(findings, nullptr, false);
        ASSERT_TRUE(parsed.is_array()) << findings;
        // The validator reports its findings as an array, so an empty one means that nothing was
        // objected to.
        EXPECT_EQ(parsed.size(), 0u) << findings;
        RunBarcodePeer({"qpdf", "--check", pdf}, code);
        EXPECT_EQ(code, 0);
        const std::string qpdf = RunBarcodePeer({"qpdf", "--json=2", "--json-key=qpdf", pdf}, code);
        EXPECT_NE(qpdf.find("\"/AF\""), std::string::npos) << "the invoice is an associated file of the document";
        EXPECT_NE(qpdf.find("\"/AFRelationship\": \"/Alternative\""), std::string::npos);
        const std::string listed = RunBarcodePeer({"pdfdetach", "-list", pdf}, code);
        EXPECT_EQ(code, 0);
        // pdfdetach numbers the attachments from 1, so "1: factur-x.xml" pins both the name and
        // the first place, which the -save call below relies on.
        EXPECT_NE(listed.find(std::string("1: ") + c.Attachment), std::string::npos) << listed;
        const std::string detached = Path(std::string(c.Name) + "-anhang.xml");
        RunBarcodePeer({"pdfdetach", "-save", "1", "-o", detached, pdf}, code);
        ASSERT_EQ(code, 0);
        // A converted invoice is new CII text and cannot equal its UBL source byte for byte; it is
        // compared by its contents further down.
        if (!c.Converted) {
            EXPECT_EQ(ReadWholeFile(detached), ReadWholeFile(c.Invoice)) << "embedded byte for byte";
        }

        // velinvoice reads the invoice out of the PDF.
        const nlohmann::json fromPdf = nlohmann::json::parse(RunBarcodePeer({bin + "/velinvoice", "read", pdf}, code), nullptr, false);
        EXPECT_EQ(code, 0);
        // The same tool reads the source file, so both sides have the same JSON form and can be
        // compared directly.
        const nlohmann::json original = nlohmann::json::parse(RunBarcodePeer({bin + "/velinvoice", "read", c.Invoice}, code), nullptr, false);
        ASSERT_FALSE(fromPdf.is_discarded());
        if (!c.Converted) {
            EXPECT_EQ(fromPdf, original);
            continue;
        }
        // After a conversion only these fields and the number of lines are compared, not the whole
        // document as for an invoice embedded unchanged.
        for (const char* field : {"Id", "IssueDate", "CurrencyCode", "TaxExclusiveAmount", "TaxTotal", "PayableAmount", "Specification"})
            EXPECT_EQ(fromPdf[field], original[field]) << field;
        EXPECT_EQ(fromPdf["Lines"].size(), original["Lines"].size());
    }

    // Cancelling the invoice choice shows no PDF dialog.
    Requests.clear();
    Answers.clear();
    command->trigger();
    // The empty answer ends the command after its first dialog, so one request is all that is
    // recorded.
    EXPECT_EQ(Requests.size(), 1u);
}

// The program gives the designer its own texts through the report texts' lookup (the
// catalogue has none of the invoice command's): the command, its two dialogs, its failures
// and the conversion's note are shown in that language, the format's name as it is.
TEST_F(DesignerFrameOutput, TheZugferdCommandAndItsMessagesComeFromTheProgramsTexts)
{
    // std::less<> lets find() take the lookup's string_view key directly; with the default
    // comparison the call would not compile.
    const std::map<std::string, std::string, std::less<>> english = {
        {"reportDesigner.frame.exportZugferd", "Export as ZUGFeRD invoice …"},
        {"reportDesigner.frame.zugferdInvoiceTitle", "Choose the e-invoice (XML) for ZUGFeRD"},
        {"reportDesigner.frame.zugferdInvoiceFilter", "XML invoices (*.xml)|*.xml|All files (*.*)|*.*"},
        {"reportDesigner.frame.msgZugferdFailed", "ZUGFeRD export failed: %s"},
        {"reportDesigner.frame.msgInvoiceUnreadable", "File not readable: %s"},
        {"report.export.notAnInvoice", "The embedded file is not a known e-invoice."},
        {"report.export.invoiceConverted", "E-invoice converted from %s to UN/CEFACT CII (EN 16931)."},
        {"report.preview.note", "Note: %s"},
    };
    // Keys that are not in the map return the fallback, so the remaining texts stay as they are.
    // The lambda holds the map by reference and must be unregistered before the map goes.
    VrSetReportTextLookup([&english](std::string_view AKey, std::string_view AFallback) {
        const auto found = english.find(AKey);
        return found == english.end() ? std::string(AFallback) : found->second;
    });
    // Declared after the map, so it is destroyed before it, and the lookup is gone by the time the
    // map is. It also runs when an ASSERT leaves the test early, which keeps the English texts out
    // of later tests.
    struct TLookupReset {
        ~TLookupReset() { VrSetReportTextLookup(nullptr); }
    } reset;
    // The program builds its designer once its texts' lookup is in place.
    TearDown();
    // SetUp had already built a frame before the lookup was registered. The command's text is to
    // come from the lookup, so a new frame is built here.
    SetUp();
    Start();
    std::ofstream(Path("kein-beleg.xml")) << "<?xml version=\"1.0\"?><Bestellung xmlns=\"urn:example:order\"><Nr>7</Nr></Bestellung>";
    QAction* command = Frame->Action("miExportZugferd");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text().toStdString(), "Export as ZUGFeRD invoice …");
    const struct {
        std::string Invoice;
        const char* Logged;
    } cases[] = {
        {std::string(VELMORA_INVOICE_FIXTURES_DIR) + "/ubl/invoice.xml", "  Note: E-invoice converted from UBL 2.1 to UN/CEFACT CII (EN 16931)."},
        {Path("kein-beleg.xml"), "ZUGFeRD export failed: The embedded file is not a known e-invoice."},
        {Path("fehlt.xml"), "ZUGFeRD export failed: File not readable: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Invoice);
        Requests.clear();
        // The rows can share one PDF name because only the log is checked here, not the file.
        Answers = {c.Invoice, Path("englisch.pdf")};
        command->trigger();
        ASSERT_EQ(Requests.size(), 2u);
        EXPECT_EQ(Requests[0].Title, "Choose the e-invoice (XML) for ZUGFeRD");
        EXPECT_EQ(Requests[0].Filter, "XML invoices (*.xml)|*.xml|All files (*.*)|*.*");
        EXPECT_TRUE(HasLogStartingWith(c.Logged)) << LastLog();
    }
}

TEST_F(DesignerFrameOutput, FailedExportsAreLoggedWithTheirCommandsPrefix)
{
    Start();
    // The same obstacle is used for both kinds of call: the menu commands catch the failure and
    // log it, while the direct calls pass the exception on to their caller.
    const std::string blocked = BlockedPath();
    Answers.push_back(blocked);
    Frame->ExportPdfCommand();
    EXPECT_TRUE(HasLogStartingWith("PDF-Export fehlgeschlagen: ")) << LastLog();
    // Each dialog uses up its answer, so the path is queued again; without it the chooser would
    // report a cancelled dialog and nothing would be logged.
    Answers.push_back(blocked);
    Frame->ExportPdfACommand();
    EXPECT_TRUE(HasLogStartingWith("PDF/A-Export fehlgeschlagen: ")) << LastLog();
    EXPECT_THROW(Frame->ExportPdf(blocked), std::exception) << "the host's call raises";
    EXPECT_THROW(Frame->ExportTo(efCsv, blocked), std::exception);
}

TEST_F(DesignerFrameOutput, TheExportMenuListsTheSevenFormatsAndEachWritesThroughTheDialog)
{
    Start();
    QMenu* exportMenu = Frame->Menu("pmExport");
    ASSERT_NE(exportMenu, nullptr);
    const std::vector<std::string> texts{"PDF …", "HTML (Webseite) …", "RTF (Word) …", "CSV (Daten) …", "Excel (xlsx) …", "Bild (PNG) …",
        "Bild (JPEG) …"};
    ASSERT_EQ(exportMenu->actions().size(), 7);
    for (int i = 0; i < 7; ++i) {
        QAction* item = exportMenu->actions()[i];
        EXPECT_EQ(item->text().toStdString(), texts[static_cast<size_t>(i)]);
        // The menu position is used as the TvrExportFormat value, so the menu and the enumeration
        // have to keep the same order for each file to get its format's extension.
        const std::string fileName = Path("export" + std::to_string(i) + VrExportFormatExtension(static_cast<TvrExportFormat>(i)));
        Answers.push_back(fileName);
        item->trigger();
        EXPECT_EQ(Requests.back().Kind, dfkExport);
        EXPECT_TRUE(std::filesystem::exists(fileName)) << texts[static_cast<size_t>(i)];
    }
    // The File menu ends with the export submenu.
    EXPECT_EQ(Frame->Menu("pmFile")->actions().back()->menu(), exportMenu);
}

TEST_F(DesignerFrameOutput, APreviewClosedFromTheViewMenuComesBackAsATabBesideTheDesignAndRenders)
{
    Start();
    velDockManager::TvelDockManager* dock = Frame->DockManager();
    // The check marks are brought up to date when the menu is about to open, so the signal is
    // emitted before each look at isChecked().
    Frame->Menu("pmView")->aboutToShow();
    QAction* item = Frame->Action("miShowPreview");
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(dock->IsPanelVisible("preview"));
    Frame->Menu("pmView")->aboutToShow();
    EXPECT_FALSE(item->isChecked());
    // The count is still 0 here, so the single page at the end can only come from showing the
    // panel again.
    EXPECT_EQ(Frame->PreviewFrame()->View().PageCount(), 0);
    item->trigger();
    EXPECT_TRUE(dock->IsPanelVisible("preview"));
    EXPECT_EQ(dock->FindGroupControl("preview"), dock->FindGroupControl("design"));
    EXPECT_TRUE(Frame->IsPreviewActive());
    EXPECT_EQ(Frame->PreviewFrame()->View().PageCount(), 1);
}

// Until the embeddable designer control hosts the frame, a window of the test's own does:
// a new report with a text, saved to the store, loaded again and exported as a PDF.
TEST_F(DesignerFrameOutput, ATestHostDesignsStoresReloadsAndExportsAReport)
{
    QWidget host;
    // A QWidget deletes its children, so from here on both the host and the fixture's unique_ptr
    // would delete the frame.
    Frame->setParent(&host);
    // The fixture owns the frame: out of the host before the host goes.
    struct TFrameBack {
        QWidget* Frame;
        ~TFrameBack() { Frame->setParent(nullptr); }
    } back{Frame.get()};
    Start();
    host.resize(1280, 800);
    host.show();
    Frame->NewCommand();
    TvrPage* page = Frame->Report()->GetPage(0);
    TvrBand* band = nullptr;
    // Looks the band up by its kind, so the test does not depend on how many bands a new report
    // has or in which order they stand.
    for (int i = 0; i < page->Count(); ++i)
        if (page->GetBand(i)->Kind() == bkMasterData)
            band = page->GetBand(i);
    ASSERT_NE(band, nullptr);
    auto* text = band->AddObject<TvrTextObject>();
    text->SetBounds(10000, 1000, 120000, 8000);
    text->SetText("Gespeichert und wieder geladen");
    // The text was put into the model directly, past the frame, so the frame has to be told about
    // the change.
    Frame->ModelChanged();
    Frame->SaveToStore("Vorlage");
    // Replaces the report on screen, so the text found in the PDF can only have come out of the
    // store.
    Frame->NewCommand();
    ASSERT_EQ(Frame->DiscardQuestion(), nullptr) << "saved: nothing to discard";
    Frame->LoadFromStore("Vorlage");
    EXPECT_EQ(Frame->StoreName(), "Vorlage");
    Answers.push_back(Path("vorlage.pdf"));
    Frame->ExportPdfCommand();
    int code = 0;
    // The "-" sends the extracted text to standard output, where it can be read back without
    // another file.
    const std::string shown = RunBarcodePeer({"pdftotext", Path("vorlage.pdf"), "-"}, code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(shown.find("Gespeichert und wieder geladen"), std::string::npos) << shown;
}
