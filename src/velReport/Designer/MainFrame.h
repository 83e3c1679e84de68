#pragma once

// The report designer's main frame: it owns the edited report, builds and wires the
// designer's panels inside a dock manager, and carries the designer's commands as methods
// (a test calls them directly; the menus and buttons call the same methods). Its parts,
// top to bottom: the menu bar (a tool bar in menu-bar style whose buttons open the menus),
// the tool area with its bands, the dock manager with seven panels, and a status bar.
//
// The public operations the host calls (new, load, save, export, ...) raise their errors;
// the menu and button handlers run from the event loop and never let one through: they
// log it or, for saving, show it in a message box.
//
// Main thread only.

#include "velReport/Designer/ReportTree.h"
#include "velReport/Designer/Surface.h"
#include "velReport/Designer/UndoHistory.h"
#include "velReport/Export/Formats.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Objects/Registry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QStatusBar;

namespace velDockManager {
class TvelDockManager;
struct TvelDockPalette;
}

namespace velToolBar {
class TvelControlBar;
class TvelToolBar;
class TvelToolButton;
}

namespace velReport {

class IvrDataSource;
class IvrSqlConnection;
class TvrDataFrame;
class TvrInspectorFrame;
class TvrMessagesFrame;
class TvrObject;
class TvrPreviewFrame;
class TvrReport;
class TvrScriptFrame;
class TvrSurfaceFrame;
class TvrTreeFrame;

// What a file dialog of the designer is for; the chooser returns the chosen path, or an
// empty text when the user cancelled.
enum TvrDesignerFileKind : uint8_t { dfkOpen, dfkSave, dfkFont, dfkPdf, dfkExport, dfkImage, dfkInvoice };

struct TvrDesignerFileRequest {
    TvrDesignerFileKind Kind = dfkOpen;
    bool Save = false;             // a save dialog (else an open dialog)
    std::string Title;             // empty: the dialog's own title
    std::string Filter;            // "description|pattern" pairs
    std::string DefaultExtension;  // without the dot; may be empty
    std::string ProposedName;
};

using TvrDesignerFileChooser = std::function<std::string(const TvrDesignerFileRequest& ARequest)>;

// "description|pattern|description|pattern" as Qt name filters ("description (pattern)"),
// ";;"-separated; a pattern list "*.a;*.b" becomes "*.a *.b".
std::string VrDesignerQtFilter(const std::string& AFilter);

class TvrDesignerFrame : public QWidget {
public:
    explicit TvrDesignerFrame(QWidget* AParent = nullptr);
    ~TvrDesignerFrame() override;

    // ---- Start-up and the attached report ----------------------------------------------
    void InitializeDesigner();
    bool Initialized() const { return FInitialized; }
    const std::string& LayoutProfile() const { return FLayoutProfile; }
    void SetLayoutProfile(const std::string& AName) { FLayoutProfile = AName; }
    // Called with the frame after every status-line update.
    std::function<void(TvrDesignerFrame* ASender)> OnStateChanged;
    // The file dialogs; the program's chooser is QFileDialog.
    void SetFileChooser(TvrDesignerFileChooser AChooser) { FChooser = std::move(AChooser); }

    TvrReport* Report() const { return FReport.get(); }
    // Takes ownership; the previous report is freed.
    void AttachReport(std::unique_ptr<TvrReport> AReport);
    void RefreshViews();
    void FocusElement(TvrElement* AElement);
    void ModelChanged();
    void SetModified(bool AValue);
    bool Modified() const { return FModified; }
    void UpdateStatus();
    void Log(const std::string& AText);
    const std::string& FileName() const { return FFileName; }
    const std::string& StoreName() const { return FStoreName; }

