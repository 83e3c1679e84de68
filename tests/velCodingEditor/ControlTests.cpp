/*
 * Drives a shown, focused editor widget with synthetic keys, mouse clicks and wheel events, then
 * checks its text, caret, selection, scroll bars, callbacks and painted pixels. The widget tests
 * share a fixture that builds a new editor for each test; they load a text, place the caret, send
 * input and compare. Lines and columns count from 0 in the document and from 1 in MarkError and
 * the status text. Painting is checked by grabbing the widget and comparing single pixels with the
 * palette. The last test needs no widget: it compares the incremental line-state cache with a full
 * scan.
 */
#include "velCodingEditor/Control.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <random>
#include "QtWindowWait.h"

using namespace velCodingEditor;


namespace {

// The breaks stand only between lines, so the text has exactly count lines: 40 gives "line0 := 0;"
// to "line39 := 39;", the last one 13 characters long.
QString NumberedCodeLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line%1 := %1;").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Window, focus and change counter shared by the widget tests. Key clicks and the caret line
// depend on the focus, so SetUp waits for activation and a failed wait skips the test body.
struct EditorFixture : ::testing::Test {
    TvelCodingEditor editor;
    int changes = 0;

    void SetUp() override
    {
        editor.resize(480, 240);
        editor.show();
        QApplication::setActiveWindow(&editor);
        editor.setFocus();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&editor));
        editor.OnChange = [this] { ++changes; };
    }
    // Sets the counter back after writing the text, so that changes counts only what the test
    // itself does afterwards.
    void Load(const QString& text)
    {
        editor.SetText(text);
        changes = 0;
    }
    // The left edge of a column at half the height of its row, in widget coordinates. It uses the
    // current scroll position, so take the point after any scrolling. Truncation to whole pixels
    // moves it by less than one pixel, which still hits the same column.
    QPoint PointOf(int line, int col)
    {
        return QPoint(int(editor.TextLeft() + (col - editor.LeftCol()) * editor.CharWidth()),
            int((line - editor.TopLine()) * editor.LineHeight() + editor.LineHeight() / 2));
    }
    // Qt gives wheel angles in eighths of a degree: 120 is one notch, and a negative value scrolls
    // towards the end of the text. sendEvent delivers at once, so the result can be checked on the
    // next line.
    void Wheel(int delta)
    {
        const QPointF at(100, 50);
        QWheelEvent event(at, editor.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&editor, &event);
    }
    // The colour at the right end of a line's row, where only its background shows.
    QRgb RowBackground(const QImage& image, int line)
    {
        // The row must be scrolled into view, and the text must end before the probe, 3 pixels
        // left of the scroll bar's strip. Widget coordinates serve as pixel indexes, which assumes
        // a device pixel ratio of 1. The alpha bits are set so that the value compares with opaque
        // palette colours.
        const int y = int((line - editor.TopLine()) * editor.LineHeight() + editor.LineHeight() / 2);
        return image.pixel(image.width() - TvelCodingEditor::ScrollBarExtent - 3, y) | 0xFF000000u;
    }
    QImage Shot() { return editor.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    TvelCodePos Caret() const { return editor.Document().Caret(); }
};

TEST_F(EditorFixture, WheelScrollsThreeLinesPerNotchClampedAtBothEnds)
{
    Load(NumberedCodeLines(40));
    Wheel(-120);
    EXPECT_EQ(editor.TopLine(), 3);
    EXPECT_EQ(editor.VerticalBar()->value(), 3);
    Wheel(120);
    EXPECT_EQ(editor.TopLine(), 0);
    Wheel(120);
    EXPECT_EQ(editor.TopLine(), 0) << "clamped at the top";
    // Twenty notches ask for 60 lines, but the top line stops at 39, the last index: scrolling by
    // wheel may leave the last line alone at the top.
    for (int i = 0; i < 20; ++i)
        Wheel(-120);
    EXPECT_EQ(editor.TopLine(), 39) << "clamped at the last line";
    EXPECT_EQ(Caret(), CodePos(0, 0)) << "the wheel leaves the caret";
    // Half a notch at the end must not move the view either.
    Wheel(-60);
    EXPECT_EQ(editor.TopLine(), 39);
}

