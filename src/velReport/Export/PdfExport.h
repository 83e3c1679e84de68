#pragma once

// The finished PDF of a rendered report: the painted pages completed with document
// information, bookmarks from the anchors of the draw items and, when asked, a conversion
// to PDF/A-3 (or a hybrid invoice: the invoice XML embedded in the Factur-X manner) whose
// validator findings come back as notes.

#include "velReport/Rendering/DisplayList.h"

#include <functional>
#include <string>
#include <vector>

namespace velPdf {
class TpdfDocument;
}

namespace velReport {

struct TvrPdfExportOptions {
    bool PdfA = false;
    bool Bookmarks = true;
    std::string Title;     // empty: the document's title, or the report's when it has none
    std::string Author;    // empty fields leave the document's as they are
    std::string Subject;
    std::string Keywords;
    std::string InvoiceXml; // the bytes of an electronic invoice to embed; empty: none

    static TvrPdfExportOptions Default() { return {}; }
};
TvrPdfExportOptions VrPdfAExportOptions();
// The PDF/A options with the invoice XML to embed.
TvrPdfExportOptions VrZugferdExportOptions(const std::string& AInvoiceXml);

struct TvrPdfBookmark {
    std::string Anchor;
    int PageIndex = 0;
    TvrLength Top = 0;
};

// One entry per distinct anchor (case-sensitive), at its first item in page order.
std::vector<TvrPdfBookmark> VrCollectBookmarks(const TvrRenderedReport& AReport);
// Adds the bookmarks to the document's outline; entries for pages it lacks are skipped.
void VrAddPdfBookmarks(const TvrRenderedReport& AReport, velPdf::TpdfDocument& ADocument);
// Embeds an electronic invoice and converts the document to PDF/A-3B: a CII invoice
// byte for byte, any other known format read and written as CII (EN 16931), with the
// note "E-Rechnung aus <format> nach UN/CEFACT CII (EN 16931) umgewandelt." and the
// reader's and writer's warnings in ANotes (may be null). XML of no known invoice format
// is refused with EvrError; the parser's and readers' errors pass on.
void VrEmbedInvoiceInPdf(velPdf::TpdfDocument& ADocument, const std::string& AXml, std::vector<std::string>* ANotes);
// The painted PDF of the report (one page per rendered page) completed as the options ask.
// ANotes, when given, receives one "PDF/A <rule>: <message>" line per validator finding.
std::string VrCompletePdfBytes(const std::string& APainted, const TvrRenderedReport& AReport, const TvrPdfExportOptions& AOptions,
    std::vector<std::string>* ANotes);

// Writes one PDF page per rendered page and returns the document's bytes. The page painting
// (Rendering/PdfOutput) is the one in place from the start; without one the PDF export is
// refused.
using TvrPdfPageWriter = std::function<std::string(const TvrRenderedReport& AReport)>;
TvrPdfPageWriter VrPdfPagePainting();
void VrSetPdfPageWriter(TvrPdfPageWriter AWriter);
bool VrHasPdfPageWriter();

// The painted pages completed as the options ask. EvrError when there is no page writer;
// the writer's errors and the PDF library's for a document it cannot read pass on.
std::string VrExportPdfBytes(const TvrRenderedReport& AReport, const TvrPdfExportOptions& AOptions, std::vector<std::string>* ANotes);
// The bytes are built first and then written under a temporary name and renamed over
// AFileName: nothing is written when building fails.
void VrExportPdfFile(const TvrRenderedReport& AReport, const std::string& AFileName, const TvrPdfExportOptions& AOptions,
    std::vector<std::string>* ANotes);

} // namespace velReport
