// The parser's tokenizer against the HTML standard's own tokenizer tests (the .test files
// of the html-tree-construction corpus's tokenizer folder; xmlViolation.test is left out:
// it checks how a tokenizer for XML output coerces names and text, which this one does
// not do). Each test's input is tokenized once per initial state it names, with its last
// start tag, and the tokens are written as the files write theirs: the characters of
// adjacent runs joined, attributes as an object, a doctype with its name, identifiers and
// correctness; parse errors are not compared. A test whose tokens differ must be listed,
// with the rule of HTML §13.2.5 the tokenizer departs from and why, in
// parser/tokenizer-departures.md; a listed test that now passes must leave the list.

#include "HtmlViewer/Parser/HtmlTokenizer.h"

#include "CorpusFiles.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace HtmlViewer;

namespace ParserTokenizer {

using CorpusFiles::ListedDepartures;
using CorpusFiles::ReadFile;

void AppendUtf8(std::string& AOut, uint32_t ACode)
{
    // Lone surrogates of the doubly escaped tests are written as three bytes, as a
    // decoder that lets them through would.
    if (ACode < 0x80) {
        AOut += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACode >> 6));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACode >> 18));
        AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

// The second unescaping of a doubly escaped test: "\uHHHH" is that code point (a
// surrogate pair one character).
std::string Unescape(const std::string& AText)
{
    std::string out;
    const auto hexAt = [&](size_t AAt, uint32_t& ACode) {
        if (AAt + 6 > AText.size() || AText[AAt] != '\\' || AText[AAt + 1] != 'u')
            return false;
        ACode = 0;
        for (size_t k = AAt + 2; k < AAt + 6; ++k) {
            const char c = AText[k];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            ACode = ACode * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    };
    for (size_t i = 0; i < AText.size();) {
        uint32_t code = 0, low = 0;
        if (!hexAt(i, code)) {
            out += AText[i++];
            continue;
        }
        i += 6;
        if (code >= 0xD800 && code < 0xDC00 && hexAt(i, low) && low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        AppendUtf8(out, code);
    }
    return out;
}

nlohmann::json UnescapeAll(const nlohmann::json& AValue)
{
    if (AValue.is_string())
        return Unescape(AValue.get<std::string>());
    if (AValue.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : AValue)
            out.push_back(UnescapeAll(item));
        return out;
    }
    if (AValue.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : AValue.items())
            out[Unescape(key)] = UnescapeAll(item);
        return out;
    }
    return AValue;
}

THtmlTokenizerState StateNamed(const std::string& AName)
{
    if (AName == "PLAINTEXT state")
        return htsPlainText;
    if (AName == "RCDATA state")
        return htsRcData;
    if (AName == "RAWTEXT state")
        return htsRawText;
    if (AName == "Script data state")
        return htsScriptData;
    if (AName == "CDATA section state")
        return htsCdataSection;
    return htsData;
}

nlohmann::json Optional(const std::optional<std::string>& AValue)
{
    return AValue ? nlohmann::json(*AValue) : nlohmann::json(nullptr);
}

