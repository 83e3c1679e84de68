/*
 * Renders the bound report into the pages held behind FPages, then exports, prints, browses and
 * zooms those pages. Refresh() is the road that may ask for parameters first; RenderNow() skips
 * the question. Exports and PrintWith() use the pages already held and render only when there are
 * none. Answers that can come late, from the parameter question, the print dialog or a print job,
 * carry a weak_ptr to FAlive and lock it before they touch the controller. Outcomes leave as text
 * through Log(), while StatusChanged() tells the owner to read Status() again.
 */
#include "velReport/Preview/FrameModel.h"

#include "velReport/Document/Report.h"
#include "velReport/Export/PageImages.h"
#include "velReport/Rendering/Fonts.h"
#include "velReport/Rendering/PdfOutput.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"

#include <QDateTime>

#include <cmath>

namespace velReport {

namespace {

// The catalogue's "%s" and "%d" filled in order from ready texts, "%%" as a per cent sign.
std::string PreviewFormat(const std::string& AFormat, const std::vector<std::string>& AValues)
{
    // Values are pasted in without being scanned again, so a per cent sign inside a file name
    // stays as it is. "Seite %d von %d" with {"2", "5"} gives "Seite 2 von 5"; the letter only
    // marks a slot, nothing is converted.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < AFormat.size(); ++i) {
        if (AFormat[i] == '%' && i + 1 < AFormat.size()) {
            const char kind = AFormat[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (kind == 's' || kind == 'd') {
                // More slots than values leave empty text instead of reading past the vector;
                // surplus values are dropped.
                out += next < AValues.size() ? AValues[next++] : std::string();
                ++i;
                continue;
            }
        }
        // A per cent sign at the very end or before another letter also lands here and is copied
        // unchanged: "%x" stays "%x".
        out += AFormat[i];
    }
    return out;
}

std::string PreviewText(std::string_view AKey, std::string_view AFallback, const std::vector<std::string>& AValues = {})
{
    return PreviewFormat(VrReportText(AKey, AFallback), AValues);
}

// Days since 30 December 1899 in local time.
double PreviewLocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // offsetFromUtc() counts seconds, hence the 1000. At UTC+1 the Unix epoch gives 3600000 ms, so
    // the result is 25569 + 3600000 / 86400000, about 25569.0417: one o'clock on 1 January 1970.
    const double local = static_cast<double>(now.toMSecsSinceEpoch()) + now.offsetFromUtc() * 1000.0;
    return local / 86400000.0 + 25569.0;
}

} // namespace

std::string VrExportFormatText(TvrExportFormat AFormat)
{
    // "PDF", "RTF (Word)" and "Excel (xlsx)" read the same in every language.
    switch (AFormat) {
    case efHtml: return VrReportText("report.format.html", VrExportFormatCaption(AFormat));
    case efCsv: return VrReportText("report.format.csv", VrExportFormatCaption(AFormat));
    case efPng: return VrReportText("report.format.png", VrExportFormatCaption(AFormat));
    case efJpeg: return VrReportText("report.format.jpeg", VrExportFormatCaption(AFormat));
    default: return VrExportFormatCaption(AFormat);
    }
}

// FAlive holds a pointer to this controller, and callbacks keep a weak_ptr to it. Locking keeps
// that pointer alive, not the controller, so the callbacks have to run on the thread that also
// destroys the controller.
TvrPreviewController::TvrPreviewController(IvrPreviewPages& APages)
    : FPages(APages)
    , FAlive(std::make_shared<TvrPreviewController*>(this))
{
}

void TvrPreviewController::Log(const std::string& AText) const
{
    if (OnLog)
        OnLog(AText);
}

void TvrPreviewController::StatusChanged() const
{
    if (OnStatusChanged)
        OnStatusChanged();
}

void TvrPreviewController::SetReport(TvrReport* AReport)
{
    if (AReport == FReport)
        return;
    // Clearing FAsking lets the new report ask at once; raising the serial makes the old answer
    // miss. A question opened with serial 0 finds 1 here and is ignored.
    if (FAsking) {
        FAsking = false;
        ++FAskSerial;
    }
    FReport = AReport;
}

