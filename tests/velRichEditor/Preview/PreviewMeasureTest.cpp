// Text measurement and layout tokens of the preview under the pinned font set: the
// measure cache and its keys, tokens of a block, long words cut to the column, the line
// heights found from the laid-out lines, the heights of image and table blocks, column
// widths and placement.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <gtest/gtest.h>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichBlock;
using velRichEditor::TVelRichBlockKind;
using velRichEditor::TVelRichDocument;

// GoogleTest makes a new fixture object for each test, so each one starts with its own view: the
// cache counts, the content width and the selection of one test never reach the next. The view is
// a member and thus constructed with the fixture, which is why the application has to exist at
// suite level already; SetUp would run too late for it.
class PreviewMeasure : public ::testing::Test {
protected:
  // Before the fixture, which holds the view, is made.
  static void SetUpTestSuite() { PreviewTest::EnsurePreviewApplication(); }
  TVelDocumentPreview Preview;
};

TEST_F(PreviewMeasure, MeasureKeysAndTheCache) {
  // A key joins the text, the size in tenths, four style digits and the family in lower case with
  // bars: 15 becomes 150, and bold sets the first digit. Lower case lets two spellings of one
  // family share an entry.
  EXPECT_EQ(TVelDocumentPreview::MeasureKey(QStringLiteral("Hallo"), 15, velRichEditor::pfsBold, QStringLiteral("Georgia")),
      QStringLiteral("Hallo|150|1000|georgia"));
  // Sizes are rounded to tenths, not cut: 11.35 gives 114. The exact half 112.5 goes down to 112,
  // so halves are not simply rounded up. An empty family leaves the last field empty.
  EXPECT_EQ(TVelDocumentPreview::MeasureKey(QStringLiteral("x"), 11.25f, 0, QString()), QStringLiteral("x|112|0000|"));
  // Flags joined with | each set their own digit, here the second and the fourth.
  EXPECT_EQ(TVelDocumentPreview::MeasureKey(QStringLiteral("x"), 11.35f, velRichEditor::pfsItalic | velRichEditor::pfsStrikeOut,
                QStringLiteral("A")),
      QStringLiteral("x|114|0101|a"));

  // Empty text is answered with zero and leaves no entry, so the counts below start from 0.
  EXPECT_EQ(Preview.MeasureText(QString(), 15, 0, QStringLiteral("Georgia")), QPointF(0, 0));
  EXPECT_EQ(Preview.MeasureCacheSize(), 0);
  const QPointF first = Preview.MeasureText(QStringLiteral("Wort"), 15, 0, QStringLiteral("Georgia"));
  EXPECT_GT(first.x(), 20);
  EXPECT_EQ(Preview.MeasureCacheSize(), 1);
  EXPECT_EQ(Preview.MeasureText(QStringLiteral("Wort"), 15, 0, QStringLiteral("Georgia")), first);
  EXPECT_EQ(Preview.MeasureCacheSize(), 1);
  // MeasuredWidth fills the same cache as MeasureText. Bold changes the key, so the same word gets
  // a second entry instead of the width of the regular one.
  EXPECT_GT(Preview.MeasuredWidth(QStringLiteral("Wort"), 15, velRichEditor::pfsBold, QStringLiteral("Georgia")), 0);
  EXPECT_EQ(Preview.MeasureCacheSize(), 2);
  // Twice the size, about twice the width: sizes are the view's units on every screen.
  const double doubled = Preview.MeasuredWidth(QStringLiteral("Wort"), 30, 0, QStringLiteral("Georgia"));
  // The tolerance allows a ratio from 1.85 to 2.15, as glyph widths need not scale exactly with
  // the size.
  EXPECT_NEAR(doubled / first.x(), 2.0, 0.15);

  // The two lower bounds meet at size 10. Below it the floor of 12 decides (size 8 would give only
  // 9.6), above it the factor 1.2 does (size 48 needs at least 57.6).
  for (float size : {4.0f, 8.0f, 11.0f, 15.0f, 30.0f, 48.0f}) {
    const double height = Preview.MeasuredHeight(QStringLiteral("Hg"), size, 0, QStringLiteral("Georgia"));
    EXPECT_GE(height, 12.0) << size;
    EXPECT_GE(height, 1.2 * size) << size;
  }
}

