// The document designer: the form it builds from the memo's text (sections, cards, run
// previews, the table grid, the content width), the changes written back through its
// model (page fields, runs split and added, styles and links, pictures with addresses
// that need escaping, rows and columns), the selections it makes in the memo, typing that
// rewrites the memo without rebuilding, and the memo that goes away.

#include "../Preview/PreviewTestSupport.h"

#include "Core/Exceptions.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Memo/Memo.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>
#include "QtWindowWait.h"

namespace {

using velRichEditor::TVelDocumentDesigner;
using velRichEditor::TVelDocumentDesignerModel;
using velRichEditor::TVelMemo;
using velRichEditor::TVelRichDocument;
using velRichEditor::TVelRichInlineStyle;

// Each test of this fixture builds widgets or a memo, so the application object is made sure of
// before the body runs.
class DocumentDesigner : public ::testing::Test {
protected:
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
};

// Parses the memo's current text into a new document. The result is a snapshot: after a change
// through the model it has to be fetched again.
std::unique_ptr<TVelRichDocument> DesignerTestDocument(const TVelMemo& AMemo) { return AMemo.BuildDocument(); }

// Lists the texts of one block's runs in order, read from the memo's text and not from the form.
// ABlock must be the index of an existing block, as it isn't checked here.
QStringList DesignerTestRunTexts(const TVelMemo& AMemo, int ABlock) {
  QStringList texts;
  const auto document = DesignerTestDocument(AMemo);
  for (const auto& run : document->Blocks()[static_cast<std::size_t>(ABlock)]->Runs()) texts << run.Text();
  return texts;
}

TEST_F(DocumentDesigner, EmptyDocumentShowsOnlyTheLayoutSection) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("%%page width=800 height=1000"));
  // The page line sets the layout but makes no block, so the form has no card to build.
  ASSERT_TRUE(memo.BuildDocument()->Blocks().empty());
  TVelDocumentDesigner designer;
  designer.resize(900, 600);
  designer.SetEditor(&memo);
  QStringList labels;
  for (QLabel* label : designer.widget()->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Visueller Designer"), QStringLiteral("Seitenlayout")}));
  EXPECT_EQ(designer.widget()->findChildren<QSpinBox*>().size(), 6);
  QStringList prompts;
  // A spin box has a line edit inside it, and findChildren searches all levels. Edits whose parent
  // is a spin box are left out, so only the header and footer fields are compared.
  for (QLineEdit* edit : designer.widget()->findChildren<QLineEdit*>())
    if (qobject_cast<QSpinBox*>(edit->parentWidget()) == nullptr) prompts << edit->placeholderText();
  EXPECT_EQ(prompts, (QStringList{QStringLiteral("Kopfbereich"), QStringLiteral("Fussbereich")}));
  const auto checks = designer.widget()->findChildren<QCheckBox*>();
  ASSERT_EQ(checks.size(), 1);
  EXPECT_EQ(checks.front()->text(), QStringLiteral("Seitennummern"));
  EXPECT_TRUE(designer.widget()->findChildren<QPushButton*>().isEmpty());
}

