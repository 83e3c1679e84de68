// The formatting actions on the window-free memo: inline styles, links, fonts, lines,
// blocks and pipe tables, each as the text and selection before and after.

#include "velRichEditor/Memo/RichEditorActions.h"

#include "velRichEditor/Memo/Memo.h"

#include "MemoTestSupport.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

using velRichEditor::TVelMemo;
using velRichEditor::TVelRichEditorActions;
using TActionsCommand = std::function<void(TVelRichEditorActions&)>;

namespace {

// Before and After carry the selection inside the text: the double brackets enclose selected
// characters and the caret sign marks an empty selection. After therefore checks text and
// selection in one comparison.
struct TActionsCase {
  const char* Name;
  const char* Before;
  TActionsCommand Command;
  const char* After;
};

// Runs each case on a memo of its own, so neither text, selection nor undo steps carry over to the
// next. Name goes into the trace and identifies the case when a check fails.
void RunActionsCases(const std::vector<TActionsCase>& ACases) {
  for (const TActionsCase& c : ACases) {
    SCOPED_TRACE(c.Name);
    TVelMemo memo;
    MemoTest::SetMarked(memo, QString::fromUtf8(c.Before));
    TVelRichEditorActions actions(&memo);
    c.Command(actions);
    EXPECT_EQ(MemoTest::Marked(memo), c.After);
    // Each command that changed something is one undo step back to the state before.
    if (memo.CanUndoDocument()) {
      // Setting up the text must not count as a step itself, or this would be 2. Cases whose
      // command changes nothing have no undo step and skip the block.
      EXPECT_EQ(memo.UndoCount(), 1);
      memo.UndoDocumentChange();
      // A second memo turns Before into plain text without the selection signs. Only the text is
      // compared after undo, not the selection.
      TVelMemo original;
      MemoTest::SetMarked(original, QString::fromUtf8(c.Before));
      EXPECT_EQ(memo.Text(), original.Text());
    }
  }
}

}  // namespace

// A style is taken off only when the whole target has it; with one bold word out of two, both end
// up bold. Without a selection the target is the styled run or the word around the caret. A
// heading's marker stays outside the new marks, because with asterisks in front of it the line
// would no longer be a heading.
TEST(MemoActions, InlineStyles) {
  // Several selections in After look shifted because start and length keep their old numbers while
  // the text changes. For the selected 2 in "x2" they are 1 and 1, so in "x,,2,," the first comma
  // is selected. If the text gets shorter, the selection stops at its end: nine selected
  // characters become the five of "a b c". A link is selected as a whole instead.
  RunActionsCases({
      {"bold off at the caret", "ein **bo‸ld** Wort", [](auto& A) { A.ApplyBold(); }, "ein ⟦bold Wor⟧t"},
      {"italic on the caret word keeps the numbers", "Ein wo‸rd hier", [](auto& A) { A.ApplyItalic(); },
          "Ein ⟦*wor⟧d* hier"},
      {"one of two words bold makes both bold", "⟦**eins** zwei⟧", [](auto& A) { A.ApplyBold(); },
          "⟦**eins**** zw⟧ei**"},
      {"subscript", "x⟦2⟧", [](auto& A) { A.ApplySubscript(); }, "x⟦,⟧,2,,"},
      {"superscript", "⟦a⟧", [](auto& A) { A.ApplySuperscript(); }, "⟦^⟧^a^^"},
      {"strike-out on a superscript", "⟦^^a^^⟧", [](auto& A) { A.ApplyStrikeout(); }, "⟦~~^^a⟧^^~~"},
      {"code and underline", "⟦x⟧ y", [](auto& A) { A.ApplyCode(); }, "⟦`⟧x` y"},
      {"blank line changes nothing", "a\n‸\nb", [](auto& A) { A.ApplyBold(); }, "a\n‸\nb"},
      {"heading text only, not its marker", "# ⟦Tit⟧el", [](auto& A) { A.ApplyBold(); }, "# ⟦**T⟧it**el"},
      {"clear formatting", "⟦**a** *b*⟧ c", [](auto& A) { A.ClearSelectionFormatting(); }, "⟦a b c⟧"},
      {"font size 0 does nothing", "⟦a⟧", [](auto& A) { A.SetSelectionFontSize(0); }, "⟦a⟧"},
      {"font family", "⟦ab⟧", [](auto& A) { A.SetSelectionFontName(QStringLiteral("Arial")); },
          "⟦<f⟧ont face=\"Arial\">ab</font>"},
      {"link without selection", "Text ‸", [](auto& A) { A.ApplyLink(QStringLiteral("https://example.test/a")); },
          "Text ⟦[Linktext](https://example.test/a)⟧"},
      {"link address and text are kept whole", "⟦a]b⟧",
          [](auto& A) { A.ApplyLink(QStringLiteral("https://example.test/x (1)")); },
          "⟦[a\\]b](https://example.test/x%20%281%29)⟧"},
  });
}

