// The document workspace's view: the ribbon as built (pages, groups, the quick-access bar,
// the boxes with their first selection, no font applied by building), every ribbon button
// clicked doing its command on the editor surface (20 and 21 on "Start" and on "Layout"
// alike), the status line and the line-height box following the controller, Tab and
// Shift+Tab through the boxes on to the editor, which takes the keys, and the workspace in
// the suite's class registry at its place.

#include "UI/RichEditor/DocumentWorkspace.h"

#include "UI/Views/VelComboBox.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Printing/DocumentPrinting.h"
#include "velRichEditor/Registration/SuiteRegistry.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "../../velRichEditor/Surface/SurfaceTestSupport.h"
#include "../ViewsTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include "QtWindowWait.h"

namespace {

using Velmora::UI::TVelDocumentWorkspace;
using velRichEditor::TVelEditorOutputFormat;

// Answers open and save requests without showing a window. An empty Answer acts as a cancelled
// dialog; a path stays in force for all later requests until a test sets another, so one path can
// serve a save and then the opening of the same file.
class TWorkspaceViewFileDialog final : public velRichEditor::IVelFileDialog {
public:
    QString Answer;
    int Asked = 0;
    bool OpenFile(const velRichEditor::TVelFileDialogRequest&, QString& AFileName) override { return Reply(AFileName); }
    bool SaveFile(const velRichEditor::TVelFileDialogRequest&, QString& AFileName) override { return Reply(AFileName); }

private:
    bool Reply(QString& AFileName)
    {
        // Counted before the answer is looked at, so a cancelled request counts too. On cancel
        // AFileName is left as the caller passed it.
        ++Asked;
        if (Answer.isEmpty())
            return false;
        AFileName = Answer;
        return true;
    }
};

// Cancels each request, so no test reaches a printer; Asked is the evidence that the print command
// got as far as the dialog.
class TWorkspaceViewPrintDialog final : public velRichEditor::IVelPrintDialog {
public:
    int Asked = 0;
    bool Execute(QPrinter&, int, int) override
    {
        ++Asked;
        return false;
    }
};

// The part of the status line after the document's name. Tests put the name in front, followed by
// " *" when the document has unsaved changes.
const QString kWorkspaceViewStatusTail = QStringLiteral("  \u00B7  HTML-Dokument  \u00B7  UTF-8");

// Gives each test its own shown workspace, with file and print dialogs that answer at once. Tests
// steer the dialogs through FFiles and FPrints and read results back from the exported HTML and
// the status line.
class DocumentWorkspaceView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // directory and the workspace.
        ASSERT_TRUE(FTemp.isValid());
        FWorkspace = std::make_unique<TVelDocumentWorkspace>();
        FWorkspace->resize(1200, 800);
        FWorkspace->show();
        FFiles = std::make_shared<TWorkspaceViewFileDialog>();
        FPrints = std::make_shared<TWorkspaceViewPrintDialog>();
        // Set before any command runs, so that no command waits on a real dialog. The fixture
        // keeps its own shared pointers to change the answer and read the counts later.
        FWorkspace->Controller().SetFileDialog(FFiles);
        FWorkspace->Controller().SetPrintDialog(FPrints);
    }
    velRichEditor::TVelHtmlEditorSurface& Editor() { return FWorkspace->Editor(); }
    QString Html() { return Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml); }
    // Loads into the surface directly and not through the controller's OpenDocument, so no file
    // name is involved and the status line can go on saying "Neues Dokument".
    void Load(const QString& ABody) { Editor().LoadHtmlDocument(QStringLiteral("<html><body>") + ABody + QStringLiteral("</body></html>")); }
    // Clicks the one button of the command on the ribbon.
    void ClickCommand(int ACommand)
    {
        // The assertion below returns from this helper only; the calling test goes on after a
        // missing button.
        const auto buttons = FWorkspace->ButtonsOfCommand(ACommand);
        ASSERT_FALSE(buttons.empty()) << ACommand;
        // The last button in ribbon order. For command 2 that is the one on a page, not the one in
        // the quick-access bar; for 20 and 21 it is the one on "Layout".
        buttons.back()->Click();
    }

    // Declared first and so destroyed last: the workspace is gone before the directory and its
    // files are removed.
    QTemporaryDir FTemp;
    std::unique_ptr<TVelDocumentWorkspace> FWorkspace;
    std::shared_ptr<TWorkspaceViewFileDialog> FFiles;
    std::shared_ptr<TWorkspaceViewPrintDialog> FPrints;
};

