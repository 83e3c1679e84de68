/*
 * Exercises an editor document through its public calls: loading, typing, undo and redo,
 * selections, caret moves, indentation, routine search and formatting. Tests built on the fixture
 * load a text, place the caret, run edits and read back the lines, the caret and the number of
 * undo steps. Callbacks of the document feed counters, which lets a test check that a compound
 * edit reports a single change. The closing test calls the formatting functions directly on lists
 * of lines, with no document involved.
 */
#include "velCodingEditor/Document.h"
#include "velCodingEditor/Format.h"

#include <gtest/gtest.h>

using namespace velCodingEditor;

namespace {

struct DocFixture : ::testing::Test {
    // Declared before the document, which is handed its address, so the language is built first
    // and destroyed last.
    TvelCodeLanguage language;
    TvelCodeDocument doc{&language};
    int changes = 0;
    int caretChanges = 0;

    void SetUp() override
    {
        doc.OnChange = [this] { ++changes; };
        doc.OnCaretChange = [this] { ++caretChanges; };
    }
    void Load(const QString& text)
    {
        doc.SetText(text);
        // Zeroed after SetText so that whatever loading reports is not counted against the edit
        // under test.
        changes = caretChanges = 0;
    }
};

TEST_F(DocFixture, EmptyTextAndLineBreaks)
{
    doc.SetText("a\r\nb");
    // Replacing two lines by an empty text leaves one empty line, never zero lines, so the caret
    // still has a line to stand on.
    doc.SetText("");
    EXPECT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.GetLine(0), "");
    EXPECT_EQ(doc.Caret(), CodePos(0, 0));
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(doc.CanUndo());

    // A break ends a line and does not start another: "a\r\n" is the single line "a", and only a
    // second break adds an empty line. CR, LF and CRLF count alike, and CRLF is one break.
    struct {
        const char* in;
        QStringList lines;
    } cases[] = {{"a\r\nb", {"a", "b"}}, {"a\nb\rc", {"a", "b", "c"}}, {"a\r\n", {"a"}}, {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}}};
    for (const auto& c : cases) {
        doc.SetText(c.in);
        EXPECT_EQ(doc.Lines(), c.lines) << c.in;
    }
    doc.SetText("a\nb");
    // Text joins with CRLF whatever break was loaded.
    EXPECT_EQ(doc.Text(), "a\r\nb");
    // An index outside the lines, on either side, reads as an empty string.
    EXPECT_EQ(doc.GetLine(5), "");
    EXPECT_EQ(doc.GetLine(-1), "");
}

TEST_F(DocFixture, TypingRunIsOneUndoStepAndACaretMoveSplitsIt)
{
    Load("xy");
    doc.SetCaret(0, 1, false);
    doc.InsertChar('a');
    doc.InsertChar('b');
    doc.InsertChar('c');
    // Backspace joins the typing run, so three characters and one deletion make one step, and a
    // single undo goes from "xaby" straight to "xy".
    doc.Backspace();
    EXPECT_EQ(doc.Text(), "xaby");
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(doc.Text(), "xy");
    EXPECT_EQ(doc.Caret(), CodePos(0, 1));
    // Undoing back to the loaded text does not clear the modified flag.
    EXPECT_TRUE(doc.Modified());

    Load("");
    doc.InsertChar('a');
    doc.InsertChar('b');
    // Moving the caret ends the run. The 'c' therefore opens a second step, and the undos go from
    // "cab" to "ab" to the empty text.
    doc.SetCaret(0, 0, false);
    doc.InsertChar('c');
    EXPECT_EQ(doc.UndoCount(), 2);
    doc.Undo();
    EXPECT_EQ(doc.Text(), "ab");
    doc.Undo();
    EXPECT_EQ(doc.Text(), "");
}

TEST_F(DocFixture, TypingOverASelectionIsTwoSteps)
{
    Load("hello");
    doc.SetCaret(0, 0, false);
    doc.SetCaret(0, 5, true);
    // Replacing the selection is a step of its own and 'i' starts a new one, hence "H" between
    // "Hi" and "hello".
    doc.InsertChar('H');
    doc.InsertChar('i');
    EXPECT_EQ(doc.Text(), "Hi");
    doc.Undo();
    EXPECT_EQ(doc.Text(), "H");
    doc.Undo();
    EXPECT_EQ(doc.Text(), "hello");
}

