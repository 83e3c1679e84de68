#pragma once

// The docking manager: owns the layout model, the theme and the registered panels, offers the
// operations that callers and the user change the arrangement with, and keeps the controls
// (tab groups, splitters, floating and inner windows) in step with the model. Controls it no
// longer needs are hidden at once and freed from the event loop, never inside the event that
// removed them.

#include "velDockManager/Arranger.h"
#include "velDockManager/ManagerBase.h"
#include "velDockManager/Theme.h"

#include <QtCore/QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velDockManager {

class TvelDockAutoHideStrip;
class TvelDockFloatingWindow;
class TvelDockFlyout;
class TvelDockGhostWindow;
class TvelDockIndicatorOverlay;
class TvelDockInnerWindow;
class TvelDockPanel;
class TvelDockSiteHost;
class TvelDockSplitter;
class TvelDockTabGroup;

// A store of named profiles in place of the profile folder: the manager sends every
// profile operation to it when one is set.
class IvelDockLayoutStore {
public:
    virtual ~IvelDockLayoutStore() = default;
    // The stored layout string of a profile, and whether there is one.
    virtual bool TryLoad(const std::string& AName, std::string& AText) = 0;
    virtual void Save(const std::string& AName, const std::string& AText) = 0;
    virtual void Delete(const std::string& AName) = 0;
    virtual std::vector<std::string> Names() = 0;
};

// One site of the model bound to its controls.
class TvelDockSiteView {
public:
    explicit TvelDockSiteView(std::string ASiteId) : SiteId(std::move(ASiteId)) {}
    std::string SiteId;
    QPointer<TvelDockSiteHost> Host;
    QPointer<TvelDockFloatingWindow> Window;
    QPointer<TvelDockInnerWindow> Inner;
    // Created hidden on the first drag over the site.
    QPointer<TvelDockIndicatorOverlay> Overlay;
    std::map<std::string, QPointer<TvelDockTabGroup>> Groups;
    std::vector<QPointer<TvelDockSplitter>> Splitters;
    TvelDockArrangement Arrangement;
};

class TvelDockManager : public TvelDockManagerBase {
public:
    explicit TvelDockManager(QWidget* AParent = nullptr);
    ~TvelDockManager() override;

    TvelDockTheme& Theme() { return FTheme; }
    void SetTheme(const TvelDockTheme& ATheme) { FTheme.Assign(ATheme); }
    TvelDockLayout& Layout() { return FLayout; }
    bool InnerFloating() const { return FInnerFloating; }
    void SetInnerFloating(bool AValue) { FInnerFloating = AValue; }

    std::function<void(TvelDockManager*, TvelDockPanel*)> OnPanelActivated;
    std::function<void(TvelDockManager*, TvelDockPanel*, bool& ACanClose)> OnPanelClose;
    std::function<void(TvelDockManager*, TvelDockPanel*)> OnPanelClosed;
    std::function<void(TvelDockManager*)> OnLayoutChanged;

    // Registration; the id must be new ignoring case. AddFrame docks as a tab of the main
    // site's first group.
    TvelDockPanel* AddPanel(const std::string& AId, QWidget* AContent, const std::string& ACaption,
        TvelDockPosition APosition, const std::string& ATargetId);
    TvelDockPanel* AddFrame(const std::string& AId, QWidget* AFrame, const std::string& ACaption);
    TvelDockPanel* AddForm(const std::string& AId, QWidget* AForm, const std::string& ACaption,
        TvelDockPosition APosition, const std::string& ATargetId);
    int PanelCount() const { return static_cast<int>(FPanels.size()); }
    TvelDockPanel* Panels(int AIndex) const;
    void RemovePanel(const std::string& AId);
    void Clear();

    void Dock(const std::string& AId, TvelDockPosition APosition, const std::string& ATargetId, double AFraction);
    bool SetDockedPanelWidth(const std::string& AId, float AWidth);
    void FloatPanel(const std::string& AId);
    void FloatPanel(const std::string& AId, const QRectF& AScreenRect);
    void FloatPanelInside(const std::string& AId);
    void FloatPanelInside(const std::string& AId, const QRectF& ALocalRect);
    void DockBackSite(const std::string& ASiteId);
    bool ClosePanel(const std::string& AId);
    void ShowPanel(const std::string& AId);
    void ActivatePanel(const std::string& AId);

    TvelDockPanel* ActivePanel();
    bool IsPanelVisible(const std::string& AId);
    bool IsPanelFloating(const std::string& AId);
    bool IsPanelInner(const std::string& AId);
    TvelDockTabGroup* FindGroupControl(const std::string& APanelId);
    int GroupCount() const;
    int SplitterCount() const;
    int FloatingWindowCount() const;
    TvelDockFloatingWindow* FloatingWindow(int AIndex) const;
    int InnerWindowCount() const;
    TvelDockInnerWindow* InnerWindow(int AIndex) const;
    TvelDockSiteHost* MainSiteHost();
    // Controls waiting for the event loop to free them.
    int BuriedCount() const { return static_cast<int>(FGraveyard.size()); }

