// The designer frame's start-up, the attached report, its status line and the host's data
// sources; undo, redo and the clipboard.

#include "DesignerFrameTestSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DesignerOptions.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Objects/Model.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velReport/Rendering/Fonts.h"

#include "velDockManager/Panel.h"
#include "Core/Localization.h"
#include "velToolBar/ControlBar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include "QtWindowWait.h"

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// Runs a real designer frame through its commands and reads the effects back from the report, the
// undo history, the panels and the log. What start-up has to see, such as profile files, the
// profile name or a state callback, is put in place before Start(). A direct change to the model
// becomes an undo step once ModelChanged() or SetModified(true) tells the frame. Undo, redo and
// new reports may replace the objects, so tests that go on after them look elements up again by
// name or through the report.
class DesignerFrame : public DesignerFrameTest {
protected:
    // Walks the bands of the first page and returns the first one of the master data kind. The
    // band is searched on each call, so the result fits the report attached at that moment.
    // Callers dereference it unchecked and so rely on such a band being present.
    TvrBand* MasterBand() const
    {
        TvrPage* page = Frame->Report()->GetPage(0);
        for (int i = 0; i < page->Count(); ++i)
            if (page->GetBand(i)->Kind() == bkMasterData)
                return page->GetBand(i);
        return nullptr;
    }
    // A text object added the way a command adds one: the model changes, then the frame
    // is told.
    TvrTextObject* AddText(TvrLength ALeft = 10000, TvrLength ATop = 2000, TvrLength AWidth = 40000)
    {
        auto* text = MasterBand()->AddObject<TvrTextObject>();
        text->SetBounds(ALeft, ATop, AWidth, 5000);
        // Told only after the bounds are set, so one call makes one undo step that already holds
        // the final position. Tests count on exactly one step per call.
        Frame->ModelChanged();
        return text;
    }
};

} // namespace

TEST_F(DesignerFrame, StartsOnceWithTheDefaultProfileNameAndANewReport)
{
    // Options under the default profile's name show that it was read under that name.
    VrWriteProfileTextFile(ProfileFolder() + "/designer.designer.json", R"({"gridSize": 5000})");
    // The empty name has to fall back to "designer", which leads to the options file written
    // above. Both must be in place before Start() reads the options.
    Frame->SetLayoutProfile("");
    Start();
    TvrSurfaceFrame* surfaceFrame = Frame->SurfaceFrame();
    EXPECT_EQ(Frame->LayoutProfile(), "designer");
    EXPECT_EQ(Frame->Surface().GridSize(), 5000);
    ASSERT_NE(Frame->Report(), nullptr);
    TvrReport* report = Frame->Report();
    // A second initialization must change nothing: the surface frame and the report keep their
    // addresses and the panels stay at seven.
    Frame->InitializeDesigner();
    EXPECT_EQ(Frame->SurfaceFrame(), surfaceFrame);
    EXPECT_EQ(Frame->Report(), report);
    EXPECT_EQ(Frame->DockManager()->PanelCount(), 7);
    // The font line counts the families registered so far, and only after files were found.
    const bool found = VrRegisterAppFonts() > 0;
    const std::string fonts = std::to_string(VrRegisteredFontFamilies().size()) + " Schriftdateien aus \"Fonts\" registriert.";
    const std::vector<std::string> lines = Logged();
    // The whole line is compared, so a single hit also shows that the second InitializeDesigner()
    // did not log it again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), fonts), found ? 1 : 0) << ::testing::PrintToString(lines);
}

