#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"

using namespace HtmlViewer;
using HtmlViewerTests::NextRandom;
using HtmlViewerTests::RunCommand;

namespace {

const char* const Structural[] = { "<b>", "</b>", "<i>", "</i>", "<p>", "</p>", "<div>", "</div>", "<table>",
    "</table>", "<tbody>", "</tbody>", "<tr>", "</tr>", "<td>", "</td>", "<a href=x>", "</a>", "<ul>", "<li>", "</ul>",
    "text", " ", "<br>", "<img src=y>", "a < b", "<span>", "</span>", "<center>", "</td></tr>", "<font color=red>",
    "</font>", "<P/>", "</BR>", "<H1>", "</h1>", "<dl><dd>", "</dl>", "x &amp; y", "<section>", "</SECTION x>" };

const char* const HostileStarts[] = { "<script>alert(1)</script>", "<script>", "<img src=x onerror=alert(1)>",
    "<a href='javascript:alert(1)'>", "<a href=' java\tscript:x'>", "<iframe src=x>", "<object data=x>",
    "<embed src=x>", "<base href=x>", "<body onload=x>", "<svg onload=x>", "<a href=\"&#106;avascript:x\">",
    "<div style=\"background:url(javascript:x)\">", "<!-- c -->", "<form action=javascript:x>",
    "<a title=\">\" onclick=x>", "<img/src=x/onerror=alert(1)>", "<frameset onload=x>", "<applet code=x>",
    "<a href=\"data:text/html,<script>x</script>\">", "<math><mi xlink:href=\"javascript:x\">" };

template <size_t N>
std::string Compose(const char* const (&APieces)[N], uint32_t& AState, int ACount)
{
    std::string html;
    for (int i = 0; i < ACount; ++i)
        html += APieces[NextRandom(AState) % N];
    return html;
}

}

// Balanced output nests properly and e-mail output holds nothing that runs code, as
// judged by html5lib rather than by our own tokenizer.
TEST(MailPrepHtml5lib, RepairedMarkupIsNestedAndInert)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-mailprep-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    uint32_t state = 62;
    for (int i = 0; i < 300; ++i) {
        const std::string structural = Compose(Structural, state, 4 + i % 40);
        std::ofstream(folder / (std::to_string(i) + ".balanced"), std::ios::binary) << BalanceHtmlTags(structural);
        std::string mixed;
        for (int j = 0; j < 6 + i % 20; ++j)
            mixed += NextRandom(state) % 3 == 0 ? Compose(HostileStarts, state, 1) : Compose(Structural, state, 1);
        std::ofstream(folder / (std::to_string(i) + ".email"), std::ios::binary) << RepairHtmlMarkup(mixed, false);
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_check.py";
    const std::string output = RunCommand("/usr/bin/python3 '" + script + "' '" + folder.string() + "' 2>&1");
    EXPECT_EQ(output, "ok 600\n");
    std::filesystem::remove_all(folder);
}