    void BeginUpdate();
    void EndUpdate();
    void Synchronize();

    // Saved arrangements (Persistence.cpp). The layout string is the model's JSON with the
    // host window's placement in "mainWindow"; loading checks everything on a scratch model
    // first and changes nothing when a check fails.
    std::string SaveLayoutToString();
    void LoadLayoutFromString(std::string_view AText);
    // Files are replaced whole through a temporary file in the same folder, so that a crash
    // while writing leaves the previous file intact.
    void SaveLayout(const std::string& AFileName);
    void LoadLayout(const std::string& AFileName);
    bool RestoreMainWindow() const { return FRestoreMainWindow; }
    void SetRestoreMainWindow(bool AValue) { FRestoreMainWindow = AValue; }
    const std::string& ProfileDirectory() const { return FProfileDirectory; }
    void SetProfileDirectory(std::string AValue) { FProfileDirectory = std::move(AValue); }
    // ProfileDirectory, else "Layouts" in the program's folder in the user's data folder.
    std::string ProfileDirectoryPath() const;
    // With a store, the profile operations below go to it instead of the profile folder.
    const std::shared_ptr<IvelDockLayoutStore>& LayoutStore() const { return FLayoutStore; }
    void SetLayoutStore(std::shared_ptr<IvelDockLayoutStore> AStore) { FLayoutStore = std::move(AStore); }
    void SaveProfile(const std::string& AName);
    void LoadProfile(const std::string& AName);
    bool ProfileExists(const std::string& AName) const;
    void DeleteProfile(const std::string& AName);
    std::vector<std::string> ProfileNames() const;
    // The profile saved 900 ms after the last of a series of layout changes.
    const std::string& AutoSaveName() const { return FAutoSaveName; }
    void SetAutoSaveName(const std::string& AName);
    bool LoadAutoLayout();
    void SaveAutoLayout();
    bool AutoSavePending() const;
    // A group's minimum: the tab row's needs and its panels' minimums, plus the header.
    QSizeF GroupMinSize(TvelDockTabNode* ANode);

