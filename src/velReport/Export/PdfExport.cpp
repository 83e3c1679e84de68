/*
 * The page writer paints the report to PDF bytes, which are loaded back as a document, completed
 * and serialised again. Completion runs in a fixed order: metadata, bookmarks, then either the
 * invoice or the plain PDF/A conversion, and last a validation of the saved bytes. The page writer
 * sits in a process-wide slot guarded by a mutex. Remarks gather in an optional list of notes, and
 * validator findings do not stop the export.
 */
#include "velReport/Export/PdfExport.h"

#include "velReport/Export/Formats.h"
#include "velReport/Objects/Types.h"
#include "velReport/Rendering/PdfOutput.h"

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/Outline.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

#include "velEInvoice/FormatDetection.h"
#include "velEInvoice/HybridPdf.h"
#include "velEInvoice/Xml.h"
#include "velReport/Preview/PrintDialogModel.h"

#include "Core/Localization.h"

#include <mutex>
#include <set>

namespace velReport {

TvrPdfExportOptions VrPdfAExportOptions()
{
    TvrPdfExportOptions options;
    options.PdfA = true;
    return options;
}

// With invoice XML set, VrCompletePdfBytes takes its invoice branch and not its own PDF/A
// conversion. With an empty string these are simply the PDF/A options.
TvrPdfExportOptions VrZugferdExportOptions(const std::string& AInvoiceXml)
{
    TvrPdfExportOptions options = VrPdfAExportOptions();
    options.InvoiceXml = AInvoiceXml;
    return options;
}

void VrEmbedInvoiceInPdf(velPdf::TpdfDocument& ADocument, const std::string& AXml, std::vector<std::string>* ANotes)
{
    std::unique_ptr<velEInvoice::TeiXmlDocument> parsed = velEInvoice::TeiXmlDocument::Parse(AXml);
    const int format = velEInvoice::EiDetectFormat(parsed.get());
    if (format == velEInvoice::efUnknown)
        throw EvrError(VrReportText("report.export.notAnInvoice", "Die eingebettete Datei ist keine bekannte E-Rechnung."));
    // The invoice is read even when its XML is embedded unchanged: its Specification names the
    // profile, and a reading error surfaces before the document is touched.
    std::unique_ptr<velEInvoice::TeiInvoice> invoice = velEInvoice::EiReadInvoice(parsed.get());
    if (format == velEInvoice::efCii) {
        velEInvoice::EiEmbedInvoiceXml(&ADocument, velPdf::TBytes(AXml.begin(), AXml.end()),
            velEInvoice::EiHybridProfileName(invoice->Specification), velEInvoice::hfFacturX);
        return;
    }
    if (ANotes) {
        ANotes->push_back(Velmora::Core::FormatTemplate(
            VrReportText("report.export.invoiceConverted", "E-Rechnung aus %s nach UN/CEFACT CII (EN 16931) umgewandelt."),
            {std::string(velEInvoice::EiFormatNames[format])}));
        ANotes->insert(ANotes->end(), invoice->ReadWarnings.begin(), invoice->ReadWarnings.end());
    }
    // Any specification containing "en16931" in lower case is kept, with whatever follows it;
    // others are replaced, because the invoice is now written as EN 16931. This must happen before
    // the embedding, which is given the changed invoice.
    if (invoice->Specification.find("en16931") == std::string::npos)
        invoice->Specification = "urn:cen.eu:en16931:2017";
    velEInvoice::EiEmbedInvoice(&ADocument, *invoice, velEInvoice::hfFacturX, ANotes);
}

std::vector<TvrPdfBookmark> VrCollectBookmarks(const TvrRenderedReport& AReport)
{
    std::vector<TvrPdfBookmark> bookmarks;
    std::set<std::string> seen;
    for (int p = 0; p < AReport.Count(); ++p)
        for (const TvrDrawItem& item : AReport.GetPage(p).Items)
            if (!item.Anchor.empty() && seen.insert(item.Anchor).second)
                bookmarks.push_back({item.Anchor, p, item.Top});
    return bookmarks;
}

void VrAddPdfBookmarks(const TvrRenderedReport& AReport, velPdf::TpdfDocument& ADocument)
{
    // The tree starts from the outline the document already has, so what is written back holds
    // those entries along with the new ones. Without an outline, an untitled root with page -1
    // serves as the container.
    std::unique_ptr<velPdf::TpdfOutlineItem> root = velPdf::PdfReadOutline(&ADocument);
    if (!root)
        root = std::make_unique<velPdf::TpdfOutlineItem>("", -1);
    const int pages = ADocument.PageCount();
    for (const TvrPdfBookmark& bookmark : VrCollectBookmarks(AReport)) {
        if (bookmark.PageIndex >= pages)
            continue;
        // Item tops are micrometres downwards from the page's upper edge, while PDF counts points
        // upwards, hence the subtraction from the box's top. With a box top of 842, an item at
        // 25400 micrometres (one inch, 72 points) gets 770.
        const velPdf::TpdfRect box = ADocument.GetPage(bookmark.PageIndex)->MediaBox();
        root->Add(bookmark.Anchor, bookmark.PageIndex, box.Top - static_cast<double>(bookmark.Top) * 72.0 / 25400.0);
    }
    // An empty tree is not written, so a report without anchors adds no outline.
    if (root->Count() > 0)
        velPdf::PdfWriteOutline(&ADocument, root.get());
}

std::string VrCompletePdfBytes(const std::string& APainted, const TvrRenderedReport& AReport, const TvrPdfExportOptions& AOptions,
    std::vector<std::string>* ANotes)
{
    std::unique_ptr<velPdf::TpdfDocument> document
        = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(APainted.begin(), APainted.end()));
    velPdf::TpdfMetadata metadata;
    metadata.Load(document.get());
    if (!AOptions.Title.empty())
        metadata.Title = AOptions.Title;
    else if (metadata.Title.empty())
        metadata.Title = AReport.Title;
    if (!AOptions.Author.empty())
        metadata.Author = AOptions.Author;
    if (!AOptions.Subject.empty())
        metadata.Subject = AOptions.Subject;
    if (!AOptions.Keywords.empty())
        metadata.Keywords = AOptions.Keywords;
    metadata.Creator = "velReport";
    metadata.Save(document.get(), true);
    // Bookmarks and metadata go in before the conversion, so that it works on the completed
    // document; anything added later would bypass it.
    if (AOptions.Bookmarks)
        VrAddPdfBookmarks(AReport, *document);
    // Embedding an invoice already includes the conversion to PDF/A-3, so the two branches exclude
    // each other, and the invoice wins when both options are set.
    if (!AOptions.InvoiceXml.empty())
        VrEmbedInvoiceInPdf(*document, AOptions.InvoiceXml, ANotes);
    else if (AOptions.PdfA)
        velPdf::PdfAConvertPart(document.get(), 3);
    const velPdf::TBytes saved = document->SaveToBytes();
    std::string result(saved.begin(), saved.end());
    if (AOptions.PdfA || !AOptions.InvoiceXml.empty()) {
        // The saved bytes are loaded afresh, so the findings describe exactly what the caller
        // receives and not the state in memory.
        std::unique_ptr<velPdf::TpdfDocument> check = velPdf::TpdfDocument::LoadFromBytes(saved);
        const std::vector<velPdf::TpdfAIssue> issues = velPdf::PdfAValidate(check.get(), 3);
        if (ANotes)
            for (const velPdf::TpdfAIssue& issue : issues)
                ANotes->push_back("PDF/A " + issue.Rule() + ": " + issue.Message);
    }
    return result;
}

