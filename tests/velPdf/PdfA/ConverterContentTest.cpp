#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

const std::string RewriteId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
const char* const RewriteLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string RewriteObject(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

std::string RewriteText(const TBytes& AData)
{
    return std::string(AData.begin(), AData.end());
}

// Rewrites one stream in a fresh converter of the part; the notes and the changed flag too.
struct TRewriteResult {
    std::string Content;
    bool Changed = false;
    std::vector<std::string> Notes;
};

TRewriteResult RewriteOnce(const std::string& AContent, int APart)
{
    TpdfDocument doc;
    TConverter converter(&doc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, APart == 4 ? 0 : u'B')));
    TRewriteResult r;
    r.Content = RewriteText(converter.RewriteContent(TBytes(AContent.begin(), AContent.end()), nullptr, r.Changed));
    r.Notes = converter.Notes();
    return r;
}

std::string RewriteRepeat(const std::string& AText, int ACount)
{
    std::string out;
    for (int i = 0; i < ACount; ++i)
        out += AText;
    return out;
}

}

TEST(PdfAConvertContent, RewritingCases)
{
    // A clean stream comes back byte for byte, whatever its layout and comments.
    const std::string clean = "% a comment\nq 1 0 0 1 10 20 cm\n  BT /F1 12 Tf (Hallo) Tj ET\nQ\n0.5 g 0 0 10 10 re f";
    for (int part = 1; part <= 4; ++part) {
        const TRewriteResult r = RewriteOnce(clean, part);
        EXPECT_FALSE(r.Changed) << part;
        EXPECT_EQ(r.Content, clean) << part;
    }

    struct TCase {
        const char* Name;
        std::string Content;
        int Part;
        std::string Expected; // "" when unchanged
        const char* Note;
    };
    const std::string q30 = RewriteRepeat("q ", 30) + RewriteRepeat("Q ", 30);
    const std::string long70000 = "(" + std::string(70000, 'a') + ") Tj";
    const std::vector<TCase> cases = {
        {"30 nested q, part 2", q30, 2, RewriteRepeat("q\n", 28) + RewriteRepeat("Q\n", 28), "Zu tief verschachtelte q/Q-Paare zusammengefasst."},
        {"30 nested q, part 4", q30, 4, "", nullptr},
        {"Q at level 0", "Q 0 0 m", 2, "", nullptr},
        {"ri Foo", "/Foo ri 0 0 m", 2, "/RelativeColorimetric ri\n0 0 m\n", nullptr},
        {"ri Perceptual", "/Perceptual ri", 2, "", nullptr},
        {"unknown operator", "1 2 3 xyz 0 0 m", 2, "0 0 m\n", "Unbekannte Operatoren in Inhaltsströmen entfernt."},
        {"big integer, part 2", "3000000000 0 m", 2, "2147483647 0 m\n", nullptr},
        {"big negative integer, part 2", "-3000000000 0 m", 2, "-2147483647 0 m\n", nullptr},
        {"big real, part 1", "40000.5 0 m", 1, "32767 0 m\n", nullptr},
        {"big real, part 2", "40000.5 0 m", 2, "", nullptr},
        // From PDF/A-2 on reals lie within 3.403E38 and, but for 0, not below 1.175E-38.
        {"huge real, part 2", "-4" + std::string(38, '0') + ".5 0 m", 2, "-3403" + std::string(35, '0') + ".0 0 m\n", nullptr},
        {"huge real, part 3", "4" + std::string(38, '0') + ".5 0 m", 3, "3403" + std::string(35, '0') + ".0 0 m\n", nullptr},
        // An integer beyond 64 bits is an integer still, and is clamped as one.
        {"39-digit integer, part 2", "4" + std::string(38, '0') + " 0 m", 2, "2147483647 0 m\n", nullptr},
        {"39-digit negative integer, part 1", "-4" + std::string(38, '0') + " 0 m", 1, "-2147483647 0 m\n", nullptr},
        {"39-digit integer, part 4", "4" + std::string(38, '0') + " 0 m", 4, "", nullptr},
        {"tiny real, part 2", "0." + std::string(38, '0') + "1 0 m", 2, "0 0 m\n", nullptr},
        {"huge real, part 4", "4" + std::string(38, '0') + ".5 0 m", 4, "", nullptr},
        {"big integer, part 4", "3000000000 0 m", 4, "", nullptr},
        {"long name", "/" + std::string(130, 'n') + " gs", 2, "/" + PdfAShortName(std::string(130, 'n')) + " gs\n", nullptr},
        {"number in TJ, part 2", "[(a) 3000000000 (b)] TJ", 2, "[(a) 2147483647 (b)] TJ\n", nullptr},
    };
    for (const TCase& c : cases) {
        const TRewriteResult r = RewriteOnce(c.Content, c.Part);
        EXPECT_EQ(r.Changed, !c.Expected.empty()) << c.Name;
        EXPECT_EQ(r.Content, c.Expected.empty() ? c.Content : c.Expected) << c.Name;
        if (c.Note) {
            EXPECT_EQ(r.Notes, std::vector<std::string>{c.Note}) << c.Name;
        }
    }
    // The q note is added once however many pairs are dropped.
    EXPECT_EQ(RewriteOnce(q30 + q30, 2).Notes.size(), 1u);

    // String limits per part, inside TJ arrays too; the operand of BI is never cut.
    const std::pair<int, size_t> limits[] = {{1, 65535}, {2, 32767}, {3, 32767}, {4, 70000}};
    for (const auto& [part, limit] : limits) {
        const TRewriteResult plain = RewriteOnce(long70000, part);
        EXPECT_EQ(plain.Content.find(std::string(limit + 1, 'a')), std::string::npos) << part;
        EXPECT_NE(plain.Content.find(std::string(limit, 'a')), std::string::npos) << part;
        const TRewriteResult array = RewriteOnce("[(x) 5 [(" + std::string(70000, 'b') + ")]] TJ", part);
        EXPECT_EQ(array.Content.find(std::string(limit + 1, 'b')), std::string::npos) << part;
        EXPECT_NE(array.Content.find(std::string(limit, 'b')), std::string::npos) << part;
    }
    const std::string inline70000 = "BI /W 70000 /H 1 /BPC 8 /CS /G /Decode [1 0] ID " + std::string(70000, 'c') + " EI 3000000000 0 m";
    const TRewriteResult inlineImage = RewriteOnce(inline70000, 2);
    EXPECT_TRUE(inlineImage.Changed);
    EXPECT_NE(inlineImage.Content.find(" ID " + std::string(70000, 'c') + "\nEI\n"), std::string::npos);
    // An allowed filter stays on the inline image; only /I goes.
    const TRewriteResult hex = RewriteOnce("BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx /I true ID 00FF> EI", 2);
    EXPECT_TRUE(hex.Changed);
    EXPECT_EQ(hex.Content, "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00FF>\nEI\n");
    const TRewriteResult interpolated = RewriteOnce("BI /W 2 /H 1 /BPC 8 /CS /G /I true ID \x10\x20 EI", 2);
    EXPECT_TRUE(interpolated.Changed);
    EXPECT_EQ(interpolated.Content, "BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI\n");
}