TEST_F(DocFixture, HistoryKeepsThreeHundredSnapshots)
{
    Load("0");
    // The 301 edits save the texts "0" to "300". With room for 300 the oldest, "0", is dropped, so
    // undoing everything stops at "1".
    for (int i = 1; i <= 301; ++i)
        doc.SetLine(0, QString::number(i));
    EXPECT_EQ(doc.UndoCount(), TvelCodeDocument::UndoLimit);
    while (doc.CanUndo())
        doc.Undo();
    EXPECT_EQ(doc.Text(), "1");
}

TEST_F(DocFixture, RedoIsClearedByANewEditAndKeepsTheCaret)
{
    Load("abc");
    doc.SetCaret(0, 3, false);
    doc.InsertText("def");
    doc.Undo();
    EXPECT_EQ(doc.Caret(), CodePos(0, 3));
    // Undo brings back the caret saved with the step, but redo restores only the text: the caret
    // put at column 1 here must stay there.
    doc.SetCaret(0, 1, false);
    doc.Redo();
    EXPECT_EQ(doc.Text(), "abcdef");
    EXPECT_EQ(doc.Caret(), CodePos(0, 1));
    EXPECT_TRUE(doc.CanUndo());
    doc.Undo();
    EXPECT_TRUE(doc.CanRedo());
    doc.InsertChar('x');
    EXPECT_FALSE(doc.CanRedo());
}

TEST_F(DocFixture, UndoKeepsAnEmptyLastLine)
{
    Load("a");
    doc.SetCaret(0, 1, false);
    doc.NewLine();
    EXPECT_EQ(doc.Count(), 2);
    doc.InsertChar('b');
    // Only the 'b' goes. The empty second line has to survive, although loading a text that ends
    // in one break yields no such line.
    doc.Undo();
    EXPECT_EQ(doc.Lines(), (QStringList{"a", ""}));
    EXPECT_EQ(doc.Caret(), CodePos(1, 0));
}

TEST_F(DocFixture, CaretOfLongTextsSurvivesTypingAndUndo)
{
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    Load(lines.join("\n"));
    doc.SetCaret(25000, 4, false);
    doc.InsertChar('a');
    doc.InsertChar('b');
    doc.SetCaret(29999, 2, false);
    doc.InsertChar('z');
    doc.Undo();
    EXPECT_EQ(doc.Caret(), CodePos(29999, 2));
    doc.Undo();
    EXPECT_EQ(doc.Caret(), CodePos(25000, 4));
    EXPECT_EQ(doc.GetLine(25000), "line 25000");
    EXPECT_EQ(CaretFromCode(CaretCode(CodePos(1000000, 7))), CodePos(1000000, 7));
}

TEST_F(DocFixture, InsertTextSplitsAtEveryKindOfBreak)
{
    Load("AB");
    doc.SetCaret(0, 1, false);
    // The first piece joins the text before the caret and the last piece the text after it, giving
    // "Ax", "y" and "zB" with the caret behind the z.
    doc.InsertText("x\ry\r\nz");
    EXPECT_EQ(doc.Lines(), (QStringList{"Ax", "y", "zB"}));
    EXPECT_EQ(doc.Caret(), CodePos(2, 1));
    EXPECT_EQ(changes, 1);
    // Inserting nothing neither reports a change nor adds an undo step.
    doc.InsertText("");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(doc.UndoCount(), 1);
}

TEST_F(DocFixture, SelectionTextAndDeletion)
{
    Load("one\ntwo\nthree");
    // Selected backwards: the anchor is at (2, 2) and the caret at (0, 1). The text still reads in
    // document order, and deletion leaves "o" plus "ree" with the caret at the earlier end.
    doc.SetCaret(2, 2, false);
    doc.SetCaret(0, 1, true);
    EXPECT_EQ(doc.SelText(), "ne\r\ntwo\r\nth");
    doc.DeleteSelection();
    EXPECT_EQ(doc.Lines(), (QStringList{"oree"}));
    EXPECT_EQ(doc.Caret(), CodePos(0, 1));
    EXPECT_FALSE(doc.HasSelection());
}