TEST_F(EditorFixture, GutterClickBelowTheLastLineReportsThatLineAndLeavesTheCaret)
{
    Load("a := 1;\r\nb := 2;");
    editor.GoToLine(1, 2);
    std::vector<int> clicked;
    editor.OnGutterClick = [&](int line) { clicked.push_back(line); };
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, QPoint(10, int(editor.LineHeight() * 5.5)));
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, QPoint(10, int(editor.LineHeight() * 0.5)));
    EXPECT_EQ(clicked, (std::vector<int>{5, 0}));
    EXPECT_EQ(Caret(), CodePos(1, 2));
    EXPECT_FALSE(editor.Document().HasSelection());
}

TEST_F(EditorFixture, ShiftClickExtendsAndDoubleClickSelectsTheWord)
{
    Load("alpha beta\r\ngamma delta");
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, PointOf(0, 2));
    EXPECT_EQ(Caret(), CodePos(0, 2));
    // The plain click before it left the anchor at (0, 2); Shift keeps that anchor and moves only
    // the caret, so the selection spans the line break.
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::ShiftModifier, PointOf(1, 3));
    EXPECT_EQ(editor.Document().SelectionRange(), std::make_pair(CodePos(0, 2), CodePos(1, 3)));
    EXPECT_EQ(editor.Document().SelText(), "pha beta\r\ngam");

    // Column 8 lies inside "delta", which covers columns 6 to 11, so the selection must grow in
    // both directions from the click.
    QTest::mouseDClick(&editor, Qt::LeftButton, Qt::NoModifier, PointOf(1, 8));
    EXPECT_EQ(editor.Document().SelText(), "delta");

    // A drag selects from the press to the release.
    QTest::mousePress(&editor, Qt::LeftButton, Qt::NoModifier, PointOf(0, 0));
    QTest::mouseMove(&editor, PointOf(0, 5));
    QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, PointOf(0, 5));
    EXPECT_EQ(editor.Document().SelText(), "alpha");
}

TEST_F(EditorFixture, ClickLandsOnTheNearestColumnBoundary)
{
    Load("abcdef");
    const qreal cw = editor.CharWidth();
    const qreal x0 = editor.TextLeft();
    const qreal y = editor.LineHeight() / 2;
    // Columns round to the nearest boundary: 2.4 character widths give column 2, and 2.6 give 3.
    // Points beyond the text are pulled back to the line's end or to the last line.
    EXPECT_EQ(editor.PosFromPoint({x0 + 2.4 * cw, y}), CodePos(0, 2));
    EXPECT_EQ(editor.PosFromPoint({x0 + 2.6 * cw, y}), CodePos(0, 3));
    EXPECT_EQ(editor.PosFromPoint({x0 + 40 * cw, y}), CodePos(0, 6)) << "normalised to the line's end";
    EXPECT_EQ(editor.PosFromPoint({x0, editor.LineHeight() * 9}), CodePos(0, 0)) << "below the text: last line";
}

TEST_F(EditorFixture, TabInsertsSpacesToTheWidthOrIndentsTheSelectedLines)
{
    Load("abc");
    editor.GoToLine(0, 3);
    // Tab adds the full width of two spaces instead of filling up to the next tab stop: from
    // column 3 the caret goes to 5, not 4.
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.Text(), "abc  ");
    EXPECT_EQ(Caret(), CodePos(0, 5));
    EXPECT_TRUE(editor.hasFocus()) << "Tab stays in the editor";

    Load("a\r\n\r\nc");
    editor.SelectAll();
    QTest::keyClick(&editor, Qt::Key_Tab);
    // The empty middle line is indented as well, and Shift+Tab takes the two spaces away from all
    // three lines again.
    EXPECT_EQ(editor.Text(), "  a\r\n  \r\n  c");
    QTest::keyClick(&editor, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(editor.Text(), "a\r\n\r\nc");
}