// The tokens of AInput from AState as the test files write them. The tokenizer runs as
// the tree builder runs it, without the builder: the state stays what the input leads
// to, and no CDATA section opens in the data state (no foreign element is open).
nlohmann::json Tokens(const std::string& AInput, THtmlTokenizerState AState, const std::string& ALastStartTag)
{
    THtmlTokenizer tokenizer(AInput);
    tokenizer.SwitchTo(AState, ALastStartTag);
    nlohmann::json tokens = nlohmann::json::array();
    const auto characters = [&](const std::string& AText) {
        if (AText.empty())
            return;
        if (!tokens.empty() && tokens.back()[0] == "Character")
            tokens.back()[1] = tokens.back()[1].get<std::string>() + AText;
        else
            tokens.push_back({ "Character", AText });
    };
    while (true) {
        const THtmlTokenizerState state = tokenizer.State();
        const THtmlToken token = tokenizer.Next();
        const std::string_view source = std::string_view(AInput).substr(token.Begin, token.End - token.Begin);
        switch (token.Kind) {
        case htkEndOfFile:
            return tokens;
        case htkCharacters:
            characters(THtmlTokenizer::TextOfRun(source, state));
            break;
        case htkCdataSection:
            characters(std::string(token.Data));
            break;
        case htkStartTag: {
            nlohmann::json attributes = nlohmann::json::object();
            for (const THtmlAttribute& attribute : tokenizer.ReadAttributes(token.Rest))
                attributes[attribute.Name] = attribute.Value;
            nlohmann::json tag = { "StartTag", std::string(token.Name), attributes };
            if (token.SelfClosing)
                tag.push_back(true);
            tokens.push_back(tag);
            break;
        }
        case htkEndTag:
            tokens.push_back({ "EndTag", std::string(token.Name) });
            break;
        case htkComment:
            tokens.push_back({ "Comment", THtmlTokenizer::CommentText(token.Data) });
            break;
        case htkDeclaration:
            if (THtmlTokenizer::IsDoctype(token.TagText)) {
                const THtmlDoctype doctype = THtmlTokenizer::ReadDoctype(token.TagText, source.ends_with('>'));
                tokens.push_back({ "DOCTYPE", Optional(doctype.Name), Optional(doctype.PublicId), Optional(doctype.SystemId),
                    !doctype.ForceQuirks });
            } else {
                tokens.push_back({ "Comment", THtmlTokenizer::CommentText(THtmlTokenizer::BogusCommentText(token.TagText)) });
            }
            break;
        }
    }
}

TEST(TokenizerCorpus, TokensAreTheStandardsOrListedDepartures)
{
    const std::filesystem::path folder = std::filesystem::path(VELMORA_HTML_TREE_CONSTRUCTION_DIR) / "tokenizer";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no tokenizer tests at " << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".test")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const std::filesystem::path listFile = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/parser/tokenizer-departures.md";
    const std::set<std::string> listed = ListedDepartures(listFile);
    int run = 0, same = 0;
    std::vector<std::string> unlisted, fixed, differing;
    for (const auto& file : files) {
        const nlohmann::json tests = nlohmann::json::parse(ReadFile(file));
        if (!tests.contains("tests"))
            continue;
        int index = 0;
        for (const nlohmann::json& test : tests["tests"]) {
            ++index;
            const bool doubleEscaped = test.value("doubleEscaped", false);
            const std::string input = doubleEscaped ? Unescape(test["input"].get<std::string>()) : test["input"].get<std::string>();
            const nlohmann::json expected = doubleEscaped ? UnescapeAll(test["output"]) : test["output"];
            const std::vector<std::string> states = test.contains("initialStates")
                ? test["initialStates"].get<std::vector<std::string>>()
                : std::vector<std::string> { "Data state" };
            const std::string lastStartTag = test.value("lastStartTag", std::string());
            for (const std::string& state : states) {
                ++run;
                const std::string name = file.filename().string() + "#" + std::to_string(index) + " " + state;
                const nlohmann::json actual = Tokens(input, StateNamed(state), lastStartTag);
                const bool equal = actual == expected;
                same += equal ? 1 : 0;
                if (!equal)
                    differing.push_back(name);
                if (!equal && !listed.count(name))
                    unlisted.push_back(name + " (" + test.value("description", std::string()) + ")\n#input\n" + input
                        + "\n#expected\n" + expected.dump() + "\n#actual\n" + actual.dump());
                if (equal && listed.count(name))
                    fixed.push_back(name);
            }
        }
    }
    std::printf("tokenizer: %d of %d test runs give the standard's tokens (%.1f %%)\n", same, run, run ? 100.0 * same / run : 0.0);
    if (const char* out = std::getenv("VELMORA_TOKENIZER_DIFFERING")) {
        std::ofstream list(out);
        for (const std::string& name : differing)
            list << name << "\n";
    }
    EXPECT_GT(run, 5000);
    for (const std::string& failure : unlisted)
        ADD_FAILURE() << "not a listed departure: " << failure;
    for (const std::string& name : fixed)
        ADD_FAILURE() << name << " gives the standard's tokens now: take it off " << listFile;
}

