// The script panel: where inserted blocks go, event routines, checking through the script
// bridge, writing back to the report, the code palette and the help; hosted by a window of
// the test's own (the designer frame that docks it is not built yet), bound to a report the
// render engine then runs.

#include "../Painting/ReportGuiSupport.h"
#include "../Rendering/RenderTestSupport.h"

#include "velCodingEditor/Control.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/ScriptHelpForm.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Localization.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "QtWindowWait.h"

using namespace velReport;
using velCodingEditor::CodePos;


namespace {

// These tests call the script panel's text functions directly and then drive the panel itself
// inside a plain host window. The fixture gives every panel test a fresh report with one data band
// and one text object, and counts changes reported by the report and by the panel separately. Most
// tests show the panel, bind a script, act through keys, buttons or panel calls, and then compare
// the editor, the counters and the report's Script. Because Bind sets both counters to zero at its
// end, the numbers checked later cover only what happened after binding. The editor exists only
// once the panel has been shown, so the order of ShowPanel and Bind decides which path a test
// takes.
TEST(ScriptPanelBlocks, WhereABlockGoes)
{
    const QStringList block{"procedure P;", "begin", "end;"};
    struct {
        const char* name;
        const char* script;
        const char* result;
        // Zero-based index of the line on which the block's first line ends up. In the first case
        // the variable line is 0 and the empty line is 1, so the block starts at 2.
        int at;
    } cases[] = {
        {"before an unindented main begin", "var A: Integer;\r\n\r\nbegin\r\n  A := 1;\r\nEND.\r\n\r\n",
            "var A: Integer;\r\n\r\nprocedure P;\r\nbegin\r\nend;\r\n\r\nbegin\r\n  A := 1;\r\nEND.", 2},
        {"at the end after one empty line without end.", "procedure Q;\r\nbegin\r\nend;",
            "procedure Q;\r\nbegin\r\nend;\r\n\r\nprocedure P;\r\nbegin\r\nend;", 4},
        {"no second empty line after a blank last line", "var A: Integer;\r\n\r\n", "var A: Integer;\r\n\r\nprocedure P;\r\nbegin\r\nend;", 2},
        {"none on an empty script", "", "procedure P;\r\nbegin\r\nend;", 0},
        {"after end. when the main begin is indented", "var A: Integer;\r\n  begin\r\n  end.",
            "var A: Integer;\r\n  begin\r\n  end.\r\n\r\nprocedure P;\r\nbegin\r\nend;", 4},
        {"a routine's begin above the main one does not count", "procedure R;\r\nbegin\r\nend;\r\nbegin\r\nend.",
            "procedure R;\r\nbegin\r\nend;\r\nprocedure P;\r\nbegin\r\nend;\r\n\r\nbegin\r\nend.", 3},
    };
    for (const auto& c : cases) {
        // The start value of -1 is in none of the cases, so a call that leaves the output argument
        // untouched fails the check below.
        int at = -1;
        // The whole text is compared, so separators and the end of the script count too: the first
        // case loses the two line breaks after "END.". In the last case the begin at index 1
        // belongs to R, so the block goes in front of the one at index 3.
        EXPECT_EQ(VrScriptWithBlock(QString::fromUtf8(c.script), block, at), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(at, c.at) << c.name;
    }
    // LF, CR and CRLF each end a line, and the break at the very end does not add an empty fourth
    // line.
    EXPECT_EQ(VrScriptLines("a\nb\rc\r\n"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(VrScriptTrimRight("x \t\r\n "), "x");
}

TEST(ScriptPanelBlocks, DarkPaletteByLuminance)
{
    velDockManager::TvelDockPalette palette;
    struct {
        // The greys fix the border between 0x7F (dark) and 0x80 (light). Pure blue and pure green
        // have the same channel average, 85, yet come out differently, so a plain average of the
        // channels would not pass; the channels have to be weighted.
        QRgb content;
        bool dark;
    } cases[] = {{0xFF404040, true}, {0xFFFFFFFF, false}, {0xFF7F7F7F, true}, {0xFF808080, false}, {0xFF0000FF, true}, {0xFF00FF00, false}};
    for (const auto& c : cases) {
        palette.Content = c.content;
        EXPECT_EQ(VrScriptPaletteIsDark(palette), c.dark) << std::hex << c.content;
    }
}

class ScriptPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        PaintTesting::EnsureReportGui();
        Report = std::make_unique<TvrReport>();
        TvrPage* page = Report->AddPage("seite1");
        Band = page->AddBand(bkMasterData, 10000, "daten");
        Report->RegisterDataSource(RenderTesting::NewRenderTestNumbers("zahlen", 2));
        Band->DataSource = "zahlen";
        auto* text = Band->AddObject<TvrTextObject>("betrag");
        text->SetBounds(10000, 0, 50000, 5000);
        text->SetText("Hallo");
        // Connected after the page, band and text object are in place, so building them is not
        // counted.
        Report->OnChange = [this](TvrReport&) { ++ReportChanges; };
        // The window is built but not shown here. Tests of the panel without an editor depend on
        // that, so showing it in SetUp would break them.
        HostWindow = std::make_unique<QWidget>();
        QWidget& Host = *HostWindow;
        Host.resize(700, 420);
        auto* layout = new QVBoxLayout(&Host);
        // The host is the Qt parent and deletes the frame, which is why the fixture keeps a plain
        // pointer and never deletes it.
        Frame = new TvrScriptFrame(&Host);
        layout->addWidget(Frame);
        Frame->OnChanged = [this] { ++PanelChanges; };
    }
    // The order matters. The help window goes first because its insert button writes into the
    // panel, then the host with the panel, and last the report the panel is bound to.
    void TearDown() override
    {
        if (TvrScriptHelpForm* form = TvrScriptHelpForm::Current())
            form->close();
        // Deferred deletions wait for an event loop, and none runs between tests, so they are
        // delivered by hand. Otherwise the closed help window could live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The help window's palette is static and outlasts the fixture, so it is put back for the
        // tests that follow.
        TvrScriptHelpForm::SetPalette(velDockManager::LightDockPalette());
        HostWindow.reset();
        Report.reset();
    }
    // The host on screen with the focus in the editor.
    velCodingEditor::TvelCodingEditor* ShowPanel()
    {
        HostWindow->show();
        QApplication::setActiveWindow(HostWindow.get());
        // Keyboard focus takes effect only in an active window, so the tests that send keys depend
        // on this wait.
        EXPECT_TRUE(Velmora::TestWait::WaitForWindowActive(HostWindow.get()));
        velCodingEditor::TvelCodingEditor* editor = Frame->Editor();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one. The null check below therefore has to stand on its own.
        EXPECT_NE(editor, nullptr);
        if (editor != nullptr)
            editor->setFocus();
        return editor;
    }
    // Puts the script into the report before the panel is bound to it, and clears the counters
    // last so that nothing from binding is counted. It works with or without an editor: an editor
    // made later takes over the text.
    void Bind(const char* AScript)
    {
        Report->Script = AScript;
        Frame->SetReport(Report.get());
        ReportChanges = PanelChanges = 0;
    }

    std::unique_ptr<TvrReport> Report;
    // Not owned here. It is used to add objects and to name the event routine, and must not be
    // used after Report is reset.
    TvrBand* Band = nullptr;
    // Declared after Report, so even without TearDown it would be destroyed first, while the
    // report still exists.
    std::unique_ptr<QWidget> HostWindow;
    TvrScriptFrame* Frame = nullptr;
    int ReportChanges = 0;
    int PanelChanges = 0;
};

TEST_F(ScriptPanel, TheBarReadsCheckFormatHelpThenTheStatus)
{
    EXPECT_EQ(Frame->CheckButton()->text(), "Prüfen (F9)");
    EXPECT_EQ(Frame->FormatButton()->text(), "Formatieren");
    EXPECT_EQ(Frame->HelpButton()->text(), "Hilfe (F1)");
    EXPECT_EQ(Frame->HelpButton()->toolTip(), "Was kann das Berichtsskript?");
    EXPECT_EQ(Frame->StatusText(), "Pascal-Skript: Routinen für Ereignisse, globale Variablen sind in [Ausdrücken] lesbar.");
    EXPECT_EQ(Frame->PositionText(), "Zeile 1, Spalte 1");
    // The positions compared below are set by the layout, so the panel has to be on screen first.
    ShowPanel();
    EXPECT_LT(Frame->CheckButton()->x(), Frame->FormatButton()->x());
    EXPECT_LT(Frame->FormatButton()->x(), Frame->HelpButton()->x());
    EXPECT_LT(Frame->HelpButton()->x(), Frame->StatusLabel()->x());
    Frame->StatusLabel()->setText(QString(400, u'x'));
    // The bound works out to 3 * 102 + 8 = 314 pixels. A label that asked for the width of its 400
    // characters would go far beyond it.
    EXPECT_LE(Frame->minimumSizeHint().width(), 3 * (96 + 6) + 8) << "a long status never widens the panel";
}

TEST_F(ScriptPanel, EventHandlerOnAnEmptyScript)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("");
    Frame->EnsureEventHandler("BetragVorher");
    EXPECT_EQ(editor->Document().Lines(), (QStringList{"procedure BetragVorher(Sender: TObject);", "begin", "  ", "end;"}));
    EXPECT_EQ(editor->Document().Caret(), CodePos(2, 2));
    // Lines are joined with CRLF and no break follows the last one. The two blanks of the empty
    // body line are kept.
    EXPECT_EQ(Report->Script, "procedure BetragVorher(Sender: TObject);\r\nbegin\r\n  \r\nend;");
    // Four lines were inserted, but the insertion is reported as one change, to the panel's
    // listener and to the report's alike.
    EXPECT_EQ(PanelChanges, 1);
    EXPECT_EQ(ReportChanges, 1);
    EXPECT_EQ(Frame->PositionText(), "Zeile 3, Spalte 3");
}

TEST_F(ScriptPanel, AnExistingRoutineOnlyMovesTheCaret)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("procedure Zeile(S: TObject; X: Integer);\r\nbegin\r\n  X := 1;\r\nend;\r\n\r\nbegin\r\nend.");
    Frame->EnsureEventHandler("zeile");
    EXPECT_EQ(editor->Document().Caret(), CodePos(2, 2));
    EXPECT_EQ(PanelChanges, 0);
    EXPECT_EQ(editor->Document().Count(), 7);
}

