#pragma once

// The reader of UBL 2.1 invoices and credit notes in the EN 16931 binding (XRechnung,
// OIOUBL). A pure mapping: every field comes from one element path, with the credit-note
// variants, the binding's code conventions and the total in the tax currency; nothing is
// calculated, so every total is the one the document states. Missing or unreadable
// content is never an error.

#include <memory>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The UBL 2 namespaces: OASIS names every schema under one prefix, which documents must
// carry byte for byte.
#define VELEI_UBL_XSD "urn:oasis:names:spec" "ification:ubl:schema:xsd:"
inline constexpr std::string_view EiUblNamespacePrefix = VELEI_UBL_XSD;
inline constexpr const char* EiUblCbc = VELEI_UBL_XSD "CommonBasicComponents-2";
inline constexpr const char* EiUblCac = VELEI_UBL_XSD "CommonAggregateComponents-2";
inline constexpr const char* EiUblInvoice = VELEI_UBL_XSD "Invoice-2";
inline constexpr const char* EiUblCreditNote = VELEI_UBL_XSD "CreditNote-2";
#undef VELEI_UBL_XSD

// True for a document whose root is Invoice or CreditNote in its own UBL namespace.
bool EiIsUbl(const TeiXmlDocument* ADocument);
// The invoice of a UBL document; EeiXmlError "Kein UBL-Rechnungsdokument
// (Invoice/CreditNote)" for any other document.
std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument* ADocument);

// The building blocks of the reader; a null element reads as absent.
TeiId EiUblReadId(const TeiXmlNode* AElement, std::string_view AAttribute = "schemeID");
void EiUblReadAddress(const TeiXmlNode* AAddress, TeiAddress& ATarget);
// AInvoice, given for the seller only, receives a SEPA creditor identifier.
void EiUblReadParty(const TeiXmlNode* AParty, TeiParty& ATarget, TeiInvoice* AInvoice);
void EiUblReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& ATarget);
// The line with its sub-lines at any depth, read without recursion.
void EiUblReadLine(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget);

}