TEST_F(DesignerFrame, TheStatusLineFollowsNameTitleZoomAndChanges)
{
    int stateChanges = 0;
    Frame->OnStateChanged = [&stateChanges](TvrDesignerFrame*) { ++stateChanges; };
    Start();
    EXPECT_EQ(Status(), "Unbenannt  \u00B7  Neuer Bericht  \u00B7  Zoom 100 %");
    EXPECT_EQ(Frame->Button("btnZoom100")->Caption(), "100 %");
    // Start-up may already have raised notices, so only growth from this point counts.
    const int before = stateChanges;
    AddText();
    // The asterisk behind the name stands for the modified flag.
    EXPECT_EQ(Status(), "Unbenannt *  \u00B7  Neuer Bericht  \u00B7  Zoom 100 %");
    EXPECT_GT(stateChanges, before);
    Frame->ZoomInCommand();
    EXPECT_EQ(Status(), "Unbenannt *  \u00B7  Neuer Bericht  \u00B7  Zoom 125 %");
    EXPECT_EQ(Frame->Button("btnZoom100")->Caption(), "125 %");
    // The report's own change notice marks it changed without a status update of its own.
    Frame->AttachReport(TvrReport::CreateDefault());
    // Attaching a report clears the modified flag left by AddText(), so the title change below
    // starts from an unchanged report.
    EXPECT_FALSE(Frame->Modified());
    Frame->Report()->SetTitle("Rechnung");
    EXPECT_TRUE(Frame->Modified());
    Frame->UpdateStatus();
    // The zoom of 125 % is still there although another report was attached after zooming.
    EXPECT_EQ(Status(), "Unbenannt *  \u00B7  Rechnung  \u00B7  Zoom 125 %");
}

TEST_F(DesignerFrame, HostSourcesAreHeldOnceByNameAndSurviveNewReportsAndUndo)
{
    Start();
    auto first = std::make_shared<TvrMemoryDataSource>("Kunden");
    first->AddField("Name", nftText);
    // The name differs from the first only in case, so registering it replaces the first source
    // instead of adding one. The null source registered afterwards must leave the list as it is.
    auto second = std::make_shared<TvrMemoryDataSource>("KUNDEN");
    second->AddField("Name", nftText).AddField("Umsatz netto", nftDecimal);
    Frame->RegisterDataSource(first);
    Frame->RegisterDataSource(second);
    Frame->RegisterDataSource(nullptr);
    ASSERT_EQ(Frame->HostSources().size(), 1u);
    EXPECT_EQ(Frame->HostSources().front(), second);
    // A field name with a space is put in backticks, a plain one is not: Umsatz netto becomes
    // [KUNDEN.`Umsatz netto`], Name becomes [KUNDEN.Name].
    EXPECT_EQ(Frame->DataFieldItems(), (std::vector<std::string>{"[KUNDEN.Name]", "[KUNDEN.`Umsatz netto`]"}));
    EXPECT_EQ(Frame->InspectorFrame()->Inspector().InsertItems, Frame->DataFieldItems());

    // Gives undo a step to take back. Afterwards the report must still find the very object the
    // host registered, not a copy with the same name.
    AddText();
    Frame->Undo();
    EXPECT_EQ(Frame->Report()->FindDataSource("KUNDEN"), second) << "after undo";
    Frame->Redo();
    EXPECT_EQ(Frame->Report()->FindDataSource("KUNDEN"), second) << "after redo";
    Frame->NewReport();
    EXPECT_EQ(Frame->Report()->FindDataSource("KUNDEN"), second) << "after New";
    // Removal ignores case as well: "kunden" takes out "KUNDEN", and its fields leave the insert
    // items with it.
    Frame->UnregisterDataSource("kunden");
    EXPECT_TRUE(Frame->HostSources().empty());
    EXPECT_TRUE(Frame->DataFieldItems().empty());
}

TEST_F(DesignerFrame, ThePreviewRendersAtOnceOnlyWhileItIsTheActivePanel)
{
    Start();
    Frame->show();
    TvrPreviewFrame* preview = Frame->PreviewFrame();
    EXPECT_EQ(preview->View().PageCount(), 0) << "the design panel is active after start";
    Frame->DockManager()->ActivatePanel("preview");
    EXPECT_EQ(preview->View().PageCount(), 1) << "rendered when its panel was activated";

    // Builds a report with the wanted number of pages by adding pages like the first. The page
    // count in the preview then tells which report was rendered last: 1 for the start report, 2
    // and 3 for the attached ones.
    const auto pages = [](int ACount) {
        auto report = TvrReport::CreateDefault();
        while (report->PageCount() < ACount)
            report->AddPageLike(report->GetPage(0));
        return report;
    };
    Frame->AttachReport(pages(2));
    EXPECT_EQ(preview->View().PageCount(), 2) << "attached while the preview was active";
    Frame->DockManager()->ActivatePanel("design");
    Frame->AttachReport(pages(3));
    // Still the two pages of the previous report; the new one with three is rendered only when the
    // preview panel is activated below.
    EXPECT_EQ(preview->View().PageCount(), 2) << "not rendered behind the design panel";
    Frame->DockManager()->ActivatePanel("preview");
    EXPECT_EQ(preview->View().PageCount(), 3);
}

