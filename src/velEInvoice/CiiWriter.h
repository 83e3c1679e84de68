#pragma once

// The writer of UN/CEFACT Cross Industry Invoice D16B, the library's only invoice writer:
// an invoice model to a CII document for one Factur-X / ZUGFeRD 2.x profile or for no
// profile restriction. Each element is written only from the profile level that uses it,
// and the finished tree is pruned to the profile's element paths (CiiPathSets.h); what
// is left out with content, and what the writer cannot carry (sub-lines outside
// EXTENDED, third-party payments, further preceding invoices), is reported as a German
// warning.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// csFull: no profile restriction; the five profiles from the smallest to the largest.
enum TeiCiiScope : uint8_t { csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended };

// The document of the invoice for the scope; warnings are added to AWarnings (may be
// null), each text once.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, std::vector<std::string>* AWarnings);
// The scope of a guideline identifier (BT-24): the profile it names, csEN16931 for the
// bare identifier of EN 16931:2017, csFull for anything else (XRechnung included).
TeiCiiScope EiCiiScopeOf(std::string_view AGuideline);
// UNTDID 2005 date codes to UNTDID 2475: "3" to "5", "35" to "29", "432" to "72"; any
// other text unchanged.
std::string EiVatDateCodeToCii(const std::string& ACode);
// The VAT categories of exempt supplies, which state an exemption reason: E, AE, K, G, O.
bool EiIsExemptVatCategory(std::string_view ACategory);
// At least 15 characters, two capital letters, two digits: written as an IBAN.
bool EiLooksLikeIban(std::string_view AText);

}
