#include <filesystem>

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velPdf/Filters.h"
#include "velPdf/PdfA/Icc.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A fixture made by pikepdf: one page, an /AA and a Launch /OpenAction on the catalog,
// JavaScript in the name tree and an ICCBased space whose profile is a gray one under /N 3.
const char* const PdfAToolFixtureScript = R"(
import sys, zlib, pikepdf
from pikepdf import Name, Dictionary, Array
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(200, 200))
gray = open(sys.argv[2], 'rb').read()
profile = pikepdf.Stream(pdf, gray)
profile.N = 3
page = pdf.pages[0]
page.Resources = Dictionary(ColorSpace=Dictionary(CS0=Array([Name.ICCBased, pdf.make_indirect(profile)])))
pdf.Root.AA = Dictionary(WC=pdf.make_indirect(Dictionary(S=Name.JavaScript, JS='app.alert(1)')))
pdf.Root.OpenAction = pdf.make_indirect(Dictionary(S=Name.Launch, F='calc.exe'))
pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=Array(['a', pdf.make_indirect(Dictionary(S=Name.JavaScript, JS='x'))])))
with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
    meta['pdfaid:part'] = '2'
    meta['pdfaid:conformance'] = 'U'
pdf.save(sys.argv[1], min_version='1.5')
)";

nlohmann::json PdfAToolJson(const std::string& AFile)
{
    const TCommandResult r = RunCommand("(qpdf --json=2 --json-key=qpdf " + Quote(AFile) + " 2>/dev/null)");
    EXPECT_EQ(r.ExitCode, 0);
    return nlohmann::json::parse(r.Output)["qpdf"][1];
}

}