TEST_F(PreviewMeasure, TokensOfABlock) {
  TVelRichBlock paragraph(TVelRichBlockKind::vrbkParagraph, QStringLiteral("  Hallo **Welt**"), 0);
  std::vector<velRichEditor::TPreviewLayoutToken> tokens;
  // The returned text is what the tokens show: the markup stars and the leading blanks are gone.
  // Range starts count in this text, so "Welt" begins at 6, after five letters and a blank, and as
  // the second run it has index 1.
  const QString plain = Preview.BuildBlockTokens(-1, paragraph, 15, {}, 0, 0, Qt::black, tokens);
  ASSERT_FALSE(tokens.empty());
  EXPECT_FALSE(tokens.front().IsWhitespace);
  EXPECT_FALSE(plain.startsWith(u' '));
  EXPECT_EQ(plain, QStringLiteral("Hallo Welt"));
  EXPECT_EQ(tokens.back().Text, QStringLiteral("Welt"));
  EXPECT_EQ(tokens.back().RunIndex, 1);
  EXPECT_EQ(tokens.back().RangeStart, 6);

  TVelRichBlock bullet(TVelRichBlockKind::vrbkBulletItem, QStringLiteral("Liste"), 0);
  // The token vector is reused on purpose: exactly two tokens afterwards means that the call
  // replaces the old content instead of appending to it.
  Preview.BuildBlockTokens(2, bullet, 15, QStringLiteral("- "), 0, 0, Qt::black, tokens);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].Text, QStringLiteral("- "));
  // The prefix is no part of the block's own text, so it carries run index -1 and no binding. It
  // still counts in the ranges, which is why "Liste" starts at 2.
  EXPECT_EQ(tokens[0].RunIndex, -1);
  EXPECT_TRUE(tokens[0].Binding.isEmpty());
  EXPECT_EQ(tokens[1].Text, QStringLiteral("Liste"));
  EXPECT_EQ(tokens[1].Binding, QStringLiteral("1|2|0"));
  EXPECT_EQ(tokens[1].RangeStart, 2);
}

TEST_F(PreviewMeasure, LongWordsAreCutToTheColumn) {
  Preview.SetRenderContentWidth(0);  // the column is at least 120 wide
  const QString word(40, u'W');
  TVelRichBlock paragraph(TVelRichBlockKind::vrbkParagraph, word, 0);
  std::vector<velRichEditor::TPreviewLayoutToken> tokens;
  const QString plain = Preview.BuildBlockTokens(-1, paragraph, 15, {}, 0, 0, Qt::black, tokens);
  EXPECT_EQ(plain, word);
  ASSERT_GT(tokens.size(), 1u);
  int offset = 0;
  for (const auto& token : tokens) {
    EXPECT_LE(Preview.MeasuredWidth(token.Text, 15, 0, QStringLiteral("Georgia")), 120.0) << token.Text.toStdString();
    // Each piece remembers where it starts within its run. The running sum of the lengths shows
    // that the pieces follow one another without a gap or an overlap, so a position in a piece can
    // be mapped back to the uncut word.
    EXPECT_EQ(token.RunTextOffset, offset);
    offset += static_cast<int>(token.Text.size());
  }
  // A cluster wider than the column stands alone; a single cluster stays whole.
  const QStringList pieces = Preview.SplitLongWord(QStringLiteral("WWa"), 15, 0, QStringLiteral("Georgia"), 5);
  EXPECT_EQ(pieces, (QStringList{QStringLiteral("W"), QStringLiteral("W"), QStringLiteral("a")}));
  EXPECT_EQ(Preview.SplitLongWord(QStringLiteral("W"), 15, 0, QStringLiteral("Georgia"), 1), QStringList{QStringLiteral("W")});
  // Blanks alone are not cut, although three of them are wider than the limit of 1.
  EXPECT_EQ(Preview.SplitLongWord(QStringLiteral("   "), 15, 0, QStringLiteral("Georgia"), 1), QStringList{QStringLiteral("   ")});
}

