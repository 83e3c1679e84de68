/*
 * Runs a chain of table commands on one small table and asks headless Chromium after each step
 * whether the result still lays out as the grid the code computes. A helper picks the cell to act
 * on by its text, and another compares the browser's cell boxes with the logical grid. Each
 * command works on the document the one before it left, so their order is part of the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ChromiumBoxes.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/TableGrid.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

constexpr int PageWidth = 600;

uint64_t ChromiumTextId(THtmlDomDocument& ADocument, const std::string& AText)
{
    THtmlNode* node = FindText(ADocument.Root(), AText);
    return node != nullptr ? node->NodeId : 0;
}

// Every cell gets an id; Chromium lays the page out. Its cells must tile the table
// without overlapping, in as many distinct columns and rows as our grid has.
void ExpectChromiumTiles(THtmlDomDocument& ADocument, const std::string& AStep)
{
    THtmlNode* table = FindElement(ADocument.Root(), "table");
    TTableLogicalGrid grid;
    ASSERT_TRUE(BuildTableLogicalGrid(table, grid)) << AStep;
    // The ids are written into the tested document and stay there. The next check overwrites them
    // in the order of its own grid, so cells that were added or moved get the numbers the lookup
    // below asks for.
    for (size_t i = 0; i < grid.Cells.size(); ++i)
        ADocument.SetAttribute(grid.Cells[i].Node, "id", "cell" + std::to_string(i));
    const auto boxes = RunChromiumElementBoxes(
        "<!DOCTYPE html><html><body style=\"margin:0;font:16px/20px monospace\">" + ADocument.ToHtml() + "</body></html>",
        PageWidth);
    ASSERT_FALSE(boxes.empty()) << "Chromium did not run";
    std::set<long> lefts, tops;
    std::vector<TChromiumBox> cells;
    for (size_t i = 0; i < grid.Cells.size(); ++i) {
        const auto found = boxes.find("cell" + std::to_string(i));
        ASSERT_NE(found, boxes.end()) << AStep << " cell " << i;
        cells.push_back(found->second);
        // Distinct left edges equal the column count only while some cell starts in each column; a
        // column covered solely by cells that start further left would be missing. Rounding folds
        // 40.0 and 40.2 into one edge.
        lefts.insert(std::lround(found->second.Left));
        tops.insert(std::lround(found->second.Top));
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t j = i + 1; j < cells.size(); ++j) {
            const auto& a = cells[i];
            const auto& b = cells[j];
            // A negative value is a gap. Boxes from 0 to 50 and from 50 to 90 give x = 0, and
            // cells overlap only when both measures pass half a pixel.
            const double x = std::min(a.Left + a.Width, b.Left + b.Width) - std::max(a.Left, b.Left);
            const double y = std::min(a.Top + a.Height, b.Top + b.Height) - std::max(a.Top, b.Top);
            EXPECT_FALSE(x > 0.5 && y > 0.5) << AStep << ": cells " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(static_cast<int>(lefts.size()), grid.ColumnCount) << AStep << "\n" << ADocument.ToHtml();
    EXPECT_EQ(tops.size(), grid.Rows.size()) << AStep << "\n" << ADocument.ToHtml();
}

}

// A table with a tall and a wide cell through a sequence of every changing command.
TEST(TableEditingChromium, CommandResultsTileTheTableInChromium)
{
    const std::string cell = "<td style=\"border:1px solid #000;padding:2px\"";
    auto document = THtmlDomDocument::Parse("<table style=\"border-collapse:collapse\"><tbody><tr>" + cell
        + " rowspan=\"2\">L</td>" + cell + " colspan=\"2\">W</td></tr><tr>" + cell + ">a</td>" + cell
        + ">b</td></tr><tr>" + cell + ">c</td>" + cell + ">d</td>" + cell + ">e</td></tr></tbody></table>");
    THtmlNode* caret = nullptr;
    int offset = 0;
    ASSERT_TRUE(document->InsertTableRowById(ChromiumTextId(*document, "a"), true, caret, offset));
    ExpectChromiumTiles(*document, "row above a");
    ASSERT_TRUE(document->InsertTableColumnById(ChromiumTextId(*document, "a"), false, caret, offset));
    ExpectChromiumTiles(*document, "column after a");
    ASSERT_TRUE(document->MergeTableCellsById(ChromiumTextId(*document, "c"), ChromiumTextId(*document, "d"), caret, offset));
    ExpectChromiumTiles(*document, "merge c and d");
    ASSERT_TRUE(document->SplitTableCellById(ChromiumTextId(*document, "L"), caret, offset));
    ExpectChromiumTiles(*document, "split L");
    ASSERT_TRUE(document->DeleteTableRowById(ChromiumTextId(*document, "W"), caret, offset));
    ExpectChromiumTiles(*document, "delete the row of W");
    // The column put in after a took column 2 and pushed b to column 3, so this removes the last
    // of four columns.
    ASSERT_TRUE(document->DeleteTableColumnById(ChromiumTextId(*document, "b"), caret, offset));
    ExpectChromiumTiles(*document, "delete the column of b");
}
