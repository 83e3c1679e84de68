// Where the preview's elements stand in the markup text: blocks, runs, table cells and
// image descriptions, walked over texts as the editor holds them (lines joined by CR LF).

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Preview/PreviewSourceMap.h"
#include "velRichEditor/Preview/PreviewText.h"

#include <gtest/gtest.h>

namespace {

using velRichEditor::TPreviewSourceRange;
namespace SourceMap = velRichEditor::PreviewSourceMap;

// Joins the lines with CR LF and adds no break after the last one, so each break counts two
// characters in the offsets the tests expect. Decoding from UTF-8 makes "ü" a single QChar, which
// keeps lengths in UTF-16 units rather than bytes.
QString SourceMapLines(std::initializer_list<const char*> ALines) {
  QStringList lines;
  for (const char* line : ALines) lines.append(QString::fromUtf8(line));
  return lines.join(QStringLiteral("\r\n"));
}

TEST(PreviewSourceMap, BlockRangesFollowTheLineModel) {
  struct Case {
    QString Text;
    int Block;
    TPreviewSourceRange Range;
  };
  // The page directive is not a block of its own: its 16 characters and the break put block 0 at
  // 18. The 7 characters include the "# " prefix, since a block range covers the whole source
  // line.
  const QString directive = SourceMapLines({"%%page A4 narrow", "# Titel"});
  // Pins the length on which the 18 in the table of cases rests, so an edit of the directive text
  // fails here rather than as a puzzling offset.
  ASSERT_EQ(QStringLiteral("%%page A4 narrow").size(), 16);
  // Rows of 9, 13 and 9 characters with three breaks of 2 give 37, which is the table's length and
  // also the start of "Danach".
  const QString table = SourceMapLines({"| A | B |", "| --- | --- |", "| 1 |   |", "Danach"});
  // An empty line is a block of length 0, at 5 + 2 = 7. The next block starts at 9, and its 12
  // characters keep the two leading blanks.
  const QString mixed = SourceMapLines({"Erste", "", "  Eingerückt"});
  const Case cases[] = {
      {directive, 0, {18, 7}},
      // The table with the line break after its last row, then the paragraph.
      {table, 0, {0, 37}},
      {table, 1, {37, 6}},
      {mixed, 0, {0, 5}},
      {mixed, 1, {7, 0}},
      {mixed, 2, {9, 12}},
  };
  for (const Case& c : cases) {
    TPreviewSourceRange range;
    ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(c.Text, c.Block, range)) << c.Block;
    EXPECT_EQ(range, c.Range) << c.Text.toStdString() << " block " << c.Block;
  }
  TPreviewSourceRange range;
  // The directive text holds one block, so index 1 is already past the end. A refused index
  // answers false instead of being clamped.
  EXPECT_FALSE(SourceMap::TryGetBlockSourceRange(directive, 1, range));
  EXPECT_FALSE(SourceMap::TryGetBlockSourceRange(directive, -1, range));
}

TEST(PreviewSourceMap, TheModelFollowsTheTextWhateverBufferItStandsIn) {
  // The same text in a buffer of its own, then a changed text of the same length in the
  // buffer the model took over (changed in place), then the first text again.
  const QString first = SourceMapLines({"Erste", "", "Zweite"});
  TPreviewSourceRange range;
  ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(first, 2, range));
  EXPECT_EQ(range, (TPreviewSourceRange{9, 6}));
  // This constructor copies the characters, so equal text now stands at a different address, which
  // the next assertion confirms.
  QString copy(first.constData(), first.size());
  ASSERT_NE(copy.constData(), first.constData());
  ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(copy, 2, range));
  EXPECT_EQ(range, (TPreviewSourceRange{9, 6}));
  // Overwriting the first CR LF turns "Erste" and the empty line into the single line "ErsteXY"
  // while the length stays the same. A look-up that recognised its text by length alone would
  // still answer {0, 5}.
  copy[5] = u'X';
  copy[6] = u'Y';
  ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(copy, 0, range));
  EXPECT_EQ(range, (TPreviewSourceRange{0, 7}));
  // The changed text has two lines left, so the index that was valid before must now fail.
  EXPECT_FALSE(SourceMap::TryGetBlockSourceRange(copy, 2, range));
  ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(first, 0, range));
  EXPECT_EQ(range, (TPreviewSourceRange{0, 5}));
  ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(first, 2, range));
  EXPECT_EQ(range, (TPreviewSourceRange{9, 6}));
}

