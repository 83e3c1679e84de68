/*
 * Builds and runs the report designer as one QWidget: menus, tool bands, docked panels and a
 * status line around one owned report. The constructor makes only the shell; InitializeDesigner
 * creates and connects the panels, restores the layout and options and then attaches a report, so
 * code that can run earlier has to cope with null panel pointers. Menu items and tool buttons lead
 * to the same command methods, started through RunGuarded. Panel callbacks arrive here, and the
 * frame brings the other views up to date and calls SetModified, which also records an undo step.
 * Data sources and connections from the host are kept in lists of their own, so that they outlive
 * the report they were registered with.
 */
#include "velReport/Designer/MainFrame.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DataPanel.h"
#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/DesignerOptions.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/ParametersForm.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Rendering/Fonts.h"
#include "velReport/Rendering/Script.h"

#include "Core/Exceptions.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velToolBar/Bar.h"
#include "velToolBar/ControlBar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace velReport {

namespace {

// Compares byte by byte through tolower, so "Kunden" equals "KUNDEN". The sizes are compared first
// because std::equal takes only the start of B and would otherwise read past its end.
bool FrameNamesEqualNoCase(const std::string& A, const std::string& B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, and a plain char holding a
        // UTF-8 byte above 127 can be negative; hence the cast.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Turns a filter of the form "description|patterns|description|patterns" into Qt's form. For
// example "Bericht (*.x)|*.x;*.y|Alle|*" becomes "Bericht (*.x *.y);;Alle (*)". An empty filter
// gives an empty result.
std::string VrDesignerQtFilter(const std::string& AFilter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The comparison is <= so that a bar at the very end still yields a last, empty part: "A|"
    // splits into "A" and "". The loop ends through the break once no further bar is found.
    while (start <= AFilter.size()) {
        const size_t bar = AFilter.find('|', start);
        parts.push_back(AFilter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string result;
    // Parts are taken in pairs, and i + 1 < size drops a description left without patterns. An
    // empty filter is split into a single empty part and so never enters the loop.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!result.empty())
            result += ";;";
        std::string description = parts[i];
        std::string patterns = parts[i + 1];
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        // Qt reads the patterns from the parentheses: they must be the pair's own.
        const size_t open = description.rfind('(');
        // Everything from the last opening parenthesis on is cut, and the blanks before it go too:
        // "Bericht (*.x)" becomes "Bericht". Without this the description would carry two pattern
        // lists.
        if (open != std::string::npos)
            description = description.substr(0, open);
        while (!description.empty() && description.back() == ' ')
            description.pop_back();
        result += description + " (" + patterns + ")";
    }
    return result;
}

TvrDesignerFrame::TvrDesignerFrame(QWidget* AParent)
    : QWidget(AParent)
{
    BuildParts();
}

// The order matters. The change callback is cut and open dialogs of this report are cancelled
// while both the frame and the report still exist; the script panel then lets go of the report,
// the dock manager goes, and the report is freed last. Left to QWidget's own destructor, the dock
// manager would die only after the frame's members, the report among them.
TvrDesignerFrame::~TvrDesignerFrame()
{
    if (FReport) {
        FReport->OnChange = nullptr;
        TvrDialogForm::CancelFor(FReport.get());
        TvrFormulaForm::CancelFor(FReport.get());
    }
    if (FScriptPanel != nullptr)
        FScriptPanel->SetReport(nullptr);
    // The panels show the report: they go first.
    delete FDockManager;
    FDockManager = nullptr;
    FReport.reset();
}

// Stacks the shell from top to bottom: menu bar, tool area, dock manager, status bar. Only the
// dock manager has a stretch factor, so it takes the height that is left over. No panel exists yet
// after this.
void TvrDesignerFrame::BuildParts()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FMenuBar = new velToolBar::TvelToolBar(this);
    FMenuBar->setObjectName("tbMenu");
    FMenuBar->SetBarStyle(velToolBar::tbbMenuBar);
    FMenuBar->SetCaption(VrFrameText("mainMenu", "Hauptmenü"));
    FMenuBar->setFixedHeight(28);
    layout->addWidget(FMenuBar);

    FToolArea = new velToolBar::TvelControlBar(this);
    FToolArea->setObjectName("ToolArea");
    FToolArea->setMinimumHeight(34);
    layout->addWidget(FToolArea);

    FDockManager = new velDockManager::TvelDockManager(this);
    FDockManager->setObjectName("DockManager");
    layout->addWidget(FDockManager, 1);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    FStatusLabel = new QLabel(QString::fromStdString(VrFrameText("ready", "Bereit")), FStatusBar);
    FStatusLabel->setObjectName("lblStatus");
    FStatusBar->addWidget(FStatusLabel, 1);
    layout->addWidget(FStatusBar);

    // F10 opens the first menu of the menu bar, as a menu bar does.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(menuKey, &QAction::triggered, this, [this] { OpenMenu("pmFile"); });
    addAction(menuKey);

    // BuildMenus needs FMenuBar, to which it adds its buttons, and has to run before
    // BuildToolArea, which looks up pmReport, pmObjects and pmGridSize in FMenus. A lookup there
    // with operator[] would quietly insert a null menu if the name were not registered yet.
    BuildMenus();
    BuildToolArea();
}

// Creates one menu item, records it in FActions under AName and runs its handler through
// RunGuarded. Names have to be unique across the menus, because a second item of the same name
// would replace the first in the map. With AFrameKey false the shortcut is attached to the menu's
// action only and the frame does not listen for it.
QAction* TvrDesignerFrame::AddAction(QMenu* AMenu, const std::string& AName, const std::string& AText, std::function<void()> AHandler,
    const char* AShortcut, bool AFrameKey)
{
    QAction* action = AMenu->addAction(QString::fromStdString(AText));
    action->setObjectName(QString::fromStdString(AName));
    if (AShortcut != nullptr) {
        action->setShortcut(QKeySequence::fromString(QString::fromLatin1(AShortcut)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The menu is hidden most of the time; the frame keeps the key alive. Keys the
        // design surface handles itself stand in the menu only, so that an editor keeps its own.
        if (AFrameKey)
            addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, AHandler = std::move(AHandler)] { RunGuarded(AHandler, nullptr, nullptr); });
    FActions[AName] = action;
    return action;
}

// Fills FMenus and FActions, which Menu, Action and OpenMenu later search by name. The handlers
// capture only this and values copied at build time, and they reach the surface when they run, not
// here, because Surface() throws until the panels exist.
void TvrDesignerFrame::BuildMenus()
{
    // Makes a top-level menu owned by the frame and registers it under its name. Submenus come
    // from addMenu instead, so their FMenus entry is written by hand.
    const auto menu = [this](const std::string& AName) {
        QMenu* created = new QMenu(this);
        created->setObjectName(QString::fromStdString(AName));
        FMenus[AName] = created;
        return created;
    };
    QMenu* file = menu("pmFile");
    QMenu* edit = menu("pmEdit");
    QMenu* view = menu("pmView");
    QMenu* report = menu("pmReport");
    QMenu* gridBar = menu("pmGridSize");

    AddAction(file, "miNew", VrFrameText("new", "Neu"), [this] { NewCommand(); }, "Ctrl+N");
    AddAction(file, "miOpen", VrFrameText("open", "Öffnen …"), [this] { OpenCommand(); }, "Ctrl+O");
    AddAction(file, "miSave", VrFrameText("save", "Speichern"), [this] { SaveCommand(); }, "Ctrl+S");
    AddAction(file, "miSaveAs", VrFrameText("saveAs", "Speichern unter …"), [this] { SaveAsCommand(); });
    AddAction(file, "miNewFromBase", VrFrameText("newFromBase", "Neu aus Basisbericht …"), [this] { NewFromBaseCommand(); });
    file->addSeparator();
    AddAction(file, "miPreview", VrFrameText("preview", "Vorschau"), [this] { ShowPreview(); });
    AddAction(file, "miPrint", VrFrameText("print", "Drucken …"), [this] { Print(); }, "Ctrl+P");
    AddAction(file, "miExportPdf", VrFrameText("exportPdf", "Als PDF exportieren …"), [this] { ExportPdfCommand(); });
    AddAction(file, "miExportPdfA", VrFrameText("exportPdfA", "Als PDF/A-3 exportieren (Archiv) …"), [this] { ExportPdfACommand(); });
    AddAction(file, "miExportZugferd", VrFrameText("exportZugferd", "Als ZUGFeRD-Rechnung exportieren …"), [this] { ExportZugferdCommand(); });
    QMenu* exportMenu = file->addMenu(QString::fromStdString(VrFrameText("export", "Exportieren")));
    exportMenu->setObjectName("pmExport");
    FMenus["pmExport"] = exportMenu;
    // One item per export format, from efPdf to efJpeg. The number becomes part of the name
    // ("miExport" plus the value) and is stored as the item's data, so renumbering the formats
    // also renames the actions.
    for (int format = efPdf; format <= efJpeg; ++format) {
        const auto kind = static_cast<TvrExportFormat>(format);
        QAction* item = AddAction(exportMenu, "miExport" + std::to_string(format),
            VrExportFormatText(kind) + " …",
            [this, kind] { ExportMenuCommand(kind); });
        item->setData(format);
    }

    // The edit commands with a false last argument get their key from SurfaceCommandKey or the
    // surface's own callbacks while the menu is closed. Registering them on the frame as well
    // would take keys such as Ctrl+C from a text editor inside a panel.
    AddAction(edit, "miUndo", VrFrameText("undo", "Rückgängig"), [this] { Undo(); }, "Ctrl+Z", false);
    AddAction(edit, "miRedo", VrFrameText("redo", "Wiederholen"), [this] { Redo(); }, "Ctrl+Y", false);
    edit->addSeparator();
    AddAction(edit, "miCut", VrFrameText("cut", "Ausschneiden"), [this] { CutSelection(); }, "Ctrl+X", false);
    AddAction(edit, "miCopy", VrFrameText("copy", "Kopieren"), [this] { CopySelection(); }, "Ctrl+C", false);
    AddAction(edit, "miPaste", VrFrameText("paste", "Einfügen"), [this] { PasteObjects(); }, "Ctrl+V", false);
    AddAction(edit, "miDuplicate", VrFrameText("duplicate", "Duplizieren"), [this] { ExecuteTreeCommand(tcDuplicate); }, "Ctrl+D", false);
    AddAction(edit, "miDelete", VrFrameText("delete", "Löschen"), [this] { DeleteSelection(); }, "Del", false);
    AddAction(edit, "miSelectAll", VrFrameText("selectAll", "Alles auswählen"), [this] { SelectAll(); }, "Ctrl+A", false);
    edit->addSeparator();
    QMenu* align = edit->addMenu(QString::fromStdString(VrFrameText("align", "Ausrichten")));
    align->setObjectName("pmAlign");
    align->menuAction()->setObjectName("miAlign");
    FMenus["pmAlign"] = align;
    FActions["miAlign"] = align->menuAction();
    static constexpr struct {
        const char* Key;
        const char* German;
    } AlignItems[] = {{"alignLeft", "Links"}, {"alignCenterH", "Horizontal zentriert"}, {"alignRight", "Rechts"}, {"alignTop", "Oben"},
        {"alignCenterV", "Vertikal zentriert"}, {"alignBottom", "Unten"}, {"alignSameWidth", "Gleiche Breite"},
        {"alignSameHeight", "Gleiche Höhe"}, {"alignSpaceH", "Waagerecht gleich verteilen"}, {"alignSpaceV", "Senkrecht gleich verteilen"}};
    // The mode itself is the index into AlignItems, so the table must keep the order of
    // TvrAlignMode and that enumeration must start at 0. A separator goes in before amTop,
    // amSameWidth and amSpaceH, which splits the items into horizontal, vertical, size and spacing
    // groups.
    for (int mode = amLeft; mode <= amSpaceV; ++mode) {
        if (mode == amTop || mode == amSameWidth || mode == amSpaceH)
            align->addSeparator();
        const auto alignMode = static_cast<TvrAlignMode>(mode);
        QAction* item = AddAction(align, "miAlign" + std::to_string(mode), VrFrameText(AlignItems[mode].Key, AlignItems[mode].German),
            [this, alignMode] { AlignSelection(alignMode); });
        item->setData(mode);
    }
    edit->addSeparator();
    AddAction(edit, "miEditText", VrFrameText("editText", "Text bearbeiten"), [this] { EditSelectedText(); }, "F2", false);
    AddAction(edit, "miEditTextDialog", VrFrameText("editTextDialog", "Text bearbeiten (Fenster) …"), [this] { EditSelectedTextInWindow(); });
    connect(edit, &QMenu::aboutToShow, this, [this] { EditMenuDropDown(); });
    // The keys act through the design surface while the menu is closed (an editor elsewhere
    // keeps its own Ctrl+Z); each command checks for itself.
    connect(edit, &QMenu::aboutToHide, this, [edit] {
        for (QAction* action : edit->actions())
            action->setEnabled(true);
    });

    AddAction(view, "miZoomIn", VrFrameText("zoomIn", "Vergrößern"), [this] { ZoomInCommand(); });
    AddAction(view, "miZoomOut", VrFrameText("zoomOut", "Verkleinern"), [this] { ZoomOutCommand(); });
    AddAction(view, "miZoom100", VrFrameText("zoom100", "Originalgröße (100 %)"), [this] { Zoom100Command(); });
    view->addSeparator();
    // The handler inverts the state of the surface and does not read the check mark, which Qt has
    // already flipped by the time the action triggers. UpdateViewMenu runs whenever the menu is
    // about to show.
    AddAction(view, "miShowGrid", VrFrameText("showGrid", "Raster anzeigen"), [this] { SetShowGrid(!Surface().ShowGrid()); })->setCheckable(true);
    AddAction(view, "miSnapToGrid", VrFrameText("snapToGrid", "Am Raster ausrichten"), [this] { SetSnapToGrid(!Surface().SnapToGrid()); })
        ->setCheckable(true);
    QMenu* grid = view->addMenu(QString::fromStdString(VrFrameText("gridSize", "Rastergröße")));
    grid->setObjectName("pmViewGrid");
    FMenus["pmViewGrid"] = grid;
    static constexpr struct {
        const char* Suffix;
        TvrLength Size;
    } GridChoices[] = {{"1", 1000}, {"25", 2500}, {"5", 5000}, {"10", 10000}};
    for (const auto& choice : GridChoices) {
        const TvrLength size = choice.Size;
        // Every size appears in two menus, the submenu of the view menu and the drop-down of the
        // tool button. The prefixes keep the two actions apart in FActions: size 2500 is
        // "miGrid25" in one and "miGridBar25" in the other. Both carry the size as data.
        for (QMenu* target : {grid, gridBar}) {
            const std::string name = std::string(target == grid ? "miGrid" : "miGridBar") + choice.Suffix;
            QAction* item = AddAction(target, name, VrGridSizeCaption(size), [this, size] { SetGridSize(size); });
            item->setCheckable(true);
            item->setData(static_cast<qlonglong>(size));
        }
    }
    connect(gridBar, &QMenu::aboutToShow, this, [this] { GridSizeDropDown(); });
    view->addSeparator();
    AddAction(view, "miLayoutSave", VrFrameText("layoutSave", "Layout speichern"), [this] { LayoutSaveCommand(); });
    AddAction(view, "miLayoutLoad", VrFrameText("layoutLoad", "Layout laden"), [this] { LayoutLoadCommand(); });
    AddAction(view, "miLayoutReset", VrFrameText("layoutReset", "Standardlayout"), [this] { LayoutResetCommand(); });
    AddAction(view, "miToolsLocked", VrFrameText("toolsLocked", "Werkzeugleisten fixieren"), [this] { ToolsLockedCommand(); })
        ->setCheckable(true);
    view->addSeparator();
    static constexpr struct {
        const char* Item;
        const char* Panel;
        const char* Key;
        const char* German;
    } PanelItems[] = {{"miShowTree", "objecttree", "panelTree", "Objektbaum"}, {"miShowInspector", "inspector", "panelInspector", "Objektinspektor"},
        {"miShowData", "data", "panelData", "Daten"}, {"miShowMessages", "messages", "panelMessages", "Meldungen"},
        {"miShowPreview", "preview", "panelPreview", "Vorschau"}, {"miShowScript", "script", "panelScript", "Skript"}};
    for (const auto& item : PanelItems) {
        // The id is copied into a string that the handler keeps. These ids have to match those of
        // the dock panels; "preview", for instance, is also what OnPanelActivated compares with.
        const std::string panel = item.Panel;
        AddAction(view, item.Item, VrFrameText(item.Key, item.German), [this, panel] { TogglePanel(panel); })->setCheckable(true);
    }
    view->addSeparator();
    AddAction(view, "miShowRulers", VrFrameText("showRulers", "Lineale"), [this] { SetShowRulers(!Surface().ShowRulers()); })->setCheckable(true);
    AddAction(view, "miClearGuides", VrFrameText("clearGuides", "Hilfslinien entfernen"), [this] {
        Surface().ClearGuides();
        Log(VrFrameText("msgGuidesCleared", "Hilfslinien entfernt."));
    });
    connect(view, &QMenu::aboutToShow, this, [this] { UpdateViewMenu(); });

    AddAction(report, "miAddPage", VrFrameText("addPage", "Neue Seite"), [this] { AddPage(); });
    report->addSeparator();
    static constexpr const char* BandItems[] = {"miAddReportTitle", "miAddPageHeader", "miAddGroupHeader", "miAddMasterData",
        "miAddDetailHeader", "miAddDetailData", "miAddDetailFooter", "miAddGroupFooter", "miAddPageFooter", "miAddReportSummary"};
    // BandItems is indexed by the band kind, so its names must stay in the order of TvrBandKind,
    // with bkReportTitle at 0. A new kind inside the range needs a name at the same position.
    for (int kind = bkReportTitle; kind <= bkReportSummary; ++kind) {
        const auto bandKind = static_cast<TvrBandKind>(kind);
        QAction* item = AddAction(report, BandItems[kind],
            VrFrameFormat("bandItem", "Band: %s", {VrTreeBandCaption(bandKind, TvrDialogForm::Catalog())}), [this, bandKind] { AddBand(bandKind); });
        item->setData(kind);
    }
    report->addSeparator();
    AddAction(report, "miEmbedFont", VrFrameText("embedFont", "Schrift einbetten …"), [this] { EmbedFontCommand(); });
    report->addSeparator();
    AddAction(report, "miRefreshBase", VrFrameText("refreshBase", "Vom Basisbericht aktualisieren"), [this] { RefreshBaseCommand(); });
    AddAction(report, "miDetachBase", VrFrameText("detachBase", "Basisbericht lösen"), [this] { DetachBaseCommand(); });
    report->addSeparator();
    // The object list is built twice: pmObjects stands alone for the tool button btnInsertObjects,
    // while pmInsertObject hangs in the report menu.
    QMenu* objects = menu("pmObjects");
    FillObjectMenu(objects);
    QMenu* insertObject = report->addMenu(QString::fromStdString(VrFrameText("insertObject", "Objekt einfügen")));
    insertObject->setObjectName("pmInsertObject");
    FMenus["pmInsertObject"] = insertObject;
    FillObjectMenu(insertObject);
    report->addSeparator();
    AddAction(report, "miParameters", VrFrameText("parameters", "Parameter …"), [this] { EditParameters(); });
    AddAction(report, "miLabels", VrFrameText("labels", "Etiketten einrichten …"), [this] { SetupLabels(); });
    AddAction(report, "miSql", VrFrameText("sql", "SQL-Datenquelle …"), [this] { EditSqlSource(std::string()); });

    static constexpr struct {
        const char* Button;
        const char* Menu;
        const char* Key;
        const char* German;
    } MenuButtons[] = {{"btnMenuFile", "pmFile", "menuFile", "Datei"}, {"btnMenuEdit", "pmEdit", "menuEdit", "Bearbeiten"},
        {"btnMenuView", "pmView", "menuView", "Ansicht"}, {"btnMenuReport", "pmReport", "menuReport", "Bericht"}};
    // The menu bar buttons get no click handler, only a drop-down menu. Being children of FMenuBar
    // is what lets OpenMenu tell them from tool buttons that show the same menu.
    for (const auto& entry : MenuButtons) {
        const std::string caption = VrFrameText(entry.Key, entry.German);
        velToolBar::TvelToolButton* button = FMenuBar->AddButton("", caption, nullptr, velToolBar::tbsMenu, caption);
        button->setObjectName(entry.Button);
        button->SetShowCaption(true);
        button->SetDropdownMenu(FMenus[entry.Menu]);
        FButtons[entry.Button] = button;
    }
}

// Adds a button to ABand and records it in FButtons, the map behind Button(). AStyle is a plain
// int that is cast to the button style. Callers that need the button inside its own handler pass
// nullptr and set OnClick afterwards, as the check buttons do.
velToolBar::TvelToolButton* TvrDesignerFrame::AddButton(velToolBar::TvelToolBar* ABand, const std::string& AName, const char* AGlyph,
    const std::string& AHint, std::function<void()> AHandler, int AStyle)
{
    // No error may leave the event loop's handler: what a command lets through is shown.
    std::function<void()> guarded;
    // An empty handler stays empty. If it were wrapped, a click would call an empty std::function,
    // and the std::bad_function_call would come up as an error box.
    if (AHandler)
        guarded = [this, AHandler = std::move(AHandler)] { RunGuarded(AHandler, nullptr, nullptr); };
    velToolBar::TvelToolButton* button =
        ABand->AddButton(AGlyph, AHint, std::move(guarded), static_cast<velToolBar::TvelToolButtonStyle>(AStyle));
    button->setObjectName(QString::fromStdString(AName));
    FButtons[AName] = button;
    return button;
}

// Creates five bands at their default left positions, from 0 for the standard band to 760 for the
// grid band, and fills them. It relies on the menus of BuildMenus for the three drop-down buttons.
void TvrDesignerFrame::BuildToolArea()
{
    const auto band = [this](const char* AName, const char* AKey, const char* AGerman, float ALeft) {
        auto* created = new velToolBar::TvelToolBar(FToolArea);
        created->setObjectName(AName);
        created->SetCaption(VrFrameText(AKey, AGerman));
        created->SetBandLeft(ALeft);
        return created;
    };
    velToolBar::TvelToolBar* standard = band("tbStandard", "bandStandard", "Standard", 0);
    velToolBar::TvelToolBar* insert = band("tbInsert", "bandInsert", "Einfügen", 270);
    velToolBar::TvelToolBar* text = band("tbText", "bandText", "Text", 430);
    velToolBar::TvelToolBar* zoom = band("tbZoom", "bandZoom", "Zoom", 610);
    velToolBar::TvelToolBar* gridBand = band("tbGrid", "bandGrid", "Raster", 760);

    AddButton(standard, "btnNew", "M6 3h8l4 4v14H6z M14 3v4h4", VrFrameText("new", "Neu"), [this] { NewCommand(); });
    AddButton(standard, "btnOpen", "M3 7h6l2 2h10v10H3z", VrFrameText("openHint", "Öffnen"), [this] { OpenCommand(); });
    AddButton(standard, "btnSave", "M5 4h11l3 3v13H5z M8 4v5h7V4 M8 20v-6h8v6", VrFrameText("save", "Speichern"), [this] { SaveCommand(); });
    standard->AddSeparator()->setObjectName("sepStandard");
    AddButton(standard, "btnDelete", "M6 6L18 18 M18 6L6 18", VrFrameText("delete", "Löschen"), [this] { DeleteSelection(); });
    standard->AddSeparator()->setObjectName("sepOutput");
    AddButton(standard, "btnPreview", "M2 12s4 -7 10 -7s10 7 10 7s-4 7 -10 7s-10 -7 -10 -7z M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0",
        VrFrameText("preview", "Vorschau"), [this] { ShowPreview(); });
    AddButton(standard, "btnPrint", "M7 9V4h10v5 M5 9h14v7H5z M7 14h10v6H7z", VrFrameText("print", "Drucken …"), [this] { Print(); });
    AddButton(standard, "btnExportPdf", "M6 3h8l4 4v14H6z M14 3v4h4 M9 13h6 M9 17h6", VrFrameText("exportPdf", "Als PDF exportieren …"),
        [this] { ExportPdfCommand(); });

    AddButton(insert, "btnInsertText", "M6 19L12 5l6 14 M8.5 14h7", VrFrameText("insertText", "Textfeld einfügen"),
        [this] { InsertObject<TvrTextObject>(); });
    AddButton(insert, "btnInsertLine", "M4 18L20 6", VrFrameText("insertLine", "Linie einfügen"), [this] { InsertObject<TvrLineObject>(); });
    AddButton(insert, "btnInsertRect", "M5 6h14v12H5z", VrFrameText("insertRect", "Rechteck einfügen"), [this] { InsertObject<TvrRectObject>(); });
    AddButton(insert, "btnInsertImage", "M4 5h16v14H4z M4 16l5 -5l4 4l3 -3l4 4 M15 9.5a1.5 1.5 0 1 0 0.01 0",
        VrFrameText("insertImage", "Bild einfügen …"), [this] { InsertImageCommand(); });
    AddButton(insert, "btnInsertBand", "M4 5h16v5H4z M4 14h16v5H4z", VrFrameText("insertBand", "Band einfügen"), nullptr, velToolBar::tbsMenu)
        ->SetDropdownMenu(FMenus["pmReport"]);
    AddButton(insert, "btnInsertObjects", "M4 5v14 M7 5v14 M10 5v10 M12 5v10 M15 5v14 M19 5v14 M9 19h2 M14 19h2",
        VrFrameText("insertObjects", "Weitere Objekte einfügen (Strichcode, QR-Code, Form, Kontrollkästchen)"), nullptr, velToolBar::tbsMenu)
        ->SetDropdownMenu(FMenus["pmObjects"]);

    velToolBar::TvelToolButton* bold = AddButton(text, "btnTextBold", "M7 5h6a3.5 3.5 0 0 1 0 7H7z M7 12h7a3.5 3.5 0 0 1 0 7H7z",
        VrFrameText("textBold", "Fett"), nullptr, velToolBar::tbsCheck);
    bold->SetAllowAllUp(true);
    text->AddSeparator()->setObjectName("sepText");
    static constexpr struct {
        const char* Name;
        const char* Glyph;
        const char* Key;
        const char* German;
    } AlignButtons[] = {{"btnAlignLeft", "M4 6h16 M4 10h10 M4 14h16 M4 18h10", "textLeft", "Linksbündig"},
        {"btnAlignCenter", "M4 6h16 M7 10h10 M4 14h16 M7 18h10", "textCenter", "Zentriert"},
        {"btnAlignRight", "M4 6h16 M10 10h10 M4 14h16 M10 18h10", "textRight", "Rechtsbündig"}};
    // The three alignment buttons share group index 1, while bold stays outside the group because
    // it is independent of the alignment.
    for (const auto& entry : AlignButtons) {
        velToolBar::TvelToolButton* button = AddButton(text, entry.Name, entry.Glyph, VrFrameText(entry.Key, entry.German), nullptr, velToolBar::tbsCheck);
        button->SetGroupIndex(1);
    }
    // OnClick is set only now because the handler needs the button itself: TextFormatClick is told
    // which of the four was clicked. They start disabled, as nothing is selected yet; a change of
    // selection or of a property calls UpdateTextButtons.
    for (const char* name : {"btnTextBold", "btnAlignLeft", "btnAlignCenter", "btnAlignRight"}) {
        velToolBar::TvelToolButton* button = FButtons[name];
        button->OnClick = [this, button] { RunGuarded([this, button] { TextFormatClick(button); }, nullptr, nullptr); };
        button->setEnabled(false);
    }

    AddButton(zoom, "btnZoomOut", "M4 10a6 6 0 1 0 12 0a6 6 0 1 0 -12 0 M14.5 14.5L20 20 M7 10h6", VrFrameText("zoomOut", "Verkleinern"),
        [this] { ZoomOutCommand(); });
    // The caption "100 %" is only the starting value. UpdateStatus finds the button by its name
    // and writes the current zoom into it.
    velToolBar::TvelToolButton* zoom100 =
        AddButton(zoom, "btnZoom100", "", VrFrameText("zoomOriginal", "Originalgröße"), [this] { Zoom100Command(); });
    zoom100->SetCaption("100 %");
    zoom100->SetShowCaption(true);
    AddButton(zoom, "btnZoomIn", "M4 10a6 6 0 1 0 12 0a6 6 0 1 0 -12 0 M14.5 14.5L20 20 M7 10h6 M10 7v6", VrFrameText("zoomIn", "Vergrößern"),
        [this] { ZoomInCommand(); });

    velToolBar::TvelToolButton* showGrid = AddButton(gridBand, "btnShowGrid",
        "M6 6h.01 M12 6h.01 M18 6h.01 M6 12h.01 M12 12h.01 M18 12h.01 M6 18h.01 M12 18h.01 M18 18h.01",
        VrFrameText("showGrid", "Raster anzeigen"), nullptr, velToolBar::tbsCheck);
    showGrid->SetGlyphStrokeWidth(3);
    showGrid->SetAllowAllUp(true);
    // The button's own state after the click is what is asked for.
    showGrid->OnClick = [this, showGrid] { RunGuarded([this, showGrid] { SetShowGrid(showGrid->Down()); }, nullptr, nullptr); };
    velToolBar::TvelToolButton* snap =
        AddButton(gridBand, "btnSnapToGrid", "M4 4v16h16 M8 8h8v8H8z", VrFrameText("snapToGrid", "Am Raster ausrichten"), nullptr, velToolBar::tbsCheck);
    snap->SetAllowAllUp(true);
    snap->OnClick = [this, snap] { RunGuarded([this, snap] { SetSnapToGrid(snap->Down()); }, nullptr, nullptr); };
    velToolBar::TvelToolButton* gridSize =
        AddButton(gridBand, "btnGridSize", "", VrFrameText("gridSize", "Rastergröße"), nullptr, velToolBar::tbsMenu);
    gridSize->SetCaption("2,5 mm");
    gridSize->SetShowCaption(true);
    gridSize->SetDropdownMenu(FMenus["pmGridSize"]);

    // The default layout is taken after the bands have been filled and placed. InitializeDesigner
    // calls ResetLayout before it loads a saved tool bar layout.
    FToolArea->TakeDefaultLayout();
    FToolArea->OnLayoutChanged = [] {};
}

// Creates the panel contents without a parent; RegisterPanels runs later in InitializeDesigner.
// Once this has run, FSurfaceFrame, FInspectorFrame and the other pointers are set, which is what
// the null checks in the refresh methods test for.
void TvrDesignerFrame::CreatePanels()
{
    FSurfaceFrame = new TvrSurfaceFrame();
    FSurfaceFrame->setObjectName("SurfaceFrame");
    FTreeFrame = new TvrTreeFrame();
    FInspectorFrame = new TvrInspectorFrame();
    FDataFrame = new TvrDataFrame();
    FMessagesFrame = new TvrMessagesFrame();
    FScriptPanel = new TvrScriptFrame();
    FScriptPanel->setObjectName("ScriptFrame");
    FScriptPanel->OnChanged = [this] { SetModified(true); };
    FPreviewFrame = new TvrPreviewFrame();
    FPreviewFrame->Controller().OnLog = [this](const std::string& AText) { Log(AText); };
    // Saving from the preview goes through ChooseFile, so a chooser set by the host serves the
    // preview as well as the designer's own commands. An empty result means that no file was
    // chosen.
    FPreviewFrame->SetSaveFileChooser([this](const std::string& AFilter, const std::string& AExtension, const std::string& AProposed) {
        TvrDesignerFileRequest request;
        request.Kind = dfkExport;
        request.Save = true;
        request.Filter = AFilter;
        request.DefaultExtension = AExtension;
        request.ProposedName = AProposed;
        return ChooseFile(request);
    });
    FSurfaceFrame->Surface().SetLocalizationCatalog(TvrDialogForm::Catalog());
}

// Connects the panels through the frame. A callback refreshes the views other than the one that
// raised it where that one is already current, and ends in SetModified if the report changed.
// Callbacks that start a command go through RunGuarded. It needs the objects from CreatePanels and
// the FButtons map.
void TvrDesignerFrame::WirePanels()
{
    TvrDataPanel& data = FDataFrame->Panel();
    // Changed data can add or remove fields, so the inspector's insert list is rebuilt before the
    // selected element is shown again.
    data.OnChanged = [this] {
        FInspectorFrame->Inspector().InsertItems = DataFieldItems();
        FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
        SetModified(true);
    };
    data.OnLog = [this](const std::string& AText) { Log(AText); };
    data.OnInsertExpression = [this](const std::string& AExpression) {
        RunGuarded([this, AExpression] { InsertExpression(AExpression); }, nullptr, nullptr);
    };
    velToolBar::TvelToolButton* sql = FDataFrame->ToolBar()->AddButton(
        "M5 6c0-1.7 3.1-3 7-3s7 1.3 7 3s-3.1 3-7 3s-7-1.3-7-3z M5 6v12c0 1.7 3.1 3 7 3s7-1.3 7-3V6 M5 12c0 1.7 3.1 3 7 3s7-1.3 7-3",
        VrFrameText("sqlHint", "SQL-Datenquelle (SQL-Assistent) …"), [this] { RunGuarded([this] { DataSqlButtonClick(); }, nullptr, nullptr); });
    sql->setObjectName("btnDataSql");
    sql->SetCaption("SQL");
    sql->SetShowCaption(true);
    FButtons["btnDataSql"] = sql;

    TvrDesignSurface& surface = Surface();
    // The surface already holds the new selection, so only the tree, the inspector and the text
    // buttons follow it. Selecting in the tree takes the opposite way through OnElementSelected
    // and also scrolls the element into view.
    surface.OnSelectionChanged = [this](TvrElement* AElement) {
        FTreeFrame->SelectElement(AElement);
        FInspectorFrame->ShowElement(FReport.get(), AElement);
        UpdateTextButtons();
    };
    surface.OnModified = [this] {
        SetModified(true);
        FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    };
    // The text is written into the object first, since FocusElement rebuilds the views from the
    // model. SetModified comes last, so that the undo step is taken with the new text in place.
    surface.OnTextEdited = [this](TvrTextObject* AObject, const std::string& AText) {
        AObject->SetText(AText);
        FocusElement(AObject);
        SetModified(true);
    };
    surface.OnCommandKey = [this](TvrKeyInput& AKey) { SurfaceCommandKey(AKey); };
    surface.OnDeleteRequest = [this] { RunGuarded([this] { DeleteSelection(); }, nullptr, nullptr); };

    FTreeFrame->Commands().OnCanCommand = [this](TvrTreeCommand ACommand, bool& AEnabled) { AEnabled = CanExecuteTreeCommand(ACommand); };
    FTreeFrame->Commands().OnCommand = [this](TvrTreeCommand ACommand, TvrBandKind AKind) {
        RunGuarded([this, ACommand, AKind] { ExecuteTreeCommand(ACommand, AKind); }, nullptr, nullptr);
    };
    FTreeFrame->OnElementSelected = [this](TvrElement* AElement) {
        Surface().SetSelected(AElement);
        FInspectorFrame->ShowElement(FReport.get(), AElement);
        FSurfaceFrame->EnsureVisible(AElement);
    };

    TvrInspector& inspector = FInspectorFrame->Inspector();
    // The surface is rebuilt and the tree refilled, because a property can change how an element
    // looks or is called. ShowElement is not called here: the edit came from the inspector itself.
    inspector.OnPropertyChanged = [this](TvrElement*, const std::string&) {
        Surface().Rebuild();
        FTreeFrame->Fill(FReport.get(), Surface().Selected());
        SetModified(true);
        UpdateTextButtons();
    };
    inspector.OnEventButton = [this](TvrElement* AElement, const std::string& AKey) {
        RunGuarded([this, AElement, AKey] { EditEventHandler(AElement, AKey, false); }, nullptr, nullptr);
    };
    inspector.OnEventNew = [this](TvrElement* AElement, const std::string& AKey) {
        RunGuarded([this, AElement, AKey] { EditEventHandler(AElement, AKey, true); }, nullptr, nullptr);
    };
    inspector.OnDialogEdit = [this](TvrElement* AElement, const std::string& AKey) {
        RunGuarded([this, AElement, AKey] { InspectorDialogEdit(AElement, AKey); }, nullptr, nullptr);
    };
    inspector.OnExpressionEdit = [this](TvrElement* AElement, const std::string& AKey) {
        RunGuarded([this, AElement, AKey] { InspectorExpressionEdit(AElement, AKey); }, nullptr, nullptr);
    };
    inspector.OnError = [this](const std::string& AMessage) {
        Log(VrFrameFormat("msgInvalidValue", "Ungültiger Wert: %s", {AMessage}));
        FStatusLabel->setText(QString::fromStdString(AMessage));
    };
    inspector.OnGetEventRoutines = [this] {
        return FReport ? TvrReportScript::EventRoutines(*FReport) : std::vector<std::string>{};
    };

    FPreviewFrame->Controller().OnAskParameters = [](TvrReport& AReport, std::function<void(bool)> ADone) {
        TvrParameterPromptForm::Execute(&AReport, std::move(ADone));
    };

    // The preview is rendered again when its panel becomes active, not on every edit. AttachReport
    // does the same itself if the preview is active while the report changes.
    FDockManager->OnPanelActivated = [this](velDockManager::TvelDockManager*, velDockManager::TvelDockPanel* APanel) {
        if (APanel != nullptr && APanel->Id() == "preview" && FPreviewFrame != nullptr)
            FPreviewFrame->Controller().Refresh();
    };
}

// Second stage of construction, which takes effect once. The order is binding: panels first, since
// Log drops text while there is no messages panel; then fonts, so that the inspector's list
// contains them; then the callbacks, the default layout, the saved layout and options, and the
// report at the end, when every view can receive it.
void TvrDesignerFrame::InitializeDesigner()
{
    if (FInitialized)
        return;
    // Set before the work starts, so that a call arriving while the panels are being built returns
    // at once and does not create a second set.
    FInitialized = true;
    if (FLayoutProfile.empty())
        FLayoutProfile = "designer";

    CreatePanels();
    const int registered = VrRegisterAppFonts();
    if (registered > 0)
        Log(VrFrameFormat("msgFonts", "%d Schriftdateien aus \"Fonts\" registriert.", {static_cast<int>(VrRegisteredFontFamilies().size())}));
    FInspectorFrame->Inspector().FontFamilies = VrAvailableFontFamilies();
    WirePanels();
    FHistoryReady = true;

    FDockManager->BeginUpdate();
    // EndUpdate has to match BeginUpdate on both paths. If RegisterPanels or ApplyDefaultLayout
    // throws, the update is closed before the exception goes on to the caller.
    try {
        RegisterPanels();
        ApplyDefaultLayout();
    } catch (...) {
        FDockManager->EndUpdate();
        throw;
    }
    FDockManager->EndUpdate();
    FToolArea->ResetLayout();

    // A saved profile is optional, and an unreadable one must not stop the designer from starting.
    // The default layout is already in place, so a missing profile needs no handling at all.
    try {
        if (FDockManager->ProfileExists(FLayoutProfile))
            FDockManager->LoadProfile(FLayoutProfile);
    } catch (const std::exception& AError) {
        Log(VrFrameFormat("msgLayoutUnreadable", "Gespeichertes Layout nicht lesbar, Standardlayout aktiv: %s", {AError.what()}));
        FStatusLabel->setText(QString::fromStdString(AError.what()));
        // The failed load may have left a part of the saved arrangement.
        ApplyDefaultLayout();
    }
    LoadToolbarLayout();
    LoadOptions();
    if (!FReport) {
        NewReport();
    } else {
        // A report the host attached before the start reaches the panels now.
        std::unique_ptr<TvrReport> early = std::move(FReport);
        AttachReport(std::move(early));
    }
    // The keyboard starts on the design surface, so the design panel stays the active one
    // when the window shows.
    FSurfaceFrame->SurfaceWidget()->setFocus();
}

// Takes ownership of AReport, which may be null, and leads it to the panels that exist. Before
// InitializeDesigner it only stores the report, registers fonts and host sources and updates the
// status; the views are served by the second call from there.
void TvrDesignerFrame::AttachReport(std::unique_ptr<TvrReport> AReport)
{
    // The old report stays alive until every view shows the new one.
    std::unique_ptr<TvrReport> old = std::move(FReport);
    if (old) {
        // A late change in the old report must not mark the new one as modified, and dialogs still
        // open on the old report would be left with a dangling pointer once it is freed.
        old->OnChange = nullptr;
        TvrDialogForm::CancelFor(old.get());
        TvrFormulaForm::CancelFor(old.get());
    }
    FReport = std::move(AReport);
    ++FElementGeneration;
    if (FReport) {
        if (VrRegisterReportFonts(FReport.get()) > 0 && FInspectorFrame != nullptr)
            FInspectorFrame->Inspector().FontFamilies = VrAvailableFontFamilies();
        // The host's sources and connections belong to the frame, so each new report gets them
        // again. This happens before OnChange is set, so registering them does not count as an
        // edit.
        for (const auto& source : FHostSources)
            FReport->RegisterDataSource(source);
        for (const auto& connection : FHostConnections)
            FReport->RegisterConnection(connection);
        // A change reported by the model only raises the flag. The undo step and the title star
        // come from SetModified, which the commands and callbacks call when an edit is complete.
        FReport->OnChange = [this](TvrReport&) { FModified = true; };
    }
    if (FSurfaceFrame != nullptr)
        Surface().SetReport(FReport.get());
    if (FPreviewFrame != nullptr)
        FPreviewFrame->SetReport(FReport.get());
    if (FScriptPanel != nullptr)
        FScriptPanel->SetReport(FReport.get());
    // Cleared only after the views have received the report, because OnChange is already connected
    // and anything they touch in it would raise the flag again.
    FModified = false;
    if (FInspectorFrame != nullptr) {
        RefreshDataLists();
        RefreshViews();
        Surface().SetSelected(nullptr);
    } else {
        UpdateStatus();
    }
    old.reset();
    if (IsPreviewActive())
        FPreviewFrame->Controller().Refresh();
    // Bringing back an undo step also attaches a report. Resetting the history then would discard
    // the very steps being moved through, so FRestoring suppresses it.
    if (!FRestoring)
        ResetUndo();
}

// Rebuilds the surface first, as the tree and the inspector are then filled with the selection it
// reports. Before the panels exist it does nothing, not even a status update.
void TvrDesignerFrame::RefreshViews()
{
    if (FSurfaceFrame == nullptr)
        return;
    Surface().Rebuild();
    FTreeFrame->Fill(FReport.get(), Surface().Selected());
    FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    UpdateStatus();
}

// Selects AElement in every view after a refresh. The refresh comes first because the element may
// just have been added to the model, and the tree can only select what it has been filled with.
void TvrDesignerFrame::FocusElement(TvrElement* AElement)
{
    RefreshViews();
    if (FSurfaceFrame == nullptr)
        return;
    Surface().SetSelected(AElement);
    FTreeFrame->SelectElement(AElement);
    FInspectorFrame->ShowElement(FReport.get(), AElement);
    FSurfaceFrame->EnsureVisible(AElement);
}

void TvrDesignerFrame::ModelChanged()
{
    RefreshViews();
    SetModified(true);
}

// Every call with true pushes an undo step, even if the report was modified already, so one edit
// should lead to one call. False clears the mark without touching the history, as is needed after
// the state has been stored.
void TvrDesignerFrame::SetModified(bool AValue)
{
    FModified = AValue;
    if (AValue)
        PushUndo();
    UpdateStatus();
}

// Composes the status from file name, report title and zoom: an unsaved, changed report at zoom
// 1.25 starts with "Unbenannt *" and ends with "Zoom 125 %". It can run before the panels exist
// and then takes a zoom of 1. It also raises OnStateChanged, so a host handler must not lead back
// here.
void TvrDesignerFrame::UpdateStatus()
{
    std::string name = FFileName.empty() ? VrFrameText("untitled", "Unbenannt") : std::filesystem::path(FFileName).filename().string();
    if (FModified)
        name += " *";
    const float zoom = FSurfaceFrame != nullptr ? Surface().Zoom() : 1.0f;
    const int percent = static_cast<int>(std::lround(zoom * 100.0));
    const std::string title = FReport ? FReport->Title() : std::string();
    FStatusLabel->setText(
        QString::fromStdString(Velmora::Core::FormatTemplate("%s  \u00B7  %s  \u00B7  Zoom %d %%", {name, title, percent})));
    if (velToolBar::TvelToolButton* button = Button("btnZoom100"))
        button->SetCaption(std::to_string(percent) + " %");
    if (OnStateChanged)
        OnStateChanged(this);
}

void TvrDesignerFrame::Log(const std::string& AText)
{
    if (FMessagesFrame != nullptr)
        FMessagesFrame->Add(AText);
}

// Replaces a source of the same name, ignoring case, and keeps it for later reports as well as the
// current one. A null source is ignored.
void TvrDesignerFrame::RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource)
{
    if (!ASource)
        return;
    const std::string name = ASource->GetName();
    // Runs from the back, so erasing an entry does not shift those still to be checked. The test
    // i-- > 0 decreases the index after comparing, which lets an unsigned counter stop at 0
    // without wrapping; an empty list ends at once.
    for (size_t i = FHostSources.size(); i-- > 0;)
        if (FrameNamesEqualNoCase(FHostSources[i]->GetName(), name))
            FHostSources.erase(FHostSources.begin() + static_cast<std::ptrdiff_t>(i));
    FHostSources.push_back(ASource);
    if (FReport) {
        FReport->RegisterDataSource(ASource);
        RefreshDataLists();
        if (FInspectorFrame != nullptr)
            FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    }
}

// Works like RegisterDataSource, with the connections in a list of their own. RefreshDataLists
// then enables the SQL button as soon as the report knows at least one connection.
void TvrDesignerFrame::RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection)
{
    if (!AConnection)
        return;
    const std::string name = AConnection->GetName();
    for (size_t i = FHostConnections.size(); i-- > 0;)
        if (FrameNamesEqualNoCase(FHostConnections[i]->GetName(), name))
            FHostConnections.erase(FHostConnections.begin() + static_cast<std::ptrdiff_t>(i));
    FHostConnections.push_back(AConnection);
    if (FReport) {
        FReport->RegisterConnection(AConnection);
        RefreshDataLists();
    }
}

// Removes the source from the host list too; otherwise AttachReport would register it again with
// the next report. An unknown name leaves the list as it is.
void TvrDesignerFrame::UnregisterDataSource(const std::string& AName)
{
    for (size_t i = FHostSources.size(); i-- > 0;)
        if (FrameNamesEqualNoCase(FHostSources[i]->GetName(), AName))
            FHostSources.erase(FHostSources.begin() + static_cast<std::ptrdiff_t>(i));
    if (FReport) {
        FReport->UnregisterDataSource(AName);
        RefreshDataLists();
    }
}

// Refills the data panel and the inspector's insert list from the report. Testing FDataFrame is
// enough for both panels, because CreatePanels makes the inspector before it.
void TvrDesignerFrame::RefreshDataLists()
{
    if (FDataFrame == nullptr)
        return;
    FDataFrame->Fill(FReport.get());
    FInspectorFrame->Inspector().InsertItems = DataFieldItems();
    // The SQL wizard has nothing to work with until the host registers a connection.
    if (auto sql = FButtons.find("btnDataSql"); sql != FButtons.end())
        sql->second->setEnabled(FReport && !FReport->ConnectionNames().empty());
}

// Builds one insertable expression per field, such as "[Kunden.Name]" where quoting leaves the
// names as they are. A source that cannot be resolved is skipped and its error text dropped, so
// one broken source does not empty the list for the others.
std::vector<std::string> TvrDesignerFrame::DataFieldItems() const
{
    std::vector<std::string> items;
    if (!FReport)
        return items;
    for (const std::string& sourceName : FReport->DataSourceNames()) {
        std::string error;
        const std::shared_ptr<IvrDataSource> source = FReport->TryFindDataSource(sourceName, error);
        if (!source)
            continue;
        const std::string quotedSource = VrQuoteDataName(sourceName);
        for (int i = 0; i < source->FieldCount(); ++i)
            items.push_back("[" + quotedSource + "." + VrQuoteDataName(source->GetField(i).Name) + "]");
    }
    return items;
}

// Throws while there is no surface, so a command started too early ends in a readable message
// through RunGuarded. Methods that may run before InitializeDesigner test FSurfaceFrame first.
TvrDesignSurface& TvrDesignerFrame::Surface()
{
    if (FSurfaceFrame == nullptr)
        throw Velmora::Core::Exception("Der Designer ist nicht gestartet.");
    return FSurfaceFrame->Surface();
}

QMenu* TvrDesignerFrame::Menu(const std::string& AName) const
{
    const auto it = FMenus.find(AName);
    return it == FMenus.end() ? nullptr : it->second;
}

QAction* TvrDesignerFrame::Action(const std::string& AName) const
{
    const auto it = FActions.find(AName);
    return it == FActions.end() ? nullptr : it->second;
}

velToolBar::TvelToolButton* TvrDesignerFrame::Button(const std::string& AName) const
{
    const auto it = FButtons.find(AName);
    return it == FButtons.end() ? nullptr : it->second;
}

// Opens a menu below its menu bar button, or at the top left corner of the frame if it has none
// there. An unknown name does nothing.
void TvrDesignerFrame::OpenMenu(const std::string& AName)
{
    QMenu* menu = Menu(AName);
    if (menu == nullptr)
        return;
    QWidget* anchor = this;
    // Several buttons can share a menu: pmReport also hangs on btnInsertBand. The parent test
    // picks the one in the menu bar.
    for (const auto& [name, button] : FButtons)
        if (button->DropdownMenu() == menu && button->parentWidget() == FMenuBar)
            anchor = button;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor == this ? 0 : anchor->height())));
    // popup returns at once, after aboutToShow has been raised, so the handlers connected to it
    // have already run. The first usable item is made active so that the arrow keys and Enter work
    // straight away.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
            menu->setActiveAction(action);
            break;
        }
}