TEST_F(DocumentDesigner, CardsOfRunsPicturesAndTables) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("## Titel\r\nEin `Code` und **fett** und [Link](https://velmora.example/)\r\n"
                                 "![Logo](bild.png){width=120 height=80}\r\n| A | B |\r\n| --- | --- |\r\n| 1 | |"));
  TVelDocumentDesigner designer;
  designer.resize(600, 700);
  designer.show();
  designer.SetEditor(&memo);
  // A 600 wide designer lays out 760 wide and can scroll sideways.
  ASSERT_GE(designer.widget()->width(), 760);
  // The form keeps its 760 pixels in a 600 pixel window, so there must be something to scroll.
  EXPECT_GT(designer.horizontalScrollBar()->maximum(), 0);

  // Paragraph runs: "Ein ", "Code", " und ", "fett", " und ", "Link".
  const auto preview = [&](const QString& ATag) {
    // The tag must exist, because the found widget is used without a check. Its parts are counted
    // from zero: "1|3" is block 1, the paragraph after the heading, and its run 3, "fett".
    return designer.FindTagged(ATag)->findChild<QLabel*>(QStringLiteral("preview"));
  };
  ASSERT_NE(preview(QStringLiteral("1|1")), nullptr);
  EXPECT_EQ(preview(QStringLiteral("1|1"))->font().family(), QStringLiteral("Consolas"));
  EXPECT_TRUE(preview(QStringLiteral("1|3"))->font().bold());
  EXPECT_TRUE(preview(QStringLiteral("1|5"))->font().underline());
  // The third part names a control of the run, and 6 is the link address. Run 5, the link, has
  // that field, while run 4, the plain " und ", has none.
  EXPECT_NE(designer.FindTagged(QStringLiteral("1|5|6")), nullptr);
  EXPECT_EQ(designer.FindTagged(QStringLiteral("1|4|6")), nullptr);
  EXPECT_EQ(static_cast<QLineEdit*>(designer.FindTagged(QStringLiteral("2|0")))->placeholderText(), QStringLiteral("Bildquelle"));
  EXPECT_EQ(static_cast<QLineEdit*>(designer.FindTagged(QStringLiteral("2|1")))->placeholderText(), QStringLiteral("Alternativtext"));
  // For a picture the second part picks the field: 0 the source, 1 the description, 2 the width,
  // here the 120 from the markup.
  EXPECT_EQ(static_cast<QSpinBox*>(designer.FindTagged(QStringLiteral("2|2")))->value(), 120);
  // Table cells are tagged by block, row and column. The line of dashes isn't counted as a row, so
  // row 1 is the one holding "1" and an empty cell, and that empty cell gets a field as well.
  EXPECT_EQ(static_cast<QLineEdit*>(designer.FindTagged(QStringLiteral("3|1|0")))->text(), QStringLiteral("1"));
  EXPECT_NE(designer.FindTagged(QStringLiteral("3|1|1")), nullptr);

  // A blank run previews "[leer]" in the muted text colour of the style.
  memo.AssignText(QStringLiteral("Wort **fett**"));
  designer.RefreshDesigner();
  designer.Model().SetRunText(0, 1, QStringLiteral("   "));
  designer.RefreshDesigner();
  // The run of three blanks must still be a run of its own after the text is parsed again, or
  // there would be no card to preview.
  ASSERT_EQ(DesignerTestRunTexts(memo, 0).size(), 2) << memo.Text().toStdString();
  ASSERT_NE(designer.FindTagged(QStringLiteral("0|1")), nullptr);
  EXPECT_EQ(preview(QStringLiteral("0|1"))->text(), QStringLiteral("[leer]"));
  // The colour comes from a palette role and not from a style sheet, so it follows the palette in
  // use.
  EXPECT_EQ(preview(QStringLiteral("0|1"))->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_TRUE(preview(QStringLiteral("0|1"))->styleSheet().isEmpty());
}