// Row 0 is the header and row 1 the first data row; the delimiter row is not counted. Positions
// are offsets into the whole text, not into the table row.
TEST(PreviewSourceMap, TableCellsCountDataRowsAndFindBlankCells) {
  const QString text = SourceMapLines({"| A | B |", "| --- | :---: |", "| 1 |   |"});
  struct Case {
    int Row;
    int Column;
    bool Found;
    TPreviewSourceRange Range;
  };
  // The data row begins at 9 + 2 + 15 + 2 = 28. Its first cell therefore starts at 30, and the
  // blank cell at 33, right behind the pipe at 32.
  const int dataRow = static_cast<int>(text.indexOf(QStringLiteral("| 1 |")));
  const Case cases[] = {
      {0, 0, true, {2, 1}},
      {0, 1, true, {6, 1}},
      {1, 0, true, {dataRow + 2, 1}},
      // Only blanks: length 0 right after the opening pipe.
      {1, 1, true, {dataRow + 5, 0}},
      {1, 2, false, {}},
      {2, 0, false, {}},
      {-1, 0, false, {}},
      {0, -1, false, {}},
  };
  for (const Case& c : cases) {
    TPreviewSourceRange range;
    EXPECT_EQ(SourceMap::TryGetCellSourceRange(text, 0, c.Row, c.Column, range), c.Found) << c.Row << "," << c.Column;
    // The range is compared for found cells only; nothing is expected of its content after a false
    // answer.
    if (c.Found) { EXPECT_EQ(range, c.Range) << c.Row << "," << c.Column; }
  }
  TPreviewSourceRange range;
  EXPECT_FALSE(SourceMap::TryGetCellSourceRange(QStringLiteral("Kein Tisch"), 0, 0, 0, range));
}

TEST(PreviewSourceMap, ImageDescriptions) {
  // The description starts at 10: "Text" and its break take 6 characters, the indent and "!["
  // another 4. Block 0 is refused because it is no image, block 7 because it does not exist.
  const QString text = SourceMapLines({"Text", "  ![Bild](bild.png)", "![](leer.png)"});
  TPreviewSourceRange range;
  ASSERT_TRUE(SourceMap::TryGetImageAltRange(text, 1, range));
  EXPECT_EQ(range.Length, 4);
  EXPECT_EQ(text.mid(range.Start, range.Length), QStringLiteral("Bild"));
  EXPECT_FALSE(SourceMap::TryGetImageAltRange(text, 0, range));
  EXPECT_FALSE(SourceMap::TryGetImageAltRange(text, 7, range));
}

// The tests on this fixture build preview and memo widgets, which need a QApplication first. The
// tests above work on plain strings and do without it.
class PreviewSourceMapView : public ::testing::Test {
protected:
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
};

TEST_F(PreviewSourceMapView, RunRangesStartBehindTheLinePrefix) {
  velRichEditor::TVelDocumentPreview preview;
  velRichEditor::TVelMemo memo;
  memo.AssignText(SourceMapLines({"## Kopf **fett**", "12. Punkt **zwei**", "- Liste", "> Zitat *schräg*", "Absatz"}));
  preview.SetEditor(&memo);
  // The ranges are offsets into the preview's surface text, so the expected pieces are cut from
  // that and not from the literal lines.
  const QString& text = preview.SurfaceText();
  struct Case {
    int Block;
    int Run;
    const char* Text;
  };
  const Case cases[] = {
      {0, 0, "Kopf "}, {0, 1, "fett"}, {1, 0, "Punkt "}, {1, 1, "zwei"}, {2, 0, "Liste"}, {3, 1, "schräg"}, {4, 0, "Absatz"},
  };
  for (const Case& c : cases) {
    TPreviewSourceRange range;
    // A run's tag is {1, block, run}. Markup such as "**" lies outside the range: block 0 splits
    // into "Kopf " and "fett".
    ASSERT_TRUE(preview.TryGetRunSourceRange({1, c.Block, c.Run}, range)) << c.Block << ":" << c.Run;
    EXPECT_EQ(text.mid(range.Start, range.Length), QString::fromUtf8(c.Text)) << c.Block << ":" << c.Run;
  }
  // The two-digit number: the run starts after "12. ".
  TPreviewSourceRange numbered;
  ASSERT_TRUE(preview.TryGetRunSourceRange({1, 1, 0}, numbered));
  EXPECT_EQ(numbered.Start, text.indexOf(QStringLiteral("12. ")) + 4);
}