// Misnested inline formatting keeps the same words bold, italic and underlined after the
// repair as html5lib's tree building gives them for the mail as written: an end tag of
// an element that closing an outer one reopened still ends it, the formatting does not
// spread over the paragraphs after it, and what a paragraph's end closed goes on after it.
TEST(MailPrepHtml5lib, RepairedFormattingCoversTheSameWords)
{
    const char* const cases[] = {
        "<p>Unclosed <b>bold <i>both</b> italic</i>\n<p>Second paragraph",
        "<b>one <i>two</b> three</i> four",
        "<i>one <b>two <u>three</i> four</u> five</b> six",
        "<div><b>a <u>b</b> c</u> d</div> e",
        "<table><tr><td><b>x <i>y</b> z</i></td></tr></table> after",
        // A block's or an ordinary element's end tag closes the formatting in it, which
        // the parser opens again for what follows.
        "<p>1 <i>2 <b>3</p>4 </i>5 </b>6",
        "<div><i>a</div>b</i> c",
        "<span><u>a</span>b</u> c",
    };
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-formatting-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // One run of the script for all pages: the mail as written as "N.html", repaired as
    // "N.repaired"; both must print the same words with the same formatting.
    std::string written, repaired;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = (folder / std::to_string(i)).string();
        std::ofstream(name + ".html", std::ios::binary) << cases[i];
        std::ofstream(name + ".repaired", std::ios::binary) << RepairHtmlMarkup(cases[i], false);
        written += " '" + name + ".html'";
        repaired += " '" + name + ".repaired'";
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_formatting.py";
    const std::string output = RunCommand("/usr/bin/python3 '" + script + "'" + written + repaired + " 2>&1");
    std::filesystem::remove_all(folder);
    // The words of each page, keyed by its file name without the extension.
    std::map<std::string, std::string> asWritten, asRepaired;
    std::string* current = nullptr;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("== ", 0) == 0) {
            const std::filesystem::path file = line.substr(3);
            current = &(file.extension() == ".html" ? asWritten : asRepaired)[file.stem().string()];
        } else if (current != nullptr)
            *current += line + "\n";
    }
    ASSERT_EQ(asWritten.size(), std::size(cases)) << output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = std::to_string(i);
        EXPECT_FALSE(asWritten[key].empty()) << cases[i];
        EXPECT_EQ(asRepaired[key], asWritten[key]) << cases[i] << "\nrepaired: " << RepairHtmlMarkup(cases[i], false);
    }
}

// Every HTML file of the project's fixtures and seeds, repaired: each word stands in the
// same table, row and cell after the repair as in html5lib's tree of the mail as written
// (the repair mends what the view would draw wrongly, never the structure the standard's
// tree building gives the mail).
TEST(MailPrepHtml5lib, RepairKeepsTheTableRowAndCellOfEveryWord)
{
    const std::filesystem::path source(VELMORA_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const char* folder : { "tests/HtmlViewer", "tests/velRichEditor", "tests/UI", "fuzz/corpus" })
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".html" || extension == ".htm"))
                files.push_back(entry.path());
        }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-table-ancestry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream listing(folder / "list.txt", std::ios::binary);
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto repaired = folder / (std::to_string(i) + ".repaired");
        std::ofstream(repaired, std::ios::binary) << RepairHtmlMarkup(html, false);
        listing << files[i].string() << '\t' << repaired.string() << '\n';
    }
    listing.close();
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_table_ancestry.py";
    const std::string output = RunCommand("/usr/bin/python3 '" + script + "' '" + (folder / "list.txt").string() + "' 2>&1");
    std::filesystem::remove_all(folder);
    // Files whose words the repair puts elsewhere on purpose, with the reason.
    const std::map<std::string, std::string> departures = {
        // Two quoted values that never close: html5lib reads the rest of the file as one
        // tag and drops it at the end of the file; the repair keeps the text after the
        // first ">" visible.
        { "tests/HtmlViewer/corpus/broken-markup.html", "quoted values that never close" },
    };
    std::istringstream lines(output);
    size_t answered = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool same = line.rfind("same ", 0) == 0;
        if (!same && line.rfind("diff ", 0) != 0) {
            ADD_FAILURE() << line;
            continue;
        }
        ++answered;
        std::string file = line.substr(5, line.find(' ', 5) - 5);
        if (file.rfind(source.string() + "/", 0) == 0)
            file = file.substr(source.string().size() + 1);
        if (!same && !departures.contains(file))
            ADD_FAILURE() << line.substr(0, 600);
        else if (same && departures.contains(file))
            ADD_FAILURE() << file << " now keeps every word's table, row and cell: take it off the departures";
    }
    EXPECT_EQ(answered, files.size()) << output.substr(0, 2000);
}

