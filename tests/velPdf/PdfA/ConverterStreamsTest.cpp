/*
 * Builds small PDFs in memory or through outside tools, runs the PDF/A conversion on them and
 * checks what became of their streams: filters, stored and decoded bytes, dictionary entries and
 * the notes returned. The helpers in the first unnamed namespace make the fixtures, so a test
 * usually builds a document, converts it in place, fetches a stream again by object number and
 * compares. Notes are matched by their full German text, so rewording one in the converter breaks
 * tests here. Independent programs such as pikepdf, OpenJPEG, qpdf, poppler and mupdf supply the
 * expected values or judge the output. Some tests skip when the command-line tools they look up
 * are absent, while a missing Python package makes them fail.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// StreamsDocument hands this constant to BuildPdf for its fixtures, so equal objects come with an
// equal identifier from run to run.
const std::string StreamsId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// /Length counts the bytes of AData only, not the line break put before endstream: "abc" gives
// /Length 3. Binary data may hold NUL bytes, but the caller must then build the string with an
// explicit length, since a plain literal ends at its first NUL. AExtra is pasted into the
// dictionary as it stands.
std::string StreamsObject(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// One page whose content is object 4 and whose XObject /X0 is object 5; AObjects from 5.
std::unique_ptr<TpdfDocument> StreamsDocument(const std::string& AContent, const std::vector<std::string>& AObjects,
                                              const std::string& AContentExtra = {})
{
    // An object's number follows from its place in this list: the catalog is 1, the content stream
    // 4, and the first entry of AObjects 5. References written in the tests, such as /SMask 6 0 R
    // for the second entry, depend on that order, so a new fixed object here would shift them.
    // AObjects needs at least one entry, because the page resources name object 5.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> >> >>",
                                        StreamsObject(AContent, AContentExtra)};
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    const std::string text = BuildPdf(objects, StreamsId);
    return TpdfDocument::LoadFromBytes(TBytes(text.begin(), text.end()));
}

std::vector<std::string> StreamsConvert(TpdfDocument* ADoc, int APart)
{
    // Part 4 is made with 0 in place of a conformance letter, the other parts with B. The
    // conversion changes ADoc itself; the notes are its only separate result.
    return PdfAConvertDocument(ADoc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, APart == 4 ? 0 : u'B')));
}

bool StreamsHasNote(const std::vector<std::string>& ANotes, const std::string& ANote)
{
    // Compares whole strings, so a note that merely contains the expected text does not count.
    return std::find(ANotes.begin(), ANotes.end(), ANote) != ANotes.end();
}

TpdfStream* StreamsStream(TpdfDocument* ADoc, int ANum)
{
    // The pointer belongs to the document and must not outlive it. Callers dereference it at once,
    // so ANum has to be the number of a stream object.
    return ADoc->ResolveStream(ADoc->GetObject(ANum));
}

std::string StreamsText(const TBytes& AData)
{
    // Copies by iterator range, so NUL bytes survive, and gtest can then compare and print the
    // data as a string.
    return std::string(AData.begin(), AData.end());
}

// LZW with early change, as PDF writes it: the peer that makes the fixtures' LZW data.
const char* const StreamsLzwScript = R"(
import sys
data = open(sys.argv[1], 'rb').read()
table = {bytes([i]): i for i in range(256)}
out, bits, nbits = bytearray(), 0, 0
width, next_code = 9, 258
def emit(code):
    global bits, nbits
    bits = (bits << width) | code; nbits += width
    while nbits >= 8:
        nbits -= 8; out.append((bits >> nbits) & 0xFF)
emit(256)
w = b''
for c in data:
    wc = w + bytes([c])
    if wc in table:
        w = wc; continue
    emit(table[w]); table[wc] = next_code; next_code += 1
    if next_code >= (1 << width) and width < 12:
        width += 1
    if next_code >= 4094:
        emit(256); table = {bytes([i]): i for i in range(256)}; next_code, width = 258, 9
    w = bytes([c])
if w:
    emit(table[w])
emit(257)
if nbits:
    out.append((bits << (8 - nbits)) & 0xFF)
sys.stdout.buffer.write(out)
)";

// Returns AData as LZW data made by the script above. Codes start 9 bits wide, 256 clears the
// table, 257 ends the data and 258 is the first free code. The encoder's table runs one entry
// ahead of a decoder's, so widening once next_code reaches 512 is the early change PDF expects by
// default. The table is cleared before 12-bit codes run out.
std::string StreamsLzw(const TTempDir& ADir, const std::string& AData)
{
    // The file names are fixed, so a further call with the same directory overwrites them. That
    // works because the result is read into memory before returning, which lets one test compress
    // several inputs in turn.
    WriteText(ADir.File("lzw.py"), StreamsLzwScript);
    WriteText(ADir.File("plain.bin"), AData);
    // The compressed bytes go to a file by shell redirection and are read back as binary, apart
    // from the command's text output that is shown on failure.
    const TCommandResult r = RunCommand("/usr/bin/python3 " + Quote(ADir.File("lzw.py")) + " " + Quote(ADir.File("plain.bin")) + " > " +
                                        Quote(ADir.File("lzw.bin")));
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    // After a failure the function still returns whatever it could read.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return StreamsText(ReadBytes(ADir.File("lzw.bin")));
}

}

// Filters PDF/A does not allow are decoded and the data stored under Flate; an image filter
// at the end of the chain stays with its parameters; what cannot be decoded stays as it was.
TEST(PdfAConvertStreams, FiltersAreReplacedOrLeft)
{
    TTempDir dir;
    std::string content;
    // About 8,000 bytes of similar lines with changing numbers. They fill the LZW table past code
    // 511, so the switch from 9 to 10 bits is covered and not just the first code width.
    for (int i = 0; i < 200; ++i)
        content += "BT /F1 12 Tf 72 " + std::to_string(700 - i) + " Td (Zeile " + std::to_string(i) + ") Tj ET\n";
    const std::string lzw = StreamsLzw(dir, content);
    // The same LZW data serves as page content (object 4) and as a stream without /Type or
    // /Subtype (object 5), so the replacement is tested on a stream with no stated kind too.
    auto doc = StreamsDocument(lzw, {StreamsObject(lzw, "/Filter /LZWDecode")}, "/Filter /LZWDecode");
    // The document's own decoder agrees with pikepdf on the LZW input.
    WriteText(dir.File("lzw.pdf"), StreamsText(doc->OriginalData()));
    // Runs before the conversion and reads the bytes the document was loaded from, so a badly
    // encoded fixture shows up here and is not mistaken for a converter error.
    const TCommandResult peer = RunCommand("/usr/bin/python3 -c \"import pikepdf,sys; p = pikepdf.open(sys.argv[1]); sys.stdout.buffer.write(p.pages[0].Contents.read_bytes())\" " +
                                           Quote(dir.File("lzw.pdf")));
    ASSERT_EQ(peer.ExitCode, 0) << peer.Output;
    EXPECT_EQ(peer.Output, content);
    const auto notes = StreamsConvert(doc.get(), 2);
    // Two streams are changed but the note must appear once, so this counts it instead of merely
    // looking for it.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "Unzulässige Filter (z. B. LZW) durch Flate ersetzt."), 1);
    for (int num : {4, 5}) {
        TpdfStream* s = StreamsStream(doc.get(), num);
        // StreamData gives the bytes after the filters are undone, while Data, used further down,
        // gives them as stored. Together the two checks prove that the stream was recompressed and
        // not just relabelled.
        EXPECT_EQ(doc->ResolveName(s->Dict()->Get("Filter")), "FlateDecode") << num;
        EXPECT_EQ(StreamsText(doc->StreamData(s)), content) << num;
    }

    // Table: the filter entry before, and after (empty: unchanged), with the note expected.
    struct TCase {
        const char* Name;
        std::string Data;
        std::string Entries;
        // An empty string turns the comparison of /Filter off; such a row relies on the stored
        // data and the note instead.
        const char* FilterAfter;
        // Null means that the note about replaced filters must be absent; other notes are
        // tolerated.
        const char* Note;
        bool DataKept;
    };
    // Deliberately not a decodable JPEG. A conversion that tried to decode the DCT layer could not
    // give these bytes back, so finding them again shows that only the layer around them was
    // removed.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9";
    // PDF undoes the filters of an array from left to right. In [/LZWDecode /DCTDecode] the LZW
    // layer comes off first and leaves the JPEG, but in [/DCTDecode /LZWDecode] the image would
    // have to be decoded before LZW could be reached, so that stream stays as it is. An unknown
    // first filter blocks the chain in the same way, even with Flate behind it.
    const std::vector<TCase> cases = {
        {"DCT behind LZW", StreamsLzw(dir, jpeg), "/Filter [/LZWDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]", "DCTDecode",
         "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.", false},
        {"non-name filter item", "abc", "/Filter [/ASCIIHexDecode 7]", "FlateDecode", "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.", false},
        {"unknown filter", "abc", "/Filter /FooDecode", "FooDecode", "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.", true},
        {"unknown filter after Flate", "abc", "/Filter [/FooDecode /FlateDecode]", "", "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.", true},
        {"image filter inside the chain", StreamsLzw(dir, jpeg), "/Filter [/DCTDecode /LZWDecode]", "",
         "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.", true},
        {"allowed chain", "616263>", "/Filter /ASCIIHexDecode", "ASCIIHexDecode", nullptr, true},
    };
    for (const TCase& c : cases) {
        auto one = StreamsDocument("", {StreamsObject(c.Data, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                                              "/ColorSpace /DeviceGray " + c.Entries)});
        // Kept to show that the conversion edits the stream object in place: the same pointer must
        // come back afterwards, so references to object 5 still lead to the converted stream.
        TpdfStream* before = StreamsStream(one.get(), 5);
        const auto got = StreamsConvert(one.get(), 2);
        TpdfStream* s = StreamsStream(one.get(), 5);
        EXPECT_EQ(s, before) << c.Name;
        if (*c.FilterAfter) {
            EXPECT_EQ(one->ResolveName(s->Dict()->Get("Filter")), c.FilterAfter) << c.Name;
        }
        if (c.DataKept) {
            EXPECT_EQ(StreamsText(s->Data()), c.Data) << c.Name;
        }
        if (c.Note)
            EXPECT_TRUE(StreamsHasNote(got, c.Note)) << c.Name;
        else
            EXPECT_TRUE(got.empty() || !StreamsHasNote(got, "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.")) << c.Name;
    }
    // The DCT data is the JPEG itself, with the DCT parameters kept.
    auto dct = StreamsDocument("", {StreamsObject(StreamsLzw(dir, jpeg), "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                                                        "/ColorSpace /DeviceGray /Filter [/LZWDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]")});
    StreamsConvert(dct.get(), 2);
    TpdfStream* image = StreamsStream(dct.get(), 5);
    // Looks at the stored bytes, not the decoded ones: once the LZW layer is gone, no Flate layer
    // may be wrapped around the JPEG.
    EXPECT_EQ(StreamsText(image->Data()), jpeg);
    // The parameters went in as an array with null for LZW. With one filter left they must resolve
    // as a plain dictionary. The default of -1 below differs from the expected 0, so a lost
    // /ColorTransform cannot pass.
    TpdfDict* params = dct->ResolveDict(image->Dict()->Get("DecodeParms"));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->IntValue("ColorTransform", -1), 0);
}

// A real JPEG behind LZW is listed by pdfimages as jpeg after the conversion, and the
// converted file passes qpdf --check and the validator's filter rules.
TEST(PdfAConvertStreams, JpegBehindLzwStaysJpegForPdfimages)
{
    // The shell's && gives a non-zero exit code as soon as one of the tools is missing, so one
    // check covers both.
    if (RunCommand("command -v pdfimages && command -v qpdf").ExitCode != 0)
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    TTempDir dir;
    const TCommandResult made = RunCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (16, 16), (200, 30, 30)).save('" +
                                           dir.File("a.jpg") + "', quality=90)\"");
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const std::string jpeg = StreamsText(ReadBytes(dir.File("a.jpg")));
    // /Width, /Height and the colour space repeat what Pillow was told to write, 16 by 16 in RGB,
    // so that the dictionary and the JPEG header agree.
    auto doc = StreamsDocument("q 100 0 0 100 0 0 cm /X0 Do Q",
                               {StreamsObject(StreamsLzw(dir, jpeg), "/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 "
                                                                     "/ColorSpace /DeviceRGB /Filter [/LZWDecode /DCTDecode]")});
    StreamsConvert(doc.get(), 2);
    doc->SaveToFile(dir.File("out.pdf"));
    const TCommandResult list = RunCommand("pdfimages -list " + Quote(dir.File("out.pdf")));
    EXPECT_NE(list.Output.find("jpeg"), std::string::npos) << list.Output;
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("out.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Validates the file read back from disk, so the findings concern what was written and not the
    // state left in memory by the conversion.
    auto reloaded = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
    std::set<std::string> found;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 2))
        found.insert(issue.Rule());
    // The numbers select rows of the rule table, whose second cell holds the identifier that an
    // issue reports. Only these rules must be free of findings; the bare fixture may break others
    // without failing the test.
    for (int rule : {8, 9, 10, 44, 45, 46, 47, 48, 49, 50, 51})
        EXPECT_EQ(found.count(PdfARuleRow(rule).Cells[1]), 0u) << rule;
}

// Part 1 recodes every JPEG 2000 image to 8-bit Flate samples equal to opj_decompress's;
// part 2 only those with a problem; a codestream the decoder refuses stays unchanged.
TEST(PdfAConvertStreams, JpegTwoThousandImages)
{
    if (RunCommand("command -v opj_compress && command -v opj_decompress").ExitCode != 0)
        GTEST_SKIP() << "libopenjp2-tools is not installed";
    TTempDir dir;
    std::string ppm = "P6\n64 48\n255\n";
    // The casts wrap modulo 256. Red climbs by 3 a pixel and wraps, green rises slowly to 3071 /
    // 13 = 236, and blue falls from 255 to 5 and starts again. As the channels differ, swapped or
    // shifted samples would show.
    for (int i = 0; i < 64 * 48; ++i)
        ppm += std::string{static_cast<char>(i * 3), static_cast<char>(i / 13), static_cast<char>(255 - i % 251)};
    WriteText(dir.File("in.ppm"), ppm);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("in.ppm")) + " -o " + Quote(dir.File("in.jp2"))).ExitCode, 0);
    ASSERT_EQ(RunCommand("opj_decompress -i " + Quote(dir.File("in.jp2")) + " -o " + Quote(dir.File("ref.ppm"))).ExitCode, 0);
    const std::string reference = StreamsText(ReadBytes(dir.File("ref.ppm")));
    // The samples are the last 64 * 48 * 3 = 9216 bytes of the PPM, so cutting from the end avoids
    // parsing its header.
    const std::string refSamples = reference.substr(reference.size() - 64 * 48 * 3);
    const std::string jp2 = StreamsText(ReadBytes(dir.File("in.jp2")));
    // The dictionary carries neither /ColorSpace nor /BitsPerComponent, which JPXDecode allows.
    // The values checked after the recoding must therefore have been added by the conversion.
    const auto image = [&](const std::string& AData, const std::string& AExtra = "") {
        return StreamsDocument("", {StreamsObject(AData, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode " + AExtra)});
    };

    auto one = image(jp2);
    auto notes = StreamsConvert(one.get(), 1);
    TpdfStream* s = StreamsStream(one.get(), 5);
    EXPECT_TRUE(StreamsHasNote(notes, "JPEG-2000-Bilder verlustfrei in Flate umgewandelt."));
    EXPECT_EQ(one->ResolveName(s->Dict()->Get("Filter")), "FlateDecode");
    EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 8);
    EXPECT_EQ(one->ResolveName(s->Dict()->Get("ColorSpace")), "DeviceRGB");
    EXPECT_EQ(StreamsText(one->StreamData(s)), refSamples);

    auto two = image(jp2);
    StreamsConvert(two.get(), 2);
    // Compares the stored bytes: decoding and encoding again with the same pixels would not be
    // enough here, the original codestream has to remain.
    EXPECT_EQ(StreamsText(StreamsStream(two.get(), 5)->Data()), jp2);

    // Two colour boxes (colr) make part 2 recode it too.
    std::string doubled = jp2;
    // A JP2 box starts with a 4-byte big-endian length followed by its 4-byte type, so the box
    // begins 4 bytes before the name found.
    const size_t colr = doubled.find("colr") - 4;
    // Reads only the lowest length byte, which suffices while the box is shorter than 256 bytes.
    const size_t colrLength = static_cast<uint8_t>(doubled[colr + 3]);
    const size_t jp2h = doubled.find("jp2h") - 4;
    doubled.insert(colr + colrLength, doubled.substr(colr, colrLength));
    // The copied colr box lies inside jp2h, so the length of jp2h must grow with it or the boxes
    // behind would be read from the wrong place. For example, a jp2h of 45 bytes with a 15-byte
    // colr becomes 60. Only the low byte is changed, so the sum must stay below 256. The offset of
    // jp2h is still valid after the insertion, because that box starts before colr.
    doubled[jp2h + 3] = static_cast<char>(static_cast<uint8_t>(doubled[jp2h + 3]) + colrLength);
    // Confirms that the edited file is seen as a problem before it is converted; otherwise the
    // checks below would not reach the recoding in part 2.
    ASSERT_EQ(PdfAJpxProblems(TBytes(doubled.begin(), doubled.end()), false), 2u);
    auto problem = image(doubled);
    StreamsConvert(problem.get(), 2);
    EXPECT_EQ(StreamsText(problem->StreamData(StreamsStream(problem.get(), 5))), refSamples);
    // Drawn on a page, the image's box finding goes with the recoding: before, rule 40;
    // after saving and loading, none of 39 to 43.
    const auto boxFindings = [](TpdfDocument* ADoc) {
        // Collects the numbers of the rules from 39 to 43 that have findings, each once however
        // many issues there are, so that a whole set can be compared.
        std::set<int> out;
        for (const TpdfAIssue& issue : PdfAValidate(ADoc, 2))
            for (int rule = 39; rule <= 43; ++rule)
                if (issue.Rule() == PdfARuleRow(rule).Cells[1])
                    out.insert(rule);
        return out;
    };
    // The earlier images sit in pages with empty content. This one is painted by the Do operator,
    // which is what the box findings are tested with.
    auto drawn = StreamsDocument("q 64 0 0 48 0 0 cm /X0 Do Q",
                                 {StreamsObject(doubled, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode")});
    EXPECT_EQ(boxFindings(drawn.get()), (std::set<int>{40}));
    StreamsConvert(drawn.get(), 2);
    auto drawnAgain = TpdfDocument::LoadFromBytes(drawn->SaveToBytes());
    EXPECT_EQ(boxFindings(drawnAgain.get()), (std::set<int>{}));

    // A codestream the decoder refuses (capabilities of Part 2 in its SIZ marker) keeps its data.
    std::string cut = jp2;
    const size_t siz = cut.find("\xFF\x51");
    ASSERT_NE(siz, std::string::npos);
    // The SIZ marker takes two bytes and its segment length two more, so the capabilities field is
    // at offsets 4 and 5. Writing 80 00 sets its highest bit and leaves the rest of the codestream
    // alone.
    cut[siz + 4] = '\x80';
    cut[siz + 5] = '\x00';
    auto refused = image(cut);
    // Converts to part 1, which has to recode JPEG 2000 images, so the decoder is really tried on
    // this one. Under part 2 the image might be left alone without any attempt.
    notes = StreamsConvert(refused.get(), 1);
    EXPECT_TRUE(StreamsHasNote(notes, "JPEG-2000-Bild nicht dekodierbar; es bleibt unverändert.")) << ::testing::PrintToString(notes);
    EXPECT_EQ(StreamsText(StreamsStream(refused.get(), 5)->Data()), cut);
    EXPECT_EQ(refused->ResolveName(StreamsStream(refused.get(), 5)->Dict()->Get("Filter")), "JPXDecode");
}

// Metadata of part 1 unfiltered, PostScript XObjects, forms and the image entries.
TEST(PdfAConvertStreams, MetadataPostScriptFormsAndImageEntries)
{
    const std::string xmp = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/><?xpacket end=\"w\"?>";
    TpdfStream packet(std::make_unique<TpdfDict>());
    // Used here only as a compressor: its stored bytes become the data of a stream declared with
    // /FlateDecode.
    PdfSetStreamData(&packet, TBytes(xmp.begin(), xmp.end()), true);
    const std::string packed = StreamsText(packet.Data());
    for (int part : {1, 2}) {
        auto doc = StreamsDocument("", {StreamsObject(packed, "/Type /Metadata /Subtype /XML /Filter /FlateDecode")});
        StreamsConvert(doc.get(), part);
        TpdfStream* s = StreamsStream(doc.get(), 5);
        // Part 1 must drop the filter and store the packet as plain text, part 2 must keep the
        // filter. The decoded text below has to be the same in both.
        EXPECT_EQ(s->Dict()->Has("Filter"), part != 1) << part;
        EXPECT_EQ(StreamsText(doc->StreamData(s)), xmp) << part;
    }

    struct TCase {
        const char* Name;
        std::string Entries;
        int Part;
        std::vector<std::string> Gone;
        std::vector<std::string> Kept;
        // Null leaves the notes unchecked for that row.
        const char* Note;
    };
    // Several rows come in pairs that mark a limit: /Subtype /PS is replaced with or without /Type
    // /XObject but not in a pattern, a transparency group goes in part 1 and stays in part 2, and
    // /Interpolate false with a known intent stays where true and an unknown intent go.
    const std::vector<TCase> cases = {
        {"PostScript XObject", "/Type /XObject /Subtype /PS", 2, {}, {}, "PostScript-XObjects durch leere Formen ersetzt."},
        {"PostScript without /Type", "/Subtype /PS", 2, {}, {}, "PostScript-XObjects durch leere Formen ersetzt."},
        {"PostScript pattern", "/Type /Pattern /Subtype /PS", 2, {}, {"Subtype"}, nullptr},
        {"form with /OPI and /PS", "/Subtype /Form /BBox [0 0 1 1] /OPI << >> /PS 4 0 R", 2, {"OPI", "PS"}, {}, "PostScript- und OPI-Angaben in Formen entfernt."},
        {"form with /Subtype2 /PS", "/Subtype /Form /BBox [0 0 1 1] /Subtype2 /PS", 2, {"Subtype2"}, {}, "PostScript- und OPI-Angaben in Formen entfernt."},
        {"reference form", "/Subtype /Form /BBox [0 0 1 1] /Ref << /F (x.pdf) /Page 0 >>", 2, {"Ref"}, {}, "Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt."},
        {"transparency group, part 1", "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", 1, {"Group"}, {}, "Transparenzgruppen entfernt (PDF/A-1)."},
        {"transparency group, part 2", "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", 2, {}, {"Group"}, nullptr},
        {"image entries", "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Alternates [] /OPI << >> /Interpolate true /Intent /Foo",
         2, {"Alternates", "OPI", "Interpolate", "Intent"}, {}, "Alternative Bilder (/Alternates) entfernt."},
        {"Interpolate false and a known intent", "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate false /Intent /Perceptual",
         2, {}, {"Interpolate", "Intent"}, nullptr},
        {"8-bit image mask", "/Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 8", 2, {}, {"BitsPerComponent"}, nullptr},
    };
    for (const TCase& c : cases) {
        // One byte is exactly the data of a 1 by 1 image with 8 bits. It also makes the later
        // check for empty data meaningful, as a replaced PostScript XObject did not start out
        // empty.
        auto doc = StreamsDocument("", {StreamsObject("\x80", c.Entries)});
        const auto notes = StreamsConvert(doc.get(), c.Part);
        TpdfDict* d = StreamsStream(doc.get(), 5)->Dict();
        for (const std::string& key : c.Gone)
            EXPECT_FALSE(d->Has(key)) << c.Name << " " << key;
        for (const std::string& key : c.Kept)
            EXPECT_TRUE(d->Has(key)) << c.Name << " " << key;
        if (c.Note) {
            EXPECT_TRUE(StreamsHasNote(notes, c.Note)) << c.Name << ": " << ::testing::PrintToString(notes);
        }
        // rfind with position 0 tests for a prefix. Three row names begin with "PostScript"; the
        // condition on the note leaves out the pattern, which must not become a form and is
        // checked separately below.
        if (std::string(c.Name).rfind("PostScript", 0) == 0 && c.Note) {
            EXPECT_EQ(doc->ResolveName(d->Get("Subtype")), "Form");
            EXPECT_TRUE(StreamsStream(doc.get(), 5)->Data().empty());
        }
        if (std::string(c.Name) == "PostScript pattern") {
            EXPECT_EQ(doc->ResolveName(d->Get("Subtype")), "PS");
        }
        if (std::string(c.Name) == "8-bit image mask") {
            // /BitsPerComponent has to stay but change from 8 to 1, the depth PDF demands of an
            // image mask, so the check of the Kept list alone would not do.
            EXPECT_EQ(d->IntValue("BitsPerComponent", 0), 1);
        }
    }
}

// 16-bit samples and soft masks of part 1.
TEST(PdfAConvertStreams, SixteenBitImagesAndSoftMasksOfPart1)
{
    // 3 * 2 pixels with 3 channels of 2 bytes make 36 bytes. The high bytes rise from 0x10 in
    // steps of 2 and the low bytes are 0xEE. Part 1 must keep just the high byte: sample 5 is 0x1A
    // 0xEE and becomes 0x1A. As the low byte is above one half, rounding to nearest would give
    // 0x1B and fail.
    std::string sixteen;
    for (int i = 0; i < 36; ++i)
        sixteen.push_back(static_cast<char>(i % 2 == 0 ? 0x10 + i : 0xEE));
    for (int part : {1, 2}) {
        auto doc = StreamsDocument("", {StreamsObject(sixteen, "/Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16")});
        const auto notes = StreamsConvert(doc.get(), part);
        TpdfStream* s = StreamsStream(doc.get(), 5);
        const TBytes data = doc->StreamData(s);
        if (part == 1) {
            ASSERT_EQ(data.size(), 18u);
            for (size_t i = 0; i < 18; ++i)
                EXPECT_EQ(data[i], 0x10 + 2 * i) << i;
            EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 8);
            EXPECT_TRUE(StreamsHasNote(notes, "Bilder mit 16 Bit je Farbe auf 8 Bit verringert."));
        } else {
            EXPECT_EQ(StreamsText(data), sixteen);
            EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 16);
        }
    }

    // An RGB image of 4 x 2 with a gray mask of half the resolution, blended onto white;
    // CMYK blends towards no ink.
    const std::string rgb = std::string(4 * 2 * 3, '\x64');
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // string at once.
    const std::string mask("\x00\xFF", 2); // 2 x 1: alpha 0 for columns 0-1, 255 for 2-3
    // The expected blend of sample P with alpha A over background B, where adding 127 rounds to
    // the nearest value. P = 100 with A = 128 over 0 gives (12800 + 127) / 255 = 50. A = 0 yields
    // B and A = 255 yields P. A must not exceed 255, since the subtraction is unsigned.
    const auto blended = [](unsigned P, unsigned A, unsigned B) { return static_cast<uint8_t>((P * A + B * (255 - A) + 127) / 255); };
    const std::string maskObject = StreamsObject(std::string(mask.data(), 2), "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8");
    {
        auto doc = StreamsDocument("", {StreamsObject(rgb, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R"), maskObject});
        const auto notes = StreamsConvert(doc.get(), 1);
        TpdfStream* s = StreamsStream(doc.get(), 5);
        EXPECT_FALSE(s->Dict()->Has("SMask"));
        const TBytes data = doc->StreamData(s);
        ASSERT_EQ(data.size(), 24u);
        // The 2 by 1 mask is stretched over 4 by 2 pixels, so one mask sample covers two columns
        // and both rows. Columns 0 and 1 become white (255), columns 2 and 3 keep 100. Only the
        // first channel of each pixel is compared.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(data[(i * 4 + j) * 3], blended(0x64, j < 2 ? 0x00 : 0xFF, 255)) << i << "," << j;
        // Compares the whole list, so any additional note fails the test as well.
        EXPECT_EQ(notes, (std::vector<std::string>{"Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."}));
    }
    {
        auto doc = StreamsDocument("", {StreamsObject(std::string(4 * 2 * 4, '\x64'), "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /SMask 6 0 R"),
                                        StreamsObject("\x80\x80", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")});
        StreamsConvert(doc.get(), 1);
        const TBytes data = doc->StreamData(StreamsStream(doc.get(), 5));
        ASSERT_EQ(data.size(), 32u);
        // The background is 0 here because in DeviceCMYK zero means no ink, which is white paper;
        // 255 would blend towards full ink. The expected value is 50.
        EXPECT_EQ(data[0], blended(0x64, 0x80, 0));
    }
    // With /Decode the mask is dropped with the "entfernt" note; after a blend in the same
    // run, a dropped mask adds no such note.
    {
        // This /Decode array is the default mapping for RGB and alters no sample, yet its presence
        // alone selects dropping over blending. The stored samples must then stay exactly as they
        // were.
        auto doc = StreamsDocument("", {StreamsObject(rgb, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /SMask 6 0 R"),
                                        maskObject});
        const auto notes = StreamsConvert(doc.get(), 1);
        EXPECT_FALSE(StreamsStream(doc.get(), 5)->Dict()->Has("SMask"));
        EXPECT_EQ(StreamsText(StreamsStream(doc.get(), 5)->Data()), rgb);
        EXPECT_EQ(notes, (std::vector<std::string>{"Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz)."}));
    }
    {
        // Objects 5 and 7 share mask 6. Object 5 is blended and object 7, with /Decode, loses its
        // mask without a blend. Object 7 is not named in the page resources, so the conversion has
        // to reach it without them.
        auto doc = StreamsDocument("", {StreamsObject(rgb, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R"), maskObject,
                                        StreamsObject(rgb, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /SMask 6 0 R")});
        const auto notes = StreamsConvert(doc.get(), 1);
        EXPECT_FALSE(StreamsStream(doc.get(), 7)->Dict()->Has("SMask"));
        EXPECT_EQ(notes, (std::vector<std::string>{"Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."}));
    }
    // Part 2 keeps soft masks.
    {
        auto doc = StreamsDocument("", {StreamsObject(rgb, "/Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R"), maskObject});
        StreamsConvert(doc.get(), 2);
        EXPECT_TRUE(StreamsStream(doc.get(), 5)->Dict()->Has("SMask"));
    }
}

// An inline image with /F /LZW and /I true loses both and carries its decoded samples.
TEST(PdfAConvertStreams, InlineImageFilters)
{
    TTempDir dir;
    const std::string samples = "\x10\x20\x30\x40\x50\x60\x70\x80\x90";
    TpdfDocument doc;
    // One converter serves all rows, so its notes pile up and are checked after the loop. It works
    // on doc, which is declared first and therefore destroyed last.
    TConverter converter(&doc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    struct TCase {
        const char* Name;
        std::string Data;
        std::string Filter; // a name, "[...]" for an array
        bool Interpolate;
        bool Changed;
        std::string DataAfter;
    };
    const std::string lzw = StreamsLzw(dir, samples);
    // "102030405060708090>" is the ASCIIHex form of the nine sample bytes, so both LZW rows must
    // end in the same data. In the Fl and JBIG2 rows the data is a mere "x", which must come back
    // untouched with changed still false.
    const std::vector<TCase> cases = {
        {"LZW and I", lzw, "LZW", true, true, samples},
        {"LZW then AHx", StreamsLzw(dir, "102030405060708090>"), "[/LZW /AHx]", false, true, samples},
        {"Fl allowed", "x", "Fl", false, false, "x"},
        {"I alone", "x", "", true, true, "x"},
        {"JBIG2 is not allowed inline", "x", "JBIG2Decode", false, false, "x"},
    };
    for (const TCase& c : cases) {
        TpdfDict d;
        if (c.Filter.empty()) {
        } else if (c.Filter[0] == '[') {
            // The bracket only selects this branch; the two names are fixed and not parsed from
            // the string, so a row with another array would need code here.
            auto list = std::make_unique<TpdfArray>();
            list->AddName("LZW");
            list->AddName("AHx");
            d.Put("F", std::move(list));
        } else {
            d.PutName("F", c.Filter);
        }
        if (c.Interpolate)
            d.PutBool("I", true);
        // The dictionary, the data and the flag are all changed by the call, so each row starts
        // with fresh ones.
        TBytes data(c.Data.begin(), c.Data.end());
        bool changed = false;
        converter.FixInlineImage(&d, data, changed);
        EXPECT_EQ(changed, c.Changed) << c.Name;
        EXPECT_EQ(StreamsText(data), c.DataAfter) << c.Name;
        EXPECT_FALSE(d.Has("I")) << c.Name;
        if (c.Changed && !c.Filter.empty()) {
            // A decoded inline image ends up with no filter at all, not with Flate, so its data
            // must be the bare samples.
            EXPECT_FALSE(d.Has("F")) << c.Name;
        }
    }
    EXPECT_TRUE(StreamsHasNote(converter.Notes(), "Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
    EXPECT_TRUE(StreamsHasNote(converter.Notes(), "Inline-Bild mit unzulässigem Filter nicht dekodierbar."));
}

// A JPEG 2000 image with an opacity channel: /SMaskInData 1 gives a gray soft mask of the
// opacity, 0 drops it; either way /SMaskInData goes. Part 1 then blends the mask onto white.
TEST(PdfAConvertStreams, JpegTwoThousandOpacity)
{
    if (RunCommand("command -v opj_compress").ExitCode != 0)
        GTEST_SKIP() << "libopenjp2-tools is not installed";
    TTempDir dir;
    // Each channel follows its own formula so that the opacity can be told from the colours: alpha
    // is (i * 5) % 256, which is 244 for pixel 100. PNG and the default mode of opj_compress are
    // lossless, which makes an exact comparison possible.
    const TCommandResult made = RunCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGBA', (64, 48)); "
                                           "im.putdata([(i % 256, (i * 3) % 256, 100, (i * 5) % 256) for i in range(64 * 48)]); im.save('" +
                                           dir.File("a.png") + "')\"");
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("a.png")) + " -o " + Quote(dir.File("a.jp2"))).ExitCode, 0);
    const std::string jp2 = StreamsText(ReadBytes(dir.File("a.jp2")));
    for (int inData : {1, 0}) {
        // Two copies of the document are needed, since a full part 1 run removes the soft mask
        // that the direct call to RecodeJpx is meant to show.
        auto doc = StreamsDocument("", {StreamsObject(jp2, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode /SMaskInData " +
                                                               std::to_string(inData))});
        // The recoding itself, then the whole part-1 run, which blends the new mask away.
        auto whole = StreamsDocument("", {StreamsObject(jp2, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode /SMaskInData " +
                                                                 std::to_string(inData))});
        const auto notes = StreamsConvert(whole.get(), 1);
        EXPECT_EQ(StreamsHasNote(notes, "Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."), inData == 1);
        EXPECT_FALSE(StreamsStream(whole.get(), 5)->Dict()->Has("SMask"));
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
        converter.RecodeJpx(StreamsStream(doc.get(), 5));
        TpdfDict* d = StreamsStream(doc.get(), 5)->Dict();
        EXPECT_FALSE(d->Has("SMaskInData"));
        // Three bytes a pixel: the opacity channel must not remain among the colour samples.
        EXPECT_EQ(doc->StreamData(StreamsStream(doc.get(), 5)).size(), 64u * 48 * 3);
        TpdfStream* mask = doc->ResolveStream(d->Get("SMask"));
        if (inData == 0) {
            EXPECT_EQ(mask, nullptr);
            continue;
        }
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(doc->ResolveName(mask->Dict()->Get("ColorSpace")), "DeviceGray");
        EXPECT_EQ(mask->Dict()->IntValue("BitsPerComponent", 0), 8);
        const TBytes alpha = doc->StreamData(mask);
        ASSERT_EQ(alpha.size(), 64u * 48);
        // ASSERT stops at the first wrong sample instead of reporting up to 3072 of them.
        for (size_t i = 0; i < alpha.size(); ++i)
            ASSERT_EQ(alpha[i], (i * 5) % 256) << i;
    }
}

namespace {

// The pixels of page 1 at 72 dpi as pdftoppm ("poppler") or mutool draw ("mupdf") renders
// them, PPM header cut off.
std::string StreamsRender(const TTempDir& ADir, const std::string& AFile, const std::string& ATool)
{
    // The name depends on the tool only, so the next rendering with the same tool overwrites the
    // file; callers keep the returned pixels, not the path. pdftoppm adds .ppm to the name itself,
    // mutool gets it spelled out.
    const std::string out = ADir.File(ATool + "-render");
    const std::string command = ATool == "poppler" ? "pdftoppm -r 72 -f 1 -l 1 -singlefile " + Quote(AFile) + " " + Quote(out)
                                                   : "mutool draw -q -r 72 -o " + Quote(out + ".ppm") + " " + Quote(AFile) + " 1";
    const TCommandResult r = RunCommand(command + " 2>&1");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::string ppm = StreamsText(ReadBytes(out + ".ppm"));
    // Skips the four header fields of a PPM: magic, width, height and maximum. For "P6\n200
    // 200\n255\n" the position moves to 3, 7, 11 and 15, where the pixels start. It counts on
    // single separators and no comment line. An empty or cut file leaves the position at its end,
    // so the result is an empty string.
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < ppm.size(); ++fields) {
        at = ppm.find_first_of(" \n", at);
        at = at == std::string::npos ? ppm.size() : at + 1;
    }
    return ppm.substr(at);
}

// Different lengths give 256, more than two bytes can differ by, so no tolerance accepts
// renderings of different size. The casts to uint8_t matter where char is signed: 0xFF against
// 0x00 would otherwise count as 1 and not 255.
int StreamsLargestDifference(const std::string& A, const std::string& B)
{
    if (A.size() != B.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < A.size(); ++i)
        most = std::max(most, std::abs(static_cast<uint8_t>(A[i]) - static_cast<uint8_t>(B[i])));
    return most;
}

}

// Files of real producers render to the same pixels before and after the conversion in
// poppler and mupdf; for part 1 the blended soft masks and reduced samples stay within a
// small tolerance; every converted file passes qpdf --check.
TEST(PdfAConvertStreams, RenderingBeforeAndAfter)
{
    if (RunCommand("command -v pdftoppm && command -v mutool && command -v qpdf && command -v gs && command -v opj_compress").ExitCode != 0)
        GTEST_SKIP() << "a rendering peer is not installed";
    TTempDir dir;
    // The landed library's own file: LZW content, an RGB image with a gray soft mask, a
    // JPEG 2000 image, a reference form and an inline image.
    std::string ppm = "P6\n64 48\n255\n";
    for (int i = 0; i < 64 * 48; ++i)
        ppm += std::string{static_cast<char>(i * 3), static_cast<char>(i / 13), static_cast<char>(255 - i % 251)};
    WriteText(dir.File("in.ppm"), ppm);
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(dir.File("in.ppm")) + " -o " + Quote(dir.File("in.jp2"))).ExitCode, 0);
    std::string rgb, alpha;
    for (int i = 0; i < 16 * 16; ++i) {
        rgb += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 7)};
        // Opacity rises from left to right, from 0 in column 0 to 15 * 17 = 255 in column 15, so
        // the blend is tested over the full range.
        alpha.push_back(static_cast<char>((i % 16) * 17));
    }
    const std::string content = "q 0.9 0.2 0.1 rg 10 10 80 30 re f Q q 100 0 0 100 0 100 cm /X0 Do Q q 120 0 0 90 100 100 cm /X1 Do Q "
                                "q 1 0 0 1 100 10 cm /X2 Do Q q 40 0 0 40 150 50 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x20\x60\xA0\xE0 EI Q";
    auto own = StreamsDocument(StreamsLzw(dir, content),
                               {StreamsObject(rgb, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 8 0 R"),
                                StreamsObject(StreamsText(ReadBytes(dir.File("in.jp2"))), "/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode"),
                                StreamsObject("0 0 1 rg 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << >> /Ref << /F (x.pdf) /Page 0 >>"),
                                StreamsObject(alpha, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8")},
                               "/Filter /LZWDecode");
    // StreamsDocument names only /X0, so the JPEG 2000 image (object 6) and the form (object 7)
    // are added to the resources here. This must come before saving, because the renderers and the
    // converter program read the file.
    TpdfDict* resources = own->ResolveDict(own->GetPage(0)->Dict()->Get("Resources"));
    TpdfDict* xobjects = own->ResolveDict(resources->Get("XObject"));
    xobjects->PutRef("X1", 6, 0);
    xobjects->PutRef("X2", 7, 0);
    own->SaveToFile(dir.File("own.pdf"));

    // Ghostscript's file: text, vector graphics and an RGB image.
    std::string image;
    for (int i = 0; i < 64; ++i)
        image += i % 3 == 0 ? "FF0000" : i % 3 == 1 ? "00FF80" : "2040C0";
    WriteText(dir.File("in.ps"), "%!PS\n/NimbusSans-Regular findfont 24 scalefont setfont 20 150 moveto (Bericht) show\n"
                                 "0 0 1 setrgbcolor 20 20 100 50 rectfill 1 0 0 setrgbcolor 2 setlinewidth 20 100 moveto 60 180 100 60 180 120 curveto stroke\n"
                                 "gsave 120 60 translate 64 64 scale 8 8 8 [8 0 0 -8 0 8] {<" + image + ">} false 3 colorimage grestore showpage\n");
    // The fixed medium of 200 by 200 points matches the page size of the other fixture.
    ASSERT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -dDEVICEWIDTHPOINTS=200 -dDEVICEHEIGHTPOINTS=200 -dFIXEDMEDIA -sDEVICE=pdfwrite -o " +
                         Quote(dir.File("gs.pdf")) + " " + Quote(dir.File("in.ps")))
                  .ExitCode,
              0);

    for (const std::string name : {"own", "gs"})
        for (int part : {1, 2, 3}) {
            const std::string in = dir.File(name + ".pdf"), out = dir.File(name + std::to_string(part) + "-a.pdf");
            // Goes through the command-line program and files on disk, unlike the tests above,
            // which call the library directly.
            const TCommandResult converted = RunCommand(VelPdf() + " pdfa-convert --flavour " + std::to_string(part) + "b " + Quote(in) + " " + Quote(out));
            ASSERT_EQ(converted.ExitCode, 0) << converted.Output;
            const TCommandResult check = RunCommand("qpdf --check " + Quote(out));
            EXPECT_EQ(check.ExitCode, 0) << name << " " << part << ": " << check.Output;
            for (const std::string tool : {"poppler", "mupdf"}) {
                const std::string before = StreamsRender(dir, in, tool), after = StreamsRender(dir, out, tool);
                // Two empty renderings would compare as equal, so an empty one has to stop the
                // test first.
                ASSERT_FALSE(before.empty()) << tool;
                // Part 1 blends the soft mask onto white in the samples: a rounding step.
                EXPECT_LE(StreamsLargestDifference(before, after), part == 1 && name == "own" ? 2 : 0) << name << " part " << part << " " << tool;
            }
        }
}