void TvrPreviewController::Refresh(std::function<void()> AThen)
{
    // Capturing this is possible because finish runs either directly below or after the answer has
    // locked FAlive.
    auto finish = [this, AThen] {
        RenderNow();
        // PrintWithDialog() relies on this page test: it passes itself as AThen when there are no
        // pages, and would call itself without end if AThen also ran after an empty render.
        if (AThen && FPages.PageCount() > 0)
            AThen();
    };
    if (FReport != nullptr && !FReport->Parameters.empty() && OnAskParameters) {
        // While a question is open a second refresh is dropped together with its AThen; the first
        // one goes on.
        if (FAsking)
            return;
        // Set before the handler is called, because the handler may answer before it returns.
        FAsking = true;
        const int serial = FAskSerial;
        std::weak_ptr<TvrPreviewController*> alive = FAlive;
        OnAskParameters(*FReport, [alive, serial, finish](bool AOk) {
            const auto self = alive.lock();
            // The FAsking test makes a second answer to the same question do nothing.
            if (!self || serial != (*self)->FAskSerial || !(*self)->FAsking)
                return;
            (*self)->FAsking = false;
            if (AOk)
                finish();
            else
                (*self)->Log(PreviewText("report.preview.cancelled", "Ausgabe abgebrochen (Parameter)."));
        });
        return;
    }
    finish();
}

void TvrPreviewController::RenderNow()
{
    if (FReport == nullptr) {
        FPages.Clear();
        StatusChanged();
        return;
    }
    try {
        // Fonts are registered before rendering, since the engine measures text while it lays out
        // the pages.
        VrRegisterReportFonts(FReport);
        std::unique_ptr<TvrRenderedReport> pages = TvrRenderEngine::Render(FReport, PreviewLocalNow(), VrReportTextMeasurer());
        // Warnings are logged before the move below, which leaves the pointer empty.
        for (const std::string& warning : pages->Warnings)
            Log(PreviewText("report.preview.warning", "Vorschau: %s", {warning}));
        FPages.SetPages(std::move(pages));
    } catch (const std::exception& error) {
        // A failed render also drops the earlier pages, so they cannot be taken for the new
        // result. The error ends here as a log line; callers notice it only by the missing pages.
        FPages.Clear();
        Log(PreviewText("report.preview.failed", "Vorschau fehlgeschlagen: %s", {error.what()}));
    }
    StatusChanged();
}

TvrRenderedReport& TvrPreviewController::PagesForExport()
{
    // Existing pages are used as they are, even if the report has changed since; no parameters are
    // asked for on this road.
    if (FPages.PageCount() == 0)
        RenderNow();
    // RenderNow() does not throw on a failed render, so this test turns missing pages into an
    // error the caller can see. The returned reference belongs to FPages and ends with the next
    // SetPages() or Clear().
    if (FPages.Pages() == nullptr)
        throw EvrError(PreviewText("report.preview.nothingToExport", "Keine Seiten zum Exportieren."));
    return *FPages.Pages();
}

void TvrPreviewController::ExportTo(TvrExportFormat AFormat, const std::string& AFileName)
{
    if (AFormat == efPdf) {
        ExportPdf(AFileName);
        return;
    }
    TvrRenderedReport& pages = PagesForExport();
    if (AFormat == efPng || AFormat == efJpeg) {
        const std::vector<std::string> files = VrExportPageImages(pages, AFileName, AFormat == efJpeg, 150);
        // Image export can yield several files, so the line names their number and the first;
        // front() on an empty vector would be undefined.
        Log(PreviewText("report.preview.imagesWritten", "%s: %d Bild(er) geschrieben, erstes: %s",
            {VrExportFormatText(AFormat), std::to_string(files.size()), files.empty() ? std::string() : files.front()}));
        return;
    }
    VrExportReportFile(pages, AFileName, AFormat);
    Log(PreviewText("report.preview.exported", "%s exportiert (%d Seiten): %s", {VrExportFormatText(AFormat), std::to_string(pages.Count()), AFileName}));
}

