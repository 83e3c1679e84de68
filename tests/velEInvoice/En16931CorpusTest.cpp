// The example invoices published with EN 16931 (CII and UBL), read and written as CII,
// against the standard's own business rules (its schematron compiled to XSLT, run with
// Saxon-HE): a written file may not break a fatal rule that the example itself keeps,
// and reading the written file gives the example's invoice back, apart from what the
// writer warns about and the few forms listed below.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/Xml.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

namespace fs = std::filesystem;

const char* const SaxonJar = "/usr/share/java/Saxon-HE.jar";
const char* const SvrlNamespace = "http://purl.oclc.org/dsdl/svrl";

// The fatal rules each report of a folder names, by the report's file name.
std::map<std::string, std::set<std::string>> FatalRules(const std::string& AReports)
{
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : fs::directory_iterator(AReports)) {
        auto report = TeiXmlDocument::LoadFromFile(entry.path().string());
        std::set<std::string>& rules = out[entry.path().filename().string()];
        for (const TeiXmlNode* failed : FindAll(report->Root(), SvrlNamespace, "failed-assert"))
            if (failed->Attr("flag") == "fatal")
                rules.insert(failed->Attr("id"));
    }
    return out;
}

// One Java start for a whole folder: Saxon transforms every file of AInput into a
// report of the same name in AOutput.
void Validate(const std::string& AInput, const std::string& AXslt, const std::string& AOutput)
{
    fs::create_directories(AOutput);
    TCommandResult r = RunCommand("java -cp " + Quote(SaxonJar) + " net.sf.saxon.Transform -s:" + Quote(AInput) + " -o:"
        + Quote(AOutput) + " -xsl:" + Quote(AXslt));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

std::string Joined(const std::set<std::string>& ARules)
{
    std::string out;
    for (const std::string& rule : ARules)
        out += (out.empty() ? "" : " ") + rule;
    return out;
}

bool Contains(const std::string& AText, const std::string& APart)
{
    return AText.find(APart) != std::string::npos;
}

// The example's invoice as the written CII gives it back. Each change names why CII
// carries it so: the writer's warnings for what it drops, the rest forms that carry
// the same information.
nlohmann::ordered_json ExpectedAfterCii(nlohmann::ordered_json AInvoice, const std::string& AWarnings)
{
    // A document reference without type is the supporting document 916; a project
    // without name gets the name the syntax requires.
    for (auto& document : AInvoice["AdditionalDocuments"])
        if (document["TypeCode"] == "")
            document["TypeCode"] = "916";
    if (AInvoice["ProjectReference"] != "" && AInvoice["ProjectName"] == "")
        AInvoice["ProjectName"] = "Project reference";
    // A VAT accounting currency equal to the invoice currency is no second currency.
    if (AInvoice["TaxCurrencyCode"] == AInvoice["CurrencyCode"])
        AInvoice["TaxCurrencyCode"] = "";
    // Warned: an item price discount without gross price.
    for (auto& line : AInvoice["Lines"])
        if (line["GrossPrice"] == "" && line["PriceDiscount"] != ""
            && Contains(AWarnings, "Preisnachlass ohne Bruttopreis (Position " + line["Id"].get<std::string>() + ")"))
            line["PriceDiscount"] = "";
    // An identifier without value is not written, so neither is its scheme.
    std::vector<nlohmann::ordered_json*> pending{&AInvoice};
    while (!pending.empty()) {
        nlohmann::ordered_json* node = pending.back();
        pending.pop_back();
        if (node->is_object() && node->contains("Value") && node->contains("Scheme") && (*node)["Value"] == "")
            (*node)["Scheme"] = (*node)["SchemeVersion"] = "";
        if (node->is_structured())
            for (auto& child : *node)
                pending.push_back(&child);
    }
    return AInvoice;
}

TEST(En16931Corpus, WrittenCiiKeepsTheBusinessRulesAndReadsBack)
{
    const std::string corpus = VELEI_EN16931_CORPUS;
    if (!fs::is_directory(corpus + "/examples"))
        GTEST_SKIP() << "the EN 16931 corpus is not at " << corpus;
    ASSERT_TRUE(fs::exists(SaxonJar)) << "Saxon-HE (libsaxonhe-java) is missing";

    TTempDir dir;
    const std::string cii = dir.File("cii"), ubl = dir.File("ubl");
    fs::create_directories(cii);
    fs::create_directories(ubl);
    struct TExample {
        std::string Name;   // file name without .xml
        std::string Original;
        bool Cii;
    };
    std::vector<TExample> examples;
    for (const auto& entry : fs::directory_iterator(corpus + "/examples"))
        if (entry.path().extension() == ".xml")
            examples.push_back({entry.path().stem().string(), entry.path().string(), entry.path().filename().string().rfind("cii-", 0) == 0});
    ASSERT_GE(examples.size(), 30u);

    // Each example written for the EN 16931 profile and for no profile (the two scopes the
    // examples' guideline identifiers name); the originals beside them for their own
    // reports.
    std::map<std::string, std::string> warnings;
    for (const TExample& example : examples) {
        fs::copy_file(example.Original, (example.Cii ? cii : ubl) + "/" + example.Name + ".xml");
        for (const char* profile : {"en16931", "full"}) {
            const std::string written = example.Name + "." + profile + ".written.xml";
            TCommandResult w = RunCommand(VelInvoice() + " write --profile " + profile + " " + Quote(example.Original) + " "
                + Quote(cii + "/" + written));
            ASSERT_EQ(w.ExitCode, 0) << written << ": " << w.Output;
            warnings[written] = w.Output;
        }
    }
    // The national formats whose mapping to CII had broken rules of its own, by name and
    // file. The ebInterface invoice (VAT category AA) and credit note (a DVR identifier)
    // stand in the namespace of each version the reader takes.
    std::vector<std::pair<std::string, std::string>> national;
    for (const char* fixture : {"ksef/invoice", "ksef/discount", "ksef/correction"}) {
        std::string name = fixture;
        name[name.find('/')] = '-';
        national.emplace_back(name, VELMORA_TEST_DATA_DIR "/" + std::string(fixture) + ".xml");
    }
    fs::create_directories(dir.File("ebinterface"));
    for (const char* fixture : {"invoice", "creditnote"}) {
        const std::string text = ReadText(VELMORA_TEST_DATA_DIR "/ebinterface/" + std::string(fixture) + ".xml");
        const size_t version = text.find("www.ebinterface.at/schema/") + 26;
        for (const char* written : {"5p0", "6p0", "6p1"}) {
            const std::string name = "ebinterface-" + std::string(fixture) + "-" + written;
            WriteText(dir.File("ebinterface/" + name + ".xml"), std::string(text).replace(version, 3, written));
            national.emplace_back(name, dir.File("ebinterface/" + name + ".xml"));
        }
    }
    for (const auto& [name, input] : national) {
        TCommandResult w = RunCommand(VelInvoice() + " write --profile en16931 " + Quote(input) + " " + Quote(cii + "/" + name + ".national.xml"));
        ASSERT_EQ(w.ExitCode, 0) << name << ": " << w.Output;
    }

    Validate(cii, corpus + "/validation/EN16931-CII-validation.xslt", dir.File("cii-reports"));
    Validate(ubl, corpus + "/validation/EN16931-UBL-validation.xslt", dir.File("ubl-reports"));
    std::map<std::string, std::set<std::string>> rules = FatalRules(dir.File("cii-reports"));
    for (const auto& [name, found] : FatalRules(dir.File("ubl-reports")))
        rules[name] = found;

    // The reports are read: the correction's lines state no quantity, which a fatal rule
    // of the standard names.
    ASSERT_TRUE(rules["ksef-correction.national.xml"].count("BR-22")) << Joined(rules["ksef-correction.national.xml"]);

    for (const TExample& example : examples) {
        const std::set<std::string>& original = rules[example.Name + ".xml"];
        TCommandResult read = RunCommand("(" + VelInvoice() + " read " + Quote(example.Original) + " 2>/dev/null)");
        ASSERT_EQ(read.ExitCode, 0) << example.Name;
        for (const char* profile : {"en16931", "full"}) {
            const std::string written = example.Name + "." + profile + ".written.xml";
            SCOPED_TRACE(written);
            std::set<std::string> added;
            for (const std::string& rule : rules[written])
                if (!original.count(rule))
                    added.insert(rule);
            EXPECT_TRUE(added.empty()) << "fatal rules the example keeps: " << Joined(added);

            TCommandResult back = RunCommand("(" + VelInvoice() + " read " + Quote(cii + "/" + written) + " 2>/dev/null)");
            ASSERT_EQ(back.ExitCode, 0) << back.Output;
            EXPECT_EQ(nlohmann::ordered_json::parse(back.Output).dump(2),
                ExpectedAfterCii(nlohmann::ordered_json::parse(read.Output), warnings[written]).dump(2));
        }
    }

    // The fixtures keep gaps of their own (no addresses, no quantities in a correction),
    // so only the rules the mapping once broke are checked: tax currency, unit codes,
    // exemption reasons of taxed categories, the tax amount of every breakdown, the code
    // lists of tax categories and of identifier schemes.
    const std::set<std::string> mapping = {"BR-53", "BR-CL-23", "BR-S-10", "BR-Z-10", "BR-AF-10", "BR-AG-10", "BR-46",
        "BR-E-09", "BR-O-09", "BR-CL-10", "BR-CL-17", "BR-CL-18"};
    for (const auto& [name, input] : national) {
        std::set<std::string> broken;
        for (const std::string& rule : rules[name + ".national.xml"])
            if (mapping.count(rule))
                broken.insert(rule);
        EXPECT_TRUE(broken.empty()) << name << ": " << Joined(broken);
    }
}

}