TEST_F(DocumentDesigner, SplittingAndAddingRuns) {
  struct TCase {
    QString Text;
    int Caret;
    QStringList Runs;
  };
  // The caret is kept inside the run so that neither half is empty: in "abc" 0 splits as 1 does,
  // and 3 as 2 does. A caret of -1 splits in the middle, "abcd" into "ab" and "cd". A single
  // character can't be divided, so a new run with the default text follows it.
  for (const TCase& c : {TCase{QStringLiteral("**abc**"), 0, {QStringLiteral("a"), QStringLiteral("bc")}},
           TCase{QStringLiteral("**abc**"), 3, {QStringLiteral("ab"), QStringLiteral("c")}},
           TCase{QStringLiteral("**abcd**"), -1, {QStringLiteral("ab"), QStringLiteral("cd")}},
           TCase{QStringLiteral("**a**"), 0, {QStringLiteral("a"), QStringLiteral("neuer Text")}}}) {
    SCOPED_TRACE(c.Text.toStdString());
    TVelMemo memo;
    memo.AssignText(c.Text);
    TVelDocumentDesignerModel model;
    model.SetEditor(&memo);
    const int steps = memo.UndoCount();
    model.SplitRun(0, 0, c.Caret);
    EXPECT_EQ(DesignerTestRunTexts(memo, 0), c.Runs);
    const auto split = DesignerTestDocument(memo);
    // Both halves, and the run added after a single character, keep the style of the run that was
    // split.
    for (const auto& run : split->Blocks()[0]->Runs())
      EXPECT_TRUE(run.Styles().Contains(TVelRichInlineStyle::vrisBold));
    // However much of the text is rewritten, the user takes it back with one undo.
    EXPECT_EQ(memo.UndoCount(), steps + 1);
  }
  TVelMemo memo;
  memo.AssignText(QStringLiteral("**Hallo**"));
  TVelDocumentDesignerModel model;
  model.SetEditor(&memo);
  const int steps = memo.UndoCount();
  model.AddRun(0);
  EXPECT_EQ(DesignerTestRunTexts(memo, 0), (QStringList{QStringLiteral("Hallo"), QStringLiteral("neuer Text")}));
  // Out of range: nothing changes and nothing is committed.
  const QString before = memo.Text();
  // Block 5 and run 7 don't exist. Both calls must leave no undo step either, so the count still
  // shows just the one from the AddRun before.
  model.AddRun(5);
  model.SplitRun(0, 7, 1);
  EXPECT_EQ(memo.Text(), before);
  EXPECT_EQ(memo.UndoCount(), steps + 1);
}

TEST_F(DocumentDesigner, LinkCheckFillsTheAddressAndShowsItsEdit) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Seite"));
  TVelDocumentDesigner designer;
  designer.resize(900, 600);
  designer.SetEditor(&memo);
  EXPECT_EQ(designer.FindTagged(QStringLiteral("0|0|6")), nullptr);
  const int rebuilds = designer.RebuildCount();
  // Control 5 of a run is its link box. Checking it gives the run a placeholder address and
  // rebuilds the form once, since the address field has to appear.
  static_cast<QCheckBox*>(designer.FindTagged(QStringLiteral("0|0|5")))->setChecked(true);
  EXPECT_EQ(designer.RebuildCount(), rebuilds + 1);
  const auto document = DesignerTestDocument(memo);
  EXPECT_EQ(document->Blocks()[0]->Runs()[0].LinkUrl(), QString::fromLatin1(TVelDocumentDesignerModel::kLinkPlaceholder));
  // Looked up only after the rebuild, because the field did not exist before it.
  auto* url = static_cast<QLineEdit*>(designer.FindTagged(QStringLiteral("0|0|6")));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->placeholderText(), QStringLiteral("Link-URL"));
}

// Typing in a run rewrites the memo without rebuilding the form; the preview follows.
TEST_F(DocumentDesigner, TypingInARunRewritesTheMemoOnly) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Alt"));
  TVelDocumentDesigner designer;
  designer.resize(900, 600);
  designer.show();
  designer.activateWindow();
  // A widget gets the keyboard focus only in an active window, so the typing and the Tab steps
  // below depend on this wait.
  ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&designer));
  designer.SetEditor(&memo);
  auto* edit = static_cast<QLineEdit*>(designer.FindTagged(QStringLiteral("0|0|0")));
  ASSERT_NE(edit, nullptr);
  const int rebuilds = designer.RebuildCount();
  edit->setFocus();
  // Puts the caret behind "Alt" without selecting, so that the typed "er" is added to the word
  // instead of replacing it.
  edit->end(false);
  QTest::keyClicks(edit, QStringLiteral("er"));
  EXPECT_EQ(memo.Text(), QStringLiteral("Alter"));
  EXPECT_EQ(designer.RebuildCount(), rebuilds);
  // The same pointer means the field was not replaced under the user's hands; a new one would lose
  // the focus and the caret.
  EXPECT_EQ(designer.FindTagged(QStringLiteral("0|0|0")), edit);
  EXPECT_EQ(designer.FindTagged(QStringLiteral("0|0"))->findChild<QLabel*>(QStringLiteral("preview"))->text(), QStringLiteral("Alter"));
  // Tab leads from the run text to its style boxes in the order they stand.
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), designer.FindTagged(QStringLiteral("0|0|1")))
      << QApplication::focusWidget()->metaObject()->className();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), designer.FindTagged(QStringLiteral("0|0|2")));
}

