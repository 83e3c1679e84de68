// Fuzz target of the invoice library's XML parser and readers. Contract: no sanitizer
// report; only the library's own exceptions (EeiXmlError, EeiDecimalError) escape the
// parser and the readers; a parsed tree is at most 512 elements deep; what the writer
// saves parses again, and from the second save on the text stays the same (the first
// save may still change: a text of control characters only is written as an empty
// element with an end tag, which reads back as an element without text); the CII,
// ZUGFeRD 1.0, UBL, OIOUBL, FatturaPA, ISDOC, Facturae, ebInterface, KSeF and Finvoice
// readers run on whatever parses, and what they give is written as CII for every scope;
// EiDetectFormat gives a code of EiFormatNames and EiReadInvoice raises only the library's
// own errors.
//
//   build-fuzz/bin/EInvoiceXmlFuzzer -max_total_time=300 -len_control=0 -dict=fuzz/EInvoiceXml.dict /tmp/fuzz-einvoice build/tests/velEInvoice/data/{cii,zugferd1,ubl,oioubl,fatturapa,isdoc,facturae,ebinterface,ksef,finvoice,xml} fuzz/corpus/EInvoiceXml
//   (the fixtures as the test build writes them, the UBL ones with their namespaces)

#include "FuzzSupport.h"

#include <string>
#include <vector>

#include "velEInvoice/CiiReader.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/Decimal.h"
#include "velEInvoice/EbInterfaceReader.h"
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/FormatDetection.h"
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/KsefReader.h"
#include "velEInvoice/OioublReader.h"
#include "velEInvoice/Xml.h"
#include "velEInvoice/UblReader.h"
#include "velEInvoice/Zugferd1Reader.h"

using namespace velEInvoice;
using VelmoraFuzz::Check;

namespace {

int Depth(const TeiXmlNode* ARoot)
{
    int deepest = 0;
    std::vector<std::pair<const TeiXmlNode*, int>> pending{{ARoot, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : node->Children())
            pending.push_back({child.get(), depth + 1});
    }
    return deepest;
}

// What a reader gave is written as CII for every scope and saved.
void WriteAll(const TeiInvoice& AInvoice)
{
    for (TeiCiiScope scope : {csFull, csMinimum, csBasicWL, csBasic, csEN16931, csExtended}) {
        std::vector<std::string> warnings;
        EiWriteCii(AInvoice, scope, &warnings)->SaveToString(xiIndent);
    }
}

void Read(const TeiXmlDocument* ADocument)
{
    try {
        std::unique_ptr<TeiInvoice> invoice;
        if (EiIsCii(ADocument)) {
            invoice = EiReadCii(ADocument);
            WriteAll(*invoice);
            try {
                invoice->Calculate();
            } catch (const EeiDecimalError&) {
            }
        } else if (EiIsZugferd1(ADocument)) {
            invoice = EiReadZugferd1(ADocument);
        } else if (EiIsUbl(ADocument)) {
            invoice = EiReadUbl(ADocument);
            WriteAll(*invoice);
            invoice = EiReadOioubl(ADocument);
        } else if (EiIsFatturaPA(ADocument)) {
            invoice = EiReadFatturaPA(ADocument);
        } else if (EiIsIsdoc(ADocument)) {
            invoice = EiReadIsdoc(ADocument);
        } else if (EiIsFacturae(ADocument)) {
            invoice = EiReadFacturae(ADocument);
        } else if (EiIsEbInterface(ADocument)) {
            invoice = EiReadEbInterface(ADocument);
        } else if (EiIsKsef(ADocument)) {
            invoice = EiReadKsef(ADocument);
        } else if (EiIsFinvoice(ADocument)) {
            invoice = EiReadFinvoice(ADocument);
        }
        if (invoice)
            WriteAll(*invoice);
    } catch (const EeiXmlError&) {
    } catch (const EeiDecimalError&) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<TeiXmlDocument> document;
    try {
        document = TeiXmlDocument::Parse(VelmoraFuzz::Text(data, size));
    } catch (const EeiXmlError&) {
        return 0;
    }
    Check(Depth(document->Root()) <= EiXmlMaxDepth);
    std::string saved = document->SaveToString(xiNone);
    std::unique_ptr<TeiXmlDocument> again, third;
    try {
        again = TeiXmlDocument::ParseString(saved);
        std::string second = again->SaveToString(xiNone);
        third = TeiXmlDocument::ParseString(second);
        Check(third->SaveToString(xiNone) == second);
    } catch (const EeiXmlError&) {
        Check(false);
    }
    Read(document.get());
    const int code = EiDetectFormat(document.get());
    Check(code >= 0 && code < EiFormatCount);
    try {
        std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(document.get());
        Check(code != 0);
    } catch (const EeiXmlError&) {
    } catch (const EeiDecimalError&) {
    }
    return 0;
}
