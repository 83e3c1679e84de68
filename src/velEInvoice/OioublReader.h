#pragma once

// The reader of OIOUBL, the Danish profile of UBL 2: the UBL reader's result with the
// Danish identifier schemes turned into ISO/IEC 6523 code designators, the tax category
// names into EN 16931 category codes, allowance factors into percentages and the
// tax-exclusive total recomputed from the other totals.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The invoice of an OIOUBL document; fails as EiReadUbl fails for a document that is not
// UBL.
std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument* ADocument);

// "StandardRated" "S", "ReverseCharge" "AE", "ZeroRated" "Z"; anything else unchanged.
std::string EiOioublTaxCategoryOf(std::string_view ACategory);
// The code designator of an OIOUBL scheme; for "DK:CVR" a leading "DK" (any case) is
// also removed from AIdentifier's Value. Unknown schemes pass through unchanged, "ZZZ"
// and a "CC:VAT" of a country without a designator give the empty scheme.
std::string EiOioublSchemeOf(std::string_view AScheme, TeiId& AIdentifier);
TeiId EiOioublMapId(const TeiId& AId);
// The party's identifiers mapped in place; a tax registration without a VAT identifier
// becomes the VAT identifier.
void EiOioublMapParty(TeiParty& AParty);

}
