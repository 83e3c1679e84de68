// No word of a mail is lost between the parser and the screen: every word a reader sees
// in html5lib's tree of the mail as written (an independent parser of the standard) is
// drawn by the viewer's scene, nested cells and nested scenes included, in document
// order. The scene's side is the text probes of the offscreen viewer (what `velhtml dump
// --texts` prints); the comparison is html5lib_visible_words.py's.

#include "../TextTestSupport.h"
#include "MailRoadFixture.h"
#include "../parser/CorpusFiles.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace HtmlViewer;

namespace TextConservation {

constexpr int ConservationPageWidth = 640;

struct TMail {
    std::string Name;
    std::string Html;
};

// Runs the check over AMails: one line of the script's answer per mail, keyed by its name.
std::map<std::string, std::string> CheckDrawnWords(const std::vector<TMail>& AMails)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-drawn-words-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> names;
    {
        std::ofstream listing(folder / "list.txt", std::ios::binary);
        for (size_t i = 0; i < AMails.size(); ++i) {
            const auto mail = folder / (std::to_string(i) + ".html");
            const auto drawn = folder / (std::to_string(i) + ".texts");
            std::string texts;
            for (const std::string& text : MailSceneTextsOffscreen(AMails[i].Html, ConservationPageWidth))
                texts += text + "\n";
            EXPECT_TRUE(HtmlViewerTests::WriteWholeFile(mail.string(), AMails[i].Html)
                && HtmlViewerTests::WriteWholeFile(drawn.string(), texts))
                << "cannot write the files of " << AMails[i].Name;
            names[mail.string()] = AMails[i].Name;
            listing << mail.string() << '\t' << drawn.string() << '\n';
        }
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_visible_words.py";
    const std::string output = HtmlViewerTests::RunCommand(
        "/usr/bin/python3 '" + script + "' '" + (folder / "list.txt").string() + "' 2>&1");
    std::filesystem::remove_all(folder);
    std::map<std::string, std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ', 5);
        const std::string file = line.substr(5, space == std::string::npos ? std::string::npos : space - 5);
        if ((line.rfind("same ", 0) == 0 || line.rfind("diff ", 0) == 0) && names.contains(file))
            answers[names[file]] = line.substr(0, 4) + (space == std::string::npos ? "" : line.substr(space));
        else
            ADD_FAILURE() << line;
    }
    return answers;
}

class ViewportTextConservationTest : public HtmlViewerTests::TMailRoadViewportTest {};

}
using namespace TextConservation;

// The shapes of cells the view once drew by a shortcut that dropped words.
TEST_F(ViewportTextConservationTest, CellShapesKeepEveryWord)
{
    const std::vector<TMail> mails = {
        // An image, a line break and a nested table above the story in the first of two cells.
        { "image, break, table, text",
            "<table><tr><td><img width=120 height=19 src=\"x.png\"><br><table><tr><td>inner</td></tr></table>"
            "FIRST: this text follows the table</td><td>second cell</td></tr></table>" },
        { "image, table, link",
            "<table><tr><td><img width=120 height=19 src=\"x.png\"><table><tr><td>inner</td></tr></table>"
            "<a href=\"https://example.com/\">Read the story</a></td><td>sidebar</td></tr></table>" },
        { "image, two tables, paragraph",
            "<table><tr><th><img width=120 height=19 src=\"x.png\"><br><table><tr><td>one</td></tr></table>"
            "<table><tr><td>two</td></tr></table><p>Closing words</p></th><td>right</td></tr></table>" },
        // A plain table beside an empty one and an empty list: the runs gave way to the
        // tables that are not plain.
        { "plain table beside an empty table",
            "<table><tr><td><table><tr><td>first words</td><td>second words</td></tr></table><table></table>"
            "<ul><li></li></ul></td></tr></table>" },
        // A caption of a table that is laid out as its one cell or column.
        { "caption of a wrapper table",
            "<table><caption>Caption words</caption><tr><td><table><tr><td>inner</td></tr></table></td></tr></table>" },
        { "caption after the row of a single cell",
            "<table><tr><td><table></table>cell</td></tr><caption>late caption</caption></table>" },
    };
    for (const auto& [name, answer] : CheckDrawnWords(mails))
        EXPECT_EQ(answer, "same") << name;
}