TEST(MemoActions, LinkWithAWkwardPartsReadsBackAsOneLink) {
  TVelMemo memo;
  MemoTest::SetMarked(memo, QStringLiteral("⟦Preis [netto]⟧"));
  // The square brackets in the text and the round ones in the address would each end their part of
  // the link too early. The first are escaped with a backslash, the second percent-encoded.
  TVelRichEditorActions(&memo).ApplyLink(QStringLiteral("https://example.test/p(1)"));
  const auto document = memo.BuildDocument();
  ASSERT_EQ(document->Blocks().size(), 1u);
  const auto& runs = document->Blocks()[0]->Runs();
  // A single run shows that the brackets did not split the link. It has to be fatal, as the checks
  // below read runs[0].
  ASSERT_EQ(runs.size(), 1u) << memo.Text().toStdString();
  EXPECT_EQ(runs[0].Text(), QStringLiteral("Preis [netto]"));
  // The reader takes back the backslashes in the text but does not decode the address, which keeps
  // its percent codes.
  EXPECT_EQ(runs[0].LinkUrl(), QStringLiteral("https://example.test/p%281%29"));
}

TEST(MemoActions, SelectionQueries) {
  TVelMemo memo;
  TVelRichEditorActions actions(&memo);
  MemoTest::SetMarked(memo, QStringLiteral("⟦**eins** zwei⟧"));
  actions.ApplyBold();
  // ApplyBold leaves the old selection numbers on a text that has grown by four characters, so the
  // selection no longer reaches its end. Selecting everything again makes the query cover both
  // words.
  actions.SelectAll();
  EXPECT_TRUE(actions.SelectionHasBold()) << memo.Text().toStdString();
  MemoTest::SetMarked(memo, QStringLiteral("⟦**a** *b*⟧"));
  // Each selected run must be bold for the answer to be true; a single run in another style is
  // enough for false.
  EXPECT_FALSE(actions.SelectionHasBold()) << "a bold and an italic run";
  MemoTest::SetMarked(memo, QStringLiteral("x **fe‸tt** y"));
  // With only a caret, the queries look at the run the caret stands in.
  EXPECT_TRUE(actions.SelectionHasBold());
  EXPECT_FALSE(actions.SelectionHasItalic());
  MemoTest::SetMarked(memo, QStringLiteral("⟦<font face=\"Arial\">a</font><font face=\"arial\">b</font>⟧"));
  // Family names are compared without regard to case, so these two runs count as one font,
  // reported in the spelling of the first.
  EXPECT_EQ(actions.SelectionFontFamily(), QStringLiteral("Arial"));
  MemoTest::SetMarked(memo, QStringLiteral("<font size=\"20\">⟦a</font>b⟧"));
  EXPECT_EQ(actions.SelectionFontSize(), 20.0f) << "mixed sizes: the run at the selection start";

  // Font size steps.
  MemoTest::SetMarked(memo, QStringLiteral("⟦abc⟧"));
  actions.IncreaseSelectionFontSize();
  EXPECT_EQ(memo.Text(), QStringLiteral("<font size=\"16\">abc</font>"));
  // 6 and 72 are the ends of the size range. A step beyond either must leave the text exactly as
  // it was, not write another size or drop the tag.
  for (const char* size : {"6", "72"}) {
    MemoTest::SetMarked(memo, QStringLiteral("<font size=\"%1\">⟦abc⟧</font>").arg(QLatin1StringView(size)));
    EXPECT_EQ(actions.SelectionFontSize(), QByteArray(size).toFloat());
    if (QByteArray(size) == "6") actions.DecreaseSelectionFontSize();
    else actions.IncreaseSelectionFontSize();
    EXPECT_EQ(memo.Text(), QStringLiteral("<font size=\"%1\">abc</font>").arg(QLatin1StringView(size)));
  }
  MemoTest::SetMarked(memo, QStringLiteral("⟦a⟧"));
  EXPECT_TRUE(actions.HasSelection());
  EXPECT_TRUE(actions.CanCopy());
  EXPECT_TRUE(actions.CanCut());
  EXPECT_FALSE(actions.CanPaste()) << "no clipboard";
}

