// velpdf: the PDF library from the command line, for checks from outside.
//
//   velpdf info [--password P] FILE        version, pages, encryption, repaired, warnings
//   velpdf objects [--password P] FILE     every object as JSON in the shape of qpdf --json
//                                          (stream data decoded where the filters allow)
//   velpdf show [--password P] FILE OBJ    one object in PDF syntax (stream data decoded)
//   velpdf pages FILE                      media box, crop box and rotation per page
//   velpdf save [--object-streams] [--compress] [--encrypt-aes256 USERPW OWNERPW | --decrypt]
//               [--password P] IN OUT      full save
//   velpdf append IN OUT                   incremental save after touching /Info /ModDate
//   velpdf outline FILE                    bookmarks, one per line, indented by level
//   velpdf attachments FILE                embedded files: key, size, MIME type, description
//   velpdf attach IN FILE OUT              embeds FILE and saves in full
//   velpdf detach FILE NAME OUT            writes the data of one attachment
//   velpdf font FILE [INDEX]               a font file's names, metrics, rights and chosen cmap
//   velpdf text FILE [PAGE]                the text of every page (or of one, from 1),
//                                          pages ended by a form feed
//   velpdf fonts FILE                      the fonts the pages use: name, type, embedded,
//                                          object number
//   velpdf struct FILE                     the structure tree, one element a line: depth,
//                                          type, standard type, page (from 1), text
//   velpdf subset FONT GLYPHS OUT          a TrueType subset keeping the glyph ids GLYPHS
//                                          (comma-separated; composites are closed over)
//   velpdf fields FILE                     the form fields, one a line, tab-separated: full
//                                          name, type, value, options (|-separated), pages
//                                          of the widgets (from 1, comma-separated)
//   velpdf fill IN OUT NAME=VALUE...       sets fields by type (a check box is checked by
//                                          any value but "Off" and the empty one) and saves
//   velpdf flatten IN OUT                  draws the fields into the pages and saves
//   velpdf program FILE FONTOBJ            the embedded program of the font dictionary FONTOBJ:
//                                          kind, glyph count, font matrix, then per glyph its
//                                          index, name and width in thousandths of text space
//                                          (advance x matrix A x 1000, "-" for none)
//   velpdf jpx-info FILE                   the main header of a JPEG 2000 codestream or JP2 file in
//                                          the lines opj_dump writes, then one line per tile
//   velpdf jpx-problems [--colorspace] FILE
//                                          the PDF/A problems of a JP2 file or codestream as bits
//                                          (1 components, 2 colr count, 4 METH, 8 CIEJab, 16 bit
//                                          depth; --colorspace: the image has /ColorSpace), then
//                                          the box values they come from
//   velpdf jpx-decode FILE OUT             the decoded image as PGM, PPM or (other channel counts,
//                                          opacity as the last channel) PAM, 8 bits per sample
//
// Exit codes: 0 done, 1 unreadable or damaged beyond repair, 2 bad usage, 3 password.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Utf8.h"
#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/Forms.h"
#include "velPdf/Font.h"
#include "velPdf/Jpx/JpxHeaders.h"
#include "velPdf/Metadata.h"
#include "velPdf/Outline.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Flavour.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/StructTree.h"
#include "velPdf/Text.h"
#include "velPdf/TrueType.h"

using namespace velPdf;

