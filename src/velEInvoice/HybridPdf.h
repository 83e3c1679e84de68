#pragma once

// Hybrid PDF invoices (Factur-X, ZUGFeRD 2.x, XRechnung in PDF): the invoice XML embedded
// in a PDF document as an associated file, declared in the XMP metadata with the PDF/A
// extension schema of those standards, and the document converted to PDF/A-3B.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velEInvoice/Invoice.h"
#include "velPdf/Objects.h"

namespace velPdf {
class TpdfDocument;
}

namespace velEInvoice {

// The embedding convention: file name and namespace of the XMP properties. ZUGFeRD 1.0
// can be embedded from an existing file but is never written.
enum TeiHybridFlavour : uint8_t { hfFacturX, hfZugferd2, hfZugferd1 };

// The profile a guideline identifier names: "MINIMUM", "BASIC WL", "BASIC", "EN 16931",
// "EXTENDED", "XRECHNUNG" or "COMFORT"; "EN 16931" when it names none of the others.
std::string EiHybridProfileName(std::string_view AGuideline);
// The XMP fragment declaring the extension schema and giving the four properties; the
// values are inserted as they are, and the rdf prefix is the enclosing packet's.
std::string EiHybridXmp(const std::string& ANamespace, const std::string& APrefix, const std::string& AFileName,
                        const std::string& AVersion, const std::string& AConformanceLevel);
// The attachment's file name for a flavour and profile.
std::string EiHybridFileName(TeiHybridFlavour AFlavour, const std::string& AProfile);
// Embeds the bytes unchanged, declares them and converts the document to PDF/A-3B. Errors
// of the attachment and of the conversion pass unchanged. hfZugferd1 takes only a file in
// the syntax of ZUGFeRD 1.0 and one of its levels (BASIC, COMFORT, EXTENDED); anything
// else is refused before the document is touched.
void EiEmbedInvoiceXml(velPdf::TpdfDocument* ADocument, const velPdf::TBytes& AXml, const std::string& AProfile,
                       TeiHybridFlavour AFlavour);
// Writes the invoice as CII for the scope of its guideline identifier and embeds it; the
// writer's warnings are added to AWarnings (may be null). hfZugferd1 is refused before
// anything is touched.
void EiEmbedInvoice(velPdf::TpdfDocument* ADocument, const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour,
                    std::vector<std::string>* AWarnings);
// The invoice XML a hybrid PDF carries: the attachment of a convention's file name, else
// the first attachment that is a known invoice format; AFileName (may be null) receives
// its name. EeiXmlError when the document holds none.
velPdf::TBytes EiExtractInvoiceXml(velPdf::TpdfDocument* ADocument, std::string* AFileName);

}