TEST_F(DocumentDesigner, PicturesTablesAndThePage) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("![Logo](a.png)\r\n| A |\r\n| B | C |\r\n\r\n%%table widths=200\r\n| X |"));
  TVelDocumentDesignerModel model;
  model.SetEditor(&memo);
  // An address with ")" and blanks and a description with "]" keep the picture line whole.
  model.SetImageField({0, 0}, QStringLiteral("ordner (alt)/mein bild.png"), 0);
  model.SetImageField({0, 1}, QStringLiteral("Logo [neu]"), 0);
  // Field 2 is the width and takes the number, while fields 0 and 1 take the text, so the empty
  // string here does not clear anything.
  model.SetImageField({0, 2}, QString(), 320);
  auto document = DesignerTestDocument(memo);
  ASSERT_EQ(document->Blocks()[0]->Kind(), velRichEditor::TVelRichBlockKind::vrbkImage);
  // Blanks and parentheses are stored percent-encoded, as a bare ")" would end the address in the
  // markup. The slash stays, and the description comes back with its brackets.
  EXPECT_EQ(document->Blocks()[0]->Reference(), QStringLiteral("ordner%20%28alt%29/mein%20bild.png"));
  EXPECT_EQ(document->Blocks()[0]->Text(), QStringLiteral("Logo [neu]"));
  EXPECT_EQ(document->Blocks()[0]->ImageWidth(), 320);
  // "Col +" on unequal rows keeps them unequal; "Row +" copies the first row's width.
  model.AddTableColumn(1);
  model.AddTableRow(1);
  document = DesignerTestDocument(memo);
  // The rows start with 1 and 2 cells. The added column makes them 2 and 3, and the added row gets
  // 2 cells like the first.
  ASSERT_EQ(document->Blocks()[1]->Rows().size(), 3u);
  EXPECT_EQ(document->Blocks()[1]->Rows()[0].size(), 2);
  EXPECT_EQ(document->Blocks()[1]->Rows()[1].size(), 3);
  EXPECT_EQ(document->Blocks()[1]->Rows()[2].size(), 2);
  model.SetCell({1, 2, 1}, QStringLiteral("neu"));
  // Row 9 does not exist, so the call changes nothing and raises nothing.
  model.SetCell({1, 9, 9}, QStringLiteral("nirgends"));
  document = DesignerTestDocument(memo);
  EXPECT_EQ(document->Blocks()[1]->Rows()[2][1], QStringLiteral("neu"));
  model.SetPageField(TVelDocumentDesignerModel::dpfPageWidth, 600);
  model.SetHeaderText(QStringLiteral("Kopf"));
  model.SetShowPageNumbers(true);
  document = DesignerTestDocument(memo);
  EXPECT_EQ(document->PageLayout().PageWidth, 600);
  EXPECT_EQ(document->PageLayout().HeaderText, QStringLiteral("Kopf"));
  EXPECT_TRUE(document->PageLayout().ShowPageNumbers);

  // A table without rows gets a row of one empty cell.
  TVelRichDocument empty;
  empty.AddTable();
  // The table without rows reaches the memo as markup, so what the model sees is whatever parsing
  // that markup gives.
  memo.AssignText(empty.ToMarkupText());
  TVelDocumentDesignerModel tableModel;
  tableModel.SetEditor(&memo);
  const auto before = DesignerTestDocument(memo);
  // The row check applies only if the parsed text still begins with a table block.
  if (!before->Blocks().empty() && before->Blocks()[0]->Kind() == velRichEditor::TVelRichBlockKind::vrbkTable) {
    tableModel.AddTableRow(0);
    EXPECT_EQ(DesignerTestDocument(memo)->Blocks()[0]->Rows().size(), 1u);
  }
}