namespace {

// A page with fonts /F1 (object 5) and /F2 (object 6), content object 4.
std::unique_ptr<TpdfDocument> RewriteFontDocument(const std::string& AContent, const std::string& AF1, const std::string& AF2,
                                                  const std::vector<std::string>& AMore = {})
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
                                        RewriteObject(AContent), AF1, AF2};
    objects.insert(objects.end(), AMore.begin(), AMore.end());
    const std::string text = BuildPdf(objects, RewriteId);
    return TpdfDocument::LoadFromBytes(TBytes(text.begin(), text.end()));
}

std::set<uint32_t> RewriteCodesOf(const TConverter& AConverter, TpdfDict* AFont)
{
    for (const auto& [font, codes] : AConverter.UsedCodes())
        if (font == AFont)
            return codes;
    return {};
}

}

// The current font is saved by q and restored by Q: codes after /F1 Tf q /F2 Tf Q belong to
// F1, and in the remove pass F2's missing codes are not cut out of F1's text.
TEST(PdfAConvertContent, QAndQRestoreTheFont)
{
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    auto doc = RewriteFontDocument("BT /F1 12 Tf q /F2 12 Tf (B) Tj Q (AC) Tj ET", helvetica, courier);
    TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    converter.FixPages();
    TpdfDict* f1 = doc->ResolveDict(doc->GetObject(5));
    TpdfDict* f2 = doc->ResolveDict(doc->GetObject(6));
    EXPECT_EQ(RewriteCodesOf(converter, f1), (std::set<uint32_t>{'A', 'C'}));
    EXPECT_EQ(RewriteCodesOf(converter, f2), (std::set<uint32_t>{'B'}));
    // A dropped q (level 29) and its Q save and restore nothing.
    auto deep = RewriteFontDocument(RewriteRepeat("q ", 28) + "BT /F1 9 Tf q /F2 9 Tf Q (A) Tj ET" + RewriteRepeat("Q ", 28), helvetica, courier);
    TConverter deepConverter(deep.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    deepConverter.FixPages();
    EXPECT_EQ(RewriteCodesOf(deepConverter, deep->ResolveDict(deep->GetObject(6))), (std::set<uint32_t>{'A'}));
}

// FindMissingGlyphs over a fontTools subset of Liberation Sans that lacks some shown glyphs
// finds exactly those codes; the remove pass cuts them and the remaining words stay where
// pdftotext -bbox found them.
TEST(PdfAConvertContent, MissingGlyphsAreRemovedAndTextKeepsItsPlace)
{
    if (RunCommand("command -v pdftotext").ExitCode != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    TTempDir dir;
    const char* script = R"(
import json, logging, sys
logging.disable(logging.WARNING)
from fontTools.ttLib import TTFont
from fontTools import subset
font = TTFont(sys.argv[1]); upem = font['head'].unitsPerEm; cmap = font.getBestCmap()
widths = [round(font['hmtx'][cmap[c]][0] * 1000 / upem) if c in cmap else 0 for c in range(32, 127)]
opts = subset.Options(); opts.notdef_outline = True
sub = subset.Subsetter(opts); sub.populate(text=sys.argv[3]); sub.subset(font); font.save(sys.argv[2])
json.dump(widths, sys.stdout)
)";
    WriteText(dir.File("sub.py"), script);
    // The subset keeps every letter of the text but "x" and "q".
    const std::string keep = "Ein Tet ohne Buchtaben bleibt Wort fur Wort an einem Platz.";
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(dir.File("sub.py")) + " " + Quote(RewriteLiberation) + " " +
                                           Quote(dir.File("sub.ttf")) + " " + Quote(keep + "s") + " 2>/dev/null");
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    std::string widths = "[";
    for (const auto& w : nlohmann::json::parse(made.Output))
        widths += std::to_string(w.get<int>()) + " ";
    widths += "]";
    const TBytes program = ReadBytes(dir.File("sub.ttf"));
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
                             "/Widths " + widths + " /FontDescriptor 7 0 R >>";
    const std::string content = "BT /F1 14 Tf 20 150 Td (Ein Text) Tj (x) ' 0 -20 Td [(ohne) -300 (qBuchstaben)] TJ 0 -20 Td 4 0 (bleibt Wort) \" "
                                "(fuer Wort an) ' ET BT /F2 12 Tf 20 40 Td (xq) Tj ET";
    auto doc = RewriteFontDocument(content, font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                   {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
                                    "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
                                    RewriteObject(std::string(program.begin(), program.end()))});
    doc->SaveToFile(dir.File("before.pdf"));
    const auto notes = PdfAConvertDocument(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    EXPECT_TRUE(std::find(notes.begin(), notes.end(),
                          "Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand bleibt erhalten.") != notes.end());
    doc->SaveToFile(dir.File("after.pdf"));

    // After conversion no shown code lacks its glyph; before it, exactly x and q of F1 did
    // (the Helvetica of F2 is not embedded and has no program to judge).
    auto reloaded = TpdfDocument::LoadFromFile(dir.File("after.pdf"));
    TConverter probe(reloaded.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    probe.FixPages();
    probe.FindMissingGlyphs();
    EXPECT_TRUE(probe.MissingCodes().empty()) << "codes without glyphs remain";

    auto before = TpdfDocument::LoadFromFile(dir.File("before.pdf"));
    TConverter first(before.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    first.FixPages();
    first.FindMissingGlyphs();
    ASSERT_EQ(first.MissingCodes().size(), 1u);
    EXPECT_EQ(first.MissingCodes().begin()->second, (std::set<uint32_t>{'q', 'x'}));

    // Words of the remaining text keep their boxes.
    const auto words = [&](const std::string& AFile) {
        const TCommandResult r = RunCommand("pdftotext -bbox " + Quote(AFile) + " -");
        std::map<std::string, std::string> out;
        const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>");
        for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), word); it != std::sregex_iterator(); ++it)
            out[(*it)[3].str() + "@" + (*it)[2].str()] = (*it)[1].str();
        return out;
    };
    const auto was = words(dir.File("before.pdf")), now = words(dir.File("after.pdf"));
    for (const char* kept : {"Ein", "bleibt", "Wort", "an", "ohne"}) {
        bool seen = false;
        for (const auto& [key, x] : now)
            if (key.rfind(std::string(kept) + "@", 0) == 0) {
                seen = true;
                ASSERT_TRUE(was.count(key)) << key;
                EXPECT_EQ(was.at(key), x) << key;
            }
        EXPECT_TRUE(seen) << kept;
    }
    // "Text" lost its x and "qBuchstaben" its q: what is left starts where it started, and
    // "Buchstaben" one q width (556/1000 of 14 pt) further right; F2's text is untouched.
    const auto at = [](const std::map<std::string, std::string>& AWords, const std::string& AKey) {
        return AWords.count(AKey) ? std::stod(AWords.at(AKey)) : -1.0;
    };
    ASSERT_GT(at(was, "Text@37.330000"), 0.0);
    EXPECT_DOUBLE_EQ(at(now, "Te@37.330000"), at(was, "Text@37.330000"));
    EXPECT_NEAR(at(now, "Buchstaben@57.330000"), at(was, "qBuchstaben@57.330000") + 556 * 14 / 1000.0, 0.01);
    // F2's Helvetica is replaced by an embedded face of other vertical metrics: its text
    // starts where it started.
    const auto startOf = [](const std::map<std::string, std::string>& AWords, const std::string& AWord) {
        for (const auto& [key, x] : AWords)
            if (key.rfind(AWord + "@", 0) == 0)
                return std::stod(x);
        return -1.0;
    };
    ASSERT_GT(startOf(was, "xq"), 0.0);
    EXPECT_NEAR(startOf(now, "xq"), startOf(was, "xq"), 0.01);
    EXPECT_FALSE(now.count("x@37.330000"));
}