TEST_F(EditorFixture, ReadOnlyBlocksEditingKeysButNotNavigationCopyUndoAndRedo)
{
    Load("alpha\r\nbeta");
    editor.GoToLine(0, 2);
    // Builds an undo history while the editor is still writable: "xy" is typed at column 2 and
    // Backspace removes the y, leaving "alxpha" with the caret at column 3. The undo check further
    // down needs this history.
    QTest::keyClicks(&editor, "xy");
    QTest::keyClick(&editor, Qt::Key_Backspace);
    ASSERT_EQ(editor.Text(), "alxpha\r\nbeta");
    editor.SetReadOnly(true);
    // Gives Ctrl+V something to insert, so an unchanged text shows that the paste was refused and
    // not that the clipboard was empty.
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTE"));
    changes = 0;

    QTest::keyClicks(&editor, "qq ");
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
        QTest::keyClick(&editor, key);
    QTest::keyClick(&editor, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), "alxpha\r\nbeta");
    EXPECT_EQ(changes, 0);

    // Also shows that the blocked keys left the caret at column 3: Shift+Right and Shift+Down
    // extend from there to (1, 4), which selects "pha", the break and "beta".
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(editor.Document().SelText(), "pha\r\nbeta");
    QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pha\r\nbeta");
    // Overwrites the copied text first; otherwise the clipboard would still hold the Ctrl+C result
    // and prove nothing about Ctrl+X.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    QTest::keyClick(&editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pha\r\nbeta") << "Ctrl+X copies";
    EXPECT_EQ(editor.Text(), "alxpha\r\nbeta") << "but deletes nothing";

    // One undo goes from "alxpha" back to "alpha", so the typed letters and the Backspace form a
    // single step. Undo and redo change the text even while editing keys are blocked.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), "alpha\r\nbeta");
    QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), "alxpha\r\nbeta");

    // No caret is drawn: the column under the caret keeps the line's background.
    editor.ClearError();
    editor.GoToLine(1, 2);
    const QImage image = Shot();
    const QPoint at = PointOf(1, 2);
    const QColor caretColour = QColor::fromRgba(editor.Theme().Palette().Caret);
    // Probes one pixel to each side because PointOf truncates the position.
    for (int dx = -1; dx <= 1; ++dx)
        EXPECT_NE(QColor(image.pixel(at.x() + dx, at.y())), caretColour);
    // The same probe on a writable editor must find the caret colour. Without this counter-check,
    // a probe at the wrong place would let the loop above pass.
    editor.SetReadOnly(false);
    const QImage writable = Shot();
    bool caretSeen = false;
    for (int dx = -1; dx <= 1; ++dx)
        caretSeen = caretSeen || QColor(writable.pixel(at.x() + dx, at.y())) == caretColour;
    EXPECT_TRUE(caretSeen) << "the probe sees a caret when there is one";
}

TEST_F(EditorFixture, CutAndPasteWhenWritable)
{
    Load("one two");
    editor.GoToLine(0, 3);
    // Shift+End selects " two" from column 3. After the cut, Home and paste put it in front of
    // "one", with the caret behind the four inserted characters.
    QTest::keyClick(&editor, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), "one");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " two");
    QTest::keyClick(&editor, Qt::Key_Home);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor.Text(), " twoone");
    EXPECT_EQ(Caret(), CodePos(0, 4));
}

TEST_F(EditorFixture, MarkErrorMovesTheCaretColoursTheLineAndExtendsTheStatus)
{
    Load(NumberedCodeLines(6));
    editor.GoToLine(5, 4);
    // The argument counts from 1 and ErrorLine from 0, so 3 marks index 2. The caret goes to
    // column 0 of that line, whatever column it had before.
    editor.MarkError(3, QStringLiteral("Unbekannter Bezeichner"));
    EXPECT_EQ(editor.ErrorLine(), 2);
    EXPECT_EQ(Caret(), CodePos(2, 0));
    EXPECT_EQ(editor.StatusText(), "Zeile 3, Spalte 1  -  Unbekannter Bezeichner");
    const TvelCodePalette palette = editor.Theme().Palette();
    EXPECT_EQ(RowBackground(Shot(), 2), palette.ErrorLine);

    editor.MarkError(0, QStringLiteral("Allgemein"));
    EXPECT_EQ(editor.ErrorLine(), -1);
    EXPECT_EQ(Caret(), CodePos(2, 0)) << "line 0 moves nothing";
    EXPECT_EQ(editor.StatusText(), "Zeile 3, Spalte 1  -  Allgemein");
    editor.ClearError();
    EXPECT_EQ(editor.StatusText(), "Zeile 3, Spalte 1");
    editor.MarkError(2, QStringLiteral("x"));
    editor.SetText(QStringLiteral("neu"));
    EXPECT_EQ(editor.ErrorLine(), -1) << "writing the text clears the mark";
}

