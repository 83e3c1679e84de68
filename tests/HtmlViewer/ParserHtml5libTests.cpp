// Tree construction against its peers. The parser's element tree against html5lib's
// (python3-html5lib, the HTML standard's tree construction), over every HTML file of the
// project's own test fixtures: the corpora, the layout and design fixtures, the scenes
// and the editor's goldens. And formatting elements around tables in prepared mail
// against headless Chromium: the mail is prepared as the viewer prepares it and its
// cascade resolved; the browser's getComputedStyle of the same marked elements of the
// original mail is the reference for their font face, size and colour.

#include "ChromiumProbe.h"
#include "TextTestSupport.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleDump.h"
#include "HtmlViewer/Style/StyleResolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace HtmlViewer;

// Named, for the unity build: these files are compiled together.
namespace ParserPeerTrees {

std::string ReadAll(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Collapsed(std::string_view AText)
{
    std::string out;
    bool space = false;
    for (const char c : AText) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The tree as the peer script writes html5lib's: a head and a body section, one line per
// element (tag, attributes sorted by name, values trimmed) and per run of text that is not
// blank, indented by depth. The parser makes no implied html, head or body: elements that
// belong in a head and come before anything of the body count as the head's.
class TTreeLines {
public:
    // A light tree has no head, script and style; its head section stays empty.
    TTreeLines(const THtmlNode* ARoot, bool ALight)
        : FLight(ALight)
    {
        Top(ARoot);
    }

    std::string Text() const
    {
        std::string out = "head:\n";
        for (const std::string& line : FHead)
            out += line + "\n";
        out += "body:\n";
        for (const std::string& line : FBody)
            out += line + "\n";
        return out;
    }

private:
    bool FLight;
    std::vector<std::string> FHead;
    std::vector<std::string> FBody;
    bool FBodyStarted = false;
    std::string FPending;

    // Light parses leave text as written: its references are decoded here.
    std::string TextOf(const THtmlNode* ANode) const
    {
        return FLight && ANode->Kind == hnText ? DecodeHtmlText(ANode->Text) : ANode->Text;
    }

    static bool IsHeadElement(const THtmlNode* ANode)
    {
        for (const char* tag : { "title", "style", "script", "meta", "link", "base", "noscript", "noframes",
                 "template", "basefont", "bgsound" })
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

    void Top(const THtmlNode* AParent)
    {
        // Text of the body outside any element, adjacent runs as one.
        std::string pending;
        const auto flush = [&] {
            const std::string text = Collapsed(pending);
            if (!text.empty())
                FBody.push_back("  \"" + text + "\"");
            pending.clear();
        };
        for (int i = 0; i < AParent->Children.Count(); ++i) {
            const THtmlNode* child = AParent->Children[i];
            if (child->Kind == hnElement)
                flush();
            if (child->Kind == hnElement && child->IsTag("html")) {
                Top(child);
            } else if (child->Kind == hnElement && child->IsTag("head")) {
                if (!FLight)
                    Children(child, 1, FHead);
            } else if (child->Kind == hnElement && child->IsTag("body")) {
                FBodyStarted = true;
                Children(child, 1, FBody);
            } else if (child->Kind == hnElement && IsHeadElement(child) && !FBodyStarted) {
                if (!FLight)
                    Element(child, 1, FHead);
            } else if (child->Kind == hnElement) {
                FBodyStarted = true;
                Element(child, 1, FBody);
            } else if ((child->Kind == hnText || child->Kind == hnRawText) && !Collapsed(TextOf(child)).empty()) {
                FBodyStarted = true;
                pending += TextOf(child);
            } else if (child->Kind == hnText) {
                pending += TextOf(child);
            }
        }
        flush();
    }

    void Element(const THtmlNode* ANode, int ADepth, std::vector<std::string>& AOut)
    {
        // The peer script writes names lower-cased (SVG's viewBox, foreignObject): so
        // does this side.
        const auto lower = [](std::string AName) {
            for (char& c : AName)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            return AName;
        };
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const THtmlAttribute& attribute : ANode->Attributes)
            attributes.emplace_back(lower(attribute.Name), attribute.Value);
        std::sort(attributes.begin(), attributes.end());
        std::string line(static_cast<size_t>(ADepth) * 2, ' ');
        line += lower(ANode->TagName);
        for (const auto& [name, value] : attributes)
            line += " " + name + "=\"" + value + "\"";
        AOut.push_back(line);
        Children(ANode, ADepth + 1, AOut);
    }

    void Children(const THtmlNode* ANode, int ADepth, std::vector<std::string>& AOut)
    {
        std::string pending;
        const auto flush = [&] {
            const std::string text = Collapsed(pending);
            if (!text.empty())
                AOut.push_back(std::string(static_cast<size_t>(ADepth) * 2, ' ') + "\"" + text + "\"");
            pending.clear();
        };
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnText || child->Kind == hnRawText) {
                pending += TextOf(child);
            } else if (child->Kind == hnElement) {
                flush();
                Element(child, ADepth, AOut);
            }
        }
        flush();
    }
};

std::vector<std::filesystem::path> FixtureFiles()
{
    const std::filesystem::path source(VELMORA_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const char* folder : { "tests/HtmlViewer", "tests/velRichEditor", "tests/UI", "fuzz/corpus" }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".html" || extension == ".htm"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Files ("path mode") whose tree differs from html5lib's by a rule of the standard the
// parser does not follow, with that rule.
const std::map<std::string, std::string>& KnownDifferences()
{
    static const std::map<std::string, std::string> known = {
        // An attribute value whose quote is never closed runs to the end of the file, and
        // the end of the file inside a tag drops the tag (HTML §13.2.5.36, "EOF in tag"):
        // html5lib loses the rest of the file; the parser keeps it as text.
        { "tests/HtmlViewer/corpus/broken-markup.html full", "HTML §13.2.5.36: end of file in a tag" },
        { "tests/HtmlViewer/corpus/broken-markup.html light", "HTML §13.2.5.36: end of file in a tag" },
        // Light parses drop, outside block containers, text the engine counts as blank:
        // here a lone U+0001, a text character by HTML §13.2.5.1 (it is no white space).
        { "fuzz/corpus/NestedTableCut/three-levels.html light", "HTML §13.2.5.1: U+0001 is text" },
        // Light parses drop a text run that is nothing but leaked style rules, which
        // HTML §13.2.6.4.7 keeps as text.
        { "tests/HtmlViewer/corpus/light-mode-pitfalls.html light", "HTML §13.2.6.4.7: leaked style rules are text" },
    };
    return known;
}

}

namespace ParserPeerTrees {

// Parses every file in both modes, has the peer script compare each tree with html5lib's
// and fails for every difference not among the known ones (and for every known one that
// is gone). The files' names are reported from below ARoot.
void ExpectHtml5libTrees(const std::vector<std::filesystem::path>& AFiles, const std::string& ARoot)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-parser-trees-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream listing(folder / "list.txt", std::ios::binary);
    for (size_t i = 0; i < AFiles.size(); ++i) {
        const std::string html = ReadAll(AFiles[i]);
        for (const THtmlParseMode mode : { hpmFullFidelity, hpmLight }) {
            const auto tree = ParseHtmlTree(html, mode);
            const auto ours = folder / (std::to_string(i) + (mode == hpmLight ? ".light" : ".full"));
            std::ofstream(ours, std::ios::binary) << TTreeLines(tree.get(), mode == hpmLight).Text();
            listing << AFiles[i].string() << '\t' << ours.string() << '\t' << (mode == hpmLight ? "light" : "full") << '\n';
        }
    }
    listing.close();
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/parser/html5lib_tree.py";
    int status = 0;
    const std::string output = HtmlViewerTests::RunCommand("/usr/bin/python3 '" + script + "' '" + (folder / "list.txt").string() + "' 2>&1", status);
    if (std::getenv("VELMORA_KEEP_PARSER_TREES") == nullptr)
        std::filesystem::remove_all(folder);
    std::istringstream lines(output);
    std::string line;
    size_t answered = 0;
    while (std::getline(lines, line)) {
        const bool same = line.rfind("same ", 0) == 0;
        if (!same && line.rfind("diff ", 0) != 0) {
            ADD_FAILURE() << line;
            continue;
        }
        ++answered;
        std::string file = line.substr(5, line.find(' ', 5) - 5);
        if (file.rfind(ARoot, 0) == 0)
            file = file.substr(ARoot.size());
        const size_t modeAt = line.find(' ', 5) + 1;
        const std::string mode = line.substr(modeAt, line.find(' ', modeAt) - modeAt);
        const bool known = KnownDifferences().contains(file + " " + mode);
        if (!same && !known)
            ADD_FAILURE() << line;
        else if (same && known)
            ADD_FAILURE() << file << " " << mode << " now builds html5lib's tree: take it off the known differences";
    }
    EXPECT_EQ(answered, 2 * AFiles.size()) << output;
}

// A small deterministic generator, so that a failure names a reproducible case.
uint32_t NextSoupRandom(uint32_t& AState)
{
    AState = AState * 1664525u + 1013904223u;
    return AState >> 8;
}

// Tag soup of mail markup: blocks, lists, formatting elements misnested and stray end
// tags of every kind, and tables whose cells hold soup again (no table part stands
// outside its table, see the known differences).
std::string TagSoup(uint32_t& AState, int ACount, int ADepth)
{
    static const char* const Pieces[] = { "<div>", "</div>", "<p>", "</p>", "<font color=red>", "</font>", "<b>", "</b>",
        "<i>", "</i>", "<a href=x>", "</a>", "<span>", "</span>", "<center>", "</center>", "<br>", "</br>", "<ul>",
        "<li>", "</ul>", "</li>", "text ", " ", "<blockquote>", "</blockquote>", "<h1>", "</h1>", "<h2>", "<img src=y>",
        "<hr>", "<strong>", "</strong>", "<u>", "</u>", "<small>", "</small>", "<form>", "</form>", "<title>x</title>",
        "<html lang=de>", "<body bgcolor=red>", "<head>", "<tt>", "</tt>", "<label>", "</label>", "<dl><dt>", "<dd>",
        "</dl>", "&amp; ", "<iframe><b>raw</b></iframe>" };
    std::string html;
    for (int i = 0; i < ACount; ++i) {
        if (ADepth < 2 && NextSoupRandom(AState) % 8 == 0) {
            html += "<table><tr>";
            for (uint32_t cells = 1 + NextSoupRandom(AState) % 3; cells-- > 0;)
                html += "<td>" + TagSoup(AState, 1 + static_cast<int>(NextSoupRandom(AState) % 6), ADepth + 1);
            html += "</tr></table>";
        } else {
            html += Pieces[NextSoupRandom(AState) % std::size(Pieces)];
        }
    }
    return html;
}

}

TEST(ParserHtml5lib, FixtureTreesAreHtml5libs)
{
    using namespace ParserPeerTrees;
    const std::vector<std::filesystem::path> files = FixtureFiles();
    ASSERT_GT(files.size(), 50U);
    ExpectHtml5libTrees(files, std::string(VELMORA_SOURCE_DIR) + "/");
}

// Generated tag soup, with and without a doctype, parses to html5lib's trees.
TEST(ParserHtml5lib, TagSoupTreesAreHtml5libs)
{
    using namespace ParserPeerTrees;
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-tag-soup-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    uint32_t state = 257;
    for (int i = 0; i < 200; ++i) {
        files.push_back(folder / ("soup" + std::to_string(i) + ".html"));
        std::ofstream(files.back(), std::ios::binary)
            << (i % 2 ? "<!DOCTYPE html>" : "") << TagSoup(state, 5 + i % 25, 0);
    }
    ExpectHtml5libTrees(files, folder.string() + "/");
    if (std::getenv("VELMORA_KEEP_PARSER_TREES") == nullptr)
        std::filesystem::remove_all(folder);
}

// Named, for the unity build: these files are compiled together.
namespace MailFormattingChromium {

constexpr int PageWidth = 640;

const char* const FontProbe = R"(<script>
var out = [];
document.querySelectorAll('span[id]').forEach(function (e) {
  var s = getComputedStyle(e);
  out.push([e.id, s.fontFamily, s.fontSize, s.color].join('|'));
});
var pre = document.createElement('pre');
pre.id = 'velmora-out';
pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>)";

struct TFont {
    std::string Family;
    double Size = 0;
    std::string Color;
};

// A family list without quotes and white space, in lower case.
std::string FamilyKey(std::string_view AFamily)
{
    std::string key;
    for (const char c : AFamily)
        if (c != ' ' && c != '"' && c != '\'')
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return key;
}

std::map<std::string, TFont> ChromiumFonts(const std::string& AHtml)
{
    std::map<std::string, TFont> fonts;
    std::istringstream lines(HtmlViewerTests::RunChromiumProbe(AHtml, FontProbe, PageWidth, "mail-fonts"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        if (fields.size() == 4)
            fonts[fields[0]] = { FamilyKey(fields[1]), std::atof(fields[2].c_str()), fields[3] };
    }
    return fonts;
}

// The fonts of the marked spans of the mail as the viewer prepares and styles it.
std::map<std::string, TFont> OurFonts(const std::string& AHtml)
{
    const std::string prepared
        = PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(PageWidth)).PreparedHtml;
    auto document = THtmlDomDocument::Parse(prepared);
    auto sheet = BuildDocumentStylesheet(prepared, static_cast<float>(PageWidth));
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    std::map<std::string, TFont> fonts;
    WalkPreOrder(document->Root(), [&](THtmlNode* node) {
        if (node->IsTag("span") && node->Attributes.Has("id")) {
            THtmlResolvedStyle style;
            map.TryGetStyle(node, style, style);
            fonts[node->Attributes.Value("id")] = { FamilyKey(ComputedCssValue(style, "font-family")),
                std::atof(ComputedCssValue(style, "font-size").c_str()), ComputedCssValue(style, "color") };
        }
        return true;
    });
    return fonts;
}

std::string ReadMailFault(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/layout/mail-faults/" + AName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

// The body's text attribute is the colour of the text that sets none of its own.
TEST(MailFormattingChromium, TheBodysTextAttributeColoursItsText)
{
    using namespace MailFormattingChromium;
    const std::string html = ReadMailFault("body-text.html");
    ASSERT_FALSE(html.empty());
    const std::map<std::string, TFont> ours = OurFonts(html);
    ASSERT_TRUE(ours.contains("hello"));
    EXPECT_EQ(ours.at("hello").Color, "rgb(255, 0, 0)");
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::map<std::string, TFont> theirs = ChromiumFonts(html);
    if (theirs.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    ASSERT_TRUE(theirs.contains("hello"));
    EXPECT_EQ(ours.at("hello").Color, theirs.at("hello").Color);
}

// Text after a table inside a font element of a cell keeps the font's face, size and
// colour: the table inside the font's table once took them from all that followed it.
TEST(MailFormattingChromium, TextAfterANestedTableKeepsItsFont)
{
    using namespace MailFormattingChromium;
    const std::string html = ReadMailFault("font-after-table.html");
    ASSERT_FALSE(html.empty());
    const std::map<std::string, TFont> ours = OurFonts(html);
    for (const char* id : { "before", "after", "same", "next" }) {
        ASSERT_TRUE(ours.contains(id)) << id;
        // Without the browser: the text after the table has the font of the text before it.
        EXPECT_EQ(ours.at(id).Family, ours.at("before").Family) << id;
        EXPECT_EQ(ours.at(id).Size, ours.at("before").Size) << id;
        EXPECT_EQ(ours.at(id).Color, ours.at("before").Color) << id;
    }
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::map<std::string, TFont> theirs = ChromiumFonts(html);
    if (theirs.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    for (const auto& [id, font] : ours) {
        ASSERT_TRUE(theirs.contains(id)) << id;
        EXPECT_EQ(font.Family, theirs.at(id).Family) << id;
        EXPECT_NEAR(font.Size, theirs.at(id).Size, 0.05) << id;
        EXPECT_EQ(font.Color, theirs.at(id).Color) << id;
    }
}