// Measured lines are kept for the next refresh: a block measured again with any of the
// inputs changed gives what a preview that never measured it gives.
TEST_F(PreviewMeasure, KeptLineHeightsFollowEveryInputOfTheLayout) {
  const QString words = QStringLiteral("Dies ist ein Absatz mit so vielen Worten dass er sicher umbricht");
  TVelRichBlock plain(TVelRichBlockKind::vrbkParagraph, words, 0);
  TVelRichBlock longer(TVelRichBlockKind::vrbkParagraph, words + QStringLiteral(" und noch weiter und weiter"), 0);
  TVelRichBlock bold(TVelRichBlockKind::vrbkParagraph, QStringLiteral("**") + words + QStringLiteral("**"), 0);
  TVelRichBlock spaced(TVelRichBlockKind::vrbkParagraph, words, 0);
  spaced.SetLineSpacing(2.0f);
  TVelRichBlock centred(TVelRichBlockKind::vrbkParagraph, words, 0);
  centred.SetAlignment(velRichEditor::TVelRichBlockAlignment::vrbaCenter);
  struct TCase {
    const char* Name;
    const TVelRichBlock* Block;
    double Width;
    float Size;
    QString Prefix;
    double Indent;
  };
  // The order matters: the first case fills what the shared view keeps, the second repeats it
  // unchanged, and each later one differs from "plain" in one respect. An input left out of the
  // comparison would bring back the lines of an earlier case, for example those for width 300 when
  // 200 is asked for.
  const TCase cases[] = {
      {"plain", &plain, 300, 15, {}, 0},
      {"the same again", &plain, 300, 15, {}, 0},
      {"narrower", &plain, 200, 15, {}, 0},
      {"wider", &plain, 600, 15, {}, 0},
      {"larger", &plain, 300, 22, {}, 0},
      {"prefix", &plain, 300, 15, QStringLiteral("12. "), 0},
      {"indent", &plain, 300, 15, {}, 120},
      {"longer text", &longer, 300, 15, {}, 0},
      {"bold run", &bold, 300, 15, {}, 0},
      {"line spacing", &spaced, 300, 15, {}, 0},
      {"alignment", &centred, 300, 15, {}, 0},
  };
  std::vector<double> kept;
  std::vector<double> fresh;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The width is state of the view and not an argument of the measuring call, so it has to be
    // set on both views before they measure.
    Preview.SetRenderContentWidth(c.Width);
    const double keptTotal = Preview.MeasureBlockLines(*c.Block, c.Size, c.Prefix, c.Indent, 0, kept);
    TVelDocumentPreview first;
    first.SetRenderContentWidth(c.Width);
    const double freshTotal = first.MeasureBlockLines(*c.Block, c.Size, c.Prefix, c.Indent, 0, fresh);
    // Exact equality is intended: kept heights must be the very values a new layout computes, not
    // close ones.
    EXPECT_EQ(kept, fresh);
    EXPECT_DOUBLE_EQ(keptTotal, freshTotal);
  }
}

