#pragma once

// The invoice model as JSON with the model's field names: texts as they are, decimals
// in their shortest text ("" without value), dates as yyyy-mm-dd ("" for none),
// attachment bytes in base64. For tests and checks from outside.

#include <string>

#include "velEInvoice/Invoice.h"

namespace velEInvoice {

std::string EiInvoiceJson(const TeiInvoice& AInvoice);

}