TEST(MemoActions, BlockAtTheCaretAfterATable) {
  TVelMemo memo;
  TVelRichEditorActions actions(&memo);
  // The three table lines form one block, so the caret is on the fourth line but in the second
  // block. Taking the line number for a block index would miss the heading.
  MemoTest::SetMarked(memo, QStringLiteral("| a |\n| --- |\n| b |\n‸## Nach"));
  EXPECT_EQ(actions.CurrentBlockKind(), QStringLiteral("heading"));
  EXPECT_EQ(actions.CurrentBlockLevel(), 2);
  MemoTest::SetMarked(memo, QStringLiteral("| a |\n\n‸x"));
  EXPECT_EQ(actions.CurrentBlockKind(), QStringLiteral("paragraph"));
}

// Heading levels are held between 1 and 3, and the new marker replaces an old one together with
// the indentation before it. Bullets come off only if each selected line has one; otherwise each
// line gets another, which turns "- a" into "- - a". Numbering replaces existing numbers, starts
// at 1 and skips blank lines without counting them.
TEST(MemoActions, LineCommands) {
  // Line commands select the complete lines they changed, even if only a caret was set. An
  // inserted image gets line breaks on both sides so that it stands on a line of its own, and a
  // height is written only together with a width: 0 by 50 gives no size at all.
  RunActionsCases({
      {"heading 0 gives level 1", "Tit‸le", [](auto& A) { A.ApplyHeading(0); }, "⟦# Title⟧"},
      {"heading 5 gives level 3", "## Ti‸tle", [](auto& A) { A.ApplyHeading(5); }, "⟦### Title⟧"},
      {"heading replaces the level", "   ### ‸x", [](auto& A) { A.ApplyHeading(2); }, "⟦## x⟧"},
      {"heading keeps a blank line", "⟦a\n\nb⟧", [](auto& A) { A.ApplyHeading(1); }, "⟦# a\n\n# b⟧"},
      {"heading keeps other markers", "- it‸em", [](auto& A) { A.ApplyHeading(1); }, "⟦# - item⟧"},
      {"bullets off", "⟦- a\n- b⟧", [](auto& A) { A.ApplyBulletList(); }, "⟦a\nb⟧"},
      {"bullets on when one lacks it", "⟦- a\nb⟧", [](auto& A) { A.ApplyBulletList(); }, "⟦- - a\n- b⟧"},
      {"quote in front of the indentation", "  te‸xt", [](auto& A) { A.ApplyQuote(); }, "⟦>   text⟧"},
      {"numbers", "⟦b\n\n7. c⟧", [](auto& A) { A.ApplyNumberedList(); }, "⟦1. b\n\n2. c⟧"},
      {"rule", "a‸b", [](auto& A) { A.InsertHorizontalRule(); }, "a⟦\n---\n⟧b"},
      {"image without width writes no size", "‸", [](auto& A) { A.InsertImage(QStringLiteral("x.png"), QStringLiteral("Bild"), 0, 50); },
          "⟦\n![Bild](x.png)\n⟧"},
      {"image with width only", "‸", [](auto& A) { A.InsertImage(QStringLiteral("x.png"), QStringLiteral("Bild"), 300, 0); },
          "⟦\n![Bild](x.png){width=300}\n⟧"},
      {"image with both", "‸", [](auto& A) { A.InsertImage(QStringLiteral("x.png"), QString(), 30, 20); },
          "⟦\n![](x.png){width=30 height=20}\n⟧"},
      {"image source and description kept whole", "‸",
          [](auto& A) { A.InsertImage(QStringLiteral("a b(1).png"), QStringLiteral("x](y"), 0, 0); },
          "⟦\n![x\\](y](a%20b%281%29.png)\n⟧"},
  });
}