TEST_F(ScriptPanel, BeforeTheFirstPaintOnlyTheExactHeaderCounts)
{
    Bind("  PROCEDURE zeile(sender: tobject);  \r\nbegin\r\nend;\r\nprocedure Anders(S: TObject);\r\nbegin\r\nend;");
    // ExistingEditor hands out the editor without making one, so it can be asked repeatedly here
    // without changing the state under test.
    ASSERT_EQ(Frame->ExistingEditor(), nullptr) << "the panel is on no window yet";
    // Without an editor the header line is compared as text, ignoring case and the blanks around
    // it. That is enough for this routine, so nothing is inserted.
    Frame->EnsureEventHandler("Zeile");
    EXPECT_EQ(PanelChanges, 0);
    Frame->EnsureEventHandler("Anders");
    EXPECT_EQ(PanelChanges, 1) << "another parameter list is not the exact header";
    // The script now holds two routines named Anders, since the one with parameter S was not taken
    // for a match. With no main begin to stand before, the new one goes to the end after an empty
    // line.
    EXPECT_EQ(Report->Script,
        "  PROCEDURE zeile(sender: tobject);  \r\nbegin\r\nend;\r\nprocedure Anders(S: TObject);\r\nbegin\r\nend;\r\n\r\n"
        "procedure Anders(Sender: TObject);\r\nbegin\r\n  \r\nend;");
    EXPECT_EQ(Frame->ExistingEditor(), nullptr);
    Frame->SelectLine(1);
    Frame->FormatScript();
    EXPECT_EQ(Frame->ExistingEditor(), nullptr) << "operations that need the editor do nothing";
    ShowPanel();
    EXPECT_EQ(Frame->EditorText().toStdString(), Report->Script) << "the kept text reaches the editor";
}

