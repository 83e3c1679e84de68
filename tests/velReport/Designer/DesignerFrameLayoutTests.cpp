// The designer frame's dock layout, tool bars and options: the seven panels in their
// default places, the profile's three files, the options file's rules, the grid and panel
// commands with their messages, and the host's palette.

#include "DesignerFrameTestSupport.h"

#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DesignerOptions.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/PrintDialog.h"
#include "velReport/Preview/View.h"

#include "velDockManager/Panel.h"
#include "velDockManager/Theme.h"
#include "velToolBar/ControlBar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "QtWindowWait.h"

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// Opened in binary mode so that the byte order mark and the line ends can be compared byte for
// byte. A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string LayoutFileText(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DesignerFrameLayout : public DesignerFrameTest {
protected:
    std::string OptionsPath() const { return ProfileFolder() + "/designer.designer.json"; }
    // Has to run before Start() for the frame to begin with these values. The folder is created
    // first because an ofstream creates no directories, and the temporary stream is closed at the
    // end of its statement, so the file is complete on return.
    void WriteOptions(const std::string& AText)
    {
        std::filesystem::create_directories(ProfileFolder());
        std::ofstream(OptionsPath(), std::ios::binary) << AText;
    }
    // Maps the content's corner into the frame's coordinates, which makes widgets from different
    // dock groups comparable. The rectangle is the content's own, without the caption or tabs
    // around it.
    QRect PanelRect(QWidget* AContent) const { return QRect(AContent->mapTo(Frame.get(), QPoint(0, 0)), AContent->size()); }
};

} // namespace

