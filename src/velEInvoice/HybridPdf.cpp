/*
 * Puts an invoice XML into a PDF and gets it out again. EiEmbedInvoice derives the profile, writes
 * the invoice as CII and passes the bytes to EiEmbedInvoiceXml, which attaches them and converts
 * the document with XMP properties describing the attachment. Flavour and profile together settle
 * the file name, the namespace and the declared level, so the attachment and its metadata agree.
 * EiExtractInvoiceXml goes the other way and relies on format detection rather than on the
 * metadata.
 */
#include "velEInvoice/HybridPdf.h"

#include <algorithm>

#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/FormatDetection.h"
#include "velEInvoice/Xml.h"
#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"

namespace velEInvoice {

namespace {

// The XMP identity of one flavour: the namespace URI and the prefix its properties are written
// with.
struct THybridConvention {
    const char* Namespace;
    const char* Prefix;
};

// Indexed by TeiHybridFlavour, so the rows must keep the order hfFacturX, hfZugferd2, hfZugferd1.
// Two rows share the prefix "zf" and differ in the namespace only.
const THybridConvention HybridConventions[3] = {
    {"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#", "fx"},
    {"urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#", "zf"},
    {"urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#", "zf"},
};

const char* const HybridVersion = "1.0";

// Lowers A to Z only, independent of the locale; the bytes of multi-byte UTF-8 characters stay as
// they are.
std::string HybridLower(std::string_view AText)
{
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One property entry of the extension schema. Both arguments go into the markup unescaped, so they
// must not contain characters special to XML.
std::string HybridProperty(const char* AName, const char* ADescription)
{
    return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + AName
           + "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
             "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>"
           + ADescription + "</pdfaProperty:description></rdf:li>";
}

}

std::string EiHybridProfileName(std::string_view AGuideline)
{
    const std::string id = HybridLower(AGuideline);
    // The first marker found anywhere in the identifier wins, so a longer marker has to stand
    // before its own beginning: an identifier with "factur-x.eu:1p0:basicwl" also contains
    // "factur-x.eu:1p0:basic" and would otherwise be reported as BASIC. Markers must be in lower
    // case, because they are searched in the lowered text.
    static const std::pair<const char*, const char*> rules[] = {
        {"factur-x.eu:1p0:minimum", "MINIMUM"},
        {"factur-x.eu:1p0:basicwl", "BASIC WL"},
        {"factur-x.eu:1p0:basic", "BASIC"},
        {"factur-x.eu:1p0:extended", "EXTENDED"},
        {"xeinkauf.de:kosit:xrechnung", "XRECHNUNG"},
        {"ferd:crossindustrydocument:invoice:1p0:comfort", "COMFORT"},
        {"ferd:crossindustrydocument:invoice:1p0:extended", "EXTENDED"},
        {"ferd:crossindustrydocument:invoice:1p0:basic", "BASIC"},
    };
    for (const auto& [marker, profile] : rules)
        if (id.find(marker) != std::string::npos)
            return profile;
    // An empty identifier ends here too.
    return "EN 16931";
}

std::string EiHybridXmp(const std::string& ANamespace, const std::string& APrefix, const std::string& AFileName,
                        const std::string& AVersion, const std::string& AConformanceLevel)
{
    // The first description declares the schema, the second gives the values. PDF/A demands such a
    // declaration for properties outside its predefined schemas, so a property added to one part
    // must be added to the other.
    std::string x = "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
                    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
                    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                    "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
                    "<pdfaSchema:namespaceURI>" + ANamespace + "</pdfaSchema:namespaceURI>"
                    "<pdfaSchema:prefix>" + APrefix + "</pdfaSchema:prefix>"
                    "<pdfaSchema:property><rdf:Seq>";
    x += HybridProperty("DocumentFileName", "The name of the embedded XML document");
    x += HybridProperty("DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER");
    x += HybridProperty("Version", "The actual version of the standard applying to the embedded XML document");
    x += HybridProperty("ConformanceLevel", "The conformance level of the embedded XML document");
    x += "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";
    // The prefix appears in the namespace declaration and in each element name; "fx" yields
    // xmlns:fx and fx:Version.
    const std::string& p = APrefix;
    x += "<rdf:Description rdf:about=\"\" xmlns:" + p + "=\"" + ANamespace + "\">";
    x += "<" + p + ":DocumentType>INVOICE</" + p + ":DocumentType>";
    x += "<" + p + ":DocumentFileName>" + AFileName + "</" + p + ":DocumentFileName>";
    x += "<" + p + ":Version>" + AVersion + "</" + p + ":Version>";
    x += "<" + p + ":ConformanceLevel>" + AConformanceLevel + "</" + p + ":ConformanceLevel>";
    x += "</rdf:Description>";
    return x;
}

std::string EiHybridFileName(TeiHybridFlavour AFlavour, const std::string& AProfile)
{
    // The profile matters for Factur-X only: XRECHNUNG becomes "xrechnung.xml" there, but stays
    // "zugferd-invoice.xml" under hfZugferd2.
    switch (AFlavour) {
    case hfZugferd2:
        return "zugferd-invoice.xml";
    case hfZugferd1:
        return "ZUGFeRD-invoice.xml";
    case hfFacturX:
    default:
        return AProfile == "XRECHNUNG" ? "xrechnung.xml" : "factur-x.xml";
    }
}

void EiEmbedInvoiceXml(velPdf::TpdfDocument* ADocument, const velPdf::TBytes& AXml, const std::string& AProfile,
                       TeiHybridFlavour AFlavour)
{
    // ZUGFeRD 1.0 declares its own syntax (CrossIndustryDocument, CII D13B) and levels: a
    // file in another syntax or a level that version lacks would be mislabelled.
    if (AFlavour == hfZugferd1) {
        // Stays null when parsing raises EeiXmlError. EiDetectFormat answers efUnknown for null,
        // so malformed XML gets the same refusal as a foreign syntax.
        std::unique_ptr<TeiXmlDocument> parsed;
        try {
            parsed = TeiXmlDocument::Parse(std::string_view(reinterpret_cast<const char*>(AXml.data()), AXml.size()));
        } catch (const EeiXmlError&) {
        }
        if (EiDetectFormat(parsed.get()) != efZugferd1)
            throw EeiXmlError("Als ZUGFeRD 1.0 lässt sich nur eine Rechnung in der Syntax von ZUGFeRD 1.0 (CrossIndustryDocument) einbetten.");
        if (AProfile != "BASIC" && AProfile != "COMFORT" && AProfile != "EXTENDED")
            throw EeiXmlError("ZUGFeRD 1.0 kennt das Profil " + AProfile + " nicht (nur BASIC, COMFORT und EXTENDED).");
    }
    // A value beyond the enum falls back to Factur-X, matching the default branch of
    // EiHybridFileName.
    const THybridConvention& convention = HybridConventions[AFlavour <= hfZugferd1 ? AFlavour : hfFacturX];
    const std::string fileName = EiHybridFileName(AFlavour, AProfile);
    // MINIMUM and BASIC WL carry no invoice lines, so their XML cannot stand in for the visible
    // invoice and is related as data, not as an alternative.
    const velPdf::TpdfAFRelationship relationship =
        AProfile == "MINIMUM" || AProfile == "BASIC WL" ? velPdf::afrData : velPdf::afrAlternative;
    velPdf::PdfAddAttachment(ADocument, fileName, AXml, "text/xml", "Rechnung als XML (" + AProfile + ")", relationship, true);
    velPdf::TpdfAOptions options = velPdf::TpdfAOptions::Default();
    // Part 3 is needed because earlier parts of PDF/A do not admit an embedded XML file.
    options.Part = 3;
    options.Conformance = "B";
    // The same fileName was given to the attachment above; the XMP must name exactly that file for
    // a reader to find it.
    options.XmpExtra = EiHybridXmp(convention.Namespace, convention.Prefix, fileName, HybridVersion, AProfile);
    options.Producer = "velEInvoice (velPdf)";
    velPdf::PdfAConvert(ADocument, options);
}

void EiEmbedInvoice(velPdf::TpdfDocument* ADocument, const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour,
                    std::vector<std::string>* AWarnings)
{
    if (AFlavour == hfZugferd1)
        throw EeiXmlError("ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden.");
    // Profile and CII scope both come from Specification, which keeps the declared level in step
    // with the written content.
    const std::string profile = EiHybridProfileName(AInvoice.Specification);
    std::unique_ptr<TeiXmlDocument> written = EiWriteCii(AInvoice, EiCiiScopeOf(AInvoice.Specification), AWarnings);
    const std::string text = written->SaveToBytes(xiIndent);
    EiEmbedInvoiceXml(ADocument, velPdf::TBytes(text.begin(), text.end()), profile, AFlavour);
}

velPdf::TBytes EiExtractInvoiceXml(velPdf::TpdfDocument* ADocument, std::string* AFileName)
{
    // The list must outlive order, which holds pointers to its elements, and must not change size
    // meanwhile.
    const std::vector<velPdf::TpdfAttachment> attachments = velPdf::PdfListAttachments(ADocument);
    // The names of the conventions first, then any other attachment that is an invoice.
    std::vector<const velPdf::TpdfAttachment*> order;
    // The outer loop runs over the names, so their order ranks the candidates: with
    // "zugferd-invoice.xml" attached before "factur-x.xml", the latter is still tried first.
    // Lowering the name lets "ZUGFeRD-invoice.xml" match the third entry.
    for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"})
        for (const velPdf::TpdfAttachment& attachment : attachments)
            if (HybridLower(attachment.FileName) == name)
                order.push_back(&attachment);
    // Compares addresses, not names, so each attachment is queued once and two of the same name
    // both remain.
    for (const velPdf::TpdfAttachment& attachment : attachments)
        if (std::find(order.begin(), order.end(), &attachment) == order.end())
            order.push_back(&attachment);
    for (const velPdf::TpdfAttachment* attachment : order) {
        velPdf::TpdfStream* stream = velPdf::PdfEmbeddedFileStream(ADocument, attachment->FileSpec);
        if (!stream)
            continue;
        // An attachment that cannot be decoded or parsed is no invoice; the search goes on.
        velPdf::TBytes data;
        try {
            data = ADocument->StreamData(stream);
            // Parsed only to test the format; a conventional file name alone is not enough. The
            // caller receives the raw bytes.
            auto parsed = TeiXmlDocument::Parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            if (EiDetectFormat(parsed.get()) == efUnknown)
                continue;
        } catch (const std::exception&) {
            continue;
        }
        // Set only on success, in the attachment's own spelling; when nothing is found the
        // caller's string keeps its content.
        if (AFileName)
            *AFileName = attachment->FileName;
        return data;
    }
    throw EeiXmlError("Die PDF-Datei enthält keine eingebettete E-Rechnung.");
}

}