TEST_F(ScriptPanel, F9MarksTheFirstErrorAndAGoodCheckClearsIt)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("var A: Integer;\r\n\r\nbegin\r\n  A := ;\r\nend.");
    QTest::keyClick(editor, Qt::Key_F9);
    // Only the line is fixed here; the column depends on where the script engine reports the
    // error.
    EXPECT_TRUE(Frame->StatusText().startsWith("Zeile 4, Spalte ")) << Frame->StatusText().toStdString();
    EXPECT_GT(Frame->StatusText().indexOf(": "), 0);
    // The editor counts lines from zero, so its 3 is the line the status text calls 4.
    EXPECT_EQ(editor->ErrorLine(), 3);
    EXPECT_EQ(editor->Document().SelText(), "  A := ;");
    EXPECT_TRUE(editor->hasFocus());
    // The faulty line is eight characters long and selected as a whole with the caret at its end,
    // hence column 9 counted from one.
    EXPECT_TRUE(editor->StatusText().startsWith("Zeile 4, Spalte 9  -  "));

    // Column 7 counted from zero is the semicolon, so the typed digit lands in front of it and
    // completes the assignment.
    editor->GoToLine(3, 7);
    QTest::keyClick(editor, Qt::Key_1);
    EXPECT_EQ(Report->Script, "var A: Integer;\r\n\r\nbegin\r\n  A := 1;\r\nend.") << "every edit is written back at once";
    QTest::keyClick(editor, Qt::Key_F9);
    EXPECT_EQ(Frame->StatusText(), "Keine Fehler gefunden.");
    EXPECT_EQ(editor->ErrorLine(), -1);

    // The button has to give the same result as the key.
    Frame->CheckButton()->click();
    EXPECT_EQ(Frame->StatusText(), "Keine Fehler gefunden.");
    Frame->SetReport(nullptr);
    EXPECT_TRUE(Frame->CheckScript()) << "without a report the check succeeds silently";
}