namespace {

// Returns 2 so that a branch of Run can end with it directly. It also serves values found wrong
// later, such as a page number out of range, when the document is already loaded.
int Usage()
{
    std::cerr << "usage: velpdf info|objects|show|pages|save|append|outline|attachments|attach|detach|font|fonts|text|struct|subset|fields|fill|flatten|program|jpx-info|jpx-problems|jpx-decode|pdfa-convert|pdfa-flavour|pdfa-validate|pdfa-rules|icc ...\n";
    return 2;
}

// Takes the whole file into memory in binary mode. An empty file gives an empty buffer, while one
// that cannot be opened throws, so callers use the result without a check of their own.
TBytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EpdfError("Datei \"" + path + "\" kann nicht gelesen werden.");
    // The stream buffer iterators hand over every raw byte; formatted extraction would skip bytes
    // that look like white space.
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The length of the well-formed UTF-8 sequence at AText[AAt], 0 when none starts there.
size_t Utf8SequenceAt(const std::string& AText, size_t AAt)
{
    // A position past the end reads as 0, which lies in no tail range. A sequence cut off by the
    // end of the text, such as E2 82, therefore fails without a separate length test. AAt itself
    // must lie inside the text, or the 0 would count as an ASCII character.
    auto byte = [&](size_t i) { return AAt + i < AText.size() ? static_cast<uint8_t>(AText[AAt + i]) : 0; };
    const uint8_t b0 = byte(0);
    auto tail = [&](size_t i, uint8_t ALow, uint8_t AHigh) { return byte(i) >= ALow && byte(i) <= AHigh; };
    // ASCII stands for itself, the NUL byte included.
    if (b0 < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. They fall
    // through to the final 0, as do the lone tail bytes 80 to BF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return tail(1, 0x80, 0xBF) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // Two lead bytes narrow the second byte: after E0 it starts at A0, since lower values are
        // overlong, and after ED it ends at 9F, since higher ones are surrogates. ED A0 80 would
        // be U+D800 and gives 0.
        const uint8_t low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
        return tail(1, low, high) && tail(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After F0 the second byte starts at 90, since lower values are overlong, and after F4 it
        // ends at 8F, which keeps the result at or below U+10FFFF.
        const uint8_t low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
        return tail(1, low, high) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    }
    // Reached by a stray tail byte, by C0 and C1, and by F5 to FF, none of which can start a
    // character.
    return 0;
}

// A JSON string of a text; a byte that is no part of well-formed UTF-8 (a message may quote
// the bytes of a stream) is written as the character of that value, so the output stays UTF-8.
void JsonString(std::string& out, const std::string& s)
{
    out += '"';
    // The step is taken in the body: a copied sequence moves i by its whole length, every escaped
    // byte by one.
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        auto b = static_cast<uint8_t>(c);
        const size_t n = Utf8SequenceAt(s, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || n == 0) {
            // The escape has six characters and a terminating zero, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else {
            // The sequence is copied whole and the step at the end of the loop is skipped; taking
            // that too would drop the byte after it.
            out.append(s, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    out += '"';
}

// Two lower-case digits per byte, high half first, so 0x0A gives "0a" and the result is always
// twice as long as the input.
std::string Hex(const TBytes& b)
{
    static const char h[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += h[x >> 4];
        s += h[x & 15];
    }
    return s;
}

// Standard Base64 with padding and no line breaks: whole groups of three bytes first, then a
// remainder of one or two. Empty input gives an empty string.
std::string Base64(const TBytes& b)
{
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    size_t i = 0;
    // The bound is written as i + 2 < size because size - 2 would wrap around for inputs shorter
    // than two bytes.
    for (; i + 2 < b.size(); i += 3) {
        uint32_t v = b[i] << 16 | b[i + 1] << 8 | b[i + 2];
        // v holds 24 bits, so the top six need no mask; the lower groups do.
        s += t[v >> 18];
        s += t[(v >> 12) & 63];
        s += t[(v >> 6) & 63];
        s += t[v & 63];
    }
    // One byte left gives two characters and two padding signs. The byte 0x4D becomes v =
    // 0x4D0000, whose top groups are 19 and 16, so the output is "TQ==".
    if (i + 1 == b.size()) {
        uint32_t v = b[i] << 16;
        s += t[v >> 18];
        s += t[(v >> 12) & 63];
        s += "==";
    } else if (i + 2 == b.size()) {
        // Two bytes left fill three groups, the last of them with two zero bits at its end, and
        // one padding sign completes the four.
        uint32_t v = b[i] << 16 | b[i + 1] << 8;
        s += t[v >> 18];
        s += t[(v >> 12) & 63];
        s += t[(v >> 6) & 63];
        s += '=';
    }
    return s;
}

// Strings as qpdf's JSON writes them: "u:" text where the bytes read unambiguously as
// text, "b:" and hexadecimal digits otherwise.
std::string StringJson(const TpdfString& s)
{
    const TBytes& b = s.Bytes();
    // The byte order marks of UTF-16, big and little endian, and of UTF-8 settle that the bytes
    // are text, whatever follows them.
    bool bom = (b.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        || (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF);
    // Without a mark only printable ASCII, tab, line feed and carriage return count as text. A
    // single other byte turns the whole string into digits: 41 E9 is written as "b:41e9". A string
    // without bytes stays plain.
    bool plain = true;
    for (uint8_t x : b)
        if (!((x >= 0x20 && x <= 0x7E) || x == 9 || x == 10 || x == 13))
            plain = false;
    return (bom || plain) ? "u:" + s.AsText() : "b:" + Hex(b);
}

// Appends one object to out and calls itself for the parts of arrays, dictionaries and streams.
// References are written, not followed, so the recursion goes only as deep as the direct nesting
// and a cycle through references cannot trap it. The flag top marks an object with a number of its
// own; doc serves only to decode stream data.
void Json(std::string& out, TpdfObject* o, TpdfDocument* doc, bool top)
{
    switch (o->Kind()) {
    case okNull: out += "null"; break;
    case okBool: out += static_cast<TpdfBool*>(o)->Value() ? "true" : "false"; break;
    case okNumber: {
        auto* n = static_cast<TpdfNumber*>(o);
        // Integers take their own path so that they are printed exactly and without a fraction.
        out += n->IsInt() ? std::to_string(n->IntValue()) : PdfFormatReal(n->Value());
        break;
    }
    case okString: JsonString(out, StringJson(*static_cast<TpdfString*>(o))); break;
    // The slash and the PDF escapes are added back before the JSON escapes, in the same way as for
    // dictionary keys below.
    case okName: JsonString(out, "/" + PdfEncodeName(static_cast<TpdfName*>(o)->Value())); break;
    // Written as the string "12 0 R"; the object itself appears under its own number in the output
    // of the objects verb.
    case okRef: {
        auto* r = static_cast<TpdfRef*>(o);
        JsonString(out, std::to_string(r->Num()) + " " + std::to_string(r->Gen()) + " R");
        break;
    }
    case okArray: {
        auto* a = static_cast<TpdfArray*>(o);
        out += '[';
        for (int i = 0; i < a->Count(); ++i) {
            if (i)
                out += ',';
            Json(out, a->Items(i), doc, false);
        }
        out += ']';
        break;
    }
    case okDict: {
        auto* d = static_cast<TpdfDict*>(o);
        out += '{';
        for (int i = 0; i < d->Count(); ++i) {
            if (i)
                out += ',';
            JsonString(out, "/" + PdfEncodeName(d->Keys(i)));
            out += ':';
            Json(out, d->Values(i), doc, false);
        }
        out += '}';
        break;
    }
    case okStream: {
        auto* s = static_cast<TpdfStream*>(o);
        out += "{\"stream\":{\"dict\":";
        Json(out, s->Dict(), doc, false);
        // Data is added only at the top level, where the stream is the object being listed; a
        // nested call writes just the dictionary.
        if (top && doc) {
            TpdfDecodeResult r = doc->DecodeStream(s);
            out += ",\"data\":";
            JsonString(out, Base64(r.Data));
            // Names the image filter the decoder reported, so that a consumer does not take the
            // data for fully decoded samples.
            if (!r.ImageFilter.empty()) {
                out += ",\"stoppedat\":";
                JsonString(out, "/" + r.ImageFilter);
            }
        }
        // Closes both the inner object and the one that holds "stream". The stream case brings its
        // own wrapper, which is why the objects verb adds "value" only for other kinds.
        out += "}}";
        break;
    }
    }
}

// One set of options for all verbs, filled by Parse before the verb is looked at. A verb reads the
// fields it knows and silently ignores the rest, so --compress with info has no effect.
struct Args {
    std::vector<std::string> Positional;
    std::string Password;
    bool ObjectStreams = false, Compress = false, Decrypt = false, Encrypt = false;
    // Meaningful only while Encrypt is set; Password above opens the input, these two protect the
    // output.
    std::string UserPw, OwnerPw;
    // The default flavour is what pdfa-convert uses without --flavour. pdfa-validate must look at
    // FlavourGiven first, since the text alone does not tell a default from a choice.
    std::string Flavour = "3b", XmpExtraFile, Producer = "velPdf";
    bool FontsOnly = false, NoFontEmbedding = false;
    bool FlavourGiven = false, PartGiven = false, Json = false;
    // 0 stands for no part. PartGiven is kept beside it because "--part x" also yields 0 and has
    // to be rejected, not treated as absent.
    int PartNumber = 0; // --part N
};

// Options may stand anywhere after the verb. An unknown option, or one whose values are missing,
// becomes a positional argument and usually makes the count wrong for the verb: "save in out
// --password" has three positionals and ends in the usage message.
Args Parse(int argc, char** argv)
{
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        // The bound is part of the condition, so argv is not read past its end. The value is
        // consumed by the increment and may itself begin with two dashes.
        if (s == "--password" && i + 1 < argc)
            a.Password = argv[++i];
        else if (s == "--object-streams")
            a.ObjectStreams = true;
        else if (s == "--compress")
            a.Compress = true;
        else if (s == "--decrypt")
            a.Decrypt = true;
        else if (s == "--flavour" && i + 1 < argc) {
            a.Flavour = argv[++i];
            a.FlavourGiven = true;
        } else if (s == "--part" && i + 1 < argc) {
            // atoi gives 0 for text that is no number; the verbs that take a part reject it with
            // their check for 1 to 4.
            a.PartNumber = std::atoi(argv[++i]);
            a.PartGiven = true;
        }
        else if (s == "--json")
            a.Json = true;
        else if (s == "--xmp-extra" && i + 1 < argc)
            a.XmpExtraFile = argv[++i];
        else if (s == "--producer" && i + 1 < argc)
            a.Producer = argv[++i];
        else if (s == "--fonts-only")
            a.FontsOnly = true;
        else if (s == "--no-font-embedding")
            a.NoFontEmbedding = true;
        else if (s == "--encrypt-aes256" && i + 2 < argc) {
            // Both passwords must follow, the user password first; with only one of them the
            // option is not recognised.
            a.Encrypt = true;
            a.UserPw = argv[++i];
            a.OwnerPw = argv[++i];
        } else
            a.Positional.push_back(s);
    }
    return a;
}

// The order is left, bottom, right, top, as in a PDF rectangle array.
std::string Box(const TpdfRect& r)
{
    return "[" + PdfFormatReal(r.Left) + " " + PdfFormatReal(r.Bottom) + " " + PdfFormatReal(r.Right) + " " + PdfFormatReal(r.Top) + "]";
}

// Prints the children of the item, not the item itself, so the root of the tree is passed with
// depth 0 and leaves no line of its own. Each child is followed by its own children, indented two
// more blanks.
void PrintOutline(const TpdfOutlineItem& item, int depth)
{
    for (const auto& c : item.Children()) {
        std::cout << std::string(depth * 2, ' ') << c->Title;
        // A link target wins over a page. PageIndex counts from 0, the printed number from 1.
        if (!c->Uri.empty())
            std::cout << " -> " << c->Uri;
        else
            std::cout << " -> page " << c->Destination.PageIndex + 1;
        std::cout << "\n";
        PrintOutline(*c, depth + 1);
    }
}

// The font type as poppler's pdffonts names it.
std::string FontTypeName(const TpdfFont& AFont, TpdfDocument& ADoc)
{
    // The kind of the embedded file refines the name within each font kind; a font with none gets
    // the plain form, such as "Type 1" or "TrueType".
    const TpdfFontFileKind file = AFont.FontFileKind();
    switch (AFont.Kind()) {
    case fkType1:
        return file == ffCFF ? "Type 1C" : file == ffOpenType ? "Type 1C (OT)" : "Type 1";
    case fkTrueType:
        return file == ffOpenType ? "TrueType (OT)" : "TrueType";
    case fkType3:
        return "Type 3";
    case fkType0: {
        // For a composite font the descendant decides between the TrueType and the Type 0 names.
        // Without a descendant the subtype is empty and the Type 0 names apply.
        const std::string sub = AFont.Descendant() ? ADoc.ResolveName(AFont.Descendant()->Get("Subtype")) : std::string();
        if (sub == "CIDFontType2")
            return file == ffOpenType ? "CID TrueType (OT)" : "CID TrueType";
        return file == ffCIDCFF ? "CID Type 0C" : file == ffOpenType ? "CID Type 0C (OT)" : "CID Type 0";
    }
    default:
        return "unknown";
    }
}

// Fonts of a resource dictionary and of the forms it draws, each object once.
void CollectFonts(TpdfDocument& ADoc, TpdfDict* AResources, std::vector<int32_t>& AFonts, std::vector<const TpdfDict*>& ASeen, int ADepth)
{
    // Dictionaries are recognised by address, so resources shared by many pages are walked once
    // and a form that reaches its own resources again ends here. The depth is tested before the
    // dictionary is marked, so one refused as too deep can still be visited by a shorter way.
    if (!AResources || ADepth > PdfMaxFormDepth || std::find(ASeen.begin(), ASeen.end(), AResources) != ASeen.end())
        return;
    // Marked before the descent: marking it afterwards would let a cycle run on to the depth
    // limit.
    ASeen.push_back(AResources);
    // Only entries that are references count, since the object number is what identifies a font
    // and what the list is printed with. The order of first discovery is kept.
    if (TpdfDict* fonts = ADoc.DictDict(AResources, "Font"))
        for (int i = 0; i < fonts->Count(); ++i)
            if (auto* ref = PdfAs<TpdfRef>(fonts->Values(i)))
                if (std::find(AFonts.begin(), AFonts.end(), ref->Num()) == AFonts.end())
                    AFonts.push_back(ref->Num());
    // XObjects that are streams are followed through their own /Resources, which finds fonts used
    // only inside a form.
    if (TpdfDict* xobjects = ADoc.DictDict(AResources, "XObject"))
        for (int i = 0; i < xobjects->Count(); ++i)
            if (TpdfStream* s = ADoc.ResolveStream(xobjects->Values(i)))
                CollectFonts(ADoc, ADoc.ResolveDict(s->Dict()->Get("Resources")), AFonts, ASeen, ADepth + 1);
}

// Picks the branch by verb and number of positional arguments and returns the exit code. A known
// verb with a wrong count matches no branch and falls through to the usage message. Errors in
// reading or parsing leave as exceptions for main. Besides the codes listed at the top, the PDF/A
// verbs that validate return 4 when there are findings.
int Run(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string verb = argv[1];
    Args a = Parse(argc, argv);
    auto& p = a.Positional;
    if (verb == "info" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        std::cout << "version: " << doc->Version() << "\n";
        std::cout << "pages: " << doc->PageCount() << "\n";
        std::cout << "encrypted: " << (doc->IsEncrypted() ? "yes" : "no") << "\n";
        // The security data is asked for only when the document is encrypted, so a plain file goes
        // from this line straight to the repair state.
        if (doc->IsEncrypted()) {
            TpdfSecurity* s = doc->Security();
            std::cout << "revision: " << s->Revision() << "\n";
            std::cout << "owner: " << (s->IsOwner() ? "yes" : "no") << "\n";
            std::cout << "key: " << Hex(s->Key()) << "\n";
        }
        std::cout << "repaired: " << (doc->Repaired() ? "yes" : "no") << "\n";
        for (const auto& w : doc->Warnings())
            std::cout << "warning: " << w << "\n";
        return 0;
    }
    if (verb == "objects" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // The whole JSON is built in memory and written at the end, so an object that throws
        // halfway leaves no truncated output.
        std::string out = "{\"qpdf\":[{\"jsonversion\":2,\"pdfversion\":";
        JsonString(out, doc->Version());
        out += "},{";
        // Controls the commas between objects and also the one before the trailer, which must be
        // missing when no object was written.
        bool first = true;
        // Numbering starts at 1, as object 0 is the head of the free list in a PDF. Numbers
        // without an object are skipped and leave gaps in the output.
        for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
            TpdfObject* o = doc->GetObject(n);
            if (!o)
                continue;
            if (!first)
                out += ',';
            first = false;
            const TpdfSlot& slot = doc->Slot(n);
            // Only a slot of kind xkInUse supplies a generation. All others print 0, which is also
            // what the format prescribes for objects kept in an object stream.
            int gen = slot.Kind == xkInUse ? slot.Gen : 0;
            JsonString(out, "obj:" + std::to_string(n) + " " + std::to_string(gen) + " R");
            out += ':';
            if (o->Kind() == okStream) {
                Json(out, o, doc.get(), true);
            } else {
                out += "{\"value\":";
                Json(out, o, doc.get(), true);
                out += '}';
            }
        }
        if (!first)
            out += ',';
        out += "\"trailer\":{\"value\":";
        Json(out, doc->Trailer(), doc.get(), false);
        // Closes, in this order, the trailer entry, the second element of the array, the array and
        // the outer object.
        out += "}}]}\n";
        std::cout << out;
        return 0;
    }
    if (verb == "show" && p.size() == 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // The word trailer takes the place of a number because the trailer has none. Other text
        // that does not begin with a number makes stoi throw, which ends in exit code 1.
        TpdfObject* o = p[1] == "trailer" ? doc->Trailer() : doc->GetObject(std::stoi(p[1]));
        if (!o) {
            std::cerr << "velpdf: object " << p[1] << " not found\n";
            return 1;
        }
        // For a stream only the data is written, without its dictionary and without an added line
        // end, so the output can be redirected into a file byte for byte.
        if (auto* s = PdfAs<TpdfStream>(o)) {
            TBytes d = doc->StreamData(s);
            std::cout.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        } else {
            std::cout << o->ToPdfString() << "\n";
        }
        return 0;
    }
    if (verb == "pages" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        for (int i = 0; i < doc->PageCount(); ++i) {
            TpdfPage* page = doc->GetPage(i);
            std::cout << "page " << i + 1 << ": media " << Box(page->MediaBox()) << " crop " << Box(page->CropBox())
                      << " rotate " << page->Rotate() << "\n";
        }
        return 0;
    }
    if (verb == "save" && p.size() == 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // Removal comes before the new encryption, so with both options given the output is
        // encrypted with the new passwords.
        if (a.Decrypt)
            doc->RemoveEncryption();
        if (a.Encrypt)
            doc->SetEncryption(a.UserPw, a.OwnerPw, PdfAllPermissions);
        TpdfSaveOptions o = TpdfSaveOptions::Default();
        // Both fields are set from the command line in every case, so leaving an option out
        // switches the feature off whatever the defaults say.
        o.CompressStreams = a.Compress;
        o.ObjectStreams = a.ObjectStreams;
        doc->SaveToFile(p[1], o);
        return 0;
    }
    if (verb == "append" && p.size() == 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // The date is the only change made before the incremental save, which keeps the appended
        // section easy to check from outside.
        doc->InfoDict(true)->Put("ModDate", TpdfString::FromAscii(PdfEncodeDate(PdfNowUtc())));
        doc->SaveToFile(p[1], TpdfSaveOptions::Incremental());
        return 0;
    }
    if (verb == "outline" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        PrintOutline(*PdfReadOutline(doc.get()), 0);
        return 0;
    }
    if (verb == "attachments" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        for (const auto& at : PdfListAttachments(doc.get()))
            std::cout << at.Key << "\t" << at.Size << "\t" << at.MimeType << "\t" << at.Description << "\n";
        return 0;
    }
    if (verb == "attach" && p.size() == 3) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // Keeps what follows the last slash: "dir/a.txt" is stored as "a.txt". Without a slash the
        // search returns npos, and adding 1 wraps it to 0, so the whole name is kept.
        std::string name = p[1].substr(p[1].find_last_of('/') + 1);
        PdfAddAttachment(doc.get(), name, ReadFile(p[1]), "", "", afrUnspecified, true);
        doc->SaveToFile(p[2]);
        return 0;
    }
    if (verb == "detach" && p.size() == 3) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TBytes data;
        // The lookup happens before OUT is opened, so an unknown name leaves an existing file
        // untouched.
        if (!PdfExtractAttachment(doc.get(), p[1], data)) {
            std::cerr << "velpdf: no attachment " << p[1] << "\n";
            return 1;
        }
        std::ofstream(p[2], std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return 0;
    }
    if (verb == "font" && (p.size() == 1 || p.size() == 2)) {
        // Without an INDEX face 0 is read.
        auto f = TpdfTrueType::LoadFromFile(p[0], p.size() == 2 ? std::stoi(p[1]) : 0);
        std::cout << "family: " << f->Family() << "\n";
        std::cout << "subfamily: " << f->Subfamily() << "\n";
        std::cout << "full name: " << f->FullName() << "\n";
        std::cout << "postscript name: " << f->PostScriptName() << "\n";
        std::cout << "outlines: " << (f->IsCFF() ? "CFF" : "TrueType") << "\n";
        std::cout << "units per em: " << f->UnitsPerEm() << "\n";
        std::cout << "glyphs: " << f->NumGlyphs() << "\n";
        std::cout << "ascender: " << f->Ascender() << "\n";
        std::cout << "descender: " << f->Descender() << "\n";
        std::cout << "line gap: " << f->LineGap() << "\n";
        std::cout << "cap height: " << f->CapHeight() << "\n";
        std::cout << "x height: " << f->XHeight() << "\n";
        std::cout << "bbox: [" << f->XMin() << " " << f->YMin() << " " << f->XMax() << " " << f->YMax() << "]\n";
        std::cout << "weight: " << f->Weight() << "\n";
        std::cout << "italic angle: " << PdfFormatReal(f->ItalicAngle()) << "\n";
        std::cout << "fixed pitch: " << (f->FixedPitch() ? "yes" : "no") << "\n";
        std::cout << "embedding: " << (f->CanEmbed() ? "yes" : "no") << ", subsetting: " << (f->CanSubset() ? "yes" : "no") << "\n";
        // A negative platform means that no cmap was chosen, so the encoding and the code count
        // are not printed.
        if (f->CmapPlatform() >= 0)
            std::cout << "cmap: " << f->CmapPlatform() << "," << f->CmapEncoding() << (f->SymbolCmap() ? " symbol" : "") << ", "
                      << f->Cmap().size() << " codes\n";
        else
            std::cout << "cmap: none\n";
        return 0;
    }
    if (verb == "text" && (p.size() == 1 || p.size() == 2)) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TpdfTextExtractor extractor(doc.get());
        int first = 0, last = doc->PageCount() - 1;
        if (p.size() == 2) {
            // The page is given from 1 and used from 0. Page 3 makes both bounds 2, while page 0
            // gives -1 and is refused as bad usage. Without a page, a document of no pages has
            // last = -1 and the loop does not run.
            first = last = std::stoi(p[1]) - 1;
            if (first < 0 || first >= doc->PageCount())
                return Usage();
        }
        for (int i = first; i <= last; ++i)
            std::cout << extractor.PageText(doc->GetPage(i)) << "\n\f";
        return 0;
    }
    if (verb == "struct" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TpdfStructTree tree(doc.get());
        // depth, type, standard type, 1-based page ("-" for none), text
        for (TpdfStructElement* e : tree.AllElements()) {
            std::vector<int32_t> pages = e->Pages();
            // The first page collected for the element goes before its own page entry; a negative
            // index from both sources is printed as a dash.
            int32_t page = !pages.empty() ? pages.front() : e->PageIndex();
            std::cout << e->Depth() << '\t' << e->StructType() << '\t' << e->StandardType() << '\t'
                      << (page >= 0 ? std::to_string(page + 1) : std::string("-")) << '\t' << tree.ElementText(e, 0) << "\n";
        }
        for (const auto& w : tree.Warnings())
            std::cout << "warning: " << w << "\n";
        return 0;
    }
    if (verb == "fonts" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // Both lists live across all pages, so a font used on many pages is printed once, at the
        // place of its first use.
        std::vector<int32_t> numbers;
        std::vector<const TpdfDict*> seen;
        for (int i = 0; i < doc->PageCount(); ++i)
            CollectFonts(*doc, doc->GetPage(i)->Resources(), numbers, seen, 0);
        TpdfFontCache cache(doc.get());
        for (int32_t n : numbers) {
            // An object the cache makes no font of is left out of the list and does not stop the
            // rest.
            TpdfFont* font = cache.Get(doc->ResolveDict(doc->GetObject(n)));
            if (!font)
                continue;
            // A Type 3 font's glyphs are always part of the file.
            const bool embedded = font->FontFileKind() != ffNone || font->Kind() == fkType3;
            std::cout << (font->BaseFont().empty() ? "[none]" : font->BaseFont()) << "\t" << FontTypeName(*font, *doc) << "\t"
                      << (embedded ? "yes" : "no") << "\t" << n << "\n";
        }
        return 0;
    }
    if (verb == "program" && p.size() == 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TpdfFontCache cache(doc.get());
        TpdfFont* font = cache.Get(doc->ResolveDict(doc->GetObject(std::stoi(p[1]))));
        // A missing font is tested before its file is asked for. Both cases give the same message
        // and exit code 1.
        if (!font || !font->FontFile())
            throw EpdfError("Kein eingebettetes Schriftprogramm.");
        const TBytes data = doc->StreamData(font->FontFile());
        std::unique_ptr<TpdfFontProgram> program;
        std::string kind;
        // The kind of the font file picks the parser, not the subtype of the font dictionary.
        switch (font->FontFileKind()) {
        case ffType1:
            // /Length1 is the length of the clear-text part of a Type 1 program; a missing entry
            // is passed on as 0.
            program = std::make_unique<TpdfType1Program>(
                data, static_cast<int32_t>(doc->ResolveNumber(font->FontFile()->Dict()->Get("Length1"), 0)));
            kind = "Type 1";
            break;
        case ffCFF:
        case ffCIDCFF:
            program = std::make_unique<TpdfCffProgram>(data);
            break;
        case ffOpenType: {
            // An OpenType file is only the wrapper here. One with TrueType outlines has no CFF
            // table and is refused.
            TpdfTrueType face(data);
            if (!face.IsCFF())
                throw EpdfError("Kein CFF-Schriftprogramm.");
            // The blank belongs to the tag, since table tags always have four characters.
            program = std::make_unique<TpdfCffProgram>(face.TableData("CFF "));
            break;
        }
        default:
            throw EpdfError("Kein CFF- oder Type-1-Schriftprogramm.");
        }
        // Whether a CFF program is CID-keyed is known only after parsing, so its kind is filled in
        // here. For a Type 1 program the cast gives null and the name set above stays.
        if (auto* cff = dynamic_cast<TpdfCffProgram*>(program.get()))
            kind = cff->CIDKeyed() ? "CFF CID-keyed" : "CFF";
        const TpdfMatrix& m = program->FontMatrix();
        std::cout << "kind: " << kind << "\n";
        std::cout << "glyphs: " << program->GlyphCount() << "\n";
        std::cout << "matrix: " << PdfFormatReal(m.A) << ' ' << PdfFormatReal(m.B) << ' ' << PdfFormatReal(m.C) << ' '
                  << PdfFormatReal(m.D) << ' ' << PdfFormatReal(m.E) << ' ' << PdfFormatReal(m.F) << "\n";
        for (int32_t g = 0; g < program->GlyphCount(); ++g) {
            // A negative advance means that the program gives none. Otherwise the matrix scales
            // it: an advance of 1024 with A = 1/2048 prints 500.
            const double advance = program->Advance(g);
            std::cout << g << '\t' << program->GlyphName(g) << '\t' << (advance < 0 ? std::string("-") : PdfFormatReal(advance * m.A * 1000))
                      << "\n";
        }
        return 0;
    }
    if (verb == "pdfa-convert" && p.size() == 2) {
        TpdfAFlavour flavour;
        // Checked before any file is read, so a wrong flavour costs nothing and leaves OUT alone.
        if (!TpdfAFlavour::TryParse(a.Flavour, flavour)) {
            std::cerr << "velpdf: Ungültige PDF/A-Variante.\n";
            return 2;
        }
        TpdfAConvertOptions options = TpdfAConvertOptions::Create(flavour);
        options.Producer = a.Producer;
        options.FontsOnly = a.FontsOnly;
        options.EmbedFonts = !a.NoFontEmbedding;
        // The extra XMP is taken over byte for byte, without a check or a conversion of its
        // encoding.
        if (!a.XmpExtraFile.empty()) {
            const TBytes extra = ReadFile(a.XmpExtraFile);
            options.XmpExtra.assign(extra.begin(), extra.end());
        }
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        std::vector<std::string> notes;
        // Loading stands outside this block on purpose of the exit codes: a wrong password still
        // reaches main and gives 3, and only a failed conversion gives 1 here.
        try {
            notes = PdfAConvertDocument(doc.get(), options);
        } catch (const std::exception& e) {
            // A file the converter cannot make a document of (no page tree, a loop in it,
            // content that does not decode) is not written.
            std::cerr << "velpdf: Nicht umgewandelt: " << e.what() << "\n";
            return 1;
        }
        for (const std::string& note : notes)
            std::cout << note << "\n";
        // The save comes before the check, so OUT exists even when findings lead to exit code 4.
        doc->SaveToFile(p[1]);
        // What was written is validated as a reader gets it: a finding there is no success.
        auto check = TpdfDocument::LoadFromFile(p[1]);
        const std::vector<TpdfAIssue> issues = PdfAValidateFlavour(check.get(), flavour);
        for (const TpdfAIssue& issue : issues)
            std::cout << "PDF/A " << issue.Rule() << ": " << issue.Message
                      << (issue.Count > 1 ? " (" + std::to_string(issue.Count) + "x)" : std::string()) << "\n";
        return issues.empty() ? 0 : 4;
    }
    if (verb == "pdfa-validate" && p.size() == 1) {
        TpdfAFlavour flavour;
        // --flavour and --part exclude each other. The order of the tests matters: TryParse runs
        // when a flavour was given without a part, and its result in flavour is what the
        // validation below uses.
        if ((a.FlavourGiven && (a.PartGiven || !TpdfAFlavour::TryParse(a.Flavour, flavour))) ||
            (a.PartGiven && (a.PartNumber < 1 || a.PartNumber > 4))) {
            std::cerr << "velpdf: Unbekannte PDF/A-Variante.\n";
            return 2;
        }
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        if (!a.FlavourGiven && !a.PartGiven) {
            // Without a choice the document's own declaration decides, part 3 otherwise.
            TpdfAFlavour declared;
            a.PartNumber = PdfADeclaredFlavour(doc.get(), declared) ? declared.Part : 3;
        }
        // An explicit flavour is validated as such; otherwise just the part number goes in, be it
        // chosen, declared or the fallback.
        const std::vector<TpdfAIssue> issues = a.FlavourGiven ? PdfAValidateFlavour(doc.get(), flavour)
                                                              : PdfAValidate(doc.get(), a.PartNumber);
        if (a.Json) {
            std::string out = "[";
            for (size_t i = 0; i < issues.size(); ++i) {
                // The comma belongs to the start of each entry but the first. A document without
                // findings prints an empty array.
                out += i ? ",{\"rule\":" : "{\"rule\":";
                JsonString(out, issues[i].Rule());
                out += ",\"clause\":";
                JsonString(out, issues[i].Clause);
                out += ",\"test\":" + std::to_string(issues[i].Test) + ",\"count\":" + std::to_string(issues[i].Count) +
                       ",\"message\":";
                JsonString(out, issues[i].Message);
                out += "}";
            }
            std::cout << out << "]\n";
        } else {
            for (const TpdfAIssue& issue : issues)
                std::cout << "PDF/A " << issue.Rule() << ": " << issue.Message
                          << (issue.Count > 1 ? " (" + std::to_string(issue.Count) + "x)" : std::string()) << "\n";
        }
        // The exit code depends on the findings alone and is the same for text and JSON output.
        return issues.empty() ? 0 : 4;
    }
    if (verb == "pdfa-rules" && p.empty()) {
        if (a.PartGiven && (a.PartNumber < 1 || a.PartNumber > 4))
            return Usage();
        for (int rule = 0; rule < PdfARuleCount; ++rule) {
            const TpdfARuleRow& row = PdfARuleRow(rule);
            // With a part chosen, only the rules that have a cell for it are printed, together
            // with whether they are checked. Part 1 is column 0, hence the subtraction; the test
            // for 0 comes first so that the index cannot become -1.
            if (a.PartNumber != 0) {
                if (*row.Cells[a.PartNumber - 1])
                    std::cout << row.Cells[a.PartNumber - 1] << "\t" << row.Message << "\t"
                              << (PdfARuleChecked(rule) ? "checked" : "open") << "\n";
                continue;
            }
            // Without a part every rule is printed with its index and all its columns, an empty
            // cell as a dash to keep the columns aligned.
            std::cout << rule;
            for (const char* cell : row.Cells)
                std::cout << "\t" << (*cell ? cell : "-");
            std::cout << "\t" << row.Message << "\n";
        }
        return 0;
    }
    if (verb == "pdfa-flavour" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TpdfAFlavour flavour;
        const bool valid = PdfADeclaredFlavour(doc.get(), flavour);
        // The flavour as read, marked when it is no valid one (part 0: nothing declared).
        std::cout << flavour.Name() << (valid ? "" : " invalid") << "\n";
        // The name is printed in both cases, so a script can go by the exit code and a reader by
        // the text.
        return valid ? 0 : 1;
    }
    if (verb == "icc" && p.size() == 2) {
        const TBytes profile = p[0] == "srgb" ? PdfASrgbProfile() : p[0] == "gray" ? PdfAGrayProfile()
                               : p[0] == "cmyk"                   ? PdfACmykProfile()
                                                                  : TBytes();
        // An unknown profile name yields empty data and is refused before the output file is
        // created.
        if (profile.empty())
            return Usage();
        std::ofstream out(p[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(profile.data()), static_cast<std::streamsize>(profile.size()));
        // A file that could not be opened leaves the stream in a failed state and gives 1.
        return out ? 0 : 1;
    }
    // Parse does not know --colorspace, so it arrives as a positional argument and has to stand
    // before FILE. Two positionals therefore mean that the option is set, and the file is always
    // the last one.
    if (verb == "jpx-problems" && (p.size() == 1 || (p.size() == 2 && p[0] == "--colorspace"))) {
        const TBytes data = ReadFile(p.back());
        const TpdfAJpxBoxes boxes = PdfAJpxReadBoxes(data);
        std::cout << "problems=" << PdfAJpxProblems(data, p.size() == 2) << "\ncomponents=" << boxes.Components
                  << "\nbitdepth=" << boxes.BitDepthByte << "\ncolr=" << boxes.ColrBoxes << "\napprox1=" << boxes.ColrApprox1
                  << "\nmeth=" << boxes.Meth << "\nenumcs=" << boxes.EnumCS << "\nbpcc=" << (boxes.Bpcc ? 1 : 0) << "\n";
        return 0;
    }
    if (verb == "jpx-info" && p.size() == 1) {
        TBytes data = ReadFile(p[0]);
        TJp2Info info;
        // A JP2 file is unwrapped first, and data is then replaced by the codestream inside it. A
        // bare codestream passes unchanged, so both decoders below work on the same kind of input.
        if (PdfIsJp2File(data)) {
            ParseJp2Boxes(data, 0, static_cast<int64_t>(data.size()), info);
            if (info.Codestream.empty())
                throw EpdfJpxError("JPEG 2000: kein Codestream (jp2c)");
            data = info.Codestream;
        }
        TJpxDecoder jpx(data);
        // The headers have to be read before the getters below have anything to report. No packet
        // is decoded at this point.
        jpx.ReadHeaders();
        // The alternate form adds 0x except for zero: 4 prints as 0x4 and 0 as plain 0.
        auto hex = [](int32_t v) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%#x", static_cast<unsigned>(v));
            return std::string(buf);
        };
        std::cout << "x0=" << jpx.XOsiz() << ", y0=" << jpx.YOsiz() << "\nx1=" << jpx.Xsiz() << ", y1=" << jpx.Ysiz() << "\n";
        std::cout << "numcomps=" << jpx.Comps().size() << "\n";
        for (size_t c = 0; c < jpx.Comps().size(); ++c) {
            const TComp& k = jpx.Comps()[c];
            std::cout << "component " << c << "\ndx=" << k.Dx << ", dy=" << k.Dy << "\nprec=" << k.Depth << "\nsgnd=" << k.Signed << "\n";
        }
        std::cout << "tx0=" << jpx.XTOsiz() << ", ty0=" << jpx.YTOsiz() << "\ntdx=" << jpx.XTsiz() << ", tdy=" << jpx.YTsiz() << "\n";
        std::cout << "tw=" << jpx.TilesX() << ", th=" << jpx.TilesY() << "\ndefault tile\n";
        std::cout << "csty=" << hex(jpx.Scod()) << "\nprg=" << hex(jpx.ProgOrder()) << "\nnumlayers=" << jpx.Layers() << "\nmct=" << jpx.Mct()
                  << "\n";
        for (size_t c = 0; c < jpx.Params().size(); ++c) {
            const TCompParams& q = jpx.Params()[c];
            // Each decomposition level adds one resolution to the lowest, so 5 levels are printed
            // as 6 resolutions. Block sizes are stored as exponents and printed that way.
            std::cout << "comp " << c << "\ncsty=" << hex(q.Precincts ? 1 : 0) << "\nnumresolutions=" << q.Levels + 1 << "\ncblkw=2^" << q.CbW
                      << "\ncblkh=2^" << q.CbH << "\ncblksty=" << hex(q.CbStyle) << "\nqmfbid=" << (q.Reversible ? 1 : 0) << "\npreccintsize (w,h)=";
            // The bound includes Levels because there is a precinct size for each resolution; PPx
            // and PPy must hold Levels + 1 entries.
            for (int32_t r = 0; r <= q.Levels; ++r)
                std::cout << "(" << q.PPx[static_cast<size_t>(r)] << "," << q.PPy[static_cast<size_t>(r)] << ")" << (r < q.Levels ? " " : "");
            std::cout << "\nqntsty=" << q.QStyle << "\nnumgbits=" << q.Guard << "\nstepsizes (m,e)=";
            // The derived style gives the exponent of a band at resolution r as e0 - (r - 1).
            const size_t bands = q.QStyle == 1 ? static_cast<size_t>(3 * q.Levels + 1) : q.Steps.size();
            for (size_t b = 0; b < bands; ++b) {
                // The derived style repeats the single stored step for every band, the others take
                // the step of the band itself. Without a stored step a default one is printed, so
                // no index goes past the end.
                TStep st = q.QStyle == 1 && !q.Steps.empty() ? q.Steps[0] : b < q.Steps.size() ? q.Steps[b] : TStep{};
                // Bands 1 to 3 belong to resolution 1, 4 to 6 to resolution 2, and so on, so (b -
                // 1) / 3 is r - 1. With e0 = 10 the exponents run 10, then 10 three times, then 9
                // three times.
                if (q.QStyle == 1 && b > 0)
                    st.Expn -= static_cast<int32_t>((b - 1) / 3);
                std::cout << "(" << st.Mant << "," << st.Expn << ")" << (b + 1 < bands ? " " : "");
            }
            std::cout << "\nroishift=" << q.RoiShift << "\n";
        }
        for (size_t t = 0; t < jpx.Tiles().size(); ++t) {
            const TTileInfo& tile = jpx.Tiles()[t];
            std::cout << "tile " << t << ": parts=" << tile.Parts << " data=" << tile.Data.size() << " headers=" << tile.Headers.size()
                      << " prg=" << tile.ProgOrder << " layers=" << tile.Layers << " mct=" << tile.Mct << " sop=" << tile.Sop << " eph=" << tile.Eph
                      << " pocs=" << tile.Pocs.size() << "\n";
        }
        // The packets a decode reads, and the tiles whose packets used their data exactly.
        TJpxDecoder decoder(data);
        // A failed decode becomes a line of the output and the exit code stays 0, since the header
        // lines above are valid without it. An error in the headers themselves was thrown earlier
        // and ends in main.
        try {
            decoder.Decode();
            std::cout << "decode: packets=" << decoder.PacketsRead() << " exact-tiles=" << decoder.TilesConsumedExactly() << "\n";
        } catch (const EpdfError& e) {
            std::cout << "decode: " << e.what() << "\n";
        }
        return 0;
    }
    if (verb == "jpx-decode" && p.size() == 2) {
        const TBytes data = ReadFile(p[0]);
        const TpdfJpxImage image = PdfDecodeJpx(data, PdfJpxBudgetFor(data.size()));
        // Opacity is kept apart from the colour samples and counts as one more channel in the
        // output.
        const int channels = image.Components + (image.Alpha.empty() ? 0 : 1);
        std::string header;
        // PGM and PPM have no place for opacity, so an image with it is written as PAM even when
        // it has three channels in all. Grey with opacity gives DEPTH 2.
        if (image.Alpha.empty() && (channels == 1 || channels == 3))
            header = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
        else
            header = "P7\nWIDTH " + std::to_string(image.Width) + "\nHEIGHT " + std::to_string(image.Height) + "\nDEPTH " + std::to_string(channels) +
                     "\nMAXVAL 255\nENDHDR\n";
        std::string body;
        // The cast comes first so that the whole product is computed in size_t and not in int.
        body.reserve(static_cast<size_t>(image.Width) * image.Height * channels);
        for (size_t px = 0; px < static_cast<size_t>(image.Width) * image.Height; ++px) {
            // Samples are interleaved, opacity is a plane of its own: pixel 2 of a three-component
            // image takes samples 6, 7 and 8 and opacity value 2.
            for (int c = 0; c < image.Components; ++c)
                body += static_cast<char>(image.Samples[px * image.Components + c]);
            if (!image.Alpha.empty())
                body += static_cast<char>(image.Alpha[px]);
        }
        std::ofstream out(p[1], std::ios::binary);
        out << header << body;
        return 0;
    }
    if (verb == "subset" && p.size() == 3) {
        auto f = TpdfTrueType::LoadFromFile(p[0]);
        std::vector<uint16_t> glyphs;
        size_t start = 0;
        // Splits at the commas: "3,17" gives the ids 3 and 17. A comma at the end is accepted
        // because the loop stops there, while an empty piece in the middle makes stoul throw.
        while (start < p[1].size()) {
            size_t end = p[1].find(',', start);
            if (end == std::string::npos)
                end = p[1].size();
            const unsigned long id = std::stoul(p[1].substr(start, end - start));
            // Glyph ids have 16 bits; without this test the cast below would silently turn 65536
            // into glyph 0.
            if (id > 0xFFFF)
                return Usage();
            glyphs.push_back(static_cast<uint16_t>(id));
            start = end + 1;
        }
        // The subset is complete before OUT is opened, so a font that fails here leaves no file
        // behind.
        const TBytes out = f->Subset(glyphs);
        std::ofstream(p[2], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return 0;
    }
    if (verb == "fields" && p.size() == 1) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // Indexed by the field type, so the names must stay in the order of the TpdfFieldType
        // values and a new value needs an entry here.
        static const char* const types[] = {"text", "checkbox", "radio", "pushbutton", "combo", "list", "signature", "unknown"};
        for (const TpdfField& f : PdfReadFields(doc.get())) {
            std::string options, pages;
            for (const auto& o : f.Options)
                options += (options.empty() ? "" : "|") + o;
            for (const auto& w : f.Widgets)
                pages += (pages.empty() ? "" : ",") + std::to_string(w.PageIndex + 1);
            std::cout << f.FullName << "\t" << types[f.FieldType] << "\t" << f.Value << "\t" << options << "\t" << pages << "\n";
        }
        return 0;
    }
    if (verb == "fill" && p.size() >= 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        // Read once before anything is changed; the list serves only to look up the type of each
        // named field.
        const auto fields = PdfReadFields(doc.get());
        TpdfFormFiller filler(doc.get(), nullptr);
        for (size_t i = 2; i < p.size(); ++i) {
            // The first equals sign separates name and value, so "a=b=c" sets the field a to
            // "b=c". An argument without one ends the run before the save, and the fields set up
            // to then are not written.
            const size_t eq = p[i].find('=');
            if (eq == std::string::npos)
                return Usage();
            const std::string name = p[i].substr(0, eq), value = p[i].substr(eq + 1);
            // Stays unknown when no field has the name, in which case the text setter gets the
            // call. Names are compared without regard to ASCII case and the first match counts.
            TpdfFieldType type = ftUnknown;
            for (const auto& f : fields)
                if (Velmora::Core::AsciiLowerCase(f.FullName) == Velmora::Core::AsciiLowerCase(name)) {
                    type = f.FieldType;
                    break;
                }
            // The type decides which setter receives the value. "Off" is compared exactly, as
            // names in a PDF are case-sensitive.
            if (type == ftCheckBox)
                filler.SetChecked(name, !value.empty() && value != "Off");
            else if (type == ftRadio)
                filler.SetRadio(name, value);
            else if (type == ftCombo || type == ftList)
                filler.SetChoice(name, value);
            else
                filler.SetText(name, value);
        }
        // Called once after the last field and before the save, so that what the filler still has
        // to complete is in the file.
        filler.Finish();
        doc->SaveToFile(p[1]);
        return 0;
    }
    if (verb == "flatten" && p.size() == 2) {
        auto doc = TpdfDocument::LoadFromBytes(ReadFile(p[0]), a.Password);
        TpdfFormFiller filler(doc.get(), nullptr);
        // Flattening comes before Finish, and both before the save, in the same sequence as for
        // fill.
        filler.Flatten();
        filler.Finish();
        doc->SaveToFile(p[1]);
        return 0;
    }
    // Reached by an unknown verb and by a known one with the wrong number of arguments.
    return Usage();
}

}

int main(int argc, char** argv)
{
    // Everything Run throws ends here as one line on the error stream. Handlers are tried in
    // order, so the password case must stand before the general one to keep its own exit code. The
    // general one also takes the errors of stoi and stoul for arguments that are no numbers.
    try {
        return Run(argc, argv);
    } catch (const EpdfPasswordError& e) {
        std::cerr << "velpdf: " << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "velpdf: " << e.what() << "\n";
        return 1;
    }
}