TEST_F(DocumentWorkspaceView, RibbonAsBuiltAndNothingAppliedByBuilding)
{
    velRibbon::TVelRibbon& ribbon = FWorkspace->Ribbon();
    EXPECT_EQ(ribbon.height(), 164);
    EXPECT_EQ(ribbon.Caption(), QStringLiteral("velRichEditor"));
    EXPECT_EQ(ribbon.Style(), velRibbon::vrsStyle2026White);
    EXPECT_FALSE(ribbon.HelpButtonVisible());
    EXPECT_FALSE(ribbon.ShowWindowButtons());
    QStringList pages;
    for (int i = 0; i < ribbon.PageCount(); ++i)
        pages << ribbon.PageByIndex(i)->Caption();
    // The order counts beyond the look: the Tab test reaches "Layout" by its index, 2.
    EXPECT_EQ(pages, (QStringList { QStringLiteral("Start"), QStringLiteral("Einfügen"), QStringLiteral("Layout"),
                         QStringLiteral("Tabelle"), QStringLiteral("Ausgabe") }));
    EXPECT_EQ(ribbon.ActivePageIndex(), 0);

    // The quick-access bar holds save, undo and redo; then the pages' buttons in their order.
    std::vector<int> commands;
    // The command number sits in the dynamic property "Tag". A button without it would also read
    // as 0, the number of a real command, so the full list below matters.
    for (velRibbon::TVelRibbonButton* button : FWorkspace->RibbonButtons())
        commands.push_back(button->property("Tag").toInt());
    // Command 2 appears in the quick-access bar and again on a page, and 20 and 21 appear twice
    // among the pages. No button carries 25.
    EXPECT_EQ(commands, (std::vector<int> { 2, 3, 4, 0, 1, 2, 7, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26, 27,
                            28, 30, 29, 22, 23, 24, 20, 21, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40 }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FWorkspace->RibbonButtons()[static_cast<size_t>(i)]->InQuickAccessBar()) << i;
    // The caption uses the minus sign U+2212, not a hyphen, so a search for "-" would not match
    // it.
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(22).front()->Caption(), QStringLiteral("\u2212 0,1"));
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(24).front()->Caption(), QStringLiteral("+ 0,1"));
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(7).front()->Layout(), velRibbon::blLarge);
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(5).front()->Layout(), velRibbon::blSmall);

    EXPECT_EQ(FWorkspace->FontFamilyBox().currentText(), QStringLiteral("Tervane Sans"));
    EXPECT_EQ(FWorkspace->FontFamilyBox().size(), QSize(150, 26));
    EXPECT_EQ(FWorkspace->FontSizeBox().currentText(), QStringLiteral("12"));
    EXPECT_EQ(FWorkspace->FontSizeBox().size(), QSize(64, 26));
    EXPECT_EQ(FWorkspace->LineSpacingBox().currentText(), QStringLiteral("Normal"));
    // The entries run in steps of 0.1 from 0.5 at index 0 to 1.5 at index 10. Index 5 therefore
    // stands for 1.0, from which one step down gives 0.9.
    EXPECT_EQ(FWorkspace->LineSpacingBox().count(), 11);
    EXPECT_EQ(FWorkspace->LineSpacingBox().itemText(0), QStringLiteral("0,5"));
    // On the ribbon's light face whatever the program's palette.
    EXPECT_EQ(FWorkspace->FontSizeBox().FaceTextColor(), QColor::fromRgba(ribbon.TextColor()));
    EXPECT_EQ(FWorkspace->FontSizeBox().palette().color(QPalette::Button), QColor::fromRgba(ribbon.EffectiveFaceColor()));

    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Neues Dokument") + kWorkspaceViewStatusTail);
    EXPECT_EQ(FWorkspace->StatusLabel().height(), 26);
    EXPECT_FALSE(FWorkspace->Controller().Modified());
    // Everything after the body tag is one empty paragraph without any style: filling the boxes
    // and choosing their first entries has not written a font into the document.
    EXPECT_EQ(Html().section(QStringLiteral("<body>"), 1), QStringLiteral("<p></p></body></html>"));
    EXPECT_EQ(Editor().DocumentProfile(), velRichEditor::TVelEditorDocumentProfile::vedpDocument);
}