TEST_F(ScriptPanel, ACheckTheEngineRefusesNamesTheReasonInsteadOfThrowing)
{
    // The name equals the script function Value apart from case. The script bound below has
    // nothing wrong in it, so the refusal comes from this object.
    Band->AddObject<TvrTextObject>("value");
    ShowPanel();
    Bind("begin end.");
    EXPECT_FALSE(Frame->CheckScript());
    // The wording is left open; what counts is that a reason is shown and that it is not the
    // success message.
    EXPECT_FALSE(Frame->StatusText().isEmpty());
    EXPECT_NE(Frame->StatusText(), "Keine Fehler gefunden.");
}

TEST_F(ScriptPanel, TrailingBlanksAtTheEndRaiseNoChange)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("begin\r\nend.");
    // Ctrl+End puts the caret behind "end.", so the next three keys add nothing but white space at
    // the end of the script.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Space);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_EQ(PanelChanges, 0);
    EXPECT_EQ(ReportChanges, 0);
    EXPECT_EQ(Report->Script, "begin\r\nend.");
    // The first visible character makes the text differ from the stored script, and just that one
    // change is reported.
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(PanelChanges, 1);
}

TEST_F(ScriptPanel, TheDockPaletteChoosesTheCodePalette)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    velDockManager::TvelDockPalette palette = velDockManager::LightDockPalette();
    // 0x3C is below the 0x80 border for greys, so this content counts as dark even though the rest
    // of the palette is the light one.
    palette.Content = 0xFF3C3C3C;
    Frame->ApplyPalette(palette);
    EXPECT_EQ(editor->Theme().Palette(), velCodingEditor::DarkCodePalette());
    palette.Content = 0xFFFFFFFF;
    Frame->ApplyPalette(palette);
    EXPECT_EQ(editor->Theme().Palette(), velCodingEditor::LightCodePalette());

    // A panel whose editor comes later starts in the palette last applied.
    TvrScriptFrame later(HostWindow.get());
    palette.Content = 0xFF202020;
    later.ApplyPalette(palette);
    // The panel is a local with HostWindow as its parent. It is destroyed at the end of the test,
    // which takes it out of the parent's children, so the host does not delete it again.
    HostWindow->layout()->addWidget(&later);
    later.show();
    ASSERT_NE(later.Editor(), nullptr);
    EXPECT_EQ(later.Editor()->Theme().Palette(), velCodingEditor::DarkCodePalette());
}

TEST_F(ScriptPanel, F1InsideAWordOpensTheHelpOnItAndItsExampleComesBack)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("procedure Zeile(Sender: TObject);\r\nbegin\r\n  Sender.Visible := True;\r\nend;\r\n\r\nbegin\r\nend.");
    editor->GoToLine(2, 11);
    QTest::keyClick(editor, Qt::Key_F1);
    TvrScriptHelpForm* help = TvrScriptHelpForm::Current();
    ASSERT_NE(help, nullptr);
    // One header and one entry: the word under the caret was used as the search text.
    ASSERT_EQ(help->List()->count(), 2);
    EXPECT_EQ(help->List()->item(0)->text(), "Elemente (Sender oder Schlüssel)");
    EXPECT_EQ(help->List()->item(1)->text().trimmed(), "Visible");

    help->SelectEntry("Betrag formatieren");
    EXPECT_EQ(help->VisibleCount(), 1) << "the search stays; SelectEntry finds only listed items";
    // Asking again changes the search in the window that is already open, so the pointer in help
    // stays valid.
    Frame->ShowHelp("Betrag formatieren");
    ASSERT_TRUE(help->SelectEntry("Betrag formatieren"));
    help->InsertButton()->click();
    EXPECT_EQ(Report->Script,
        "procedure Zeile(Sender: TObject);\r\nbegin\r\n  Sender.Visible := True;\r\nend;\r\n\r\n"
        "procedure BetragVorher(Sender: TObject);\r\nbegin\r\n"
        "  Sender.Text := FormatFloat('#,##0.00', Value('Kunden.Umsatz')) + ' €';\r\nend;\r\n\r\nbegin\r\nend.");
    EXPECT_EQ(editor->Document().Caret(), CodePos(5, 0));
    EXPECT_EQ(PanelChanges, 1);

    help->close();
    // The old window must really be gone, or the check after the click would pass without the
    // button having opened anything.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Frame->HelpButton()->click();
    ASSERT_NE(TvrScriptHelpForm::Current(), nullptr);
}