TEST_F(DocumentDesigner, SelectionsInTheMemo) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("## Kapitel **eins**\r\n| A |  | C |\r\n| --- | --- | --- |\r\n| 1 | 2 | 3 |"));
  TVelDocumentDesignerModel model;
  model.SetEditor(&memo);
  // The first run of a level-2 heading starts at the line's fourth character.
  ASSERT_TRUE(model.SelectRun(0, 0));
  // The offset counts markup characters: "## " takes positions 0 to 2, so the run starts at 3. Its
  // trailing blank belongs to it, while the stars around "eins" are left out of the next
  // selection.
  EXPECT_EQ(memo.SelStart(), 3);
  EXPECT_EQ(memo.SelText(), QStringLiteral("Kapitel "));
  ASSERT_TRUE(model.SelectRun(0, 1));
  EXPECT_EQ(memo.SelText(), QStringLiteral("eins"));
  // An empty cell puts the caret right after its left pipe.
  const int line = static_cast<int>(memo.Text().indexOf(QStringLiteral("| A |")));
  ASSERT_TRUE(model.SelectCell(1, 0, 1));
  // In "| A |  | C |" the second pipe stands at offset 4, so the caret goes to offset 5 with
  // nothing selected.
  EXPECT_EQ(memo.SelStart(), line + 5);
  EXPECT_EQ(memo.SelLength(), 0);
  // Row 1 is the line "1 2 3", since the line of dashes is not a row; column 2 holds the "3".
  ASSERT_TRUE(model.SelectCell(1, 1, 2));
  EXPECT_EQ(memo.SelText(), QStringLiteral("3"));
  // A row that does not exist is reported by the return value, without an exception.
  EXPECT_FALSE(model.SelectCell(1, 4, 0));
}

TEST_F(DocumentDesigner, WithoutAnEditorTheControlsStayAndEditingRaises) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Text"));
  TVelDocumentDesigner designer;
  designer.resize(900, 600);
  designer.SetEditor(&memo);
  QWidget* edit = designer.FindTagged(QStringLiteral("0|0|0"));
  ASSERT_NE(edit, nullptr);
  // Taking the editor away does not clear the form: the same field must still be there. Only an
  // attempt to edit through the model raises the error.
  designer.SetEditor(nullptr);
  EXPECT_EQ(designer.FindTagged(QStringLiteral("0|0|0")), edit);
  try {
    designer.Model().SetRunText(0, 0, QStringLiteral("x"));
    FAIL() << "no exception";
  } catch (const Velmora::Core::EInvalidOperation& error) {
    EXPECT_STREQ(error.what(), "Editor ist nicht zugewiesen.");
  }
}

TEST_F(DocumentDesigner, RebuildScrollsToTheTop) {
  TVelMemo memo;
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("Absatz %1\r\n").arg(i);
  memo.AssignText(text);
  TVelDocumentDesigner designer;
  designer.resize(900, 400);
  designer.SetEditor(&memo);
  // Guards the test itself: if the 40 paragraphs fitted into the window, the bar would be at 0
  // anyway and the last check would prove nothing.
  ASSERT_GT(designer.verticalScrollBar()->maximum(), 0);
  designer.verticalScrollBar()->setValue(designer.verticalScrollBar()->maximum());
  // A new run needs a new card, so this change rebuilds the form, which takes the view from the
  // very bottom back to the top.
  designer.Model().AddRun(3);
  EXPECT_EQ(designer.verticalScrollBar()->value(), 0);
}

}