TEST_F(EditorFixture, CaretLineShowsOnlyWithFocusAndTheErrorLineWins)
{
    Load(NumberedCodeLines(6));
    editor.GoToLine(1, 0);
    const TvelCodePalette palette = editor.Theme().Palette();
    QImage image = Shot();
    EXPECT_EQ(RowBackground(image, 1), palette.CurrentLine);
    EXPECT_EQ(RowBackground(image, 3), palette.Surface);

    editor.MarkError(4, QStringLiteral("Fehler"));
    image = Shot();
    EXPECT_EQ(RowBackground(image, 3), palette.ErrorLine) << "the error line is the caret line and wins";
    EXPECT_EQ(RowBackground(image, 1), palette.Surface);

    // A second window takes the focus away. The caret is then moved off the error line, because on
    // row 3 the error colour would hide whether a caret line is still painted.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&other));
    ASSERT_FALSE(editor.hasFocus());
    editor.GoToLine(1, 0);
    image = Shot();
    EXPECT_EQ(RowBackground(image, 1), palette.Surface) << "no caret line without the focus";
    EXPECT_EQ(RowBackground(image, 3), palette.ErrorLine) << "the error line stays";
}

TEST_F(EditorFixture, EnsureRoutineAddsTheSkeletonOnce)
{
    Load("");
    // A name of blanks only is refused without touching the text or reporting a change.
    EXPECT_FALSE(editor.EnsureRoutine(QStringLiteral("  "), QString()));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(editor.EnsureRoutine(QStringLiteral("KopfVorher"), QStringLiteral("Sender: TObject")));
    // In an empty document the skeleton starts on the first line. The body line holds two spaces
    // and the caret waits behind them, at (2, 2).
    EXPECT_EQ(editor.Document().Lines(), (QStringList{"procedure KopfVorher(Sender: TObject);", "begin", "  ", "end;"}));
    EXPECT_EQ(Caret(), CodePos(2, 2));
    EXPECT_TRUE(editor.Document().Modified());
    EXPECT_EQ(changes, 1);
    editor.GoToLine(0, 0);
    // Names match without regard to case, so "kopfvorher" finds the existing routine. The call
    // then answers false, adds nothing and only moves the caret.
    EXPECT_FALSE(editor.EnsureRoutine(QStringLiteral("kopfvorher"), QStringLiteral("Sender: TObject")));
    EXPECT_EQ(editor.Document().Count(), 4);
    EXPECT_EQ(Caret(), CodePos(2, 2)) << "the caret goes into the existing body";

    Load("var A: Integer;");
    EXPECT_TRUE(editor.EnsureRoutine(QStringLiteral("Neu"), QString()));
    // After existing text an empty line separates the new routine, and empty parameters still give
    // a pair of parentheses.
    EXPECT_EQ(editor.Document().Lines(), (QStringList{"var A: Integer;", "", "procedure Neu();", "begin", "  ", "end;"}));
    EXPECT_EQ(editor.RoutineNames(), QStringList{"Neu"});
}

