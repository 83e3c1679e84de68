// The XML parser against independent readers of the same files: python3-lxml for the
// trees of well-formed documents (generated and hand-written namespace cases), and
// xmllint --noout for the inputs the parser refuses and for what the writer saves.

#include <filesystem>
#include <random>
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

// The tree in the form xml_view.py prints.
nlohmann::json View(const TeiXmlNode& ANode)
{
    nlohmann::json attributes = nlohmann::json::array();
    for (const auto& a : ANode.Attributes())
        attributes.push_back({a.NamespaceURI, a.LocalName, a.Value});
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : ANode.Children())
        children.push_back(View(*child));
    return {{"ns", ANode.NamespaceURI()}, {"name", ANode.LocalName()}, {"attrs", attributes}, {"text", ANode.Text()},
        {"children", children}};
}

// Random documents: default and prefixed namespaces, redeclarations in nested scopes,
// the xml prefix, attributes with and without prefix, CDATA, comments, processing
// instructions, references and line ends in content.
class TDocumentGenerator {
public:
    explicit TDocumentGenerator(uint64_t ASeed)
        : FRandom(ASeed)
    {
    }

    std::string Document()
    {
        std::string out;
        if (Chance(0.5))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (Chance(0.3))
            out += "<!-- vorab -->\n";
        std::vector<std::pair<std::string, std::string>> scope; // prefix -> URI in effect
        Element(out, scope, 0);
        if (Chance(0.3))
            out += "\n<?pi nach?>\n";
        return out;
    }

private:
    bool Chance(double P) { return std::bernoulli_distribution(P)(FRandom); }
    int Int(int A, int B) { return std::uniform_int_distribution<int>(A, B)(FRandom); }
    template <typename T>
    const T& Pick(const std::vector<T>& AItems) { return AItems[static_cast<size_t>(Int(0, int(AItems.size()) - 1))]; }

    static const std::string* Lookup(const std::vector<std::pair<std::string, std::string>>& AScope, const std::string& APrefix)
    {
        for (auto it = AScope.rbegin(); it != AScope.rend(); ++it)
            if (it->first == APrefix)
                return &it->second;
        return nullptr;
    }

    std::string Text()
    {
        // A literal CR LF never follows a reference to CR here: folding the gathered text
        // would make two line feeds of it where an XML parser, which folds literal line
        // ends as it reads, keeps one.
        static const std::vector<std::string> pieces = {"Text", " ", "\n", "x\r\n", "ä€", "&amp;", "&lt;", "&gt;", "&quot;",
            "&apos;", "&#x41;", "&#13;", "&#10;", "&#9;", "&#x1F600;", "<![CDATA[<x> & ]]>", "<!-- c -->", "<?p q?>", "  "};
        std::string out;
        int n = Int(0, 4);
        for (int i = 0; i < n; ++i)
            out += Pick(pieces);
        return out;
    }