TEST(PdfATool, ConvertsPikepdfAndEncryptedFixtures)
{
    TTempDir dir;
    const std::string gray = dir.File("gray.icc"), made = dir.File("made.pdf"), locked = dir.File("locked.pdf");
    ASSERT_EQ(RunCommand(VelPdf() + " icc gray " + Quote(gray)).ExitCode, 0);
    EXPECT_EQ(ReadBytes(gray), PdfAGrayProfile());
    WriteText(dir.File("fixture.py"), PdfAToolFixtureScript);
    const TCommandResult py = RunCommand("/usr/bin/python3 " + Quote(dir.File("fixture.py")) + " " + Quote(made) + " " + Quote(gray));
    ASSERT_EQ(py.ExitCode, 0) << py.Output;
    const TCommandResult enc = RunCommand("qpdf --encrypt user owner 256 -- " + Quote(made) + " " + Quote(locked));
    ASSERT_EQ(enc.ExitCode, 0) << enc.Output;

    const TCommandResult flavour = RunCommand(VelPdf() + " pdfa-flavour " + Quote(made));
    EXPECT_EQ(flavour.ExitCode, 0);
    EXPECT_EQ(flavour.Output, "PDF/A-2u\n");

    for (const std::string& source : {made, locked}) {
        const bool encrypted = source == locked;
        const std::string out = dir.File(encrypted ? "locked-a.pdf" : "made-a.pdf");
        const TCommandResult r = RunCommand(VelPdf() + " pdfa-convert --flavour 2b" + (encrypted ? " --password owner " : " ") +
                                            Quote(source) + " " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        std::string want = encrypted ? "Verschlüsselung entfernt.\n" : "";
        // The object sweep replaces the gray profile that claims three components.
        want += "Zusatzaktionen (/AA) entfernt.\nUnzulässige Aktionen (Launch) entfernt.\nJavaScript entfernt.\n"
                "Ungültige oder unpassende ICC-Profile durch eigene ersetzt.\n";
        EXPECT_EQ(r.Output, want);
        const TCommandResult check = RunCommand("qpdf --check " + Quote(out));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        const auto objects = PdfAToolJson(out);
        const std::string rootRef = objects["trailer"]["value"]["/Root"];
        const auto root = objects["obj:" + rootRef]["value"];
        EXPECT_FALSE(root.contains("/AA"));
        EXPECT_FALSE(root.contains("/OpenAction"));
        EXPECT_FALSE(root["/Names"].contains("/JavaScript"));
        ASSERT_EQ(root["/OutputIntents"].size(), 1u);
        EXPECT_EQ(root["/OutputIntents"][0]["/S"], "/GTS_PDFA1");
        EXPECT_FALSE(objects["trailer"]["value"].contains("/Encrypt"));
        // Versions up to 1.7 stay (qpdf's AES-256 encryption raised its copy to 1.7).
        const std::string info = RunCommand("pdfinfo " + Quote(out)).Output;
        EXPECT_NE(info.find(encrypted ? "PDF version:     1.7" : "PDF version:     1.5"), std::string::npos) << info;
    }
}

TEST(PdfATool, RefusesAnInvalidFlavourAndWritesProfiles)
{
    TTempDir dir;
    const std::string in = dir.File("in.pdf");
    WriteText(in, BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    const TCommandResult r = RunCommand(VelPdf() + " pdfa-convert --flavour 1u " + Quote(in) + " " + Quote(dir.File("out.pdf")));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Output, "velpdf: Ungültige PDF/A-Variante.\n");
    const std::pair<const char*, size_t> profiles[] = {{"srgb", 2524}, {"gray", 876}, {"cmyk", 43376}};
    for (const auto& [name, size] : profiles) {
        const std::string file = dir.File(std::string(name) + ".icc");
        ASSERT_EQ(RunCommand(VelPdf() + " icc " + name + " " + Quote(file)).ExitCode, 0);
        EXPECT_EQ(ReadBytes(file).size(), size) << name;
    }
    const TCommandResult none = RunCommand(VelPdf() + " pdfa-flavour " + Quote(in));
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(none.Output, "PDF/A-0 invalid\n");
}

// A message that quotes the bytes of a stream (here an unknown content operator) stays valid
// UTF-8 in the JSON output: bytes outside well-formed UTF-8 become the characters of their
// values, well-formed sequences stay as they are.
TEST(PdfATool, JsonOfStreamBytesIsUtf8)
{
    TTempDir dir;
    const std::string content = "\xE4\xFF 0 0 m \xC3\xA4x";
    WriteText(dir.File("in.pdf"), BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                                           "/ID [<00> <00>]"));
    const TCommandResult r = RunCommand(VelPdf() + " pdfa-validate --json --flavour 2b " + Quote(dir.File("in.pdf")) + " 2>/dev/null");
    EXPECT_EQ(r.ExitCode, 4);
    nlohmann::json issues;
    ASSERT_NO_THROW(issues = nlohmann::json::parse(r.Output)) << r.Output;
    std::vector<std::string> operators;
    for (const auto& issue : issues)
        if (issue["rule"] == "6.2.2-1")
            operators.push_back(issue["message"].get<std::string>());
    EXPECT_EQ(operators, std::vector<std::string>{"Unbekannter Operator im Inhalt: \xC3\xA4\xC3\xBF"});
}

// pdfa-convert validates the file it wrote: findings there are printed and end in exit 4.
TEST(PdfATool, ConvertReportsWhatStillFails)
{
    TTempDir dir;
    // An inline image with a filter name no PDF knows: the converter keeps it, so the result
    // is no PDF/A.
    const std::string content = "q BI /W 1 /H 1 /CS /G /BPC 8 /F /Lzw ID x EI Q";
    WriteText(dir.File("in.pdf"), BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}));
    const TCommandResult bad = RunCommand(VelPdf() + " pdfa-convert --flavour 2b " + Quote(dir.File("in.pdf")) + " " + Quote(dir.File("out.pdf")));
    EXPECT_EQ(bad.ExitCode, 4) << bad.Output;
    EXPECT_NE(bad.Output.find("PDF/A 6.1.10-1: Filter im Inline-Bild nicht erlaubt: Lzw"), std::string::npos) << bad.Output;
    EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --flavour 2b " + Quote(dir.File("out.pdf"))).ExitCode, 4);
    // A plain page converts to a file the validator accepts: exit 0.
    WriteText(dir.File("plain.pdf"), BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
    const TCommandResult good = RunCommand(VelPdf() + " pdfa-convert --flavour 2b " + Quote(dir.File("plain.pdf")) + " " + Quote(dir.File("plain-a.pdf")));
    EXPECT_EQ(good.ExitCode, 0) << good.Output;
    EXPECT_EQ(good.Output.find("PDF/A "), std::string::npos) << good.Output;
}

