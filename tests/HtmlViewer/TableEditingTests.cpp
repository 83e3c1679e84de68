/*
 * Tests table editing in the HTML document: the logical grid, the row, column, merge and split
 * commands, column widths, table insertion and caret anchors. The commands sit in one list from
 * which fixed cases, refusals and random sequences draw; each time a cell is found by its text or
 * node, the Can query is asked, the command runs, and HTML, revision and caret are compared.
 * Changed documents are also written to files for a Python script, whose count of rows and columns
 * and whose caret position must match the grid built here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/TableGrid.h"
#include "TestHelpers.h"
#include "TextTestSupport.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The bytes C2 A0 are the UTF-8 no-break space. A cell or paragraph that is created empty must
// hold exactly this span, so a change to the placeholder's markup has to be made here too.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

THtmlNode* FirstTable(THtmlDomDocument& ADocument)
{
    return FindElement(ADocument.Root(), "table");
}

// Gives 0 when the text is not found. A misspelt text in a case table could then pass for a
// refusal, which is why the refusal test asserts a nonzero id first.
uint64_t TextId(THtmlDomDocument& ADocument, const std::string& AText)
{
    THtmlNode* node = FindText(ADocument.Root(), AText);
    return node != nullptr ? node->NodeId : 0;
}

// The grid html5lib and the table model of the HTML standard give the first table.
struct TPeerGrid {
    // PeerGrids reads the script's numbers in this order, six for each page. The start value -1
    // can never be a real count or position.
    int Rows = -1, Columns = -1, Overlaps = -1, Empty = -1, CaretRow = -1, CaretColumn = -1;
};

// Writes each page to its own file, hands all of them to a single run of the script and collects
// the answers in argument order. Output that is not a number, such as a Python error let in by
// 2>&1, ends the reading, and the vector comes back shorter than APages. Callers must compare the
// sizes before they index it.
std::vector<TPeerGrid> PeerGrids(const std::vector<std::string>& APages)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-tables-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string arguments;
    for (size_t i = 0; i < APages.size(); ++i) {
        const auto name = folder / (std::to_string(i) + ".html");
        // The temporary stream is closed at the end of this statement, so the page is complete
        // before the script opens it.
        std::ofstream(name, std::ios::binary) << APages[i];
        arguments += " '" + name.string() + "'";
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/tables/table_model_check.py";
    std::istringstream output(RunCommand("/usr/bin/python3 '" + script + "'" + arguments + " 2>&1"));
    std::vector<TPeerGrid> grids;
    TPeerGrid grid;
    // A grid is kept only when all six numbers were read; an answer that breaks off halfway ends
    // the loop before push_back.
    while (output >> grid.Rows >> grid.Columns >> grid.Overlaps >> grid.Empty >> grid.CaretRow >> grid.CaretColumn)
        grids.push_back(grid);
    std::filesystem::remove_all(folder);
    return grids;
}

// The serialised document with the caret's cell marked for the peer.
std::string MarkedHtml(THtmlDomDocument& ADocument, THtmlNode* ACaret)
{
    THtmlNode* cell = FindAncestorElement(ACaret, { "td", "th" });
    if (cell == nullptr)
        return ADocument.ToHtml();
    // The mark exists only while the HTML is written, so the next command and the next comparison
    // see the document without it. A caret outside td and th yields the unmarked HTML.
    ADocument.SetAttribute(cell, "data-check-caret", "1");
    std::string html = ADocument.ToHtml();
    ADocument.RemoveAttribute(cell, "data-check-caret");
    return html;
}

// Our grid of the caret's table and the origin of the caret's cell.
struct TOwnGrid {
    bool Built = false;
    // The caret position stays at -1 when the caret's cell is not among the grid's cells, for
    // instance when it belongs to a nested table, and then matches no expected slot.
    int Rows = 0, Columns = 0, CaretRow = -1, CaretColumn = -1;
};

// Looks at the first table of the document, whichever table the caret is in, so it suits documents
// whose edited table comes first. The caret's cell is matched by node and reported by its top left
// slot: a cell covering rows 1 to 3 gives row 1.
TOwnGrid OwnGrid(THtmlDomDocument& ADocument, THtmlNode* ACaret)
{
    TOwnGrid own;
    TTableLogicalGrid grid;
    own.Built = BuildTableLogicalGrid(FirstTable(ADocument), grid);
    own.Rows = static_cast<int>(grid.Rows.size());
    own.Columns = grid.ColumnCount;
    THtmlNode* cell = FindAncestorElement(ACaret, { "td", "th" });
    for (const auto& entry : grid.Cells) {
        if (entry.Node == cell) {
            own.CaretRow = entry.OriginRow;
            own.CaretColumn = entry.OriginColumn;
        }
    }
    return own;
}

using TTableCommand = std::function<bool(THtmlDomDocument&, uint64_t, uint64_t, THtmlNode*&, int&)>;
using TTableQuery = std::function<bool(THtmlDomDocument&, uint64_t, uint64_t)>;

// Can predicts and Run acts, and the two must agree on every input. Both take two ids to give all
// commands one signature, though only merge reads the second. Run hands back the caret's node and
// offset through its last two parameters.
struct TNamedCommand {
    const char* Name;
    TTableQuery Can;
    TTableCommand Run;
};

const std::vector<TNamedCommand>& TableCommands()
{
    // Built on the first call and shared from then on. The random test picks entries by index, so
    // adding or moving one changes which commands its fixed seed exercises.
    static const std::vector<TNamedCommand> commands = {
        { "row above", [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanInsertTableRowById(a, true); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.InsertTableRowById(a, true, n, o);
            } },
        { "row below", [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanInsertTableRowById(a, false); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.InsertTableRowById(a, false, n, o);
            } },
        { "delete row", [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanDeleteTableRowById(a); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.DeleteTableRowById(a, n, o);
            } },
        { "column before",
            [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanInsertTableColumnById(a, true); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.InsertTableColumnById(a, true, n, o);
            } },
        { "column after",
            [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanInsertTableColumnById(a, false); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.InsertTableColumnById(a, false, n, o);
            } },
        { "delete column", [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanDeleteTableColumnById(a); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.DeleteTableColumnById(a, n, o);
            } },
        { "merge", [](THtmlDomDocument& d, uint64_t a, uint64_t b) { return d.CanMergeTableCellsById(a, b); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t b, THtmlNode*& n, int& o) {
                return d.MergeTableCellsById(a, b, n, o);
            } },
        { "split", [](THtmlDomDocument& d, uint64_t a, uint64_t) { return d.CanSplitTableCellById(a); },
            [](THtmlDomDocument& d, uint64_t a, uint64_t, THtmlNode*& n, int& o) {
                return d.SplitTableCellById(a, n, o);
            } },
    };
    return commands;
}

const TNamedCommand& Command(std::string_view AName)
{
    for (const auto& command : TableCommands()) {
        // With a string_view on one side the characters are compared, not the pointers, so the
        // names in the case tables need not be the same literals.
        if (command.Name == AName)
            return command;
    }
    // A misspelt command name ends the test with an exception instead of letting another command
    // run in its place.
    throw std::runtime_error("no such command");
}

}

TEST(TableGrid, BuildsOrRefusesParsedTables)
{
    // Rows must tile a full rectangle to be accepted. In the third case a also covers slot 0 of
    // row 1, so c with colspan 2 takes slots 1 and 2; that makes the table three columns wide and
    // leaves row 0 with a hole. A table without any cell is refused too.
    const struct {
        const char* Html;
        // Refusal is stricter than a browser, which reads colspan "2x" as 2 and cuts off a rowspan
        // that runs past its row group. Spaces around the number are accepted.
        bool Ok;
        // Refused tables carry zeros here, which are not compared.
        int Rows, Columns, Cells;
    } cases[] = {
        { "<table><tbody><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", true, 2, 2, 3 },
        { "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", false, 0, 0, 0 }, // hole
        { "<table><tbody><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td colspan=\"2\">c</td></tr></tbody></table>", false, 0,
            0, 0 },
        { "<table><tbody><tr><td rowspan=\"2\">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table>", false, 0, 0, 0 },
        { "<table><tbody><tr><td colspan=\"0\">a</td></tr></tbody></table>", false, 0, 0, 0 },
        { "<table><tbody><tr><td rowspan=\"1001\">a</td></tr></tbody></table>", false, 0, 0, 0 },
        { "<table><tbody><tr><td rowspan=\"3\">a</td></tr><tr></tr></tbody></table>", false, 0, 0, 0 },
        { "<table><thead><tr><td rowspan=\"2\">a</td></tr></thead><tbody><tr></tr></tbody></table>", false, 0, 0,
            0 },
        { "<table><tbody><tr><td colspan=\" 2 \">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table>", true, 2, 2, 3 },
        { "<table><tbody><tr><td colspan=\"2x\">a</td></tr></tbody></table>", false, 0, 0, 0 },
        { "<table><tbody><tr><td><table><tbody><tr><td>i</td><td>j</td></tr><tr><td>k</td><td>l</td></tr></tbody></table></td>"
          "<td>b</td></tr></tbody></table>",
            true, 1, 2, 2 },
        { "<table></table>", false, 0, 0, 0 },
        { "<table><tbody><tr></tr></tbody></table>", false, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        auto document = THtmlDomDocument::Parse(c.Html);
        TTableLogicalGrid grid;
        ASSERT_EQ(BuildTableLogicalGrid(FirstTable(*document), grid), c.Ok) << c.Html;
        if (!c.Ok)
            continue;
        EXPECT_EQ(static_cast<int>(grid.Rows.size()), c.Rows) << c.Html;
        EXPECT_EQ(grid.ColumnCount, c.Columns) << c.Html;
        // A nested table is content of its cell: the table around i, j, k and l has 1 row, 2
        // columns and 2 cells.
        EXPECT_EQ(static_cast<int>(grid.Cells.size()), c.Cells) << c.Html;
    }
    auto document = THtmlDomDocument::Parse(cases[0].Html);
    TTableLogicalGrid grid;
    ASSERT_TRUE(BuildTableLogicalGrid(FirstTable(*document), grid));
    // Slot values count from one: the slot under a holds 1, while a is Cells[0].
    EXPECT_EQ(grid.Slots[1][0], 1);
    EXPECT_EQ(grid.Cells[0].Node, FindElement(document->Root(), "td"));
}

TEST(TableGrid, RowspanZeroCoversTheRestOfItsGroupOnly)
{
    auto document = THtmlDomDocument::Parse("<table><tbody><tr><td rowspan=\"0\">a</td><td>b</td></tr><tr><td>c</td>"
                                            "</tr><tr><td>d</td></tr></tbody><tbody><tr><td>e</td><td>f</td></tr>"
                                            "</tbody></table>");
    TTableLogicalGrid grid;
    ASSERT_TRUE(BuildTableLogicalGrid(FirstTable(*document), grid));
    ASSERT_EQ(grid.Rows.size(), 4U);
    // A rowspan of 0 reaches to the end of the row group. The first tbody has three rows, so the
    // span resolves to 3, and the flag keeps the fact that it was not written as a number of rows.
    EXPECT_EQ(grid.Cells[0].RowSpan, 3);
    EXPECT_TRUE(grid.Cells[0].RowSpanToEnd);
    EXPECT_EQ(grid.Slots[2][0], 1);
    // Row 3 opens the second tbody, where e takes column 0; the span must stop at the group's
    // edge.
    EXPECT_NE(grid.Slots[3][0], 1);
}

TEST(TableGrid, SpannedEmptyRowOnlyWhenCoveredFromAbove)
{
    // A row without cells counts as spanned only if cells from above fill all its columns. With a
    // over two rows and b over one, the slot under b stays open and the answer is false. The
    // difference matters to EnsureEditorCaretAnchors, which leaves a spanned row alone but gives
    // other empty rows a cell.
    const struct {
        const char* Html;
        bool Spanned;
    } cases[] = {
        { "<table><tbody><tr><td rowspan=\"2\">a</td><td rowspan=\"2\">b</td></tr><tr id=\"r\"></tr></tbody></table>", true },
        { "<table><tbody><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr id=\"r\"></tr></tbody></table>", false },
        { "<table><tbody><tr><td>a</td></tr><tr id=\"r\"></tr></tbody></table>", false },
        { "<table><tr id=\"r\"><td>a</td></tr></tbody></table>", false },
    };
    for (const auto& c : cases) {
        auto document = THtmlDomDocument::Parse(c.Html);
        EXPECT_EQ(IsSpannedEmptyTableRow(FindElementById(document->Root(), "r")), c.Spanned) << c.Html;
    }
}

// Each command on the cases it is known by; html5lib and the standard's table model read
// the result back, and the caret must stand in the expected cell.
TEST(TableCommands, PartCasesSerialiseAndReadBackAsRegularGrids)
{
    // A cell crossed by the new row or column grows, one that merely touches it does not. Above
    // row 0, L keeps its rowspan of 2; with rowspan 0 the attribute stays as written, since it
    // takes in the new row anyway. Deleting row 0 moves L into the next row and lowers its span
    // from 3 to 2.
    const struct {
        const char* Name;
        const char* Html;
        // Text of the cell the command starts from. Other names the second cell of a merge and is
        // empty elsewhere.
        const char* Reference;
        const char* Other;
        const char* Command;
        // The exact HTML afterwards. In the first case a covers rows 0 and 1, so "below a" makes
        // the new row number 2. L covers rows 0 to 2 and grows from 3 to 4, and only columns 1 and
        // 2 get new cells. Merged inline texts are joined by a br, but none is added after a block
        // such as p.
        std::string Expected;
        // Size after the command, then the slot where the caret's cell starts. For the first case
        // that is row 2, column 1, because column 0 of the new row belongs to L.
        int Rows, Columns, CaretRow, CaretColumn;
    } cases[] = {
        { "row below a tall cell", "<table><tbody><tr><td rowspan=\"3\">L</td><td rowspan=\"2\">a</td><td>b</td></tr>"
                                   "<tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>",
            "a", "", "row below",
            "<table><tbody><tr><td rowspan=\"4\">L</td><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>"
                + Ph + "</td><td>" + Ph + "</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>",
            4, 3, 2, 1 },
        { "row above row 0", "<table><tbody><tr><td rowspan=\"2\">L</td><td>a</td></tr><tr><td>b</td></tr></tbody></table>", "a", "",
            "row above",
            "<table><tbody><tr><td>" + Ph + "</td><td>" + Ph
                + "</td></tr><tr><td rowspan=\"2\">L</td><td>a</td></tr><tr><td>b</td></tr></tbody></table>",
            3, 2, 0, 1 },
        { "rowspan 0 grows by itself",
            "<table><tbody><tr><td rowspan=\"0\">L</td><td>a</td></tr><tr><td>b</td></tr></tbody></table>", "b", "",
            "row below",
            "<table><tbody><tr><td rowspan=\"0\">L</td><td>a</td></tr><tr><td>b</td></tr><tr><td>" + Ph
                + "</td></tr></tbody></table>",
            3, 2, 2, 1 },
        { "delete the first row",
            "<table><tbody><tr><td rowspan=\"3\">L</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "a",
            "", "delete row", "<table><tbody><tr><td rowspan=\"2\">L</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", 2, 2,
            0, 1 },
        { "column after a two-column cell",
            "<table><tbody><tr><td colspan=\"3\">T</td></tr><tr><td colspan=\"2\">W</td><td>z</td></tr></tbody></table>", "W", "",
            "column after",
            "<table><tbody><tr><td colspan=\"4\">T</td></tr><tr><td colspan=\"2\">W</td><td>" + Ph
                + "</td><td>z</td></tr></tbody></table>",
            2, 4, 1, 2 },
        { "delete a column through a wide cell",
            "<table><tbody><tr><td colspan=\"2\">T</td></tr><tr><td>a</td><td>b</td></tr></tbody></table>", "a", "",
            "delete column", "<table><tbody><tr><td>T</td></tr><tr><td>b</td></tr></tbody></table>", 2, 1, 1, 0 },
        { "merge a and b", "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>", "a", "b",
            "merge", "<table><tbody><tr><td colspan=\"2\">a<br>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>", 2, 2, 0,
            0 },
        { "merge beside block content",
            "<table><tbody><tr><td><p>a</p></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>", "a", "b", "merge",
            "<table><tbody><tr><td colspan=\"2\"><p>a</p>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>", 2, 2, 0, 0 },
        { "split a 2 x 2 cell",
            "<table><tbody><tr><td rowspan=\"2\" colspan=\"2\">X</td><td>a</td></tr><tr><td>b</td></tr></tbody></table>", "X", "",
            "split",
            "<table><tbody><tr><td>X</td><td>" + Ph + "</td><td>a</td></tr><tr><td>" + Ph + "</td><td>" + Ph
                + "</td><td>b</td></tr></tbody></table>",
            2, 3, 0, 0 },
    };
    std::vector<std::string> pages;
    for (const auto& c : cases) {
        auto document = THtmlDomDocument::Parse(c.Html);
        const auto& command = Command(c.Command);
        const uint64_t a = TextId(*document, c.Reference);
        const uint64_t b = *c.Other != 0 ? TextId(*document, c.Other) : a;
        const uint64_t revision = document->Revision();
        ASSERT_TRUE(command.Can(*document, a, b)) << c.Name;
        THtmlNode* caret = nullptr;
        // Starts at -1 so that the 0 expected below proves the command wrote it.
        int offset = -1;
        ASSERT_TRUE(command.Run(*document, a, b, caret, offset)) << c.Name;
        EXPECT_EQ(document->ToHtml(), c.Expected) << c.Name;
        EXPECT_GT(document->Revision(), revision) << c.Name;
        ASSERT_NE(caret, nullptr) << c.Name;
        EXPECT_EQ(offset, 0) << c.Name;
        EXPECT_NE(caret->NodeId, 0U) << c.Name;
        // The caret must be a node the document can look up by its id, since later commands are
        // addressed by id and not by pointer.
        EXPECT_EQ(document->FindNodeById(caret->NodeId), caret) << c.Name;
        const TOwnGrid own = OwnGrid(*document, caret);
        EXPECT_TRUE(own.Built) << c.Name;
        EXPECT_EQ(own.CaretRow, c.CaretRow) << c.Name;
        EXPECT_EQ(own.CaretColumn, c.CaretColumn) << c.Name;
        // One page is added per case, or the test has already stopped, so peers[i] below belongs
        // to cases[i].
        pages.push_back(MarkedHtml(*document, caret));
    }
    const auto peers = PeerGrids(pages);
    ASSERT_EQ(peers.size(), std::size(cases)) << "html5lib did not run";
    for (size_t i = 0; i < peers.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(peers[i].Rows, c.Rows) << c.Name;
        EXPECT_EQ(peers[i].Columns, c.Columns) << c.Name;
        EXPECT_EQ(peers[i].Overlaps, 0) << c.Name;
        // A missing cell need not change the number of rows or columns, but it does leave an empty
        // slot.
        EXPECT_EQ(peers[i].Empty, 0) << c.Name;
        EXPECT_EQ(peers[i].CaretRow, c.CaretRow) << c.Name;
        EXPECT_EQ(peers[i].CaretColumn, c.CaretColumn) << c.Name;
    }
}

TEST(TableCommands, RefusalsChangeNothingAndEveryTwinAgrees)
{
    // Merge is refused, not widened, when a cell sticks out of the rectangle. From a to c the
    // rectangle is rows 0 and 1, but T covers rows 1 and 2; from b to d it is columns 1 and 2, but
    // W covers 0 and 1. Other entries would delete the only row or column, have a hole or an
    // overlong rowspan, describe four columns with col over three real ones, split a single-slot
    // cell or merge a cell with itself.
    const struct {
        const char* Html;
        const char* Reference;
        const char* Other;
        const char* Command;
    } refusals[] = {
        { "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>", "a", "", "delete row" },
        { "<table><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>", "a", "", "delete column" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td rowspan=\"2\">T</td><td>c</td></tr><tr><td>d</td></tr>"
          "</tbody></table>",
            "a", "c", "merge" },
        { "<table><tbody><tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan=\"2\">W</td><td>d</td></tr>"
          "</tbody></table>",
            "b", "d", "merge" },
        { "<table><tbody><tr><td rowspan=\"1000\">a</td><td>b</td></tr>"
          "<tr><td>c</td></tr></tbody></table>",
            "b", "", "row below" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "a", "", "row below" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "a", "", "delete row" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>", "a", "b", "merge" },
        { "<table><col span=\"4\"><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>", "a", "", "column after" },
        { "<table><col span=\"4\"><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>", "a", "", "delete column" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>", "a", "", "split" },
        { "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>", "a", "a", "merge" },
    };
    for (const auto& c : refusals) {
        auto document = THtmlDomDocument::Parse(c.Html);
        const auto& command = Command(c.Command);
        const uint64_t a = TextId(*document, c.Reference);
        const uint64_t b = *c.Other != 0 ? TextId(*document, c.Other) : a;
        // Without this a failed lookup could be mistaken for the refusal under test.
        ASSERT_NE(a, 0U) << c.Html;
        const std::string before = document->ToHtml();
        const uint64_t revision = document->Revision();
        EXPECT_FALSE(command.Can(*document, a, b)) << c.Command << ": " << c.Html;
        // The caret and offset start with junk values, so the checks below show that a refused
        // command resets both and does not leave the caller's old caret in place. The pointer is
        // only compared, never followed.
        THtmlNode* caret = reinterpret_cast<THtmlNode*>(1);
        int offset = 7;
        EXPECT_FALSE(command.Run(*document, a, b, caret, offset)) << c.Command << ": " << c.Html;
        EXPECT_EQ(caret, nullptr);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(document->ToHtml(), before) << c.Command << ": " << c.Html;
        // An unchanged revision shows more than unchanged HTML: a command that edits and then
        // restores the text would still be caught if it counted as a change.
        EXPECT_EQ(document->Revision(), revision) << c.Command << ": " << c.Html;
    }
    // Every twin answers as its command acts, from every text of these tables and of
    // regular ones with spans.
    std::vector<std::string> tables;
    // The refused tables are used again because a command refused on one cell may be allowed on
    // another, and with other commands.
    for (const auto& c : refusals)
        tables.push_back(c.Html);
    tables.push_back("<table><thead><tr><th colspan=\"2\">h</th></tr></thead><tbody><tr><td rowspan=\"0\">a</td>"
                     "<td>b</td></tr><tr><td>c</td></tr></tbody></table>");
    // Here the colgroup describes two columns of a table that has three, the opposite mismatch to
    // the col span of 4 above.
    tables.push_back("<table><colgroup span=\"2\"></colgroup><tr><td rowspan=\"2\" colspan=\"2\">a</td><td>b</td>"
                     "</tr><tr><td>c</td></tr></tbody></table>");
    // Tries all eight commands on every ordered pair of texts, including a text paired with
    // itself. A table with three texts thus takes 8 x 3 x 3 = 72 runs.
    for (const auto& html : tables) {
        auto probe = THtmlDomDocument::Parse(html);
        std::vector<std::string> texts;
        WalkPreOrder(probe->Root(), [&](THtmlNode* node) {
            if (node->Kind == hnText)
                texts.push_back(node->Text);
            return true;
        });
        for (const auto& command : TableCommands()) {
            for (const auto& first : texts) {
                for (const auto& second : texts) {
                    // Each run needs a fresh document, as a command that succeeds changes it. Ids
                    // are looked up again by text for the same reason; nothing is carried over
                    // from the probe.
                    auto document = THtmlDomDocument::Parse(html);
                    const uint64_t a = TextId(*document, first);
                    const uint64_t b = TextId(*document, second);
                    const std::string before = document->ToHtml();
                    const uint64_t revision = document->Revision();
                    const bool can = command.Can(*document, a, b);
                    THtmlNode* caret = nullptr;
                    int offset = 0;
                    EXPECT_EQ(command.Run(*document, a, b, caret, offset), can)
                        << command.Name << " " << first << "/" << second << ": " << html;
                    if (!can) {
                        EXPECT_EQ(document->ToHtml(), before) << command.Name << ": " << html;
                        EXPECT_EQ(document->Revision(), revision) << command.Name << ": " << html;
                    }
                }
            }
        }
    }
}

namespace {

// A regular table of ARows x AColumns slots filled with random rectangles, in one tbody
// or split into a thead and a tbody that no cell crosses.
std::string RandomTable(uint32_t& AState, int ARows, int AColumns)
{
    // About one table in three gets a thead of 1 to ARows - 1 rows, which leaves at least one row
    // for the tbody. ARows must be 2 or more, since the remainder would otherwise be taken by
    // zero.
    const int headRows = NextRandom(AState) % 3 == 0 ? 1 + static_cast<int>(NextRandom(AState) % (ARows - 1)) : 0;
    std::vector<std::vector<bool>> used(static_cast<size_t>(ARows), std::vector<bool>(static_cast<size_t>(AColumns)));
    std::string html = "<table>";
    int number = 0;
    for (int r = 0; r < ARows; ++r) {
        if (r == 0)
            html += headRows > 0 ? "<thead>" : "<tbody>";
        else if (r == headRows)
            html += "</thead><tbody>";
        // The last row of the current group, exclusive. Cutting the height to it keeps a cell from
        // reaching out of the thead: with two head rows, a cell drawn three rows high in row 1
        // becomes one row high.
        const int groupEnd = r < headRows ? headRows : ARows;
        html += "<tr>";
        for (int c = 0; c < AColumns; ++c) {
            if (used[r][c])
                continue;
            int rows = 1 + static_cast<int>(NextRandom(AState) % 3);
            rows = std::min(rows, groupEnd - r);
            int columns = 1 + static_cast<int>(NextRandom(AState) % 3);
            while (c + columns > AColumns || used[r][c + columns - 1])
                --columns;
            // The slots are marked in the lower rows too, so those rows skip them when their turn
            // comes. A row covered completely from above is written as a tr without cells.
            for (int i = r; i < r + rows; ++i)
                for (int j = c; j < c + columns; ++j)
                    used[i][j] = true;
            html += "<td";
            // A cell that reaches the end of its group can be written either way, so half of these
            // use rowspan 0. With groupEnd 4, a cell of two rows in row 2 qualifies. The random
            // number is drawn only when the first two conditions hold.
            const bool toEnd = rows == groupEnd - r && rows > 1 && NextRandom(AState) % 2 == 0;
            if (toEnd)
                html += " rowspan=\"0\"";
            else if (rows > 1)
                html += " rowspan=\"" + std::to_string(rows) + "\"";
            if (columns > 1)
                html += " colspan=\"" + std::to_string(columns) + "\"";
            // Numbered texts let a failure message show which cell went where.
            html += ">c" + std::to_string(number++) + "</td>";
        }
        html += "</tr>";
    }
    html += headRows > 0 ? "</tbody></table>" : "</tbody></table>";
    return html;
}

// Collects the texts inside cells in document order, placeholders included, so that new empty
// cells can be picked as well. The pointers are meant for use before the next change to the
// document.
std::vector<THtmlNode*> CellTexts(THtmlDomDocument& ADocument)
{
    std::vector<THtmlNode*> texts;
    WalkPreOrder(ADocument.Root(), [&](THtmlNode* node) {
        if (node->Kind == hnText && FindAncestorElement(node, { "td", "th" }) != nullptr)
            texts.push_back(node);
        return true;
    });
    return texts;
}

}

// Seeded random tables with spans and random sequences of the commands: every result
// that changed the document is a grid html5lib's reading by the standard agrees with.
TEST(TableCommands, RandomSequencesKeepTheGridRegular)
{
    // A fixed seed drives both the tables and the choice of commands, so a failing sequence comes
    // up again on the next run.
    uint32_t state = 143;
    std::vector<std::string> pages;
    std::vector<TOwnGrid> owns;
    std::vector<std::string> steps;
    for (int table = 0; table < 40; ++table) {
        auto document = THtmlDomDocument::Parse(
            RandomTable(state, 2 + static_cast<int>(NextRandom(state) % 4), 2 + static_cast<int>(NextRandom(state) % 4)));
        // Starts with the table's HTML and gains the name of each command tried, refused ones
        // included, to show in a failure how the document got there.
        std::string story = document->ToHtml();
        for (int step = 0; step < 12; ++step) {
            // Gathered again at each step, because the command before may have removed or added
            // text nodes.
            const auto texts = CellTexts(*document);
            ASSERT_FALSE(texts.empty()) << story;
            // Both picks may hit the same cell. The ids are copied out here, before the command
            // can touch the nodes.
            const uint64_t a = texts[NextRandom(state) % texts.size()]->NodeId;
            const uint64_t b = texts[NextRandom(state) % texts.size()]->NodeId;
            const auto& command = TableCommands()[NextRandom(state) % TableCommands().size()];
            const std::string before = document->ToHtml();
            const bool can = command.Can(*document, a, b);
            THtmlNode* caret = nullptr;
            int offset = 0;
            const bool done = command.Run(*document, a, b, caret, offset);
            ASSERT_EQ(done, can) << command.Name << " after " << story;
            story += std::string(" | ") + command.Name;
            if (!done) {
                // A refused command must leave the document as it was; the sequence then goes on
                // from the same state and adds no page.
                ASSERT_EQ(document->ToHtml(), before) << story;
                continue;
            }
            const TOwnGrid own = OwnGrid(*document, caret);
            ASSERT_TRUE(own.Built) << story << "\n" << document->ToHtml();
            ASSERT_NE(caret->NodeId, 0U) << story;
            // The three vectors grow together, so index i names the same result in each of them
            // and in the script's answers.
            owns.push_back(own);
            steps.push_back(story);
            pages.push_back(MarkedHtml(*document, caret));
        }
    }
    // All results are checked in one script run at the end, not in one run for each step.
    const auto peers = PeerGrids(pages);
    ASSERT_EQ(peers.size(), pages.size()) << "html5lib did not run";
    for (size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i].Overlaps, 0) << steps[i] << "\n" << pages[i];
        EXPECT_EQ(peers[i].Empty, 0) << steps[i] << "\n" << pages[i];
        EXPECT_EQ(peers[i].Rows, owns[i].Rows) << steps[i] << "\n" << pages[i];
        EXPECT_EQ(peers[i].Columns, owns[i].Columns) << steps[i] << "\n" << pages[i];
        EXPECT_EQ(peers[i].CaretRow, owns[i].CaretRow) << steps[i] << "\n" << pages[i];
        EXPECT_EQ(peers[i].CaretColumn, owns[i].CaretColumn) << steps[i] << "\n" << pages[i];
    }
    // There are 40 x 12 = 480 attempts. Were nearly all of them refused, the checks above would
    // pass on almost no data, so more than 150 real changes are required.
    EXPECT_GT(pages.size(), 150U);
}

TEST(TableColumnWidth, WritesOneColElementAndNeverCellWidths)
{
    {
        auto document
            = THtmlDomDocument::Parse("<table><tbody><tr><td>a</td><td width=\"9\">b</td></tr></tbody></table>");
        const uint64_t b = TextId(*document, "b");
        const uint64_t revision = document->Revision();
        // Widths of 23 and 4097 lie outside the accepted range and must not count as a change.
        EXPECT_FALSE(document->SetTableColumnWidthById(b, 23));
        EXPECT_FALSE(document->SetTableColumnWidthById(b, 4097));
        EXPECT_EQ(document->Revision(), revision);
        // The table has no col elements yet, so one is made for each column, and only the one for
        // b gets a width. The width attribute of b's own cell stays as it was.
        ASSERT_TRUE(document->SetTableColumnWidthById(b, 120));
        EXPECT_EQ(document->ToHtml(), "<table><colgroup><col><col style=\"width:120px\"></colgroup><tbody><tr><td>a"
                                      "</td><td width=\"9\">b</td></tr></tbody></table>");
        const uint64_t after = document->Revision();
        // Setting the width the column already has reports false and leaves the revision alone, so
        // it is no change to undo or save.
        EXPECT_FALSE(document->SetTableColumnWidthById(b, 120));
        EXPECT_EQ(document->Revision(), after);
        EXPECT_TRUE(document->SetTableColumnWidthById(b, 96));
        EXPECT_NE(document->ToHtml().find("<col style=\"width:96px\">"), std::string::npos);
    }
    {
        auto document = THtmlDomDocument::Parse(
            "<table><col span=\"3\" id=\"k\"><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>");
        // A col that stands for three columns has to be taken apart before the middle one can get
        // its own width. The id stays on the first piece only, since a repeated id would no longer
        // be unique.
        ASSERT_TRUE(document->SetTableColumnWidthById(TextId(*document, "b"), 120));
        EXPECT_EQ(document->ToHtml(), "<table><colgroup><col id=\"k\"><col style=\"width:120px\"><col></colgroup>"
                                      "<tbody><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>");
    }
    {
        auto document
            = THtmlDomDocument::Parse("<table><col span=\"4\"><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>");
        const std::string before = document->ToHtml();
        // A col span of 4 over three real columns gives no clear match between col elements and
        // columns, so query and command both refuse.
        EXPECT_FALSE(document->CanSetTableColumnWidthById(TextId(*document, "a")));
        EXPECT_FALSE(document->SetTableColumnWidthById(TextId(*document, "a"), 120));
        EXPECT_EQ(document->ToHtml(), before);
    }
}

TEST(TableInsertion, SizeLimits)
{
    auto document = THtmlDomDocument::Parse("<p>abc</p>");
    const uint64_t text = TextId(*document, "abc");
    // The arguments are text id, offset, columns, rows. 63 x 15 = 945 slots are allowed, while 64
    // columns are too many even with one row, and 40 x 30 = 1200 slots are refused.
    EXPECT_TRUE(document->CanInsertTableById(text, 1, 63, 15));
    EXPECT_FALSE(document->CanInsertTableById(text, 1, 64, 1));
    EXPECT_FALSE(document->CanInsertTableById(text, 1, 0, 5));
    EXPECT_FALSE(document->CanInsertTableById(text, 1, 40, 30));
    // The text has three characters, so offsets 0 to 3 are inside it; 4 and -1 are not.
    EXPECT_FALSE(document->CanInsertTableById(text, 4, 1, 1));
    EXPECT_FALSE(document->CanInsertTableById(text, -1, 1, 1));
}

TEST(TableInsertion, AtTextPositions)
{
    const std::string cell = "<td style=\"border:1px solid #b7b7b7;padding:4px\">" + Ph + "</td>";
    const std::string table = "<table style=\"border-collapse:collapse;width:100%\"><tbody><tr>" + cell + cell
        + "</tr><tr>" + cell + cell + "</tr></tbody></table>";
    const std::string small = "<table style=\"border-collapse:collapse;width:100%\"><tbody><tr>" + cell
        + "</tr></tbody></table>";
    // The text is cut at the offset and the blocks or inline runs around it are closed before the
    // table and opened again after it, as with the b in the list item. Where nothing would follow
    // the table, a placeholder paragraph is added so that the caret can get behind it. At offset 0
    // the empty first half stays as a placeholder paragraph.
    const struct {
        const char* Name;
        std::string Html;
        std::string Reference;
        int Offset;
        int Columns, Rows;
        // An empty string marks a case that must be refused and leave the document unchanged.
        std::string Expected;
    } cases[] = {
        { "splits a paragraph", "<body><p>abcdef</p></body>", "abcdef", 3, 2, 2,
            "<body><p>abc</p>" + table + "<p>def</p></body>" },
        { "an empty paragraph goes", "<body><p>" + Ph + "</p></body>", "\xC2\xA0", 0, 1, 1,
            "<body>" + small + "<p>" + Ph + "</p></body>" },
        { "into a cell between its text", "<table><tbody><tr><td>xy</td></tr></tbody></table>", "xy", 1, 1, 1,
            "<table><tbody><tr><td>x" + small + "y</td></tr></tbody></table>" },
        { "at the end of a cell's text", "<table><tbody><tr><td>xy</td></tr></tbody></table>", "xy", 2, 1, 1,
            "<table><tbody><tr><td>xy" + small + "<p>" + Ph + "</p></td></tr></tbody></table>" },
        { "into a list item in a bold run", "<ul><li><b>xy</b></li></ul>", "xy", 1, 1, 1,
            "<ul><li><b>x</b>" + small + "<b>y</b></li></ul>" },
        { "offset 0 keeps the empty first half", "<body><p>abc</p></body>", "abc", 0, 1, 1,
            "<body><p>" + Ph + "</p>" + small + "<p>abc</p></body>" },
        { "into a cell holding only a placeholder", "<table><tbody><tr><td>" + Ph + "</td></tr></tbody></table>",
            "\xC2\xA0", 0, 1, 1, "<table><tbody><tr><td>" + small + "<p>" + Ph + "</p></td></tr></tbody></table>" },
        { "a p inside a span refuses", "<div><span><p>ab</p></span></div>", "ab", 1, 1, 1, "" },
    };
    for (const auto& c : cases) {
        auto document = THtmlDomDocument::Parse(c.Html);
        THtmlNode* reference = FindText(document->Root(), c.Reference);
        ASSERT_NE(reference, nullptr) << c.Name;
        const std::string before = document->ToHtml();
        const uint64_t revision = document->Revision();
        THtmlNode* caret = nullptr;
        int offset = -1;
        EXPECT_EQ(document->CanInsertTableById(reference->NodeId, c.Offset, c.Columns, c.Rows), !c.Expected.empty())
            << c.Name;
        const bool done = document->InsertTableById(reference->NodeId, c.Offset, c.Columns, c.Rows, caret, offset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(done) << c.Name;
            EXPECT_EQ(document->ToHtml(), before) << c.Name;
            EXPECT_EQ(document->Revision(), revision) << c.Name;
            continue;
        }
        ASSERT_TRUE(done) << c.Name;
        EXPECT_EQ(document->ToHtml(), c.Expected) << c.Name;
        EXPECT_GT(document->Revision(), revision) << c.Name;
        ASSERT_NE(caret, nullptr) << c.Name;
        EXPECT_EQ(offset, 0) << c.Name;
        EXPECT_NE(caret->NodeId, 0U) << c.Name;
        // The caret belongs in the first cell of the new table. If the source already has a td,
        // that outer cell comes first in document order and the new one is at index 1, otherwise
        // at index 0.
        THtmlNode* inserted = FindElement(document->Root(), "td", c.Html.find("<td") != std::string::npos ? 1 : 0);
        EXPECT_EQ(FindAncestorElement(caret, { "td" }), inserted) << c.Name;
    }
}

TEST(CaretAnchors, AddsWhatIsMissingOnce)
{
    // The scaffold attribute marks the outermost element that had to be created: in an empty thead
    // that is the tr, not the th inside it. An existing p or td only receives the placeholder and
    // no mark. Content under contenteditable="false" is left alone.
    const struct {
        const char* Name;
        const char* Html;
        std::string Expected;
        // Counts repaired places, not created nodes: the tr with its th and placeholder is 1, an
        // empty paragraph and an empty cell are 2.
        int Added;
    } cases[] = {
        { "empty text", "", "<p data-vel-editor-scaffold=\"1\">" + Ph + "</p>", 1 },
        { "empty list", "<ul></ul>", "<ul><li data-vel-editor-scaffold=\"1\">" + Ph + "</li></ul>", 1 },
        { "empty row", "<table><tbody><tr></tr></tbody></table>",
            "<table><tbody><tr><td data-vel-editor-scaffold=\"1\">" + Ph + "</td></tr></tbody></table>", 1 },
        { "empty paragraph and cell", "<p></p><table><tbody><tr><td></td></tr></tbody></table>",
            "<p>" + Ph + "</p><table><tbody><tr><td>" + Ph + "</td></tr></tbody></table>", 2 },
        { "spanned empty row",
            "<table><tbody><tr><td rowspan=\"2\">a</td></tr><tr></tr></tbody></table>",
            "<table><tbody><tr><td rowspan=\"2\">a</td></tr><tr></tr></tbody></table>", 0 },
        { "not editable", "<div contenteditable=\"false\"><table><tbody><tr><td></td></tr></tbody></table><p></p></div><p>x</p>",
            "<div contenteditable=\"false\"><table><tbody><tr><td></td></tr></tbody></table><p></p></div><p>x</p>", 0 },
        { "text only", "<p>x</p>", "<p>x</p>", 0 },
        { "empty head group and body", "<body><table><thead></thead><tbody><tr><td>x</td></tr></tbody></table></body>",
            "<body><table><thead><tr data-vel-editor-scaffold=\"1\"><th>" + Ph
                + "</th></tr></thead><tbody><tr><td>x</td></tr></tbody></table></body>",
            1 },
        { "empty body", "<html><body></body></html>", "<html><body><p data-vel-editor-scaffold=\"1\">" + Ph + "</p></body></html>", 1 },
    };
    for (const auto& c : cases) {
        auto document = THtmlDomDocument::Parse(c.Html);
        const uint64_t revision = document->Revision();
        EXPECT_EQ(document->EnsureEditorCaretAnchors(), c.Added) << c.Name;
        EXPECT_EQ(document->ToHtml(), c.Expected) << c.Name;
        EXPECT_EQ(document->Revision() > revision, c.Added > 0) << c.Name;
        const uint64_t after = document->Revision();
        // A second call must find nothing to do, or each load of a document would add more anchors
        // and raise its revision.
        EXPECT_EQ(document->EnsureEditorCaretAnchors(), 0) << c.Name;
        EXPECT_EQ(document->Revision(), after) << c.Name;
        // The editing model's road: serialise, parse again; every node has an id and
        // nothing more is missing.
        auto again = THtmlDomDocument::Parse(document->ToHtml());
        WalkPreOrder(again->Root(), [&](THtmlNode* node) {
            EXPECT_NE(node->NodeId, 0U) << c.Name;
            return true;
        });
        EXPECT_EQ(again->EnsureEditorCaretAnchors(), 0) << c.Name;
    }
}

// The editing model's road for a mail with a table: anchors, the text parsed again, a
// row inserted and two cells merged; the exported body is read back by the peer and
// rendered into a PNG (its path is printed) that shows the merged cell and the new row.
TEST(TableEditingRoad, MailWithTableRendersMergedCellAndNewRow)
{
    const std::string cell = "<td style=\"border:1px solid #000;padding:4px\">";
    const std::string mail = "<html><body><p>Hallo,</p><table style=\"border-collapse:collapse\"><tr>" + cell
        + "a</td>" + cell + "b</td></tr><tr>" + cell + "c</td>" + cell + "</td></tr></table><p>Gruß</p></body></html>";
    auto loaded = THtmlDomDocument::Parse(mail);
    // Only the fourth cell is empty, so exactly one anchor is added.
    ASSERT_EQ(loaded->EnsureEditorCaretAnchors(), 1);
    auto document = THtmlDomDocument::Parse(loaded->ToHtml());
    ASSERT_EQ(document->EnsureEditorCaretAnchors(), 0);
    THtmlNode* caret = nullptr;
    int offset = 0;
    // The new row goes in below the last one, which makes the table three rows high. The merge
    // that follows changes spans only, so the script must still count two columns.
    ASSERT_TRUE(document->InsertTableRowById(TextId(*document, "c"), false, caret, offset));
    ASSERT_TRUE(document->MergeTableCellsById(TextId(*document, "a"), TextId(*document, "b"), caret, offset));
    const std::string exported = document->ToHtmlForExport();
    EXPECT_NE(exported.find("colspan=\"2\">a<br>b</td>"), std::string::npos) << exported;
    // No caret is marked in the exported text, so the caret numbers of the answer are not
    // compared.
    const auto peers = PeerGrids({ exported });
    ASSERT_EQ(peers.size(), 1U) << "html5lib did not run";
    EXPECT_EQ(peers[0].Rows, 3);
    EXPECT_EQ(peers[0].Columns, 2);
    EXPECT_EQ(peers[0].Overlaps, 0);
    EXPECT_EQ(peers[0].Empty, 0);

    const auto folder = std::filesystem::temp_directory_path();
    const auto page = folder / "velmora-table-editing.html";
    const auto image = folder / "velmora-table-editing.png";
    std::ofstream(page, std::ios::binary) << exported;
    // An image left from an earlier run would satisfy the existence check below even if the tool
    // failed now.
    std::filesystem::remove(image);
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    RunCommand("QT_QPA_PLATFORM=offscreen '" + tool + "' render --width 320 --height 200 '" + page.string() + "' '"
        + image.string() + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(image));
    // Rules out an empty or cut-off file; the picture itself is there for a person to look at and
    // stays in the temp folder.
    EXPECT_GT(std::filesystem::file_size(image), 100U);
    std::cout << "rendered: " << image.string() << "\n";
}

// A row inserted through a cell must not give it a rowspan above 1000; above the cell's
// first row nothing grows, and 999 may still become 1000.
TEST(TableCommands, RowInsertionKeepsRowspansWithinTheLimit)
{
    // Builds ASpan rows in which L spans them all. For 3, row 0 holds L and b0, and rows 1 and 2
    // hold just b1 and b2.
    const auto table = [](int ASpan) {
        std::string html = "<table><tbody>";
        for (int r = 0; r < ASpan; ++r) {
            html += "<tr>";
            if (r == 0)
                html += "<td rowspan=\"" + std::to_string(ASpan) + "\">L</td>";
            html += "<td>b" + std::to_string(r) + "</td></tr>";
        }
        return html + "</tbody></table>";
    };
    {
        auto document = THtmlDomDocument::Parse(table(1000));
        const uint64_t b = TextId(*document, "b0");
        const uint64_t revision = document->Revision();
        THtmlNode* caret = nullptr;
        int offset = 0;
        // A row below b0 falls inside L and would need a rowspan of 1001, which the grid refuses.
        EXPECT_FALSE(document->CanInsertTableRowById(b, false));
        EXPECT_FALSE(document->InsertTableRowById(b, false, caret, offset));
        EXPECT_EQ(document->Revision(), revision);
        EXPECT_EQ(document->ToHtml(), table(1000));
        // Above b0 the new row lies before L's first row, so L moves down whole and keeps 1000
        // although the table now has 1001 rows.
        EXPECT_TRUE(document->InsertTableRowById(b, true, caret, offset));
        EXPECT_NE(document->ToHtml().find("<td rowspan=\"1000\">L</td>"), std::string::npos);
    }
    {
        auto document = THtmlDomDocument::Parse(table(999));
        THtmlNode* caret = nullptr;
        int offset = 0;
        // The new row falls inside L and takes it from 999 to 1000. Building the grid again shows
        // that this last allowed value is still accepted.
        EXPECT_TRUE(document->InsertTableRowById(TextId(*document, "b5"), false, caret, offset));
        TTableLogicalGrid grid;
        ASSERT_TRUE(BuildTableLogicalGrid(FirstTable(*document), grid));
        EXPECT_EQ(grid.Cells[0].RowSpan, 1000);
    }
}