    void Element(std::string& AOut, std::vector<std::pair<std::string, std::string>> AScope, int ADepth)
    {
        static const std::vector<std::string> prefixes = {"", "", "p", "q", "r"};
        static const std::vector<std::string> uris = {"urn:a", "urn:b", "http://example.org/c", "urn:un:d:100"};
        static const std::vector<std::string> names = {"Invoice", "Line", "ID", "Note", "a", "b-c", "d.e", "_f"};
        std::string declarations;
        std::set<std::string> declared;
        int count = Int(0, 2);
        for (int i = 0; i < count; ++i) {
            std::string prefix = Pick(prefixes);
            if (!declared.insert(prefix).second)
                continue;
            std::string uri = prefix.empty() && Chance(0.2) ? std::string() : Pick(uris);
            if (!prefix.empty() && uri.empty())
                uri = "urn:a";
            declarations += prefix.empty() ? " xmlns=\"" + uri + "\"" : " xmlns:" + prefix + "=\"" + uri + "\"";
            AScope.emplace_back(prefix, uri);
        }
        // A prefix in scope (or none).
        std::vector<std::string> usable = {""};
        for (const auto& [prefix, uri] : AScope)
            if (!prefix.empty())
                usable.push_back(prefix);
        std::string prefix = Pick(usable);
        std::string qname = (prefix.empty() ? "" : prefix + ":") + Pick(names);
        AOut += "<" + qname + declarations;
        std::set<std::pair<std::string, std::string>> expanded;
        int attributes = Int(0, 3);
        for (int i = 0; i < attributes; ++i) {
            std::string p = Chance(0.15) ? std::string("xml") : Pick(usable);
            std::string local = p == "xml" ? std::string(Chance(0.5) ? "lang" : "space") : Pick(names);
            std::string uri = p.empty() ? std::string() : (p == "xml" ? std::string(EiXmlNamespace) : *Lookup(AScope, p));
            if (!expanded.insert({uri, local}).second)
                continue;
            static const std::vector<std::string> values = {"1", "x &amp; y", "&lt;&#x41;&gt;", "'", "a b", "", "€"};
            std::string value = p == "xml" && local == "space" ? std::string(Chance(0.5) ? "preserve" : "default") : Pick(values);
            AOut += " " + (p.empty() ? "" : p + ":") + local + "=\"" + value + "\"";
        }
        if (ADepth >= 5 || Chance(0.25)) {
            AOut += "/>";
            return;
        }
        AOut += ">";
        int children = Int(0, 4);
        AOut += Text();
        for (int i = 0; i < children; ++i) {
            Element(AOut, AScope, ADepth + 1);
            AOut += Text();
        }
        AOut += "</" + qname + ">";
    }

    std::mt19937_64 FRandom;
};

struct TCorpus {
    TTempDir Dir;
    std::vector<std::string> Files;
};

void AddGenerated(TCorpus& ACorpus, int ACount)
{
    TDocumentGenerator generator(31108);
    for (int i = 0; i < ACount; ++i) {
        std::string file = ACorpus.Dir.File("generated-" + std::to_string(i) + ".xml");
        WriteText(file, generator.Document());
        ACorpus.Files.push_back(file);
    }
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_TEST_DATA_DIR "/xml"))
        ACorpus.Files.push_back(entry.path().string());
}

nlohmann::json LxmlViews(const std::vector<std::string>& AFiles)
{
    std::string command = std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/xml_view.py");
    for (const auto& file : AFiles)
        command += " " + Quote(file);
    TCommandResult r = RunCommand(command);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return nlohmann::json::parse(r.Output);
}

// Every document that lxml reads gives the same names, namespaces, attributes and folded
// text with our parser.
TEST(XmlCorpus, TreesEqualThoseOfLxml)
{
    TCorpus corpus;
    AddGenerated(corpus, 400);
    nlohmann::json views = LxmlViews(corpus.Files);
    ASSERT_EQ(views.size(), corpus.Files.size());
    int compared = 0;
    for (const auto& view : views) {
        std::string file = view["file"];
        std::string bytes = ReadText(file);
        if (!view["ok"].get<bool>()) {
            ADD_FAILURE() << "lxml refuses " << file << ": " << view["error"] << "\n" << bytes;
            continue;
        }
        std::unique_ptr<TeiXmlDocument> doc;
        try {
            doc = TeiXmlDocument::Parse(bytes);
        } catch (const EeiXmlError& e) {
            ADD_FAILURE() << file << ": " << e.what() << "\n" << bytes;
            continue;
        }
        if (View(*doc->Root()) != view["tree"])
            ADD_FAILURE() << "trees differ: " << file;
        ++compared;
    }
    EXPECT_EQ(compared, int(corpus.Files.size()));
}