TEST_F(EditorFixture, RoutineNamesInOrderWithDuplicates)
{
    // Each line tries one rule: indentation, capitals and repeated blanks are accepted. A keyword
    // without a name on its own line, a keyword that is not first on the line, and a longer word
    // such as "procedurex" are not.
    Load("procedure A1(S: TObject);\r\n  FUNCTION b_2: Integer;\r\nprocedure \r\n{ procedure A1; }\r\nprocedurex Y;\r\n"
         "function   C(X)");
    EXPECT_EQ(editor.RoutineNames(), (QStringList{"A1", "b_2", "C"}));
    // The second A1 stands inside a block comment but begins its line, so it is listed too, and
    // the duplicate is kept.
    Load("procedure A1;\r\n{\r\nprocedure A1;\r\n}");
    EXPECT_EQ(editor.RoutineNames(), (QStringList{"A1", "A1"})) << "comments are not excluded";
}

TEST_F(EditorFixture, HorizontalBarHidesWhileEveryLineFits)
{
    Load("short");
    // isHidden tells the bar's own state and does not depend on whether its parent window is
    // visible.
    EXPECT_TRUE(editor.HorizontalBar()->isHidden());
    Load(QString(200, u'x'));
    EXPECT_FALSE(editor.HorizontalBar()->isHidden());
    // The maximum is the longest line's 200 columns plus 2; the page step is not subtracted from
    // it.
    EXPECT_EQ(editor.HorizontalBar()->maximum(), 202);
    EXPECT_EQ(editor.HorizontalBar()->pageStep(), editor.VisibleColumnCount());
    editor.GoToLine(0, 200);
    EXPECT_GT(editor.LeftCol(), 0) << "the caret at the end scrolls the text";
    // Adds room for 200 more characters to the old width, so the whole line fits and the bar must
    // go.
    editor.resize(480 + int(editor.CharWidth() * 200), 240);
    EXPECT_TRUE(editor.HorizontalBar()->isHidden());
}

TEST_F(EditorFixture, TypingAndEnterGoThroughTheDocument)
{
    Load("begin\r\nend;");
    editor.GoToLine(0, 5);
    // Enter behind "begin" indents the new line, so the two spaces expected before the x are not
    // typed by the test.
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "x := '");
    // The event has key code 0 and carries only its text, so the character must be taken from the
    // text and not from a key code.
    QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ä"));
    QApplication::sendEvent(&editor, &umlaut);
    QTest::keyClicks(&editor, "';");
    EXPECT_EQ(editor.Document().Lines(), (QStringList{"begin", "  x := 'ä';", "end;"}));
    EXPECT_GT(changes, 0);
    // The A key is also the shortcut for selecting everything; without Ctrl it must reach the text
    // as a letter.
    QTest::keyClick(&editor, Qt::Key_A);
    EXPECT_EQ(editor.Document().GetLine(1), "  x := 'ä';a") << "a letter without Ctrl is typed";
}

TEST_F(EditorFixture, KeysTheTableLeavesReachOnKeyDown)
{
    Load("abc");
    editor.GoToLine(0, 2);
    std::vector<int> keys;
    editor.OnKeyDown = [&](KeyInput& input) {
        // The key is recorded before the handler decides. F9 and F1 arrive with their codes, Left
        // arrives as 0 because the editor has already used it, and the typed x does not arrive.
        keys.push_back(input.key);
        if (input.key == Qt::Key_F9)
            input.handled = true;
    };
    QTest::keyClick(&editor, Qt::Key_F9);
    QTest::keyClick(&editor, Qt::Key_F1);
    QTest::keyClick(&editor, Qt::Key_Left);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_F9, Qt::Key_F1, 0})) << "consumed keys arrive cleared, typed ones not at all";
    // Left moved the caret from column 2 to 1, so the x lands behind the a.
    EXPECT_EQ(editor.Text(), "axbc");
}

// One row per key of the editor's table: text, caret before, the key, what follows.
struct KeyTableRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    // Caret before the key, with no selection. The anchor expected afterwards equals the caret
    // when nothing is selected and stays at this position when Shift extends.
    TvelCodePos from;
    TvelCodePos caret;
    TvelCodePos anchor;
    const char* text; // nullptr: unchanged
};