TEST_F(DesignerFrame, ADamagedProfileIsReportedAndTheDefaultArrangementStays)
{
    std::filesystem::create_directories(ProfileFolder());
    // The temporary stream closes at the end of the statement, so the broken text is on disk
    // before Start() reads it. The layout file is designer.json, apart from the options in
    // designer.designer.json.
    std::ofstream(ProfileFolder() + "/designer.json") << "{ not json";
    Start();
    // Only the fixed start of the line is compared, because the reason after the colon may vary.
    EXPECT_TRUE(HasLogStartingWith("Gespeichertes Layout nicht lesbar, Standardlayout aktiv: ")) << LastLog();
    for (const char* id : {"design", "objecttree", "inspector", "data", "messages", "script", "preview"})
        EXPECT_TRUE(Frame->DockManager()->IsPanelVisible(id)) << id;
}

TEST_F(DesignerFrame, AnInspectorRefusalIsLoggedAndShownInTheStatusLine)
{
    Start();
    TvrTextObject* text = AddText();
    Frame->InspectorFrame()->ShowElement(Frame->Report(), text);
    // A word is no length, so the commit returns false.
    EXPECT_FALSE(Frame->InspectorFrame()->Inspector().CommitText("left", "zwölf"));
    ASSERT_TRUE(HasLogStartingWith("Ungültiger Wert: ")) << LastLog();
    // The log line is the prefix plus the reason, while the status line shows the bare reason.
    // Joining the two checks both texts at once.
    EXPECT_EQ("Ungültiger Wert: " + Status(), LastLog());
}

// ---- Undo and redo ----------------------------------------------------------------------

TEST_F(DesignerFrame, SelectingAndZoomingRecordNoStep)
{
    Start();
    TvrTextObject* text = AddText();
    ASSERT_EQ(Frame->History().UndoCount(), 1u);
    Frame->Surface().SetSelected(text);
    // Elsewhere this call records a step after a direct edit. Here only the selection, and below
    // only the zoom, has changed, so the count stays at the one step from AddText().
    Frame->SetModified(true);
    Frame->SetZoom(2);
    Frame->SetModified(true);
    EXPECT_EQ(Frame->History().UndoCount(), 1u);
}

TEST_F(DesignerFrame, TheHundredAndFirstChangeDropsTheOldestStateAndAChangeAfterUndoClearsRedo)
{
    Start();
    // Taken before the text is added, as the state that must no longer be reachable at the end.
    const std::string original = Frame->Snapshot();
    const std::string name = AddText()->Name();
    // The added text is step 1 and the loop makes 100 more, 101 in all, so the limit of 100 drops
    // the oldest. The left edge runs from 1100 to 11000 and differs from the previous value each
    // time, so each pass is a real change.
    for (int i = 1; i <= 100; ++i) {
        dynamic_cast<TvrTextObject*>(Frame->Report()->FindElement(name))->SetLeft(1000 + i * 100);
        Frame->SetModified(true);
    }
    EXPECT_EQ(Frame->History().UndoCount(), 100u);
    while (Frame->CanUndo())
        Frame->Undo();
    EXPECT_NE(Frame->Snapshot(), original) << "the state before the first change is out of reach";
    // The oldest state left is the one right after AddText(), so the text itself can't be undone
    // away.
    EXPECT_NE(Frame->Report()->FindElement(name), nullptr);
    EXPECT_EQ(Frame->History().RedoCount(), 100u);
    EXPECT_EQ(LastLog(), "Rückgängig.");

    // Takes one of the 100 redo entries and leaves 99, so the edit below has something to clear.
    Frame->Redo();
    EXPECT_EQ(LastLog(), "Wiederholt.");
    auto* again = dynamic_cast<TvrTextObject*>(Frame->Report()->FindElement(name));
    again->SetTop(9000);
    Frame->SetModified(true);
    EXPECT_FALSE(Frame->CanRedo());
}