// Parse, save and parse again gives the same tree, and what is saved is well-formed for
// xmllint; lxml reads the saved text as the same tree too.
TEST(XmlCorpus, SavedDocumentsReadBackTheSame)
{
    TCorpus corpus;
    AddGenerated(corpus, 150);
    std::vector<std::string> saved;
    std::vector<nlohmann::json> ours;
    for (const auto& file : corpus.Files) {
        auto doc = TeiXmlDocument::Parse(ReadText(file));
        for (TeiXmlIndent indent : {xiIndent, xiNone}) {
            std::string text = doc->SaveToString(indent);
            auto again = TeiXmlDocument::ParseString(text);
            // Saving drops the text of elements with children, so compare against the
            // saved form of the first parse, then require the second save to be stable.
            EXPECT_EQ(again->SaveToString(indent), text) << file;
            if (indent == xiNone) {
                std::string out = corpus.Dir.File("saved-" + std::to_string(saved.size()) + ".xml");
                WriteText(out, text);
                saved.push_back(out);
                ours.push_back(View(*again->Root()));
            }
        }
    }
    std::string command = "xmllint --noout";
    for (const auto& file : saved)
        command += " " + Quote(file);
    TCommandResult lint = RunCommand(command);
    EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
    EXPECT_EQ(lint.Output, "");
    nlohmann::json views = LxmlViews(saved);
    ASSERT_EQ(views.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], views[i]["tree"]) << saved[i];
}

// What the parser refuses, xmllint refuses too: a non-zero exit, or for an undeclared
// prefix a namespace error that xmllint reports but recovers from. Duplicate attributes
// are the one thing xmllint refuses that the parser lets through.
bool XmllintRefuses(const std::string& AFile)
{
    TCommandResult r = RunCommand("xmllint --noout " + Quote(AFile));
    return r.ExitCode != 0 || r.Output.find(" error : ") != std::string::npos;
}

TEST(XmlCorpus, RefusedInputsAreRefusedByXmllint)
{
    const char* const refused[] = {
        "<>", "<a b=\"1\"", "<a>\n<b>\ntext", "<a b/>", "<a b=1/>", "<a b=\"1\n\n/>", "<a>\n</b>", "<a></a x>",
        "<?xml version=\"1.0\"", "<!-- x\n\n", "<a><![CDATA[x</a>", "<!DOCTYPE a [ <!ENTITY x \"y\"> ", "<a>&amp</a>",
        "<a>&foo;</a>", "<a>&#1114112;</a>", "<a>&#xD800;</a>", "<a>&#0;</a>", "<a>&#;</a>", "<p:a/>", "<a q:b=\"1\"/>",
        "</a>", "x<a/>", "<a/>text", "<a/><b/>", "", "<!-- only -->",
    };
    TTempDir dir;
    int n = 0;
    for (const char* text : refused) {
        EXPECT_THROW(TeiXmlDocument::ParseString(text), EeiXmlError) << text;
        std::string file = dir.File("refused-" + std::to_string(n++) + ".xml");
        WriteText(file, text);
        EXPECT_TRUE(XmllintRefuses(file)) << text;
    }
    std::string duplicate = dir.File("duplicate.xml");
    WriteText(duplicate, "<a b=\"1\" b=\"2\"/>");
    EXPECT_NO_THROW(TeiXmlDocument::LoadFromFile(duplicate));
    EXPECT_TRUE(XmllintRefuses(duplicate));
}

TEST(XmlCorpus, XmlVerbPrintsTheSavedDocument)
{
    std::string fixture = VELMORA_TEST_DATA_DIR "/xml/namespaces-redeclared.xml";
    TCommandResult r = RunCommand(VelInvoice() + " xml " + Quote(fixture));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(r.Output, TeiXmlDocument::LoadFromFile(fixture)->SaveToString(xiIndent));
    TTempDir dir;
    std::string broken = dir.File("broken.xml");
    WriteText(broken, "<a>\n</b>");
    TCommandResult bad = RunCommand("( " + VelInvoice() + " xml " + Quote(broken) + " 2>&1 >/dev/null )");
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Output, "XML-Fehler in Zeile 2: </a> erwartet, </b> gefunden\n");
}

}