TEST_F(EditorFixture, KeyTable)
{
    const QString start = QStringLiteral("  alpha beta\r\nsecond line\r\n") + NumberedCodeLines(40);
    const int vl = editor.VisibleLineCount();
    ASSERT_GT(vl, 3);
    const KeyTableRow rows[] = {
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {1, 3}, {1, 2}, {1, 2}, "seond line"},
        {"Shift+Backspace", Qt::Key_Backspace, Qt::ShiftModifier, {1, 3}, {1, 2}, {1, 2}, "seond line"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {1, 3}, {2, 0}, {2, 0}, "sec|ond line"},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, {0, 4}, {vl - 1, 4}, {vl - 1, 4}, nullptr},
        {"Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier, {0, 4}, {vl - 1, 4}, {0, 4}, nullptr},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, {vl + 1, 2}, {2, 2}, {2, 2}, nullptr},
        {"Shift+Page Up", Qt::Key_PageUp, Qt::ShiftModifier, {vl + 1, 2}, {2, 2}, {vl + 1, 2}, nullptr},
        {"End", Qt::Key_End, Qt::NoModifier, {1, 2}, {1, 11}, {1, 11}, nullptr},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {1, 2}, {1, 11}, {1, 2}, nullptr},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, {1, 2}, {41, 13}, {41, 13}, nullptr},
        {"Home", Qt::Key_Home, Qt::NoModifier, {0, 8}, {0, 2}, {0, 2}, nullptr},
        {"Home at the indent", Qt::Key_Home, Qt::NoModifier, {0, 2}, {0, 0}, {0, 0}, nullptr},
        {"Ctrl+Shift+Home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, {1, 4}, {0, 0}, {1, 4}, nullptr},
        {"Left", Qt::Key_Left, Qt::NoModifier, {1, 0}, {0, 12}, {0, 12}, nullptr},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, {0, 10}, {0, 8}, {0, 8}, nullptr},
        {"Right", Qt::Key_Right, Qt::NoModifier, {0, 12}, {1, 0}, {1, 0}, nullptr},
        {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, {0, 2}, {0, 8}, {0, 2}, nullptr},
        {"Up", Qt::Key_Up, Qt::NoModifier, {1, 5}, {0, 5}, {0, 5}, nullptr},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {0, 5}, {1, 5}, {0, 5}, nullptr},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, {1, 0}, {1, 0}, {1, 0}, "econd line"},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, {1, 3}, {1, 0}, {1, 0}, "line0 := 0;"},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {1, 3}, {41, 13}, {0, 0}, nullptr},
        {"Ctrl+Z without history", Qt::Key_Z, Qt::ControlModifier, {1, 3}, {1, 3}, {1, 3}, nullptr},
    };
    for (const KeyTableRow& row : rows) {
        // Loading again for each row keeps the rows independent. The row with Ctrl+Z relies on it:
        // edits of earlier rows must no longer be undoable.
        Load(start);
        editor.GoToLine(row.from.Line, row.from.Col);
        QTest::keyClick(&editor, row.key, row.mods);
        EXPECT_EQ(Caret(), row.caret) << row.name;
        EXPECT_EQ(editor.Document().Anchor(), row.anchor) << row.name;
        if (row.text == nullptr) {
            EXPECT_EQ(editor.Text(), start) << row.name;
        } else {
            // The changed line (with "|" for a break) as it stands on line 1.
            const QString line = QString::fromUtf8(row.text);
            const QStringList parts = line.split(u'|');
            for (int i = 0; i < parts.size(); ++i)
                EXPECT_EQ(editor.Document().GetLine(1 + i), parts.at(i)) << row.name;
        }
    }
}

TEST_F(EditorFixture, PagingScrollsTheCaretIntoView)
{
    Load(NumberedCodeLines(100));
    const int vl = editor.VisibleLineCount();
    QTest::keyClick(&editor, Qt::Key_PageDown);
    QTest::keyClick(&editor, Qt::Key_PageDown);
    EXPECT_EQ(Caret().Line, 2 * (vl - 1));
    EXPECT_EQ(editor.TopLine(), Caret().Line - vl + 1);
    EXPECT_EQ(editor.VerticalBar()->value(), editor.TopLine());
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    // Moving the caret to the end keeps the window full of text, unlike the wheel, which can
    // scroll until the last line is at the top.
    EXPECT_EQ(editor.TopLine(), 99 - vl + 1);
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(editor.TopLine(), 0);
    editor.VerticalBar()->setValue(10);
    EXPECT_EQ(editor.TopLine(), 10) << "the bar scrolls the text";
}

