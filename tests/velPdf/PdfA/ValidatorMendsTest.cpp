// Valid PDF/A that the validator once refused: each fixture is the smallest document that
// showed the fault (found through the published conformance files).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// The pair is the default trailer text of MendsDocument, so a fixture has a usable identifier
// unless it passes its own trailer. Cases that need an Info dictionary append " /Info 5 0 R" to
// this string instead of replacing it, because a trailer without an identifier would add 6.1.3-1
// to their expected rules.
const std::string MendsId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// ADescriptions is pasted in unescaped, so it must hold complete rdf:Description elements. Only
// the x and rdf prefixes are bound here; each description has to declare any other prefix it uses,
// or the packet is no longer well-formed XML with namespaces.
std::string MendsPacket(const std::string& ADescriptions)
{
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           ADescriptions + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// An empty AConformance leaves the attribute out altogether, which differs from writing it with an
// empty value. So ("4", "") gives part 4 with a rev and no conformance, while ("2", "B") gives
// both attributes and no rev. ABody goes inside the same Description, as child elements next to
// the pdfaid attributes.
std::string MendsPdfaid(const std::string& APart, const std::string& AConformance, const std::string& ABody = {})
{
    // The parentheses round each conditional are needed: + binds tighter than ?:, so without them
    // the text built so far would become part of the condition.
    return "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"" + APart + "\"" +
           (AConformance.empty() ? "" : " pdfaid:conformance=\"" + AConformance + "\"") + (APart == "4" ? " pdfaid:rev=\"2020\"" : "") +
           (ABody.empty() ? "/>" : ">" + ABody + "</rdf:Description>");
}

// The length is counted from the data, so a stream can hold binary bytes, zeros included. The line
// break before endstream is not counted: "/X Do" gives /Length 5.
std::string MendsStream(const std::string& ADict, const std::string& AData)
{
    return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// Catalog 1 with ACatalogExtra, pages 2, page 3 with APageExtra, metadata 4 holding AXmp;
// AObjects follow from 5 on.
std::string MendsDocument(const std::string& AXmp, const std::string& ACatalogExtra = {}, const std::string& APageExtra = {},
                          const std::vector<std::string>& AObjects = {}, const std::string& ATrailer = MendsId)
{
    // An object's number is its place in this list plus one. The fixtures refer to each other by
    // fixed numbers such as 5 0 R, so an object added or moved here would make those references
    // point at the wrong one.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + ACatalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + APageExtra + " >>",
                                        MendsStream("/Type /Metadata /Subtype /XML", AXmp)};
    // The first extra object is number 5, the second 6 and so on. A caller that leaves out or
    // reorders an entry must renumber the references in its own strings.
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    // This is a plain byte search for the attribute exactly as MendsPdfaid writes it. In a UTF-16
    // or UTF-32 packet zero bytes lie between the characters, so nothing is found and the version
    // stays 1.7, even for part 4.
    const bool part4 = AXmp.find("pdfaid:part=\"4\"") != std::string::npos;
    return BuildPdf(objects, ATrailer, part4 ? "2.0" : "1.7");
}

// Returns one entry for each issue, in the order the validator reports them. The tests compare
// whole lists, so a repeated rule, an additional rule or a changed order fails a case just as a
// missing rule does, and an empty list means that nothing was reported.
std::vector<std::string> MendsRules(const std::string& AText, const TpdfAFlavour& AFlavour)
{
    auto doc = TpdfDocument::LoadFromBytes(TBytes(AText.begin(), AText.end()));
    std::vector<std::string> out;
    for (const TpdfAIssue& issue : PdfAValidateFlavour(doc.get(), AFlavour))
        out.push_back(issue.Rule());
    return out;
}

// AText in UTF-16 or UTF-32 of the given byte order, with or without a byte-order mark.
std::string MendsWide(const std::string& AText, int AWidth, bool ABig, bool AMark)
{
    std::string out;
    // Writes one code unit, with the shift picking the byte for place k. For '<' (0x3C) at width
    // 2, big-endian shifts by 8 and then 0 and gives 00 3C; little-endian shifts by 0 and then 8
    // and gives 3C 00.
    auto put = [&](char32_t c) {
        for (int k = 0; k < AWidth; ++k)
            out += static_cast<char>((c >> (8 * (ABig ? AWidth - 1 - k : k))) & 0xFF);
    };
    // The mark takes the same path as the text, so its byte order agrees with what follows: FE FF
    // or FF FE at width 2, 00 00 FE FF or FF FE 00 00 at width 4.
    if (AMark)
        put(0xFEFF);
    // Each input byte becomes one code unit without any UTF-8 decoding, so AText should be ASCII.
    // Reading it as unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // wrong wide value.
    for (unsigned char c : AText)
        put(c);
    return out;
}

}

