/*
 * Checks the rich document model from the bottom up: single runs, then blocks with their runs and
 * table rows, then the page layout and the whole document. A block holds its content both as
 * markup text and as parsed runs, and several tests pin down when one side follows the other. The
 * tests share no state, as each builds its own objects.
 */
#include "velRichEditor/Document/RichDocument.h"

#include <gtest/gtest.h>

using namespace velRichEditor;

namespace {

constexpr auto kBold = TVelRichInlineStyle::vrisBold;

}

TEST(RichRun, ColourIsNormalised) {
  // Blanks around the value go first, then a bare value of six or eight digits gets a leading #.
  // Other lengths such as "1234" or "123456789" stay as written, and blanks alone end up empty.
  const struct {
    const char* Input;
    const char* Stored;
  } cases[] = {{" 00ff00 ", "#00ff00"}, {"#00ff00", "#00ff00"}, {"1234", "1234"}, {"ff0000", "#ff0000"},
      {"red", "red"}, {"#FFF", "#FFF"}, {"AABBCCDD", "#AABBCCDD"}, {"123456789", "123456789"}, {"   ", ""}};
  for (const auto& c : cases) {
    const TVelRichRun run(QStringLiteral("x"), {}, {}, {}, 0, QString::fromUtf8(c.Input));
    EXPECT_EQ(run.TextColor(), QString::fromUtf8(c.Stored)) << c.Input;
  }
}

TEST(RichRun, FontAttributes) {
  EXPECT_FALSE(TVelRichRun(QStringLiteral("x"), {}, {}, QStringLiteral("  "), 0, QStringLiteral(" ")).HasFontAttributes());
  EXPECT_TRUE(TVelRichRun(QStringLiteral("x"), {}, {}, QStringLiteral("Arial")).HasFontAttributes());
  EXPECT_TRUE(TVelRichRun(QStringLiteral("x"), {}, {}, {}, 0.5f).HasFontAttributes());
  EXPECT_TRUE(TVelRichRun(QStringLiteral("x"), {}, {}, {}, 0, QStringLiteral("red")).HasFontAttributes());
}

TEST(RichBlock, TextParsesIntoRuns) {
  const TVelRichBlock block(TVelRichBlockKind::vrbkParagraph, QStringLiteral("**bold** plain"), 0);
  ASSERT_EQ(block.Runs().size(), 2u);
  EXPECT_EQ(block.Runs()[0].Text(), u"bold");
  EXPECT_EQ(block.Runs()[0].Styles(), TVelRichInlineStyles({kBold}));
  EXPECT_EQ(block.Runs()[1].Text(), u" plain");
  EXPECT_TRUE(block.Runs()[1].Styles().IsEmpty());

  EXPECT_TRUE(TVelRichBlock(TVelRichBlockKind::vrbkParagraph, QString(), 0).Runs().empty());
  // A table keeps its text unparsed, so the asterisks come back literally instead of turning into
  // a bold run.
  TVelRichBlock table(TVelRichBlockKind::vrbkTable, QStringLiteral("**x**"), 0);
  EXPECT_TRUE(table.Runs().empty());
  EXPECT_EQ(table.RunsToMarkupText(), u"**x**");
}

TEST(RichBlock, EqualTextKeepsEditedRunsUntilSync) {
  TVelRichBlock block(TVelRichBlockKind::vrbkParagraph, QStringLiteral("plain"), 0);
  block.MutableRuns()[0].SetStyles({kBold});
  // Setting the text the block already holds must not parse it again, or the bold put on the run
  // above would be lost. Only SyncTextFromRuns carries that bold into the text.
  block.SetText(QStringLiteral("plain"));
  EXPECT_EQ(block.Runs()[0].Styles(), TVelRichInlineStyles({kBold}));
  block.SyncTextFromRuns();
  EXPECT_EQ(block.Text(), u"**plain**");
  ASSERT_EQ(block.Runs().size(), 1u);
  EXPECT_EQ(block.Runs()[0].Styles(), TVelRichInlineStyles({kBold}));
}

TEST(RichBlock, AddTableRowTrimsAndGrowsColumnWidths) {
  auto table = TVelRichBlock::CreateTable();
  table->AddTableRow(QStringList{QStringLiteral(" a "), QStringLiteral("b")});
  EXPECT_EQ(table->Rows().back(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(table->ColumnWidths(), (std::vector<int>{160, 160}));
  table->AddTableRow(QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  // Missing columns are added at 160 each, and a shorter row later takes none away: rows of two,
  // three and one cells leave 2, 3 and 3 widths.
  EXPECT_EQ(table->ColumnWidths(), (std::vector<int>{160, 160, 160}));
  table->AddTableRow(QStringList{QStringLiteral("only")});
  EXPECT_EQ(table->ColumnWidths().size(), 3u);
  table->AddTableRow(QStringList{});
  EXPECT_TRUE(table->Rows().back().isEmpty());
  EXPECT_EQ(table->Rows().size(), 4u);
}

TEST(RichBlock, TableLineCells) {
  // One bar at either end frames the row and makes no cell, so "||" holds one empty cell and "|"
  // none. An escaped bar does not split, and its backslash stays in the cell.
  const struct {
    const char* Line;
    QStringList Cells;
  } cases[] = {
      {"| a |  | b |", {"a", "", "b"}},
      {"|  | x |", {"", "x"}},
      {"|", {}},
      {"||", {""}},
      {"|  |", {""}},
      {"lead | mid | trail", {"lead", "mid", "trail"}},
      {"| a \\| b | c |", {"a \\| b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTableLine(QString::fromUtf8(c.Line)), c.Cells) << c.Line;
}

TEST(RichBlock, RunRangeOutsideTheRunsIsFalse) {
  const TVelRichBlock block(TVelRichBlockKind::vrbkParagraph, QStringLiteral("a **b**"), 0);
  QPoint range(5, 5);
  EXPECT_FALSE(block.TryGetRunTextRange(-1, range));
  EXPECT_EQ(range, QPoint(0, 0));
  range = QPoint(5, 5);
  EXPECT_FALSE(block.TryGetRunTextRange(2, range));
  EXPECT_EQ(range, QPoint(0, 0));
  EXPECT_TRUE(block.TryGetRunTextRange(1, range));
  // x is the start in the markup and y the length: in "a **b**" the letter b stands at 4, after "a
  // " and two asterisks, and is 1 long.
  EXPECT_EQ(range, QPoint(4, 1));
}

TEST(RichPageLayout, DefaultsAndClear) {
  TVelRichPageLayout layout;
  EXPECT_TRUE(layout.IsDefault());
  layout.HeaderText = QStringLiteral("   ");
  EXPECT_TRUE(layout.IsDefault());
  layout.ShowPageNumbers = true;
  EXPECT_FALSE(layout.IsDefault());

  TVelRichDocument document;
  document.SetTitle(QStringLiteral("Brief"));
  document.PageLayout().PageWidth = 500;
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("x"), 0);
  document.Clear();
  EXPECT_EQ(document.Title(), u"Brief");
  EXPECT_TRUE(document.PageLayout().IsDefault());
  EXPECT_TRUE(document.Blocks().empty());
}
