#pragma once

// The reader of Austrian ebInterface invoices, of every schema version under the common
// schema base: elements mapped one by one, then the line total, the tax-exclusive amount,
// the allowance and charge totals and the tax total derived from what was read. Missing
// or malformed content is never an error, except a list line item without quantity or
// unit price, which the schema requires.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The schema base that every ebInterface namespace begins with; the version segment
// ("6p1") follows it.
inline constexpr const char* EiEbInterfaceNamespaceBase = "http://www.ebinterface.at/schema/";

// True for a root Invoice in a namespace beginning with EiEbInterfaceNamespaceBase
// (compared without regard to case).
bool EiIsEbInterface(const TeiXmlDocument* ADocument);
// Whether an ebInterface namespace names a version before 5.0 (3.0 to 4.3), whose taxes
// stand in other elements: such files are neither read nor detected as ebInterface.
bool EiEbInterfaceBeforeFive(std::string_view ANamespace);
// EeiXmlError "Keine ebInterface-Datei" for any other document; EeiXmlError
// "ebInterface: Position ohne Quantity oder UnitPrice" for such a list line item;
// EeiXmlError "ebInterface 4.3 wird nicht unterstützt; ..." for a version before 5.0.
std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument* ADocument);
// A Biller or InvoiceRecipient element into the party (untouched without element); the
// text of its OrderReference/OrderID is returned.
std::string EiReadEbInterfaceParty(const TeiXmlNode* AElement, TeiParty& AParty);
// The UNTDID 1001 code of a DocumentType ("380" for any unknown one).
std::string EiEbInterfaceDocumentType(std::string_view ADocumentType);

}