namespace {

// A fontTools subset of Liberation Sans keeping only AKeep, as a TrueType font dictionary
// (object 5 of RewriteFontDocument, descriptor 7, program 8) with the full font's widths.
struct TRewriteSubset {
    std::string Font, Descriptor, Program;
};

TRewriteSubset RewriteMakeSubset(const TTempDir& ADir, const std::string& AKeep, bool ANotdefOutline = true)
{
    const char* script = R"(
import json, logging, sys
logging.disable(logging.WARNING)
from fontTools.ttLib import TTFont
from fontTools import subset
font = TTFont(sys.argv[1]); upem = font['head'].unitsPerEm; cmap = font.getBestCmap()
widths = [round(font['hmtx'][cmap[c]][0] * 1000 / upem) if c in cmap else 0 for c in range(32, 127)]
opts = subset.Options(); opts.notdef_outline = sys.argv[4] == '1'
sub = subset.Subsetter(opts); sub.populate(text=sys.argv[3]); sub.subset(font); font.save(sys.argv[2])
json.dump(widths, sys.stdout)
)";
    WriteText(ADir.File("subset.py"), script);
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(ADir.File("subset.py")) + " " + Quote(RewriteLiberation) + " " +
                                           Quote(ADir.File("subset.ttf")) + " " + Quote(AKeep) + (ANotdefOutline ? " 1" : " 0") + " 2>/dev/null");
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    std::string widths = "[";
    for (const auto& w : nlohmann::json::parse(made.Output))
        widths += std::to_string(w.get<int>()) + " ";
    widths += "]";
    const TBytes program = ReadBytes(ADir.File("subset.ttf"));
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
            "/Widths " + widths + " /FontDescriptor 7 0 R >>",
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
            "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
            RewriteObject(std::string(program.begin(), program.end()))};
}

}

