#pragma once

// The reader of Finnish Finvoice messages (the element set of version 3.0; any version
// attribute is recorded): an element-to-field mapping that takes every total as the
// message states it. Amounts are written with a decimal comma. Missing or malformed
// content is never an error.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// True for a root Finvoice, in any namespace or none.
bool EiIsFinvoice(const TeiXmlDocument* ADocument);
// EeiXmlError "Keine Finvoice-Datei" for any other document.
std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument* ADocument);

// The child's text trimmed, its first comma read as the decimal point; without value when
// it does not parse ("1 234,56" and "1,234,56" do not).
TeiDecimal EiFinvoiceAmount(const TeiXmlNode* AElement, std::string_view AChildName);
// The child's date (yyyymmdd); empty when it does not parse.
TeiDate EiFinvoiceDate(const TeiXmlNode* AElement, std::string_view AChildName);
// A SellerPostalAddressDetails or BuyerPostalAddressDetails element, whose children carry
// the prefix ("Seller", "Buyer") except CountryCode; nothing without element.
void EiReadFinvoiceAddress(const TeiXmlNode* AElement, std::string_view APrefix, TeiAddress& AAddress);

}