// Each command's buttons do its action on the surface; where a command has two buttons
// (20 and 21 on "Start" and "Layout"), each of them does the same.
TEST_F(DocumentWorkspaceView, EveryButtonDoesItsCommandOnTheSurface)
{
    // One command with the document it starts from, the selection it needs and a check on the HTML
    // exported after the click.
    struct TCase {
        int Command;
        const char* Body;
        // Placing the selection before the click; none selects all.
        std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Place;
        std::function<bool(const QString& AHtml)> Holds;
    };
    const auto has = [](const char* ANeedle) {
        return [ANeedle](const QString& AHtml) { return AHtml.contains(QString::fromUtf8(ANeedle)); };
    };
    // Counts opening tags by their beginning, so "<td" also finds cells that carry attributes.
    const auto count = [](const char* ANeedle, int ACount) {
        return [ANeedle, ACount](const QString& AHtml) { return AHtml.count(QString::fromUtf8(ANeedle)) == ACount; };
    };
    const auto caretIn = [](const char* ANeedle) {
        return [ANeedle](velRichEditor::TVelHtmlEditorSurface& AEditor) { return SurfaceTests::PlaceCaret(AEditor, ANeedle, 1); };
    };
    // Two rows with two cells each. A row added makes three "<tr", a column added makes six "<td",
    // and removing a column leaves two "<td".
    const char* table = "<table><tr><td>A1</td><td>B1</td></tr><tr><td>A2</td><td>B2</td></tr></table>";
    // The starting bodies are chosen so that the action shows. Left alignment starts from centred
    // text, and outdenting starts at 48px to end at 24px, the same step that indenting makes from
    // zero.
    const std::vector<TCase> cases = {
        { 9, "<p>Wort</p>", nullptr, has("font-weight:bold") },
        { 10, "<p>Wort</p>", nullptr, has("font-style:italic") },
        { 11, "<p>Wort</p>", nullptr, has("underline") },
        { 12, "<p>Wort</p>", nullptr, has("line-through") },
        // Clearing inside a bold element writes the plain style over it.
        { 13, "<p><b>Wort</b></p>", nullptr, has("font-weight:normal") },
        { 14, "<p style=\"text-align:center\">Wort</p>", nullptr, has("text-align:left") },
        { 15, "<p>Wort</p>", nullptr, has("text-align:center") },
        { 16, "<p>Wort</p>", nullptr, has("text-align:right") },
        { 17, "<p>Wort</p>", nullptr, has("text-align:justify") },
        { 18, "<p>Wort</p>", nullptr, has("<ul") },
        { 19, "<p>Wort</p>", nullptr, has("<ol") },
        { 20, "<p style=\"margin-left:48px\">Wort</p>", nullptr, has("margin-left:24px") },
        { 21, "<p>Wort</p>", nullptr, has("margin-left:24px") },
        { 22, "<p>Wort</p>", nullptr, has("line-height:0.9") },
        { 23, "<p>Wort</p>", nullptr, has("line-height:1") },
        { 24, "<p>Wort</p>", nullptr, has("line-height:1.1") },
        { 26, "<p>Wort</p>", caretIn("Wort"), count("<td", 9) },
        { 28, "<p>Wort</p>", caretIn("Wort"), has("Textfeld") },
        { 29, "<p>Wort</p>", caretIn("Wort"), has("page-break") },
        { 30, "<p>Wort</p>", caretIn("Wort"), has("<hr") },
        { 31, table, caretIn("A1"), count("<tr", 3) },
        { 32, table, caretIn("A1"), count("<tr", 3) },
        { 33, table, caretIn("A1"), [](const QString& AHtml) { return AHtml.count(QStringLiteral("<tr")) == 1 && !AHtml.contains(QStringLiteral("A1")); } },
        { 34, table, caretIn("A1"), count("<td", 6) },
        { 35, table, caretIn("A1"), count("<td", 6) },
        { 36, table, caretIn("A1"), [](const QString& AHtml) { return AHtml.count(QStringLiteral("<td")) == 2 && !AHtml.contains(QStringLiteral("A1")); } },
        { 37, table,
            [](velRichEditor::TVelHtmlEditorSurface& AEditor) {
                // Merging needs a range over two cells, where a caret is enough for the other
                // table commands. It runs from offset 0 in "A1" to offset 2 in "B1", the end of
                // that two-letter text.
                HtmlViewer::THtmlNode* first = SurfaceTests::ModelTextNode(AEditor, "A1");
                HtmlViewer::THtmlNode* second = SurfaceTests::ModelTextNode(AEditor, "B1");
                return first && second && AEditor.SetSelectionSourceRange({ first->NodeId, 0, second->NodeId, 2 });
            },
            has("colspan") },
        { 38, "<table><tr><td colspan=\"2\">AB</td></tr><tr><td>A2</td><td>B2</td></tr></table>", caretIn("AB"),
            [](const QString& AHtml) { return !AHtml.contains(QStringLiteral("colspan")) && AHtml.count(QStringLiteral("<td")) == 4; } },
    };
    for (const TCase& c : cases) {
        const auto buttons = FWorkspace->ButtonsOfCommand(c.Command);
        ASSERT_FALSE(buttons.empty()) << c.Command;
        // Goes through every button of the command, including those on pages the test never brings
        // to the front.
        for (size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "command " << c.Command << ", button " << i + 1 << " of " << buttons.size());
            // Loaded anew for each button, so the second one does not work on the first one's
            // result; a second indent on the same paragraph would otherwise add to the 24px.
            Load(QString::fromUtf8(c.Body));
            // Back to 1.0 before each click, because the controller keeps its index between cases.
            // Commands 22 and 24 step from it and are expected to give 0.9 and 1.1.
            FWorkspace->Controller().SetLineSpacingIndex(5);
            if (c.Place)
                ASSERT_TRUE(c.Place(Editor()));
            else
                Editor().SelectAll();
            buttons[i]->Click();
            EXPECT_TRUE(c.Holds(Html())) << Html().toStdString();
            // A click on the ribbon has to hand the focus back to the editor. Where the platform
            // gives no window the focus, the editor cannot have it either, and the check passes.
            EXPECT_TRUE(Editor().hasFocus() || !QGuiApplication::focusWindow());
        }
    }
    // Makes sure the loop above really clicked two buttons for these commands.
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(20).size(), 2u);
    EXPECT_EQ(FWorkspace->ButtonsOfCommand(21).size(), 2u);
}

