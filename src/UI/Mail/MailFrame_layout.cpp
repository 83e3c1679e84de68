// The mail frame's arrangement: where the reading pane is (right, bottom, off), the folder
// pane, the extents the user gave the panes (kept across arrangements and restarts), the
// message list's view settings and the read rules.

#include "UI/Mail/MailFrame.h"

#include "UI/Mail/MailLayoutRules.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "velDockManager/Manager.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

constexpr const char* KLayoutFolders = "mail-folders";
constexpr const char* KLayoutPreview = "mail-preview";
constexpr const char* KLayoutList = "mail-list";

}

void TVelmoraFrame::CaptureLayoutState()
{
    if (FFolderPaneMode == mfpmNormal && FFolderPane->isVisible() && FFolderPane->width() > 0) {
        QWidget* group = FDockManager != nullptr ? FDockManager->FindGroupControl(KLayoutFolders) : nullptr;
        FFolderPaneWidth = static_cast<float>(group != nullptr ? group->width() : FFolderPane->width());
    }
    if (!FReadingPane->isVisible())
        return;
    if (FReadingPanePosition == mrpRight && FMessagePane->width() > 0)
        FRightMessagePaneWidth = static_cast<float>(FMessagePane->width());
    else if (FReadingPanePosition == mrpBottom && FMessagePane->height() > 0)
        FBottomMessagePaneHeight = static_cast<float>(FMessagePane->height());
}

void TVelmoraFrame::SetReadingPanePosition(TVelmoraReadingPanePosition APosition)
{
    const TVelmoraReadingPanePosition old = FReadingPanePosition;
    if (FLayoutInitialized)
        CaptureLayoutState();
    FReadingPanePosition = APosition;
    velDockManager::TvelDockLayout& layout = FDockManager->Layout();
    const bool present = layout.ContainsPanel(KLayoutPreview) || layout.IsAutoHidden(KLayoutPreview);
    const bool unchanged = APosition == old && (APosition == mrpOff ? !present : present);
    // A saved dock layout that was just loaded wins over the first request.
    const bool skip = FRestoreDockLayoutPending || unchanged;
    FRestoreDockLayoutPending = false;
    if (!skip) {
        FConfiguringDock = true;
        const float dockWidth = static_cast<float>(FDockManager->width());
        const float dockHeight = static_cast<float>(FDockManager->height());
        if (APosition == mrpRight) {
            FDockManager->ShowPanel(KLayoutPreview);
            const float stored = FRightMessagePaneWidth > 0
                ? ReappliedRightMessagePaneWidth(FRightMessagePaneWidth, dockWidth - static_cast<float>(FFolderPane->width()))
                : 0.0f;
            DockReadingPane(mrpRight, RightReadingPaneFraction(stored, dockWidth, static_cast<float>(FFolderPane->width())), stored);
        } else if (APosition == mrpBottom) {
            FDockManager->ShowPanel(KLayoutPreview);
            const float stored
                = FBottomMessagePaneHeight > 0 ? PositionedBottomMessagePaneHeight(FBottomMessagePaneHeight, dockHeight) : 0.0f;
            DockReadingPane(mrpBottom, BottomReadingPaneFraction(stored, dockHeight), stored);
        } else {
            FDockManager->ClosePanel(KLayoutPreview);
        }
        FConfiguringDock = false;
    }
    FReadingPaneView->SetPaneAtBottom(APosition == mrpBottom);
    FReadingPaneController->SetReadingPaneOff(APosition == mrpOff);
    if (APosition == mrpOff) {
        // No read marks without a visible pane.
        FReadingPaneController->CancelReadMark();
    } else {
        Domain::TMailMessage selected;
        if (TryGetSelectedMessageSummary(selected) && selected.Id == FReadingPaneController->DisplayedPreviewId())
            FReadingPaneController->ArmReadMark(selected);
        if (APosition != old)
            FReadingPaneController->RerenderDisplayedMessage();
    }
    FLayoutInitialized = true;
    FMessageList->update();
}

namespace {

// Moves the splitter after the group that holds APanelId by ADelta pixels, as a drag of it
// would; nothing when the group is the last of its split or the split is not shown.
void MoveSplitterAfter(velDockManager::TvelDockManager& AManager, const char* APanelId, float ADelta)
{
    if (std::fabs(ADelta) < 1.0f)
        return;
    velDockManager::TvelDockTabNode* node = AManager.Layout().FindTabNode(APanelId);
    velDockManager::TvelDockSplitNode* split = node != nullptr ? node->Parent() : nullptr;
    if (split == nullptr)
        return;
    const int index = split->IndexOf(node);
    if (index < 0 || index >= split->Count() - 1)
        return;
    const std::vector<float> lengths = AManager.HandleSplitterBegin(split);
    if (lengths.size() == static_cast<size_t>(split->Count()))
        AManager.HandleSplitterMove(split, index, lengths, ADelta);
    AManager.HandleSplitterEnd(split);
}

}