namespace {

// A one-page file with the extra entries in its catalog and page and the page's content.
std::string PdfAToolPage(const std::string& ACatalogExtra, const std::string& APageExtra, const std::string& AContent,
                         const std::vector<std::string>& AObjects = {})
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + APageExtra + " >>",
                                        "<< /Length " + std::to_string(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream"};
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    return BuildPdf(objects);
}

TCommandResult PdfAToolRun(const std::string& AArguments) { return RunCommand(VelPdf() + " " + AArguments + " 2>&1"); }

}

// Reals beyond the limit of PDF/A-2 and integers beyond 64 bits, in the catalog, a page and
// the content: the converter brings each into range as a number every reader takes (qpdf
// reads no integer beyond 64 bits, and then loses the dictionary that holds it).
TEST(PdfATool, ClampedNumbersStayReadable)
{
    TTempDir dir;
    const std::string huge = "4" + std::string(38, '0') + ".5", digits39 = "340299999999999993642572978492905881600";
    WriteText(dir.File("in.pdf"), PdfAToolPage("/BigReal -" + huge + " /BigInt " + digits39, "/BigReal " + huge + " /BigInt -" + digits39,
                                               "0 0 m " + huge + " " + digits39 + " l S"));
    const TCommandResult input = PdfAToolRun("pdfa-validate --flavour 2b " + Quote(dir.File("in.pdf")));
    EXPECT_NE(input.Output.find("PDF/A 6.1.13-1: Ganzzahl außerhalb des Bereichs: -340"), std::string::npos) << input.Output;
    const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(dir.File("in.pdf")) + " " + Quote(dir.File("out.pdf")));
    EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("out.pdf")) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_EQ(PdfAToolRun("pdfa-validate --flavour 2b " + Quote(dir.File("out.pdf"))).ExitCode, 0);
    const nlohmann::json objects = PdfAToolJson(dir.File("out.pdf"));
    const std::string limit = "340300000000000000000000000000000000000.0";
    int holders = 0;
    for (const auto& [key, object] : objects.items()) {
        const nlohmann::json& value = object.contains("value") ? object["value"] : object["stream"]["dict"];
        if (!value.is_object() || !value.contains("/BigReal"))
            continue;
        ++holders;
        const bool catalog = value.value("/Type", "") == "/Catalog";
        EXPECT_TRUE(value["/BigReal"].is_number_float()) << key;
        EXPECT_EQ(value["/BigReal"].get<double>(), catalog ? -3.403E38 : 3.403E38) << key;
        EXPECT_TRUE(value["/BigInt"].is_number_integer()) << key;
        EXPECT_EQ(value["/BigInt"].get<int64_t>(), catalog ? 2147483647 : -2147483647) << key;
    }
    EXPECT_EQ(holders, 2);
    // The content as qpdf writes it uncompressed.
    ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable " + Quote(dir.File("out.pdf")) + " " + Quote(dir.File("qdf.pdf"))).ExitCode, 0);
    const TBytes qdf = ReadBytes(dir.File("qdf.pdf"));
    EXPECT_NE(std::string(qdf.begin(), qdf.end()).find(limit + " 2147483647 l"), std::string::npos);
}