void TvrPreviewController::ExportPdf(const std::string& AFileName)
{
    TvrRenderedReport& pages = PagesForExport();
    VrWritePdfFile(pages, AFileName);
    Log(PreviewText("report.preview.pdfExported", "PDF exportiert (%d Seiten): %s", {std::to_string(pages.Count()), AFileName}));
}

void TvrPreviewController::ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions)
{
    TvrRenderedReport& pages = PagesForExport();
    // The export collects its remarks here, and they are logged, indented, after the line that
    // reports success.
    std::vector<std::string> notes;
    VrExportPdfFile(pages, AFileName, AOptions, &notes);
    const std::string kind = AOptions.PdfA ? "PDF/A-3" : "PDF";
    Log(PreviewText("report.preview.exported", "%s exportiert (%d Seiten): %s", {kind, std::to_string(pages.Count()), AFileName}));
    for (const std::string& note : notes)
        Log("  " + PreviewText("report.preview.note", "Hinweis: %s", {note}));
}

void TvrPreviewController::ExportAfterRefresh(TvrExportFormat AFormat, const std::string& AFileName)
{
    Refresh([this, AFormat, AFileName] {
        // Caught inside the callback because it may run long after this method has returned, when
        // the parameters are answered. A cancelled question or an empty render never gets here.
        try {
            ExportTo(AFormat, AFileName);
        } catch (const std::exception& error) {
            Log(PreviewText("report.preview.exportFailed", "Export fehlgeschlagen: %s", {error.what()}));
        }
    });
}

void TvrPreviewController::ExportShownPdf(const std::string& AFileName)
{
    try {
        ExportPdf(AFileName);
    } catch (const std::exception& error) {
        Log(PreviewText("report.preview.pdfFailed", "PDF-Export fehlgeschlagen: %s", {error.what()}));
    }
}

std::string TvrPreviewController::ProposedName() const
{
    return FReport != nullptr && !FReport->Title().empty() ? FReport->Title() : PreviewText("report.preview.reportName", "Bericht");
}

void TvrPreviewController::PrintWithDialog()
{
    if (FPages.PageCount() == 0) {
        Refresh([this] { PrintWithDialog(); });
        return;
    }
    try {
        // Tested first, because calling an empty std::function throws std::bad_function_call,
        // whose text says nothing about printing.
        if (!OpenPrintDialog)
            throw EvrPrintError("Drucken wird auf dieser Plattform nicht unterstützt.");
        std::weak_ptr<TvrPreviewController*> alive = FAlive;
        OpenPrintDialog(VrPrintSettingsFromReport(FReport), FPages.PageCount(),
            [alive](bool AAccepted, const TvrPrintSettings& ASettings, bool AStore) {
                const auto self = alive.lock();
                if (!self || !AAccepted)
                    return;
                TvrPreviewController& frame = **self;
                // Storing comes before printing, so the defaults are kept in the report even when
                // the job then fails.
                if (AStore && frame.FReport != nullptr) {
                    VrStorePrintSettings(*frame.FReport, ASettings);
                    frame.Log(PreviewText("report.preview.stored", "Druckvorgaben im Bericht gespeichert."));
                }
                frame.PrintWith(ASettings);
            });
    } catch (const std::exception& error) {
        Log(PreviewText("report.preview.printFailed", "Drucken fehlgeschlagen: %s", {error.what()}));
    }
}