    // The interface of the docking controls.
    TvelDockTheme& GetTheme() override { return FTheme; }
    TvelDockPanel* FindPanel(const std::string& AId) override;
    bool IsActiveGroup(const std::string& AGroupId) override;
    bool IsDragging() override { return FDragging; }
    void HandleGroupActivate(const std::string& AGroupId) override { SetActiveGroup(AGroupId); }
    void HandleTabActivate(const std::string& APanelId) override { ActivatePanel(APanelId); }
    void HandleTabClose(const std::string& APanelId) override { ClosePanel(APanelId); }
    void HandleTabDoubleClick(const std::string& APanelId) override;
    void HandleTabReorder(const std::string& APanelId, int ANewIndex) override;
    // Dragging a panel (DragDrop.cpp): the target under the pointer gets indicators and a
    // preview, or a ghost window where the panel would float; a release is carried out from
    // the event loop, after the tab group that reported it has finished its mouse handling.
    void HandleDragBegin(const std::string& APanelId, QPointF AScreenPos) override;
    void HandleDragMove(QPointF AScreenPos) override;
    void HandleDragEnd(QPointF AScreenPos, bool ACancel) override;
    // What a release at the point would do with the dragged panel; invalid outside a drag.
    TvelDockDropTarget DropTargetAt(QPointF AScreenPos);
    TvelDockIndicatorOverlay* OverlayOfSite(const std::string& ASiteId);
    TvelDockGhostWindow* Ghost() const;
    std::vector<float> HandleSplitterBegin(TvelDockSplitNode* ASplit) override;
    void HandleSplitterMove(
        TvelDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths, float ADelta) override;
    void HandleSplitterEnd(TvelDockSplitNode* ASplit) override;
    void HandleSplitterReset(TvelDockSplitNode* ASplit, int AIndex) override;
    void HandleSiteResized(const std::string& ASiteId) override;
    // Auto-hiding (AutoHideManager.cpp): a group of the main site moves onto a strip at the
    // nearest edge; hovering a strip tab for 350 ms or clicking it slides the panel out in
    // the flyout, which closes 700 ms after pointer and focus have left it.
    void HandlePinClick(const std::string& AGroupId, const std::string& APanelId) override;
    void HandleAutoHideHover(const std::string& APanelId) override;
    void HandleAutoHideClick(const std::string& APanelId) override;
    void HandleFlyoutResize(float ASize) override;
    void AutoHidePanel(const std::string& AId);
    void PinPanel(const std::string& AId);
    bool IsPanelAutoHidden(const std::string& AId);
    // At once, without sliding.
    void ShowAutoHidePanel(const std::string& AId);
    void HideAutoHidePanel() { CloseFlyout(); }
    const std::string& FlyoutPanelId() const { return FFlyoutPanel; }
    TvelDockAutoHideStrip* AutoHideStrip(TvelDockPosition ASide) const;
    TvelDockFlyout* FlyoutControl() const;
    TvelDockTabGroup* FlyoutGroup() const;
    float FlyoutSize() const { return FFlyoutSize; }
    float FlyoutShown() const { return FFlyoutShown; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TvelDockPanel* RequirePanel(const std::string& AId);
    std::string ProfileFileName(const std::string& AName) const;
    void ValidateLayout(TvelDockLayout& AScratch);
    void CaptureFloatingBounds();
    void RestoreHostPlacement(const nlohmann::json& ADoc);
    void ScheduleAutoSave();
    QRectF DragFloatRect(QPointF AScreenPos) const;
    bool CanAutoHideGroup(const TvelDockTabNode& ANode);
    void NearestSide(const QRectF& ARect, TvelDockPosition& ASide, float& ASize);
    void ShowFlyout(const std::string& APanelId, bool ASlide);
    void CloseFlyout();
    void LayoutFlyout();
    void LayoutAutoHideStrips();
    void SyncAutoHideStrips();
    void AutoHideTick();
    void EnableAutoHideTimer();
    bool FocusInFlyout();
    TvelDockSiteView* ViewAt(QPointF AScreenPos);
    TvelDockTabGroup* GroupAt(TvelDockSiteView& AView, QPointF ALocal);
    TvelDockIndicatorOverlay* OverlayOf(TvelDockSiteView& AView);
    void ShowDragFeedback(const TvelDockDropTarget& ATarget);
    void EndDragFeedback();
    void CommitDrop();
    TvelDockPanel* Register(std::unique_ptr<TvelDockPanel> APanel);
    void NotifyLayoutChanged();
    void NotifyActivation();
    void SetActiveGroup(const std::string& AGroupId);
    void EnsureMainView();
    TvelDockSiteView* ViewOfSite(const std::string& ASiteId);
    TvelDockTabGroup* GroupControlById(const std::string& AGroupId);
    void SyncGroups(TvelDockSiteView& AView, TvelDockSite* ASite, std::vector<std::string>& ALive);
    void DropStaleGroups(TvelDockSiteView& AView, const std::vector<std::string>& ALive);
    void CreateFloatingView(TvelDockSite& ASite);
    void CreateInnerView(TvelDockSite& ASite);
    void DisposeView(TvelDockSiteView& AView);
    void ArrangeView(TvelDockSiteView* AView);
    QRectF MainArrangeRect();
    void Bury(QWidget* AWidget);
    void ReleaseGraveyard();
    void ApplyThemeChange();
    void PanelChanged(TvelDockPanel* APanel);
    void UpdateWindowCaptions();
    void UpdateInnerActive();
    void RepaintGroups();
    void RememberPlace(TvelDockPanel* APanel);
    void DockBack(TvelDockPanel* APanel);
    void CloseSiteRequest(const std::string& ASiteId);
    void FocusChanged(QWidget* ANow);
    void ActivateView(TvelDockSiteView* AView);
    std::vector<TvelDockSiteView*> AllViews();

    TvelDockTheme FTheme;
    TvelDockLayout FLayout;
    std::vector<std::unique_ptr<TvelDockPanel>> FPanels;
    TvelDockArranger FArranger;
    std::unique_ptr<TvelDockSiteView> FMainView;
    std::vector<std::unique_ptr<TvelDockSiteView>> FFloatViews;
    std::vector<QPointer<QWidget>> FGraveyard;
    bool FGraveyardQueued = false;
    bool FSyncPending = false;
    bool FInSync = false;
    bool FDestroying = false;
    int FUpdateCount = 0;
    TvelDockSiteView* FSplitView = nullptr;
    bool FInnerFloating = false;
    std::string FLastActivePanel;
    bool FRestoreMainWindow = false;
    std::string FProfileDirectory;
    std::shared_ptr<IvelDockLayoutStore> FLayoutStore;
    // Set while a profile is loaded from the store: that load schedules no automatic save.
    bool FLoadingLayout = false;
    std::string FAutoSaveName;
    std::unique_ptr<TvelDockTimer> FAutoSaveTimer;
    bool FDragging = false;
    std::string FDragPanelId;
    QSizeF FDragFloatSize;
    TvelDockDropTarget FDragTarget;
    TvelDockDropTarget FPendingDrop;
    std::string FPendingDropPanel;
    bool FDropQueued = false;
    QPointer<TvelDockGhostWindow> FGhost;
    std::array<QPointer<TvelDockAutoHideStrip>, 4> FStrips;
    QPointer<TvelDockFlyout> FFlyout;
    QPointer<TvelDockTabGroup> FFlyoutGroup;
    TvelDockTabNode FFlyoutNode{"autohide"};
    std::string FFlyoutPanel;
    TvelDockPosition FFlyoutSide = dkLeft;
    float FFlyoutSize = 240;
    float FFlyoutShown = 0;
    std::unique_ptr<TvelDockTimer> FAutoHideTimer;
    std::string FHoverPanel;
    uint32_t FHoverSince = 0;
    bool FLeaving = false;
    uint32_t FLeaveSince = 0;
};

}
