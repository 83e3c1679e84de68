/*
 * Maps a parsed document to a format code by its root element and hands it to the reader
 * registered under that code. EiReadInvoice starts with EiDetectFormat and uses the result as an
 * index into its reader table, just as the code indexes EiFormatNames. The enum, both tables and
 * EiFormatCount therefore have to change together. No state is kept between calls.
 */
#include "velEInvoice/FormatDetection.h"

#include <string>
#include <string_view>

#include "velEInvoice/CiiReader.h"
#include "velEInvoice/EbInterfaceReader.h"
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/KsefReader.h"
#include "velEInvoice/OioublReader.h"
#include "velEInvoice/UblReader.h"
#include "velEInvoice/Zugferd1Reader.h"

namespace velEInvoice {

const char* const EiFormatNames[EiFormatCount] = {"unbekannt", "UBL 2.1", "UN/CEFACT CII D16B", "FatturaPA 1.2.2",
    "Facturae 3.2.2", "ebInterface 6.1", "KSeF FA(3)", "ISDOC 6.0.2", "Finvoice 3.0", "OIOUBL 2.1", "ZUGFeRD 1.0 (CII D13B)"};

int EiDetectFormat(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    if (!root)
        return efUnknown;
    // OIOUBL shares the UBL syntax, so only the CustomizationID tells them apart: "OIOUBL-2.02"
    // gives efOioubl, a text with another start gives efUbl.
    if (EiIsUbl(ADocument))
        return root->ChildText(EiUblCbc, "CustomizationID").starts_with("OIOUBL-2") ? efOioubl : efUbl;
    if (EiIsCii(ADocument))
        return efCii;
    if (EiIsFatturaPA(ADocument))
        return efFatturaPA;
    // Below, the namespace bases are compared with letter case.
    const std::string_view name = root->LocalName();
    const std::string_view ns = root->NamespaceURI();
    if (name == "Facturae" && ns.starts_with(EiFacturaeNamespacePrefix))
        return efFacturae;
    // The ebInterface versions before 5.0 are not read (EiReadEbInterface says so), so
    // they are none of the formats.
    if (name == "Invoice" && ns.starts_with(EiEbInterfaceNamespaceBase) && !EiEbInterfaceBeforeFive(ns))
        return efEbInterface;
    if (name == "Faktura" && ns.starts_with(EiKsefNamespaceBase))
        return efKsef;
    // The root name Invoice is shared with ebInterface, so here the namespace decides, not the
    // name.
    if (name == "Invoice" && ns.starts_with(EiIsdocNamespaceBase))
        return efIsdoc;
    if (name == "Finvoice")
        return efFinvoice;
    if (name == "CrossIndustryDocument")
        return efZugferd1;
    return efUnknown;
}

std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument* ADocument)
{
    using TFormatReader = std::unique_ptr<TeiInvoice> (*)(const TeiXmlDocument*);
    // The slots follow the enum order. Slot 0 is null and never called, because the efUnknown
    // branch below either returns or throws.
    static const TFormatReader readers[EiFormatCount] = {nullptr, EiReadUbl, EiReadCii, EiReadFatturaPA, EiReadFacturae,
        EiReadEbInterface, EiReadKsef, EiReadIsdoc, EiReadFinvoice, EiReadOioubl, EiReadZugferd1};
    const int code = EiDetectFormat(ADocument);
    if (code == efUnknown) {
        // An ebInterface file of a version before 5.0 gets the reader's refusal by version.
        if (EiIsEbInterface(ADocument) && EiEbInterfaceBeforeFive(ADocument->Root()->NamespaceURI()))
            return EiReadEbInterface(ADocument);
        // Root may be null here, also for a null document; the message then carries an empty name
        // and empty parentheses.
        const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
        throw EeiXmlError("Format wird nicht unterstützt: " + (root ? root->LocalName() : std::string()) + " ("
            + (root ? root->NamespaceURI() : std::string()) + ")");
    }
    return readers[code](ADocument);
}

}
