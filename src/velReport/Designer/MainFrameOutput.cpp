// The designer frame's output commands: everything goes through the preview panel, which
// renders, prints and exports the edited report.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/Frame.h"

#include "velDockManager/Manager.h"

#include <fstream>
#include <iterator>

namespace velReport {

// Sends the edited report through the preview's controller, which renders it and then prints or
// writes the file. The export methods call RenderNow before they write, so the output matches the
// present state of the report, while printing follows from the callback of Refresh. The PDF
// commands choose their file names first and stop at an empty one, then export inside RunGuarded,
// which receives the failure text.
void TvrDesignerFrame::ShowPreview()
{
    if (FPreviewFrame == nullptr)
        return;
    if (!FDockManager->IsPanelVisible("preview")) {
        FDockManager->ShowPanel("preview");
        // A preview that was closed comes back with the design, wherever it had been docked
        // before.
        FDockManager->Dock("preview", velDockManager::dkCenter, "design", 0);
    }
    // Activating refreshes only when the panel was not the active one already.
    const bool wasActive = IsPreviewActive();
    FDockManager->ActivatePanel("preview");
    // Covers the two cases in which activating has not refreshed: the panel was active before, or
    // it did not become active. In the remaining case a second refresh would only repeat the work.
    if (wasActive || !IsPreviewActive())
        FPreviewFrame->Controller().Refresh();
}

void TvrDesignerFrame::Print()
{
    if (FPreviewFrame == nullptr)
        return;
    TvrPreviewController& controller = FPreviewFrame->Controller();
    // The print dialog waits for the callback, so it does not open on the state before the
    // refresh. The captured reference names the preview frame's controller, not a local object,
    // and so stays valid after this method returns.
    controller.Refresh([&controller] { controller.PrintWithDialog(); });
}

void TvrDesignerFrame::ExportPdf(const std::string& AFileName)
{
    TvrPreviewController& controller = FPreviewFrame->Controller();
    controller.RenderNow();
    controller.ExportPdf(AFileName);
}

void TvrDesignerFrame::ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions)
{
    // A copy, because the caller's options are constant. A title given there wins; an empty one is
    // filled from the report.
    TvrPdfExportOptions options = AOptions;
    if (options.Title.empty() && FReport)
        options.Title = FReport->Title();
    TvrPreviewController& controller = FPreviewFrame->Controller();
    controller.RenderNow();
    controller.ExportPdf(AFileName, options);
}

void TvrDesignerFrame::ExportTo(TvrExportFormat AFormat, const std::string& AFileName)
{
    TvrPreviewController& controller = FPreviewFrame->Controller();
    controller.RenderNow();
    controller.ExportTo(AFormat, AFileName);
}

std::string TvrDesignerFrame::ChoosePdfFile()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkPdf;
    request.Save = true;
    request.Filter = VrFrameText("pdfFilter", "PDF-Dokumente (*.pdf)|*.pdf");
    request.DefaultExtension = "pdf";
    if (FReport)
        request.ProposedName = FReport->Title() + ".pdf";
    return ChooseFile(request);
}

void TvrDesignerFrame::ExportPdfCommand()
{
    const std::string fileName = ChoosePdfFile();
    if (fileName.empty())
        return;
    RunGuarded([this, &fileName] { ExportPdf(fileName); }, "msgPdfFailed", "PDF-Export fehlgeschlagen: %s");
}

void TvrDesignerFrame::ExportPdfACommand()
{
    const std::string fileName = ChoosePdfFile();
    if (fileName.empty())
        return;
    RunGuarded([this, &fileName] { ExportPdf(fileName, VrPdfAExportOptions()); }, "msgPdfAFailed", "PDF/A-Export fehlgeschlagen: %s");
}

void TvrDesignerFrame::ExportZugferdCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkInvoice;
    request.Title = VrFrameText("zugferdInvoiceTitle", "E-Rechnung (XML) für ZUGFeRD wählen");
    request.Filter = VrFrameText("zugferdInvoiceFilter", "XML-Rechnungen (*.xml)|*.xml|Alle Dateien (*.*)|*.*");
    const std::string invoiceFile = ChooseFile(request);
    if (invoiceFile.empty())
        return;
    const std::string fileName = ChoosePdfFile();
    if (fileName.empty())
        return;
    RunGuarded(
        [this, &invoiceFile, &fileName] {
            // Binary mode keeps the bytes of the invoice as they are, without line end conversion.
            std::ifstream in(invoiceFile, std::ios::binary);
            std::string xml;
            if (in)
                xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // Tests for a failed open and for a read error. Thrown inside RunGuarded, the
            // exception is handled like a failed export.
            if (!in.is_open() || in.bad())
                throw EvrError(VrFrameFormat("msgInvoiceUnreadable", "Datei nicht lesbar: %s", {invoiceFile}));
            ExportPdf(fileName, VrZugferdExportOptions(xml));
        },
        "msgZugferdFailed", "ZUGFeRD-Export fehlgeschlagen: %s");
}

void TvrDesignerFrame::ExportMenuCommand(TvrExportFormat AFormat)
{
    if (FPreviewFrame != nullptr)
        FPreviewFrame->ExportWithDialog(AFormat);
}

} // namespace velReport