void TvrPreviewController::PrintWith(const TvrPrintSettings& ASettings)
{
    std::shared_ptr<TvrRenderedReport> copy;
    try {
        if (FPages.PageCount() == 0)
            RenderNow();
        if (FPages.PageCount() == 0 || FPages.Pages() == nullptr)
            return;
        // The job prints its own copy: a refresh may replace the shown pages meanwhile.
        const TvrRenderedReport& shown = *FPages.Pages();
        copy = std::make_shared<TvrRenderedReport>(shown.Title);
        for (const auto& page : shown.Pages)
            copy->Pages.push_back(std::make_unique<TvrRenderedPage>(*page));
    } catch (const std::exception& error) {
        Log(PreviewText("report.preview.printFailed", "Drucken fehlgeschlagen: %s", {error.what()}));
        return;
    }
    // Shared by both lambdas: work writes it, done reads it afterwards. An empty string means
    // success, which is why an error without text becomes "?".
    auto failure = std::make_shared<std::string>();
    // Uses only its own captures, never the controller, because a runner may execute it on another
    // thread. Catching here also keeps an exception from leaving that thread, which would end the
    // program.
    auto work = [copy, ASettings, failure] {
        try {
            VrPrint(*copy, ASettings);
        } catch (const std::exception& error) {
            *failure = error.what();
            if (failure->empty())
                *failure = "?";
        }
    };
    std::weak_ptr<TvrPreviewController*> alive = FAlive;
    const std::string printer = ASettings.PrinterName;
    auto done = [alive, failure, printer] {
        const auto self = alive.lock();
        if (!self)
            return;
        if (!failure->empty())
            (*self)->Log(PreviewText("report.preview.printFailed", "Drucken fehlgeschlagen: %s", {*failure}));
        else
            (*self)->Log(PreviewText("report.preview.printed", "Gedruckt auf %s.",
                {printer.empty() ? PreviewText("report.preview.defaultPrinter", "Standarddrucker") : printer}));
    };
    if (PrintRunner) {
        PrintRunner(std::move(work), std::move(done));
    } else {
        work();
        done();
    }
}

void TvrPreviewController::FirstPage()
{
    FPages.GoToPage(1);
    StatusChanged();
}

void TvrPreviewController::PriorPage()
{
    // No limit is applied here: on page 1 this passes 0, so GoToPage() has to cope with numbers
    // outside the range.
    FPages.GoToPage(FPages.CurrentPage() - 1);
    StatusChanged();
}

void TvrPreviewController::NextPage()
{
    FPages.GoToPage(FPages.CurrentPage() + 1);
    StatusChanged();
}

void TvrPreviewController::LastPage()
{
    FPages.GoToPage(FPages.PageCount());
    StatusChanged();
}

void TvrPreviewController::ZoomIn()
{
    // Starting from the effective zoom makes the step continue from what a fitting mode shows: 0.8
    // becomes 1.0, and ZoomOut() divides by the same factor to get back.
    FPages.SetZoom(FPages.EffectiveZoom() * 1.25f);
    StatusChanged();
}

void TvrPreviewController::ZoomOut()
{
    FPages.SetZoom(FPages.EffectiveZoom() / 1.25f);
    StatusChanged();
}

void TvrPreviewController::ZoomOriginal()
{
    FPages.SetZoom(1);
    StatusChanged();
}

void TvrPreviewController::SetZoomMode(TvrPreviewZoomMode AMode)
{
    FPages.SetZoomMode(AMode);
    StatusChanged();
}

TvrPreviewStatus TvrPreviewController::Status() const
{
    TvrPreviewStatus status;
    const int count = FPages.PageCount();
    const int current = FPages.CurrentPage();
    status.PageInfo = count == 0 ? PreviewText("report.preview.noPages", "Keine Seiten")
                                 : PreviewText("report.preview.pageOf", "Seite %d von %d", {std::to_string(current), std::to_string(count)});
    // Rounded, not cut: 0.667 shows as "67 %". The sign is appended directly and needs no
    // doubling.
    status.ZoomInfo = std::to_string(std::lround(FPages.EffectiveZoom() * 100)) + " %";
    // On page 1 of 5 only Next and Last are on, on page 5 only First and Prior; with no pages both
    // pairs are off.
    status.First = status.Prior = count > 0 && current > 1;
    status.Next = status.Last = count > 0 && current < count;
    status.Print = status.Pdf = count > 0;
    status.PageWidth = FPages.ZoomMode() == pzmPageWidth;
    status.WholePage = FPages.ZoomMode() == pzmWholePage;
    return status;
}

} // namespace velReport
