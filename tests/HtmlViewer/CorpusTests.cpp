// Properties every mail of the fixture corpus must have, in both parser modes.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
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

TEST(Velhtml, RepairRunsTheMailMarkupRepair)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    const std::string mail = "<p onclick=x()>a  <b>b</p><pre>x\r\n  y</pre>";
    const std::string command = "printf '%s' '" + mail + "' | '" + tool + "' repair";
    EXPECT_EQ(RunCommand(command + " -"), "<p>a <b>b</b></p><pre>x\r\n  y</pre>");
    EXPECT_EQ(RunCommand(command + " --generic -"), "<p onclick=x()>a <b>b</b></p><pre>x\r\n  y</pre>");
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
