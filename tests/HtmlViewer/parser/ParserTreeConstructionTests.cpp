// The parser against the HTML standard's own tree-construction tests (the .dat files of
// the html-tree-construction corpus, scripting off; the scripted folder is left out).
// Every test's #data is parsed in full fidelity, as a document or, with
// #document-fragment, as a fragment in its context element, and the tree is written as the
// files write theirs. A test whose tree differs must be listed, with the rule of HTML §13.2
// the parser departs from and why, in parser/tree-construction-departures.md; a listed
// test that now passes must leave the list, so the list stays the parser's exact account.

#include "CorpusFiles.h"
#include "HtmlViewer/Parser/HtmlParser.h"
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

TEST(TreeConstructionCorpus, TreesAreTheStandardsOrListedDepartures)
{
    const std::filesystem::path folder = CorpusDir() / "tree-construction";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no tree-construction tests at " << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".dat")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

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