TEST_F(PreviewMeasure, LineHeightsOfTextBlocks) {
  TVelRichBlock empty(TVelRichBlockKind::vrbkParagraph, QString(), 0);
  // An empty paragraph still takes one line: 15 * 1.2 = 18, plus 8 of spacing below the block.
  // Line spacing scales only the line, so a factor of 1.5 gives 27 + 8 = 35.
  EXPECT_DOUBLE_EQ(Preview.MeasureTextBlockHeight(empty, 15, {}, 0, 0), 18 + 8);
  empty.SetLineSpacing(1.5f);
  EXPECT_DOUBLE_EQ(Preview.MeasureTextBlockHeight(empty, 15, {}, 0, 0), 18 * 1.5 + 8);

  // A paragraph that wraps in a 200-wide column: one height per visual line, not per token.
  Preview.SetRenderContentWidth(200);
  TVelRichBlock wrapped(TVelRichBlockKind::vrbkParagraph,
      QStringLiteral("Dies ist ein Absatz mit so vielen Worten dass er umbricht"), 0);
  std::vector<double> heights;
  const double total = Preview.MeasureBlockLines(wrapped, 15, {}, 0, 0, heights);
  ASSERT_GE(heights.size(), 2u);
  // The text has eleven words, so one height per token would go far beyond this limit.
  EXPECT_LE(heights.size(), 4u);
  // The sum starts with the spacing of 8, which is part of the total but of no line.
  double sum = 8;
  for (double h : heights) {
    EXPECT_GT(h, 12);
    EXPECT_LT(h, 30);
    sum += h;
  }
  EXPECT_DOUBLE_EQ(total, sum);
  TVelRichBlock shortLine(TVelRichBlockKind::vrbkParagraph, QStringLiteral("Kurz **fett** *schräg*"), 0);
  Preview.MeasureBlockLines(shortLine, 15, {}, 0, 0, heights);
  // The vector held at least two heights before, so a size of 1 also shows that it is refilled.
  // Runs of different style on one line share a single height.
  EXPECT_EQ(heights.size(), 1u);

  double blockTotal = 0;
  TVelRichBlock rule(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
  // The result tells whether a block has text lines at all. A rule has none, a quote does.
  EXPECT_FALSE(Preview.BlockLineHeights(rule, {}, heights, blockTotal));
  EXPECT_DOUBLE_EQ(blockTotal, 0);
  TVelRichBlock quote(TVelRichBlockKind::vrbkQuote, QStringLiteral("Zitat"), 0);
  EXPECT_TRUE(Preview.BlockLineHeights(quote, {}, heights, blockTotal));
  EXPECT_GT(blockTotal, 8);
}

TEST_F(PreviewMeasure, ImageAndTableHeightsGrowWhenSelected) {
  TVelRichDocument document;
  document.AddImage(QString(65, u'b'), QStringLiteral("nirgends.png"), 300, 200);
  velRichEditor::TVelRichBlock& table = document.AddTable();
  for (const char* row : {"| A | B |", "| 1 | 2 |", "| 3 | 4 |"}) table.AddTableRow(QString::fromUtf8(row));
  document.AddBlock(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
  Preview.SetDocument(&document);
  Preview.DoEnter();
  const auto& blocks = document.Blocks();
  ASSERT_EQ(blocks[1]->Rows().size(), 3u);
  // Puts the caret at the end of the text, outside the picture and the table, so that the first
  // heights are those of unselected blocks.
  Preview.SetSurfaceSelection(static_cast<int>(Preview.SurfaceText().size()), 0, false);
  // The picture's 200 plus 58 make 258; the other 36 come from the 65-character description.
  EXPECT_DOUBLE_EQ(Preview.MeasureBlockHeight(0, *blocks[0], {}), 294);
  // Three rows of 34 plus 14.
  EXPECT_DOUBLE_EQ(Preview.MeasureBlockHeight(1, *blocks[1], {}), 116);
  EXPECT_DOUBLE_EQ(Preview.MeasureBlockHeight(2, *blocks[2], {}), 20);
  // The estimate has to agree with the measured height, since blocks skipped outside the render
  // window advance by it.
  EXPECT_DOUBLE_EQ(Preview.EstimateBlockHeight(*blocks[0], {}), 294);
  velRichEditor::TPreviewSourceRange range;
  ASSERT_TRUE(Preview.TryGetBlockSourceRange(0, range));
  // One past the start lies inside the block, which selects it. The picture then grows by 44 to
  // 338, and the table below by 104 to 220.
  Preview.SetSurfaceSelection(range.Start + 1, 0, false);
  EXPECT_DOUBLE_EQ(Preview.MeasureBlockHeight(0, *blocks[0], {}), 338);
  ASSERT_TRUE(Preview.TryGetBlockSourceRange(1, range));
  Preview.SetSurfaceSelection(range.Start + 1, 0, false);
  EXPECT_DOUBLE_EQ(Preview.MeasureBlockHeight(1, *blocks[1], {}), 220);
}

TEST_F(PreviewMeasure, ColumnWidthsAndPlacement) {
  Preview.SetRenderContentWidth(600);
  TVelRichBlock stored(TVelRichBlockKind::vrbkTable, QString(), 0);
  // Widths are raised to at least 60 and then scaled to the content width: 60 + 200 + 500 = 760,
  // so 200 * 600 / 760 = 157.9 and 500 becomes 394.7. The first column would shrink to 47.4 and is
  // raised to 60 again, so the columns together may be wider than the 600 available.
  stored.MutableColumnWidths() = {40, 200, 500};
  const std::vector<double> widths = Preview.TableColumnWidths(stored);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_DOUBLE_EQ(widths[0], 60);
  EXPECT_NEAR(widths[1], 157.9, 0.05);
  EXPECT_NEAR(widths[2], 394.7, 0.05);

  // Neither widths nor rows: one column over the whole width.
  TVelRichBlock bare(TVelRichBlockKind::vrbkTable, QString(), 0);
  EXPECT_EQ(Preview.TableColumnWidths(bare), std::vector<double>{600});
  TVelRichBlock rows(TVelRichBlockKind::vrbkTable, QString(), 0);
  rows.AddTableRow(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  rows.MutableColumnWidths().clear();  // rows give stored widths; without them, the first row counts
  EXPECT_EQ(Preview.TableColumnWidths(rows), (std::vector<double>{200, 200, 200}));

  TVelRichBlock block(TVelRichBlockKind::vrbkTable, QString(), 0);
  struct Case {
    velRichEditor::TVelRichBlockAlignment Alignment;
    int Offset;
    double Aligned;
    double Left;
  };
  // A block 200 wide leaves 400 free in 600: centred it starts at 200, right-aligned at 400. The
  // offset is added afterwards and the result held within the column: 400 + 50 stays 400, while
  // 200 - 120 gives 80. Justified blocks start at the left.
  const Case cases[] = {
      {velRichEditor::TVelRichBlockAlignment::vrbaLeft, 0, 0, 0},
      {velRichEditor::TVelRichBlockAlignment::vrbaCenter, 0, 200, 200},
      {velRichEditor::TVelRichBlockAlignment::vrbaRight, 0, 400, 400},
      {velRichEditor::TVelRichBlockAlignment::vrbaRight, 50, 400, 400},
      {velRichEditor::TVelRichBlockAlignment::vrbaCenter, -120, 200, 80},
      {velRichEditor::TVelRichBlockAlignment::vrbaJustify, 30, 0, 30},
  };
  for (const Case& c : cases) {
    block.SetAlignment(c.Alignment);
    block.SetOffsetX(c.Offset);
    // AlignedBlockLeft leaves the offset out; BlockLeft includes it.
    EXPECT_DOUBLE_EQ(Preview.AlignedBlockLeft(block, 200), c.Aligned);
    EXPECT_DOUBLE_EQ(Preview.BlockLeft(block, 200), c.Left);
  }
}

}  // namespace