// Checks the encodings from both sides: through the validator, with a whole document, and through
// PdfXmpBytesToText alone, so a failure shows whether decoding or a later step is at fault.
TEST(PdfAValidatorMends, XmpInUtf16AndUtf32IsRead)
{
    const std::string packet = MendsPacket(MendsPdfaid("1", "B"));
    // Two widths, two byte orders and the mark on or off give eight packets. In the four without a
    // mark, the encoding can only be told from the bytes of the text itself.
    for (int width : {2, 4})
        for (bool big : {true, false})
            for (bool mark : {true, false}) {
                const std::string xmp = MendsWide(packet, width, big, mark);
                EXPECT_EQ(MendsRules(MendsDocument(xmp), TpdfAFlavour::Make(1, u'B')), std::vector<std::string>{})
                    << "width " << width << (big ? " big" : " little") << (mark ? " with mark" : "");
                // The result has to equal the packet before widening, so the byte-order mark must
                // be dropped and not carried over as a leading character.
                EXPECT_EQ(PdfXmpBytesToText(TBytes(xmp.begin(), xmp.end())), packet);
            }
    // PDF/A-4 takes its packet in UTF-8 only.
    const std::string packet4 = MendsPacket(MendsPdfaid("4", ""));
    // Puts the 2.0 header on by hand, since MendsDocument does not recognise part 4 in a widened
    // packet. The new text is eight bytes, as long as what it replaces, so the offsets in the
    // cross-reference table still hold.
    const auto part4 = [](const std::string& AXmp) {
        std::string text = MendsDocument(AXmp);
        return text.replace(0, 8, "%PDF-2.0");
    };
    // The UTF-8 packet goes through the same helper and passes, which ties the failures below to
    // the encoding and not to the changed header.
    EXPECT_EQ(MendsRules(part4(packet4), TpdfAFlavour::Make(4, 0)), std::vector<std::string>{});
    for (int width : {2, 4})
        for (bool big : {true, false})
            EXPECT_EQ(MendsRules(part4(MendsWide(packet4, width, big, true)), TpdfAFlavour::Make(4, 0)), std::vector<std::string>{"6.7.2.1-4"})
                << "width " << width << (big ? " big" : " little");
    // A surrogate pair becomes one character; UTF-8 stays as it is.
    const std::string pair = std::string("\0<\0x\xD8\x3D\xDE\x00\0<", 10);
    // The explicit length of 10 keeps the zero bytes, as a string made from the literal alone
    // would end at the first one. D83D DE00 decodes to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
    // which is F0 9F 98 80 in UTF-8. There is no mark, so the leading 00 3C has to reveal
    // big-endian UTF-16.
    EXPECT_EQ(PdfXmpBytesToText(TBytes(pair.begin(), pair.end())), "<x\xF0\x9F\x98\x80<");
    const std::string utf8 = "<x>\xC3\xA4</x>";
    // C3 A4 must come out as the same two bytes; decoding each byte as a character of its own
    // would double-encode it.
    EXPECT_EQ(PdfXmpBytesToText(TBytes(utf8.begin(), utf8.end())), utf8);
}