// A file whose page tree is missing or loops, or whose page or form content does not decode,
// is no document that could be PDF/A: the converter writes nothing and exits 1 with the
// reason, and the validator ends with the reason. qpdf finds each of them faulty too (its
// check reads no form content: that stream it is asked to decode).
TEST(PdfATool, FilesThatAreNoDocumentAreNotConverted)
{
    TTempDir dir;
    const std::string broken = "this is not zlib data at all";
    const std::string brokenStream = "<< /Filter /FlateDecode /Length " + std::to_string(broken.size()) + " >>\nstream\n" + broken + "\nendstream";
    // The same under LZW, which PDF/A refuses and the converter replaces: 9-bit codes, each
    // a byte of its own, between a clear code and the end code.
    std::string lzw;
    {
        uint64_t bits = 0;
        int count = 0;
        const auto put = [&](unsigned ACode) {
            bits = (bits << 9) | ACode;
            for (count += 9; count >= 8; count -= 8)
                lzw += static_cast<char>((bits >> (count - 8)) & 0xFF);
        };
        put(256);
        for (char c : broken)
            put(static_cast<uint8_t>(c));
        put(257);
        if (count > 0)
            lzw += static_cast<char>((bits << (8 - count)) & 0xFF);
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    struct TCase {
        const char* Name;
        std::string File;
        std::string Reason;
        const char* Qpdf = "--check";
    } cases[] = {
        {"loop", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>", page}),
         "Der Seitenbaum enthält eine Schleife."},
        {"no page tree", BuildPdf({"<< /Type /Catalog >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}), "Die Datei hat keinen Seitenbaum."},
        {"page content", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", brokenStream}),
         "Inhalt von Seite 1 nicht dekodierbar."},
        {"page content under LZW",
         BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                   "<< /Filter [/LZWDecode /FlateDecode] /Length " + std::to_string(lzw.size()) + " >>\nstream\n" + lzw + "\nendstream"}),
         "Inhalt von Seite 1 nicht dekodierbar."},
        {"form content", PdfAToolPage("", "/Resources << /XObject << /X0 5 0 R >> >>", "/X0 Do",
                                      {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode /Length " +
                                       std::to_string(broken.size()) + " >>\nstream\n" + broken + "\nendstream"}),
         "Inhaltsstrom nicht dekodierbar.", "--show-object=5 --filtered-stream-data"},
    };
    for (const TCase& c : cases) {
        const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
        std::filesystem::remove(out);
        WriteText(in, c.File);
        EXPECT_NE(RunCommand("qpdf " + std::string(c.Qpdf) + " " + Quote(in) + " >/dev/null 2>&1").ExitCode, 0) << c.Name;
        const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(in) + " " + Quote(out));
        EXPECT_EQ(convert.ExitCode, 1) << c.Name;
        EXPECT_EQ(convert.Output, "velpdf: Nicht umgewandelt: " + c.Reason + "\n") << c.Name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Name;
        const TCommandResult validate = PdfAToolRun("pdfa-validate --flavour 2b " + Quote(in));
        EXPECT_EQ(validate.ExitCode, 1) << c.Name;
        EXPECT_EQ(validate.Output, "velpdf: " + c.Reason + "\n") << c.Name;
    }
}

// A file whose cross-reference data does not lead to its objects is read only by the repair
// (a scan for the objects): the validator refuses it with the reason, as qpdf finds it
// faulty; the converter writes it with a sound table, and that output validates.
TEST(PdfATool, AFileReadOnlyByTheRepairIsNotConformant)
{
    TTempDir dir;
    WriteText(dir.File("page.pdf"), PdfAToolPage("", "", "0 0 m 100 100 l S", {}));
    ASSERT_EQ(PdfAToolRun("pdfa-convert --flavour 2b " + Quote(dir.File("page.pdf")) + " " + Quote(dir.File("good.pdf"))).ExitCode, 0);
    const TBytes good = ReadBytes(dir.File("good.pdf"));
    const std::string text(good.begin(), good.end());
    ASSERT_EQ(PdfAToolRun("pdfa-validate --flavour 2b " + Quote(dir.File("good.pdf"))).ExitCode, 0);
    const size_t startxref = text.rfind("startxref\n");
    const size_t xref = std::stoul(text.substr(startxref + 10));
    // The entry of object 2 (20 bytes each after "xref" and the subsection's header).
    ASSERT_EQ(text.compare(xref, 7, "xref\n0 "), 0);
    const size_t entry = text.find('\n', xref + 5) + 1 + 20 * 2;
    struct TCase {
        const char* Name;
        std::string File;
    } cases[] = {
        {"startxref past the table", text.substr(0, startxref) + "startxref\n" + std::to_string(xref + 7) + "\n%%EOF\n"},
        {"an entry inside its object", text.substr(0, entry) + "0000000003" + text.substr(entry + 10)},
        {"an object header that is none", std::string(text).replace(text.find("\n2 0 obj"), 8, "\n2  0obj")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
        WriteText(in, c.File);
        EXPECT_NE(RunCommand("qpdf --check " + Quote(in) + " >/dev/null 2>&1").ExitCode, 0);
        const TCommandResult validate = PdfAToolRun("pdfa-validate --flavour 2b " + Quote(in));
        EXPECT_EQ(validate.ExitCode, 1);
        EXPECT_EQ(validate.Output, "velpdf: Querverweise beschädigt: die Datei ist nur repariert lesbar.\n");
        const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(in) + " " + Quote(out));
        EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(out) + " >/dev/null 2>&1").ExitCode, 0);
        EXPECT_EQ(PdfAToolRun("pdfa-validate --flavour 2b " + Quote(out)).ExitCode, 0);
    }
}