// An attribute that reaches its default is removed, and the braces go with the last one: indent 10
// less one step of 24 stops at 0 and leaves plain "Absatz". Spacing is held between 1 and 3, so
// 1.05 goes down to 1 and disappears too.
TEST(MemoActions, BlockAttributes) {
  // Aligning an image to the left also clears its offset, while aligning it to the right keeps the
  // 40. A directive line belongs to no block, so an alignment command with the caret there must
  // leave the next line untouched.
  RunActionsCases({
      {"indent never below 0", "Absatz‸ {indent=10}", [](auto& A) { A.DecreaseCurrentBlockIndent(); }, "Absatz‸"},
      {"indent up", "‸Absatz", [](auto& A) { A.IncreaseCurrentBlockIndent(); }, "‸Absatz {indent=24}"},
      {"spacing stays at 3", "‸a {spacing=3}", [](auto& A) { A.IncreaseCurrentBlockLineSpacing(); }, "‸a {spacing=3}"},
      {"spacing 1.05 down gives 1", "‸a {spacing=1.05}", [](auto& A) { A.DecreaseCurrentBlockLineSpacing(); }, "‸a"},
      {"wide spacing", "‸a", [](auto& A) { A.SetCurrentBlockWideSpacing(); }, "‸a {spacing=1.5}"},
      {"left resets an image's offset", "‸![b](x.png){width=10 offset=40}", [](auto& A) { A.AlignCurrentBlockLeft(); },
          "‸![b](x.png){width=10}"},
      {"right keeps it", "‸![b](x.png){offset=40}", [](auto& A) { A.AlignCurrentBlockRight(); },
          "‸![b](x.png){align=right offset=40}"},
      {"centre over two blocks", "⟦a\nb⟧", [](auto& A) { A.AlignCurrentBlockCenter(); }, "⟦a {a⟧lign=center}\nb {align=center}"},
      {"a directive line meets no block", "%%page width=800‸\nx", [](auto& A) { A.AlignCurrentBlockRight(); },
          "%%page width=800‸\nx"},
  });
}

TEST(MemoActions, CurrentBlockQueries) {
  TVelMemo memo;
  TVelRichEditorActions actions(&memo);
  MemoTest::SetMarked(memo, QStringLiteral("## Ti‸tel\nText"));
  EXPECT_EQ(actions.CurrentBlockKind(), QStringLiteral("heading"));
  EXPECT_EQ(actions.CurrentBlockLevel(), 2);
  EXPECT_FALSE(actions.CurrentBlockKindMixed());
  // Both blocks count although each is only partly selected. They differ in kind, in level (2 and
  // 0), in alignment and in spacing (2 and the default 1), but share indent 0, which is why that
  // one query gives false.
  MemoTest::SetMarked(memo, QStringLiteral("## T⟦itel\nTe⟧xt {align=right spacing=2}"));
  EXPECT_TRUE(actions.CurrentBlockKindMixed());
  EXPECT_TRUE(actions.CurrentBlockLevelMixed());
  EXPECT_TRUE(actions.CurrentBlockAlignmentMixed());
  EXPECT_TRUE(actions.CurrentBlockLineSpacingMixed());
  EXPECT_FALSE(actions.CurrentBlockIndentMixed());
  MemoTest::SetMarked(memo, QStringLiteral("⟦a\n---⟧"));
  EXPECT_TRUE(actions.SelectionHasRuleBlock());
  // The caret is on a directive line, so there is no current block. The queries answer with the
  // defaults and must not pick up the heading on the line below.
  MemoTest::SetMarked(memo, QStringLiteral("%%page width=900‸\n# x"));
  EXPECT_EQ(actions.CurrentBlockKind(), QStringLiteral("paragraph"));
  EXPECT_EQ(actions.CurrentBlockLevel(), 0);
  EXPECT_EQ(actions.CurrentBlockLineSpacing(), 1.0f);
}

