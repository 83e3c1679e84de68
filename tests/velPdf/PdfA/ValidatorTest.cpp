/*
 * Feeds small hand-written PDF texts through the PDF/A validator and compares the rule
 * identifiers, counts and German messages it reports with expected lists, part by part. A fixture
 * builder puts catalog entries and extra objects into a one-page document; a runner loads the
 * bytes, validates one flavour and by default drops the findings of the metadata group. Most tests
 * are tables of such fixtures, and the lists are compared whole and in order, so a check that
 * newly fires on a shared fixture, or a group that changes its place, shows in many of them.
 * Others run the command line tool and outside programs on files in temporary folders, to compare
 * the library with independent readers and writers. The validator gets a raw document pointer, so
 * the loaded document has to stay alive until the findings are out.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A one-page document whose catalog carries ACatalogExtra; AObjects follow as objects 4 on.
std::string ValidatorFixtureText(const std::string& ACatalogExtra, const std::vector<std::string>& AObjects = {},
                                 const std::string& ATrailer = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]",
                                 const std::string& AVersion = "1.7")
{
    // The references 2 0 R and 3 0 R rest on these positions. Another object put in before
    // AObjects would shift the numbers 4 0 R, 5 0 R and so on that the tests write into their
    // catalog texts.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    // ATrailer is raw text for extra trailer entries. An empty one leaves out /ID, which the tests
    // use to provoke 6.1.3-1; a test that passes its own entries has to repeat /ID if it wants
    // that rule silent.
    return BuildPdf(objects, ATrailer, AVersion);
}

// Copies byte for byte, so high bytes, bare carriage returns and other deliberate oddities of a
// fixture reach the loader as they were written.
TBytes ValidatorBytesOf(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// The caller owns the document. Keep the result in a variable while a validation runs, since the
// validator is handed only the raw pointer from get().
std::unique_ptr<TpdfDocument> ValidatorLoad(const std::string& AText)
{
    return TpdfDocument::LoadFromBytes(ValidatorBytesOf(AText));
}

// The XMP stream body declaring a part and conformance.
std::string ValidatorXmpObject(const std::string& APart, const std::string& AConformance)
{
    // Both values go in as they are given, so "B", "u" or an empty conformance can be declared.
    // The packet carries no pdfaid:rev, which is why a part 4 document built with it is reported
    // under 6.7.3-5.
    const std::string xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                            "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"" + APart +
                            "\" pdfaid:conformance=\"" + AConformance + "\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // The length counts the packet alone. The line feed before endstream separates the data from
    // the keyword and is no part of the data; the length rules would otherwise have something to
    // report in fixtures meant for other rules.
    return "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream";
}

// Keeps the order in which the validator returns the findings, so a comparison with an expected
// list also fixes the order of the rule groups. Counts and messages are dropped here and tested on
// their own.
std::vector<std::string> ValidatorRules(const std::vector<TpdfAIssue>& AIssues)
{
    std::vector<std::string> out;
    for (const TpdfAIssue& i : AIssues)
        out.push_back(i.Rule());
    return out;
}

// Returns the first finding with that identifier, or nullptr when there is none. The pointer leads
// into AIssues and dies with that vector: a temporary may be passed only to compare the result
// with nullptr within the same expression.
const TpdfAIssue* ValidatorFind(const std::vector<TpdfAIssue>& AIssues, const std::string& ARule)
{
    for (const TpdfAIssue& i : AIssues)
        if (i.Rule() == ARule)
            return &i;
    return nullptr;
}

// The findings of one flavour; the metadata group's findings are left out unless asked
// for, so that fixtures of the other groups need no XMP packet for each part.
std::vector<TpdfAIssue> ValidatorRun(const std::string& AText, int APart, char16_t ALevel = u'B', bool AWithMetadata = false)
{
    auto doc = ValidatorLoad(AText);
    // Part 4 has no level B, so level 0, meaning none, is passed for it and ALevel is ignored. A
    // test of 4E or 4F has to call PdfAValidateFlavour itself.
    std::vector<TpdfAIssue> issues = PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(APart, APart == 4 ? char16_t(0) : ALevel));
    if (AWithMetadata)
        return issues;
    std::set<std::string> metadata;
    for (int rule = 108; rule <= 126; ++rule)
        if (*PdfARuleRow(rule).Cells[APart - 1])
            metadata.insert(PdfARuleRow(rule).Cells[APart - 1]);
    // remove_if keeps the remaining findings in their order, which the callers compare.
    issues.erase(std::remove_if(issues.begin(), issues.end(), [&](const TpdfAIssue& AIssue) { return metadata.count(AIssue.Rule()) > 0; }),
                 issues.end());
    return issues;
}

// Sets LC_NUMERIC for the life of the object and puts the former value back at the end. The locale
// belongs to the whole process, so without the restoring step a decimal comma would leak into the
// tests that run later.
class TValidatorLocale {
public:
    // A German locale is built into a temporary folder when the system has none installed.
    explicit TValidatorLocale(const char* AName) : FSaved(std::setlocale(LC_NUMERIC, nullptr))
    {
        // When the name is unknown, setlocale returns null and changes nothing; the destructor
        // then merely sets the value that is already in force.
        FOk = std::setlocale(LC_NUMERIC, AName) != nullptr;
        // Only the German locale has a way to be built. Any other name that is not installed
        // leaves Ok() false.
        if (FOk || std::string(AName) != "de_DE.UTF-8")
            return;
        TTempDir dir;
        // A missing localedef or missing locale sources end here with Ok() false, and the test
        // decides whether to skip.
        if (RunCommand("localedef -i de_DE -f UTF-8 " + Quote(dir.File("de_DE.UTF-8"))).ExitCode != 0)
            return;
        ::setenv("LOCPATH", dir.Path().c_str(), 1);
        // LOCPATH has to be set before this call, because that is when the C library looks for the
        // compiled locale. It is removed right after, so that later lookups and child processes
        // search the system's folders again.
        FOk = std::setlocale(LC_NUMERIC, AName) != nullptr;
        ::unsetenv("LOCPATH");
    }
    // Runs as well when a failed ASSERT leaves the test early, so the former locale comes back on
    // that way too.
    ~TValidatorLocale() { std::setlocale(LC_NUMERIC, FSaved.c_str()); }
    bool Ok() const { return FOk; }

private:
    // A copy, because setlocale may overwrite the string it returned with the next call. It is
    // taken in the initialiser list, before the constructor's body changes the locale.
    std::string FSaved;
    bool FOk = false;
};

}

TEST(PdfAValidatorRules, TableCountsAndSplitting)
{
    // The number of filled cells in each part's column. The table has 162 rows, so part 1 with 110
    // leaves 52 rows empty. A rule added to the table changes these numbers, and with them the 111
    // and 162 lines that the pdfa-rules test expects.
    const int expectedCells[4] = {110, 124, 126, 111};
    for (int part = 0; part < 4; ++part) {
        int cells = 0;
        std::set<std::string> distinct;
        for (int rule = 0; rule < PdfARuleCount; ++rule) {
            const std::string cell = PdfARuleRow(rule).Cells[part];
            if (cell.empty())
                continue;
            ++cells;
            distinct.insert(cell);
            const size_t dash = cell.rfind('-');
            // This has to stop the test and not just note a failure: without a dash, npos + 1
            // wraps to 0 and stoi would read the clause's leading digits as a positive test
            // number, so the next check would pass.
            ASSERT_NE(dash, std::string::npos) << cell;
            EXPECT_GT(std::stoi(cell.substr(dash + 1)), 0) << cell;
        }
        EXPECT_EQ(cells, expectedCells[part]) << "part " << part + 1;
        // Only part 1 shares one identifier between two rules (89 and 90: 6.5.3-2).
        EXPECT_EQ(static_cast<int>(distinct.size()), part == 0 ? 109 : expectedCells[part]) << "part " << part + 1;
    }
    EXPECT_STREQ(PdfARuleRow(89).Cells[0], "6.5.3-2");
    EXPECT_STREQ(PdfARuleRow(90).Cells[0], "6.5.3-2");
    EXPECT_STREQ(PdfARuleRow(9).Cells[1], "6.1.7.2-1");
    EXPECT_STREQ(PdfARuleRow(9).Cells[3], "6.1.6.2-1");
    // The rows run from 0 to 161, so 162 is the first number beyond the table. It has to throw and
    // not return some other row.
    EXPECT_THROW(PdfARuleRow(162), EpdfError);

    // AddIssue splits at the last "-".
    TpdfDocument doc;
    // A finding recorded by hand before Run stays at the front of the result, ahead of whatever
    // Run adds for the empty document. That is what makes issues[0] below the right one to look
    // at.
    TValidator v(&doc, TpdfAFlavour::Make(2, u'B'));
    v.AddIssue(76, "Schrift \"F\": Glyphe fehlt im Schriftprogramm.");
    const std::vector<TpdfAIssue> issues = v.Run();
    ASSERT_FALSE(issues.empty());
    // Row 76 reads 6.2.11.4.1-2 in part 2. The dots stay in the clause, and the number behind the
    // last dash becomes the test.
    EXPECT_EQ(issues[0].Clause, "6.2.11.4.1");
    EXPECT_EQ(issues[0].Test, 2);
}

TEST(PdfAValidatorFrame, FlavourChoice)
{
    // PDF/A-4 asked, the document declares 4 with conformance "f": it is checked as 4F.
    const std::string declares4f = ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("4", "f")}, "", "2.0");
    auto doc = ValidatorLoad(declares4f);
    TpdfAFlavour declared;
    // The result says whether a flavour could be read from the packet; declared is worth comparing
    // only then, hence the ASSERT. Its name shows the level in lower case, whichever case the
    // packet used.
    ASSERT_TRUE(PdfADeclaredFlavour(doc.get(), declared));
    EXPECT_EQ(declared.Name(), "PDF/A-4f");
    // Checked as 4F: the conformance f is accepted; /ID, pdfaid:rev and the embedded files
    // that level F asks for are missing.
    EXPECT_EQ(ValidatorRules(PdfAValidate(doc.get(), 4)), (std::vector<std::string>{"6.1.3-1", "6.7.3-5", "6.9-5"}));

    // A document declaring part 2, validated for part 4, uses part 4 without level: the
    // header %PDF-1.7 fails there.
    auto doc2 = ValidatorLoad(ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("2", "u")}));
    const auto issues = PdfAValidate(doc2.get(), 4);
    // Read as part 4, the packet for 2u breaks three metadata rules: its part is 2, it names a
    // conformance although the flavour has no level, and pdfaid:rev is absent. The default fixture
    // has an /ID, so 6.1.3-1 does not appear.
    EXPECT_EQ(ValidatorRules(issues), (std::vector<std::string>{"6.1.2-1", "6.7.3-2", "6.7.3-3", "6.7.3-5"}));
    ASSERT_NE(ValidatorFind(issues, "6.7.3-3"), nullptr);
    EXPECT_EQ(ValidatorFind(issues, "6.7.3-3")->Message, "pdfaid:conformance passt nicht zu PDF/A-4.");
    EXPECT_EQ(ValidatorFind(issues, "6.7.3-2")->Message, "pdfaid:part ist 2, erwartet 4.");
    ASSERT_NE(ValidatorFind(issues, "6.1.2-1"), nullptr);
    EXPECT_EQ(ValidatorFind(issues, "6.1.2-1")->Message, "Dateikopf muss %PDF-2.n sein: %PDF-1.7");

    // 0 and 5 are the neighbours of the valid parts 1 to 4.
    for (int part : {0, 5}) {
        try {
            PdfAValidate(nullptr, part); // nothing may be read: a null document would crash
            FAIL() << part;
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), "Unbekannte PDF/A-Variante.");
        }
    }
    try {
        // Part 1 has no level U. Both values are valid on their own, and 2U exists, so it is the
        // pair that has to be refused, again before the null document is touched.
        PdfAValidateFlavour(nullptr, TpdfAFlavour::Make(1, u'U'));
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Unbekannte PDF/A-Variante.");
    }
}

TEST(PdfAValidatorFrame, EmptyCellRecordsNothing)
{
    // 3000000000 fits into 64 bits but lies above 2147483647, the largest signed 32-bit number, so
    // it is read as an integer and is still out of the permitted range.
    const std::string text = ValidatorFixtureText("/Big 3000000000");
    // The same rule under each part's identifier. Part 4 sets no such limit and its cell is empty,
    // which the null pointer stands for.
    const char* expected[4] = {"6.1.12-1", "6.1.13-1", "6.1.13-1", nullptr};
    for (int part = 1; part <= 4; ++part) {
        const auto issues = ValidatorRun(text, part);
        const TpdfAIssue* issue = expected[part - 1] ? ValidatorFind(issues, expected[part - 1]) : nullptr;
        if (expected[part - 1]) {
            ASSERT_NE(issue, nullptr) << part;
            EXPECT_EQ(issue->Message, "Ganzzahl außerhalb des Bereichs: 3000000000");
        } else {
            // The fixture's header says 1.7, and that is a finding of its own in part 4. Nothing
            // else may be in the list, above all no entry with an empty identifier.
            EXPECT_TRUE(issues.empty() || ValidatorRules(issues) == std::vector<std::string>{"6.1.2-1"}) << part;
        }
    }
}

// An integer token is one however many digits it has: beyond 64 bits it is read as a real
// of its value, and it is still an integer beyond the range, in a dictionary and in content.
// The message shows the token as written, not the real it reads as.
TEST(PdfAValidatorFrame, IntegersBeyondSixtyFourBitsAreOutOfRange)
{
    // A 64-bit integer has at most 20 decimal digits, so a token of 39 digits cannot be held as
    // one and takes the way through a real.
    const std::string digits39 = "340299999999999993642572978492905881600";
    // 400 digits are beyond the largest finite double too, which is about 1.8e308. A message built
    // from the value read could not show the number; one that keeps the token's text can.
    const std::string digits400 = "7" + std::string(399, '1');
    struct TCase {
        std::string Token;
        std::string Shown; // the message's number
    } cases[] = {{"3000000000", "3000000000"}, {"-" + digits39, "-" + digits39}, {digits39, digits39},
                 {"1234567890123456789012345", "1234567890123456789012345"}, {"+" + digits400, "+" + digits400}};
    for (const TCase& c : cases) {
        // Here the token is the x operand of a line in the page's content, so the rule is also
        // tried on operands and not just on values of the object tree. Both forms have to give the
        // same message.
        const std::string content = "0 0 m " + c.Token + " 0 l S";
        for (const std::string& text :
             {ValidatorFixtureText("/Big " + c.Token), BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                                                 "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                                                                "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]")}) {
            const auto issues = ValidatorRun(text, 2);
            const TpdfAIssue* issue = ValidatorFind(issues, "6.1.13-1");
            ASSERT_NE(issue, nullptr) << c.Token;
            EXPECT_EQ(issue->Message, "Ganzzahl außerhalb des Bereichs: " + c.Shown);
            // Part 4 has no integer limit, so neither the dictionary value nor the operand may
            // give this finding, however long the token is.
            EXPECT_EQ(ValidatorFind(ValidatorRun(text, 4), "6.1.13-1"), nullptr) << c.Token;
        }
    }
    // A real of 39 digits with its decimal point is no integer, and lies within the range.
    EXPECT_EQ(ValidatorFind(ValidatorRun(ValidatorFixtureText("/Big " + digits39 + ".0"), 2), "6.1.13-1"), nullptr);
    EXPECT_EQ(ValidatorFind(ValidatorRun(ValidatorFixtureText("/Big " + digits39 + ".0"), 2), "6.1.13-2"), nullptr);
}

TEST(PdfAValidatorFrame, CountsRepeatsAndKeepsTheFirstMessage)
{
    TpdfDocument doc;
    TValidator v(&doc, TpdfAFlavour::Make(2, u'B'));
    for (int page : {2, 5, 9})
        v.AddIssue(87, "Seite " + std::to_string(page) + ": Anmerkungsart Sound nicht erlaubt.");
    v.AddIssue(23, "in part 2 this rule has no identifier");
    const TpdfAIssue* issue = nullptr;
    const auto issues = v.Run();
    issue = ValidatorFind(issues, "6.3.1-1");
    ASSERT_NE(issue, nullptr);
    // The three calls share one identifier and therefore one entry. Pages 5 and 9 only raise the
    // count; the text, with its page number, stays that of the first call.
    EXPECT_EQ(issue->Count, 3);
    EXPECT_EQ(issue->Message, "Seite 2: Anmerkungsart Sound nicht erlaubt.");
}

TEST(PdfAValidatorFrame, GroupOrderAndInfoOfPart4)
{
    // No /ID (file structure) comes before the catalog rule, whatever the catalog order.
    const auto issues = ValidatorRun(ValidatorFixtureText("/Requirements [] /AA << /O << /S /GoTo >> >>", {}, ""), 2);
    // The fixture writes /Requirements before /AA, yet 6.5.2-1 for /AA comes before 6.11-1 for
    // /Requirements. The order is that of the validator's own steps and not of the text.
    EXPECT_EQ(ValidatorRules(issues), (std::vector<std::string>{"6.1.3-1", "6.5.2-1", "6.11-1"}));

    // In part 4 an Info dictionary needs a /PieceInfo in the catalog (6.1.3-4) and may hold no
    // entry such as /Title beside /ModDate (6.1.3-5). The four cases are the combinations of these
    // two conditions; the last one breaks both, and both are reported.
    struct TCase {
        std::string Catalog, Info;
        std::vector<std::string> Rules;
    } cases[] = {
        {"/PieceInfo << >>", "<< /ModDate (D:20240101000000Z) >>", {}},
        {"/PieceInfo << >>", "<< /ModDate (D:20240101000000Z) /Title (T) >>", {"6.1.3-5"}},
        {"", "<< /ModDate (D:20240101000000Z) >>", {"6.1.3-4"}},
        {"", "<< /Title (T) >>", {"6.1.3-4", "6.1.3-5"}},
    };
    for (const TCase& c : cases) {
        // The Info dictionary is object 4 and is reached through the trailer. The 2.0 header keeps
        // 6.1.2-1 out of the expected lists.
        const std::string text = ValidatorFixtureText(c.Catalog, {c.Info},
                                                      "/Info 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]",
                                                      "2.0");
        EXPECT_EQ(ValidatorRules(ValidatorRun(text, 4)), c.Rules) << c.Catalog << " " << c.Info;
    }
    // Without an Info dictionary neither rule.
    EXPECT_TRUE(ValidatorRun(ValidatorFixtureText("", {}, "/ID [<00> <00>]", "2.0"), 4).empty());
}

namespace {

// The same trailer entry as the default of ValidatorFixtureText, under a name, for calls that have
// to give a version after it or append further entries such as /Info.
const std::string ValidatorId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// The rules found in each part 1 to 4 (level B for 1 to 3).
std::vector<std::vector<std::string>> ValidatorPerPart(const std::string& AText)
{
    // Index 0 is part 1. The same text is judged under all four parts, so a fixture with a 1.7
    // header has 6.1.2-1 in its last list even when nothing else is wrong with it.
    std::vector<std::vector<std::string>> out;
    for (int part = 1; part <= 4; ++part)
        out.push_back(ValidatorRules(ValidatorRun(AText, part)));
    return out;
}

// Replaces the first occurrence of AFrom, keeping the byte count so the offsets stay right.
std::string ValidatorEdit(std::string AText, const std::string& AFrom, const std::string& ATo)
{
    // A replacement of another length would move the objects behind it away from the offsets in
    // the cross-reference table, and the test would then be about a broken table and not about the
    // edit.
    EXPECT_EQ(AFrom.size(), ATo.size());
    const size_t at = AText.find(AFrom);
    // If the text is missing, the replace below throws out_of_range for npos. A fixture that no
    // longer holds the text to edit thus fails and does not run unedited.
    EXPECT_NE(at, std::string::npos) << AFrom;
    return AText.replace(at, AFrom.size(), ATo);
}

}

TEST(PdfAValidatorFile, HeaderBinaryCommentEndAndXref)
{
    // The text ends with one line feed after %%EOF. The cases on the end of the file cut it off
    // with size() - 1 and put another ending there; one CR LF is accepted like the line feed, a
    // second one or a blank is not.
    const std::string base = ValidatorFixtureText("", {}, ValidatorId);
    using V = std::vector<std::string>;
    const V none;
    // Part 4 wants a 2.n header, parts 2 and 3 refuse one, part 1 takes both. In "blank after
    // header" ten bytes replace ten: the blank costs the next line its %, so the binary comment is
    // lost as well. That comment needs four bytes above 127, and the case with three splits its
    // literal before the A because a hex escape would otherwise take the A as a further digit.
    // /Type /XRef counts in part 1 when a blank separates the names, not when a line break does.
    struct TCase {
        std::string Name, Text;
        std::vector<V> Rules; // parts 1 to 4
    } cases[] = {
        {"1.7 passes 1 to 3", base, {none, none, none, {"6.1.2-1"}}},
        {"2.0 passes 1 and 4", ValidatorEdit(base, "%PDF-1.7", "%PDF-2.0"), {none, {"6.1.2-1"}, {"6.1.2-1"}, none}},
        {"blank after header", ValidatorEdit(base, "%PDF-1.7\n%", "%PDF-1.4 \n"), {V{"6.1.2-2"}, {"6.1.2-1", "6.1.2-2"}, {"6.1.2-1", "6.1.2-2"}, {"6.1.2-1", "6.1.2-2"}}},
        {"three high bytes", ValidatorEdit(base, "\xE2\xE3\xCF\xD3", "\xE2\xE3\xCF" "A"), {V{"6.1.2-2"}, {"6.1.2-2"}, {"6.1.2-2"}, {"6.1.2-1", "6.1.2-2"}}},
        {"CR LF after EOF", base.substr(0, base.size() - 1) + "\r\n", {none, none, none, {"6.1.2-1"}}},
        {"CR LF CR LF after EOF", base.substr(0, base.size() - 1) + "\r\n\r\n", {V{"6.1.3-3"}, {"6.1.3-3"}, {"6.1.3-3"}, {"6.1.2-1", "6.1.3-3"}}},
        {"blank after EOF", base.substr(0, base.size() - 1) + " ", {V{"6.1.3-3"}, {"6.1.3-3"}, {"6.1.3-3"}, {"6.1.2-1", "6.1.3-3"}}},
        {"no ID", ValidatorFixtureText("", {}, ""), {V{"6.1.3-1"}, {"6.1.3-1"}, {"6.1.3-1"}, {"6.1.2-1", "6.1.3-1"}}},
        {"empty ID", ValidatorFixtureText("", {}, "/ID []"), {V{"6.1.3-1"}, {"6.1.3-1"}, {"6.1.3-1"}, {"6.1.2-1", "6.1.3-1"}}},
        {"XRef with blank", ValidatorFixtureText("/X 4 0 R", {"<< /Type /XRef >>"}, ValidatorId), {V{"6.1.4-3"}, none, none, {"6.1.2-1"}}},
        {"XRef across a line break", ValidatorFixtureText("/X 4 0 R", {"<< /Type\n/XRef >>"}, ValidatorId), {none, none, none, {"6.1.2-1"}}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorPerPart(c.Text), c.Rules) << c.Name;

    // No %%EOF in the last 2048 bytes: nothing about the end.
    std::string padded = base + std::string(3000, ' ');
    // 3000 blanks push %%EOF out of the last 2048 bytes. A single blank behind it is reported as
    // 6.1.3-3 in the table above, but here the check finds no marker to judge and stays silent.
    EXPECT_EQ(ValidatorRules(ValidatorRun(padded, 2)), std::vector<std::string>{});
}

TEST(PdfAValidatorFile, LexicalFormOfXrefStringsAndStreams)
{
    // Edits keep the byte count, so that the offsets of the table stay right; the table's
    // own edits come after every object and change nothing the offsets point to.
    const auto inTable = [](std::string AText, const std::string& AFrom, const std::string& ATo) {
        // The texts searched for include "0 6", the header of the subsection with entries 0 to 5,
        // so the match is the table's keyword and not the end of startxref.
        return AText.replace(AText.find(AFrom), AFrom.size(), ATo);
    };
    // Object 4 is a stream of three bytes and object 5 a dictionary with a hex string. The edits
    // below aim at these two or at the frames of the objects, and as written the text is correct
    // in parts 1 to 3.
    const std::string base = ValidatorFixtureText("", {"<< /Length 3 >>\nstream\nabc\nendstream", "<< /S <4142> >>"});
    using V = std::vector<std::string>;
    const V header = {"6.1.2-1"};
    // The fixture keeps its 1.7 header in part 4 too. That finding is made first, so it goes to
    // the front of the list.
    const auto inPart4 = [](V ARules) {
        ARules.insert(ARules.begin(), "6.1.2-1");
        return ARules;
    };
    // Several edits shift a byte to keep the count. "stream CR LF abc" is as long as "stream LF
    // abc LF" and so leaves no EOL before endstream; /Length 3 still fits, and only the EOL rule
    // fires. With "abc endstream" the blank breaks the length rule too. The second blank in "5  0
    // obj" takes the place of the line feed after obj, two faults under one rule. "<414 >" and
    // "<41 2>" hold three hex digits, an odd number. #E9 alone is an unfinished UTF-8 sequence,
    // #C3#A9 a complete one.
    struct TCase {
        std::string Name, Text;
        std::vector<V> Rules; // parts 1 to 4
    } cases[] = {
        {"as written", base, {V{}, V{}, V{}, header}},
        {"blank after xref", inTable(base, "xref\n0 6", "xref \n0 6"), {V{"6.1.4-1"}, {"6.1.4-1"}, {"6.1.4-1"}, inPart4({"6.1.4-1"})}},
        {"two LF after xref", inTable(base, "xref\n0 6\n", "xref\n\n0 6\n"), {V{"6.1.4-1"}, {"6.1.4-1"}, {"6.1.4-1"}, inPart4({"6.1.4-1"})}},
        {"two blanks in a subsection header", inTable(base, "xref\n0 6", "xref\n0  6"), {V{"6.1.4-1"}, {"6.1.4-1"}, {"6.1.4-1"}, inPart4({"6.1.4-1"})}},
        {"odd hex digits", ValidatorEdit(base, "<4142>", "<414 >"), {V{"6.1.6-1"}, {"6.1.6-1"}, {"6.1.6-1"}, inPart4({"6.1.5-1"})}},
        {"no hex digit", ValidatorEdit(base, "<4142>", "<41G2>"), {V{"6.1.6-1"}, {"6.1.6-1"}, {"6.1.6-1"}, inPart4({"6.1.5-1"})}},
        {"hex digits apart", ValidatorEdit(base, "<4142>", "<41 2>"), {V{"6.1.6-1"}, {"6.1.6-1"}, {"6.1.6-1"}, inPart4({"6.1.5-1"})}},
        {"CR alone after stream", ValidatorEdit(base, "stream\nabc", "stream\rabc"), {V{"6.1.7-1"}, {"6.1.7.1-1"}, {"6.1.7.1-1"}, inPart4({"6.1.6.1-1"})}},
        {"CR LF after stream, none before endstream", ValidatorEdit(base, "stream\nabc\n", "stream\r\nabc"), {V{"6.1.7-1"}, {"6.1.7.1-1"}, {"6.1.7.1-1"}, inPart4({"6.1.6.1-1"})}},
        {"endstream without EOL", ValidatorEdit(base, "abc\nendstream", "abc endstream"), {V{"6.1.7-1", "6.1.7-2"}, {"6.1.7.1-1", "6.1.7.1-2"}, {"6.1.7.1-1", "6.1.7.1-2"}, inPart4({"6.1.6.1-1", "6.1.6.1-3"})}},
        {"Length too short", ValidatorEdit(base, "/Length 3 ", "/Length 2 "), {V{"6.1.7-2"}, {"6.1.7.1-2"}, {"6.1.7.1-2"}, inPart4({"6.1.6.1-3"})}},
        {"Length too long", ValidatorEdit(base, "/Length 3 ", "/Length 9 "), {V{"6.1.7-2"}, {"6.1.7.1-2"}, {"6.1.7.1-2"}, inPart4({"6.1.6.1-3"})}},
        // Names are UTF-8 once their escapes are decoded (from PDF/A-2 on).
        {"name that is no UTF-8", ValidatorEdit(base, "/S <4142>", "/#E9 <42>"), {V{}, {"6.1.8-1"}, {"6.1.8-1"}, inPart4({"6.1.7-1"})}},
        {"name of UTF-8 escapes", ValidatorEdit(base, "/S <4142>", "/#C3#A9<>"), {V{}, V{}, V{}, header}},
        // The frame of an indirect object: one blank inside its header, EOL markers around it and around endobj.
        // (A header that loses its blank before obj is no header, and the table's entry then
        // points at none: such a file is read only by the repair, see PdfATool.)
        {"two blanks after the object number", ValidatorEdit(base, "\n5 0 obj\n", "\n5  0 obj"), {V{"6.1.8-1"}, {"6.1.9-1"}, {"6.1.9-1"}, inPart4({"6.1.8-1"})}},
        {"blank after obj", ValidatorEdit(base, "2 0 obj\n<", "2 0 obj <"), {V{"6.1.8-1"}, {"6.1.9-1"}, {"6.1.9-1"}, inPart4({"6.1.8-1"})}},
        {"blank before endobj", ValidatorEdit(base, ">>\nendobj\n2", ">> endobj\n2"), {V{"6.1.8-1"}, {"6.1.9-1"}, {"6.1.9-1"}, inPart4({"6.1.8-1"})}},
        {"blank after endobj", ValidatorEdit(base, "endobj\n2", "endobj 2"), {V{"6.1.8-1"}, {"6.1.9-1"}, {"6.1.9-1"}, inPart4({"6.1.8-1"})}},
    };
    // EXPECT and not ASSERT, so one failing case does not hide those after it; the name tells
    // which one it was.
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorPerPart(c.Text), c.Rules) << c.Name;

    // An object the table does not point to is no part of the document.
    std::string stray = ValidatorFixtureText("", {"<< /Length 3 >>\nstream\nabc\nendstream", "<< /S <4142> >>",
                                                  "<< /S <414> /Length 7 >>\nstream\rab\nendstream"});
    // A table entry has 20 bytes and ends with its type letter and a two-byte line end, so the
    // letter of the last entry stands three bytes before "trailer". Changing n to f marks object 6
    // as free. Its odd hex string, the lone CR after stream and its wrong length must then go
    // unreported.
    stray[stray.find("trailer") - 3] = 'f';
    EXPECT_EQ(ValidatorPerPart(stray), (std::vector<V>{V{}, V{}, V{}, header})) << "stray object";
}

// An uncompressed PDF embedded in a PDF/A-2b file holds the stream keywords in the outer
// stream's data; the declared length, ending at an EOL and endstream, marks the data's end.
TEST(PdfAValidatorFile, StreamDataHoldingEndstream)
{
    // The inner document has a metadata stream of its own, so the outer stream's data holds the
    // word endstream well before its end. The ASSERT makes sure of that, for without it the test
    // would prove nothing.
    const std::string inner = ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("2", "B")}, ValidatorId);
    ASSERT_NE(inner.find("endstream"), std::string::npos);
    // The length is passed as text so that a wrong one can be declared over the same data. Object
    // 4 is the outer packet, 5 the file specification, and 6 the embedded file that it names.
    const auto outer = [&](const std::string& ALength) {
        return ValidatorFixtureText("/Metadata 4 0 R /Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >>",
                                    {ValidatorXmpObject("2", "B"),
                                     "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 6 0 R >> /AFRelationship /Data >>",
                                     "<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Length " + ALength + " >>\nstream\n" + inner +
                                         "\nendstream"},
                                    ValidatorId);
    };
    TTempDir dir;
    const std::string file = dir.File("embeds.pdf");
    WriteText(file, outer(std::to_string(inner.size())));
    // An independent reader first confirms that the fixture is sound. qpdf exits with 0 only if it
    // has neither errors nor warnings, so a finding below would be the validator's mistake and not
    // the fixture's.
    const TCommandResult check = RunCommand("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    auto doc = ValidatorLoad(outer(std::to_string(inner.size())));
    // The full validation, metadata included. The embedded file is allowed because it declares
    // PDF/A-2b itself; a file that is no PDF/A would give 6.8-5 in part 2.
    EXPECT_EQ(ValidatorRules(PdfAValidate(doc.get(), 2)), std::vector<std::string>{});
    // A length that ends elsewhere is still judged against the first endstream.
    for (const size_t length : {inner.size() - 1, inner.size() + 3}) {
        // One length stops a byte short of the data's end, the other runs past the line feed and
        // two letters into endstream. Neither ends at an EOL followed by the keyword, so the
        // declared length is not taken as the end and the length rule fires.
        auto wrong = ValidatorLoad(outer(std::to_string(length)));
        EXPECT_EQ(ValidatorRules(PdfAValidate(wrong.get(), 2)), std::vector<std::string>{"6.1.7.1-2"}) << length;
    }
}

TEST(PdfAValidatorSyntax, Limits)
{
    using V = std::vector<std::string>;
    const V none;
    // 127 bytes is the longest name accepted and 128 the first one refused. The two are tried as a
    // value, and the longer one as a dictionary key as well.
    const std::string name127(127, 'n'), name128(128, 'n');
    // 8192 elements and 4096 entries are too many for part 1, while parts 2 and 3 accept both. The
    // keys K0 to K4095 are distinct, so that none of the entries replaces another.
    std::string array8192 = "[", dict4096 = "<<";
    for (int i = 0; i < 8192; ++i)
        array8192 += " 0";
    for (int i = 0; i < 4096; ++i)
        dict4096 += " /K" + std::to_string(i) + " 0";
    // The limits differ by part: 40000.5 is above part 1's 32767 and fine in parts 2 and 3, which
    // in turn refuse a number too close to zero but accept 0.0. A string of 40000 bytes is too
    // long for parts 2 and 3, and part 1 objects only to the one of 70000. In "unreachable object"
    // nothing refers to object 4, so its 40000.5 is not seen: these checks follow references and
    // do not go through the file's list of objects.
    struct TCase {
        std::string Name, Catalog;
        std::vector<std::string> Objects;
        std::vector<V> Rules; // parts 1 to 3 (part 4 adds its header rule and no limits)
    } cases[] = {
        {"real 40000.5", "/R 40000.5", {}, {V{"6.1.12-2"}, none, none}},
        {"real 1E-40", "/R 0.0000000000000000000000000000000000000001", {}, {none, {"6.1.13-2"}, {"6.1.13-2"}}},
        {"real 0", "/R 0.0", {}, {none, none, none}},
        {"string 40000", "/S (" + std::string(40000, 'x') + ")", {}, {none, {"6.1.13-3"}, {"6.1.13-3"}}},
        {"string 70000", "/S (" + std::string(70000, 'x') + ")", {}, {V{"6.1.12-3"}, {"6.1.13-3"}, {"6.1.13-3"}}},
        {"name 127", "/N /" + name127, {}, {none, none, none}},
        {"name 128", "/N /" + name128, {}, {V{"6.1.12-4"}, {"6.1.13-4"}, {"6.1.13-4"}}},
        {"key 128", "/" + name128 + " 1", {}, {V{"6.1.12-4"}, {"6.1.13-4"}, {"6.1.13-4"}}},
        {"array 8192", "/A " + array8192 + "]", {}, {V{"6.1.12-5"}, none, none}},
        {"dict 4096", "/D " + dict4096 + " >>", {}, {V{"6.1.12-6"}, none, none}},
        {"Flate Crypt", "/X 4 0 R", {"<< /Length 0 /Filter [/FlateDecode /Crypt] >>\nstream\n\nendstream"}, {none, {"6.1.7.2-1"}, {"6.1.7.2-1"}}},
        {"LZW", "/X 4 0 R", {"<< /Length 0 /Filter /LZWDecode >>\nstream\n\nendstream"}, {V{"6.1.10-1"}, {"6.1.7.2-1"}, {"6.1.7.2-1"}}},
        {"abbreviation", "/X 4 0 R", {"<< /Length 0 /Filter /Fl >>\nstream\n\nendstream"}, {none, {"6.1.7.2-1"}, {"6.1.7.2-1"}}},
        {"external data", "/X 4 0 R", {"<< /Length 0 /F (data.bin) >>\nstream\n\nendstream"}, {V{"6.1.7-3"}, {"6.1.7.1-3"}, {"6.1.7.1-3"}}},
        {"unreachable object", "", {"<< /R 40000.5 >>"}, {none, none, none}},
    };
    for (const TCase& c : cases) {
        const std::string text = ValidatorFixtureText(c.Catalog, c.Objects, ValidatorId);
        // Part 4 is left out of the loop, and the rule lists have three entries, so index part - 1
        // must not go beyond 2.
        for (int part = 1; part <= 3; ++part)
            EXPECT_EQ(ValidatorRules(ValidatorRun(text, part)), c.Rules[part - 1]) << c.Name << " part " << part;
    }
    // The filter message names the filter; part 4 keeps only its own filter rule.
    const std::string crypt = ValidatorFixtureText("/X 4 0 R", {"<< /Length 0 /Filter [/FlateDecode /Crypt] >>\nstream\n\nendstream"},
                                                   ValidatorId, "2.0");
    const auto part4 = ValidatorRun(crypt, 4);
    // The 2.0 header keeps the header rule silent, so the list has exactly one entry and part4[0]
    // below can be read.
    ASSERT_EQ(ValidatorRules(part4), std::vector<std::string>{"6.1.6.2-1"});
    // The array holds two filters. FlateDecode is allowed, so the message names Crypt, the second
    // one, and not the whole array.
    EXPECT_EQ(part4[0].Message, "Filter nicht erlaubt: Crypt");
}

TEST(PdfAValidatorSyntax, RealMessageFollowsTheLocale)
{
    const std::string text = ValidatorFixtureText("/R 40000.5", {}, ValidatorId);
    {
        // The block ends this object before the German one is made, so both save and restore the
        // locale that the test started with.
        TValidatorLocale c("C");
        ASSERT_TRUE(c.Ok());
        // at(0) throws when there is no finding. The test then fails with a clear cause instead of
        // reading past an empty vector.
        EXPECT_EQ(ValidatorRun(text, 1).at(0).Message, "Gleitzahl größer als 32767: 40000.5");
        // The sum is 0.30000000000000004 as a double. It has to print as 0.3, so the formatting
        // rounds away the last digits and strips trailing zeros; a very small value switches to
        // the exponent form.
        EXPECT_EQ(PdfAFormatReal(0.1 + 0.2), "0.3");
        EXPECT_EQ(PdfAFormatReal(1e-40), "1e-40");
    }
    TValidatorLocale de("de_DE.UTF-8");
    // The skip comes after the half for the C locale, which has been checked by then on any
    // system.
    if (!de.Ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(ValidatorRun(text, 1).at(0).Message, "Gleitzahl größer als 32767: 40000,5");
}

TEST(PdfAValidatorSyntax, CyclesAreEnteredOnceAndDepthIsBounded)
{
    // Object 4 points at itself through an array and holds a too-long name: one finding,
    // counted once, because the cycle is entered once.
    const std::string cyclic = ValidatorFixtureText("/C 4 0 R", {"<< /Self [4 0 R 4 0 R] /N /" + std::string(130, 'c') + " >>"}, ValidatorId);
    const auto issues = ValidatorRun(cyclic, 2);
    ASSERT_EQ(ValidatorRules(issues), std::vector<std::string>{"6.1.13-4"});
    // The object is referred to three times, once from the catalog and twice from its own array. A
    // count of 2 or more would mean that the walk had gone into it again.
    EXPECT_EQ(issues[0].Count, 1);

    // A chain of nested arrays: a bad value at depth 64 is seen, one at depth 66 is not
    // (the catalog is depth 0, its /A value depth 1).
    auto nested = [](int ADepth) {
        std::string v = "3000000000";
        // The loop adds ADepth - 1 arrays, so nested(1) is the bare number at depth 1, and
        // nested(64) has 63 arrays with the number at depth 64.
        for (int i = 1; i < ADepth; ++i)
            v = "[" + v + "]";
        return ValidatorFixtureText("/A " + v, {}, ValidatorId);
    };
    EXPECT_EQ(ValidatorRules(ValidatorRun(nested(64), 2)), std::vector<std::string>{"6.1.13-1"});
    // The number is out of range here as well; it is missing from the findings only because the
    // walk stops above it. Depth 65 itself is not tested.
    EXPECT_TRUE(ValidatorRun(nested(66), 2).empty());
}

TEST(PdfAValidatorCatalog, EntriesActionsFormsAndOptionalContent)
{
    using V = std::vector<std::string>;
    const V none;
    // Several cases hold the line between neighbouring rules. An /AA on the catalog is a finding
    // in parts 1 to 3 whatever its key, while part 4 lets /E pass and refuses /WC. A field's /AA
    // gives two findings, one for the entry and one for the JavaScript in it. The widget among a
    // field's kids may have /AA here. JavaScript itself is no finding in part 4. "Next self"
    // chains an action to itself, so following /Next has to end at an action already seen.
    struct TCase {
        std::string Name, Catalog;
        std::vector<std::string> Objects;
        std::vector<V> Rules; // parts 1 to 4 (part 4 files carry a 2.0 header)
    } cases[] = {
        {"OCProperties", "/OCProperties << /OCGs [] /D << /Name (A) >> >>", {}, {V{"6.1.13-1"}, none, none, none}},
        {"Version 2.0", "/Version /2.0", {}, {none, none, none, none}},
        {"Version 1.7", "/Version /1.7", {}, {none, none, none, V{"6.1.12-1"}}},
        {"Version 2.0.1", "/Version /2.0.1", {}, {none, none, none, V{"6.1.12-1"}}},
        {"Perms UR3 DocMDP", "/Perms << /UR3 1 /DocMDP 2 >>", {}, {none, none, none, none}},
        {"Perms UR", "/Perms << /UR 1 >>", {}, {none, V{"6.1.12-1"}, V{"6.1.12-1"}, V{"6.1.11-1"}}},
        {"NeedsRendering false", "/NeedsRendering false", {}, {none, none, none, none}},
        {"NeedsRendering true", "/NeedsRendering true", {}, {none, V{"6.4.2-2"}, V{"6.4.2-2"}, V{"6.4.2-2"}}},
        {"Requirements", "/Requirements []", {}, {none, V{"6.11-1"}, V{"6.11-1"}, V{"6.12-1"}}},
        {"AlternatePresentations", "/Names << /AlternatePresentations << >> >>", {}, {none, V{"6.10-1"}, V{"6.10-1"}, V{"6.11-1"}}},
        {"catalog AA", "/AA << /WC << /S /GoTo >> >>", {}, {V{"6.6.2-3"}, V{"6.5.2-1"}, V{"6.5.2-1"}, V{"6.6.3-1"}}},
        {"catalog AA allowed key", "/AA << /E << /S /GoTo >> >>", {}, {V{"6.6.2-3"}, V{"6.5.2-1"}, V{"6.5.2-1"}, none}},
        {"JavaScript open action", "/OpenAction << /S /JavaScript /JS (1) >>", {}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, none}},
        {"GoToE", "/OpenAction << /S /GoToE >>", {}, {V{"6.6.1-1"}, none, none, none}},
        {"Named Print", "/OpenAction << /S /Named /N /Print >>", {}, {V{"6.6.1-2"}, V{"6.5.1-2"}, V{"6.5.1-2"}, V{"6.6.1-2"}}},
        {"Named NextPage", "/OpenAction << /S /Named /N /NextPage >>", {}, {none, none, none, none}},
        {"destination array", "/OpenAction [3 0 R /Fit]", {}, {none, none, none, none}},
        {"Next self", "/OpenAction 4 0 R", {"<< /S /Launch /Next 4 0 R >>"}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, V{"6.6.1-1"}}},
        {"Next array", "/OpenAction << /S /GoTo /Next [<< /S /URI >> << /S /Movie >>] >>", {}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, V{"6.6.1-1"}}},
        {"JavaScript name tree", "/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (1) >>] >> >>", {}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, none}},
        {"outline GoTo", "/Outlines 4 0 R", {"<< /First 5 0 R >>", "<< /Title (a) /A << /S /GoTo /D [3 0 R /Fit] >> /Next 6 0 R >>", "<< /Title (b) /Next 5 0 R >>"}, {none, none, none, none}},
        {"outline Launch in a child", "/Outlines 4 0 R", {"<< /First 5 0 R >>", "<< /Title (a) /First 6 0 R /Next 5 0 R >>", "<< /Title (b) /A << /S /Launch >> >>"}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, V{"6.6.1-1"}}},
        {"NeedAppearances", "/AcroForm << /Fields [] /NeedAppearances true >>", {}, {V{"6.9-1"}, V{"6.4.1-3"}, V{"6.4.1-3"}, V{"6.4.1-2"}}},
        {"XFA", "/AcroForm << /Fields [] /XFA (x) >>", {}, {none, V{"6.4.2-1"}, V{"6.4.2-1"}, V{"6.4.2-1"}}},
        {"field AA", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (f) /AA << /K << /S /JavaScript >> >> >>"}, {V{"6.6.2-2", "6.6.1-1"}, V{"6.4.1-2", "6.5.1-1"}, V{"6.4.1-2", "6.5.1-1"}, none}},
        {"widget kid AA", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (f) /Kids [5 0 R] >>", "<< /Subtype /Widget /AA << /O << /S /GoTo >> >> >>"}, {none, none, none, none}},
        {"field action", "/AcroForm << /Fields [4 0 R] >>", {"<< /T (f) /Kids [<< /A << /S /Launch >> >>] >>"}, {V{"6.6.1-1"}, V{"6.5.1-1"}, V{"6.5.1-1"}, V{"6.6.1-1"}}},
        {"OC passes", "/OCProperties << /OCGs [4 0 R 5 0 R] /D << /Name (Screen) /Order [4 0 R [(sub) 5 0 R]] >> >>", {"<< /Type /OCG /Name (a) >>", "<< /Type /OCG /Name (b) >>"}, {V{"6.1.13-1"}, none, none, none}},
        {"OC order incomplete", "/OCProperties << /OCGs [4 0 R 5 0 R] /D << /Name (Screen) /Order [4 0 R] >> >>", {"<< /Type /OCG /Name (a) >>", "<< /Type /OCG /Name (b) >>"}, {V{"6.1.13-1"}, V{"6.9-3"}, V{"6.9-3"}, V{"6.10-3"}}},
        {"OC no name and AS", "/OCProperties << /OCGs [] /D << /AS [] >> >>", {}, {V{"6.1.13-1"}, V{"6.9-1", "6.9-4"}, V{"6.9-1", "6.9-4"}, V{"6.10-1"}}},
        {"OC duplicate name", "/OCProperties << /OCGs [] /D << /Name (Print) >> /Configs [<< /Name (Print) >> << /Name (Print) >>] >>", {}, {V{"6.1.13-1"}, V{"6.9-2"}, V{"6.9-2"}, V{"6.10-2"}}},
    };
    // In "outline GoTo" the two items name each other as /Next, and in the Launch case an item
    // names itself, so the outline walk needs a memory of visited items. For optional content,
    // part 1 refuses /OCProperties outright and looks no further. The later parts ask for names,
    // for distinct ones, for an /Order that lists every group (object 5 is missing in the
    // incomplete case), and, in parts 2 and 3, for no /AS.
    for (const TCase& c : cases)
        for (int part = 1; part <= 4; ++part) {
            const std::string text = ValidatorFixtureText(c.Catalog, c.Objects, ValidatorId, part == 4 ? "2.0" : "1.7");
            EXPECT_EQ(ValidatorRules(ValidatorRun(text, part)), c.Rules[part - 1]) << c.Name << " part " << part;
        }

    // Messages carry the names; a duplicate configuration name counts once per duplicate.
    const auto dup = ValidatorRun(ValidatorFixtureText("/OCProperties << /OCGs [] /D << /Name (Print) >> /Configs [<< /Name (Print) >>] >>", {}, ValidatorId), 2);
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].Message, "Name einer Konfiguration optionaler Inhalte doppelt: Print");
    // Two configurations bear the name Print, the default one and one of /Configs. The first use
    // is no duplicate, hence 1.
    EXPECT_EQ(dup[0].Count, 1);
    const auto named = ValidatorRun(ValidatorFixtureText("/OpenAction << /S /Named /N /Print >>", {}, ValidatorId), 2);
    EXPECT_EQ(named.at(0).Message, "Benannte Aktion nicht erlaubt: Print");
    const auto perms = ValidatorRun(ValidatorFixtureText("/Perms << /UR 1 >>", {}, ValidatorId), 3);
    EXPECT_EQ(perms.at(0).Message, "Unzulässiger Eintrag in /Perms: UR");
    const auto aa = ValidatorRun(ValidatorFixtureText("/AA << /WC 1 /WS 2 >>", {}, ValidatorId, "2.0"), 4);
    ASSERT_EQ(aa.size(), 1u);
    // Neither /WC nor /WS is allowed, yet the dictionary gives a single finding, and its message
    // names the first of the two.
    EXPECT_EQ(aa[0].Message, "Unzulässige Zusatzaktion /WC");
    EXPECT_EQ(aa[0].Count, 1);
}

TEST(PdfAValidatorCatalog, SharedAndCyclicTreesAreWalkedOnce)
{
    // A field whose /Kids names itself 8191 times, and an /Order array that holds itself.
    std::string kids = "[";
    // Together with the reference from /Fields, object 4 is named 8192 times. A walk without a
    // memory would not end, as each visit would queue 8191 more.
    for (int i = 0; i < 8191; ++i)
        kids += " 4 0 R";
    kids += "]";
    auto fieldDoc = ValidatorLoad(ValidatorFixtureText("/AcroForm << /Fields [4 0 R] >>", {"<< /T (f) /Kids " + kids + " /A << /S /Launch >> >>"}, ValidatorId));
    // The validator object is used directly here because the counter of visited fields is read
    // from it after Run.
    TValidator fields(fieldDoc.get(), TpdfAFlavour::Make(2, u'B'));
    const auto fieldIssues = fields.Run();
    // A field counts when it is taken up for checking, so 1 means that the 8191 references to
    // itself were dropped before that.
    EXPECT_EQ(fields.FieldPops(), 1);
    EXPECT_EQ(ValidatorRules(fieldIssues), (std::vector<std::string>{"6.6.2.1-1", "6.5.1-1"}));

    auto orderDoc = ValidatorLoad(ValidatorFixtureText("/OCProperties << /OCGs [5 0 R 6 0 R] /D << /Name (D) /Order 4 0 R >> >>",
                                                       {"[5 0 R 4 0 R 4 0 R 4 0 R]", "<< /Type /OCG /Name (a) >>", "<< /Type /OCG /Name (b) >>"},
                                                       ValidatorId));
    TValidator order(orderDoc.get(), TpdfAFlavour::Make(2, u'B'));
    // The array in object 4 lists group 5 and then itself three times. Group 6 is never listed, so
    // 6.9-3 has to be found even though the cycle is cut short.
    EXPECT_EQ(ValidatorRules(order.Run()), (std::vector<std::string>{"6.6.2.1-1", "6.9-3"}));
    EXPECT_EQ(order.OrderArraysEntered(), 1);
}

// The report export's road: a document made with the library, converted to PDF/A-3,
// saved, loaded from the saved bytes and validated for part 3; the findings are listed as
// the export lists them.
TEST(PdfAValidatorRoad, ConvertedReportValidates)
{
    TpdfDocument made;
    for (int i = 0; i < 3; ++i) {
        TpdfPage* page = made.InsertPage(i, {0, 0, 595, 842});
        // The content sets a fill colour in device RGB, "0 0 1 rg". PDF/A ties device colours to
        // an output intent, so the converted file is tried on that point too and not just on its
        // catalog.
        page->SetContentData(TBytes{'0', ' ', '0', ' ', '1', ' ', 'r', 'g'}, true);
    }
    // Entries the converter's first steps repair: an /AA on the catalog, a Launch action,
    // /NeedsRendering and /Requirements.
    TpdfDict* catalog = made.Catalog();
    auto launch = std::make_unique<TpdfDict>();
    launch->PutName("S", "Launch");
    // The action is handed over to the document as an object of its own and the catalog gets the
    // reference. launch is empty after the move and must not be used again.
    catalog->Put("OpenAction", made.AddRef(std::move(launch)));
    catalog->PutBool("NeedsRendering", true);
    catalog->Put("Requirements", std::make_unique<TpdfArray>());
    // The saved bytes are loaded twice below, once to validate them as they are and once to
    // convert them, so both start from the same state.
    const TBytes rendered = made.SaveToBytes();
    auto before = TpdfDocument::LoadFromBytes(rendered);
    // Guards the end of the test: if the document had no findings before the conversion, an empty
    // list afterwards would say nothing about the converter.
    EXPECT_FALSE(PdfAValidate(before.get(), 3).empty());

    auto doc = TpdfDocument::LoadFromBytes(rendered);
    PdfAConvertPart(doc.get(), 3);
    // Saved and loaded once more, because header, cross-reference table and stream framing exist
    // only in the written bytes. It is the saver's output that is judged, not the document in
    // memory.
    auto reloaded = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    std::vector<std::string> lines;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 3))
        lines.push_back("PDF/A " + issue.Rule() + ": " + issue.Message);
    // The converted file passes whole, its rebuilt XMP packet included.
    EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST(PdfAValidatorTool, VerbsAndExitCodes)
{
    TTempDir dir;
    const std::string good = dir.File("good.pdf"), bad = dir.File("bad.pdf");
    WriteText(good, ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("2", "B")}, ValidatorId));
    // Made to break several groups at once. Two integers are out of range, which shows how the
    // tool prints a count, and the empty trailer text leaves out /ID.
    WriteText(bad, ValidatorFixtureText("/Requirements [] /OpenAction << /S /Named /N /Print >> /Big 3000000000 /Big2 4000000000", {}, ""));

    // The exit codes carry the result for scripts: 0 for no finding, 4 for findings, 2 for a wrong
    // call, 1 for a file that cannot be read.
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --part 2 " + Quote(good)).ExitCode, 0);
    const TCommandResult text = RunCommand(VelPdf() + " pdfa-validate --part 2 " + Quote(bad));
    EXPECT_EQ(text.ExitCode, 4);
    EXPECT_EQ(text.Output, "PDF/A 6.1.3-1: Trailer ohne /ID.\n"
                           "PDF/A 6.1.13-1: Ganzzahl außerhalb des Bereichs: 3000000000 (2x)\n"
                           "PDF/A 6.11-1: Katalog /Requirements.\n"
                           "PDF/A 6.6.2.1-1: XMP-Metadaten fehlen.\n"
                           "PDF/A 6.5.1-2: Benannte Aktion nicht erlaubt: Print\n");
    const TCommandResult json = RunCommand(VelPdf() + " pdfa-validate --flavour 1a --json " + Quote(bad));
    EXPECT_EQ(json.ExitCode, 4);
    const auto parsed = nlohmann::json::parse(json.Output);
    // Part 1 has no rule on /Requirements, and level A adds two that part 2 at level B does not
    // have: the entries at 4 and 5 are about the missing marking and structure tree. With the
    // missing /ID, the integers, the missing packet and the named action that makes six.
    ASSERT_EQ(parsed.size(), 6u);
    EXPECT_EQ(parsed[1]["rule"], "6.1.12-1");
    EXPECT_EQ(parsed[1]["clause"], "6.1.12");
    // The test number is a JSON number while rule and clause are strings, so a reader of the
    // output need not split the identifier.
    EXPECT_EQ(parsed[1]["test"], 1);
    EXPECT_EQ(parsed[1]["count"], 2);
    EXPECT_EQ(parsed[2]["rule"], "6.7.2-1");
    EXPECT_EQ(parsed[4]["rule"], "6.8.2.2-1");
    EXPECT_EQ(parsed[5]["rule"], "6.8.3.3-1");
    EXPECT_EQ(parsed[3]["message"], "Benannte Aktion nicht erlaubt: Print");

    // Wrong calls on a file that would pass: a level that part 1 does not have, parts on both
    // sides of 1 to 4, and both ways of choosing a flavour at once. They must end with 2, so that
    // a caller cannot take them for a verdict on the file.
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --flavour 1u " + Quote(good)).ExitCode, 2);
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --part 5 " + Quote(good)).ExitCode, 2);
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --part 0 " + Quote(good)).ExitCode, 2);
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --part 2 --flavour 2b " + Quote(good)).ExitCode, 2);
    WriteText(dir.File("junk.pdf"), "not a pdf");
    // The call is right but the content is no PDF, so this gives 1 and not 2, and not 4 either,
    // since nothing was judged.
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate " + Quote(dir.File("junk.pdf"))).ExitCode, 1);
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate").ExitCode, 2);

    const TCommandResult rules = RunCommand(VelPdf() + " pdfa-rules --part 4");
    EXPECT_EQ(rules.ExitCode, 0);
    // One line for each rule that part 4 has, the same 111 as in the table test. Without --part
    // the tool lists all 162 rows.
    EXPECT_EQ(std::count(rules.Output.begin(), rules.Output.end(), '\n'), 111);
    // A line has three fields with tabs between them: the identifier, the fixed beginning of the
    // message (it ends in a blank, where the details follow in a real finding), and the state of
    // the check.
    EXPECT_EQ(rules.Output.substr(0, rules.Output.find('\n')), "6.1.2-1\tDateikopf ungültig: \tchecked");
    const TCommandResult all = RunCommand(VelPdf() + " pdfa-rules");
    EXPECT_EQ(std::count(all.Output.begin(), all.Output.end(), '\n'), 162);
}

// Ghostscript's PDF/A-2b and -3b output, with an output intent of ghostscript's own sRGB
// profile, gives no finding of the checks built so far.
TEST(PdfAValidatorPeer, GhostscriptPdfAFilesPass)
{
    const std::string profile = "/usr/share/color/icc/ghostscript/srgb.icc";
    // Both the program and the profile are needed, since the output intent is built from that very
    // file. Neither belongs to the project, so their absence skips the test and does not fail it.
    if (RunCommand("command -v gs").ExitCode != 0 || RunCommand("test -r " + Quote(profile)).ExitCode != 0)
        GTEST_SKIP() << "ghostscript or its srgb.icc is not installed";
    TTempDir dir;
    // The pdfmark operators run in order: an object is first created under a name in braces and
    // then filled. The profile stream gets /N 3 for its three colour components and then its bytes
    // from the file, the output intent refers to it, and the catalog refers to the intent.
    WriteText(dir.File("def.ps"),
              "/ICCProfile (" + profile + ") def\n"
              "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
              "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
              "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
              "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
              "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
              "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
              "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n");
    // Two pages with text in an embedded font and a coloured rectangle give the font and colour
    // checks something real to look at.
    WriteText(dir.File("in.ps"), "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 700 moveto (Bericht 2026) show\n"
                                 "0 0 1 setrgbcolor 72 600 100 50 rectfill\nshowpage\n72 700 moveto (Seite 2) show\nshowpage\n");
    for (int part : {2, 3}) {
        const std::string out = dir.File("gs" + std::to_string(part) + ".pdf");
        // def.ps opens the profile itself, which Ghostscript's file access control refuses without
        // --permit-file-read. Policy 1 makes it drop features that PDF/A forbids and still write a
        // PDF/A file. def.ps stands before in.ps so that the output intent is defined before the
        // pages are made.
        const TCommandResult made = RunCommand("gs -q -dNOPAUSE -dBATCH --permit-file-read=" + Quote(profile) + " -dPDFA=" +
                                               std::to_string(part) + " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB "
                                               "-sDEVICE=pdfwrite -o " + Quote(out) + " " + Quote(dir.File("def.ps")) + " " +
                                               Quote(dir.File("in.ps")));
        ASSERT_EQ(made.ExitCode, 0) << made.Output;
        auto doc = TpdfDocument::LoadFromBytes(ReadBytes(out));
        TpdfAFlavour declared;
        ASSERT_TRUE(PdfADeclaredFlavour(doc.get(), declared));
        // Makes sure that Ghostscript really claims the flavour asked for. Otherwise the
        // validation below would judge the file against a declaration it does not make.
        EXPECT_EQ(declared.Name(), "PDF/A-" + std::to_string(part) + "b");
        // PdfAValidate and not ValidatorRun, so the foreign packet is judged along with the rest.
        EXPECT_EQ(ValidatorRules(PdfAValidate(doc.get(), part)), std::vector<std::string>{}) << part;
    }
}

// The pdfaid values read from a packet are those exiftool shows for it, whichever quotes
// and blanks the attribute form uses, and in the element form.
TEST(PdfAValidatorPeer, XmpValueReadsWhatExiftoolShows)
{
    if (RunCommand("command -v exiftool").ExitCode != 0)
        GTEST_SKIP() << "exiftool is not installed";
    const std::string head = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                             "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
    const std::string tail = "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // The values differ from packet to packet, so a result left over from another file would be
    // noticed.
    const std::string packets[] = {
        head + " pdfaid:part=\"2\" pdfaid:conformance=\"U\"/>" + tail,
        head + " pdfaid:part='3' pdfaid:conformance='B'/>" + tail,
        head + "\n  pdfaid:part = \"1\"\n  pdfaid:conformance\t=\t'A'/>" + tail,
        head + "><pdfaid:part>4</pdfaid:part><pdfaid:conformance>F</pdfaid:conformance></rdf:Description>" + tail,
    };
    TTempDir dir;
    int n = 0;
    for (const std::string& packet : packets) {
        const std::string file = dir.File("p" + std::to_string(n++) + ".xmp");
        WriteText(file, packet);
        // With -s3 exiftool prints the bare value and a line feed, without the tag's name. The
        // comparisons therefore add "\n" to the library's value.
        const TCommandResult part = RunCommand("exiftool -s3 -XMP-pdfaid:Part " + Quote(file));
        const TCommandResult conformance = RunCommand("exiftool -s3 -XMP-pdfaid:Conformance " + Quote(file));
        // Exiftool has to read the file at all; otherwise its error text would be compared with
        // the value.
        ASSERT_EQ(part.ExitCode, 0) << part.Output;
        EXPECT_EQ(TpdfMetadata::XmpValue(packet, "pdfaid:part") + "\n", part.Output) << packet;
        EXPECT_EQ(TpdfMetadata::XmpValue(packet, "pdfaid:conformance") + "\n", conformance.Output) << packet;
    }
}

namespace {

// A document with an XMP stream holding APacket (and an Info dictionary when given).
std::string ValidatorWithXmp(const std::string& APacket, const std::string& AInfo = {}, const std::string& AFilter = {})
{
    // AFilter is raw dictionary text and encodes nothing. The caller has to pass APacket already
    // in the encoded form, as the tests do with ValidatorHex for /ASCIIHexDecode, and the length
    // then counts the encoded bytes.
    std::vector<std::string> objects = {"<< /Type /Metadata /Subtype /XML " + AFilter + " /Length " + std::to_string(APacket.size()) +
                                        " >>\nstream\n" + APacket + "\nendstream"};
    std::string trailer = ValidatorId;
    // Info becomes object 5 because the metadata stream is object 4; the reference in the trailer
    // relies on that order.
    if (!AInfo.empty()) {
        objects.push_back(AInfo);
        trailer += " /Info 5 0 R";
    }
    // The header stays at 1.7, so validating the result for part 4 also gives 6.1.2-1, which a
    // caller has to filter out.
    return ValidatorFixtureText("/Metadata 4 0 R", objects, trailer);
}

std::string ValidatorHex(const std::string& AText)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned, since a plain char above 127 may be negative and the shift
    // would then index in front of the table. "<", 0x3C, becomes "3C".
    for (unsigned char c : AText) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // ">" is the end-of-data mark of ASCIIHexDecode.
    return out + ">";
}

// AHeader replaces the attributes of the opening xpacket instruction, which lets a test add bytes
// and encoding there. ADescription has to bring complete rdf:Description elements with their
// namespaces; nothing is checked or added.
std::string ValidatorPacket(const std::string& ADescription, const std::string& AHeader = "begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"")
{
    return "<?xpacket " + AHeader + "?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           ADescription + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

std::string ValidatorPdfaid(const std::string& AAttributes, const std::string& ABody = {})
{
    // Without a body the element closes itself, with one it gets an end tag. The pdfaid namespace
    // is bound here, so AAttributes can use the prefix straight away.
    return "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" " + AAttributes +
           (ABody.empty() ? "/>" : ">" + ABody + "</rdf:Description>");
}

std::vector<std::string> ValidatorMetadataRules(const std::string& AText, int APart, char16_t ALevel = u'B')
{
    // Asks for the metadata findings, but does not hide those of other groups. A fixture therefore
    // has to be correct in everything else, or the lists will not match.
    return ValidatorRules(ValidatorRun(AText, APart, ALevel, true));
}

}

TEST(PdfAValidatorMetadata, WellFormedAgreesWithXmllint)
{
    // The cases with comments, instructions, CDATA and quoted ">" hold characters that look like
    // tags but are none; a scanner that merely counts brackets would fail on them. The others have
    // tags that are missing, crossed or left over, or an attribute that is never closed.
    const std::string packets[] = {
        "<a><b x=\"1\"/><c>t</c></a>",
        "<a><!-- <b> --></a>",
        "<a><?pi <b> ?></a>",
        "<a><![CDATA[ <b> ]]></a>",
        "<a x=\"1>2\" y='3>4'><b/></a>",
        "<a><b></a>",
        "<a><b></c></b></a>",
        "<a><b></a></b>",
        "<a>",
        "<a></a></b>",
        "<a><!-- open </a>",
        "<a x=\"1></a>",
        "<x:a xmlns:x=\"u\"><x:b>t</x:b>\n</x:a>",
        "<a\n><b\n/></a\n>",
    };
    TTempDir dir;
    int n = 0;
    for (const std::string& packet : packets) {
        const std::string file = dir.File("w" + std::to_string(n++) + ".xml");
        WriteText(file, packet);
        // The expected answer comes from xmllint's exit code, 0 for well formed, so the table
        // needs no expected values and a wrong assumption about XML cannot creep in.
        const bool lint = RunCommand("xmllint --noout " + Quote(file)).ExitCode == 0;
        EXPECT_EQ(PdfAXmpWellFormed(packet), lint) << packet;
    }
}

TEST(PdfAValidatorMetadata, Rules)
{
    using V = std::vector<std::string>;
    const std::string good2 = ValidatorPdfaid("pdfaid:part=\"2\" pdfaid:conformance=\"B\"");
    struct TCase {
        std::string Name, Text;
        int Part;
        // The level checked for, which the packet may exceed: 2B accepts a declared u, in lower
        // case too, while 2U refuses B. 1B refuses U, because part 1 has no such level.
        char16_t Level;
        V Rules;
    } cases[] = {
        {"no metadata", ValidatorFixtureText("", {}, ValidatorId), 2, u'B', {"6.6.2.1-1"}},
        {"passes", ValidatorWithXmp(ValidatorPacket(good2)), 2, u'B', {}},
        {"filtered in part 1", ValidatorWithXmp(ValidatorHex(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"1\" pdfaid:conformance=\"B\""))), {}, "/Filter /ASCIIHexDecode"), 1, u'B', {"6.7.2-2"}},
        {"filtered in part 2", ValidatorWithXmp(ValidatorHex(ValidatorPacket(good2)), {}, "/Filter /ASCIIHexDecode"), 2, u'B', {}},
        {"bytes and encoding", ValidatorWithXmp(ValidatorPacket(good2, "begin=\"\" bytes=\"4096\" encoding=\"UTF-8\"")), 2, u'B', {"6.6.2.1-2", "6.6.2.1-3"}},
        {"unclosed description", ValidatorWithXmp(ValidatorPacket("<rdf:Description pdfaid:part=\"2\" pdfaid:conformance=\"B\">")), 2, u'B', {"6.6.2.1-4"}},
        {"comment with <", ValidatorWithXmp(ValidatorPacket("<!-- a < b -->" + good2)), 2, u'B', {}},
        {"part 2 under 3", ValidatorWithXmp(ValidatorPacket(good2)), 3, u'B', {"6.6.4-2"}},
        {"no part", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:conformance=\"X\""))), 2, u'B', {"6.6.4-1"}},
        {"2B with u", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"2\" pdfaid:conformance=\"u\""))), 2, u'B', {}},
        {"1B with U", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"1\" pdfaid:conformance=\"U\""))), 1, u'B', {"6.7.11-3"}},
        {"2U with B", ValidatorWithXmp(ValidatorPacket(good2)), 2, u'U', {"6.6.4-3"}},
        {"rev in part 2", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"2\" pdfaid:conformance=\"B\" pdfaid:rev=\"2020\""))), 2, u'B', {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
        {"corr in part 1", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"1\" pdfaid:conformance=\"B\" pdfaid:corr=\"1\""))), 1, u'B', {"6.7.9-2", "6.7.9-3"}},
        {"undescribed element", ValidatorWithXmp(ValidatorPacket(good2 + "<rdf:Description rdf:about=\"\" xmlns:foo=\"http://example.org/foo/\"><foo:bar>1</foo:bar></rdf:Description>")), 2, u'B', {"6.6.2.3.1-1", "6.6.2.3.1-2"}},
        {"described element", ValidatorWithXmp(ValidatorPacket(good2 + "<rdf:Description rdf:about=\"\" xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"><pdfaSchema:namespaceURI>http://example.org/foo/</pdfaSchema:namespaceURI></rdf:Description><rdf:Description rdf:about=\"\" xmlns:foo=\"http://example.org/foo/\"><foo:bar>1</foo:bar></rdf:Description>")), 2, u'B', {}},
        {"schema description under another prefix", ValidatorWithXmp(ValidatorPacket(good2 + "<rdf:Description rdf:about=\"\" xmlns:s=\"http://www.aiim.org/pdfa/ns/schema#\"><s:schema>x</s:schema></rdf:Description>")), 2, u'B', {"6.6.2.3.3-1"}},
        {"property description under another prefix in part 1", ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"1\" pdfaid:conformance=\"B\"") + "<rdf:Description rdf:about=\"\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/field#\"><pdfaProperty:name>x</pdfaProperty:name></rdf:Description>")), 1, u'B', {"6.7.8-1"}},
        {"dc and xmp properties", ValidatorWithXmp(ValidatorPacket(good2 + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"t\"><dc:format>application/pdf</dc:format></rdf:Description>")), 2, u'B', {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorMetadataRules(c.Text, c.Part, c.Level), c.Rules) << c.Name;

    // Messages.
    auto first = [](const std::string& AText, int APart, char16_t ALevel) { return ValidatorRun(AText, APart, ALevel, true).at(0).Message; };
    EXPECT_EQ(first(ValidatorWithXmp(ValidatorPacket(good2)), 3, u'B'), "pdfaid:part ist 2, erwartet 3.");
    EXPECT_EQ(first(ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid("pdfaid:part=\"1\" pdfaid:conformance=\"U\""))), 1, u'B'),
              "pdfaid:conformance ist \"U\", erwartet B.");
    // Here the property is an attribute and not an element, and the message quotes it as written,
    // value included.
    EXPECT_EQ(first(ValidatorWithXmp(ValidatorPacket(good2 + "<rdf:Description rdf:about=\"\" xmlns:foo=\"http://example.org/foo/\" foo:bar=\"1\"/>")), 2, u'B'),
              "XMP-Eigenschaft ohne Schema-Beschreibung: foo:bar=\"1\"");

    // PDF/A-4: the conformance against the level, and pdfaid:rev.
    auto part4 = [](const std::string& AAttributes, char16_t ALevel) {
        const std::string text = ValidatorWithXmp(ValidatorPacket(ValidatorPdfaid(AAttributes)));
        // PdfAValidateFlavour is called directly below because ValidatorRun would replace the
        // level with 0 in part 4.
        auto doc = ValidatorLoad(text);
        std::vector<std::string> out;
        // Keeps the clauses that begin with "6.7.", the metadata rules of part 4. The fixture's
        // 1.7 header and, for 4F, the missing embedded files are findings as well but not the
        // subject here.
        for (const TpdfAIssue& i : PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(4, ALevel)))
            if (i.Clause.rfind("6.7.", 0) == 0)
                out.push_back(i.Rule() + " " + i.Message);
        return out;
    };
    // Four states of the conformance: without a level any value is wrong, for 4F a lower-case f
    // counts, for 4E an absent one is wrong, and without a level an absent one is right, so that
    // the last case is left with pdfaid:rev alone.
    EXPECT_EQ(part4("pdfaid:part=\"4\" pdfaid:conformance=\"F\" pdfaid:rev=\"2020\"", 0), V{"6.7.3-3 pdfaid:conformance passt nicht zu PDF/A-4."});
    EXPECT_EQ(part4("pdfaid:part=\"4\" pdfaid:conformance=\"f\" pdfaid:rev=\"2020\"", u'F'), V{});
    EXPECT_EQ(part4("pdfaid:part=\"4\" pdfaid:rev=\"2020\"", u'E'), V{"6.7.3-3 pdfaid:conformance passt nicht zu PDF/A-4e."});
    EXPECT_EQ(part4("pdfaid:part=\"4\"", 0), V{"6.7.3-5 pdfaid:rev muss 2020 sein."});
}

TEST(PdfAValidatorMetadata, InfoAgainstXmpInPart1)
{
    // Declares part 1 level B in all the packets below, so the identification rules stay silent
    // and what is left comes from comparing Info with XMP.
    const std::string pdfaid = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" pdfaid:conformance=\"B\"";
    auto packet = [&](const std::string& ABody) {
        return ValidatorPacket("<rdf:Description rdf:about=\"\" " + pdfaid + " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">" + ABody + "</rdf:Description>");
    };
    using V = std::vector<std::string>;
    // Dates are compared as points in time: 12:00:00+02'00' is 10:00:00Z and matches. A difference
    // of one second is tolerated, two seconds are not. A creator list matches /Author only with a
    // single entry, even if the first one agrees. An Info entry without a counterpart in the
    // packet counts as different, as with /Producer and /ModDate in the last case.
    struct TCase {
        std::string Name, Body, Info;
        V Rules;
    } cases[] = {
        {"title in Alt", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>", "<< /Title (Report) >>", {}},
        {"title differs", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Other</rdf:li></rdf:Alt></dc:title>", "<< /Title (Report) >>", {"6.7.3-2"}},
        {"one creator", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>", "<< /Author (Ann) >>", {}},
        {"two creators", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>", "<< /Author (Ann) >>", {"6.7.3-3"}},
        {"same second", "<xmp:CreateDate>2024-05-01T10:00:00Z</xmp:CreateDate>", "<< /CreationDate (D:20240501120000+02'00') >>", {}},
        {"one second apart", "<xmp:CreateDate>2024-05-01T10:00:01Z</xmp:CreateDate>", "<< /CreationDate (D:20240501100000Z) >>", {}},
        {"two seconds apart", "<xmp:CreateDate>2024-05-01T10:00:02Z</xmp:CreateDate>", "<< /CreationDate (D:20240501100000Z) >>", {"6.7.3-1"}},
        {"producer missing in XMP", "", "<< /Producer (P) /ModDate (D:20240501100000Z) >>", {"6.7.3-7", "6.7.3-8"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorMetadataRules(ValidatorWithXmp(packet(c.Body), c.Info), 1), c.Rules) << c.Name;
    // An indirect Info entry is read through its reference; an indirect null is no entry.
    const std::string titled = packet("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>");
    for (const auto& [target, rules] : std::initializer_list<std::pair<std::string, V>>{{"(Report)", {}}, {"(Other)", {"6.7.3-2"}}, {"null", {}}}) {
        // Written out and not built with ValidatorWithXmp, because the Info dictionary in object 5
        // refers to a further object, 6, which holds the string or the word null.
        const std::string text = ValidatorFixtureText(
            "/Metadata 4 0 R",
            {"<< /Type /Metadata /Subtype /XML /Length " + std::to_string(titled.size()) + " >>\nstream\n" + titled + "\nendstream",
             "<< /Title 6 0 R >>", target},
            ValidatorId + " /Info 5 0 R");
        EXPECT_EQ(ValidatorMetadataRules(text, 1), rules) << target;
    }
    // Without a metadata stream: each Info text counts, dates are not compared.
    const std::string none = ValidatorFixtureText("", {"<< /Title (T) /Author (A) /CreationDate (D:20240501100000Z) >>"}, ValidatorId + " /Info 4 0 R");
    // One finding for the missing stream, one for /Title and one for /Author; /CreationDate adds
    // nothing.
    EXPECT_EQ(ValidatorMetadataRules(none, 1), (V{"6.7.2-1", "6.7.3-2", "6.7.3-3"}));
    // The titles differ, but the comparison belongs to part 1. Under part 2 the only finding is
    // that the packet declares part 1.
    EXPECT_EQ(ValidatorMetadataRules(ValidatorWithXmp(packet("<dc:title><rdf:Alt><rdf:li>Other</rdf:li></rdf:Alt></dc:title>"), "<< /Title (Report) >>"), 2),
              V{"6.6.4-2"});
}

// What velpdf pdfa-convert writes has no finding of the rules the converter's document
// steps and the saver repair.
TEST(PdfAValidatorTool, ConvertedFilesHaveNoRepairedFindings)
{
    // Row numbers of the rule table and not identifiers, so that one list serves the four
    // flavours; each row is translated into the part's identifier below.
    const int repaired[] = {2, 3, 13, 14, 15, 23, 24, 25, 97, 98, 102, 107, 141, 143};
    // One document that breaks many of these rules at once: actions, /Perms, /Version, optional
    // content, and values beyond the limits. The empty trailer text takes away /ID as well.
    const std::string text = ValidatorFixtureText(
        "/AA << /WC << /S /JavaScript /JS (1) >> >> /OpenAction << /S /Launch /F (x) /Next << /S /Named /N /Print >> >> "
        "/NeedsRendering true /Requirements [] /Names << /AlternatePresentations << >> >> /Perms << /UR 1 >> "
        "/OCProperties << /OCGs [] /D << /Name (D) >> >> /Version /1.4 /Big 3000000000 /R 40000.5 /S (" + std::string(70000, 'x') + ")",
        {}, "");
    TTempDir dir;
    const std::string in = dir.File("in.pdf");
    WriteText(in, text);
    for (const char* flavour : {"1b", "2b", "3b", "4"}) {
        TpdfAFlavour f;
        // The parsed flavour is needed for its Part, which picks the column of the rule table.
        ASSERT_TRUE(TpdfAFlavour::TryParse(flavour, f));
        const std::string out = dir.File(std::string("out-") + flavour + ".pdf");
        const TCommandResult converted = RunCommand(VelPdf() + " pdfa-convert --flavour " + flavour + " " + Quote(in) + " " + Quote(out));
        ASSERT_EQ(converted.ExitCode, 0) << converted.Output;
        // Error output is thrown away so that nothing but the JSON reaches the parser.
        const TCommandResult validated = RunCommand(VelPdf() + " pdfa-validate --json --flavour " + flavour + " " + Quote(out) + " 2>/dev/null");
        // Findings outside the list are tolerated, so exit codes 0 and 4 are both fine. Only 1, a
        // file that could not be read, ends the test, since there would be no JSON to parse.
        ASSERT_NE(validated.ExitCode, 1) << validated.Output;
        std::set<std::string> found;
        for (const auto& issue : nlohmann::json::parse(validated.Output))
            found.insert(issue["rule"].get<std::string>());
        for (int rule : repaired) {
            // An empty identifier means that this part does not have the rule, so there is nothing
            // to look for.
            const std::string id = PdfARuleRow(rule).Cells[f.Part - 1];
            EXPECT_TRUE(id.empty() || found.count(id) == 0) << flavour << " rule " << rule << " " << id;
        }
        // Before the conversion the same rules are found.
        const TCommandResult before = RunCommand(VelPdf() + " pdfa-validate --json --flavour " + flavour + " " + Quote(in) + " 2>/dev/null");
        EXPECT_EQ(before.ExitCode, 4);
        // One rule stands for the list: row 143 where the part has an identifier for it, otherwise
        // row 2 under its part 1 identifier. Without this check, an input that had never broken
        // the rules would pass the loop above as well.
        EXPECT_NE(before.Output.find(PdfARuleRow(143).Cells[f.Part - 1][0] ? PdfARuleRow(143).Cells[f.Part - 1] : PdfARuleRow(2).Cells[0]),
                  std::string::npos) << flavour;
    }
}

// The folder harness over the project's own files: every judged file meets its name, the
// identifiers of checks not built yet are listed as not covered; a file whose name claims
// a finding it does not have fails the run.
TEST(PdfAValidatorCorpus, HarnessJudgesTheProjectFiles)
{
    const std::string source = std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/PdfA";
    // Ends in a blank so that the folder to judge can be appended directly. The harness gets the
    // path of the tool under test and calls no other copy of it.
    const std::string harness = "/usr/bin/python3 " + Quote(source + "/pdfa_corpus.py") + " --velpdf " + Quote(VelPdf()) + " ";
    const TCommandResult own = RunCommand(harness + Quote(source + "/corpus"));
    EXPECT_EQ(own.ExitCode, 0) << own.Output;
    // Every group runs now, so each file of the folder is judged.
    EXPECT_NE(own.Output.find(" 0 failed, 0 not covered"), std::string::npos) << own.Output;
    EXPECT_EQ(own.Output.find("not covered:"), std::string::npos) << own.Output;

    TTempDir dir;
    // The harness reads its expectations from names: the folder tells the flavour, the file name
    // the rule and whether it should pass or fail.
    RunCommand("mkdir -p " + Quote(dir.File("PDF_A-2u")));
    // Named as failing 6.1.3-1 although it has an /ID, so the finding it promises is absent.
    WriteText(dir.File("PDF_A-2u/6.1.3-1-fail-a.pdf"), ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("2", "U")}, ValidatorId));
    // The opposite error: named as passing, but without an /ID, so that it has the finding
    // 6.1.3-1. Both kinds of mismatch have to be caught in the same run.
    WriteText(dir.File("PDF_A-2u/6.1.2-1-pass-a.pdf"), ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject("2", "U")}, ""));
    const TCommandResult wrong = RunCommand(harness + Quote(dir.Path()));
    EXPECT_EQ(wrong.ExitCode, 1) << wrong.Output;
    // The exit code alone would not tell which file failed, so each of the two messages is looked
    // for, with its file name.
    EXPECT_NE(wrong.Output.find("6.1.3-1-fail-a.pdf: 6.1.3-1 expected"), std::string::npos) << wrong.Output;
    EXPECT_NE(wrong.Output.find("6.1.2-1-pass-a.pdf: no finding expected, found ['6.1.3-1']"), std::string::npos) << wrong.Output;
}

namespace {

// An embedded-file stream object holding AData (a text), with an optional /Subtype.
std::string ValidatorEmbedded(const std::string& AData, const std::string& ASubtype = "/Subtype /text#2Fxml")
{
    // #2F is the escaped slash in a PDF name, so the default stands for the type text/xml.
    // ASubtype is raw text with its key; the length counts AData without the line feed before
    // endstream.
    return "<< /Type /EmbeddedFile " + ASubtype + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// The findings of the embedded-file and structure rules only (clauses 6.1.11, 6.7.2.2 on).
std::vector<std::string> ValidatorFileRules(const std::string& AText, int APart, char16_t ALevel)
{
    // Turns the chosen rows into this part's identifiers, leaving out empty cells. Findings of
    // other groups are dropped afterwards, so the fixtures need neither a packet nor the right
    // header version.
    std::set<std::string> ids;
    for (int rule : {11, 12, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136})
        if (*PdfARuleRow(rule).Cells[APart - 1])
            ids.insert(PdfARuleRow(rule).Cells[APart - 1]);
    auto doc = ValidatorLoad(AText);
    std::vector<std::string> out;
    // A finding made more than once gets its count as a suffix: two occurrences of 6.1.11-1 become
    // "6.1.11-1x2", a single one has no suffix. The expected lists thus check the counts as well.
    for (const TpdfAIssue& i : PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(APart, ALevel)))
        if (ids.count(i.Rule()))
            out.push_back(i.Rule() + (i.Count > 1 ? "x" + std::to_string(i.Count) : std::string()));
    return out;
}

}

TEST(PdfAValidatorFiles, EmbeddedFilesPerPart)
{
    // Two entries in the name tree: a is object 4 with its data in object 5, b is object 6 with
    // its data in object 7. The order of the objects in a case has to follow these numbers.
    const std::string names = "/Names << /EmbeddedFiles << /Names [(a) 4 0 R (b) 6 0 R] >> >>";
    const std::string spec4 = "<< /Type /Filespec /F (a.xml) /UF (a.xml) /EF << /F 5 0 R >> /AFRelationship /Data >>";
    const std::string spec6 = "<< /Type /Filespec /F (b.xml) /UF (b.xml) /EF << /F 7 0 R >> /AFRelationship /Data >>";
    const std::string xml = ValidatorEmbedded("<a/>");
    // Builds a complete PDF that declares the given flavour and wraps it as an embedded file, for
    // the parts that look into the file to decide whether it may be there.
    auto nested = [](const std::string& APart, const std::string& AConformance) {
        const std::string inner = ValidatorFixtureText("/Metadata 4 0 R", {ValidatorXmpObject(APart, AConformance)}, ValidatorId);
        return ValidatorEmbedded(inner, "/Subtype /application#2Fpdf");
    };
    using V = std::vector<std::string>;
    // What may be embedded differs by part. Part 1 allows nothing and counts the file
    // specifications. Part 2 accepts files that declare part 1 or 2, and refuses 3b and XML. Part
    // 3 takes any type, but wants a MIME type with a slash, both /F and /UF, an /AFRelationship
    // and a link through /AF. Part 4 without a level accepts an embedded part 4 and refuses 3b; 4E
    // takes the XML, and 4F demands at least one file.
    struct TCase {
        std::string Name, Catalog;
        std::vector<std::string> Objects;
        int Part;
        char16_t Level;
        V Rules;
    } cases[] = {
        {"part 1 name tree", names, {spec4, xml, spec6, xml}, 1, u'B', {"6.1.11-2", "6.1.11-1x2"}},
        {"part 2 nested 1b", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, nested("1", "B")}, 2, u'B', {}},
        {"part 2 nested 2u", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, nested("2", "U")}, 2, u'B', {}},
        {"part 2 nested 3b", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, nested("3", "B")}, 2, u'B', {"6.8-5"}},
        {"part 2 xml", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, xml}, 2, u'B', {"6.8-5"}},
        {"part 3 associated xml", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >> /AF [4 0 R]", {spec4, xml}, 3, u'B', {}},
        {"part 3 not associated", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, xml}, 3, u'B', {"6.8-4"}},
        {"part 3 no relationship", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >> /AF [4 0 R]",
         {"<< /Type /Filespec /F (a.xml) /UF (a.xml) /EF << /F 5 0 R >> >>", xml}, 3, u'B', {"6.8-3"}},
        {"part 3 bad MIME", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >> /AF [4 0 R]", {spec4, ValidatorEmbedded("<a/>", "/Subtype /xml")}, 3, u'B', {"6.8-1"}},
        {"UF without F", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >> /AF [4 0 R]",
         {"<< /Type /Filespec /UF (a.xml) /EF << /F 5 0 R >> /AFRelationship /Data >>", xml}, 3, u'B', {"6.8-2"}},
        {"4f without files", "", {}, 4, u'F', {"6.9-5"}},
        {"4 nested 4", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, nested("4", "")}, 4, 0, {}},
        {"4 nested 3", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, nested("3", "B")}, 4, 0, {"6.9-3"}},
        {"4e any file", "/Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >>", {spec4, xml}, 4, u'E', {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorFileRules(ValidatorFixtureText(c.Catalog, c.Objects, ValidatorId), c.Part, c.Level), c.Rules) << c.Name;

    // A file attachment reached directly and through its popup is checked once.
    const std::string text = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>",
                                        "<< /Subtype /FileAttachment /FS 6 0 R >>", "<< /Subtype /Popup /Parent 4 0 R >>",
                                        "<< /Type /Filespec /F (a.xml) /EF << /F 7 0 R >> >>", xml},
                                       ValidatorId);
    // The annotation's file specification lacks /UF and /AFRelationship and is in no /AF array,
    // which makes three findings. The popup leads to the same annotation through /Parent; a second
    // check would show here as a suffix x2.
    EXPECT_EQ(ValidatorFileRules(text, 3, u'B'), (V{"6.8-2", "6.8-3", "6.8-4"}));
}

TEST(PdfAValidatorFiles, LanguageAndStructureOfLevelA)
{
    // Marking and a structure tree with one paragraph, just enough for level A, so that the cases
    // built on it differ in /Lang alone.
    const std::string tagged = "/MarkInfo << /Marked true >> /StructTreeRoot << /K [<< /S /P >>] >> ";
    using V = std::vector<std::string>;
    // A language tag consists of short subtags joined by single hyphens: an underscore, an empty
    // subtag and the eleven letters of "deutschland" are refused, an empty string is accepted. The
    // subtag 1996, made of digits, is allowed in part 2 but not in part 1. A structure type has to
    // lead to a standard one through /RoleMap: Heading goes to H1 and passes, Box goes nowhere,
    // and A and B lead to each other, so following the map has to stop at a type already seen. /K
    // may be an array or a single element.
    struct TCase {
        std::string Name, Catalog;
        int Part;
        char16_t Level;
        V Rules;
    } cases[] = {
        {"en-US", tagged + "/Lang (en-US)", 2, u'A', {}},
        {"de-DE-1996 in 2", tagged + "/Lang (de-DE-1996)", 2, u'A', {}},
        {"de-DE-1996 in 1", tagged + "/Lang (de-DE-1996)", 1, u'A', {"6.8.4-1"}},
        {"en_US", tagged + "/Lang (en_US)", 2, u'A', {"6.7.4-1"}},
        {"en--US", tagged + "/Lang (en--US)", 2, u'A', {"6.7.4-1"}},
        {"deutschland", tagged + "/Lang (deutschland)", 2, u'A', {"6.7.4-1"}},
        {"empty", tagged + "/Lang ()", 2, u'A', {}},
        {"level B", "/Lang (en_US)", 2, u'B', {}},
        {"no MarkInfo", "/StructTreeRoot << /K << /S /P >> >>", 2, u'A', {"6.7.2.2-1"}},
        {"no tree", "/MarkInfo << /Marked true >>", 2, u'A', {"6.7.3.3-1"}},
        {"mapped", "/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /Heading >> /RoleMap << /Heading /H1 >> >>", 2, u'A', {}},
        {"unmapped", "/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /Box >> >>", 2, u'A', {"6.7.3.4-1"}},
        {"cyclic map", "/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /A >> /RoleMap << /A /B /B /A >> >>", 2, u'A', {"6.7.3.4-1"}},
        {"element Lang", "/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /P /Lang (x_y) >> >>", 3, u'A', {"6.7.4-1"}},
        {"part 4 has no rules", "/StructTreeRoot << /K << /S /Box >> >>", 4, 0, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidatorFileRules(ValidatorFixtureText(c.Catalog, {}, ValidatorId, c.Part == 4 ? "2.0" : "1.7"), c.Part, c.Level), c.Rules)
            << c.Name;
    // The cyclic case once more, this time with the whole finding, because ValidatorFileRules
    // gives back only identifiers.
    auto doc = ValidatorLoad(ValidatorFixtureText("/MarkInfo << /Marked true >> /StructTreeRoot << /K << /S /A >> /RoleMap << /A /B /B /A >> >>",
                                                  {}, ValidatorId));
    const auto issues = PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(2, u'A'));
    ASSERT_NE(ValidatorFind(issues, "6.7.3.4-1"), nullptr);
    // The message names A, the type that the element carries, and not B, which is merely a step on
    // the way through the map.
    EXPECT_EQ(ValidatorFind(issues, "6.7.3.4-1")->Message, "Strukturtyp ohne Zuordnung zu einem Standardtyp: A");
}