namespace TextConservation {

// Every HTML file of the project's fixtures and fuzz seeds and of the shared render
// fixtures, and every document of the standard's tree-construction tests (scripting
// off; fragments are no mails).
std::vector<TMail> CorpusMails()
{
    std::vector<TMail> mails;
    const std::filesystem::path source(VELMORA_SOURCE_DIR);
    const std::vector<std::filesystem::path> folders = { source / "tests/HtmlViewer", source / "tests/velRichEditor",
        source / "tests/UI", source / "fuzz/corpus", VELMORA_SHARED_FIXTURES_DIR };
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".html" || extension == ".htm"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        mails.push_back({ std::filesystem::relative(std::filesystem::weakly_canonical(file), source).string(),
            CorpusFiles::ReadFile(file) });
    const std::filesystem::path trees = std::filesystem::path(VELMORA_HTML_TREE_CONSTRUCTION_DIR) / "tree-construction";
    if (std::filesystem::is_directory(trees)) {
        std::vector<std::filesystem::path> dats;
        for (const auto& entry : std::filesystem::directory_iterator(trees))
            if (entry.is_regular_file() && entry.path().extension() == ".dat")
                dats.push_back(entry.path());
        std::sort(dats.begin(), dats.end());
        for (const auto& dat : dats)
            for (const CorpusFiles::TTreeTest& test : CorpusFiles::ReadDatFile(dat))
                if (!test.ScriptOn && test.Fragment.empty())
                    mails.push_back({ test.Name, test.Data });
    }
    return mails;
}

}

TEST_F(ViewportTextConservationTest, CorporaKeepEveryWord)
{
    const std::vector<TMail> mails = CorpusMails();
    ASSERT_GT(mails.size(), 100u);
    // Mails whose words the view leaves out on purpose, with the reason.
    const std::map<std::string, std::string> departures = {
        // The light tree the view lays out drops a text run made of style rules alone (a
        // style element's text that leaked into the body).
        { "tests/HtmlViewer/corpus/light-mode-pitfalls.html", "leaked style rules" },
        // The html5lib the tests run still builds the form and prompt of isindex that the
        // standard dropped (the corpus's own trees hold a plain isindex element).
        { "isindex.dat#1", "isindex prompt" },
        { "isindex.dat#2", "isindex prompt" },
        { "isindex.dat#4", "isindex prompt" },
        // With scripting off, the standard moves the text of a noscript in the head into the
        // body; the mail clean-up removes the head with what it holds.
        { "noscript01.dat#17", "head removed" },
    };
    const std::map<std::string, std::string> answers = CheckDrawnWords(mails);
    EXPECT_EQ(answers.size(), mails.size());
    int same = 0;
    for (const auto& [name, answer] : answers) {
        const bool kept = answer == "same";
        same += kept ? 1 : 0;
        if (!kept && !departures.contains(name))
            ADD_FAILURE() << name << ": " << answer;
        else if (kept && departures.contains(name))
            ADD_FAILURE() << name << " now keeps every word: take it off the departures";
    }
    std::printf("text conservation: %d of %zu mails draw every word\n", same, answers.size());
}

// The same check from the command line: `velhtml dump --texts` prints the texts the scene
// draws, nested cells included, and `velhtml tree` names a declaration that is no doctype
// a comment, as the standard's tree has it.
TEST_F(ViewportTextConservationTest, TheToolNamesTheDrawnTextsAndTheComments)
{
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-drawn-tool-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string mail = "<table><tr><td><img width=120 height=19 src=\"x.png\"><br><table><tr><td>inner</td></tr>"
                             "</table>FIRST: words after</td><td>second</td></tr></table>";
    std::ofstream(folder / "mail.html", std::ios::binary) << mail;
    std::ofstream(folder / "declarations.html", std::ios::binary) << "<?xml version=\"1.0\"?><!ELEMENT e><!DOCTYPE html><p>x";
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string texts = HtmlViewerTests::RunCommand(
        "'" + tool + "' dump --width 640 --texts '" + (folder / "mail.html").string() + "' 2>/dev/null");
    std::string expected;
    for (const std::string& text : MailSceneTextsOffscreen(mail, 640))
        expected += text + "\n";
    EXPECT_EQ(texts, expected);
    EXPECT_NE(texts.find("FIRST:"), std::string::npos) << texts;
    EXPECT_NE(texts.find("inner"), std::string::npos) << texts;
    const std::string tree
        = HtmlViewerTests::RunCommand("'" + tool + "' tree '" + (folder / "declarations.html").string() + "' 2>&1");
    std::filesystem::remove_all(folder);
    std::istringstream lines(tree);
    int comments = 0, doctypes = 0;
    for (std::string line; std::getline(lines, line);) {
        comments += line.find(" comment \"") != std::string::npos ? 1 : 0;
        doctypes += line.find(" doctype \"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(comments, 2) << tree;
    EXPECT_EQ(doctypes, 1) << tree;
}
