// Properties every mail of the fixture corpus must have, in both parser modes.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TextTestSupport.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_TEST_DATA_DIR) + "/corpus")) {
        if (entry.path().extension() == ".html")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<uint64_t, std::string> IdMap(THtmlNode* root)
{
    std::map<uint64_t, std::string> ids;
    WalkPreOrder(root, [&](THtmlNode* node) {
        if (node->NodeId != 0)
            ids[node->NodeId] = node->Kind == hnElement ? node->TagName : node->Text;
        return true;
    });
    return ids;
}

}

TEST(Corpus, RoundTripAndStableIds)
{
    const auto files = CorpusFiles();
    ASSERT_GE(files.size(), 5u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string html = ReadFile(path);
        auto first = ParseHtmlDocument(html);
        auto second = ParseHtmlDocument(html);
        EXPECT_EQ(first->ToHtml(), html);
        EXPECT_EQ(IdMap(first->Root()), IdMap(second->Root()));

        // The repaired tree, written and parsed again, writes the same HTML, unless a
        // text run holds a "<" that had no tag end: its source is written as it
        // stood and reads as markup the second time.
        bool rawLessThan = false;
        WalkPreOrder(first->Root(), [&](THtmlNode* node) {
            rawLessThan = rawLessThan || (node->Kind == hnText && node->SourceText().find('<') != std::string::npos);
            return true;
        });
        const std::string repaired = NodeToHtml(first->Root());
        auto reparsed = ParseHtmlDocument(repaired);
        if (!rawLessThan) {
            EXPECT_EQ(NodeToHtml(reparsed->Root()), repaired);
        }

        // Light ids name the same nodes as full ids.
        auto light = ParseHtmlTreeLight(html);
        WalkPreOrder(light.get(), [&](THtmlNode* node) {
            if (node->NodeId != 0 && node->Kind == hnElement) {
                THtmlNode* full = first->FindNodeById(node->NodeId);
                EXPECT_TRUE(full != nullptr && full->TagName == node->TagName) << node->TagName;
            }
            return true;
        });
    }
}

TEST(Corpus, LightModeKeepsTheVisibleText)
{
    const std::string html = ReadFile(std::string(VELMORA_TEST_DATA_DIR) + "/corpus/light-mode-pitfalls.html");
    const std::string shape = Shape(ParseHtmlTreeLight(html).get());
    for (const char* visible : { "Your order has shipped.", "{\"order\":4711", "Tip: set font-family: Arial;",
             "Header element, not a head end", "visible after a leaked rule" })
        EXPECT_NE(shape.find(visible), std::string::npos) << visible;
    EXPECT_EQ(shape.find("Order 4711"), std::string::npos); // the title stays hidden
    EXPECT_EQ(shape.find("margin: 0"), std::string::npos);
}