TEST_F(PreviewSourceMapView, BadIndexesAnswerFalse) {
  velRichEditor::TVelDocumentPreview preview;
  velRichEditor::TVelMemo memo;
  memo.AssignText(SourceMapLines({"Absatz", "| A |", "![Bild](b.png)"}));
  preview.SetEditor(&memo);
  std::vector<int> parsed;
  // ParseBinding accepts "x" and stores -1 for it, so a malformed tag gets past parsing and has to
  // be refused by the look-up itself.
  ASSERT_TRUE(velRichEditor::PreviewText::ParseBinding(QStringLiteral("1|x|0"), parsed));
  // Covers negative and too large indexes, a tag with its run missing, and block 1, a table, which
  // answers no run look-up.
  const std::vector<std::vector<int>> badRuns = {{1, -1, 0}, {1, 0, -1}, {1, 0, 5}, {1, 9, 0}, {1, 0}, parsed, {1, 1, 0}};
  for (const auto& tag : badRuns) {
    TPreviewSourceRange range;
    EXPECT_FALSE(preview.TryGetRunSourceRange(tag, range)) << tag.size();
  }
  // A cell's tag is {3, block, row, column}. The table has one row with one cell, so row 1 and
  // column 1 are already outside, and block 0 is a paragraph.
  const std::vector<std::vector<int>> badCells = {{3, 0, 0, 0}, {3, 1, 1, 0}, {3, 1, 0, 1}, {3, 1, 0}, {3, -1, 0, 0}, {3, 7, 0, 0}};
  for (const auto& tag : badCells) {
    TPreviewSourceRange range;
    EXPECT_FALSE(preview.TryGetCellSourceRange(tag, range));
  }
  TPreviewSourceRange range;
  // The one valid cell must be found, otherwise the refusals above would also pass with a look-up
  // that always fails.
  EXPECT_TRUE(preview.TryGetCellSourceRange({3, 1, 0, 0}, range));
  for (int block : {-1, 0, 1, 3}) EXPECT_FALSE(preview.TryGetImageAltRange(block, range)) << block;
  EXPECT_TRUE(preview.TryGetImageAltRange(2, range));
  for (int block : {-1, 3, 100}) EXPECT_FALSE(preview.TryGetBlockSourceRange(block, range)) << block;
}

TEST_F(PreviewSourceMapView, RunRangeCacheLivesForOneRefresh) {
  velRichEditor::TVelDocumentPreview preview;
  velRichEditor::TVelMemo memo;
  memo.AssignText(QStringLiteral("Eins **zwei**"));
  preview.SetEditor(&memo);
  TPreviewSourceRange range;
  ASSERT_TRUE(preview.TryGetRunSourceRange({1, 0, 1}, range));
  // The look-up itself fills the cache; its one entry is the run just asked for.
  EXPECT_EQ(preview.RunSelectionCacheSize(), 1);
  // The editor's text changes; the cached range stands until the next refresh.
  memo.AssignText(QStringLiteral("Vorne Eins **zwei**"));
  TPreviewSourceRange cached;
  ASSERT_TRUE(preview.TryGetRunSourceRange({1, 0, 1}, cached));
  EXPECT_EQ(cached, range);
  preview.RefreshPreview();
  // The refresh empties the cache and computes nothing ahead; the next look-up reads the new text.
  EXPECT_EQ(preview.RunSelectionCacheSize(), 0);
  TPreviewSourceRange fresh;
  ASSERT_TRUE(preview.TryGetRunSourceRange({1, 0, 1}, fresh));
  EXPECT_EQ(preview.SurfaceText().mid(fresh.Start, fresh.Length), QStringLiteral("zwei"));
  // "Vorne " puts 6 characters in front, moving "zwei" from 7 to 13.
  EXPECT_EQ(fresh.Start, range.Start + 6);
}

}  // namespace

namespace {

// The look-ups count blocks as the markup reader does: the same number of blocks, each
// block's range holding that block's text.
TEST(PreviewSourceMap, BlockNumbersMatchTheMarkupReader) {
  // Mixes directives, single and double empty lines, a table and an image, the places where two
  // separate ways of counting blocks could drift apart.
  const QString text = SourceMapLines({"%%page A4", "# Titel", "", "Absatz", "%%table cols=100,200", "| A | B |",
      "| --- | --- |", "| 1 | 2 |", "", "![Bild](b.png)", "- Punkt", "", "", "> Zitat"});
  velRichEditor::TVelRichDocument document;
  document.LoadFromMarkupText(text);
  const auto& blocks = document.Blocks();
  int count = 0;
  TPreviewSourceRange range;
  while (SourceMap::TryGetBlockSourceRange(text, count, range)) ++count;
  // Has to be an assertion that stops the test, because the loop below uses the same index for the
  // reader's blocks.
  ASSERT_EQ(count, static_cast<int>(blocks.size()));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(SourceMap::TryGetBlockSourceRange(text, i, range));
    const QString source = text.mid(range.Start, range.Length);
    const auto& block = *blocks[static_cast<size_t>(i)];
    // A table is checked by its first header cell, which also shows that the "%%table" line above
    // it is outside the range. Other blocks are tested with contains, since the source still
    // carries prefixes such as "# " that the block's text lacks.
    if (block.Kind() == velRichEditor::TVelRichBlockKind::vrbkTable)
      EXPECT_TRUE(source.startsWith(QStringLiteral("| A |"))) << i;
    else if (block.Kind() == velRichEditor::TVelRichBlockKind::vrbkImage)
      EXPECT_TRUE(source.contains(block.Text())) << i;
    else
      EXPECT_TRUE(source.contains(block.Text())) << i << " " << source.toStdString() << " / " << block.Text().toStdString();
  }
}

}  // namespace