TEST_F(EditorFixture, BreakpointsToggleAndPaintInTheGutter)
{
    Load(NumberedCodeLines(5));
    editor.ToggleBreakpoint(3);
    editor.ToggleBreakpoint(1);
    editor.ToggleBreakpoint(4);
    editor.ToggleBreakpoint(3);
    EXPECT_EQ(editor.BreakpointLines(), (std::vector<int>{1, 4}));
    const QImage image = Shot();
    // Row 1 is probed inside its marker. The same spot in row 0, which has no breakpoint, must
    // show the plain gutter.
    const int y = int(editor.LineHeight() + 8);
    EXPECT_EQ(image.pixel(9, y) | 0xFF000000u, editor.Theme().Palette().Str);
    EXPECT_EQ(image.pixel(9, 8) | 0xFF000000u, editor.Theme().Palette().Gutter);
}

TEST_F(EditorFixture, PaletteAndThemeChangesRepaintWithNewMetrics)
{
    Load("begin end;");
    editor.ApplyPalette(DarkCodePalette());
    EXPECT_EQ(editor.Theme().Mode(), ctmCustom);
    // Row 3 lies below the single line of text, so this also checks that the empty area takes the
    // new surface colour.
    EXPECT_EQ(RowBackground(Shot(), 3), DarkCodePalette().Surface);
    const qreal before = editor.CharWidth();
    // Changes made through the theme object must reach the editor without a further call: the
    // character width is measured again and the tab width is passed on to the document.
    editor.Theme().SetFontSize(26);
    EXPECT_GT(editor.CharWidth(), before * 1.5);
    editor.Theme().SetTabWidth(4);
    EXPECT_EQ(editor.Document().TabWidth(), 4);
}

// The cached states after any sequence of edits equal a fresh scan, and an edit that
// changes no state scans only the edited line.
TEST(CodeLineStateCache, FollowsEditsLikeAFreshScan)
{
    TvelCodeLanguage language;
    language.UsePascalScript();
    TvelCodeLineStateCache cache;
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("x%1 := %1; // note").arg(i);
    cache.Update(lines, language);
    EXPECT_EQ(cache.LinesScanned(), 5000);
    // Lengthens a trailing line comment, which leaves the state at the line's end as it was, so
    // the scan may stop after this one line.
    lines[2500] += u'y';
    EXPECT_EQ(cache.Update(lines, language), ComputeLineStates(lines, language));
    EXPECT_EQ(cache.LinesScanned(), 1);
    cache.Update(lines, language);
    EXPECT_EQ(cache.LinesScanned(), 0);

    // Most of these pieces can open or close a comment or a string, so one edit may change the
    // states of many lines below it.
    const QString pieces[] = {"{", "}", "(*", "*)", "'", "a", " ", "//", "{$R+}"};
    // The fixed seed gives the same sequence of edits in each run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const int at = int(random() % uint32_t(lines.size()));
        switch (random() % 4) {
        case 0:
            lines[at] = pieces[random() % 9] + lines[at];
            break;
        case 1:
            lines.insert(at, pieces[random() % 9]);
            break;
        case 2:
            // Keeps at least one line; with none left, the modulo by the line count above would
            // divide by zero.
            if (lines.size() > 1)
                lines.removeAt(at);
            break;
        default:
            // Drops the first character, which may undo an opened comment; on an empty line it
            // changes nothing.
            lines[at] = lines[at].mid(1);
            break;
        }
        // Compares after each edit and stops at the first difference, since an error in the cached
        // states would carry over into later rounds.
        ASSERT_EQ(cache.Update(lines, language), ComputeLineStates(lines, language)) << "round " << round;
    }
    // Shrinks thousands of lines to a single empty one in one step, so states cached for the
    // removed lines must go as well.
    lines.clear();
    lines << QString();
    EXPECT_EQ(cache.Update(lines, language), ComputeLineStates(lines, language));
}

}