// The remove pass per operator, over a subset without B (667) and x (500) at 10 pt: each
// removed code becomes a shift of its width plus the character spacing (and the word
// spacing for a space) in thousandths, so what follows keeps its place; q and Q restore the
// spacing; text without such codes and F2's text stay as they were.
TEST(PdfAConvertContent, RemovePassCases)
{
    TTempDir dir;
    const TRewriteSubset subset = RewriteMakeSubset(dir, "AC ");
    struct TCase {
        const char* Name;
        std::string Shown;    // after "BT /F1 10 Tf 20 100 Td 12 TL "
        std::string Expected; // the rewritten operators, "" when the stream stays as it was
    };
    const std::vector<TCase> cases = {
        {"every code missing", "(BBB) Tj", "[-2001] TJ\n"},
        {"apostrophe", "(AB) '", "T*\n[(A) -667] TJ\n"},
        {"untouched TJ", "[(A) 50 (C)] TJ", ""},
        {"TJ with a missing code", "[(A) 50 (BC)] TJ", "[(A) 50 -667 (C)] TJ\n"},
        {"character spacing", "2 Tc (ABC) Tj", "[(A) -867 (C)] TJ\n"},
        {"word spacing on a missing space", "5 Tw (A Bx) Tj", "[(A ) -1167] TJ\n"},
        {"quote sets the spacing", "1 2 (xA) \"", "1 Tw 2 Tc\nT*\n[-700 (A)] TJ\n"},
        {"Q restores the spacing", "2 Tc q 0 Tc Q (AB) Tj", "[(A) -867] TJ\n"},
        {"q keeps the spacing of its level", "q 1 Tc (BA) Tj Q", "[-767 (A)] TJ\n"},
        // A size near 0 under spacing: the shift stays a number every part allows.
        {"tiny size", "/F1 0.00001 Tf 1 Tc (AB) Tj", "[(A) -32767] TJ\n"},
    };
    for (const TCase& c : cases) {
        const std::string content = "BT /F1 10 Tf 20 100 Td 12 TL " + c.Shown + " ET BT /F2 9 Tf (xB) Tj ET";
        auto doc = RewriteFontDocument(content, subset.Font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                       {subset.Descriptor, subset.Program});
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
        converter.FixPages();
        converter.FindMissingGlyphs();
        converter.RemoveNotdefReferences();
        const TBytes after = doc->GetPage(0)->ContentData();
        const std::string text(after.begin(), after.end());
        if (c.Expected.empty()) {
            EXPECT_EQ(text, content) << c.Name;
            continue;
        }
        EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Name << ":\n" << text;
        EXPECT_NE(text.find("(xB) Tj"), std::string::npos) << c.Name << ":\n" << text;
    }
}