// Two damaged forms whose field value poppler and MuPDF show: the value held by the widget
// (a kid without a name) instead of its field, and a field's /Kids that is its one widget
// instead of an array of it. The converted file shows the same value to both.
TEST(PdfATool, DamagedFormsKeepTheValuesReadersShow)
{
    TTempDir dir;
    const std::string appearance = "/Tx BMC q BT /Helv 12 Tf 0 g 2 6 Td (Hello) Tj ET Q EMC";
    const std::string widget = "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 40 180 60] /F 4";
    struct TCase {
        const char* Name;
        bool NeedAppearances;
        std::string Field, Widget;
    } cases[] = {
        {"the value on the widget, with an appearance", true, "<< /FT /Tx /T (name) /Kids [5 0 R] >>", widget + " /V (Hello) /AP << /N 6 0 R >> >>"},
        {"the value on the widget, no appearance", false, "<< /FT /Tx /T (name) /Kids [5 0 R] >>", widget + " /V (Hello) >>"},
        {"/Kids that is the widget", false, "<< /FT /Tx /T (name) /V (Hello) /Kids 5 0 R >>", widget + " >>"},
    };
    // The text a reader shows, without its warnings (MuPDF's go to the same output).
    const auto shown = [](const std::string& ACommand) {
        std::istringstream lines(RunCommand(ACommand + " 2>/dev/null").Output);
        std::string text, line;
        while (std::getline(lines, line))
            if (!line.starts_with("warning:"))
                text += line;
        std::erase_if(text, [](char c) { return c == '\f' || c == ' '; });
        return text;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
        WriteText(in, BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] " +
                                    std::string(c.NeedAppearances ? "/NeedAppearances true " : "") +
                                    "/DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R] >>",
            c.Field, c.Widget,
            "<< /Type /XObject /Subtype /Form /BBox [0 0 160 20] /Resources << /Font << /Helv 7 0 R >> >> /Length " +
                std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
        ASSERT_EQ(shown("pdftotext " + Quote(in) + " -"), "Hello");
        ASSERT_EQ(shown("mutool draw -F txt " + Quote(in)), "Hello");
        const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(in) + " " + Quote(out));
        ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
        EXPECT_EQ(shown("pdftotext " + Quote(out) + " -"), "Hello");
        EXPECT_EQ(shown("mutool draw -F txt " + Quote(out)), "Hello");
    }
}

// A page tree deeper than the walk goes (its pages below are not listed) is refused with
// the reason, not converted without those pages, also when it loops below that depth. qpdf
// reads every page of the deep tree.
TEST(PdfATool, APageTreeDeeperThanTheWalkIsNotConvertedWithoutItsPages)
{
    TTempDir dir;
    struct TCase {
        const char* Name;
        int Levels;  // nodes between the root and the bottom page
        bool Loop;   // the bottom node lists the root again
        const char* Reason;
    } cases[] = {
        {"deep tree", kMaxPageTreeDepth + 5, false, "Der Seitenbaum ist tiefer als 64 Ebenen."},
        {"loop below the depth", kMaxPageTreeDepth + 5, true, "Der Seitenbaum ist tiefer als 64 Ebenen."},
        {"as deep as the walk goes", kMaxPageTreeDepth - 1, false, nullptr},
    };
    for (const TCase& c : cases) {
        // 1 catalog, 2 root (a page of its own and the chain), 3 its page, then the chain
        // of nodes 4.. and the bottom page last.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>", "<< /Type /Page /Parent 2 0 R >>"};
        for (int i = 0; i < c.Levels; ++i) {
            const int num = 4 + i, parent = i == 0 ? 2 : num - 1, kid = num + 1;
            objects.push_back("<< /Type /Pages /Parent " + std::to_string(parent) + " 0 R /Kids [" + std::to_string(kid) + " 0 R" +
                              (c.Loop && i + 1 == c.Levels ? " 2 0 R" : "") + "] /Count 1 >>");
        }
        objects.push_back("<< /Type /Page /Parent " + std::to_string(3 + c.Levels) + " 0 R >>");
        const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
        std::filesystem::remove(out);
        WriteText(in, BuildPdf(objects));
        if (!c.Loop)
            EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(in)).Output, "2\n") << c.Name;
        const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(in) + " " + Quote(out));
        if (!c.Reason) {
            EXPECT_EQ(convert.ExitCode, 0) << c.Name << ": " << convert.Output;
            EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(out)).Output, "2\n") << c.Name;
            continue;
        }
        EXPECT_EQ(convert.ExitCode, 1) << c.Name;
        EXPECT_EQ(convert.Output, "velpdf: Nicht umgewandelt: " + std::string(c.Reason) + "\n") << c.Name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Name;
        const TCommandResult validate = PdfAToolRun("pdfa-validate --flavour 2b " + Quote(in));
        EXPECT_EQ(validate.ExitCode, 1) << c.Name;
        EXPECT_EQ(validate.Output, "velpdf: " + std::string(c.Reason) + "\n") << c.Name;
    }
}

