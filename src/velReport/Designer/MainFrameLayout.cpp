// The designer frame's dock layout, tool bar arrangement and options: the seven panels and
// their default places, the profile's three files, the grid, ruler, zoom and panel
// commands, the View menu's state and the host's palette.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/DesignerOptions.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/PrintDialog.h"

#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Theme.h"
#include "velToolBar/Bar.h"
#include "velToolBar/ControlBar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include <filesystem>

namespace velReport {

namespace {

// Keeps the arrangement of the designer window and the grid and ruler settings, and moves both to
// and from files of the layout profile. Dock and tool bar layout are written on command, while the
// grid and ruler setters write the options at once, after changing the design surface. The
// surface, the dock manager and the tool area hold the real state; buttons and menu check marks
// are read from them again. Panels must be registered, under the ids of this table, before a
// layout can place them.
struct TLayoutPanelEntry {
    const char* Id;
    const char* Key;
    const char* German;
};

// RegisterPanels pairs these entries by position with its widget array and treats the first as the
// design panel, so order and count must match there. The ids are also spelled out in the Dock
// calls and the panel commands.
constexpr TLayoutPanelEntry LayoutPanels[] = {{"design", "panelDesign", "Entwurf"}, {"objecttree", "panelTree", "Objektbaum"},
    {"inspector", "panelInspector", "Objektinspektor"}, {"data", "panelData", "Daten"}, {"messages", "panelMessages", "Meldungen"},
    {"script", "panelScript", "Skript"}, {"preview", "panelPreview", "Vorschau"}};

// Links View menu items to panel ids for the check marks. The design panel has no item because it
// cannot be closed.
constexpr struct {
    const char* Item;
    const char* Panel;
} LayoutPanelItems[] = {{"miShowTree", "objecttree"}, {"miShowInspector", "inspector"}, {"miShowData", "data"}, {"miShowMessages", "messages"},
    {"miShowPreview", "preview"}, {"miShowScript", "script"}};

// Holds the dock manager in an update for the life of the scope. EndUpdate sits in the destructor,
// so it is also reached when a Dock call throws.
struct TLayoutUpdateScope {
    velDockManager::TvelDockManager& Manager;
    explicit TLayoutUpdateScope(velDockManager::TvelDockManager& AManager) : Manager(AManager) { Manager.BeginUpdate(); }
    ~TLayoutUpdateScope() { Manager.EndUpdate(); }
};

} // namespace

void TvrDesignerFrame::RegisterPanels()
{
    // Same order as LayoutPanels. The loop runs over the length of that table, so an entry added
    // there without a widget here would read past the end of this array.
    QWidget* contents[] = {FSurfaceFrame, FTreeFrame, FInspectorFrame, FDataFrame, FMessagesFrame, FScriptPanel, FPreviewFrame};
    for (size_t i = 0; i < std::size(LayoutPanels); ++i) {
        const TLayoutPanelEntry& entry = LayoutPanels[i];
        velDockManager::TvelDockPanel* panel = FDockManager->AddFrame(entry.Id, contents[i], VrFrameText(entry.Key, entry.German));
        panel->SetOwnsContent(true);
        // Preview and script are docked onto the design panel, so it has to stay open; TogglePanel
        // refuses it for the same id.
        if (i == 0) {
            panel->SetCanClose(false);
            panel->SetCanAutoHide(false);
            panel->SetMinWidth(240);
        } else if (std::string(entry.Id) == "preview") {
            panel->SetCanAutoHide(false);
        }
    }
}

void TvrDesignerFrame::ApplyDefaultLayout()
{
    {
        TLayoutUpdateScope scope(*FDockManager);
        for (const TLayoutPanelEntry& entry : LayoutPanels)
            FDockManager->ShowPanel(entry.Id);
        // Order matters: the inspector is placed against objecttree, and preview and script
        // against design, so those targets are docked before them.
        FDockManager->Dock("design", velDockManager::dkCenter, "", 0);
        FDockManager->Dock("messages", velDockManager::dkBottom, "", 0.18);
        FDockManager->Dock("objecttree", velDockManager::dkLeft, "", 0.22);
        FDockManager->Dock("inspector", velDockManager::dkBottom, "objecttree", 0.6);
        FDockManager->Dock("data", velDockManager::dkRight, "", 0.2);
        FDockManager->Dock("preview", velDockManager::dkCenter, "design", 0);
        FDockManager->Dock("script", velDockManager::dkCenter, "design", 0);
        // Three panels share the centre; this brings the design to the front.
        FDockManager->ActivatePanel("design");
    }
    FToolArea->ResetLayout();
}

std::string TvrDesignerFrame::DockProfileFile() const
{
    // With the profile "main" this is "main.json" in the dock manager's profile folder. Tool bars
    // and options use the same stem with other endings.
    return (std::filesystem::path(FDockManager->ProfileDirectoryPath()) / (FLayoutProfile + ".json")).string();
}

std::string TvrDesignerFrame::ToolbarLayoutFile() const
{
    // The number is part of the file name, so an arrangement stored under another number is not
    // found and LoadToolbarLayout leaves the bars alone.
    return (std::filesystem::path(FDockManager->ProfileDirectoryPath()) / (FLayoutProfile + ".toolbars.v3.json")).string();
}

std::string TvrDesignerFrame::OptionsFile() const
{
    return (std::filesystem::path(FDockManager->ProfileDirectoryPath()) / (FLayoutProfile + ".designer.json")).string();
}

void TvrDesignerFrame::SaveLayout()
{
    FDockManager->SaveProfile(FLayoutProfile);
    VrWriteProfileTextFile(ToolbarLayoutFile(), FToolArea->SaveLayout());
}

void TvrDesignerFrame::LoadToolbarLayout()
{
    const std::string fileName = ToolbarLayoutFile();
    if (!QFileInfo::exists(QString::fromStdString(fileName)))
        return;
    // A file can be refused by a false result or by an exception. Both end in the log, so
    // LayoutLoadCommand keeps the dock layout it has just loaded instead of falling back to the
    // default.
    try {
        if (!FToolArea->LoadLayout(VrReadProfileTextFile(fileName)))
            Log(VrFrameFormat("msgToolbarUnreadable", "Leistenanordnung nicht lesbar: %s", {fileName}));
    } catch (const std::exception& AError) {
        Log(VrFrameFormat("msgToolbarUnreadable", "Leistenanordnung nicht lesbar: %s", {AError.what()}));
    }
}

void TvrDesignerFrame::LoadOptions()
{
    const std::string fileName = OptionsFile();
    if (QFileInfo::exists(QString::fromStdString(fileName))) {
        try {
            // Parsed as a whole before the surface is touched, so a file that fails to parse
            // changes nothing. The tests below ask whether a value is present: a stored false
            // still switches the grid off, while a missing entry keeps the current setting.
            const TvrDesignerOptionsRead read = VrParseDesignerOptions(VrReadProfileTextFile(fileName));
            // The surface's own setters are used, because the frame's setters would write the
            // options file again after each value.
            TvrDesignSurface& surface = Surface();
            if (read.ShowGrid)
                surface.SetShowGrid(*read.ShowGrid);
            if (read.SnapToGrid)
                surface.SetSnapToGrid(*read.SnapToGrid);
            if (read.GridSize)
                surface.SetGridSize(*read.GridSize);
            if (read.ShowRulers)
                surface.SetShowRulers(*read.ShowRulers);
        } catch (const std::exception& AError) {
            Log(VrFrameFormat("msgOptionsUnreadable", "Designer-Einstellungen nicht lesbar: %s", {AError.what()}));
        }
    }
    UpdateGridControls();
}

void TvrDesignerFrame::SaveOptions()
{
    TvrDesignSurface& surface = Surface();
    TvrDesignerOptionValues values;
    values.ShowGrid = surface.ShowGrid();
    values.SnapToGrid = surface.SnapToGrid();
    values.GridSize = surface.GridSize();
    values.ShowRulers = surface.ShowRulers();
    // A write error is logged and goes no further, so the grid and ruler commands take effect even
    // when the file cannot be written.
    try {
        VrWriteProfileTextFile(OptionsFile(), VrDesignerOptionsJson(values));
    } catch (const std::exception& AError) {
        Log(VrFrameFormat("msgOptionsNotSaved", "Designer-Einstellungen nicht gespeichert: %s", {AError.what()}));
    }
}

void TvrDesignerFrame::UpdateGridControls()
{
    TvrDesignSurface& surface = Surface();
    Button("btnShowGrid")->SetDown(surface.ShowGrid());
    Button("btnSnapToGrid")->SetDown(surface.SnapToGrid());
    Button("btnGridSize")->SetCaption(VrGridSizeCaption(surface.GridSize()));
}

void TvrDesignerFrame::SetShowGrid(bool AValue)
{
    // The surface comes first, because UpdateGridControls and SaveOptions both read the value back
    // from it.
    Surface().SetShowGrid(AValue);
    UpdateGridControls();
    SaveOptions();
}

void TvrDesignerFrame::SetSnapToGrid(bool AValue)
{
    Surface().SetSnapToGrid(AValue);
    UpdateGridControls();
    SaveOptions();
}

void TvrDesignerFrame::SetGridSize(TvrLength AValue)
{
    Surface().SetGridSize(AValue);
    UpdateGridControls();
    SaveOptions();
    // Takes its text from the button, whose caption UpdateGridControls has just renewed.
    Log(VrFrameFormat("msgGridSize", "Rastergröße: %s", {Button("btnGridSize")->Caption()}));
}

void TvrDesignerFrame::SetShowRulers(bool AValue)
{
    // UpdateGridControls handles no ruler button, so it is not called; UpdateViewMenu sets the
    // check mark.
    Surface().SetShowRulers(AValue);
    SaveOptions();
}

void TvrDesignerFrame::SetZoom(float AZoom)
{
    Surface().SetZoom(AZoom);
    UpdateStatus();
}

void TvrDesignerFrame::ZoomInCommand()
{
    // One step in and one step out cancel each other, apart from rounding and any limit the
    // surface sets: 1.0 becomes 1.25, then 1.0 again.
    SetZoom(Surface().Zoom() * 1.25f);
}

void TvrDesignerFrame::ZoomOutCommand()
{
    SetZoom(Surface().Zoom() / 1.25f);
}

void TvrDesignerFrame::Zoom100Command()
{
    SetZoom(1.0f);
}

bool TvrDesignerFrame::IsPreviewActive()
{
    if (FPreviewFrame == nullptr)
        return false;
    velDockManager::TvelDockPanel* active = FDockManager->ActivePanel();
    // A preview that is visible but not the active panel counts as inactive; ShowPreview relies on
    // this when it decides on a refresh.
    return active != nullptr && active->Id() == "preview";
}

void TvrDesignerFrame::ShowScriptPanel()
{
    if (!FDockManager->IsPanelVisible("script"))
        FDockManager->ShowPanel("script");
    // Also needed for a panel that is already visible, which may lie behind another tab.
    FDockManager->ActivatePanel("script");
}

void TvrDesignerFrame::TogglePanel(const std::string& APanelId)
{
    if (APanelId == "design" || FDockManager->FindPanel(APanelId) == nullptr)
        return;
    const bool visible = FDockManager->IsPanelVisible(APanelId);
    // Opening the preview goes through ShowPreview, which also docks it with the design and sees
    // to a refresh. A visible preview is closed like the other panels.
    if (APanelId == "preview" && !visible)
        ShowPreview();
    else if (visible)
        FDockManager->ClosePanel(APanelId);
    else
        FDockManager->ShowPanel(APanelId);
}

void TvrDesignerFrame::LayoutSaveCommand()
{
    try {
        SaveLayout();
        Log(VrFrameFormat("msgLayoutSaved", "Layout gespeichert: %s", {FLayoutProfile}));
    } catch (const std::exception& AError) {
        ShowError(AError.what());
    }
}

void TvrDesignerFrame::LayoutLoadCommand()
{
    try {
        // A missing profile is a normal case: the current layout stays.
        if (!FDockManager->ProfileExists(FLayoutProfile)) {
            Log(VrFrameText("msgNoLayout", "Noch kein gespeichertes Layout vorhanden."));
            return;
        }
        FDockManager->LoadProfile(FLayoutProfile);
        LoadToolbarLayout();
        Log(VrFrameFormat("msgLayoutLoaded", "Layout geladen: %s", {FLayoutProfile}));
    } catch (const std::exception& AError) {
        // Loading may have stopped halfway, so the default layout is applied to leave a complete
        // arrangement.
        Log(VrFrameFormat("msgLayoutUnreadable", "Gespeichertes Layout nicht lesbar, Standardlayout aktiv: %s", {AError.what()}));
        ApplyDefaultLayout();
    }
}

void TvrDesignerFrame::LayoutResetCommand()
{
    ApplyDefaultLayout();
    Log(VrFrameText("msgLayoutReset", "Standardlayout hergestellt."));
}

void TvrDesignerFrame::ToolsLockedCommand()
{
    FToolArea->SetLocked(!FToolArea->Locked());
    Log(FToolArea->Locked() ? VrFrameText("msgToolsLocked", "Werkzeugleisten fixiert.") : VrFrameText("msgToolsLoose", "Werkzeugleisten lösbar."));
}

void TvrDesignerFrame::GridSizeDropDown()
{
    const TvrLength size = FSurfaceFrame != nullptr ? Surface().GridSize() : 0;
    for (const char* name : {"miGridBar1", "miGridBar25", "miGridBar5", "miGridBar10"}) {
        // The item's data holds its size and must match exactly; a grid size that is not on the
        // menu leaves these items unchecked.
        QAction* item = Action(name);
        item->setChecked(item->data().toLongLong() == size);
    }
}

void TvrDesignerFrame::UpdateViewMenu()
{
    if (FSurfaceFrame == nullptr)
        return;
    for (const auto& entry : LayoutPanelItems)
        Action(entry.Item)->setChecked(FDockManager->IsPanelVisible(entry.Panel));
    TvrDesignSurface& surface = Surface();
    Action("miShowGrid")->setChecked(surface.ShowGrid());
    Action("miSnapToGrid")->setChecked(surface.SnapToGrid());
    for (const char* name : {"miGrid1", "miGrid25", "miGrid5", "miGrid10"}) {
        QAction* item = Action(name);
        item->setChecked(item->data().toLongLong() == surface.GridSize());
    }
    Action("miToolsLocked")->setChecked(FToolArea->Locked());
    Action("miShowRulers")->setChecked(surface.ShowRulers());
}

void TvrDesignerFrame::ApplyPalette(const velDockManager::TvelDockPalette& APalette)
{
    using velDockManager::BlendColors;
    // The theme takes the palette first, because IsDark is asked further down and must answer for
    // the new colours.
    FDockManager->Theme().ApplyPalette(APalette);
    FDockManager->update();

    // Static setters: these colours belong to the dialog classes, not to this one frame.
    TvrPrintDialog::SetPalette(APalette);
    TvrDialogPalette dialogs;
    dialogs.Accent = APalette.Accent;
    dialogs.Header = APalette.Header;
    dialogs.Content = APalette.Content;
    dialogs.Line = APalette.Line;
    dialogs.Text = APalette.Text;
    TvrDialogForm::SetPalette(dialogs);
    if (FScriptPanel != nullptr)
        FScriptPanel->ApplyPalette(APalette);

    FToolArea->Theme().ApplyPalette(APalette);
    FMenuBar->OwnTheme().ApplyPalette(APalette);
    // One test stands for the data, inspector, surface and preview frames as well, so these must
    // exist whenever FTreeFrame does. Before that, the palette reaches just the parts outside this
    // block.
    if (FTreeFrame != nullptr) {
        FTreeFrame->ToolBar()->OwnTheme().ApplyPalette(APalette);
        FDataFrame->ToolBar()->OwnTheme().ApplyPalette(APalette);
        FInspectorFrame->ApplyColors(APalette.Header, BlendColors(APalette.Content, APalette.Accent, 0.1f), APalette.Line, APalette.TextMuted);

        // Starts from the defaults, so colours not assigned here keep them.
        TvrSurfaceColors colors = TvrSurfaceColors();
        colors.Background = APalette.Surface;
        colors.BandBar = BlendColors(APalette.Content, APalette.Accent, 0.14f);
        colors.BandBarText = FDockManager->Theme().IsDark() ? 0xFF000000u : APalette.Text;
        colors.Accent = APalette.Accent;
        Surface().ApplyColors(colors);

        FPreviewFrame->ToolBar().OwnTheme().ApplyPalette(APalette);
        FPreviewFrame->SetBackground(BlendColors(APalette.Surface, 0xFF000000u, 0.25f));
    }
    FToolArea->update();
    FMenuBar->update();
}

} // namespace velReport
