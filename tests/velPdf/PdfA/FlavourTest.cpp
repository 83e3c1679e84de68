/*
 * Checks how a PDF/A flavour, a part number with an optional level letter, is parsed, named,
 * validated and read back from a document's metadata, then the shared helpers for lists, MIME
 * types and language tags. The tests do not depend on each other, and the table loops print the
 * input text with a mismatch. Parsing is checked for the fields it leaves behind as well as for
 * its result.
 */
#include <gtest/gtest.h>

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Flavour.h"

using namespace velPdf;

TEST(PdfAFlavour, TryParseTable)
{
    struct Case {
        const char* Text;
        bool Ok;
        int Part;
        char16_t Level;
    };
    // A refused text can still leave what was read: "3BX" returns false with part 3 and level B,
    // "2" keeps part 2 with level 0, but "5B" leaves part 0.
    const Case cases[] = {
        {" pdf/a-2b ", true, 2, u'B'}, {"PDFA1A", true, 1, u'A'}, {"4", true, 4, 0},    {"2", false, 2, 0},
        {"3BX", false, 3, u'B'},       {"5B", false, 0, 0},       {"pdfa-3u", true, 3, u'U'}, {"4f", true, 4, u'F'},
        {"", false, 0, 0},             {"1U", false, 1, u'U'},
    };
    for (const Case& c : cases) {
        TpdfAFlavour f;
        EXPECT_EQ(TpdfAFlavour::TryParse(c.Text, f), c.Ok) << c.Text;
        EXPECT_EQ(f.Part, c.Part) << c.Text;
        EXPECT_EQ(f.Level, c.Level) << c.Text;
    }
}

TEST(PdfAFlavour, NamesCodesRulesAndDefaults)
{
    EXPECT_EQ(TpdfAFlavour::Make(3, u'u').Name(), "PDF/A-3u");
    EXPECT_EQ(TpdfAFlavour::Make(2, u'B').Code(), "2b");
    EXPECT_EQ(TpdfAFlavour::Make(4, 0).Name(), "PDF/A-4");
    // Make accepts a level that makes no sense and leaves the verdict to IsValid, as the part 4
    // pairs below show.
    EXPECT_EQ(TpdfAFlavour::Make(1, u'1').Level, u'1');
    EXPECT_FALSE(TpdfAFlavour::Make(4, u'B').IsValid());
    EXPECT_TRUE(TpdfAFlavour::Make(4, u'e').IsValid());
    EXPECT_EQ((TpdfAIssue{"6.1.2", "", 1, 1}.Rule()), "6.1.2-1");
    EXPECT_EQ((TpdfAIssue{"6.1.2", "", 0, 1}.Rule()), "6.1.2");
    const TpdfAOptions d = TpdfAOptions::Default();
    EXPECT_EQ(d.Part, 3);
    EXPECT_EQ(d.Conformance, "B");
    EXPECT_EQ(d.Producer, "velPdf");
    const TpdfAConvertOptions c = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'U'));
    EXPECT_EQ(c.Producer, "velPdf");
    EXPECT_TRUE(c.EmbedFonts);
    EXPECT_FALSE(c.FontsOnly);
}

TEST(PdfAFlavour, DeclaredFlavourReadsTheXmpIdentification)
{
    TpdfDocument doc;
    doc.InsertPage(0, {0, 0, 200, 200});
    TpdfAFlavour f;
    EXPECT_FALSE(PdfADeclaredFlavour(&doc, f));
    EXPECT_EQ(f.Part, 0);
    TpdfMetadata meta;
    meta.PdfAPart = 2;
    meta.PdfAConformance = "u";
    meta.Save(&doc, false);
    EXPECT_TRUE(PdfADeclaredFlavour(&doc, f));
    EXPECT_EQ(f.Part, 2);
    EXPECT_EQ(f.Level, u'U');
}

TEST(PdfAShared, ListsMimeTypesAndLanguages)
{
    EXPECT_TRUE(PdfAListHas(",GoTo,GoToR,", "GoToR"));
    // Items match whole: "Go" is only the start of "GoTo" and must not count.
    EXPECT_FALSE(PdfAListHas(",GoTo,GoToR,", "Go"));
    EXPECT_FALSE(PdfAListHas(",GoTo,,", ""));
    EXPECT_FALSE(PdfAListHas(",GoTo,", "goto"));
    EXPECT_TRUE(PdfAMatchesAny({"a", "b"}, "b"));
    EXPECT_FALSE(PdfAMatchesAny({"a", "b"}, "B"));

    // Only the last extension of the last path segment decides, in either case: the dot in
    // "a/b.c/readme" belongs to a folder.
    const std::pair<const char*, const char*> mimes[] = {
        {"INVOICE.XML", "text/xml"}, {"a/b.c/readme", "application/octet-stream"}, {"x.jpeg", "image/jpeg"},
        {"t.Html", "text/html"},     {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"noext", "application/octet-stream"}, {"a.tar.gz", "application/octet-stream"},
    };
    for (const auto& [name, type] : mimes)
        EXPECT_EQ(PdfMimeTypeOf(name), type) << name;

    const std::pair<const char*, bool> types[] = {{"text/xml", true},  {"/xml", false},       {"text/", false},
                                                  {"a/b/c", false},    {"text/x ml", false},  {"text", false}};
    for (const auto& [text, ok] : types)
        EXPECT_EQ(PdfIsMimeType(text), ok) << text;

    // The first subtag loses its digits ("e1n" becomes "en"), later ones keep them ("x1"), and a
    // subtag is cut after eight characters.
    const std::pair<const char*, const char*> tags[] = {
        {"de_DE", "de-DE"}, {"e1n-US", "en-US"}, {"en-abcdefghijk", "en-abcdefgh"}, {"de--x1", "de-x1"}, {"1-a", "a"}, {"", ""},
    };
    for (const auto& [text, normal] : tags)
        EXPECT_EQ(PdfNormalizeLanguage(text), normal) << text;
    EXPECT_TRUE(PdfIsLanguageTag(""));
    EXPECT_TRUE(PdfIsLanguageTag("de-CH-1996"));
    EXPECT_FALSE(PdfIsLanguageTag("de_CH"));
}