void TVelmoraFrame::DockReadingPane(TVelmoraReadingPanePosition APosition, double AFraction, float AMessagePaneExtent)
{
    const bool right = APosition == mrpRight;
    QWidget* folders = FDockManager->FindGroupControl(KLayoutFolders);
    const int folderWidth = folders != nullptr && folders->isVisible() ? folders->width() : 0;
    FDockManager->Dock(KLayoutPreview, right ? velDockManager::dkRight : velDockManager::dkBottom, KLayoutList, AFraction);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Taking the reading pane out and in again hands part of its room to the folder pane;
    // the folder pane keeps its width.
    if (folderWidth > 0)
        if (QWidget* group = FDockManager->FindGroupControl(KLayoutFolders); group != nullptr && group->isVisible())
            MoveSplitterAfter(*FDockManager, KLayoutFolders, static_cast<float>(folderWidth - group->width()));
    if (AMessagePaneExtent <= 0)
        return;
    // The fraction counts the groups' tabs, borders and splitters with the message pane; the
    // splitter between the two then puts the measured extent back exactly, so a stored
    // extent does not shrink with every switch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const float actual = static_cast<float>(right ? FMessagePane->width() : FMessagePane->height());
    MoveSplitterAfter(*FDockManager, KLayoutList, AMessagePaneExtent - actual);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TVelmoraFrame::SetFolderPaneMode(TVelmoraFolderPaneMode AMode)
{
    if (FLayoutInitialized)
        CaptureLayoutState();
    // The folder pane is always shown in its normal form.
    (void)AMode;
    FFolderPaneMode = mfpmNormal;
    if (!FDockManager->Layout().IsAutoHidden(KLayoutFolders)) {
        FConfiguringDock = true;
        FDockManager->ShowPanel(KLayoutFolders);
        FConfiguringDock = false;
    }
}

void TVelmoraFrame::RestoreLayoutState(int32_t AFolderPaneWidth, int32_t ARightMessagePaneWidth, int32_t ABottomMessagePaneHeight,
    bool AFolderTreeStateStored, const std::string& AFolderTreeExpandedKeys)
{
    FFolderPaneWidth = static_cast<float>(std::max(0, AFolderPaneWidth));
    FRightMessagePaneWidth = static_cast<float>(std::max(0, ARightMessagePaneWidth));
    FBottomMessagePaneHeight = static_cast<float>(std::max(0, ABottomMessagePaneHeight));
    FLayoutInitialized = false;
    if (AFolderTreeStateStored)
        FFolderTree->RestoreExpandedKeys(AFolderTreeExpandedKeys);
    // Proportions from the stored extents, unless a saved dock layout was loaded; without a
    // stored width the folder pane takes its default width (the default layout's fraction
    // leaves it narrower than the PIM sidebars on a small window).
    if (!FDockLayoutRestored && FDockManager->width() > 0) {
        FConfiguringDock = true;
        const float folder = FolderPaneWidthFor(FFolderPaneWidth, static_cast<float>(width()));
        FDockManager->Dock(KLayoutFolders, velDockManager::dkLeft, "",
            std::clamp(static_cast<double>(folder) / std::max(1, FDockManager->width()), 0.1, 0.5));
        // The fraction places the pane near its width; the splitter handles and the
        // group's frame take their share, so the stored width is set exactly after it.
        FDockManager->SetDockedPanelWidth(KLayoutFolders, folder);
        FConfiguringDock = false;
    }
    FLayoutInitialized = true;
}

void TVelmoraFrame::RestoreReadingPaneExtent(int32_t ARightMessagePaneWidth, int32_t ABottomMessagePaneHeight)
{
    FRightMessagePaneWidth = static_cast<float>(std::max(0, ARightMessagePaneWidth));
    FBottomMessagePaneHeight = static_cast<float>(std::max(0, ABottomMessagePaneHeight));
    ReapplyStoredReadingPaneExtent();
}

void TVelmoraFrame::ReapplyStoredReadingPaneExtent()
{
    if (!FLayoutInitialized || FReadingPanePosition == mrpOff || FRestoreDockLayoutPending)
        return;
    const float dockWidth = static_cast<float>(FDockManager->width());
    const float dockHeight = static_cast<float>(FDockManager->height());
    double fraction = 0;
    float target = 0;
    if (FReadingPanePosition == mrpRight && FRightMessagePaneWidth > 0) {
        const float body = dockWidth - static_cast<float>(FFolderPane->width());
        target = ReappliedRightMessagePaneWidth(FRightMessagePaneWidth, body);
        if (std::fabs(target - static_cast<float>(FMessagePane->width())) < 0.5f)
            return;
        fraction = RightReadingPaneFraction(target, dockWidth, static_cast<float>(FFolderPane->width()));
    } else if (FReadingPanePosition == mrpBottom && FBottomMessagePaneHeight > 0) {
        target = ReappliedBottomMessagePaneHeight(FBottomMessagePaneHeight, dockHeight);
        if (std::fabs(target - static_cast<float>(FMessagePane->height())) < 0.5f)
            return;
        fraction = BottomReadingPaneFraction(target, dockHeight);
    } else {
        return;
    }
    FConfiguringDock = true;
    DockReadingPane(FReadingPanePosition, fraction, target);
    FConfiguringDock = false;
    FReadingPaneView->UpdateReadingPaneLayout();
}

void TVelmoraFrame::RestoreFolderPaneWidth(float AWidth)
{
    FFolderPaneWidth = std::clamp(AWidth, 180.0f, std::min(520.0f, std::max(180.0f, static_cast<float>(width()) - 480)));
}

void TVelmoraFrame::SetMessagePreviewLines(int32_t ALines) { FMessageList->SetPreviewLines(std::clamp(ALines, 0, 3)); }

void TVelmoraFrame::SetMessageView(TVelmoraMessageViewMode AMode)
{
    FMessageViewMode = AMode;
    FMessageList->SetViewMode(AMode);
}

void TVelmoraFrame::SetSortField(TVelmoraSortField AField) { FMessageList->SetSortField(AField); }
void TVelmoraFrame::SetSortDescending(bool ADescending) { FMessageList->SetSortDescending(ADescending); }
void TVelmoraFrame::SetGroupMessages(bool AGrouped) { FMessageList->SetGroupMessages(AGrouped); }
void TVelmoraFrame::SetShowConversations(bool AShown) { FMessageList->SetShowConversations(AShown); }
void TVelmoraFrame::SetTightSpacing(bool ATight) { FMessageList->SetTightSpacing(ATight); }
void TVelmoraFrame::ToggleMessageColumn(TVelmoraMessageColumn AColumn) { FMessageList->ToggleColumn(AColumn); }
void TVelmoraFrame::SetMessageColumns(TVelmoraMessageColumns AColumns) { FMessageList->SetColumns(AColumns); }
void TVelmoraFrame::ExpandAllMessageGroups() { FMessageList->Model().ExpandAllGroups(); }
void TVelmoraFrame::CollapseAllMessageGroups() { FMessageList->Model().CollapseAllGroups(); }
void TVelmoraFrame::ExpandAllConversations() { FMessageList->Model().ExpandAllConversations(); }
void TVelmoraFrame::CollapseAllConversations() { FMessageList->Model().CollapseAllConversations(); }
TVelmoraSortField TVelmoraFrame::CurrentSortField() const { return FMessageList->Model().SortField(); }
bool TVelmoraFrame::SortIsDescending() const { return FMessageList->Model().SortDescending(); }
bool TVelmoraFrame::MessagesAreGrouped() const { return FMessageList->Model().GroupMessages(); }
bool TVelmoraFrame::ConversationsAreShown() const { return FMessageList->Model().ShowConversations(); }
bool TVelmoraFrame::UsesTightSpacing() const { return FMessageList->Model().TightSpacing(); }
TVelmoraMessageColumns TVelmoraFrame::MessageColumns() const { return FMessageList->Model().Columns(); }

void TVelmoraFrame::ResetMessageView()
{
    SetMessageView(mvmCompact);
    SetMessagePreviewLines(3);
    SetSortField(msfReceived);
    SetSortDescending(true);
    SetGroupMessages(true);
    SetShowConversations(false);
    SetTightSpacing(true);
    SetMessageColumns(AllMessageColumns);
    ExpandAllMessageGroups();
    // The list reports a change of its own when a setting changed; the caption, the
    // sort glyph and the saved layout follow in any case.
    MessageListViewChanged();
}

void TVelmoraFrame::ConfigureReadBehavior(bool AMarkReadInReadingPane, int32_t ADelayMs, bool AMarkReadOnSelectionChange)
{
    FMarkReadInReadingPane = AMarkReadInReadingPane;
    FMarkReadDelayMs = std::clamp(ADelayMs, 0, 30000);
    FMarkReadOnSelectionChange = AMarkReadOnSelectionChange;
    FReadingPaneController->SetReadBehaviour(FMarkReadInReadingPane, FMarkReadDelayMs);
    FReadingPaneController->CancelReadMark();
    Domain::TMailMessage selected;
    if (TryGetSelectedMessageSummary(selected) && selected.Id == FReadingPaneController->DisplayedPreviewId())
        FReadingPaneController->ArmReadMark(selected);
}

void TVelmoraFrame::FolderTreeExpansionChanged()
{
    // The main window saves the expanded keys with the layout.
    if (!FDestroying && OnLayoutChanged)
        OnLayoutChanged();
}

std::string TVelmoraFrame::FolderTreeExpandedKeys() const { return FFolderTree->ExpandedKeysText(); }

}