TEST_F(DocumentWorkspaceView, FileUndoClipboardPrintAndPdfButtons)
{
    // 3 and 4: undo and redo of a change (the quick-access bar's buttons).
    Load(QStringLiteral("<p>Wort</p>"));
    Editor().SelectAll();
    ClickCommand(9);
    ASSERT_TRUE(Html().contains(QStringLiteral("bold")));
    FWorkspace->ButtonsOfCommand(3).front()->Click();
    EXPECT_FALSE(Html().contains(QStringLiteral("bold"))) << Html().toStdString();
    FWorkspace->ButtonsOfCommand(4).front()->Click();
    EXPECT_TRUE(Html().contains(QStringLiteral("bold"))) << Html().toStdString();
    // The redone change counts as unsaved, hence the star after the name.
    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Neues Dokument *") + kWorkspaceViewStatusTail);

    // 8 and 6: select all, copy; 5 cut; 7 paste.
    Load(QStringLiteral("<p>Kopiertext</p>"));
    // Emptied first, so the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    ClickCommand(8);
    ClickCommand(6);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Kopiertext")));
    // Cuts what command 8 selected; copying in between must leave that selection in place.
    ClickCommand(5);
    EXPECT_FALSE(Html().contains(QStringLiteral("Kopiertext"))) << Html().toStdString();
    ClickCommand(7);
    EXPECT_TRUE(Html().contains(QStringLiteral("Kopiertext"))) << Html().toStdString();

    // 2 (both buttons): save through the dialog; 0 new; 1 open.
    const QString saved = FTemp.filePath(QStringLiteral("Brief.html"));
    // Until now Answer was empty and a request would have been cancelled. From here the same path
    // answers the save and later the open.
    FFiles->Answer = saved;
    FWorkspace->ButtonsOfCommand(2).front()->Click();
    ASSERT_TRUE(QFile::exists(saved));
    // Saving removes the star and shows the file's name without its directory.
    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Brief.html") + kWorkspaceViewStatusTail);
    // Removed so that the file's existence after the next click proves that the second button
    // wrote it again.
    QFile::remove(saved);
    FWorkspace->ButtonsOfCommand(2).back()->Click();
    EXPECT_TRUE(QFile::exists(saved));
    ClickCommand(0);
    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Neues Dokument") + kWorkspaceViewStatusTail);
    EXPECT_FALSE(Html().contains(QStringLiteral("Kopiertext")));
    ClickCommand(1);
    // Renders the surface at once, without waiting for the event loop, before its text is read.
    Editor().grab();
    EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofPlainText).contains(QStringLiteral("Kopiertext")));
    EXPECT_EQ(FWorkspace->CurrentFileName(), saved);

    // 27: a picture from the dialog.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString logo = FTemp.filePath(QStringLiteral("Logo.png"));
    ASSERT_TRUE(image.save(logo, "PNG"));
    // The picture command asks the same file dialog, so the answer has to change from the document
    // to the picture first.
    FFiles->Answer = logo;
    ASSERT_TRUE(SurfaceTests::PlaceCaret(Editor(), "Kopiertext", 3));
    ClickCommand(27);
    // The picture is embedded in the document as data, so the HTML does not depend on the file in
    // the temporary directory.
    EXPECT_TRUE(Html().contains(QStringLiteral("data:image/png;base64,"))) << Html().toStdString();

    // 39: the print dialog is asked (and cancelled: nothing printed); 40: the PDF is written.
    ClickCommand(39);
    EXPECT_EQ(FPrints->Asked, 1);
    const QString pdf = FTemp.filePath(QStringLiteral("Brief.pdf"));
    FFiles->Answer = pdf;
    ClickCommand(40);
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Only the signature at the start is compared, which shows that a PDF was written but says
    // nothing about its pages.
    EXPECT_TRUE(written.read(5).startsWith("%PDF-"));

    // A sender that is no control runs nothing.
    const QString before = Html();
    QObject stranger;
    // Tag 0 is the command for a new document. If the handler went by the tag alone, the text
    // would be gone and the comparison below would fail.
    stranger.setProperty("Tag", 0);
    FWorkspace->RibbonButtonClick(&stranger);
    FWorkspace->RibbonButtonClick(nullptr);
    EXPECT_EQ(Html(), before);
}

