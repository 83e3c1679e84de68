// The parser against the HTML standard's own tree-construction tests (the .dat files of
// the html-tree-construction corpus, scripting off; the scripted folder is left out).
// Every test's #data is parsed in full fidelity, as a document or, with
// #document-fragment, as a fragment in its context element, and the tree is written as the
// files write theirs. A test whose tree differs must be listed, with the rule of HTML §13.2
// the parser departs from and why, in parser/tree-construction-departures.md; a listed
// test that now passes must leave the list, so the list stays the parser's exact account.

#include "CorpusFiles.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Parser/HtmlTokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace HtmlViewer;

namespace ParserTreeConstruction {

using CorpusFiles::ListedDepartures;
using CorpusFiles::ReadDatFile;
using CorpusFiles::ReadFile;
using CorpusFiles::TTreeTest;

std::string LowerAscii(std::string_view AText)
{
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A declaration node's line: a doctype with its name and identifiers as the tokenizer
// reads them, any other markup declaration or processing instruction as the comment it
// is read as.
std::string DeclarationLine(const THtmlNode& ANode)
{
    const std::string& text = ANode.Text;
    if (!THtmlTokenizer::IsDoctype(text))
        return "<!-- " + std::string(THtmlTokenizer::BogusCommentText(text)) + " -->";
    const bool closed = ANode.SourceText().ends_with('>');
    const THtmlDoctype doctype = THtmlTokenizer::ReadDoctype(text, closed);
    std::string line = "<!DOCTYPE " + doctype.Name.value_or(std::string());
    if (doctype.PublicId || doctype.SystemId)
        line += " \"" + doctype.PublicId.value_or(std::string()) + "\" \"" + doctype.SystemId.value_or(std::string()) + "\"";
    return line + ">";
}

// A foreign element's attribute as the files write it: the xlink, xml and xmlns names
// with their namespace before the local name.
std::string ForeignAttributeName(const std::string& AName)
{
    for (const char* name : { "xlink:actuate", "xlink:arcrole", "xlink:href", "xlink:role", "xlink:show",
             "xlink:title", "xlink:type", "xml:lang", "xml:space", "xmlns:xlink" })
        if (AName == name)
            return AName.substr(0, AName.find(':')) + " " + AName.substr(AName.find(':') + 1);
    return AName == "xmlns" ? "xmlns xmlns" : AName;
}

// The tree as the test files write it: one "| " line per node, two spaces per ancestor,
// attributes sorted under their element, adjacent text runs as one (the standard's
// insertion appends a character to the text node before it). An HTML template's children
// are its contents.
void WriteChildren(const THtmlNode& AParent, int ADepth, std::vector<std::string>& ALines)
{
    const std::string indent = "| " + std::string(static_cast<size_t>(ADepth) * 2, ' ');
    bool lastText = false;
    for (int i = 0; i < AParent.Children.Count(); ++i) {
        const THtmlNode& child = *AParent.Children[i];
        const bool text = child.Kind == hnText || child.Kind == hnRawText;
        if (text) {
            if (child.Text.empty())
                continue;
            if (lastText) {
                ALines.back().pop_back();
                ALines.back() += child.Text + "\"";
            } else {
                ALines.push_back(indent + "\"" + child.Text + "\"");
            }
            lastText = true;
            continue;
        }
        lastText = false;
        switch (child.Kind) {
        case hnElement: {
            const std::string prefix = child.Namespace == hnsSvg ? "svg " : child.Namespace == hnsMathMl ? "math " : "";
            ALines.push_back(indent + "<" + prefix + child.TagName + ">");
            std::vector<std::pair<std::string, std::string>> attributes;
            for (const THtmlAttribute& attribute : child.Attributes)
                attributes.emplace_back(child.Namespace == hnsHtml ? attribute.Name : ForeignAttributeName(attribute.Name),
                    attribute.Value);
            std::sort(attributes.begin(), attributes.end());
            const std::string attributeIndent = indent + "  ";
            for (const auto& [name, value] : attributes)
                ALines.push_back(attributeIndent + name + "=\"" + value + "\"");
            if (child.TagName == "template" && child.Namespace == hnsHtml) {
                ALines.push_back(attributeIndent + "content");
                WriteChildren(child, ADepth + 2, ALines);
            } else {
                WriteChildren(child, ADepth + 1, ALines);
            }
            break;
        }
        case hnComment:
            ALines.push_back(indent + "<!-- " + child.Text + " -->");
            break;
        case hnDoctype:
            ALines.push_back(indent + DeclarationLine(child));
            break;
        default:
            break;
        }
    }
}

std::string TreeText(const THtmlNode& ARoot)
{
    std::vector<std::string> lines;
    WriteChildren(ARoot, 0, lines);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

std::filesystem::path CorpusDir()
{
    return VELMORA_HTML_TREE_CONSTRUCTION_DIR;
}

// The corpus's .dat files in name order; none where the corpus is missing.
std::vector<std::filesystem::path> TreeConstructionFiles()
{
    const std::filesystem::path folder = CorpusDir() / "tree-construction";
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".dat")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(TreeConstructionCorpus, TreesAreTheStandardsOrListedDepartures)
{
    const std::vector<std::filesystem::path> files = TreeConstructionFiles();
    if (files.empty())
        GTEST_SKIP() << "no tree-construction tests at " << CorpusDir();

    const std::filesystem::path listFile = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/parser/tree-construction-departures.md";
    const std::set<std::string> listed = ListedDepartures(listFile);
    int run = 0, same = 0;
    std::vector<std::string> unlisted, fixed, differing;
    for (const auto& file : files) {
        for (const TTreeTest& test : ReadDatFile(file)) {
            if (test.ScriptOn)
                continue;
            ++run;
            std::unique_ptr<THtmlNode> tree = test.Fragment.empty()
                ? ParseHtmlTree(test.Data, hpmFullFidelity)
                : ParseHtmlFragment(test.Data, test.Fragment, hpmFullFidelity);
            const std::string actual = TreeText(*tree);
            const bool equal = actual == test.Expected;
            same += equal ? 1 : 0;
            if (!equal)
                differing.push_back(test.Name);
            if (!equal && !listed.count(test.Name))
                unlisted.push_back(test.Name + "\n#data\n" + test.Data + "\n#expected\n" + test.Expected + "\n#actual\n" + actual);
            if (equal && listed.count(test.Name))
                fixed.push_back(test.Name);
        }
    }
    std::printf("tree construction: %d of %d tests give the standard's tree (%.1f %%)\n", same, run,
        run ? 100.0 * same / run : 0.0);
    if (const char* out = std::getenv("VELMORA_TREE_CONSTRUCTION_DIFFERING")) {
        std::ofstream list(out);
        for (const std::string& name : differing)
            list << name << "\n";
    }
    EXPECT_GT(run, 1000);
    for (const std::string& failure : unlisted)
        ADD_FAILURE() << "not a listed departure: " << failure;
    for (const std::string& name : fixed)
        ADD_FAILURE() << name << " gives the standard's tree now: take it off " << listFile;
}

}

namespace ParserTreeConstruction {

// The elements the mail clean-up removes with what they hold (active content and
// frames): left out of both trees that the mail road is compared on. A noscript's content
// is markup with scripting off, in the standard's tree and in the view alike.
bool IsCleanedAway(const THtmlNode& ANode)
{
    if (ANode.Namespace != hnsHtml)
        return false;
    for (const char* name : { "script", "iframe", "object", "embed", "applet", "frame", "frameset",
             "noframes", "base" })
        if (ANode.TagName == name)
            return true;
    return false;
}

// A tree as the mail road is compared on it: elements with their attributes (those of
// event handlers left out, which the clean-up removes) and their text, runs of white
// space as one space and white space alone left out (the clean-up collapses white space
// outside pre), comments, doctypes and what IsCleanedAway names left out.
void WriteRoadShape(const THtmlNode& AParent, int ADepth, std::vector<std::string>& ALines)
{
    const std::string indent(static_cast<size_t>(ADepth) * 2, ' ');
    bool lastText = false;
    for (int i = 0; i < AParent.Children.Count(); ++i) {
        const THtmlNode& child = *AParent.Children[i];
        if (child.Kind == hnText || child.Kind == hnRawText) {
            std::string text;
            for (char c : child.Text) {
                const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
                if (!space)
                    text += c;
                else if (text.empty() || text.back() != ' ')
                    text += ' ';
            }
            if (text.empty() || text == " ")
                continue;
            if (lastText) {
                ALines.back() += text;
            } else {
                ALines.push_back(indent + "\"" + text);
            }
            lastText = true;
            continue;
        }
        if (child.Kind != hnElement || IsCleanedAway(child))
            continue;
        lastText = false;
        ALines.push_back(indent + "<" + (child.Namespace == hnsSvg ? "svg " : child.Namespace == hnsMathMl ? "math " : "")
            + child.TagName + ">");
        std::vector<std::string> attributes;
        for (const THtmlAttribute& attribute : child.Attributes)
            if (!LowerAscii(attribute.Name).starts_with("on"))
                attributes.push_back(indent + "  " + attribute.Name + "=" + attribute.Value);
        std::sort(attributes.begin(), attributes.end());
        ALines.insert(ALines.end(), attributes.begin(), attributes.end());
        WriteRoadShape(child, ADepth + 1, ALines);
    }
}

std::string RoadShape(const THtmlNode& ARoot)
{
    std::vector<std::string> lines;
    WriteRoadShape(ARoot, 0, lines);
    std::string out;
    for (const std::string& line : lines) {
        // Spaces at the ends of a text are the clean-up's to collapse.
        std::string trimmed = line;
        while (trimmed.ends_with(' '))
            trimmed.pop_back();
        out += trimmed + "\n";
    }
    return out;
}

// A tree's text with the tables, rows and cells around it: its characters but white
// space (which the clean-up collapses) in document order, in runs of those that share
// their tables, rows and cells, each named by its kind and the place of its first
// character (so that a table, row or cell without text may come or go). Elements no
// reader sees and those IsCleanedAway names are left out; so are the tags of form
// controls, whose text the clean-up keeps.
struct TTextAncestry {
    bool Blocks = false; // the blocks around the text too
    std::vector<std::pair<std::string, const THtmlNode*>> Chain;
    std::map<const THtmlNode*, size_t> FirstCharacter;
    size_t Characters = 0;
    std::string LastKey;
    std::string Out;
};

void WalkTextAncestry(const THtmlNode& ANode, TTextAncestry& AWalk)
{
    for (int i = 0; i < ANode.Children.Count(); ++i) {
        const THtmlNode& child = *ANode.Children[i];
        if (child.Kind == hnText) {
            for (char c : child.Text) {
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
                    continue;
                std::string key;
                for (const auto& [kind, element] : AWalk.Chain) {
                    AWalk.FirstCharacter.emplace(element, AWalk.Characters);
                    key += " " + kind + "@" + std::to_string(AWalk.FirstCharacter[element]);
                }
                if (AWalk.Characters == 0 || key != AWalk.LastKey) {
                    AWalk.Out += "\n" + key + ": ";
                    AWalk.LastKey = key;
                }
                AWalk.Out += c;
                ++AWalk.Characters;
            }
            continue;
        }
        if (child.Kind != hnElement || IsCleanedAway(child))
            continue;
        bool hidden = child.Namespace != hnsHtml;
        for (const char* name : { "style", "template", "title", "noembed", "head" })
            hidden = hidden || child.TagName == name;
        if (hidden)
            continue;
        const char* kind = child.TagName == "table" ? "table"
            : child.TagName == "tr"                 ? "row"
            : child.TagName == "td" || child.TagName == "th" ? "cell"
                                                    : nullptr;
        if (kind == nullptr && AWalk.Blocks)
            for (const char* name : { "address", "article", "aside", "blockquote", "caption", "center", "dd", "details",
                     "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2",
                     "h3", "h4", "h5", "h6", "header", "hgroup", "li", "listing", "main", "menu", "nav", "ol", "p", "pre",
                     "section", "summary", "ul", "xmp" })
                if (child.TagName == name)
                    kind = name;
        if (kind != nullptr)
            AWalk.Chain.emplace_back(kind, &child);
        WalkTextAncestry(child, AWalk);
        if (kind != nullptr)
            AWalk.Chain.pop_back();
    }
}

std::string TextAncestry(const THtmlNode& ARoot, bool ABlocks = false)
{
    TTextAncestry walk;
    walk.Blocks = ABlocks;
    WalkTextAncestry(ARoot, walk);
    return walk.Out + "\n";
}

// The documents of the standard's tree-construction tests through the mail road: the mail
// repair, then the parser. A test passes where the parser gives the standard's tree of the
// document as written and the repaired document's tree holds the same text in the same
// tables, rows and cells (TextAncestry; what the clean-ups remove left out on both
// sides). A test that does not pass must be listed, with the reason, in
// parser/tree-construction-mail-road-departures.md. How many keep the blocks around their
// text too (TextAncestry with blocks), and how many the whole element tree (RoadShape: the
// repair closes formatting around tables and lists, the clean-ups drop comments and the
// tags of form controls), is printed beside.
TEST(TreeConstructionCorpus, MailRoadKeepsTheStandardsTablesAndWords)
{
    const std::vector<std::filesystem::path> files = TreeConstructionFiles();
    if (files.empty())
        GTEST_SKIP() << "no tree-construction tests at " << CorpusDir();
    const std::filesystem::path listFile
        = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/parser/tree-construction-mail-road-departures.md";
    const std::set<std::string> listed = ListedDepartures(listFile);
    int run = 0, same = 0, wholeTrees = 0, sameBlocks = 0;
    std::vector<std::string> unlisted, fixed;
    for (const auto& file : files) {
        for (const TTreeTest& test : ReadDatFile(file)) {
            if (test.ScriptOn || !test.Fragment.empty())
                continue;
            ++run;
            const std::unique_ptr<THtmlNode> written = ParseHtmlTree(test.Data, hpmFullFidelity);
            const std::string repaired = RepairHtmlMarkup(test.Data, false);
            const std::unique_ptr<THtmlNode> road = ParseHtmlTree(repaired, hpmFullFidelity);
            const bool standard = TreeText(*written) == test.Expected;
            const std::string expected = TextAncestry(*written);
            const std::string actual = TextAncestry(*road);
            const bool equal = standard && actual == expected;
            same += equal ? 1 : 0;
            wholeTrees += standard && RoadShape(*road) == RoadShape(*written) ? 1 : 0;
            sameBlocks += equal && TextAncestry(*road, true) == TextAncestry(*written, true) ? 1 : 0;
            if (!equal && !listed.count(test.Name))
                unlisted.push_back(test.Name + "\n#data\n" + test.Data + "\n#repaired\n" + repaired + "\n#expected\n"
                    + expected + "#actual\n" + actual);
            if (equal && listed.count(test.Name))
                fixed.push_back(test.Name);
        }
    }
    std::printf("tree construction through the mail road: %d of %d documents keep the standard's tables and "
                "words (%.1f %%), %d their blocks too, %d its whole element tree\n",
        same, run, run ? 100.0 * same / run : 0.0, sameBlocks, wholeTrees);
    EXPECT_GT(run, 1000);
    for (const std::string& failure : unlisted)
        ADD_FAILURE() << "not a listed departure: " << failure;
    for (const std::string& name : fixed)
        ADD_FAILURE() << name << " keeps the standard's tables and words now: take it off " << listFile;
}

}