// Rows and row groups that the standard implies: the repair's stacks know them, so an end
// tag of an implied row closes it as the parser closes it (a row of cells written without
// <tr> stays a row), what follows it is fostered out of the table as the standard fosters
// it, and a caption or column group in a cell closes the cell and its row first.
namespace {

// For each mail: "same" where the words of the repaired markup have the tables, rows and
// cells (with ABlocks, the blocks too) that html5lib's tree of the mail as written gives
// them, else the first difference.
std::vector<std::string> RepairedAncestry(const std::vector<std::string>& AMails, bool ABlocks)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-ancestry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream listing(folder / "list.txt", std::ios::binary);
    for (size_t i = 0; i < AMails.size(); ++i) {
        const auto original = folder / (std::to_string(i) + ".html");
        const auto repaired = folder / (std::to_string(i) + ".repaired");
        std::ofstream(original, std::ios::binary) << AMails[i];
        std::ofstream(repaired, std::ios::binary) << RepairHtmlMarkup(AMails[i], false);
        listing << original.string() << '\t' << repaired.string() << '\n';
    }
    listing.close();
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_table_ancestry.py";
    const std::string output = RunCommand("/usr/bin/python3 '" + script + "' " + (ABlocks ? "--blocks " : "") + "'"
        + (folder / "list.txt").string() + "' 2>&1");
    std::filesystem::remove_all(folder);
    std::vector<std::string> answers(AMails.size(), "no answer: " + output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::string file = line.substr(5, line.find(' ', 5) - 5);
        const size_t index = std::stoul(std::filesystem::path(file).stem().string());
        if (index < answers.size())
            answers[index] = line.rfind("same ", 0) == 0 ? "same" : line;
    }
    return answers;
}

}

// Misnested formatting around blocks, a table in a paragraph and blocks fostered out of a
// table: each word stands in the blocks html5lib's tree of the mail as written gives it.
// The repair once closed and reopened the blocks above a formatting end tag (the standard's
// adoption agency keeps them whole and moves them), closed a paragraph before a table
// (in quirks mode the table stands in it) and left a block fostered before a row open
// over the rest of the table.
TEST(MailPrepHtml5lib, RepairKeepsTheBlocksTheStandardKeeps)
{
    const std::vector<std::string> cases = {
        "<b><p>x</b>y</p>",
        "<i>A<b>B<p></i>C</b>D",
        "<a href=1>1<div>2<div>3</a>4</div>5</div>",
        "<a href=1>1<div>2<a href=2>3</a>4</div>",
        "<div><font color=red><blockquote>x</font>y</blockquote>z</div>",
        "<p><table><tr><td>x</td></tr></table>y</p>",
        "<p><center></p><table></table></center> w1",
        "<table><div><td><table></td></tr></table></tbody><p></div> w1",
    };
    const std::vector<std::string> answers = RepairedAncestry(cases, true);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(answers[i], "same") << cases[i] << "\nrepaired: " << RepairHtmlMarkup(cases[i], false);
}

TEST(MailPrepHtml5lib, RepairKeepsTheRowsTheStandardImplies)
{
    const std::vector<std::string> cases = {
        "<table><td>A</td></tr><td>B</td></table>",
        "<table><td width=600>one</td></tr><td width=600>two</td></tr><td width=600>three</td></tr></table>",
        "<table><td>A</tr>text after the row<td>B</table>",
        "<table><tr><td>A</tbody>text after the body<td>B</table>",
        "<table><tbody><td>A</tbody><td>B</td></table>",
        "<table><tr><td>A<caption>the caption</caption><tr><td>B</table>",
        "<table><tr><td>A<tr><td>B<tbody><td>C</table>",
        "<table><tr><td><table><td>inner</td></tr><td>inner two</table>outer</td></tr><td>last</table>",
        "<table><td><b>bold</b></tr><td><i>italic</td></tr></table>",
        "<table><thead><colgroup><col><td></tbody> after the body",
    };
    const std::vector<std::string> answers = RepairedAncestry(cases, false);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(answers[i], "same") << cases[i] << "\nrepaired: " << RepairHtmlMarkup(cases[i], false);
}
