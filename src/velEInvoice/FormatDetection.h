#pragma once

// Which of the supported invoice formats a parsed document is, told by its root element
// alone, and the reading of a document by the reader of its format.

#include <memory>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The format codes; EiFormatNames holds the display name of each.
enum : int {
    efUnknown = 0,
    efUbl = 1,
    efCii = 2,
    efFatturaPA = 3,
    efFacturae = 4,
    efEbInterface = 5,
    efKsef = 6,
    efIsdoc = 7,
    efFinvoice = 8,
    efOioubl = 9,
    efZugferd1 = 10,
};
inline constexpr int EiFormatCount = 11;
extern const char* const EiFormatNames[EiFormatCount];

// 0 for no document, no root or a root no rule names; the first matching rule decides.
int EiDetectFormat(const TeiXmlDocument* ADocument);
// The invoice of the detected format's reader, whose errors pass unchanged; code 0
// raises EeiXmlError "Format wird nicht unterstützt: LOCALNAME (NAMESPACE)".
std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument* ADocument);

}