// The caret goes to the end of the given line before the break; newLine and col are the expected
// content and caret column of the line that follows.
struct NewLineCase {
    const char* text;
    int line;
    QString newLine;
    int col;
};

TEST_F(DocFixture, NewLineIndentsAfterBlocksAndConditions)
{
    // An opened block or condition adds two blanks to the line's own indent, and other lines just
    // pass theirs on. A begin inside a string opens nothing, and trailing blanks are not taken for
    // indent.
    const NewLineCase cases[] = {{"begin", 0, "  ", 2}, {"begin\n  if X then", 1, "    ", 4},
        {"begin\n  x := 1;", 1, "  ", 2}, {"begin\n  x := 1;\nend;", 2, "", 0}, {"'begin'", 0, "", 0},
        {"x := 1;   ", 0, "", 0}};
    for (const NewLineCase& c : cases) {
        Load(c.text);
        doc.SetCaret(c.line, doc.LineLength(c.line), false);
        doc.NewLine();
        EXPECT_EQ(doc.GetLine(c.line + 1), c.newLine) << c.text;
        EXPECT_EQ(doc.Caret(), CodePos(c.line + 1, c.col)) << c.text;
    }
    // The blanks already in front of x are not added to the new indent; otherwise the second line
    // would start with four.
    Load("begin  x := 1;");
    doc.SetCaret(0, 5, false);
    doc.NewLine();
    EXPECT_EQ(doc.Lines(), (QStringList{"begin", "  x := 1;"}));
}

TEST_F(DocFixture, HomeCyclesAndWordMoves)
{
    Load("    x");
    doc.SetCaret(0, 5, false);
    int cols[3];
    for (int& col : cols) {
        // From column 5 it goes to the first non-blank at 4, then to 0, then back to 4.
        doc.MoveHome(false, false);
        col = doc.Caret().Col;
    }
    EXPECT_EQ(cols[0], 4);
    EXPECT_EQ(cols[1], 0);
    EXPECT_EQ(cols[2], 4);

    Load("abc  def\nnext");
    // A word move also passes the blanks after the word, and at a line's end it crosses to the
    // next line.
    doc.MoveRight(false, true);
    EXPECT_EQ(doc.Caret(), CodePos(0, 5));
    doc.MoveLeft(false, true);
    EXPECT_EQ(doc.Caret(), CodePos(0, 0));
    doc.MoveEnd(false, false);
    doc.MoveRight(false, true);
    EXPECT_EQ(doc.Caret(), CodePos(1, 0));
    doc.MoveLeft(false, true);
    EXPECT_EQ(doc.Caret(), CodePos(0, 8));
    doc.MoveLeft(false, false);
    doc.MoveRight(false, false);
    doc.MoveRight(false, false);
    EXPECT_EQ(doc.Caret(), CodePos(1, 0));
    doc.MoveEnd(false, true);
    doc.MoveRight(false, false);
    EXPECT_EQ(doc.Caret(), CodePos(1, 4));
}

TEST_F(DocFixture, MoveDownKeepsTheColumnOfTheShortLine)
{
    Load("0123456789012\nabc\n0123456789012");
    doc.SetCaret(0, 10, false);
    // Column 10 is cut to 3 on the short line and not remembered, so the next move lands on column
    // 3 as well.
    doc.MoveDown(false);
    EXPECT_EQ(doc.Caret(), CodePos(1, 3));
    doc.MoveDown(false);
    EXPECT_EQ(doc.Caret(), CodePos(2, 3));
    doc.MoveDown(true, 5);
    EXPECT_EQ(doc.Caret(), CodePos(2, 3));
}