namespace {

// Runs the tool with AArguments, its output into AOutputFile; the peak resident set of
// the run in KiB, -1 when it did not end well.
long RunToolForPeakKiB(const std::vector<std::string>& AArguments, const std::string& AOutputFile)
{
    std::vector<char*> argv;
    for (const std::string& argument : AArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(AOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

}

TEST(Velhtml, TreeAndSerialize)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string file = std::string(VELMORA_TEST_DATA_DIR) + "/corpus/entities.html";
    EXPECT_EQ(RunCommand("'" + tool + "' serialize '" + file + "'"), ReadFile(file));
    const std::string tree = RunCommand("'" + tool + "' tree '" + file + "'");
    EXPECT_NE(tree.find(" element p open=\"<p>\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("source=\"Caf&eacute;"), std::string::npos);
    const std::string light = RunCommand("'" + tool + "' tree --light '" + file + "'");
    EXPECT_EQ(light.rfind("0 document\n", 0), 0u) << light;
    EXPECT_NE(light.find("\"Caf&eacute;"), std::string::npos);
    EXPECT_NE(RunCommand("'" + tool + "' serialize --light '" + file + "'").find("<p title=\"&quot;quoted&quot;"),
        std::string::npos);
}

TEST(Velhtml, LayoutPrintsTheBlockDump)
{
    // The layout verb goes through the cached entry; its output is the golden dump.
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string file = std::string(VELMORA_TEST_DATA_DIR) + "/layout/blocks/lists.html";
    EXPECT_EQ(RunCommand("'" + tool + "' layout --width 800 '" + file + "'"),
        ReadFile(std::string(VELMORA_TEST_DATA_DIR) + "/layout/blocks/lists.txt"));
}

TEST(Velhtml, LayoutWritesSourceHtmlAndTableRows)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string source
        = RunCommand("printf '%s' '<p>a<img src=x.png></p>' | '" + tool + "' layout --source-html -");
    // The ids are those the light parse gives the text and the image.
    EXPECT_EQ(source, "<p><!--velmora-layout-text-source-id=11-->a<img src=\"x.png\" data-vel-layout-source-id=\"18\"></p>");
    const std::string rows = RunCommand(
        "printf '%s' '<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>' | '" + tool
        + "' layout -");
    EXPECT_NE(rows.find("row=1/2 columns=2 spacing=2 slots=so"), std::string::npos) << rows;
    EXPECT_NE(rows.find("cell col=0 span=1x1 \"\" continuation"), std::string::npos) << rows;
}

// The tree and style dumps of a long mail (a run of <b>, 100 <div>, one </b>: the
// adoption agency's shape) write hundreds of times the mail's size; they go out as they
// are written, so the memory of a run stays below what it writes (it held the whole
// dump, then a copy of it: twice and more), and grows in proportion from N to 2N.
TEST(Velhtml, DumpsOfALongMailTakeLessMemoryThanTheyWrite)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow and quarantine are in the resident set";
#endif
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("velhtml-dumps-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& AName, const std::string& AText) {
        std::ofstream((folder / AName).string(), std::ios::binary) << AText;
        return (folder / AName).string();
    };
    const auto shape = [](size_t ABytes) {
        std::string html;
        for (size_t i = 0; i < ABytes / 3; ++i)
            html += "<b>";
        for (int i = 0; i < 100; ++i)
            html += "<div>";
        return html + "</b>";
    };
    const std::string tiny = write("tiny.html", "<p>x</p>");
    const std::string output = (folder / "out.txt").string();
    for (const char* verb : { "styles", "tree" }) {
        const long base = RunToolForPeakKiB({ tool, verb, tiny }, output);
        ASSERT_GT(base, 0) << verb;
        long above[2] = {};
        for (int k = 0; k < 2; ++k) {
            const size_t bytes = size_t { 48 * 1024 } << k;
            const long peak = RunToolForPeakKiB({ tool, verb, write("mail.html", shape(bytes)) }, output);
            ASSERT_GT(peak, 0) << verb;
            const uintmax_t written = std::filesystem::file_size(output);
            above[k] = std::max(1L, peak - base);
            EXPECT_LT(static_cast<uintmax_t>(above[k]) * 1024, written) << verb << " at " << bytes << " bytes";
        }
        EXPECT_LT(above[1], 5 * above[0] / 2) << verb;
    }
    std::filesystem::remove_all(folder);
}

TEST(Velhtml, RepairRunsTheMailMarkupRepair)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string mail = "<p onclick=x()>a  <b>b</p><pre>x\r\n  y</pre>";
    const std::string command = "printf '%s' '" + mail + "' | '" + tool + "' repair";
    // The bold element the paragraph's end closes goes on over the text after it, as the
    // parser reopens it.
    EXPECT_EQ(RunCommand(command + " -"), "<p>a <b>b</b></p><b><pre>x\r\n  y</pre></b>");
    EXPECT_EQ(RunCommand(command + " --generic -"), "<p onclick=x()>a <b>b</b></p><b><pre>x\r\n  y</pre></b>");
    const std::string fallback = RunCommand("printf '%s' '<body>a<br>b</body>' | '" + tool + "' fallback -");
    EXPECT_NE(fallback.find(">a<br/>b</body></html>"), std::string::npos) << fallback;
}

TEST(Velhtml, ScriptVerbPrintsThePassOutcome)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string page = "<p>x</p><script>setTimeout(() => {a}, 5)</script>";
    const struct {
        const char* Options;
        const char* Head;
    } cases[] = {
        { "", "Applied: false\nEngineName: Internal\nDiagnosticText: Internal JS runtime found no supported DOM mutations\n" },
        { "--engine internal --delay -1 --width 320",
            "Applied: false\nEngineName: Internal\nDiagnosticText: Internal JS runtime found no supported DOM mutations\n" },
        { "--engine none", "Applied: false\nEngineName: \nDiagnosticText: No JavaScript engine selected\n" },
        { "--engine 7", "Applied: false\nEngineName: \nDiagnosticText: Unsupported JavaScript engine\n" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(RunCommand("printf '%s' '" + page + "' | '" + tool + "' script " + test.Options + " -"),
            std::string(test.Head) + "OutputHtml:\n" + page)
            << test.Options;
    EXPECT_EQ(RunCommand("printf '<p>plain</p>' | '" + tool + "' script -"),
        "Applied: false\nEngineName: Internal\nDiagnosticText: Internal JS runtime found no script blocks\nOutputHtml:\n"
        "<p>plain</p>");
}
