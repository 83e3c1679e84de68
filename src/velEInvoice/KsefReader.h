#pragma once

// The reader of Polish KSeF invoices of the logical structure FA(3): parties, header,
// lines, the VAT summary of fixed numbered fields per rate group turned into breakdowns
// (the rates of the standard-rate groups taken from the lines), payment and settlement;
// the line total, tax-exclusive amount and tax total derived, and a gap between lines and
// summary carried as one document-level allowance or charge. Missing or malformed content
// is never an error.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The base under which the Polish tax administration publishes its document schemas.
inline constexpr const char* EiKsefNamespaceBase = "http://crd.gov.pl/wzor/";

// True for a root Faktura in a namespace beginning with EiKsefNamespaceBase (compared
// without regard to case).
bool EiIsKsef(const TeiXmlDocument* ADocument);
// EeiXmlError "Keine KSeF-Rechnung (Faktura)" for any other document.
std::unique_ptr<TeiInvoice> EiReadKsef(const TeiXmlDocument* ADocument);

// An Adres element into the address; nothing without element.
void EiReadKsefAddress(const TeiXmlNode* AElement, TeiAddress& AAddress);
// A DaneKontaktowe element into the party's contact; nothing without element.
void EiReadKsefContact(const TeiXmlNode* AElement, TeiParty& AParty);
// The VAT category and rate of a line's P_12 text.
void EiKsefRateCategory(std::string_view AText, std::string& ACategory, TeiDecimal& ARate);
// The rate group digit (1 to 5) of a standard rate.
int EiKsefRateGroup(const TeiDecimal& ARate);
// The rate of the first standard-rated line in the group, else the default text's decimal.
TeiDecimal EiKsefLineRate(const TeiInvoice& AInvoice, int AGroup, std::string_view ADefault);
// One breakdown when the taxable-amount text is not empty; an empty tax text gives 0.
void EiKsefAddVat(TeiInvoice& AInvoice, const std::string& ACategory, const TeiDecimal& ARate,
    const std::string& ATaxable, const std::string& ATax);

}