TEST_F(DesignerFrame, RestoringSelectsTheObjectsByNameWithThePrimaryOne)
{
    Start();
    TvrTextObject* a = AddText(1000);
    TvrTextObject* b = AddText(60000);
    const std::string nameA = a->Name(), nameB = b->Name();
    // Both texts are selected with b as the primary one, and the order in the list puts a first.
    // The checks after the undo depend on both.
    Frame->Surface().SelectObjects({a, b}, b);
    b->SetTop(4000);
    Frame->SetModified(true);
    // Takes back only the move of b. The selection has to be rebuilt on the restored objects,
    // which is why names and not pointers are compared below.
    Frame->Undo();
    TvrDesignSurface& surface = Frame->Surface();
    ASSERT_EQ(surface.SelectionCount(), 2);
    EXPECT_EQ(surface.GetSelectionItem(0)->Name(), nameA);
    EXPECT_EQ(surface.Selected()->Name(), nameB);
    // The old top of 2000 shows that the selected object is the restored one and not the one moved
    // to 4000.
    EXPECT_EQ(dynamic_cast<TvrObject*>(surface.Selected())->Top(), 2000);
    // Three steps were made and one was undone; the two added texts remain, so the report still
    // counts as changed.
    EXPECT_TRUE(Frame->Modified());
    EXPECT_EQ(Frame->InspectorFrame()->Element(), surface.Selected());
}

TEST_F(DesignerFrame, UndoWhileEditingATextCommitsItFirst)
{
    Start();
    Frame->show();
    TvrTextObject* text = AddText();
    const std::string name = text->Name();
    text->SetLeft(20000);
    Frame->SetModified(true);
    // Leaves one step to undo and one to redo. That redo entry is the one the later commit has to
    // clear.
    Frame->Undo();
    ASSERT_TRUE(Frame->CanRedo());
    text = dynamic_cast<TvrTextObject*>(Frame->Report()->FindElement(name));
    Frame->Surface().BeginTextEdit(text);
    ASSERT_TRUE(Frame->Surface().IsEditingText());
    QPlainTextEdit* editor = Frame->SurfaceFrame()->SurfaceWidget()->TextEditor();
    ASSERT_NE(editor, nullptr);
    // Changes only the editor's content; the text object gets it when the edit is committed.
    editor->setPlainText("Neu getippt");
    Frame->Undo();
    // The commit was the last step, so undo took exactly that back and redo holds it.
    EXPECT_FALSE(Frame->Surface().IsEditingText());
    text = dynamic_cast<TvrTextObject*>(Frame->Report()->FindElement(name));
    EXPECT_NE(text->Text(), "Neu getippt");
    // Counted through: the commit makes two undo steps and empties redo, then the undo leaves one
    // of each. Had the older entry stayed, redo would hold two.
    EXPECT_EQ(Frame->History().RedoCount(), 1u) << "the commit cleared the older redo entry";
    Frame->Redo();
    text = dynamic_cast<TvrTextObject*>(Frame->Report()->FindElement(name));
    EXPECT_EQ(text->Text(), "Neu getippt");
}

// ---- Clipboard --------------------------------------------------------------------------

TEST_F(DesignerFrame, PastesMoveOneOffsetPerCopyAndAWideObjectLandsAtTheLeftEdge)
{
    Start();
    Frame->Surface().SetGridSize(500);  // below 1 mm: the offset stays 1 mm
    // At 60 mm the band has room for the copies, each 5 mm high, below the original.
    MasterBand()->SetHeight(60000);
    TvrTextObject* text = AddText(10000, 2000);
    Frame->Surface().SetSelected(text);
    Frame->CopySelection();
    EXPECT_EQ(LastLog(), "1 Objekt(e) kopiert.");
    ASSERT_TRUE(Frame->CanPaste());
    std::vector<TvrObject*> first = Frame->PasteObjects();
    ASSERT_EQ(first.size(), 1u);
    // The original's 10000 and 2000 plus an offset of 1000 each, which is 1 mm.
    EXPECT_EQ(first[0]->Left(), 11000);
    EXPECT_EQ(first[0]->Top(), 3000);
    EXPECT_EQ(LastLog(), "1 Objekt(e) in " + MasterBand()->DisplayText() + " eingefügt.");
    EXPECT_NE(first[0]->Name(), text->Name());
    // Selecting the band takes the first copy out of the selection, yet the next paste still moves
    // on. The offset grows with each paste of the same copy: 10000 + 2 * 1000 = 12000.
    Frame->Surface().SetSelected(MasterBand());
    std::vector<TvrObject*> second = Frame->PasteObjects();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->Left(), 12000);
    EXPECT_EQ(second[0]->Top(), 4000);

    Frame->Surface().SetGridSize(2500);
    const TvrLength content = Frame->Report()->GetPage(0)->ContentWidth();
    // The text is 30 mm wider than the page's content area, so no left position can make it fit.
    // The paste puts it at 0 and keeps its width.
    TvrTextObject* wide = AddText(5000, 0, content + 30000);
    Frame->Surface().SetSelected(wide);
    Frame->CopySelection();
    std::vector<TvrObject*> pasted = Frame->PasteObjects();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->Left(), 0);
    EXPECT_EQ(pasted[0]->Width(), content + 30000);
}