// Returns the chosen path as UTF-8, or an empty string if the user cancels. A chooser set by the
// host replaces the dialogs entirely.
std::string TvrDesignerFrame::ChooseFile(const TvrDesignerFileRequest& ARequest)
{
    if (FChooser)
        return FChooser(ARequest);
    const QString title = QString::fromStdString(ARequest.Title);
    const QString filter = QString::fromStdString(VrDesignerQtFilter(ARequest.Filter));
    QString chosen;
    if (ARequest.Save) {
        // Saving uses a dialog object and not the static getSaveFileName, because only the object
        // can take a default suffix for names typed without one.
        QFileDialog dialog(this, title, QString::fromStdString(ARequest.ProposedName), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromStdString(ARequest.DefaultExtension));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front();
    } else {
        chosen = QFileDialog::getOpenFileName(this, title, QString(), filter);
    }
    return chosen.toStdString();
}

// Keeps exceptions out of Qt's event handling, which does not support them passing through a slot.
// Without a key the text appears in an error box; with a key it only goes to the messages panel,
// formatted with AGerman as the default text.
void TvrDesignerFrame::RunGuarded(const std::function<void()>& AWork, const char* AKey, const char* AGerman)
{
    try {
        AWork();
    } catch (const std::exception& AError) {
        if (AKey == nullptr)
            ShowError(AError.what());
        else
            Log(VrFrameFormat(AKey, AGerman, {std::string(AError.what())}));
    }
}