TEST_F(ScriptPanel, HostNamesAreTheBuiltInOnesThenBandsAndTheirObjects)
{
    Bind("");
    const QStringList names = Frame->HostNames();
    // 24 built-in names at indexes 0 to 23, then the band and its text object from SetUp. A new
    // built-in name shifts all the numbers below.
    ASSERT_EQ(names.size(), 26);
    EXPECT_EQ(names.first(), "Sender");
    EXPECT_EQ(names.at(23), "PageCount");
    EXPECT_EQ(names.at(24), "daten");
    EXPECT_EQ(names.at(25), "betrag");
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    // The editor was made after the names were collected and still knows them, whatever the case
    // of the word.
    EXPECT_EQ(editor->Language().KindOfWord("BETRAG"), velCodingEditor::ctkHost);
}

TEST_F(ScriptPanel, FormatReindentsAndWritesBack)
{
    ShowPanel();
    Bind("begin\r\nif A then\r\nB;\r\nend.");
    Frame->FormatButton()->click();
    // Two blanks for each level: the if is one level inside begin, and the statement after then is
    // one deeper.
    EXPECT_EQ(Report->Script, "begin\r\n  if A then\r\n    B;\r\nend.");
    EXPECT_EQ(PanelChanges, 1);
}

// The road the designer will take: the panel bound to a report, a routine made for an
// event and named by the band, then the engine renders the report.
TEST_F(ScriptPanel, ARoutineMadeForAnEventRunsWhenTheBandIsRendered)
{
    velCodingEditor::TvelCodingEditor* editor = ShowPanel();
    Bind("var Zeilen: Integer;\r\n\r\nbegin\r\nend.");
    // Leaves the caret in the empty body of the new routine, so the keys typed next become its
    // statement.
    Frame->EnsureEventHandler("DatenVorher");
    QTest::keyClicks(editor, "betrag.Text := 'Zeile ' + IntToStr(Line);");
    // The band refers to its routine by name only; without this line the routine would be checked
    // but not run for the band.
    Band->OnBeforePrint = "DatenVorher";
    QTest::keyClick(editor, Qt::Key_F9);
    EXPECT_EQ(Frame->StatusText(), "Keine Fehler gefunden.");

    // The data source has two rows, so the routine runs twice with Line at 1 and 2. The text
    // "Hallo" set in SetUp is replaced both times.
    const std::unique_ptr<TvrRenderedReport> rendered = TvrRenderEngine::Render(Report.get(), RenderTesting::kRenderTestNow);
    std::vector<std::string> texts;
    for (const auto& page : rendered->Pages)
        for (const TvrDrawItem& item : page->Items)
            if (item.Source == "betrag")
                texts.push_back(item.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Zeile 1", "Zeile 2"}));
}

TEST_F(ScriptPanel, ThePanelSpeaksEnglishThroughTheCatalogue)
{
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    // Set before the panel is constructed. The fixture's own Frame was made earlier without a
    // catalogue, so the test uses a new one.
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    {
        TvrScriptFrame panel;
        EXPECT_EQ(panel.CheckButton()->text(), "Check (F9)");
        EXPECT_EQ(panel.FormatButton()->text(), "Format");
        EXPECT_EQ(panel.HelpButton()->text(), "Help (F1)");
        EXPECT_EQ(panel.HelpButton()->toolTip(), "What can the report script do?");
        EXPECT_EQ(panel.StatusText(), "Pascal script: routines for events; global variables can be read in [expressions].");
        EXPECT_EQ(panel.PositionText(), "Line 1, column 1");
        TvrScriptHelpForm* help = TvrScriptHelpForm::Execute("", nullptr);
        EXPECT_EQ(help->windowTitle(), "What can the report script do?");
        EXPECT_EQ(help->InsertButton()->text(), "Insert example");
        EXPECT_EQ(help->CloseButton()->text(), "Close");
        // An editor outside any panel shows its position in English as well.
        velCodingEditor::TvelCodingEditor editor;
        EXPECT_EQ(editor.StatusText(), "Line 1, column 1");
        help->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The catalogue is a local and the dialog class keeps only a pointer to it, so the pointer is
    // cleared before the object goes. The inner block has destroyed the widgets by then.
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}

} // namespace