TEST_F(DesignerFrame, APasteFindsTheOwnCopyWhenTheClipboardHoldsOtherText)
{
    Start();
    TvrTextObject* text = AddText();
    Frame->Surface().SetSelected(text);
    Frame->CopySelection();
    // Replaces what the copy put on the clipboard with text that holds no objects. ClipboardText()
    // must then hand back the frame's own copy, or the paste would find nothing.
    QGuiApplication::clipboard()->setText("nur Text");
    EXPECT_TRUE(TvrReportStorage::IsClipboardObjects(Frame->ClipboardText()));
    EXPECT_EQ(Frame->PasteObjects().size(), 1u);
}

TEST_F(DesignerFrame, CutCopiesAndRemovesTheSelectedObjects)
{
    Start();
    TvrTextObject* a = AddText(1000);
    TvrTextObject* b = AddText(60000);
    const std::string nameA = a->Name();
    // Counted after both texts were added, so before - 2 is the band without them.
    const int before = MasterBand()->Count();
    Frame->Surface().SelectObjects({a, b}, a);
    Frame->CutSelection();
    EXPECT_EQ(MasterBand()->Count(), before - 2);
    EXPECT_EQ(Frame->Report()->FindElement(nameA), nullptr);
    // A cut copies first and deletes last, so the deletion is the last line logged.
    EXPECT_EQ(LastLog(), "2 Objekte gelöscht.");
    Frame->Surface().SetSelected(MasterBand());
    EXPECT_EQ(Frame->PasteObjects().size(), 2u);
    // The paste of two objects is a single step, so the first undo removes both copies and the
    // second brings back the originals.
    Frame->Undo();
    EXPECT_EQ(MasterBand()->Count(), before - 2);
    Frame->Undo();
    EXPECT_NE(Frame->Report()->FindElement(nameA), nullptr);
}

TEST_F(DesignerFrame, TheSurfaceCtrlLettersRunTheEditCommands)
{
    Start();
    TvrTextObject* text = AddText();
    text->SetLeft(30000);
    // Second step after AddText(), so the table below starts with two steps to undo.
    Frame->SetModified(true);
    const struct {
        int Key;
        TvrShiftState Mods;
        bool Consumed;
        size_t UndoAfter;
    } cases[] = {
        {'Z', vssCtrl, true, 1},             // undo
        {'Z', vssCtrl | vssShift, true, 2},  // redo
        {'Z', vssCtrl, true, 1},
        {'Y', vssCtrl, true, 2},             // redo
        {'Q', vssCtrl, false, 2},            // not the frame's
    };
    for (const auto& row : cases) {
        TvrKeyInput key;
        key.Key = row.Key;
        key.Mods = row.Mods;
        Frame->SurfaceCommandKey(key);
        // A command that was run sets Key to 0 in the passed input. The messages use row.Key
        // because key.Key may be gone by then.
        EXPECT_EQ(key.Key == 0, row.Consumed) << static_cast<char>(row.Key);
        EXPECT_EQ(Frame->History().UndoCount(), row.UndoAfter) << static_cast<char>(row.Key);
    }
}

// ---- Keyboard ---------------------------------------------------------------------------

