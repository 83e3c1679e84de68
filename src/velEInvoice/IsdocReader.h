#pragma once

// The reader of Czech ISDOC invoices (version 6, and any other version by the root's
// namespace): document type, payment means and tax categories mapped to EN 16931 codes,
// document-level allowances and charges carried as invoice lines tagged by their note,
// and the line and allowance totals that ISDOC does not state derived. Missing or
// malformed content is never an error.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The namespace base of every ISDOC version.
inline constexpr const char* EiIsdocNamespaceBase = "http://isdoc.cz/namespace/";
// The note that marks an invoice line as a document-level allowance or charge; a
// separator and the reason code may follow.
inline constexpr const char* EiIsdocAllowanceChargeNote = "velEInvoice:AllowanceCharge";

// True for a root Invoice in a namespace under EiIsdocNamespaceBase (compared without
// regard to case).
bool EiIsIsdoc(const TeiXmlDocument* ADocument);
// EeiXmlError "Keine ISDOC-Datei" for any other document.
std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument* ADocument);

std::string EiIsdocTypeCodeOf(std::string_view ADocumentType);
std::string EiIsdocMeansCodeOf(std::string_view AMeansCode);
// "S" for a positive Percent, else "E" when VATApplicable is "false", else "Z"; ANs is
// the namespace of the document's elements.
std::string EiIsdocCategoryOf(const TeiXmlNode* ACategory, std::string_view ANs);
// The party of a role element (AccountingSupplierParty, ...); nothing without a Party.
void EiIsdocReadParty(const TeiXmlNode* ARole, std::string_view ANs, TeiParty& ATarget);

}
