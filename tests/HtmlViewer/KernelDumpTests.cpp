// The kernel's JSON form: the writers of constraint spaces, fragments and the block map
// (key order, names, lengths rounded to 2 places with halves to even), and the
// developer command that dumps the kernel of a file, run as a program.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Scene/LayoutKernelJson.h"
#include "HtmlViewer/Scene/SceneJson.h"
#include "VelmoraTestPaths.h"

using namespace HtmlViewer;

namespace {

// Checks the kernel's JSON from the smallest part to the whole: single numbers and names, the
// records of a one-paragraph page, then the full output of the velhtml program. Keys relies on
// ordered_json keeping insertion order, so comparing its result with a literal list checks the
// names and their order together. The last test also builds the kernel in this process and
// compares it with the program's output, which only works if both use the same file and width.
std::vector<std::string> Keys(const nlohmann::ordered_json& AObject)
{
    std::vector<std::string> keys;
    for (auto it = AObject.begin(); it != AObject.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// The program path is quoted for the shell, but the caller must quote its own arguments. Error
// output is dropped, so the returned text is standard output alone. AStatus receives the raw wait
// status, not the exit code, or -1 if the pipe could not be opened.
std::string RunVelhtml(const std::string& AArguments, int& AStatus)
{
    const std::string command = "'" + std::string(VELMORA_BIN_DIR) + "/velhtml' " + AArguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[65536];
    size_t read = 0;
    while (pipe != nullptr && (read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    // Closed only after reading to the end, since pclose waits for the program and returns its
    // status.
    AStatus = pipe == nullptr ? -1 : pclose(pipe);
    return output;
}

TEST(KernelJson, NumbersAndNames)
{
    EXPECT_EQ(RoundedJsonNumber(12, 2).dump(), "12");
    // 0.125 and 0.375 are exact in binary and so real ties: the first goes down to the even 2, the
    // second up to the even 8.
    EXPECT_EQ(RoundedJsonNumber(0.125, 2).dump(), "0.12");
    EXPECT_EQ(RoundedJsonNumber(0.375, 2).dump(), "0.38");
    // Rounds to -1.00 and is printed as a whole number, without decimals.
    EXPECT_EQ(RoundedJsonNumber(-1.004f, 2).dump(), "-1");
    EXPECT_EQ(RoundedJsonNumber(0.33333, 3).dump(), "0.333");
    // A grid space is written under the plain name "block".
    EXPECT_STREQ(NgConstraintSpaceKindName(mncsGridFormattingContext), "block");
    EXPECT_STREQ(NgConstraintSpaceKindName(mncsTableSectionFormattingContext), "table-section");
    EXPECT_STREQ(NgFragmentKindName(mnfInlineFormattingRoot), "inline-root");
    EXPECT_STREQ(NgFragmentKindName(static_cast<THtmlNgFragmentKind>(40)), "block");
    EXPECT_STREQ(NgFragmentFlowKindName(mnffOutOfFlow), "out-of-flow");
}

TEST(KernelJson, RecordObjectsInOrder)
{
    THtmlLayoutKernel kernel = BuildLayoutKernel(BuildHtmlLayout("<p>a</p>", 300), 300);
    nlohmann::ordered_json spaces = NgConstraintSpacesToJson(kernel.ConstraintSpaces);
    // Stops the test on a mismatch, because the elements are indexed below.
    ASSERT_EQ(spaces.size(), kernel.ConstraintSpaces.size());
    EXPECT_EQ(Keys(spaces[0]),
        (std::vector<std::string> { "index", "parentIndex", "ownerBlockIndex", "ownerFragmentIndex", "kind",
            "ownerNodePath", "formattingContextPath", "availableInlineSize", "availableBlockSize", "originX", "originY",
            "isFormattingContextRoot" }));
    EXPECT_EQ(spaces[0]["kind"], "viewport");
    EXPECT_EQ(spaces[1]["kind"], "inline");
    nlohmann::ordered_json fragments = NgFragmentsToJson(kernel.Fragments);
    EXPECT_EQ(Keys(fragments[1]),
        (std::vector<std::string> { "index", "parentIndex", "constraintSpaceIndex", "blockIndex", "kind", "flowKind",
            "sourceNodePath", "formattingContextPath", "bounds", "borderBox", "contentBox", "inlineSize", "blockSize",
            "fragmentOffsetX", "fragmentOffsetY", "isFormattingContextRoot", "isOutOfFlow", "childIndexes" }));
    EXPECT_EQ(Keys(fragments[1]["bounds"]),
        (std::vector<std::string> { "left", "top", "right", "bottom", "width", "height" }));
    EXPECT_EQ(fragments[1]["index"], 1);
    // The root fragment comes first and the paragraph is its only child.
    EXPECT_EQ(fragments[0]["childIndexes"], nlohmann::ordered_json::array({ 1 }));
    // The page has a single block, and its fragment is number 1, behind the root.
    EXPECT_EQ(IntegerArrayToJson(kernel.BlockToFragmentIndexes).dump(), "[1]");
}

TEST(KernelJson, VelhtmlKernelDumpsTheLayoutKernelOfAFile)
{
    const std::string file = std::string(VELMORA_TEST_DATA_DIR) + "/kernel/newsletter-boxes.html";
    int status = 0;
    const std::string text = RunVelhtml("kernel --width 640 '" + file + "'", status);
    // Must hold before parsing, because parse throws on text that is not JSON.
    ASSERT_EQ(status, 0);
    nlohmann::ordered_json dump = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(Keys(dump),
        (std::vector<std::string> { "layoutKernelConstraintSpaceCount", "layoutKernelFragmentCount",
            "layoutKernelConstraintSpaces", "layoutKernelFragments", "layoutKernelBlockToFragment",
            "layoutKernelRootFragmentIndex", "layoutKernelEstimatedContentHeight" }));

    // The same kernel as the viewer's road builds in this process.
    std::ifstream in(file, std::ios::binary);
    std::stringstream html;
    html << in.rdbuf();
    // The width has to match the --width given to the program, or the layouts differ.
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html.str(), 640);
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 640);
    EXPECT_EQ(dump["layoutKernelFragmentCount"], kernel.Fragments.size());
    EXPECT_EQ(dump["layoutKernelConstraintSpaces"], NgConstraintSpacesToJson(kernel.ConstraintSpaces));
    EXPECT_EQ(dump["layoutKernelFragments"], NgFragmentsToJson(kernel.Fragments));
    // The map holds one entry for each block.
    EXPECT_EQ(dump["layoutKernelBlockToFragment"].size(), blocks.size());
    EXPECT_EQ(dump["layoutKernelRootFragmentIndex"], 0);
    // The dump holds the rounded height, so the expected value goes through the same rounding.
    EXPECT_EQ(dump["layoutKernelEstimatedContentHeight"], RoundedJsonNumber(kernel.EstimatedContentHeight, 2));

    // What the page holds shows up: a flex line with its items, a table with cells, an
    // absolutely positioned block out of flow at its offsets.
    std::vector<std::string> kinds;
    for (const auto& fragment : dump["layoutKernelFragments"])
        kinds.push_back(fragment["kind"]);
    for (const char* kind : { "heading", "inline-root", "line-box", "flex-container", "flex-line", "flex-item",
             "table-wrapper", "table-section", "table-row", "table-cell" })
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    // Without this flag the loop would pass even if no fragment were out of flow.
    bool positioned = false;
    for (const auto& fragment : dump["layoutKernelFragments"])
        if (fragment["flowKind"] == "out-of-flow") {
            positioned = true;
            EXPECT_EQ(fragment["bounds"]["left"], 10);
            EXPECT_EQ(fragment["bounds"]["top"], 20);
            EXPECT_EQ(fragment["isOutOfFlow"], true);
        }
    EXPECT_TRUE(positioned);

    // Bad usage and unreadable files.
    RunVelhtml("kernel --width 0 '" + file + "'", status);
    // WEXITSTATUS takes the exit code out of the wait status: 2 for a width of 0, and 1 below for
    // a file that cannot be read.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    RunVelhtml("kernel /nonexistent/file.html", status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}
