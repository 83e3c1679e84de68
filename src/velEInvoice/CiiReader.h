#pragma once

// The reader of UN/CEFACT Cross Industry Invoice D16B: Factur-X and ZUGFeRD 2.x in every
// profile from MINIMUM to EXTENDED, and the CII form of EN 16931 and XRechnung. One
// mapping serves all profiles: the reader looks for every element it knows, by namespace
// URI and local name, and leaves what a small profile lacks empty. Missing or unreadable
// content is never an error.

#include <memory>
#include <string>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

inline constexpr const char* EiCiiRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
inline constexpr const char* EiCiiRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
inline constexpr const char* EiCiiUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
inline constexpr const char* EiCiiQdt = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

// True for a document whose root is rsm:CrossIndustryInvoice.
bool EiIsCii(const TeiXmlDocument* ADocument);
// The invoice of a CII document; EeiXmlError "Kein CII-Rechnungsdokument
// (CrossIndustryInvoice)" for any other document.
std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument* ADocument);

// The building blocks of the reader.
void EiReadCiiParty(const TeiXmlNode* AParty, TeiParty& ATarget);
void EiReadCiiAddress(const TeiXmlNode* AAddress, TeiAddress& ATarget);
// Fills the line and returns the text of its ram:ParentLineID.
std::string EiReadCiiLine(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget);
// udt:DateTimeString, else udt:DateString, else qdt:DateTimeString of a date element.
TeiDate EiCiiDate(const TeiXmlNode* ADateElement);
// True for a charge: the indicator text "true" in any letter case or "1", surrounding
// white space trimmed; anything else is an allowance.
bool EiCiiChargeIndicator(const TeiXmlNode* AAllowanceCharge);
// UNTDID 2475 date codes of CII to UNTDID 2005: "5" to "3", "29" to "35", "72" to "432".
std::string EiVatDateCodeFromCii(const std::string& ACode);

}