TEST_F(DocumentWorkspaceView, LineHeightBoxFollowsTheStepsAndTheBoxesChangeTheSelection)
{
    Load(QStringLiteral("<p>Absatz</p>"));
    Editor().SelectAll();
    // Here the box drives the controller. The clicks below test the other direction, where the
    // controller's step moves the box.
    FWorkspace->LineSpacingBox().setCurrentIndex(1);
    EXPECT_EQ(FWorkspace->Controller().LineSpacingIndex(), 1);
    ClickCommand(22);
    EXPECT_EQ(FWorkspace->LineSpacingBox().currentIndex(), 0);
    // Already at index 0, so a further step down has to stay at 0.5 and not run below the list.
    ClickCommand(22);
    EXPECT_EQ(FWorkspace->LineSpacingBox().currentText(), QStringLiteral("0,5"));
    EXPECT_TRUE(Html().contains(QStringLiteral("line-height:0.5"))) << Html().toStdString();
    // The same at the upper end: a step up from the last index, 10, stays at 1.5.
    FWorkspace->LineSpacingBox().setCurrentIndex(10);
    ClickCommand(24);
    EXPECT_EQ(FWorkspace->LineSpacingBox().currentText(), QStringLiteral("1,5"));
    EXPECT_TRUE(Html().contains(QStringLiteral("line-height:1.5"))) << Html().toStdString();

    Editor().SelectAll();
    FWorkspace->FontFamilyBox().setCurrentIndex(FWorkspace->FontFamilyBox().findText(QStringLiteral("Courier New")));
    EXPECT_TRUE(Html().contains(QStringLiteral("Courier New"))) << Html().toStdString();
    Editor().SelectAll();
    FWorkspace->FontSizeBox().setCurrentIndex(FWorkspace->FontSizeBox().findText(QStringLiteral("24")));
    float size = 0;
    bool mixed = true;
    ASSERT_TRUE(Editor().QuerySelectionFontSize(size, mixed));
    // The box counts in points and the surface answers in CSS pixels: 24 * 96 / 72 = 32.
    EXPECT_FLOAT_EQ(size, 32.0f);
}