// InsertTable takes columns first, then data rows, and raises 0 to 1; the header and separator
// lines come on top of the rows. A row added from the header goes below the separator, which has
// to stay directly under the header. A new column takes its number from its position, hence
// "Spalte 2" between a and b.
TEST(MemoActions, TableCommands) {
  // Moving between cells skips the separator line in both directions and stays put at the last
  // cell. The target's text is selected without the spaces around it; an empty cell has nothing to
  // select and gets the caret right behind its bar. Before the first bar the caret is in no cell,
  // so nothing moves.
  RunActionsCases({
      {"table 0 x 0", "‸", [](auto& A) { A.InsertTable(0, 0); }, "⟦| Spalte 1 |\n| --- |\n| Wert 1-1 |⟧"},
      {"table 2 x 1", "a‸", [](auto& A) { A.InsertTable(2, 1); },
          "a⟦| Spalte 1 | Spalte 2 |\n| --- | --- |\n| Wert 1-1 | Wert 1-2 |⟧"},
      {"row from the header goes below the separator", "| ‸a | b |\n| --- | --- |\n| x | y |",
          [](auto& A) { A.InsertTableRow(); }, "| a | b |\n| --- | --- |⟦\n| Wert neu-1 | Wert neu-2 |⟧\n| x | y |"},
      {"column after the first cell", "| ‸a | b |\n| --- | --- |\n| x | y |", [](auto& A) { A.InsertTableColumn(); },
          "⟦| a | Spalte 2 | b |\n| --- | --- | --- |\n| x | Wert 1-2 | y |⟧"},
      {"column from the separator goes last", "| a | b |\n| -‸-- | --- |\n| x | y |", [](auto& A) { A.InsertTableColumn(); },
          "⟦| a | b | Spalte 3 |\n| --- | --- | --- |\n| x | y | Wert 1-3 |⟧"},
      {"row outside a table changes nothing", "te‸xt", [](auto& A) { A.InsertTableRow(); }, "te‸xt"},
      {"next cell", "| ‸a | b |", [](auto& A) { A.MoveToNextTableCell(); }, "| a | ⟦b⟧ |"},
      {"next row over the separator", "| a | ‸b |\n| --- | --- |\n| x | y |", [](auto& A) { A.MoveToNextTableCell(); },
          "| a | b |\n| --- | --- |\n| ⟦x⟧ | y |"},
      {"last cell of the last row stays", "| a | b |\n| --- | --- |\n| x | ‸y |", [](auto& A) { A.MoveToNextTableCell(); },
          "| a | b |\n| --- | --- |\n| x | ‸y |"},
      {"previous from the first data cell", "| a | b |\n| --- | --- |\n| ‸x | y |",
          [](auto& A) { A.MoveToPreviousTableCell(); }, "| a | ⟦b⟧ |\n| --- | --- |\n| x | y |"},
      {"into an empty cell", "| ‸a |   |", [](auto& A) { A.MoveToNextTableCell(); }, "| a |‸   |"},
      {"caret before the first bar is in no cell", "‸| a | b |", [](auto& A) { A.MoveToNextTableCell(); }, "‸| a | b |"},
      {"update the cell", "| a | ‸b |", [](auto& A) { A.UpdateCurrentTableCell(QStringLiteral("neu")); }, "| a | ⟦neu⟧ |"},
  });
}

TEST(MemoActions, TableCellQueries) {
  TVelMemo memo;
  TVelRichEditorActions actions(&memo);
  MemoTest::SetMarked(memo, QStringLiteral("| a | b |\n| --- | --- |\n| x | ‸y |"));
  // The letter is the column and the digit the row. The header is row 1 and the separator is not
  // counted, so the y on the third line is in row 2.
  EXPECT_EQ(actions.CurrentTableCellAddress(), QStringLiteral("B2"));
  EXPECT_EQ(actions.CurrentTableCell(), QStringLiteral("y"));
  MemoTest::SetMarked(memo, QStringLiteral("‸| a | b |"));
  EXPECT_EQ(actions.CurrentTableCell(), QString());
  EXPECT_EQ(actions.CurrentTableCellAddress(), QString());
  // A cell is the text between two bars: a leading double quote is ordinary text and
  // does not join cells up to a closing quote.
  MemoTest::SetMarked(memo, QStringLiteral("| \"a | b\" | ‸c |"));
  EXPECT_EQ(actions.CurrentTableCell(), QStringLiteral("c"));
  // Three bars lie before the caret, so this is the third cell. If the quotes joined the first two
  // cells, the address would be B1.
  EXPECT_EQ(actions.CurrentTableCellAddress(), QStringLiteral("C1"));
  MemoTest::SetMarked(memo, QStringLiteral("| \"a‸ | b\" |"));
  EXPECT_EQ(actions.CurrentTableCell(), QStringLiteral("\"a"));
}