// Shows the box with open(), which returns at once, so no nested event loop runs inside a failed
// command. The box deletes itself on closing; FErrorBox refers to the latest one.
void TvrDesignerFrame::ShowError(const std::string& AText)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromStdString(VrFrameText("errorTitle", "Berichtsdesigner")),
        QString::fromStdString(AText), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FErrorBox = box;
    box->open();
}

QMessageBox* TvrDesignerFrame::DiscardQuestion() const
{
    return qobject_cast<QMessageBox*>(FDiscardQuestion.data());
}

QMessageBox* TvrDesignerFrame::ErrorBox() const
{
    return qobject_cast<QMessageBox*>(FErrorBox.data());
}

void TvrDesignerFrame::LogNotes(const std::vector<std::string>& ANotes)
{
    for (const std::string& note : ANotes)
        Log(VrFrameFormat("msgNote", "Hinweis: %s", {note}));
}

// Gives the folder of the report file, or an empty string while the report has no file name.
std::string TvrDesignerFrame::BaseFolder() const
{
    return FFileName.empty() ? std::string() : std::filesystem::path(FFileName).parent_path().string();
}

// Maps a command key from the surface to a letter and then to a command. The key code is tried
// first and the character second, with small letters raised: 'z' - 'a' + 'A' gives 'Z'. This finds
// the letter even if only one of the two fields is filled.
void TvrDesignerFrame::SurfaceCommandKey(TvrKeyInput& AKey)
{
    char letter = 0;
    if (AKey.Key >= 'A' && AKey.Key <= 'Z')
        letter = static_cast<char>(AKey.Key);
    else if (AKey.Ch >= U'a' && AKey.Ch <= U'z')
        letter = static_cast<char>(AKey.Ch - U'a' + 'A');
    else if (AKey.Ch >= U'A' && AKey.Ch <= U'Z')
        letter = static_cast<char>(AKey.Ch);
    std::function<void()> command;
    switch (letter) {
    case 'A':
        command = [this] { SelectAll(); };
        break;
    case 'C':
        command = [this] { CopySelection(); };
        break;
    case 'D':
        command = [this] { ExecuteTreeCommand(tcDuplicate); };
        break;
    case 'V':
        command = [this] { PasteObjects(); };
        break;
    case 'X':
        command = [this] { CutSelection(); };
        break;
    case 'Y':
        command = [this] { Redo(); };
        break;
    case 'Z':
        // Shift+Z is a second way to redo, next to Y.
        if ((AKey.Mods & vssShift) != 0)
            command = [this] { Redo(); };
        else
            command = [this] { Undo(); };
        break;
    default:
        // An unknown letter leaves AKey untouched, so the surface can still treat the key as its
        // own.
        return;
    }
    // The key is marked as used before the command runs, so it is not handled a second time even
    // if the command fails and RunGuarded shows an error.
    AKey.Clear();
    RunGuarded(command, nullptr, nullptr);
}

} // namespace velReport