TEST_F(DesignerFrame, F10OpensTheFileMenuAndTheArrowKeysWalkItsItems)
{
    Start();
    Frame->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
    Frame->SurfaceFrame()->SurfaceWidget()->setFocus();
    QTest::keyClick(Frame->SurfaceFrame()->SurfaceWidget(), Qt::Key_F10);
    QMenu* file = Frame->Menu("pmFile");
    ASSERT_TRUE(file->isVisible());
    // The first item is active as soon as the menu opens, so a single Down reaches the second.
    EXPECT_EQ(file->activeAction(), Frame->Action("miNew"));
    // Sent to the menu itself, which handles the keys while it is open.
    QTest::keyClick(file, Qt::Key_Down);
    EXPECT_EQ(file->activeAction(), Frame->Action("miOpen"));
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_FALSE(file->isVisible());
}

TEST_F(DesignerFrame, EveryToolbarCommandAlsoStandsInAMenu)
{
    Start();
    // Says which menu item stands for which button. A new button in one of the three bands fails
    // below until it has an entry here. The drop-down btnGridSize is represented by one of its
    // sizes.
    const std::map<std::string, std::string> menuOf{{"btnNew", "miNew"}, {"btnOpen", "miOpen"}, {"btnSave", "miSave"},
        {"btnDelete", "miDelete"}, {"btnPreview", "miPreview"}, {"btnPrint", "miPrint"}, {"btnExportPdf", "miExportPdf"}, {"btnZoomOut", "miZoomOut"},
        {"btnZoom100", "miZoom100"}, {"btnZoomIn", "miZoomIn"}, {"btnShowGrid", "miShowGrid"}, {"btnSnapToGrid", "miSnapToGrid"},
        {"btnGridSize", "miGrid25"}};
    for (const char* band : {"tbStandard", "tbZoom", "tbGrid"})
        for (auto* button : Frame->ToolArea()->findChild<QWidget*>(band)->findChildren<velToolBar::TvelToolButton*>()) {
            // Separators are tool buttons too, but carry no command.
            if (button->Style() == velToolBar::tbsSeparator)
                continue;
            const std::string name = button->objectName().toStdString();
            // Must stop the test on a missing name, since at() below would throw.
            ASSERT_TRUE(menuOf.count(name)) << name;
            EXPECT_NE(Frame->Action(menuOf.at(name)), nullptr) << name;
        }
}

TEST_F(DesignerFrame, TheFrameSpeaksEnglishThroughTheCatalogue)
{
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    // The report suite's own texts (the export formats) come through the lookup the program sets.
    VrSetReportTextLookup([&catalog](std::string_view AKey, std::string_view AFallback) { return catalog.Translate(AKey, AFallback); });
    // The fixture's frame was built before the catalogue was set, so a new one takes its place. It
    // needs the profile directory again before Start().
    Frame = std::make_unique<TvrDesignerFrame>();
    Frame->DockManager()->SetProfileDirectory(ProfileFolder());
    Start();
    EXPECT_EQ(Frame->Button("btnMenuFile")->Caption(), "File");
    EXPECT_EQ(Frame->Action("miSaveAs")->text().toStdString(), "Save as …");
    EXPECT_EQ(Frame->Menu("pmExport")->actions().at(1)->text().toStdString(), "HTML (web page) …");
    EXPECT_EQ(Frame->DockManager()->Panels(2)->Caption(), "Object inspector");
    // The frame's own words are English, while the title comes from the report and stays as it is.
    EXPECT_EQ(Status(), "Untitled  \u00B7  Neuer Bericht  \u00B7  Zoom 100 %");
    EXPECT_EQ(LastLog(), "New report created (ID " + Frame->Report()->Id() + ").");
    Frame->Undo();
    Frame->SetGridSize(5000);
    // The grid size is held in thousandths of a millimetre, so 5000 is shown as 5 mm.
    EXPECT_EQ(LastLog(), "Grid size: 5 mm");
    // The catalogue is a local and the lookup refers to it. The frame goes first, then both global
    // hooks are cleared, so later tests don't reach a destroyed catalogue.
    Frame.reset();
    VrSetReportTextLookup(nullptr);
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}