namespace {

std::mutex& PdfPageWriterLock()
{
    // Created on first use, which makes the slot usable even from the static initialisers of other
    // source files.
    static std::mutex lock;
    return lock;
}

TvrPdfPageWriter& PdfPageWriterSlot()
{
    static TvrPdfPageWriter writer = VrPdfPagePainting();
    return writer;
}

} // namespace

TvrPdfPageWriter VrPdfPagePainting()
{
    return [](const TvrRenderedReport& AReport) { return VrWritePdfStream(AReport); };
}

// An empty writer is accepted; VrHasPdfPageWriter then returns false and VrExportPdfBytes throws.
void VrSetPdfPageWriter(TvrPdfPageWriter AWriter)
{
    std::lock_guard<std::mutex> guard(PdfPageWriterLock());
    PdfPageWriterSlot() = std::move(AWriter);
}

bool VrHasPdfPageWriter()
{
    std::lock_guard<std::mutex> guard(PdfPageWriterLock());
    return static_cast<bool>(PdfPageWriterSlot());
}

std::string VrExportPdfBytes(const TvrRenderedReport& AReport, const TvrPdfExportOptions& AOptions, std::vector<std::string>* ANotes)
{
    TvrPdfPageWriter writer;
    {
        // The writer is copied under the lock and called after its release, so a long export
        // blocks neither the setter nor other exports.
        std::lock_guard<std::mutex> guard(PdfPageWriterLock());
        writer = PdfPageWriterSlot();
    }
    if (!writer)
        throw EvrError("PDF kann nicht geschrieben werden: keine Seitenausgabe vorhanden.");
    return VrCompletePdfBytes(writer(AReport), AReport, AOptions, ANotes);
}

void VrExportPdfFile(const TvrRenderedReport& AReport, const std::string& AFileName, const TvrPdfExportOptions& AOptions,
    std::vector<std::string>* ANotes)
{
    const std::string bytes = VrExportPdfBytes(AReport, AOptions, ANotes);
    VrWriteFileReplacing(AFileName, bytes);
}

} // namespace velReport