// The tree builder reads what the tokenizer reads: each case's markup, parsed in full
// fidelity, gives the node the tokenizer's rule makes.
const THtmlNode* FirstNode(const THtmlNode& AParent, THtmlNodeKind AKind, std::string_view ATag = {})
{
    for (int i = 0; i < AParent.Children.Count(); ++i) {
        const THtmlNode& child = *AParent.Children[i];
        if (child.Kind == AKind && (ATag.empty() || child.TagName == ATag))
            return &child;
        if (const THtmlNode* found = FirstNode(child, AKind, ATag))
            return found;
    }
    return nullptr;
}

TEST(TokenizerCorpus, TreeBuilderReadsTheTokenizersTokens)
{
    struct TCase {
        const char* Name;
        const char* Html;
        THtmlNodeKind Kind; // the node looked at: the first of this kind (and tag)
        const char* Tag;
        const char* ParentTag; // its parent's tag, or null
        const char* Text; // the text it holds, or null
    };
    const TCase cases[] = {
        // HTML §13.2.5.38: the "/" of an unquoted value is the value's, so the circle
        // stays open and holds the rect.
        { "slash in an unquoted value", "<svg><circle r=5/><rect/></svg>", hnElement, "rect", "circle", nullptr },
        { "slash after a quoted value", "<svg><circle r=\"5\"/><rect/></svg>", hnElement, "rect", "svg", nullptr },
        // HTML §13.2.5.56: a bogus doctype forces quirks, where a table does not close a p.
        { "bogus doctype makes quirks", "<!DOCTYPE html bogus><p><table></table>", hnElement, "table", "p", nullptr },
        { "doctype without quirks", "<!DOCTYPE html><p><table></table>", hnElement, "table", "body", nullptr },
        // HTML §13.2.3.5: line breaks are normalised in comments and raw text too.
        { "CR LF in a comment", "<!--a\r\nb-->", hnComment, "", nullptr, "a\nb" },
        { "CR LF in a script", "<script>a\r\nb\rc</script>", hnRawText, "", nullptr, "a\nb\nc" },
        // HTML §13.2.5.50 to §13.2.5.52: the dashes of an end the text cut off.
        { "comment cut off after its dashes", "<!-- x --", hnComment, "", nullptr, " x " },
        { "comment cut off after a bang", "<!--x--!", hnComment, "", nullptr, "x" },
        // HTML §13.2.5.5: the PLAINTEXT state decodes no references.
        { "reference in plaintext", "<plaintext>&amp;</plaintext>", hnText, "", "plaintext", "&amp;</plaintext>" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(test.Html, hpmFullFidelity);
        const THtmlNode* node = FirstNode(*tree, test.Kind, test.Tag);
        ASSERT_NE(node, nullptr);
        if (test.ParentTag != nullptr) {
            EXPECT_EQ(node->Parent->TagName, test.ParentTag);
        }
        if (test.Text != nullptr) {
            EXPECT_EQ(node->Text, test.Text);
            // The source writes back as it came (where the markup closes what it opens:
            // the writer adds the end tags of elements left open).
            if (test.ParentTag == nullptr) {
                EXPECT_EQ(NodeToHtml(tree.get()), test.Html);
            }
        }
    }
}

TEST(TokenizerCorpus, AttributeNameMayBeginWithEquals)
{
    // HTML §13.2.5.32: an "=" where a name begins is the name's first character; the
    // attributes after it are read too.
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree("<p =x title=t>a</p>", hpmFullFidelity);
    const THtmlNode* p = FirstNode(*tree, hnElement, "p");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Attributes.Has("=x"));
    EXPECT_EQ(p->Attr("title"), "t");
}

}