// Most entries of the table come in pairs that differ in one detail, one accepted and one refused.
// The refused half shows that a rule was narrowed and not switched off, so a change to one half
// should be weighed against the other.
TEST(PdfAValidatorMends, ValidDocumentsPass)
{
    using V = std::vector<std::string>;
    const std::string xmp1 = MendsPacket(MendsPdfaid("1", "B"));
    const std::string xmp2 = MendsPacket(MendsPdfaid("2", "B"));
    const std::string xmp4 = MendsPacket(MendsPdfaid("4", ""));
    const std::string xmp4e = MendsPacket(MendsPdfaid("4", "E"));
    const std::string xmp4f = MendsPacket(MendsPdfaid("4", "F"));
    const std::string gray = MendsStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
    const std::string lab = "[/Lab << /WhitePoint [0.95 1 1.09] >>]";
    // In the Info cases object 5 is the Info dictionary and object 6 the title string, so the
    // comparison with dc:title works only if the reference is followed. "Report" agrees with the
    // packet, while "Other" must give 6.7.3-2. The optional content pair likewise separates /Name
    // (), which is present but empty, from a missing /Name.
    struct TCase {
        std::string Name, Text;
        // The flavour to validate against is given apart from the packet, and the two have to
        // agree: Make(4, 0) goes with a packet without conformance, Make(4, u'E') with one that
        // says E.
        TpdfAFlavour Flavour;
        // The full expected list in report order. One fault can break several rules: the
        // undescribed foo:bar gives 6.6.2.3.1-1 followed by 6.6.2.3.1-2.
        V Rules;
    } cases[] = {
        // rdf:value carries the value of a qualified property; it is no property of its own.
        {"rdf:value", MendsDocument(MendsPacket(MendsPdfaid("2", "B") +
                                                "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                                                "xmlns:xmpidq=\"http://ns.adobe.com/xmp/Identifier/qual/1.0/\"><xmp:Identifier><rdf:Bag>"
                                                "<rdf:li rdf:parseType=\"Resource\"><rdf:value>x</rdf:value><xmpidq:Scheme>s</xmpidq:Scheme>"
                                                "</rdf:li></rdf:Bag></xmp:Identifier></rdf:Description>")),
         TpdfAFlavour::Make(2, u'B'), {}},
        {"an undescribed property still counts",
         MendsDocument(MendsPacket(MendsPdfaid("2", "B") + "<rdf:Description rdf:about=\"\" xmlns:foo=\"http://example.org/foo/\">"
                                                          "<foo:bar><rdf:value>x</rdf:value></foo:bar></rdf:Description>")),
         TpdfAFlavour::Make(2, u'B'), {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
        // An Info entry may be an indirect string.
        {"indirect Info title",
         MendsDocument(MendsPacket(MendsPdfaid("1", "B", "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt>"
                                                          "<rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>")),
                       {}, {}, {"<< /Title 6 0 R >>", "(Report)"}, MendsId + " /Info 5 0 R"),
         TpdfAFlavour::Make(1, u'B'), {}},
        {"indirect Info title that differs",
         MendsDocument(MendsPacket(MendsPdfaid("1", "B", "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt>"
                                                          "<rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>")),
                       {}, {}, {"<< /Title 6 0 R >>", "(Other)"}, MendsId + " /Info 5 0 R"),
         TpdfAFlavour::Make(1, u'B'), {"6.7.3-2"}},
        // A soft mask's DeviceGray gives opacity, no colour; the image itself is judged.
        {"DeviceGray soft mask",
         MendsDocument(xmp2, {}, "/Group << /S /Transparency /CS /DeviceGray >> /Resources << /XObject << /Im0 5 0 R >> >> /Contents 7 0 R",
                       {MendsStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace " + lab + " /BitsPerComponent 8 /SMask 6 0 R", "x"),
                        gray, MendsStream("", "q 1 0 0 1 0 0 cm /Im0 Do Q")}),
         TpdfAFlavour::Make(2, u'B'), {}},
        {"DeviceGray image", MendsDocument(xmp2, {}, "/Resources << /XObject << /Im0 5 0 R >> >> /Contents 6 0 R", {gray, MendsStream("", "/Im0 Do")}),
         TpdfAFlavour::Make(2, u'B'), {"6.2.4.3-4"}},
        // An empty configuration name is a name.
        {"optional content named empty",
         MendsDocument(xmp4, "/OCProperties << /OCGs [5 0 R] /D << /Name () /Order [5 0 R] >> >>", {}, {"<< /Type /OCG /Name (L) >>"}),
         TpdfAFlavour::Make(4, 0), {}},
        {"optional content without a name",
         MendsDocument(xmp4, "/OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] >> >>", {}, {"<< /Type /OCG /Name (L) >>"}),
         TpdfAFlavour::Make(4, 0), {"6.10-1"}},
        // PDF/A-4e keeps the actions of its layers and 3D views; plain PDF/A-4 does not.
        {"SetOCGState in 4e", MendsDocument(xmp4e, "/OpenAction << /S /SetOCGState /State [] >>"), TpdfAFlavour::Make(4, u'E'), {}},
        {"GoTo3DView in 4e", MendsDocument(xmp4e, "/OpenAction << /S /GoTo3DView /TA 5 0 R /V 0 >>", {}, {"<< >>"}), TpdfAFlavour::Make(4, u'E'), {}},
        {"SetOCGState in 4", MendsDocument(xmp4, "/OpenAction << /S /SetOCGState /State [] >>"), TpdfAFlavour::Make(4, 0), {"6.6.1-1"}},
        // PDF/A-4f is the part for attached files: their annotation is allowed there.
        {"file attachment in 4f",
         MendsDocument(xmp4f, "/Names << /EmbeddedFiles << /Names [(a) 6 0 R] >> >>", "/Annots [5 0 R]",
                       {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 0 0] /F 4 /FS 6 0 R >>",
                        "<< /Type /Filespec /F (a) /UF (a) /AFRelationship /Data /EF << /F 7 0 R >> >>", MendsStream("/Type /EmbeddedFile /Subtype /text#2Fplain", "a")}),
         TpdfAFlavour::Make(4, u'F'), {}},
        {"file attachment in 4", MendsDocument(xmp4, {}, "/Annots [5 0 R]", {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 0 0] /F 4 >>"}),
         TpdfAFlavour::Make(4, 0), {"6.3.1-1"}},
        {"xmp of part 1 checked", MendsDocument(xmp1), TpdfAFlavour::Make(1, u'B'), {}},
        // Element text keeps its blanks as XML gives it: a Producer ending in a blank agrees
        // with the same Info text, not with the trimmed one.
        {"producer ending in a blank",
         MendsDocument(MendsPacket(MendsPdfaid("1", "B", "<pdf:Producer xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">P 1 </pdf:Producer>")), {}, {},
                       {"<< /Producer (P 1 ) >>"}, MendsId + " /Info 5 0 R"),
         TpdfAFlavour::Make(1, u'B'), {}},
        {"producer trimmed in Info",
         MendsDocument(MendsPacket(MendsPdfaid("1", "B", "<pdf:Producer xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">P 1 </pdf:Producer>")), {}, {},
                       {"<< /Producer (P 1) >>"}, MendsId + " /Info 5 0 R"),
         TpdfAFlavour::Make(1, u'B'), {"6.7.3-7"}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every failing case, and the
    // name tells them apart.
    for (const TCase& c : cases)
        EXPECT_EQ(MendsRules(c.Text, c.Flavour), c.Rules) << c.Name;
}

// Transparency anywhere a page draws (forms, annotations, Type 3 glyphs) needs an output
// intent or a page group space; a page's own output intent (PDF/A-4) and the CIE-based space
// of the page group or of an isolated form group stand in for the document's intent.
TEST(PdfAValidatorMends, TransparencyAndGroupSpacesOfThePage)
{
    using V = std::vector<std::string>;
    // MendsStream takes text, so the profile bytes are copied by range, which keeps the zero bytes
    // a binary ICC profile contains.
    auto bytes = [](const TBytes& AData) { return std::string(AData.begin(), AData.end()); };
    const std::string xmp2 = MendsPacket(MendsPdfaid("2", "B"));
    const std::string xmp4 = MendsPacket(MendsPdfaid("4", ""));
    // /N has to match the number of components of the profile: 3 for RGB, 1 for gray and 4 for
    // CMYK.
    const std::string rgbProfile = MendsStream("/N 3", bytes(PdfASrgbProfile()));
    const std::string grayProfile = MendsStream("/N 1", bytes(PdfAGrayProfile()));
    // The profile is expected as object 9. With withForm that is the second entry of AMore, which
    // is why the cases using this intent pass an empty dictionary first to fill number 8.
    const std::string cmykIntent = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (c) /DestOutputProfile 9 0 R >>]";
    // Page 3 draws form 5 (objects 5 and 6 are the form and its graphics state).
    auto withForm = [&](const std::string& AXmp, const std::string& APageExtra, const std::string& AFormExtra, const std::string& AFormContent,
                        const std::string& ACatalogExtra = {}, std::vector<std::string> AMore = {}) {
        // The graphics state is there in every case but takes effect only when the form's content
        // runs "/G gs". The colour cases leave that operator out, so their results do not depend
        // on its opacity of 0.5.
        std::vector<std::string> objects = {MendsStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /G 6 0 R >> >> " + AFormExtra, AFormContent),
                                            "<< /Type /ExtGState /ca 0.5 >>", MendsStream("", "/X Do")};
        // The form, its graphics state and the page content take 5 to 7, so AMore begins at 8; the
        // page group case refers to its profile by that number.
        objects.insert(objects.end(), AMore.begin(), AMore.end());
        return MendsDocument(AXmp, ACatalogExtra, "/Resources << /XObject << /X 5 0 R >> >> /Contents 7 0 R " + APageExtra, objects);
    };
    struct TCase {
        std::string Name, Text;
        TpdfAFlavour Flavour;
        V Rules;
    } cases[] = {
        {"opacity inside a form", withForm(xmp2, {}, {}, "/G gs"), TpdfAFlavour::Make(2, u'B'), {"6.2.10-2"}},
        {"opacity inside a form, page group space", withForm(xmp2, "/Group << /S /Transparency /CS 8 0 R >>", {}, "/G gs", {}, {rgbProfile}),
         TpdfAFlavour::Make(2, u'B'), {}},
        {"transparent annotation",
         MendsDocument(xmp2, {}, "/Annots [5 0 R]",
                       {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /CA 0.5 /AP << /N 6 0 R >> >>",
                        MendsStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>", "")}),
         TpdfAFlavour::Make(2, u'B'), {"6.2.10-2"}},
        {"transparent Type 3 glyph",
         MendsDocument(xmp2, {}, "/Resources << /Font << /T 5 0 R >> >> /Contents 7 0 R",
                       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> /Encoding << >> "
                        "/FirstChar 0 /LastChar 0 /Widths [0] /Resources << /ExtGState << /G 6 0 R >> >> >>",
                        "<< /Type /ExtGState /BM /Darken >>", MendsStream("", "BT /T 1 Tf 3 Tr (a) Tj ET")}),
         TpdfAFlavour::Make(2, u'B'), {"6.2.10-2"}},
        // PDF/A-4: the page's own output intent.
        {"page output intent",
         MendsDocument(xmp4, {}, "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (s) /DestOutputProfile 5 0 R >>] /Contents 6 0 R",
                       {rgbProfile, MendsStream("", "1 0 0 rg 0 0 9 9 re f")}),
         TpdfAFlavour::Make(4, 0), {}},
        {"no page output intent", MendsDocument(xmp4, {}, "/Contents 5 0 R", {MendsStream("", "1 0 0 rg 0 0 9 9 re f")}),
         TpdfAFlavour::Make(4, 0), {"6.2.4.3-2"}},
        // The page group's ICC space makes its device colour legal; gray still needs an intent.
        {"page group RGB", MendsDocument(xmp4, {}, "/Group << /S /Transparency /CS [/ICCBased 5 0 R] >> /Contents 6 0 R", {rgbProfile, MendsStream("", "1 0 0 rg 0 0 9 9 re f")}),
         TpdfAFlavour::Make(4, 0), {}},
        {"page group gray", MendsDocument(xmp4, {}, "/Group << /S /Transparency /CS [/ICCBased 5 0 R] >> /Contents 6 0 R", {grayProfile, MendsStream("", "0 g 0 0 9 9 re f")}),
         TpdfAFlavour::Make(4, 0), {"6.2.4.3-4"}},
        // An isolated form group with a CIE-based space; a non-isolated one blends into the page.
        {"isolated CalRGB group",
         withForm(xmp4, "/Group << /S /Transparency /CS /DeviceCMYK >>", "/Group << /S /Transparency /I true /CS [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >>",
                  "1 0 0 rg 0 0 9 9 re f", cmykIntent, {"<< >>", MendsStream("/N 4", bytes(PdfACmykProfile()))}),
         TpdfAFlavour::Make(4, 0), {}},
        {"non-isolated CalRGB group",
         withForm(xmp4, "/Group << /S /Transparency /CS /DeviceCMYK >>", "/Group << /S /Transparency /CS [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >>",
                  "1 0 0 rg 0 0 9 9 re f", cmykIntent, {"<< >>", MendsStream("/N 4", bytes(PdfACmykProfile()))}),
         TpdfAFlavour::Make(4, 0), {"6.2.4.3-2"}},
    };
    // An empty list here also proves that the fixture breaks no other rule, so new objects in a
    // case must be valid in themselves.
    for (const TCase& c : cases)
        EXPECT_EQ(MendsRules(c.Text, c.Flavour), c.Rules) << c.Name;
}

// Fonts: a CIDFont of the Adobe CJK collections needs no Unicode map (from PDF/A-2 on its
// embedded CMap must name the same collection and supplement); a CIDFont that only showed
// invisible text needs no CIDToGIDMap.
TEST(PdfAValidatorMends, FontsOfCollectionsAndInvisibleText)
{
    using V = std::vector<std::string>;
    // Page 3 shows "ab" with Type 0 font 5 (descendant 6) in rendering mode AMode.
    auto document = [](const std::string& AXmp, const std::string& AOrdering, const std::string& AEncoding, const std::string& ADescendant,
                       int AMode, const std::vector<std::string>& AMore = {}, const std::string& ADescendantExtra = {}) {
        // The supplement is fixed at 2, and the CMap cases vary theirs around it. Text rendering
        // mode 3 paints nothing and mode 0 fills. The string <00010002> is two codes of two bytes,
        // 1 and 2. The font descriptor names no font program, so these documents are judged by
        // selected rules and not as a whole.
        std::vector<std::string> objects = {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + AEncoding + " /DescendantFonts [6 0 R] >>",
                                            "<< /Type /Font /Subtype /" + ADescendant + " /BaseFont /F /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
                                                AOrdering + ") /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 " + ADescendantExtra + " >>",
                                            "<< /Type /FontDescriptor /FontName /F /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >>",
                                            MendsStream("", "BT /F0 10 Tf " + std::to_string(AMode) + " Tr <00010002> Tj ET")};
        // Extra objects begin at 9, the number the CMap cases pass as their /Encoding.
        objects.insert(objects.end(), AMore.begin(), AMore.end());
        return MendsDocument(AXmp, {}, "/Resources << /Font << /F0 5 0 R >> >> /Contents 8 0 R", objects);
    };
    auto only = [](V ARules, const std::string& APrefix) {
        V out;
        for (const std::string& rule : ARules)
            if (rule.rfind(APrefix, 0) == 0)
                out.push_back(rule);
        return out;
    };
    const std::string xmp1a = MendsPacket(MendsPdfaid("1", "A"));
    const std::string xmp2u = MendsPacket(MendsPdfaid("2", "U"));
    // Ends right after the key, so that cmapStream can append the supplement number as its value.
    const std::string cmap = "/Registry (Adobe) /Ordering (Japan1) /Supplement ";
    // Maps codes 0000 to FFFF to CIDs from 0 on, so code 1 is CID 1. The supplement is written in
    // the stream dictionary alone; /CMapName and the CMap program stay the same, which leaves the
    // dictionary value as the one thing that varies.
    auto cmapStream = [&](const std::string& ASupplement) {
        return MendsStream("/Type /CMap /CMapName /Adobe-Japan1-2 /CIDSystemInfo << " + cmap + ASupplement + " >>",
                           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                           "1 begincidrange <0000> <FFFF> 0 endcidrange endcmap CMapName currentdict /CMap defineresource pop end end");
    };
    struct TCase {
        std::string Name, Text;
        TpdfAFlavour Flavour;
        // Limits the check to one clause, so an empty Rules says only that nothing under this
        // prefix was reported. The prefix has to fit the flavour, as part 1 and part 2 number
        // their font clauses differently; one that matches no rule would make an empty expectation
        // pass without testing anything.
        std::string Prefix;
        V Rules;
    } cases[] = {
        {"Japan1 in 1a", document(xmp1a, "Japan1", "/Identity-H", "CIDFontType0", 3), TpdfAFlavour::Make(1, u'A'), "6.3.8", {}},
        {"Identity collection in 1a", document(xmp1a, "Identity", "/Identity-H", "CIDFontType0", 3), TpdfAFlavour::Make(1, u'A'), "6.3.8", {"6.3.8-1"}},
        {"Japan1 CMap of its supplement in 2u", document(xmp2u, "Japan1", "9 0 R", "CIDFontType0", 3, {cmapStream("2")}), TpdfAFlavour::Make(2, u'U'),
         "6.2.11.7", {}},
        {"Japan1 CMap of another supplement in 2u", document(xmp2u, "Japan1", "9 0 R", "CIDFontType0", 3, {cmapStream("3")}),
         TpdfAFlavour::Make(2, u'U'), "6.2.11.7", {"6.2.11.7.2-1"}},
        {"invisible CIDFontType2 without map", document(MendsPacket(MendsPdfaid("1", "B")), "Japan1", "/Identity-H", "CIDFontType2", 3),
         TpdfAFlavour::Make(1, u'B'), "6.3.3", {}},
        {"visible CIDFontType2 without map", document(MendsPacket(MendsPdfaid("1", "B")), "Japan1", "/Identity-H", "CIDFontType2", 0),
         TpdfAFlavour::Make(1, u'B'), "6.3.3", {"6.3.3.2-1"}},
        // A CIDToGIDMap name other than Identity; a CMap supplement below the CIDFont's (from PDF/A-2 on).
        {"CIDToGIDMap named otherwise", document(MendsPacket(MendsPdfaid("2", "B")), "Japan1", "/Identity-H", "CIDFontType2", 3, {}, "/CIDToGIDMap /Other"),
         TpdfAFlavour::Make(2, u'B'), "6.2.11.3", {"6.2.11.3.2-1"}},
        {"CIDToGIDMap Identity", document(MendsPacket(MendsPdfaid("2", "B")), "Japan1", "/Identity-H", "CIDFontType2", 3, {}, "/CIDToGIDMap /Identity"),
         TpdfAFlavour::Make(2, u'B'), "6.2.11.3", {}},
        {"CMap of a lower supplement in 2b", document(MendsPacket(MendsPdfaid("2", "B")), "Japan1", "9 0 R", "CIDFontType0", 3, {cmapStream("1")}),
         TpdfAFlavour::Make(2, u'B'), "6.2.11.3", {"6.2.11.3.1-1"}},
        {"CMap of a lower supplement in 1b", document(MendsPacket(MendsPdfaid("1", "B")), "Japan1", "9 0 R", "CIDFontType0", 3, {cmapStream("1")}),
         TpdfAFlavour::Make(1, u'B'), "6.3.3.1", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(only(MendsRules(c.Text, c.Flavour), c.Prefix), c.Rules) << c.Name;
}

// The identification counts in its own namespace only; plain PDF/A-4 has no conformance
// property, not even an empty one; the file identifier is a pair of non-empty strings in the
// last trailer (the first-page trailer of a linearized file).
TEST(PdfAValidatorMends, IdentificationAndTrailerIdentifier)
{
    using V = std::vector<std::string>;
    // The prefix and the attribute names are the usual ones and only the namespace URI differs
    // from that of MendsPdfaid, so a lookup by prefix would wrongly accept this packet.
    const std::string wrongNamespace =
        MendsPacket("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/\" pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>");
    auto only = [](V ARules, const std::string& APrefix) {
        V out;
        for (const std::string& rule : ARules)
            if (rule.rfind(APrefix, 0) == 0)
                out.push_back(rule);
        return out;
    };
    // Filtered to the identification clause, so the case does not depend on what else is reported
    // for properties in a foreign namespace.
    EXPECT_EQ(only(MendsRules(MendsDocument(wrongNamespace), TpdfAFlavour::Make(2, u'B')), "6.6.4"), V{"6.6.4-1"});
    // Written out by hand because MendsPdfaid drops an empty conformance and could not produce
    // this attribute.
    const std::string emptyConformance = MendsPacket(
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"4\" pdfaid:conformance=\"\" pdfaid:rev=\"2020\"/>");
    EXPECT_EQ(MendsRules(MendsDocument(emptyConformance), TpdfAFlavour::Make(4, 0)), V{"6.7.3-3"});

    const std::string xmp = MendsPacket(MendsPdfaid("2", "B"));
    // The array has two entries, but both are empty strings, so counting entries alone would not
    // find the fault. The next case is the reverse: a non-empty string without a partner.
    EXPECT_EQ(MendsRules(MendsDocument(xmp, {}, {}, {}, "/ID [<> <>]"), TpdfAFlavour::Make(2, u'B')), V{"6.1.3-1"});
    EXPECT_EQ(MendsRules(MendsDocument(xmp, {}, {}, {}, "/ID [<0011>]"), TpdfAFlavour::Make(2, u'B')), V{"6.1.3-1"});
    // An update whose trailer has no /ID: the merged trailer still has the first one.
    const std::string base = MendsDocument(xmp);
    // Finds the last startxref. The keyword and its line break take 10 characters, so the number
    // starts at at + 10 and runs to the next line break: "startxref\n1234\n" gives "1234".
    const size_t at = base.rfind("startxref");
    const std::string previous = base.substr(at + 10, base.find('\n', at + 10) - at - 10);
    // The appended section begins exactly at base.size(), which is therefore its startxref value,
    // and /Prev leads back to the first table. It changes no object: /Size 5 covers numbers 0 to
    // 4, and the one entry is the free object 0. The blank before that entry's line break makes up
    // the fixed 20 bytes of a table entry.
    const std::string update = base + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" +
                               std::to_string(base.size()) + "\n%%EOF\n";
    EXPECT_EQ(MendsRules(update, TpdfAFlavour::Make(2, u'B')), V{"6.1.3-1"});
    // The same bytes without the update pass, so the missing /ID of the last trailer is what the
    // line above detects.
    EXPECT_EQ(MendsRules(base, TpdfAFlavour::Make(2, u'B')), V{});

    // Saved again, an empty identifier is replaced by a new one.
    const std::string emptyId = MendsDocument(xmp, {}, {}, {}, "/ID [<> <>]");
    auto doc = TpdfDocument::LoadFromBytes(TBytes(emptyId.begin(), emptyId.end()));
    // The saved bytes go through the validator again and must give no issue, so saving has to mend
    // the identifier without breaking anything else in the document.
    const TBytes saved = doc->SaveToBytes();
    EXPECT_EQ(MendsRules(std::string(saved.begin(), saved.end()), TpdfAFlavour::Make(2, u'B')), V{});
}

// A tiling pattern with resources of its own is not covered by the page's default colour
// spaces; a Type 3 glyph procedure is content, checked like a form's.
TEST(PdfAValidatorMends, PatternAndGlyphContent)
{
    using V = std::vector<std::string>;
    auto bytes = [](const TBytes& AData) { return std::string(AData.begin(), AData.end()); };
    const std::string xmp2 = MendsPacket(MendsPdfaid("2", "B"));
    const std::string cmyk = MendsStream("/N 4", bytes(PdfACmykProfile()));
    // The pattern paints with the CMYK operator k, and the page's DefaultCMYK (object 5) is the
    // one thing that could make that legal. The argument is added to the pattern's dictionary and
    // decides whether the pattern has resources of its own.
    auto pattern = [&](const std::string& APatternResources) {
        return MendsDocument(xmp2, {}, "/Resources << /ColorSpace << /DefaultCMYK [/ICCBased 5 0 R] >> /Pattern << /P0 6 0 R >> >> /Contents 7 0 R",
                             {cmyk,
                              MendsStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10" + APatternResources,
                                          "1 0 0 0 k 0 0 5 5 re f"),
                              MendsStream("", "/Pattern cs /P0 scn 0 0 100 100 re f")});
    };
    // Code 97 is mapped by /Differences to the name /a, whose procedure is object 6 and holds
    // AProc. The text is shown in mode 3, so the procedure has to be checked even though the page
    // shows the glyph invisibly.
    auto glyph = [&](const std::string& AProc) {
        return MendsDocument(xmp2, {}, "/Resources << /Font << /T 5 0 R >> >> /Contents 7 0 R",
                             {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> "
                              "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>",
                              MendsStream("", AProc), MendsStream("", "BT /T 10 Tf 3 Tr (a) Tj ET")});
    };
    // Even an empty /Resources counts as the pattern's own, so DefaultCMYK is out of reach and the
    // fill is reported. With no entry at all, as in the next line, the page's default applies.
    EXPECT_EQ(MendsRules(pattern(" /Resources << >>"), TpdfAFlavour::Make(2, u'B')), V{"6.2.4.3-3"});
    EXPECT_EQ(MendsRules(pattern(""), TpdfAFlavour::Make(2, u'B')), V{});
    // The colour operator is reported even after d1. The second glyph sets no colour, so its fill
    // gives no issue although the document has no output intent.
    EXPECT_EQ(MendsRules(glyph("1000 0 0 0 1 1 d1 1 0 0 0 k 0 0 1 1 re f"), TpdfAFlavour::Make(2, u'B')), V{"6.2.4.3-3"});
    EXPECT_EQ(MendsRules(glyph("1000 0 d0 0 0 1 1 re f"), TpdfAFlavour::Make(2, u'B')), V{});
}