TEST_F(DocumentWorkspaceView, TabAndShiftTabReachTheBoxesInTheirOrder)
{
    FWorkspace->activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // would fail without this wait.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(FWorkspace.get()));
    FWorkspace->FontFamilyBox().setFocus();
    ASSERT_TRUE(FWorkspace->FontFamilyBox().hasFocus());
    QTest::keyClick(&FWorkspace->FontFamilyBox(), Qt::Key_Tab);
    EXPECT_TRUE(FWorkspace->FontSizeBox().hasFocus());
    // Qt reports Shift+Tab as the key Backtab together with the Shift modifier.
    QTest::keyClick(&FWorkspace->FontSizeBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(FWorkspace->FontFamilyBox().hasFocus());
    // The hidden "Layout" page's box is passed over; on that page it is reached.
    QTest::keyClick(&FWorkspace->FontFamilyBox(), Qt::Key_Tab);
    QTest::keyClick(&FWorkspace->FontSizeBox(), Qt::Key_Tab);
    EXPECT_FALSE(FWorkspace->LineSpacingBox().hasFocus());
    FWorkspace->Ribbon().SetActivePageIndex(2);
    // A widget is visible only when all its parents are, so this confirms that the page change has
    // taken effect before the focus is set.
    ASSERT_TRUE(FWorkspace->LineSpacingBox().isVisible());
    FWorkspace->LineSpacingBox().setFocus();
    ASSERT_TRUE(FWorkspace->LineSpacingBox().hasFocus());
    QTest::keyClick(&FWorkspace->LineSpacingBox(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // The focus lands on the canvas inside the surface and not on the surface widget itself, so
    // the typed keys are sent to the canvas.
    ASSERT_EQ(focused, SurfaceTests::EditingCanvas(Editor()));
    // The editor takes the keys: typed text lands in the document and marks it changed.
    QTest::keyClicks(focused, QStringLiteral("Hallo"));
    Editor().grab();
    EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofPlainText).contains(QStringLiteral("Hallo"))) << Html().toStdString();
    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Neues Dokument *") + kWorkspaceViewStatusTail);

    // An opened file takes typing at its start.
    const QString letter = FTemp.filePath(QStringLiteral("Brief.html"));
    {
        // The inner block closes the file and flushes it before the controller opens it by name.
        QFile file(letter);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>Erste Zeile</p><p>Zweite Zeile</p></body></html>");
    }
    ASSERT_TRUE(FWorkspace->Controller().OpenDocument(letter));
    EXPECT_EQ(FWorkspace->StatusLabel().text(), QStringLiteral("Brief.html") + kWorkspaceViewStatusTail);
    // The test neither clicks nor sets the focus after opening: the focus must already be in the
    // editor, with the caret before the first character.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Neu: "));
    // The typed text may stand in a span of its own or join the paragraph's text; both forms are
    // accepted.
    EXPECT_TRUE(Editor().EditedHtml().contains(QStringLiteral("Neu: </span>Erste Zeile")) || Editor().EditedHtml().contains(QStringLiteral("Neu: Erste Zeile")))
        << Editor().EditedHtml().toStdString();
}

TEST_F(DocumentWorkspaceView, TheProgramRegistersTheWorkspaceAfterTheHtmlEditorSurface)
{
    Velmora::UI::RegisterProgramEditorClasses();
    // Registering a second time must add nothing; a duplicate would show in the exact lists below.
    Velmora::UI::RegisterProgramEditorClasses();
    const velRichEditor::TVelSuiteRegistry& registry = velRichEditor::TVelSuiteRegistry::Instance();
    // The comparison includes the order, which puts the workspace directly after
    // "TVelHtmlEditorSurface".
    EXPECT_EQ(registry.ControlClassNames(),
        (QStringList { QStringLiteral("TVelMemo"), QStringLiteral("TVelRichEditor"), QStringLiteral("TVelDocumentDesigner"),
            QStringLiteral("TVelDocumentPreview"), QStringLiteral("TVelDocumentSurface"), QStringLiteral("TVelHtmlEditorSurface"),
            QStringLiteral("TVelDocumentWorkspace"), QStringLiteral("TVelHtmlTableColumnRuler"),
            QStringLiteral("TVelHtmlTableSizePicker"), QStringLiteral("TVelHtmlTableToolbar"), QStringLiteral("TVelHtmlTabRuler") }));
    EXPECT_EQ(registry.ComponentClassNames(),
        (QStringList { QStringLiteral("TVelHtmlImport"), QStringLiteral("TVelHtmlExport"), QStringLiteral("TVelEditorSearch"),
            QStringLiteral("TVelDocumentTemplates") }));
    // Declared before the control, so the control is destroyed first and leaves its parent; the
    // parent then has no child left to delete a second time.
    QWidget parent;
    std::unique_ptr<QWidget> control = registry.CreateControl(QStringLiteral("TVelDocumentWorkspace"), &parent);
    // Gives null both when the registry creates nothing and when it creates another class, so the
    // check below covers the two cases.
    auto* workspace = dynamic_cast<TVelDocumentWorkspace*>(control.get());
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->parentWidget(), &parent);
    EXPECT_EQ(workspace->StatusLabel().text(), QStringLiteral("Neues Dokument") + kWorkspaceViewStatusTail);
}

}