TEST(MemoActions, WithoutAnEditor) {
  TVelRichEditorActions actions;
  // These commands need an editor and raise an exception without one. The calls further down stay
  // silent instead, so a command that moves from one group to the other changes what callers must
  // expect.
  const TActionsCommand raising[] = {
      [](auto& A) { A.ApplyLink(QStringLiteral("x")); }, [](auto& A) { A.SelectAll(); },
      [](auto& A) { A.CopyToClipboard(); }, [](auto& A) { A.CutToClipboard(); },
      [](auto& A) { A.PasteFromClipboard(); }, [](auto& A) { A.Undo(); }, [](auto& A) { A.Redo(); },
      [](auto& A) { A.ApplyHeading(1); }, [](auto& A) { A.ApplyBulletList(); }, [](auto& A) { A.InsertImage({}, {}, 0, 0); },
      [](auto& A) { A.AlignCurrentBlockLeft(); }, [](auto& A) { A.IncreaseCurrentBlockIndent(); },
      [](auto& A) { A.InsertTable(1, 1); }, [](auto& A) { A.InsertTableRow(); }, [](auto& A) { A.InsertTableColumn(); },
  };
  for (const TActionsCommand& command : raising) {
    try {
      command(actions);
      // Reached only when the command returned without throwing. The failure is not fatal, so the
      // remaining commands are still tried; an exception of another type is not caught here and
      // fails the test.
      ADD_FAILURE() << "no exception";
    } catch (const Velmora::Core::EInvalidOperation& error) {
      // what() returns a C string, so the contents must be compared; a plain equality check would
      // compare pointers.
      EXPECT_STREQ(error.what(), "Editor ist nicht zugewiesen.");
    }
  }
  // These do nothing; the queries give their defaults.
  actions.ApplyBold();
  actions.SetSelectionFontSize(12);
  actions.SelectCurrentRun();
  actions.MoveToNextTableCell();
  actions.UpdateCurrentTableCell(QStringLiteral("x"));
  EXPECT_FALSE(actions.SelectionHasBold());
  EXPECT_EQ(actions.SelectionFontFamily(), QString());
  // 0 stands for no known size, in contrast to the line spacing, whose default without an editor
  // is 1.
  EXPECT_EQ(actions.SelectionFontSize(), 0.0f);
  EXPECT_EQ(actions.CurrentBlockKind(), QStringLiteral("paragraph"));
  EXPECT_EQ(actions.CurrentBlockAlignment(), velRichEditor::TVelRichBlockAlignment::vrbaLeft);
  EXPECT_EQ(actions.CurrentBlockLineSpacing(), 1.0f);
  EXPECT_EQ(actions.CurrentTableCellAddress(), QString());
  EXPECT_FALSE(actions.CanFormatSelection());
  EXPECT_FALSE(actions.CanPaste());
  EXPECT_FALSE(actions.CanUndo());
  EXPECT_EQ(actions.SelectionLength(), 0);
}

TEST(MemoActions, ImageWithAwkwardPartsReadsBackAndSurvivesAWriteBack) {
  TVelMemo memo;
  MemoTest::SetMarked(memo, QStringLiteral("‸"));
  TVelRichEditorActions actions(&memo);
  actions.InsertImage(QStringLiteral("bild (1).png"), QStringLiteral("Plan [alt](neu)"), 120, 0);
  // The first pass reads the image as it was inserted, the second after the whole text has been
  // written again. Text, source and width must be the same both times.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const auto document = memo.BuildDocument();
    const velRichEditor::TVelRichBlock* image = nullptr;
    // The inserted text begins with a line break, so the image is not the first block and has to
    // be searched for. The pointer belongs to document and is valid only within this pass.
    for (const auto& block : document->Blocks())
      if (block->Kind() == velRichEditor::TVelRichBlockKind::vrbkImage) image = block.get();
    ASSERT_NE(image, nullptr) << memo.Text().toStdString();
    EXPECT_EQ(image->Text(), QStringLiteral("Plan [alt](neu)"));
    // The source stays percent-encoded after reading. In the second pass this also shows that
    // writing does not encode it again, which would turn "%20" into "%2520".
    EXPECT_EQ(image->Reference(), QStringLiteral("bild%20%281%29.png"));
    EXPECT_EQ(image->ImageWidth(), 120);
    // A document command rewrites every line through the writer.
    memo.SetSelection(0, 0);
    actions.AlignCurrentBlockCenter();
  }
}