// Flate content other readers do not take as it stands reads here as far as it goes: data
// without its zlib header (read as raw deflate data), data cut short, data whose check value
// is missing. The validator refuses each, and the converter stores what decodes compressed
// again; qpdf warns about each input and about none of the outputs.
TEST(PdfATool, FlateContentOtherReadersRefuseIsCompressedAgain)
{
    TTempDir dir;
    std::string page, form;
    for (int i = 0; i < 40; ++i) {
        page += std::to_string(i) + " 0 m 100 100 l S\n";
        form += std::to_string(i) + " 0 m 5 5 l S\n";
    }
    page += "/X0 Do";
    struct TCase {
        const char* Name;
        std::string (*Damage)(const TBytes& AZlib);
        bool Whole;  // all the content decodes
    } cases[] = {
        {"without its zlib header", [](const TBytes& z) { return std::string(z.begin() + 2, z.end() - 4); }, true},
        {"cut short", [](const TBytes& z) { return std::string(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() * 2 / 3)); }, false},
        {"without its check value", [](const TBytes& z) { return std::string(z.begin(), z.end() - 4); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pageContent = c.Damage(PdfDeflate(PdfBytes(page))), formContent = c.Damage(PdfDeflate(PdfBytes(form)));
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> >> >>",
            "<< /Filter /FlateDecode /Length " + std::to_string(pageContent.size()) + " >>\nstream\n" + pageContent + "\nendstream",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode /Length " + std::to_string(formContent.size()) +
                " >>\nstream\n" + formContent + "\nendstream"};
        WriteText(dir.File("in.pdf"), BuildPdf(objects));
        EXPECT_NE(RunCommand("qpdf --check " + Quote(dir.File("in.pdf"))).ExitCode, 0);
        const TCommandResult input = PdfAToolRun("pdfa-validate --flavour 2b " + Quote(dir.File("in.pdf")));
        EXPECT_EQ(input.ExitCode, 1);
        EXPECT_EQ(input.Output, "velpdf: Inhalt von Seite 1 nicht dekodierbar.\n");
        const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(dir.File("in.pdf")) + " " + Quote(dir.File("out.pdf")));
        EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
        const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("out.pdf")) + " 2>&1");
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        EXPECT_EQ(PdfAToolRun("pdfa-validate --flavour 2b " + Quote(dir.File("out.pdf"))).ExitCode, 0);
        ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable " + Quote(dir.File("out.pdf")) + " " + Quote(dir.File("qdf.pdf"))).ExitCode, 0);
        const TBytes qdf = ReadBytes(dir.File("qdf.pdf"));
        const std::string text(qdf.begin(), qdf.end());
        EXPECT_NE(text.find("0 0 m 100 100 l S\n1 0 m 100 100 l S"), std::string::npos);
        EXPECT_NE(text.find("0 0 m 5 5 l S\n1 0 m 5 5 l S"), std::string::npos);
        if (c.Whole) {
            EXPECT_NE(text.find("39 0 m 100 100 l S\n/X0 Do"), std::string::npos);
            EXPECT_NE(text.find("39 0 m 5 5 l S"), std::string::npos);
        }
    }
}

