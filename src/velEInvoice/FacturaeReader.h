#pragma once

// The reader of Spanish Facturae invoice files (any version under the common namespace
// prefix; the element set of 3.2.2): the first invoice of the batch, mapped element by
// element with every total as the file states it. Missing or malformed content is never
// an error.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The prefix every Facturae namespace shares (scheme and host up to the dot after its
// Facturae label), compared without regard to case.
inline constexpr const char* EiFacturaeNamespacePrefix = "http://www.facturae.";

bool EiIsFacturae(const TeiXmlDocument* ADocument);
// EeiXmlError "Keine Facturae-Datei" for any other document.
std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument* ADocument);

// A SellerParty or BuyerParty element into AParty; its administrative centres go to the
// invoice's extensions. Nothing is done for null.
void EiReadFacturaeParty(const TeiXmlNode* AParty, TeiParty& ATarget, TeiInvoice& AInvoice);
std::string EiFacturaePaymentMeans(std::string_view ACode);
std::string EiFacturaeUnitCode(std::string_view ACode);

}