TEST_F(DocFixture, IndentSelection)
{
    Load(" x");
    doc.SetCaret(0, 2, false);
    // Removing indent takes what is there: one blank, although a level is two.
    doc.IndentSelection(false);
    EXPECT_EQ(doc.GetLine(0), "x");

    Load("a\n\nb");
    doc.SetCaret(0, 0, false);
    doc.SetCaret(2, 1, true);
    // Lines in the selection are indented even when empty, and both ends move along: the anchor
    // from 0 to 2, the caret from 1 to 3.
    doc.IndentSelection(true);
    EXPECT_EQ(doc.Lines(), (QStringList{"  a", "  ", "  b"}));
    EXPECT_EQ(doc.Caret(), CodePos(2, 3));
    EXPECT_EQ(doc.Anchor(), CodePos(0, 2));

    Load("");
    doc.IndentSelection(true);
    EXPECT_EQ(doc.GetLine(0), "");
}

TEST_F(DocFixture, FindRoutineMatchesWholeNamesOfHeaders)
{
    Load("procedure FooBar;\nvar Foo: Integer;\n  FUNCTION foo(A: Integer): Boolean;\nprocedure Foo;");
    EXPECT_EQ(doc.FindRoutine("Foo"), 2);
    EXPECT_EQ(doc.FindRoutine("FooBar"), 0);
    EXPECT_EQ(doc.FindRoutine("Bar"), -1);
    EXPECT_EQ(doc.FindRoutine("  "), -1);
    Load("procedure Foo");
    EXPECT_EQ(doc.FindRoutine("foo"), 0);
}

TEST_F(DocFixture, FormatAllLeavesCommentLinesAlone)
{
    // Lines that begin inside the comment keep their indent and lose only trailing blanks, while
    // its opening line is indented as code. The caret moves from column 3 to 7 with the four
    // blanks put before Y.
    Load("procedure P;\nbegin\n(* note\n     kept   \n*)\nif X then\nY := 1;\n\t\nend;");
    doc.SetCaret(6, 3, false);
    doc.FormatAll();
    EXPECT_EQ(doc.Lines(),
        (QStringList{"procedure P;", "begin", "  (* note", "     kept", "*)", "  if X then", "    Y := 1;", "", "end;"}));
    EXPECT_EQ(doc.Caret(), CodePos(6, 7));
    EXPECT_EQ(changes, 1);
    doc.Undo();
    EXPECT_EQ(doc.GetLine(6), "Y := 1;");
}

TEST(CodeFormat, IndentLevels)
{
    TvelCodeLanguage language;
    // A condition indents just the next statement, and a begin following it gets no extra level.
    // Surplus ends do not go below zero, and block words in strings or comments do not count.
    struct {
        QStringList lines;
        QStringList formatted;
    } cases[] = {
        {{"procedure A;", "begin", "if X then", "Y := 1;", "end;"},
            {"procedure A;", "begin", "  if X then", "    Y := 1;", "end;"}},
        {{"if X then", "begin", "Y;", "end", "else", "Z;"}, {"if X then", "begin", "  Y;", "end", "else", "  Z;"}},
        {{"try", "A;", "except", "B;", "end;"}, {"try", "  A;", "except", "  B;", "end;"}},
        {{"repeat", "A;", "until X;", "case V of", "1: B;", "end;"},
            {"repeat", "  A;", "until X;", "case V of", "  1: B;", "end;"}},
        {{"end;", "end;", "x"}, {"end;", "end;", "x"}},
        {{"s := 'begin'; // begin", "x"}, {"s := 'begin'; // begin", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCodeLines(c.lines, language, 2), c.formatted) << c.lines.join(" | ").toStdString();
    // A width of 0 gives the same two blanks per level as a width of 2.
    EXPECT_EQ(FormatCodeLines({"begin", "x"}, language, 0), (QStringList{"begin", "  x"}));
    EXPECT_EQ(IndentLevelAfterLine({"begin", "  while A do"}, 1, language), 2);
    // The empty line does not use up the pending while, so the level stays at one for begin plus
    // one for the condition.
    EXPECT_EQ(IndentLevelAfterLine({"begin", "  while A do", ""}, 2, language), 2);
    // An index past the last line gives the level after the last line.
    EXPECT_EQ(IndentLevelAfterLine({"begin"}, 7, language), 1);
}

}
