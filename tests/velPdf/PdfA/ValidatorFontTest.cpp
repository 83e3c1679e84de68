/*
 * Checks how the PDF/A validator judges fonts, by building small one-page PDFs in memory and
 * comparing its findings with expected sets for parts 1 to 4. The helpers form a chain:
 * FontCheckText assembles the document, FontCheckIssues validates it and keeps the font rules, and
 * FontCheckFound or FontCheckRuleNumbers turns the findings into sets. Expected widths and altered
 * font programs come from fontTools, run as a Python script, so the validator is measured against
 * an independent reader. Object numbers are written by hand into the dictionaries, so the order of
 * each object list matters. The last test takes a drawn report through conversion, saving and
 * validation.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/Images.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Passed to BuildPdf with each test document. Both halves are the same 16 bytes, which is the
// usual form for a file that was never updated.
const std::string FontCheckId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
// The three font paths are absolute, so the tests depend on the fonts installed on the machine. If
// a file is absent, fontTools raises, the script exits with an error and FontCheckRun reports a
// failed expectation.
const char* const FontCheckLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const FontCheckNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const FontCheckNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// fontTools as the peer: advances in thousandths for characters, a subset keeping some
// characters, the bare CFF table, and TrueType copies with chosen cmap subtables.
const char* const FontCheckPeer = R"(
import json, logging, sys
logging.disable(logging.WARNING)
from fontTools.ttLib import TTFont, newTable
from fontTools import subset
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
cmd, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
font = TTFont(src)
if cmd == 'widths':
    cmap = font.getBestCmap(); upem = font['head'].unitsPerEm
    json.dump({ch: font['hmtx'][cmap[ord(ch)]][0] * 1000.0 / upem for ch in sys.argv[4]} |
              {'.notdef': font['hmtx'][font.getGlyphOrder()[0]][0] * 1000.0 / upem, 'numGlyphs': len(font.getGlyphOrder())},
              sys.stdout)
elif cmd == 'subset':
    opts = subset.Options(); opts.notdef_outline = True; opts.glyph_names = True
    sub = subset.Subsetter(opts); sub.populate(text=sys.argv[4]); sub.subset(font); font.save(out)
    glyphs = TTFont(out).getBestCmap()
    json.dump({'chars': ''.join(chr(c) for c in glyphs)}, sys.stdout)
elif cmd == 'cff':
    open(out, 'wb').write(font.getTableData('CFF '))
    print('{}')
elif cmd == 'cmaps':
    ids = [tuple(int(x) for x in p.split(',')) for p in sys.argv[4].split(';')]
    best = font.getBestCmap(); table = newTable('cmap'); table.tableVersion = 0; table.tables = []
    for pid, eid in ids:
        st = cmap_format_4(4); st.platformID = pid; st.platEncID = eid; st.language = 0
        st.cmap = {(c if pid != 3 or eid != 0 else 0xF000 + c): g for c, g in best.items() if c < 256}
        table.tables.append(st)
    font['cmap'] = table; font.save(out)
    print('{}')
)";

// Runs one command of the fontTools script and parses the JSON it prints. The script reads its
// third argument for every command, so callers of "widths" pass "-" although nothing is written.
// AText is the fourth argument: the characters for "widths" and "subset", the platform and
// encoding pairs for "cmaps". A failed run is recorded as a test failure and gives a null JSON
// value, so callers don't get partial data.
nlohmann::json FontCheckRun(const TTempDir& ADir, const std::string& ACommand, const std::string& AFont, const std::string& AOut,
                            const std::string& AText = "")
{
    // The script is written again on each call, into the temporary directory of the calling test,
    // so tests don't share a copy.
    WriteText(ADir.File("fontpeer.py"), FontCheckPeer);
    // Standard error is dropped because the result is parsed as JSON: a Python warning mixed into
    // it would break the parse.
    const TCommandResult r = RunCommand("/usr/bin/python3 " + Quote(ADir.File("fontpeer.py")) + " " + ACommand + " " + Quote(AFont) + " " +
                                        Quote(AOut) + " " + Quote(AText) + " 2>/dev/null");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.ExitCode == 0 ? nlohmann::json::parse(r.Output) : nlohmann::json();
}

// Wraps data as a stream object. /Length counts AData alone; the line break before endstream is
// outside it. AExtra takes further dictionary entries, such as /N or /Subtype, but must not hold
// another /Length.
std::string FontCheckStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// Builds the string from a byte range rather than a C string, so zero bytes inside a font program
// are kept and the size used for /Length is right.
std::string FontCheckFile(const std::string& APath)
{
    const TBytes data = ReadBytes(APath);
    return std::string(data.begin(), data.end());
}

// /N 3 states the number of colour components of the profile, which is three for sRGB.
std::string FontCheckProfile()
{
    const TBytes p = PdfASrgbProfile();
    return FontCheckStream(std::string(p.begin(), p.end()), "/N 3");
}

// A page showing AContent with fonts /F1 (object 7) and /F2 (object 8); objects 5 and 6
// are an sRGB output intent and its profile, AObjects follow from 7.
std::string FontCheckText(const std::string& AContent, const std::vector<std::string>& AObjects, int APart)
{
    // Position in this vector decides the object number: the first entry is object 1, so these six
    // fill 1 to 6 and the references 2 0 R to 6 0 R inside them depend on the order. Adding an
    // entry here would shift the fonts away from 7 and 8 and break the numbers written in every
    // test.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OutputIntents [5 0 R] >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 7 0 R /F2 8 0 R >> >> >>",
        FontCheckStream(AContent), "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        FontCheckProfile()};
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    // The page resources always name object 8, so a test that gives only /F1 gets a plain Courier
    // here and the reference resolves. Tests that need objects from 9 on fill 8 themselves, often
    // with "null".
    while (objects.size() < 8)
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // Part 4 is based on PDF 2.0, so its documents carry that version; the other parts are all
    // built as 1.7.
    return BuildPdf(objects, FontCheckId, APart == 4 ? "2.0" : "1.7");
}

// Validates the document for one part and level. Part 4 is called with level 0 whatever ALevel
// says, so the level argument matters only for parts 1 to 3.
std::vector<TpdfAIssue> FontCheckIssues(const std::string& AText, int APart, char16_t ALevel = u'B')
{
    auto doc = TpdfDocument::LoadFromBytes(TBytes(AText.begin(), AText.end()));
    std::vector<TpdfAIssue> issues = PdfAValidateFlavour(doc.get(), TpdfAFlavour::Make(APart, APart == 4 ? char16_t(0) : ALevel));
    // Only the findings of the font rules.
    std::set<std::string> fonts;
    // A row of the rule table holds one label per part, with part 1 at index 0, and an empty label
    // means that the part lacks the rule. The font rules are rows 65 to 86 and row 159, which is
    // why the loop runs to the end of the table. Empty labels are left out so that they can't
    // match anything.
    for (int rule = 65; rule < PdfARuleCount; ++rule)
        if ((rule <= 86 || rule == 159) && *PdfARuleRow(rule).Cells[APart - 1])
            fonts.insert(PdfARuleRow(rule).Cells[APart - 1]);
    // Findings carry the label of the validated part, not the row number, so the filter compares
    // labels. This removes what the minimal document triggers outside fonts, such as absent
    // metadata.
    issues.erase(std::remove_if(issues.begin(), issues.end(), [&](const TpdfAIssue& AIssue) { return !fonts.count(AIssue.Rule()); }),
                 issues.end());
    return issues;
}

// Rule numbers to the messages found, "rule: message" per finding, for a compact compare.
std::set<std::string> FontCheckFound(const std::vector<TpdfAIssue>& AIssues, int APart)
{
    // Being a set, the result hides repeats: the same message under the same rule appears once,
    // and the count of an issue is not looked at. Where rows share a label in this part, the break
    // files the finding under the lowest row. Row 159 is not searched here, so a test for it has
    // to use FontCheckRuleNumbers.
    std::set<std::string> out;
    for (const TpdfAIssue& issue : AIssues)
        for (int rule = 65; rule <= 86; ++rule)
            if (issue.Rule() == PdfARuleRow(rule).Cells[APart - 1]) {
                out.insert(std::to_string(rule) + ": " + issue.Message);
                break;
            }
    return out;
}

std::set<int> FontCheckRuleNumbers(const std::vector<TpdfAIssue>& AIssues, int APart)
{
    // Unlike FontCheckFound, this has no break: a finding adds each row whose label matches in
    // this part. It also covers row 159 and ignores the messages.
    std::set<int> out;
    for (const TpdfAIssue& issue : AIssues)
        for (int rule = 65; rule < PdfARuleCount; ++rule)
            if ((rule <= 86 || rule == 159) && issue.Rule() == PdfARuleRow(rule).Cells[APart - 1])
                out.insert(rule);
    return out;
}

std::string FontCheckWidths(int AFirst, int ALast, double AValue)
{
    // Both ends are included: 32 to 125 gives 125 - 32 + 1 = 94 entries. The blank before the
    // closing bracket is harmless in PDF syntax.
    std::string out = "[";
    for (int i = AFirst; i <= ALast; ++i)
        out += PdfAFormatReal(AValue) + " ";
    return out + "]";
}

// A simple TrueType font over the Liberation file (object AFile) with WinAnsi and widths
// for 65 to 67 as given.
std::string FontCheckTrueType(int ADescriptor, const std::string& AWidths, const std::string& AName = "LiberationSans")
{
    // The code range is fixed at 65 to 67, the letters A to C, so AWidths must be an array of
    // three numbers. ADescriptor is the object number of the font descriptor.
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + AName + " /Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 /Widths " +
           AWidths + " /FontDescriptor " + std::to_string(ADescriptor) + " 0 R >>";
}

// AKey picks the entry that holds the program: FontFile for Type 1, FontFile2 for TrueType,
// FontFile3 for the formats named by the stream's /Subtype. In AFlags, 32 marks a nonsymbolic font
// and 4 a symbolic one, which decides the encoding rules that apply.
std::string FontCheckDescriptor(int AFile, const std::string& AKey = "FontFile2", int AFlags = 32, const std::string& AExtra = "")
{
    return "<< /Type /FontDescriptor /FontName /X /Flags " + std::to_string(AFlags) + " /" + AKey + " " + std::to_string(AFile) + " 0 R " +
           AExtra + " >>";
}

}

TEST(PdfAValidatorFonts, DictionaryRules)
{
    // Font becomes object 7 and More continues from 8. Rules holds the expected row numbers by
    // part. If only the first set is filled, it applies to all four parts; as soon as one of the
    // other three is filled, each part has its own. The value -1 expects nothing but makes a set
    // non-empty, so {{74}, {-1}, {-1}, {-1}} means rule 74 in part 1 and no finding elsewhere.
    struct TCase {
        const char* Name;
        std::string Font;
        std::vector<std::string> More;
        std::set<int> Rules[4];
    };
    // One short of the 95 codes from 32 to 126, so the length of /Widths disagrees with /FirstChar
    // and /LastChar.
    const std::string widths94 = FontCheckWidths(32, 125, 500);
    // One byte is enough as a font program here, because these cases show no text and look at the
    // dictionaries alone.
    const std::string dummy = FontCheckStream("x");
    // Shared by the composite font cases, which must place it as object 9, its descriptor as 10
    // and the program as 11. Its ordering is Japan1, so an embedded CMap in object 12 agrees with
    // it or not by its own /Ordering.
    const std::string cidFont = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                                "/Supplement 0 >> /CIDToGIDMap /Identity /FontDescriptor 10 0 R >>";
    // The "null" entries keep the numbering in step. In the Identity-H case, object 7 is the font,
    // 8 is null, 9 the CID font, 10 the descriptor and 11 the program, which matches the
    // references 9 0 R, 10 0 R and 11 0 R. For the writing mode cases, a CMap dictionary without
    // /WMode counts as 0, so a program that sets 1 contradicts it until the dictionary says 1 too.
    const std::vector<TCase> cases = {
        {"standard font without widths", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}, {}},
        {"subset of a standard font", "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>", {}, {}},
        {"standard font that embeds", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 9 0 R >>",
         {"null", FontCheckDescriptor(10, "FontFile"), dummy}, {{68, 69, 70}}},
        {"94 widths for 95 codes", "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FirstChar 32 /LastChar 126 /Widths " + widths94 + " >>",
         {}, {{70}}},
        {"no /Type", "<< /Subtype /Type1 /BaseFont /Helvetica >>", {}, {{65}}},
        {"unknown subtype", "<< /Type /Font /Subtype /Type9 /BaseFont /X >>", {}, {{66}}},
        {"no /BaseFont", "<< /Type /Font /Subtype /TrueType /FirstChar 0 /LastChar 0 /Widths [0] >>", {}, {{67}}},
        {"Type3 without /BaseFont", "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [0] >>", {}, {}},
        {"predefined CMap", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniJIS-UCS2-H /DescendantFonts [9 0 R] >>",
         {"null", cidFont, FontCheckDescriptor(11), dummy}, {{74}, {-1}, {-1}, {-1}}},
        {"Identity-H", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
         {"null", cidFont, FontCheckDescriptor(11), dummy}, {}},
        {"embedded CMap of another ordering", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 12 0 R /DescendantFonts [9 0 R] >>",
         {"null", cidFont, FontCheckDescriptor(11), dummy,
          FontCheckStream("", "/Type /CMap /CMapName /X /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 0 >>")},
         {{72}}},
        // The writing mode of an embedded CMap's dictionary against its program.
        {"embedded CMap whose program sets another writing mode",
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 12 0 R /DescendantFonts [9 0 R] >>",
         {"null", cidFont, FontCheckDescriptor(11), dummy,
          FontCheckStream("/CMapName /X def\n/WMode 1 def\n", "/Type /CMap /CMapName /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >>")},
         {{159}}},
        {"embedded CMap of the same writing mode",
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 12 0 R /DescendantFonts [9 0 R] >>",
         {"null", cidFont, FontCheckDescriptor(11), dummy,
          FontCheckStream("/CMapName /X def\n/WMode 1 def\n", "/Type /CMap /CMapName /X /WMode 1 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >>")},
         {}},
        {"FontFile3 OpenType", "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 0 /LastChar 0 /Widths [0] /FontDescriptor 9 0 R >>",
         {"null", FontCheckDescriptor(11, "FontFile3"), "null", FontCheckStream("x", "/Subtype /OpenType")}, {{71}, {-1}, {-1}, {-1}}},
        {"FontFile3 Type1", "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 0 /LastChar 0 /Widths [0] /FontDescriptor 9 0 R >>",
         {"null", FontCheckDescriptor(11, "FontFile3"), "null", FontCheckStream("x", "/Subtype /Type1")}, {{71}}},
        {"CIDFontType2 without map, embedded", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
         {"null", "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /FontDescriptor 10 0 R >>", FontCheckDescriptor(11), dummy}, {{73}}},
        {"CIDFontType2 without map, not embedded", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
         {"null", "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /FontDescriptor 10 0 R >>", "<< /Type /FontDescriptor /Flags 32 >>"},
         {{73}, {-1}, {-1}, {-1}}},
        {"TrueType WinAnsi", FontCheckTrueType(9, "[1 1 1]", "X"), {"null", FontCheckDescriptor(11), dummy}, {}},
        {"TrueType without encoding", "<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 65 /LastChar 65 /Widths [1] /FontDescriptor 9 0 R >>",
         {"null", FontCheckDescriptor(11), dummy}, {{80}}},
        {"TrueType with differences",
         "<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 65 /LastChar 65 /Widths [1] /FontDescriptor 9 0 R "
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> >>",
         {"null", FontCheckDescriptor(11), dummy}, {{80}, {-1}, {-1}, {-1}}},
        {"symbolic TrueType with an encoding", FontCheckTrueType(9, "[1 1 1]", "X"), {"null", FontCheckDescriptor(11, "FontFile2", 4), dummy},
         {{81}}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> objects = {c.Font};
        objects.insert(objects.end(), c.More.begin(), c.More.end());
        for (int part = 1; part <= 4; ++part) {
            // Decides how the table row is read: any content in the sets for parts 2 to 4, even a
            // lone -1, switches from one shared set to a set for each part.
            const bool perPart = !c.Rules[1].empty() || !c.Rules[2].empty() || !c.Rules[3].empty();
            std::set<int> expected;
            // The test for a negative number must come first, since -1 would otherwise index the
            // rule table. A shared rule is then expected only in the parts that have a label for
            // it, so one set can serve parts with different rules.
            for (int rule : perPart ? c.Rules[part - 1] : c.Rules[0])
                if (rule >= 0 && *PdfARuleRow(rule).Cells[part - 1])
                    expected.insert(rule);
            // The content "0 0 m" shows no text, so these findings come from the dictionaries
            // alone. The sets must be equal, so an additional font finding fails a case just as a
            // missing one does.
            EXPECT_EQ(FontCheckRuleNumbers(FontCheckIssues(FontCheckText("0 0 m", objects, part), part), part), expected)
                << c.Name << ", part " << part;
        }
    }
}

// q saves the current font and the rendering mode and Q restores them: the codes shown
// after /F1 Tf q /F2 Tf Q belong to F1, and text after q 3 Tr Q is visible.
TEST(PdfAValidatorFonts, QAndQRestoreTheFontAndRenderingMode)
{
    TTempDir dir;
    // The real advances go into /Widths so that the embedded font gives no width finding and only
    // the embedding rule can show up.
    const auto widths = FontCheckRun(dir, "widths", FontCheckLiberation, "-", "ABC");
    const std::string liberation = FontCheckTrueType(9, "[" + PdfAFormatReal(widths["A"]) + " " + PdfAFormatReal(widths["B"]) + " " +
                                                            PdfAFormatReal(widths["C"]) + "]");
    // Objects 7 to 10: Helvetica without a program as /F1, Liberation Sans as /F2, its descriptor
    // and its file. A finding therefore tells which font the validator took as current.
    const std::vector<std::string> fonts = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", liberation, FontCheckDescriptor(10),
                                            FontCheckStream(FontCheckFile(FontCheckLiberation))};
    struct TCase {
        const char* Content;
        std::set<std::string> Found;
    };
    // Rule 75 concerns only visible text, and rendering mode 3 draws nothing. In the first case Q
    // undoes 3 Tr, so A is visible in Helvetica and is reported. In the third, the Helvetica text
    // is invisible and Q brings back the embedded font, so nothing is reported. The last case
    // reaches the codes through a TJ array.
    const std::vector<TCase> cases = {
        {"BT /F1 12 Tf q 3 Tr Q (A) Tj ET", {"75: Schrift \"Helvetica\" ist nicht eingebettet."}},
        {"BT /F1 12 Tf 3 Tr (A) Tj ET", {}},
        {"BT /F2 12 Tf q /F1 12 Tf 3 Tr (A) Tj Q (A) Tj ET", {}},
        {"BT /F1 12 Tf q /F2 12 Tf Q (A) Tj ET", {"75: Schrift \"Helvetica\" ist nicht eingebettet."}},
        {"BT /F2 12 Tf q /F1 12 Tf Q [(A) 10 (B)] TJ ET", {}},
    };
    for (const TCase& c : cases) {
        const std::string text = FontCheckText(c.Content, fonts, 2);
        EXPECT_EQ(FontCheckFound(FontCheckIssues(text, 2), 2), c.Found) << c.Content;
    }

    // The codes are recorded for the font that showed them, visible or not.
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(FontCheckText("BT /F1 12 Tf q /F2 12 Tf (C) Tj Q (AB) Tj 3 Tr (C) Tj ET", fonts, 2)));
    TValidator validator(doc.get(), TpdfAFlavour::Make(2, u'B'));
    // FontUses is read after Run, which is what walks the page content and records the codes.
    validator.Run();
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(validator.FontUses().size(), 2u);
    // The uses stand in the order in which fonts first showed text, not in which Tf chose them:
    // /F1 is set first, but /F2 comes first here because its C is shown before AB.
    const auto& [f2, f2Use] = validator.FontUses()[0];
    const auto& [f1, f1Use] = validator.FontUses()[1];
    // Each use is keyed by the font dictionary of the document, so the document must stay alive as
    // long as the keys are used.
    EXPECT_EQ(f2, doc->ResolveDict(doc->GetObject(8)));
    EXPECT_EQ(f1, doc->ResolveDict(doc->GetObject(7)));
    // Order lists the codes in the order shown, and one font's list continues after another font
    // was used in between: F1 gets A and B, then C.
    EXPECT_EQ(f2Use.Order, (std::vector<uint32_t>{'C'}));
    EXPECT_EQ(f1Use.Order, (std::vector<uint32_t>{'A', 'B', 'C'}));
    // The value stored for a code tells whether it was shown visibly. C was shown by F1 only after
    // 3 Tr, so it is recorded but false. Using at() makes a code that was never recorded throw
    // instead of reading as false.
    EXPECT_TRUE(f1Use.Codes.at('A'));
    EXPECT_FALSE(f1Use.Codes.at('C'));

    // pdffonts lists the font that gives rule 75 as not embedded and the other as embedded.
    if (RunCommand("command -v pdffonts").ExitCode == 0) {
        // This second comparison runs only where pdffonts is installed; elsewhere the block is
        // skipped and the test rests on the checks above.
        WriteText(dir.File("fonts.pdf"), FontCheckText("BT /F1 12 Tf (A) Tj /F2 12 Tf (B) Tj ET", fonts, 2));
        const TCommandResult listed = RunCommand("pdffonts " + Quote(dir.File("fonts.pdf")));
        ASSERT_EQ(listed.ExitCode, 0) << listed.Output;
        std::istringstream lines(listed.Output);
        std::string line;
        std::map<std::string, std::string> embedded;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            // Splits a row at blanks. The type column can itself contain a blank, as in "Type 1",
            // so fields are safer counted from the end: the last five words are emb, sub, uni and
            // the two numbers of the object ID. In "LiberationSans TrueType WinAnsi yes no no 8
            // 0", eight words, index 8 - 5 = 3 is "yes".
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            if (w.size() >= 7 && (w[0] == "Helvetica" || w[0] == "LiberationSans"))
                embedded[w[0]] = w[w.size() - 5];
        }
        // A font that pdffonts didn't list gives an empty string here and fails the comparison.
        EXPECT_EQ(embedded["Helvetica"], "no");
        EXPECT_EQ(embedded["LiberationSans"], "yes");
        EXPECT_EQ(FontCheckFound(FontCheckIssues(FontCheckText("BT /F1 12 Tf (A) Tj /F2 12 Tf (B) Tj ET", fonts, 2), 2), 2),
                  (std::set<std::string>{"75: Schrift \"Helvetica\" ist nicht eingebettet."}));
    }
}

// Glyph presence and widths agree with what fontTools reads from the embedded programs.
TEST(PdfAValidatorFonts, GlyphsAndWidthsAgreeWithFontTools)
{
    TTempDir dir;
    const auto widths = FontCheckRun(dir, "widths", FontCheckLiberation, "-", "ABC");
    // .notdef is read too, because it is the width the validator compares with when a shown glyph
    // is missing.
    const double a = widths["A"], b = widths["B"], c = widths["C"], notdef = widths[".notdef"];
    const auto widthList = [](double A, double B, double C) {
        return "[" + PdfAFormatReal(A) + " " + PdfAFormatReal(B) + " " + PdfAFormatReal(C) + "]";
    };
    const std::string file = FontCheckStream(FontCheckFile(FontCheckLiberation));
    // The font under test is /F2 in object 8, with its descriptor in 9 and its program in 10;
    // object 7 stays null. AShown goes straight into a PDF literal string, so it must not hold
    // unbalanced parentheses or backslashes.
    const auto run = [&](const std::string& AWidths, const std::string& AFile, const std::string& AShown) {
        return FontCheckFound(
            FontCheckIssues(FontCheckText("BT /F2 12 Tf (" + AShown + ") Tj ET", {"null", FontCheckTrueType(9, AWidths), FontCheckDescriptor(10), AFile}, 2),
                            2),
            2);
    };
    EXPECT_EQ(run(widthList(a, b, c), file, "ABC"), std::set<std::string>{});
    // Fixes the tolerance from both sides: a difference of one thousandth in either direction
    // passes, while the next check shows that two is reported.
    EXPECT_EQ(run(widthList(a + 1, b - 1, c), file, "ABC"), std::set<std::string>{});
    EXPECT_EQ(run(widthList(a + 2, b, c), file, "ABC"),
              (std::set<std::string>{"79: Schrift \"LiberationSans\": Breite " + PdfAFormatReal(a + 2) + " im Verzeichnis, " + PdfAFormatReal(a) +
                                     " im Schriftprogramm."}));
    // A width that is wrong for a code never shown is not judged.
    EXPECT_EQ(run(widthList(a, b, c + 50), file, "AB"), std::set<std::string>{});

    // A fontTools subset without C: the shown C is missing, and its width is compared with
    // the .notdef glyph's.
    const auto kept = FontCheckRun(dir, "subset", FontCheckLiberation, dir.File("ab.ttf"), "AB");
    // The checks below need a program that really lacks C, so the test stops if fontTools kept
    // other characters.
    ASSERT_EQ(kept["chars"], "AB");
    const std::string subset = FontCheckStream(FontCheckFile(dir.File("ab.ttf")));
    EXPECT_EQ(run(widthList(a, b, c), subset, "ABC"),
              (std::set<std::string>{"76: Schrift \"LiberationSans\": Glyphe fehlt im Schriftprogramm.",
                                     "79: Schrift \"LiberationSans\": Breite " + PdfAFormatReal(c) + " im Verzeichnis, .notdef " +
                                         PdfAFormatReal(notdef) + "."}));
    // Here the dictionary gives C the .notdef width. With AB shown there is no finding; with ABC
    // shown only rule 76 remains, since the width now agrees with the glyph that would be drawn.
    // This separates the missing glyph from the width mismatch.
    EXPECT_EQ(run(widthList(a, b, notdef), subset, "AB"), std::set<std::string>{});
    EXPECT_EQ(run(widthList(a, b, notdef), subset, "ABC"),
              (std::set<std::string>{"76: Schrift \"LiberationSans\": Glyphe fehlt im Schriftprogramm."}));

    // A Type 1 program and its CFF twin: a missing glyph name, and .notdef reached by name.
    TBytes t1 = ReadBytes(FontCheckNimbusT1);
    const std::string t1Text(t1.begin(), t1.end());
    // Finds where the clear text part of the Type 1 file ends: the five letters of eexec and one
    // line-end byte after them. /Length1 is that offset and /Length2 the whole rest of the file,
    // so /Length3 is 0.
    const size_t eexec = t1Text.find("eexec") + 6;
    const std::string t1File = FontCheckStream(t1Text, "/Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(t1.size() - eexec) + " /Length3 0");
    // The expected width and the bare CFF table both come from the OpenType edition, because the
    // script opens fonts with TTFont, which reads sfnt files and not plain Type 1.
    const auto nimbus = FontCheckRun(dir, "widths", FontCheckNimbusOtf, "-", "A");
    FontCheckRun(dir, "cff", FontCheckNimbusOtf, dir.File("nimbus.cff"));
    const std::string cffFile = FontCheckStream(FontCheckFile(dir.File("nimbus.cff")), "/Subtype /Type1C");
    // Both program formats go through the same checks, so a difference between the Type 1 and the
    // CFF reader shows up under the key printed with the failure.
    for (const auto& [key, program] : {std::pair<std::string, std::string>{"FontFile", t1File}, {"FontFile3", cffFile}}) {
        // The loop's key and program are structured bindings, which C++17 doesn't let a lambda
        // capture directly; the captures with initializers name them again by reference.
        const auto type1 = [&, &key = key, &program = program](const std::string& AWidthA, const std::string& AContent) {
            std::string list = "[";
            // Codes 1 to 64 get width 0, so AWidthA lands on code 65, the letter A. Together that
            // makes the 65 entries that /FirstChar 1 and /LastChar 65 call for.
            for (int code = 1; code < 65; ++code)
                list += "0 ";
            // /Differences starts at code 1, so 1 maps to a name the program lacks and 2 to
            // .notdef, while A keeps its code from the base encoding.
            const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 1 /LastChar 65 /Widths " + list +
                                     AWidthA + "] /Encoding << /Differences [1 /nosuchglyph /.notdef] >> /FontDescriptor 9 0 R >>";
            return FontCheckFound(FontCheckIssues(FontCheckText(AContent, {"null", font, FontCheckDescriptor(10, key), program}, 2), 2), 2);
        };
        const std::string wa = PdfAFormatReal(nimbus["A"]);
        EXPECT_EQ(type1(wa, "BT /F2 9 Tf (A) Tj ET"), std::set<std::string>{}) << key;
        EXPECT_EQ(type1(PdfAFormatReal(nimbus["A"].get<double>() + 3), "BT /F2 9 Tf (A) Tj ET"),
                  (std::set<std::string>{"79: Schrift \"NimbusSans-Regular\": Breite " + PdfAFormatReal(nimbus["A"].get<double>() + 3) +
                                         " im Verzeichnis, " + wa + " im Schriftprogramm."}))
            << key;
        // The hex string shows code 1, whose glyph name isn't in the program. Rule 76 is expected
        // alone, although the dictionary width for that code is 0.
        EXPECT_EQ(type1(wa, "BT /F2 9 Tf <01> Tj ET"), (std::set<std::string>{"76: Schrift \"NimbusSans-Regular\": Glyphe fehlt im Schriftprogramm."}))
            << key;
        // A subset of a Type 1 font needs /CharSet in part 1 only.
        const std::string subsetFont = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 65 /LastChar 65 /Widths [" +
                                       wa + "] /FontDescriptor 9 0 R >>";
        // The six-letter tag before the plus sign is what makes this font a subset for the
        // validator; the program in the stream is the full one.
        for (int part : {1, 2})
            EXPECT_EQ(FontCheckFound(FontCheckIssues(FontCheckText("BT /F2 9 Tf (A) Tj ET", {"null", subsetFont, FontCheckDescriptor(10, key), program}, part),
                                                     part),
                                     part),
                      part == 1 ? std::set<std::string>{"77: Type1-Teilmenge ohne /CharSet."} : std::set<std::string>{})
                << key << " part " << part;
        // A CharSet that names the shown glyphs, not every glyph the program holds, lists the
        // subset; an empty one, or one without a shown glyph, does not.
        for (const auto& [charSet, shown, rules] : std::initializer_list<std::tuple<std::string, std::string, std::set<std::string>>>{
                 {"/A", "A", {}},
                 {"/B/A", "A", {}},
                 {"", "A", {"77: Type1-Teilmenge ohne /CharSet."}},
                 {"/B", "A", {"77: Type1-Teilmenge ohne /CharSet."}},
             })
            EXPECT_EQ(FontCheckFound(FontCheckIssues(FontCheckText("BT /F2 9 Tf (" + shown + ") Tj ET",
                                                                   {"null", subsetFont, FontCheckDescriptor(10, key, 32, "/CharSet (" + charSet + ")"), program}, 1),
                                                     1),
                                     1),
                      rules)
                << key << " CharSet " << charSet;
        // Code 2 names .notdef itself, so it is reported twice: as a missing glyph and as a
        // reference to .notdef. Code 1 above gave only the first of these.
        EXPECT_EQ(type1(wa, "BT /F2 9 Tf <02> Tj ET"), (std::set<std::string>{"76: Schrift \"NimbusSans-Regular\": Glyphe fehlt im Schriftprogramm.",
                                                                              "86: Schrift \"NimbusSans-Regular\": Verweis auf .notdef."}))
            << key;
    }
}

TEST(PdfAValidatorFonts, UnicodeByLevelCidSetAndType3)
{
    TTempDir dir;
    const auto widths = FontCheckRun(dir, "widths", FontCheckLiberation, "-", "A");
    // The glyph count sizes the CIDSet bitmaps further down.
    const int glyphs = widths["numGlyphs"];
    const std::string file = FontCheckStream(FontCheckFile(FontCheckLiberation));
    // Builds a composite font as objects 7 to 11: null, the Type0 font, its CID font, the
    // descriptor and the program. Object 12 is free, and callers that refer to it must append
    // exactly one object. Identity-H with an identity glyph map makes the code, the CID and the
    // glyph index the same number, so /W needs an entry only for CID 36.
    const auto type0 = [&](const std::string& ABase, const std::string& AToUnicode, const std::string& ADescriptorExtra) {
        return std::vector<std::string>{
            "null",
            "<< /Type /Font /Subtype /Type0 /BaseFont /" + ABase + " /Encoding /Identity-H /DescendantFonts [9 0 R] " + AToUnicode + " >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + ABase +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 "
                "/W [36 [" + PdfAFormatReal(widths["A"]) + "]] /FontDescriptor 10 0 R >>",
            FontCheckDescriptor(11, "FontFile2", 32, ADescriptorExtra), file};
    };
    const std::string show = "BT /F2 9 Tf <0024> Tj ET"; // glyph 36 is A in Liberation Sans
    const auto found = [&](const std::vector<std::string>& AObjects, int APart, char16_t ALevel) {
        return FontCheckFound(FontCheckIssues(FontCheckText(show, AObjects, APart), APart, ALevel), APart);
    };
    const std::set<std::string> noUnicode{"84: Schrift \"LiberationSans\": Zeichen ohne Unicode-Zuordnung."};
    // The same font without /ToUnicode is accepted at level B and in part 4, but reported at
    // levels U and A, which require text to map to Unicode.
    EXPECT_EQ(found(type0("LiberationSans", "", ""), 2, u'B'), std::set<std::string>{});
    EXPECT_EQ(found(type0("LiberationSans", "", ""), 2, u'U'), noUnicode);
    EXPECT_EQ(found(type0("LiberationSans", "", ""), 1, u'A'), noUnicode);
    EXPECT_EQ(found(type0("LiberationSans", "", ""), 4, 0), std::set<std::string>{});
    // A ToUnicode value U+FFFE is refused in part 4 and at level U.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                             "1 beginbfchar <0024> <FFFE> endbfchar endcmap end end";
    auto withMap = type0("LiberationSans", "/ToUnicode 12 0 R", "");
    // Becomes object 12, the number that the /ToUnicode entry above refers to.
    withMap.push_back(FontCheckStream(cmap));
    const std::set<std::string> noncharacter{"85: Schrift \"LiberationSans\": Unicode-Wert 0, FEFF oder FFFE."};
    EXPECT_EQ(found(withMap, 4, 0), noncharacter);
    EXPECT_EQ(found(withMap, 2, u'U'), noncharacter);
    // At level B the mapping value isn't judged, so the same map passes.
    EXPECT_EQ(found(withMap, 2, u'B'), std::set<std::string>{});

    // A subset's CIDSet must name every CID of the program: one without CID 5 fails.
    std::string all(static_cast<size_t>(glyphs + 7) / 8, '\xFF'), gap = all;
    // Bits count from the high end of each byte, so CID 5 is 0x80 >> 5 = 0x04 in byte 0, and
    // clearing it turns 0xFF into 0xFB. The bitmap length is the glyph count divided by 8 and
    // rounded up: 10 glyphs would need (10 + 7) / 8 = 2 bytes. The unused bits at the end stay
    // set, and the full map is still accepted.
    gap[0] = static_cast<char>(0xFF & ~(0x80 >> 5));
    // An empty ABits means a subset without /CIDSet: neither the entry in the descriptor nor
    // object 12 is made.
    const auto subset = [&](const std::string& ABits) {
        auto objects = type0("ABCDEF+LiberationSans", "", ABits.empty() ? "" : "/CIDSet 12 0 R");
        if (!ABits.empty())
            objects.push_back(FontCheckStream(ABits));
        return objects;
    };
    const std::set<std::string> partial{"78: CIDSet nennt nicht alle CIDs des Schriftprogramms."};
    // The page shows only CID 36, yet the gap at CID 5 is reported, so the set is measured against
    // the program and not against the text shown.
    for (int part : {1, 2, 3}) {
        EXPECT_EQ(found(subset(all), part, u'B'), std::set<std::string>{}) << part;
        EXPECT_EQ(found(subset(gap), part, u'B'), partial) << part;
    }
    // Part 4 doesn't judge the CIDSet. Leaving it out altogether is refused in part 1 only: part 2
    // lets a font do without one, but an incomplete one is still reported.
    EXPECT_EQ(found(subset(gap), 4, 0), std::set<std::string>{});
    EXPECT_EQ(found(subset(""), 1, u'B'), (std::set<std::string>{"78: CID-Teilmenge ohne /CIDSet."}));
    EXPECT_EQ(found(subset(""), 2, u'B'), std::set<std::string>{});

    // Type 3: the width of d0 against /Widths.
    const auto type3 = [&](const std::string& AWidth, const std::string& AProc) {
        // The font is object 8 and the glyph procedure for the letter A is object 9. Validation
        // runs for part 1 at level A, where the missing /ToUnicode always adds rule 84, so the
        // cases differ only in rule 79.
        const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 "
                                 "/LastChar 65 /Widths [" + AWidth + "] /Encoding << /Differences [65 /a] >> /CharProcs << /a 9 0 R >> /Resources << >> >>";
        return FontCheckFound(FontCheckIssues(FontCheckText("BT /F2 9 Tf (A) Tj ET", {"null", font, FontCheckStream(AProc)}, 1), 1, u'A'), 1);
    };
    EXPECT_EQ(type3("600", "600 0 d0 0 0 10 10 re f"), (std::set<std::string>{"84: Type3-Schrift ohne /ToUnicode."}));
    EXPECT_EQ(type3("610", "600 0 d0 0 0 10 10 re f"),
              (std::set<std::string>{"79: Type3-Schrift: Breite 610 im Verzeichnis, 600 in der Glyphenprozedur.", "84: Type3-Schrift ohne /ToUnicode."}));
    // Without d0 the procedure declares no width, so the 610 in the dictionary has nothing to be
    // compared with.
    EXPECT_EQ(type3("610", "0 0 10 10 re f"), (std::set<std::string>{"84: Type3-Schrift ohne /ToUnicode."}));
}

TEST(PdfAValidatorFonts, CmapSubtablesOfTrueTypePrograms)
{
    TTempDir dir;
    // Makes a copy of Liberation Sans with just the listed cmap subtables, written as platform and
    // encoding pairs such as "3,0;1,0". The script moves the codes of a (3,0) subtable up to
    // 0xF000, where symbolic fonts keep them, and leaves those of the others as they are.
    const auto variant = [&](const std::string& ASubtables) {
        // Hashing the list gives a file name without commas and semicolons, and a separate file
        // for the different variants.
        const std::string out = dir.File("cmap" + std::to_string(std::hash<std::string>{}(ASubtables)) + ".ttf");
        FontCheckRun(dir, "cmaps", FontCheckLiberation, out, ASubtables);
        return FontCheckStream(FontCheckFile(out));
    };
    struct TCase {
        const char* Subtables;
        int Flags;
        std::set<int> Rules[4];
    };
    // Flags 4 tests symbolic fonts with rule 82, flags 32 nonsymbolic ones with rule 83. A
    // symbolic font with two subtables fails in part 1 only, and one with just (3,1) in part 4
    // only. A nonsymbolic font fails in parts 2 to 4 when (3,0) is its sole subtable; adding (1,0)
    // is enough to pass.
    const std::vector<TCase> cases = {
        {"3,0;1,0", 4, {{82}, {}, {}, {}}},
        {"3,0", 4, {{}, {}, {}, {}}},
        {"3,1", 4, {{}, {}, {}, {82}}},
        {"3,0", 32, {{}, {83}, {83}, {83}}},
        {"3,1", 32, {{}, {}, {}, {}}},
        {"3,0;1,0", 32, {{}, {}, {}, {}}},
    };
    for (const TCase& c : cases) {
        const std::string program = variant(c.Subtables);
        // A symbolic font has no /Encoding; its codes reach glyphs through (3,0) or (1,0).
        const std::string font = c.Flags == 4 ? "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 "
                                                "/Widths [667 667 722] /FontDescriptor 9 0 R >>"
                                              : FontCheckTrueType(9, "[667 667 722]");
        for (int part = 1; part <= 4; ++part) {
            std::set<int> rules = FontCheckRuleNumbers(
                FontCheckIssues(FontCheckText("BT /F2 9 Tf (A) Tj ET", {"null", font, FontCheckDescriptor(10, "FontFile2", c.Flags), program}, part), part),
                part);
            // Rules 76, 86 and 79 depend on which glyph a code reaches through the altered
            // subtables and on the rounded widths written above. They are taken out so that the
            // table states only the rules about the choice of subtables.
            rules.erase(76);
            rules.erase(86);
            rules.erase(79);
            EXPECT_EQ(rules, c.Rules[part - 1]) << c.Subtables << " flags " << c.Flags << " part " << part;
        }
    }
}

// Two font dictionaries over one embedded program parse it once.
TEST(PdfAValidatorFonts, EachProgramIsParsedOnce)
{
    TTempDir dir;
    const auto widths = FontCheckRun(dir, "widths", FontCheckLiberation, "-", "ABC");
    const std::string list = "[" + PdfAFormatReal(widths["A"]) + " " + PdfAFormatReal(widths["B"]) + " " + PdfAFormatReal(widths["C"]) + "]";
    // Objects 7 and 8 are separate but equal font dictionaries that share descriptor 9 and,
    // through it, the program in object 10.
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(FontCheckText(
        "BT /F1 9 Tf (A) Tj /F2 9 Tf (B) Tj ET",
        {FontCheckTrueType(9, list), FontCheckTrueType(9, list), FontCheckDescriptor(10), FontCheckStream(FontCheckFile(FontCheckLiberation))}, 2)));
    TValidator validator(doc.get(), TpdfAFlavour::Make(2, u'B'));
    const auto issues = validator.Run();
    // Two recorded uses but a single parse: uses are kept by font dictionary, while the parsed
    // program is shared between them.
    EXPECT_EQ(validator.FontUses().size(), 2u);
    EXPECT_EQ(validator.FontProgramsParsed(), 1);
}

// The report export's road over a report drawn with the canvas: text in an embedded
// Liberation Sans subset, rules, filled boxes, an image with a soft mask and a Text
// annotation; converted to part 3, saved, loaded again and validated for part 3 with every
// group. What remains is named: the XMP packet, and the annotation flags of the later
// annotation step.
TEST(PdfAValidatorRoad, DrawnReportRunsEveryGroup)
{
    TpdfDocument made;
    TpdfWriterFonts fonts;
    TpdfWriterFont* sans = fonts.FromFile(FontCheckLiberation, 0);
    // The pointer is used on every page below, so the test stops here if the font can't be loaded.
    ASSERT_NE(sans, nullptr);
    TpdfImage image;
    image.Width = image.Height = 4;
    // Three bytes per pixel for the colour, 4 * 4 * 3 = 48, and one per pixel for the alpha, 16.
    // An alpha of 0xC0 is partly transparent, so the image needs a real soft mask.
    image.Data.assign(4 * 4 * 3, 0x80);
    image.Alpha.assign(4 * 4, 0xC0);
    // The image is added to the document once, and its number is used to draw it on all three
    // pages.
    const int32_t picture = PdfAddImage(&made, image);
    for (int i = 0; i < 3; ++i) {
        TpdfPage* page = made.InsertPage(i, TpdfRect::Create(0, 0, 595, 842));
        TpdfCanvas canvas(&fonts, page);
        canvas.SetFont(sans, 11);
        canvas.SetFillColor(0.1, 0.1, 0.1);
        canvas.Text(72, 770, "Quartalsbericht Seite " + std::to_string(i + 1) + ": Umsätze je Region");
        canvas.SetStrokeColor(0.2, 0.3, 0.8);
        canvas.Line(72, 760, 520, 760);
        canvas.SetFillColor(0.9, 0.9, 0.95);
        canvas.Rectangle(TpdfRect::Create(72, 600, 300, 700), true, true);
        canvas.Image(picture, TpdfRect::Create(400, 600, 480, 680));
        // Closes the page's canvas after its last drawing call; each page has a canvas of its own,
        // while the font set is shared.
        canvas.Finish();
        // The annotation has an empty rectangle and no /F entry, so any flags found after
        // conversion were put there by the conversion.
        auto note = std::make_unique<TpdfDict>();
        note->PutName("Type", "Annot");
        note->PutName("Subtype", "Text");
        note->Put("Rect", TpdfRect::Create(0, 0, 0, 0).ToArray());
        // The document takes ownership of the dictionary, and the page's annotation array receives
        // only the reference.
        page->Annotations(true)->Add(made.AddRef(std::move(note)));
    }
    // Must follow the text of the last page and precede saving: the embedded subset can't be
    // settled before the characters of all pages are known.
    fonts.Finish();
    const TBytes rendered = made.SaveToBytes();

    auto doc = TpdfDocument::LoadFromBytes(rendered);
    PdfAConvertPart(doc.get(), 3);
    // Saving and loading again means the validator judges what is written to the file, not the
    // state the converter left in memory.
    auto reloaded = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    // Findings are collected as readable lines, so a failure prints the rule, the message and the
    // count instead of just a number.
    std::vector<std::string> lines;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 3))
        lines.push_back("PDF/A " + issue.Rule() + ": " + issue.Message + (issue.Count > 1 ? " (" + std::to_string(issue.Count) + "x)" : ""));
    // The annotation step sets the print flag: nothing remains.
    EXPECT_EQ(lines, std::vector<std::string>{});
    // The embedded subset was judged: its codes were recorded and its program read.
    TValidator validator(reloaded.get(), TpdfAFlavour::Make(3, u'B'));
    validator.Run();
    // The three pages use the same font, so they add to one entry. The ASSERT guards the index
    // below.
    ASSERT_EQ(validator.FontUses().size(), 1u);
    // The three headings together contain 27 different characters, counting the blank, the colon
    // and the digits 1 to 3, so more than 20 codes shows that text from the whole line was
    // recorded.
    EXPECT_GT(validator.FontUses()[0].second.Codes.size(), 20u);
    EXPECT_EQ(validator.FontProgramsParsed(), 1);
}
