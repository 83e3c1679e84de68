// The validator's metadata group: the XMP stream, its packet header, well-formedness, the
// PDF/A identification, extension-schema coverage and, in PDF/A-1, Info against XMP. The
// packet is examined as text with simple tag matching.

#include <algorithm>
#include <cmath>
#include <map>

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

namespace velPdf {

namespace {

// Namespaces whose properties need no description in the packet. CheckExtensionSchemas compares
// whole strings, so the closing slash or # of an entry belongs to the match: a URI that differs
// only there counts as unknown and needs a description of its own.
const char* const ValidatorXmpPredefined[] = {
    "http://purl.org/dc/elements/1.1/",
    "http://ns.adobe.com/xap/1.0/",
    "http://ns.adobe.com/xap/1.0/rights/",
    "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
    "http://ns.adobe.com/pdf/1.3/",
    "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/",
    "http://www.aiim.org/pdfa/ns/id/",
    "http://www.aiim.org/pdfa/ns/extension/",
    "http://www.aiim.org/pdfa/ns/schema#",
    "http://www.aiim.org/pdfa/ns/property#",
    "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#",
    "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
    "http://ns.adobe.com/xap/1.0/t/",
    "http://ns.adobe.com/xmp/note/",
};

// Strips the four XML white-space characters from both ends. Text of nothing but white space gives
// an empty string, because the second loop stops where the first one left off.
std::string ValidatorTrimXmp(const std::string& AText)
{
    size_t a = 0, b = AText.size();
    while (a < b && (AText[a] == ' ' || AText[a] == '\t' || AText[a] == '\n' || AText[a] == '\r'))
        ++a;
    while (b > a && (AText[b - 1] == ' ' || AText[b - 1] == '\t' || AText[b - 1] == '\n' || AText[b - 1] == '\r'))
        --b;
    return AText.substr(a, b - a);
}

// Folds ASCII letters only and without a locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string ValidatorUpper(std::string AText)
{
    for (char& c : AText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return AText;
}

// The XMP text of a property, taking the first rdf:li of a container; white space counts as
// XML gives it (a Producer that ends in a blank keeps it, as in the Info dictionary).
std::string ValidatorXmpText(const std::string& AXmp, const std::string& AName)
{
    // The fallback for a property that is missing, has no list, or whose first item is not closed.
    std::string value = TpdfMetadata::XmpValue(AXmp, AName, true);
    size_t open = AXmp.find("<" + AName);
    if (open == std::string::npos)
        return value;
    size_t close = AXmp.find("</" + AName, open);
    size_t li = AXmp.find("<rdf:li", open);
    // An item behind the property's closing tag belongs to a later property and must not be taken
    // for this one.
    if (li == std::string::npos || (close != std::string::npos && li > close))
        return value;
    size_t gt = AXmp.find('>', li);
    size_t end = gt == std::string::npos ? std::string::npos : AXmp.find("</rdf:li>", gt);
    if (end == std::string::npos)
        return value;
    return PdfXmlUnescape(AXmp.substr(gt + 1, end - gt - 1));
}

}

// Walks the markup once, with a stack of the open element names. It judges the nesting and whether
// each construct is terminated, not entities or the syntax of attributes. Text without tags, even
// empty text, therefore passes.
bool PdfAXmpWellFormed(const std::string& AText)
{
    std::vector<std::string> stack;
    size_t i = 0;
    const size_t n = AText.size();
    while (i < n) {
        if (AText[i] != '<') {
            ++i;
            continue;
        }
        // Gives the position just behind the mark, or npos when the mark does not follow; the npos
        // test at the end of the loop body relies on that.
        auto skipTo = [&](const char* AMark, size_t AFrom) {
            size_t at = AText.find(AMark, AFrom);
            return at == std::string::npos ? std::string::npos : at + std::char_traits<char>::length(AMark);
        };
        if (AText.compare(i, 4, "<!--") == 0) {
            i = skipTo("-->", i + 4);
        } else if (AText.compare(i, 2, "<?") == 0) {
            i = skipTo("?>", i + 2);
        } else if (AText.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo("]]>", i + 9);
        } else {
            size_t j = i + 1;
            while (j < n && AText[j] != '>') {
                // A quoted value is passed over as a whole, since it may hold a > that does not
                // end the tag, as in a="x>y". A quote that is never closed makes the packet
                // malformed.
                if (AText[j] == '"' || AText[j] == '\'') {
                    size_t q = AText.find(AText[j], j + 1);
                    if (q == std::string::npos)
                        return false;
                    j = q;
                }
                ++j;
            }
            if (j >= n)
                return false;
            std::string tag = AText.substr(i + 1, j - i - 1);
            const bool closing = !tag.empty() && tag[0] == '/';
            const bool selfClosing = !tag.empty() && tag.back() == '/';
            // The name is what stands before the first space: rdf:li xml:lang="de" gives rdf:li,
            // and the closing tag /rdf:li gives the same text, so the two can be compared on the
            // stack.
            std::string name = ValidatorTrimXmp(closing ? tag.substr(1) : tag);
            name = name.substr(0, name.find(' '));
            name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\t' || c == '\n' || c == '\r'; }),
                       name.end());
            if (closing) {
                // Only the innermost open element may be closed: in <a><b></a> the top of the
                // stack is b, so the text fails.
                if (stack.empty() || stack.back() != name)
                    return false;
                stack.pop_back();
            } else if (!selfClosing) {
                stack.push_back(name);
            }
            i = j + 1;
            continue;
        }
        // An unterminated comment, processing instruction or CDATA section. It has to be caught
        // here: npos would also end the loop, and an empty stack would then pass for success.
        if (i == std::string::npos)
            return false;
    }
    return stack.empty();
}

// Checks the packet from the outside in: the stream, the xpacket header, the markup, the
// identification, then the schemas and Info. Apart from a missing stream, a finding does not end
// the check, so one run can report problems from several of these steps.
void TValidator::CheckMetadata()
{
    TpdfDict* catalog = FDoc->Catalog();
    TpdfStream* stream = catalog ? FDoc->ResolveStream(catalog->Get("Metadata")) : nullptr;
    if (!stream) {
        AddIssue(108, "XMP-Metadaten fehlen.");
        // Part 1 still compares Info when there is no packet. With empty text the date pairs are
        // passed over, while an /Author entry is reported because no creator item can be counted.
        if (FPart == 1)
            CheckInfoConsistency({});
        return;
    }
    if (FPart == 1 && stream->Dict()->Has("Filter"))
        AddIssue(109, "Metadatenstrom ist gefiltert.");
    const TBytes data = FDoc->DecodeStream(stream).Data;
    const std::string xmp = PdfXmpBytesToText(data);

    if (size_t at = xmp.find("<?xpacket"); at != std::string::npos) {
        size_t end = xmp.find("?>", at);
        // Without a closing ?> the header is taken to run to the end of the text.
        const std::string header = xmp.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The leading space ties the match to the start of an attribute name, so a longer name
        // that merely ends in bytes does not count.
        if (header.find(" bytes=") != std::string::npos)
            AddIssue(118, "xpacket mit Attribut bytes.");
        if (header.find(" encoding=") != std::string::npos)
            AddIssue(119, "xpacket mit Attribut encoding.");
    }
    if (!PdfAXmpWellFormed(xmp))
        AddIssue(120, "XMP ist nicht wohlgeformt.");
    // A packet in UTF-16 or UTF-32, which the reading above turns into UTF-8, is XMP for
    // PDF/A-1; PDF/A-4 takes UTF-8 only, whose bytes the reading leaves as they are.
    else if (FPart == 4 && xmp != std::string(data.begin(), data.end()))
        AddIssue(120, "XMP ist nicht in UTF-8 geschrieben.");

    // The identification counts only in its own namespace: a pdfaid prefix bound to another
    // URI is some other schema.
    std::string partText = TpdfMetadata::XmpValue(xmp, "pdfaid:part");
    const std::string confText = TpdfMetadata::XmpValue(xmp, "pdfaid:conformance");
    // The searched text is 13 characters long, so decl + 13 is the quotation mark and decl + 14
    // the first character of the URI. The mark found there is also the one searched for as the
    // end, which covers both kinds of quotes.
    if (size_t decl = xmp.find("xmlns:pdfaid="); decl != std::string::npos && decl + 14 < xmp.size()) {
        const size_t end = xmp.find(xmp[decl + 13], decl + 14);
        if (end != std::string::npos && xmp.compare(decl + 14, end - decl - 14, "http://www.aiim.org/pdfa/ns/id/") != 0)
            partText.clear();
    }
    // Also reached when the prefix is bound to a foreign URI, as the part was cleared above. Rule
    // 123 then stands alone; conformance and revision are not judged.
    if (partText.empty()) {
        AddIssue(123, "PDF/A-Kennung (pdfaid) fehlt.");
    } else {
        if (partText != std::to_string(FPart))
            AddIssue(124, "pdfaid:part ist " + partText + ", erwartet " + std::to_string(FPart) + ".");
        // Lower-case letters are accepted as well; the message for parts 1 to 3 still quotes the
        // value as written.
        const std::string conf = ValidatorUpper(confText);
        if (FPart == 4) {
            // Plain PDF/A-4 has no conformance property at all, not even an empty one.
            const bool bad = FLevel == 0 ? xmp.find("pdfaid:conformance") != std::string::npos
                                         : conf != std::string(1, static_cast<char>(FLevel));
            if (bad)
                AddIssue(125, "pdfaid:conformance passt nicht zu " + TpdfAFlavour::Make(FPart, FLevel).Name() + ".");
            if (TpdfMetadata::XmpValue(xmp, "pdfaid:rev") != "2020")
                AddIssue(126, "pdfaid:rev muss 2020 sein.");
        } else {
            // A higher level satisfies a lower one. A is accepted for every level, U for level U
            // and, from part 2 on, for level B. With level B, a packet saying U thus passes in
            // part 2 but gives rule 125 in part 1.
            bool accepted = conf == "A";
            if (FLevel == u'U')
                accepted = accepted || conf == "U";
            if (FLevel == u'B')
                accepted = accepted || conf == "B" || (FPart >= 2 && conf == "U");
            if (!accepted)
                AddIssue(125, "pdfaid:conformance ist \"" + confText + "\", erwartet " + std::string(1, static_cast<char>(FLevel)) + ".");
            if (xmp.find("pdfaid:rev") != std::string::npos || (FPart == 1 && xmp.find("pdfaid:corr") != std::string::npos)) {
                AddIssue(121, "Unbekannte Eigenschaft im Schema pdfaid.");
                AddIssue(122, "Unbekannte Eigenschaft im Schema pdfaid.");
            }
        }
    }
    // Runs whatever the identification gave, so a packet with a wrong or missing part still has
    // its properties checked.
    if (FPart <= 3)
        CheckExtensionSchemas(xmp);
    if (FPart == 1)
        CheckInfoConsistency(xmp);
}

// Works in three passes: the first maps prefixes to URIs, the second collects the URIs the packet
// describes, the third looks up the prefix of each property found in an rdf:Description. The map
// covers the whole packet without regard to scope, so the last binding of a prefix is the one
// used.
void TValidator::CheckExtensionSchemas(const std::string& AXmp)
{
    std::map<std::string, std::string> prefixes;
    for (size_t at = AXmp.find("xmlns:"); at != std::string::npos; at = AXmp.find("xmlns:", at + 1)) {
        size_t eq = AXmp.find('=', at + 6);
        if (eq == std::string::npos || eq + 1 >= AXmp.size())
            break;
        const char mark = AXmp[eq + 1];
        size_t end = AXmp.find(mark, eq + 2);
        if (end == std::string::npos)
            break;
        // For xmlns:dc="..." at position 0 the equals sign is at 8 and the quote at 9: the prefix
        // is the two characters from 6, and the URI starts at 10.
        const std::string prefix = AXmp.substr(at + 6, eq - at - 6), uri = AXmp.substr(eq + 2, end - eq - 2);
        // The namespaces of the extension schemas themselves are bound to fixed prefixes.
        if (const std::string_view fixed = PdfAExtensionPrefix(uri); !fixed.empty() && prefix != fixed)
            AddIssue(155, "Erweiterungsschema: Namensraum " + uri + " mit dem Präfix " + prefix + " statt " + std::string(fixed) + ".");
        prefixes[prefix] = uri;
    }
    std::vector<std::string> described;
    for (size_t at = AXmp.find("pdfaSchema:namespaceURI"); at != std::string::npos; at = AXmp.find("pdfaSchema:namespaceURI", at + 1)) {
        size_t gt = AXmp.find('>', at);
        if (gt == std::string::npos)
            break;
        size_t lt = AXmp.find('<', gt);
        // A self-closing element has no text to read. The search also hits the closing tags, which
        // add the trimmed text up to the next tag, usually an empty string.
        if (AXmp[gt - 1] != '/' && lt != std::string::npos)
            described.push_back(ValidatorTrimXmp(AXmp.substr(gt + 1, lt - gt - 1)));
    }
    // True only for a prefix that is bound to a URI neither predefined nor described. An unbound
    // prefix gives false and is not reported here.
    auto undescribed = [&](const std::string& APrefix) {
        auto it = prefixes.find(APrefix);
        if (it == prefixes.end())
            return false;
        if (std::any_of(std::begin(ValidatorXmpPredefined), std::end(ValidatorXmpPredefined), [&](const char* u) { return it->second == u; }))
            return false;
        return std::find(described.begin(), described.end(), it->second) == described.end();
    };
    // One property without a description breaks both rules, the one for the schema and the one for
    // the value type, so both issues are added together.
    auto report = [&](const std::string& AProperty) {
        AddIssue(121, "XMP-Eigenschaft ohne Schema-Beschreibung: " + AProperty);
        AddIssue(122, "XMP-Eigenschaft ohne Werttyp: " + AProperty);
    };
    size_t pos = 0;
    while ((pos = AXmp.find("<rdf:Description", pos)) != std::string::npos) {
        size_t gt = AXmp.find('>', pos);
        if (gt == std::string::npos)
            break;
        const bool selfClosing = AXmp[gt - 1] == '/';
        // The attributes of the start tag, without the "/" of a self-closing tag.
        const std::string start = AXmp.substr(pos, gt - pos - (selfClosing ? 1 : 0));
        // Splits the start tag at white space. A piece counts as a property when it has both a
        // colon and an equals sign, as xmp:Rating="5" does; the tag name itself has no equals sign
        // and drops out.
        size_t a = 0;
        while (a < start.size()) {
            size_t b = start.find_first_of(" \t\n\r", a);
            if (b == std::string::npos)
                b = start.size();
            const std::string piece = start.substr(a, b - a);
            a = b + 1;
            size_t colon = piece.find(':');
            if (colon == std::string::npos || piece.find('=') == std::string::npos || piece.rfind("xmlns", 0) == 0 ||
                piece.rfind("rdf:", 0) == 0 || piece.rfind("xml:", 0) == 0)
                continue;
            if (undescribed(piece.substr(0, colon)))
                report(piece);
        }
        // A self-closing description has no body: the next description's start tag is not
        // one of its properties.
        if (selfClosing) {
            pos = gt + 1;
            continue;
        }
        size_t bodyEnd = AXmp.find("</rdf:Description>", gt);
        if (bodyEnd == std::string::npos)
            break;
        // The depth below the description. Only elements at depth 0 are properties: in
        // <dc:title><rdf:Alt> the title is looked up, while rdf:Alt stands at depth 1 and is
        // structure of its value.
        int level = 0;
        for (size_t lt = AXmp.find('<', gt); lt != std::string::npos && lt < bodyEnd; lt = AXmp.find('<', lt + 1)) {
            size_t tagEnd = AXmp.find('>', lt);
            if (tagEnd == std::string::npos)
                break;
            const std::string tag = AXmp.substr(lt + 1, tagEnd - lt - 1);
            if (!tag.empty() && tag[0] == '/') {
                --level;
                continue;
            }
            // Comments and processing instructions have no closing tag, so they must not change
            // the depth.
            if (!tag.empty() && (tag[0] == '?' || tag[0] == '!'))
                continue;
            if (level == 0) {
                std::string name = tag.substr(0, tag.find_first_of(" "));
                // Removes the slash of a self-closing element without attributes, where it is
                // still attached to the name.
                name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
                // RDF's own elements (rdf:value of a qualified property) are syntax, no properties.
                size_t colon = name.find(':');
                if (colon != std::string::npos && name.rfind("rdf:", 0) != 0 && undescribed(name.substr(0, colon)))
                    report(name);
            }
            // A self-closing element has no closing tag to take the level back, so it must not
            // raise it.
            if (tag.empty() || tag.back() != '/')
                ++level;
        }
        // Goes on behind </rdf:Description>, which is 18 characters long.
        pos = bodyEnd + 18;
    }
}

// Driven by the Info entries: each one present must agree with its XMP property, while a property
// without an Info entry is not reported. Empty text stands for a missing packet.
void TValidator::CheckInfoConsistency(const std::string& AXmp)
{
    TpdfDict* info = FDoc->InfoDict(false);
    if (!info)
        return;
    struct TPair {
        const char* Key;
        const char* Property;
        int Rule;
        bool Date;
    };
    // Date selects the comparison by time instead of by text; rule 112, the author, gets a branch
    // of its own below.
    static const TPair pairs[] = {
        {"CreationDate", "xmp:CreateDate", 110, true}, {"Title", "dc:title", 111, false},
        {"Author", "dc:creator", 112, false},           {"Subject", "dc:description", 113, false},
        {"Keywords", "pdf:Keywords", 114, false},      {"Creator", "xmp:CreatorTool", 115, false},
        {"Producer", "pdf:Producer", 116, false},      {"ModDate", "xmp:ModifyDate", 117, true},
    };
    for (const TPair& pair : pairs) {
        // The entry may be an indirect string; an indirect null is no entry.
        TpdfObject* entry = info->Has(pair.Key) ? FDoc->Resolve(info->Get(pair.Key)) : nullptr;
        if (!entry || entry->IsNull())
            continue;
        const auto* infoString = PdfAs<TpdfString>(entry);
        const std::string infoText = infoString ? infoString->AsText() : info->TextValue(pair.Key);
        const std::string xmpText = ValidatorXmpText(AXmp, pair.Property);
        const std::string message = "Info /" + std::string(pair.Key) + " und XMP " + pair.Property + " unterscheiden sich.";
        if (pair.Date) {
            if (AXmp.empty())
                continue;
            // Date-times are counted in days; a millionth of a second absorbs their rounding.
            TDateTime a = 0, b = 0;
            // A date that cannot be read on either side counts as a difference. The values are
            // days, so the factor 86400 gives seconds: 12:00:00 against 12:00:01 passes, against
            // 12:00:02 it is reported.
            if (!PdfTryDecodeDate(infoText, a) || !PdfTryParseXmpDate(xmpText, b) || std::fabs(a - b) * 86400 > 1.0 + 1e-6)
                AddIssue(pair.Rule, message);
        } else if (pair.Rule == 112) {
            // Counts the list items because the text comparison sees only the first. With Info "A"
            // and the creators "A" and "B" the texts agree, but two items still break the rule; a
            // creator written without a list counts 0 and is reported too.
            int items = 0;
            size_t open = AXmp.find("<dc:creator");
            size_t close = open == std::string::npos ? std::string::npos : AXmp.find("</dc:creator", open);
            if (close != std::string::npos)
                for (size_t li = AXmp.find("<rdf:li", open); li != std::string::npos && li < close; li = AXmp.find("<rdf:li", li + 1))
                    ++items;
            if (infoText != xmpText || items != 1)
                AddIssue(112, "Info /Author und XMP dc:creator unterscheiden sich.");
        } else if (infoText != xmpText) {
            AddIssue(pair.Rule, message);
        }
    }
}

}