    void RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource);
    void RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection);
    void UnregisterDataSource(const std::string& AName);
    const std::vector<std::shared_ptr<IvrDataSource>>& HostSources() const { return FHostSources; }
    const std::vector<std::shared_ptr<IvrSqlConnection>>& HostConnections() const { return FHostConnections; }
    void RefreshDataLists();
    // "[Source.Field]" for every field of every data source of the report, names quoted
    // as the data panel quotes them.
    std::vector<std::string> DataFieldItems() const;
    TvrDesignSurface& Surface();

    // ---- Dock layout, tool bars and options ---------------------------------------------
    void ApplyDefaultLayout();
    // Raises when the dock profile or the tool bar file cannot be written.
    void SaveLayout();
    void LoadToolbarLayout();
    void LoadOptions();
    void SaveOptions();
    void UpdateGridControls();
    void SetShowGrid(bool AValue);
    void SetSnapToGrid(bool AValue);
    void SetGridSize(TvrLength AValue);
    void SetShowRulers(bool AValue);
    void SetZoom(float AZoom);
    bool IsPreviewActive();
    void ShowScriptPanel();
    void ApplyPalette(const velDockManager::TvelDockPalette& APalette);
    // The profile's three files.
    std::string DockProfileFile() const;
    std::string ToolbarLayoutFile() const;
    std::string OptionsFile() const;

    // The View menu's commands.
    void LayoutSaveCommand();
    void LayoutLoadCommand();
    void LayoutResetCommand();
    void ToolsLockedCommand();
    void TogglePanel(const std::string& APanelId);
    void ZoomInCommand();
    void ZoomOutCommand();
    void Zoom100Command();
    // Brings the View menu's check marks up to date (before it opens).
    void UpdateViewMenu();

    // ---- File, store and base report ----------------------------------------------------
    void NewReport();
    void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName);
    void LoadFromStore(const std::string& AName);
    void SaveToStore(const std::string& AName);
    void NewFromBase(const std::string& ABaseFileName);
    void RefreshFromBase();
    void DetachFromBase();
    std::string EmbedFontFile(const std::string& AFileName);
    // Runs the action now, or after the user agreed to discard the unsaved changes.
    void ConfirmDiscardThen(std::function<void()> AAction);
    // The open discard question, none when none is open.
    QMessageBox* DiscardQuestion() const;
    // The error box a command opened last (saving), none when none is open.
    QMessageBox* ErrorBox() const;

    void NewCommand();
    void OpenCommand();
    void SaveCommand();
    void SaveAsCommand();
    void NewFromBaseCommand();
    void RefreshBaseCommand();
    void DetachBaseCommand();
    void EmbedFontCommand();

    // ---- Preview, print and export ------------------------------------------------------
    void ShowPreview();
    void Print();
    void ExportPdf(const std::string& AFileName);
    void ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions);
    void ExportTo(TvrExportFormat AFormat, const std::string& AFileName);
    void ExportPdfCommand();
    void ExportPdfACommand();
    // Asks for an invoice XML file, then for the PDF, and writes a PDF/A-3 hybrid invoice.
    void ExportZugferdCommand();
    void ExportMenuCommand(TvrExportFormat AFormat);

    // ---- Undo, redo and clipboard -------------------------------------------------------
    std::string Snapshot() const;
    void ResetUndo();
    void PushUndo();
    bool CanUndo() const { return FHistory.CanUndo(); }
    bool CanRedo() const { return FHistory.CanRedo(); }
    void Undo();
    void Redo();
    void RestoreSnapshot(const std::string& ASnapshot);
    const TvrUndoHistory& History() const { return FHistory; }
    std::string ClipboardText() const;
    void SetClipboardText(const std::string& AText);
    void CopySelection();
    void CutSelection();
    bool CanPaste() const;
    std::vector<TvrObject*> PasteObjects();

    // ---- Structure: inserting, pages, bands, moving and deleting --------------------------
    // Places the new object on the surface's target band (right of the band's objects, or
    // at the left edge when less than 40 mm would remain), configures it and selects it;
    // none without a target band. AObject is freed then.
    TvrObject* InsertObject(std::unique_ptr<TvrObject> AObject, const std::function<void(TvrObject*)>& AConfigure = {});
    template <typename T> T* InsertObject() { return static_cast<T*>(InsertObject(std::make_unique<T>())); }
    TvrObject* InsertShape(TvrShapeKind AKind);
    // The image object stays on the band when the file cannot be loaded.
    void InsertImage(const std::string& AFileName);
    // The image dialog, then InsertImage; cancelling inserts nothing.
    void InsertImageCommand();
    // A text object holding the expression; a field expression "[Source.Field]" binds an
    // unbound data band to that source.
    TvrTextObject* InsertExpression(const std::string& AExpression);
    TvrPage* AddPage();
    TvrBand* AddBand(TvrBandKind AKind);
    // The page of the selection, or the report's first page with nothing selected.
    TvrPage* CurrentPage() const;
    bool CanExecuteTreeCommand(TvrTreeCommand ACommand) const;
    void ExecuteTreeCommand(TvrTreeCommand ACommand, TvrBandKind AKind = bkMasterData);
    // Objects inherited from a base report stay; the last page stays.
    void DeleteSelection();

    // ---- Menus: object classes, selection and alignment ------------------------------------
    // One item per registered object class (its type caption, tag = its index); the shape
    // class opens a submenu of the shape kinds (tag 1000 + kind).
    void FillObjectMenu(QMenu* AMenu);
    // By the item's tag: a registered class, or with 1000 and more a shape kind.
    void ObjectMenuClick(int ATag);
    void SelectAll();
    void AlignSelection(TvrAlignMode AMode);
    // Brings the Edit menu's enabling up to date (before it opens).
    void EditMenuDropDown();

    // ---- Text and inspector edits -------------------------------------------------------
    // The text tool bar follows the selected text object; without one it is disabled.
    void UpdateTextButtons();
    // A text button's click: bold or an alignment written into the selected text object.
    void TextFormatClick(velToolBar::TvelToolButton* AButton);
    void EditSelectedText();
    // The text editor window for the selected text object; its answer is applied only to
    // that very object while it still belongs to the attached report.
    void EditSelectedTextInWindow();
    void EditEventHandler(TvrElement* AElement, const std::string& AKey, bool ACreateNew);
    // Through the inspector when it shows the element, else directly; false when refused
    // (the message is logged).
    bool ApplyElementValue(TvrElement* AElement, const std::string& AKey, const std::string& AValue);
    void InspectorDialogEdit(TvrElement* AElement, const std::string& AKey);
    void InspectorExpressionEdit(TvrElement* AElement, const std::string& AKey);
    void EditParameters();
    void SetupLabels();
    // Empty name: a new source.
    void EditSqlSource(const std::string& AName);
    // The data panel's "SQL" button: the selected SQL source, or a new one.
    void DataSqlButtonClick();
    // Whether the element is still one of the attached report's, as it was when AGeneration
    // was taken (ElementGeneration); compares addresses only, never touches the element.
    bool ElementStillAttached(const TvrElement* AElement, uint64_t AGeneration) const;
    uint64_t ElementGeneration() const { return FElementGeneration; }

    // ---- Parts --------------------------------------------------------------------------
    velToolBar::TvelToolBar* MenuBar() const { return FMenuBar; }
    velToolBar::TvelControlBar* ToolArea() const { return FToolArea; }
    velDockManager::TvelDockManager* DockManager() const { return FDockManager; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    TvrSurfaceFrame* SurfaceFrame() const { return FSurfaceFrame; }
    TvrTreeFrame* TreeFrame() const { return FTreeFrame; }
    TvrInspectorFrame* InspectorFrame() const { return FInspectorFrame; }
    TvrDataFrame* DataFrame() const { return FDataFrame; }
    TvrMessagesFrame* MessagesFrame() const { return FMessagesFrame; }
    TvrPreviewFrame* PreviewFrame() const { return FPreviewFrame; }
    // The script panel shows the attached report's script; its edits mark the report
    // modified.
    TvrScriptFrame* ScriptPanel() const { return FScriptPanel; }
    // The menus by name ("pmFile", "pmEdit", "pmView", "pmReport", "pmGridSize",
    // "pmExport", "pmViewGrid"), the menu items and the tool buttons by their names.
    QMenu* Menu(const std::string& AName) const;
    QAction* Action(const std::string& AName) const;
    velToolBar::TvelToolButton* Button(const std::string& AName) const;
    // Opens a menu of the menu bar under its button, with its first item active.
    void OpenMenu(const std::string& AName);

    // The surface's Ctrl letters: A, C, V, X, Y, Z (Shift+Z redoes); others stay the surface's.
    void SurfaceCommandKey(TvrKeyInput& AKey);

private:
    void BuildParts();
    void BuildMenus();
    void BuildToolArea();
    void CreatePanels();
    void WirePanels();
    void RegisterPanels();
    QAction* AddAction(QMenu* AMenu, const std::string& AName, const std::string& AText, std::function<void()> AHandler,
        const char* AShortcut = nullptr, bool AFrameKey = true);
    velToolBar::TvelToolButton* AddButton(velToolBar::TvelToolBar* ABand, const std::string& AName, const char* AGlyph,
        const std::string& AHint, std::function<void()> AHandler, int AStyle = 0);
    // The report changed once more within the step just recorded: the step's state follows,
    // so that one undo takes back the whole command.
    void AmendLastStep();
    std::string ChooseFile(const TvrDesignerFileRequest& ARequest);
    std::string ChoosePdfFile();
    // Runs a command's work; an error is logged with the format of the key (one "%s"), or
    // without a key shown in an error box.
    void RunGuarded(const std::function<void()>& AWork, const char* AKey, const char* AGerman);
    void ShowError(const std::string& AText);
    void LogNotes(const std::vector<std::string>& ANotes);
    std::string BaseFolder() const;
    void GridSizeDropDown();

    std::unique_ptr<TvrReport> FReport;
    std::string FFileName;
    std::string FStoreName;
    bool FModified = false;
    bool FInitialized = false;
    std::string FLayoutProfile = "designer";
    TvrSurfaceFrame* FSurfaceFrame = nullptr;
    TvrTreeFrame* FTreeFrame = nullptr;
    TvrInspectorFrame* FInspectorFrame = nullptr;
    TvrDataFrame* FDataFrame = nullptr;
    TvrMessagesFrame* FMessagesFrame = nullptr;
    TvrScriptFrame* FScriptPanel = nullptr;
    TvrPreviewFrame* FPreviewFrame = nullptr;
    std::vector<std::shared_ptr<IvrDataSource>> FHostSources;
    std::vector<std::shared_ptr<IvrSqlConnection>> FHostConnections;
    TvrUndoHistory FHistory;
    bool FHistoryReady = false;
    bool FRestoring = false;
    std::string FClipboard;
    // Grows whenever elements may have been freed: another report attached, or removals.
    uint64_t FElementGeneration = 0;

    velToolBar::TvelToolBar* FMenuBar = nullptr;
    velToolBar::TvelControlBar* FToolArea = nullptr;
    velDockManager::TvelDockManager* FDockManager = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatusLabel = nullptr;
    std::map<std::string, QMenu*> FMenus;
    std::map<std::string, QAction*> FActions;
    std::map<std::string, velToolBar::TvelToolButton*> FButtons;
    TvrDesignerFileChooser FChooser;
    QPointer<QWidget> FDiscardQuestion;
    QPointer<QWidget> FErrorBox;
};

} // namespace velReport
