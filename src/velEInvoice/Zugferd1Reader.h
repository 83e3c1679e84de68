#pragma once

// ZUGFeRD 1.0 invoices (root CrossIndustryDocument): converted into CII D16B by renaming
// namespaces and containers, then read by the CII reader.

#include <memory>
#include <string>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// True when the root's local name is CrossIndustryDocument (its namespace is not tested).
bool EiIsZugferd1(const TeiXmlDocument* ADocument);
// A new CII D16B document; EeiXmlError "Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)"
// for any other root.
std::unique_ptr<TeiXmlDocument> EiConvertZugferd1(const TeiXmlDocument* ADocument);
// The invoice of a ZUGFeRD 1.0 document; the document is not changed.
std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument* ADocument);

std::string EiZugferd1Namespace(const std::string& AUri);
std::string EiZugferd1ElementName(const std::string& ALocalName, const std::string& AParentLocalName, int ALevel);
// Copies the attributes, text and (renamed) subtree of ASource into ATarget.
void EiCopyZugferd1Node(const TeiXmlNode* ASource, TeiXmlNode* ATarget, int ALevel);

}