TEST_F(DesignerFrameLayout, TheSevenPanelsWithTheirCaptionsAndOptions)
{
    Start();
    velDockManager::TvelDockManager* dock = Frame->DockManager();
    const std::vector<std::pair<std::string, std::string>> expected{{"design", "Entwurf"}, {"objecttree", "Objektbaum"},
        {"inspector", "Objektinspektor"}, {"data", "Daten"}, {"messages", "Meldungen"}, {"script", "Skript"}, {"preview", "Vorschau"}};
    // An ASSERT, since the loop below indexes seven panels and seven expected pairs.
    ASSERT_EQ(dock->PanelCount(), 7);
    for (int i = 0; i < 7; ++i) {
        velDockManager::TvelDockPanel* panel = dock->Panels(i);
        EXPECT_EQ(panel->Id(), expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(panel->Caption(), expected[static_cast<size_t>(i)].second);
        EXPECT_TRUE(panel->OwnsContent());
        // The design panel is known by its position, the preview by its id. Design can neither
        // close nor hide automatically, preview can close but not hide automatically, and the
        // other five can do both.
        const bool design = i == 0, preview = panel->Id() == "preview";
        EXPECT_EQ(panel->CanClose(), !design) << panel->Id();
        EXPECT_EQ(panel->CanAutoHide(), !design && !preview) << panel->Id();
    }
    EXPECT_EQ(dock->Panels(0)->MinWidth(), 240);
    // The refusal has to show twice: in the return value and in the panel still being visible.
    EXPECT_FALSE(dock->ClosePanel("design"));
    EXPECT_TRUE(dock->IsPanelVisible("design"));
    // No View entry for the design panel: the panel entries are the other six.
    int panelEntries = 0;
    // The grid and ruler switches share the "miShow" prefix with the panel entries, so they are
    // taken out by name. A new "miShow…" entry that is not a panel needs the same exclusion here.
    for (QAction* action : Frame->Menu("pmView")->actions())
        if (action->objectName().startsWith("miShow") && action->objectName() != "miShowGrid" && action->objectName() != "miShowRulers")
            ++panelEntries;
    EXPECT_EQ(panelEntries, 6);
}

TEST_F(DesignerFrameLayout, TheDefaultArrangementPlacesEveryPanel)
{
    Start();
    // The rectangles below are read from the laid-out window, so the frame is shown and exposed
    // before anything is measured.
    Frame->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
    velDockManager::TvelDockManager* dock = Frame->DockManager();
    EXPECT_EQ(dock->ActivePanel()->Id(), "design");
    // Two panels with the same group control are tabs of one group, so preview and script have no
    // rectangle of their own to compare.
    EXPECT_EQ(dock->FindGroupControl("preview"), dock->FindGroupControl("design"));
    EXPECT_EQ(dock->FindGroupControl("script"), dock->FindGroupControl("design"));
    const QRect design = PanelRect(Frame->SurfaceFrame());
    const QRect tree = PanelRect(Frame->TreeFrame());
    const QRect inspector = PanelRect(Frame->InspectorFrame());
    const QRect data = PanelRect(Frame->DataFrame());
    const QRect messages = PanelRect(reinterpret_cast<QWidget*>(Frame->MessagesFrame()));
    // QRect::right() is the last column inside the rectangle (left + width - 1), and bottom()
    // likewise, so these strict comparisons mean that the two panels share no pixel.
    EXPECT_LT(tree.right(), design.left()) << "tree on the left";
    EXPECT_LT(inspector.right(), design.left());
    EXPECT_GT(inspector.top(), tree.bottom()) << "inspector under the tree";
    EXPECT_GT(inspector.height(), tree.height()) << "the inspector takes 0.6 of the left side";
    EXPECT_GT(data.left(), design.right()) << "data on the right";
    EXPECT_GT(messages.top(), design.bottom()) << "messages at the bottom";
    EXPECT_EQ(messages.left(), design.left()) << "between tree and data, which take the whole height";
    EXPECT_EQ(messages.width(), design.width());
}

TEST_F(DesignerFrameLayout, TheProfilesThreeFilesRoundTrip)
{
    Start();
    velDockManager::TvelDockManager* dock = Frame->DockManager();
    // Both values differ from the defaults (2500 and rulers shown); otherwise the second frame
    // below would pass without reading anything.
    Frame->SetGridSize(5000);
    Frame->SetShowRulers(false);
    // A toggle: this first call locks the tool bars, and the second one further down releases them
    // again.
    Frame->ToolsLockedCommand();
    EXPECT_EQ(LastLog(), "Werkzeugleisten fixiert.");
    Frame->LayoutSaveCommand();
    EXPECT_EQ(LastLog(), "Layout gespeichert: designer");

    const std::string bom = "\xEF\xBB\xBF";
    const std::string options = LayoutFileText(ProfileFolder() + "/designer.designer.json");
    // The whole text is pinned: byte order mark, key order, two-space indentation and no line end
    // after the closing brace. A new option changes this string.
    EXPECT_EQ(options, bom + "{\n  \"format\": \"velReport.DesignerOptions\",\n  \"version\": 1,\n  \"showGrid\": true,\n"
                             "  \"snapToGrid\": true,\n  \"gridSize\": 5000,\n  \"showRulers\": false\n}");
    // rfind with start position 0 tests only the beginning of the text, here that the file opens
    // with the byte order mark.
    EXPECT_EQ(LayoutFileText(ProfileFolder() + "/designer.toolbars.v3.json").rfind(bom, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(ProfileFolder() + "/designer.json"));

    // Panel and lock are both moved away from the saved state, so that loading has to bring back
    // each of them.
    dock->ClosePanel("data");
    Frame->ToolsLockedCommand();
    EXPECT_EQ(LastLog(), "Werkzeugleisten lösbar.");
    Frame->LayoutLoadCommand();
    EXPECT_EQ(LastLog(), "Layout geladen: designer");
    EXPECT_TRUE(dock->IsPanelVisible("data"));
    EXPECT_TRUE(Frame->ToolArea()->Locked());

    // A second frame of the profile starts with what was saved.
    Frame.reset();
    Frame = std::make_unique<TvrDesignerFrame>();
    // Repeats SetUp's profile step for the new frame. It has to come before Start(), or the frame
    // would not begin with the files saved above.
    Frame->DockManager()->SetProfileDirectory(ProfileFolder());
    Start();
    EXPECT_EQ(Frame->Surface().GridSize(), 5000);
    EXPECT_FALSE(Frame->Surface().ShowRulers());
    EXPECT_TRUE(Frame->ToolArea()->Locked());
    EXPECT_EQ(Frame->Button("btnGridSize")->Caption(), "5 mm");
}

TEST_F(DesignerFrameLayout, LayoutCommandsWithoutAProfileAndTheDefault)
{
    Start();
    Frame->LayoutLoadCommand();
    EXPECT_EQ(LastLog(), "Noch kein gespeichertes Layout vorhanden.");
    // Closes a panel first, so that the reset has something to restore.
    Frame->DockManager()->ClosePanel("messages");
    Frame->LayoutResetCommand();
    EXPECT_EQ(LastLog(), "Standardlayout hergestellt.");
    EXPECT_TRUE(Frame->DockManager()->IsPanelVisible("messages"));
}

TEST_F(DesignerFrameLayout, TheOptionsFileAppliesOnlyValidValues)
{
    // The grid range is 100 to 50000 with both ends allowed: 99 and 50001 are dropped, 100 and
    // 50000 are taken. A dropped value leaves the default of 2500 while the rest of the file still
    // counts, so the first row hides the rulers all the same. The number 0 is no boolean, so the
    // rulers stay on in the row with wrong types.
    const struct {
        const char* Text;
        TvrLength Grid;
        bool Rulers;
    } cases[] = {
        {R"({"gridSize": 99, "showRulers": false})", 2500, false},
        {R"({"gridSize": 50001})", 2500, true},
        {R"({"gridSize": 100})", 100, true},
        {R"({"gridSize": 50000})", 50000, true},
        {R"({"gridSize": "5000", "showRulers": 0, "other": 1})", 2500, true},  // wrong types
        {R"([{"gridSize": 5000, "showRulers": false}])", 2500, true},           // not an object
        {R"({"gridSize": 5000)", 2500, true},                                   // not JSON
        {"\xEF\xBB\xBF{\"gridSize\": 1000}", 1000, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Text);
        // The fixture is rebuilt by hand because all rows run inside one test. Each row needs a
        // frame that has not been started, while the temporary folder stays, so WriteOptions
        // replaces the previous row's file.
        TearDown();
        SetUp();
        WriteOptions(row.Text);
        Start();
        EXPECT_EQ(Frame->Surface().GridSize(), row.Grid);
        EXPECT_EQ(Frame->Surface().ShowRulers(), row.Rulers);
        // Contents that are rejected are passed over silently; the log reports only files that
        // cannot be read or written, as the next test shows.
        EXPECT_FALSE(HasLogStartingWith("Designer-Einstellungen")) << LastLog();
        EXPECT_EQ(LayoutFileText(OptionsPath()), row.Text) << "loading writes nothing";
        EXPECT_EQ(Frame->Button("btnGridSize")->Caption(), VrGridSizeCaption(row.Grid));
    }
}

TEST_F(DesignerFrameLayout, UnreadableAndUnwritableOptionsAreReported)
{
    // A folder under the file's name makes reading and writing fail alike, so one obstacle serves
    // both messages.
    std::filesystem::create_directories(OptionsPath());  // a folder where the file should be
    Start();
    EXPECT_TRUE(HasLogStartingWith("Designer-Einstellungen nicht lesbar: ")) << LastLog();
    EXPECT_EQ(Frame->Surface().GridSize(), 2500);
    // The setter writes the options file itself, without a save command, which is why the failure
    // is logged right here.
    Frame->SetShowGrid(false);
    EXPECT_TRUE(HasLogStartingWith("Designer-Einstellungen nicht gespeichert: ")) << LastLog();
    EXPECT_FALSE(Frame->Surface().ShowGrid()) << "the surface takes the value all the same";

    std::filesystem::create_directories(ProfileFolder());
    // An array cut off in the middle is not valid JSON. Unlike a broken options file, a broken
    // tool bar file is reported.
    std::ofstream(ProfileFolder() + "/designer.toolbars.v3.json") << "[1, 2";
    Frame->LoadToolbarLayout();
    EXPECT_TRUE(HasLogStartingWith("Leistenanordnung nicht lesbar: ")) << LastLog();
}

TEST(DesignerGridCaption, TenthsOfAMillimetreWithADecimalComma)
{
    // A length of 1000 is one millimetre. The caption rounds to one decimal, so 12345 gives "12,3
    // mm" and 12350 gives "12,4 mm", and a zero decimal is dropped, so 10000 gives "10 mm" and not
    // "10,0 mm".
    const std::pair<TvrLength, const char*> cases[] = {
        {1500, "1,5 mm"}, {12345, "12,3 mm"}, {2500, "2,5 mm"}, {10000, "10 mm"}, {1000, "1 mm"}, {100, "0,1 mm"}, {50000, "50 mm"}, {12350, "12,4 mm"}};
    for (const auto& [size, caption] : cases)
        EXPECT_EQ(VrGridSizeCaption(size), caption) << size;
}

TEST_F(DesignerFrameLayout, GridCommandsFromButtonsAndMenus)
{
    Start();
    velToolBar::TvelToolButton* showGrid = Frame->Button("btnShowGrid");
    EXPECT_TRUE(showGrid->Down());
    // Click() flips the button before the command reads it, so the button's new state becomes the
    // surface's state. The menu entry below takes the other way round and has to update the button
    // as well.
    showGrid->Click();
    EXPECT_FALSE(Frame->Surface().ShowGrid()) << "the button's own state after the click";
    EXPECT_FALSE(showGrid->Down());
    Frame->Action("miShowGrid")->trigger();
    EXPECT_TRUE(Frame->Surface().ShowGrid()) << "the menu inverts the surface's state";
    EXPECT_TRUE(showGrid->Down());
    Frame->Button("btnSnapToGrid")->Click();
    EXPECT_FALSE(Frame->Surface().SnapToGrid());

    Frame->Action("miGridBar5")->trigger();
    EXPECT_EQ(Frame->Surface().GridSize(), 5000);
    EXPECT_EQ(LastLog(), "Rastergröße: 5 mm");
    // Emits the signal by hand, so the menu refreshes its check marks without a popup being opened
    // in the test.
    Frame->Menu("pmGridSize")->aboutToShow();
    EXPECT_TRUE(Frame->Action("miGridBar5")->isChecked());
    EXPECT_FALSE(Frame->Action("miGridBar25")->isChecked());
    Frame->Action("miGrid1")->trigger();
    // The sizes in the View menu have actions of their own, separate from the tool bar's size
    // menu, so their marks are checked separately.
    Frame->Menu("pmView")->aboutToShow();
    EXPECT_TRUE(Frame->Action("miGrid1")->isChecked());
    EXPECT_FALSE(Frame->Action("miGrid5")->isChecked());
    // Snapping was switched off through the tool button above; the menu has to show that state
    // too.
    EXPECT_FALSE(Frame->Action("miSnapToGrid")->isChecked());
    EXPECT_TRUE(Frame->Action("miShowRulers")->isChecked());
    Frame->Action("miShowRulers")->trigger();
    EXPECT_FALSE(Frame->Surface().ShowRulers());
}

TEST_F(DesignerFrameLayout, ThePaletteReachesTheBandBarsAndThePreviewBackground)
{
    Start();
    // The palette is also kept for dialogs made later: back to the light one afterwards.
    const TvrDialogPalette dialogs = TvrDialogForm::ClassPalette();
    struct TPaletteBack {
        TvrDialogPalette Dialogs;
        // Runs on every way out of the test. Both palettes are static and would otherwise stay
        // dark for later tests, since the loop ends with the dark one. The dialogs get their saved
        // palette back, the print dialog the light one.
        ~TPaletteBack()
        {
            TvrDialogForm::SetPalette(Dialogs);
            TvrPrintDialog::SetPalette(velDockManager::LightDockPalette());
        }
    } back{dialogs};
    using velDockManager::BlendColors;
    for (const velDockManager::TvelDockPalette& palette : {velDockManager::LightDockPalette(), velDockManager::DarkDockPalette()}) {
        Frame->ApplyPalette(palette);
        const TvrSurfaceColors& colors = Frame->Surface().Colors();
        EXPECT_EQ(colors.Background, palette.Surface);
        EXPECT_EQ(colors.BandBar, BlendColors(palette.Content, palette.Accent, 0.14f));
        EXPECT_EQ(colors.Accent, palette.Accent);
        // The paper keeps its default colour under both palettes, since it stands for the printed
        // page and not for the window.
        EXPECT_EQ(colors.Paper, TvrSurfaceColors().Paper);
        EXPECT_EQ(Frame->PreviewFrame()->View().Background(), BlendColors(palette.Surface, 0xFF000000u, 0.25f));
        EXPECT_EQ(Frame->ToolArea()->Theme().Palette().Accent, palette.Accent);
        // The dark palette's content is light, so its band bars take black captions.
        const bool dark = palette.Header == velDockManager::DarkDockPalette().Header;
        EXPECT_EQ(colors.BandBarText, dark ? 0xFF000000u : palette.Text);
        EXPECT_EQ(TvrDialogForm::ClassPalette().Accent, palette.Accent);
    }
}