TEST_F(DesignerFrame, ThePanelsAreWiredToTheReportAndToEachOther)
{
    Start();
    Frame->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
    TvrTextObject* text = AddText(10000, 2000);
    MasterBand()->SetHeight(200000);
    text->SetTop(180000);
    Frame->ModelChanged();
    const size_t steps = Frame->History().UndoCount();

    // A person picks the text in the tree: surface, inspector and scroll position follow.
    Frame->TreeFrame()->Tree()->setCurrentItem(Frame->TreeFrame()->ItemOf(text));
    EXPECT_TRUE(Frame->Surface().IsSelected(text));
    EXPECT_EQ(Frame->InspectorFrame()->Element(), text);
    // With the text at 180 mm in a band 200 mm high, selecting it must have scrolled the surface
    // down.
    EXPECT_GT(Frame->SurfaceFrame()->verticalScrollBar()->value(), 0) << "the text lies 180 mm down the band";

    // An inspector edit lays the surface out again, selects the text again in the refilled
    // tree and records one step.
    EXPECT_TRUE(Frame->InspectorFrame()->Inspector().CommitText("left", "40 mm"));
    // The edit changes the object in place, so the pointer from AddText() still holds; "40 mm"
    // becomes 40000.
    EXPECT_EQ(text->Left(), 40000);
    EXPECT_EQ(Frame->TreeFrame()->SelectedElement(), text);
    EXPECT_EQ(Frame->History().UndoCount(), steps + 1);
    EXPECT_TRUE(Frame->Modified());

    // The data panel's lines reach the messages panel; a CSV source it adds reaches the
    // inspector's insert items.
    Frame->DataFrame()->Panel().AddCsvFileLogged("/nirgends/weg.csv");
    EXPECT_EQ(LastLog(), "CSV nicht lesbar: CSV-Datei nicht gefunden: /nirgends/weg.csv");
    // Written and closed in one statement, so the file is complete when the panel reads it. Its
    // first line gives the field names and its base name the source name, hence [orte.Ort].
    std::ofstream(Path("orte.csv")) << "Ort;PLZ\nKöln;50667\n";
    Frame->DataFrame()->Panel().AddCsvFileLogged(Path("orte.csv"));
    const std::vector<std::string>& items = Frame->InspectorFrame()->Inspector().InsertItems;
    EXPECT_NE(std::find(items.begin(), items.end(), "[orte.Ort]"), items.end()) << ::testing::PrintToString(items);
    // One step for the inspector edit and one for the added source; the file that wasn't found
    // recorded none.
    EXPECT_EQ(Frame->History().UndoCount(), steps + 2);
}

TEST_F(DesignerFrame, TheEditMenuEnablesWhatCanRunAndTheKeysStayAliveAfterwards)
{
    Start();
    QGuiApplication::clipboard()->setText("kein Objekt");  // earlier tests left objects there
    QMenu* edit = Frame->Menu("pmEdit");
    // Raising the signal by hand runs the enabling without opening a popup.
    edit->aboutToShow();
    for (const char* name : {"miUndo", "miRedo", "miCut", "miCopy", "miPaste"})
        EXPECT_FALSE(Frame->Action(name)->isEnabled()) << name;
    edit->aboutToHide();
    // A disabled QAction ignores its shortcut, so closing the menu has to enable the items again
    // even with nothing to undo.
    EXPECT_TRUE(Frame->Action("miUndo")->isEnabled()) << "the shortcut works with the menu closed";
    TvrTextObject* text = AddText();
    Frame->Surface().SetSelected(text);
    Frame->CopySelection();
    edit->aboutToShow();
    for (const char* name : {"miUndo", "miCut", "miCopy", "miPaste"})
        EXPECT_TRUE(Frame->Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Frame->Action("miRedo")->isEnabled());
    edit->aboutToHide();
}

TEST_F(DesignerFrame, TheScriptPanelShowsEveryAttachedReportAndItsEditsMarkTheReport)
{
    Start();
    TvrScriptFrame* panel = Frame->ScriptPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Frame->DockManager()->FindPanel("script")->Caption(), "Skript");
    EXPECT_EQ(panel->Report(), Frame->Report());
    Frame->ShowScriptPanel();
    EXPECT_EQ(Frame->DockManager()->ActivePanel()->Id(), "script");
    Frame->NewReport();
    EXPECT_EQ(panel->Report(), Frame->Report());
    // Showing the new report's script in the panel must not count as an edit.
    EXPECT_FALSE(Frame->Modified());
    panel->InsertText(QStringLiteral("// Kopf"));
    EXPECT_NE(Frame->Report()->Script.find("// Kopf"), std::string::npos);
    EXPECT_TRUE(Frame->Modified());
}