namespace {

// A one-page file signed over all its bytes (a self-signed certificate, a detached PKCS #7
// signature over the byte ranges), with python3-cryptography.
const char* const PdfAToolSignedScript = R"(
import sys, datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.serialization import pkcs7
key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'Velmora Test')])
now = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
        .serial_number(1).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=3650)).sign(key, hashes.SHA256()))
contents = b'<' + b'0' * 8192 + b'>'
placeholder = b'[0 0000000000 0000000000 0000000000]'
objects = [b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>',
           b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
           b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>',
           b'<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /T (Unterschrift) /V 5 0 R /P 3 0 R >>',
           b'<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20260101120000Z) /ByteRange ' + placeholder +
           b' /Contents ' + contents + b' >>']
out = b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n'
offsets = []
for i, o in enumerate(objects):
    offsets.append(len(out))
    out += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1) + b''.join(b'%010d 00000 n \n' % o for o in offsets)
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
a = out.index(contents)
b = a + len(contents)
ranges = b'[0 %010d %010d %010d]' % (a, b, len(out) - b)
out = out.replace(placeholder, ranges)
signature = pkcs7.PKCS7SignatureBuilder().set_data(out[:a] + out[b:]).add_signer(cert, key, hashes.SHA256()).sign(
    serialization.Encoding.DER, [pkcs7.PKCS7Options.DetachedSignature, pkcs7.PKCS7Options.Binary])
hexed = signature.hex().encode()
out = out[:a + 1] + hexed + out[a + 1 + len(hexed):]
open(sys.argv[1], 'wb').write(out)
)";

}

// The conversion writes the file anew, so a signature over the old bytes no longer covers
// it (pdfsig: "Digest Mismatch."): the signature field stays as it is, and the report says so.
TEST(PdfATool, BrokenSignatureIsReported)
{
    if (RunCommand("command -v pdfsig").ExitCode != 0)
        GTEST_SKIP() << "poppler-utils (pdfsig) is not installed";
    TTempDir dir;
    const std::string in = dir.File("signed.pdf"), out = dir.File("out.pdf");
    WriteText(dir.File("sign.py"), PdfAToolSignedScript);
    const TCommandResult py = RunCommand("/usr/bin/python3 " + Quote(dir.File("sign.py")) + " " + Quote(in) + " 2>&1");
    ASSERT_EQ(py.ExitCode, 0) << py.Output;
    EXPECT_NE(RunCommand("pdfsig " + Quote(in)).Output.find("Signature is Valid."), std::string::npos);
    const TCommandResult convert = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(in) + " " + Quote(out));
    EXPECT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_NE(convert.Output.find("Die Signatur im Feld \"Unterschrift\" deckt das umgewandelte Dokument nicht mehr ab.\n"), std::string::npos)
        << convert.Output;
    EXPECT_NE(RunCommand("pdfsig " + Quote(out)).Output.find("Digest Mismatch."), std::string::npos);
    const TCommandResult check = RunCommand("qpdf --check " + Quote(out) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_EQ(PdfAToolRun("pdfa-validate --flavour 2b " + Quote(out)).ExitCode, 0);
    // The field and its signature value stay.
    EXPECT_EQ(PdfAToolRun("fields " + Quote(out)).Output, "Unterschrift\tsignature\t\t\t1\n");
    const nlohmann::json objects = PdfAToolJson(out);
    int signatures = 0;
    for (const auto& [key, object] : objects.items())
        if (object.contains("value") && object["value"].is_object() && object["value"].value("/Type", "") == "/Sig")
            signatures += object["value"].contains("/ByteRange") && object["value"].contains("/Contents");
    EXPECT_EQ(signatures, 1);
    // An unsigned signature field says nothing.
    std::string unsigned_ = PdfAToolPage("/AcroForm << /Fields [5 0 R] >>", "/Annots [5 0 R]", "",
                                         {"<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /T (Leer) /P 3 0 R >>"});
    WriteText(dir.File("unsigned.pdf"), unsigned_);
    const TCommandResult plain = PdfAToolRun("pdfa-convert --flavour 2b " + Quote(dir.File("unsigned.pdf")) + " " + Quote(out));
    EXPECT_EQ(plain.ExitCode, 0) << plain.Output;
    EXPECT_EQ(plain.Output.find("Signatur"), std::string::npos) << plain.Output;
}