// With character and word spacing the text after removed codes stays in place: over a
// subset whose .notdef draws nothing, pdftoppm and mutool render the same pixels before and
// after, and the words pdftotext -bbox finds in both keep their boxes. (The spacings give
// shifts with a finite decimal form: poppler's glyph placement tells a shift written with
// six decimals from the exact one.)
TEST(PdfAConvertContent, RemovalKeepsPlacesUnderSpacing)
{
    if (RunCommand("command -v pdftotext && command -v pdftoppm").ExitCode != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    TTempDir dir;
    const TRewriteSubset subset = RewriteMakeSubset(dir, "Das ist Wort nach Lcke ", false);
    const std::string content = "BT /F1 12 Tf 20 150 Td 1.5 Tc 6 Tw (Das ist x Wort) Tj 0 -20 Td [(nach) -200 (Lx) 100 (cke)] TJ "
                                "0 -20 Td q 0 Tc 0 Tw Q (xxDas x ist) Tj 0 -20 Td 2 3 (x ist) \" ET";
    auto doc = RewriteFontDocument(content, subset.Font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {subset.Descriptor, subset.Program});
    doc->SaveToFile(dir.File("before.pdf"));
    const auto notes = PdfAConvertDocument(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    EXPECT_TRUE(std::find(notes.begin(), notes.end(),
                          "Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand bleibt erhalten.") != notes.end());
    doc->SaveToFile(dir.File("after.pdf"));
    const TBytes rewritten = doc->GetPage(0)->ContentData();
    EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()).find("x"), std::string::npos);

    for (const char* name : {"before", "after"}) {
        const TCommandResult r = RunCommand("pdftoppm -r 144 -gray " + Quote(dir.File(std::string(name) + ".pdf")) + " " + Quote(dir.File(name)));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
    }
    const TBytes before = ReadBytes(dir.File("before-1.pgm")), after = ReadBytes(dir.File("after-1.pgm"));
    ASSERT_GT(before.size(), 100u);
    EXPECT_LT(*std::min_element(before.begin() + 20, before.end()), 128) << "the page is blank";
    EXPECT_TRUE(before == after) << "the text moved";
    if (RunCommand("command -v mutool").ExitCode == 0) {
        for (const char* name : {"before", "after"}) {
            const TCommandResult r = RunCommand("mutool draw -q -r 144 -c gray -o " + Quote(dir.File(std::string(name) + ".pgm")) + " " +
                                                Quote(dir.File(std::string(name) + ".pdf")) + " 2>&1");
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
        }
        EXPECT_TRUE(ReadBytes(dir.File("before.pgm")) == ReadBytes(dir.File("after.pgm"))) << "the text moved for mutool";
    }

    const auto words = [&](const std::string& AFile) {
        const TCommandResult r = RunCommand("pdftotext -bbox " + Quote(AFile) + " -");
        std::set<std::string> out;
        const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
        for (auto it = std::sregex_iterator(r.Output.begin(), r.Output.end(), word); it != std::sregex_iterator(); ++it)
            out.insert((*it)[4].str() + " " + (*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
        return out;
    };
    const std::set<std::string> was = words(dir.File("before.pdf")), now = words(dir.File("after.pdf"));
    int shared = 0;
    for (const std::string& w : now)
        if (was.count(w))
            ++shared;
    // Das, ist and Wort of the first line, L and the last line's ist at least.
    EXPECT_GE(shared, 5);
}

// In a vertical font (Identity-V) a removed code is replaced by its vertical displacement:
// DW2's, W2's for its CID or -1000, plus the character spacing, so the glyph after it stays
// where pdftoppm and mutool drew it before.
TEST(PdfAConvertContent, VerticalRemoval)
{
    const TBytes program = ReadBytes(RewriteLiberation);
    ASSERT_FALSE(program.empty());
    struct TCase {
        const char* Name;
        std::string Metrics; // entries of the CIDFont
        std::string Spacing;
        std::string Expected;
    };
    // <0024> and <0025> are A and B of Liberation Sans; <7FFF> is past its last glyph.
    const std::vector<TCase> cases = {
        {"default displacement", "", "", "[<0024> 1000 <0025>] TJ\n"},
        {"DW2", "/DW2 [880 -900]", "", "[<0024> 900 <0025>] TJ\n"},
        {"W2 list", "/DW2 [880 -900] /W2 [32767 [-700 500 880]]", "", "[<0024> 700 <0025>] TJ\n"},
        {"W2 range", "/W2 [32760 32767 -600 500 880]", "", "[<0024> 600 <0025>] TJ\n"},
        {"W2 elsewhere", "/W2 [36 [-500 500 880]]", "", "[<0024> 1000 <0025>] TJ\n"},
        {"character spacing", "", "1 Tc ", "[<0024> 950 <0025>] TJ\n"},
        // 5,000 ranges over every CID: read up to the budget, the first answer kept.
        {"W2 of many whole ranges", "/W2 [" + RewriteRepeat("0 65535 -900 500 880 ", 5000) + "]", "", "[<0024> 900 <0025>] TJ\n"},
    };
    const bool peers = RunCommand("command -v pdftoppm && command -v mutool").ExitCode == 0;
    for (const TCase& c : cases) {
        const std::string content = "BT /F1 20 Tf 100 180 Td " + c.Spacing + "<00247FFF0025> Tj ET";
        auto doc = RewriteFontDocument(content,
                                       "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-V /DescendantFonts [7 0 R] >>",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                       {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                        "/Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap /Identity /DW 1000 " + c.Metrics + " >>",
                                        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
                                        "/Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>",
                                        RewriteObject(std::string(program.begin(), program.end()))});
        TTempDir dir;
        doc->SaveToFile(dir.File("before.pdf"));
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
        converter.FixPages();
        converter.FindMissingGlyphs();
        ASSERT_EQ(converter.MissingCodes().size(), 1u) << c.Name;
        EXPECT_EQ(converter.MissingCodes().begin()->second, (std::set<uint32_t>{0x7FFF})) << c.Name;
        converter.RemoveNotdefReferences();
        const TBytes after = doc->GetPage(0)->ContentData();
        EXPECT_NE(std::string(after.begin(), after.end()).find(c.Expected), std::string::npos) << c.Name << ":\n" << RewriteText(after);
        if (!peers)
            continue;
        doc->SaveToFile(dir.File("after.pdf"));
        for (const char* name : {"before", "after"}) {
            const std::string pdf = Quote(dir.File(std::string(name) + ".pdf"));
            ASSERT_EQ(RunCommand("pdftoppm -r 72 -gray " + pdf + " " + Quote(dir.File(std::string(name) + "-p"))).ExitCode, 0);
            ASSERT_EQ(RunCommand("mutool draw -q -r 72 -c gray -o " + Quote(dir.File(std::string(name) + "-m.pgm")) + " " + pdf + " 2>&1").ExitCode, 0);
        }
        const TBytes drawn = ReadBytes(dir.File("before-p-1.pgm"));
        ASSERT_GT(drawn.size(), 20u);
        EXPECT_LT(*std::min_element(drawn.begin() + 15, drawn.end()), 128) << c.Name << ": nothing drawn";
        EXPECT_TRUE(drawn == ReadBytes(dir.File("after-p-1.pgm"))) << c.Name << ": B moved for pdftoppm";
        EXPECT_TRUE(ReadBytes(dir.File("before-m.pgm")) == ReadBytes(dir.File("after-m.pgm"))) << c.Name << ": B moved for mutool";
    }
}
