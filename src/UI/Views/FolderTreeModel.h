#pragma once

// The rows and state of the mail module's folder tree, without a window: a favourites
// section with the unified inbox, one section per account with its folder hierarchy and
// one per shared mailbox, flattened into painted rows with precomputed tops. It keeps the
// expanded state and its text form, the selection by ids, the scroll model with the
// pinned favourites pane, and the drop and drag-expand decisions of message drags.
//
// The tree never sorts: folders keep the order of each account's folder array and
// favourites the order of the favourite ids. It keeps copies of what it is given.

#include "Domain/MailEntities.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velmora::UI {

// One folder array per account, parallel to the accounts.
using TVelmoraFolderGroups = std::vector<std::vector<Domain::TMailFolder>>;

enum TVelmoraFolderTreeRowKind : int32_t {
    ftrkFavoritesHeader,
    ftrkAccountHeader,
    ftrkSharedMailboxHeader,
    ftrkUnifiedInbox,
    ftrkFolder,
};

struct TVelmoraFolderTreeRow {
    TVelmoraFolderTreeRowKind Kind = ftrkFolder;
    int32_t AccountIndex = -1;
    int32_t FolderIndex = -1;
    int32_t Level = 0;
    bool IsFavorite = false;
    bool HasChildren = false;
    bool Expanded = false;
    float Top = 0;
    float Height = 0;
};

// Sets the first folder with this id to its count plus ADelta, kept within 0 .. the
// largest 32-bit count. False for an invalid id, a zero delta or no such folder.
bool AdjustFolderUnreadCount(TVelmoraFolderGroups& AGroups, const Core::TEntityId& AFolderId, int32_t ADelta);

// The text cut to AWidth with "…" after whole characters (grapheme clusters); at least
// two of them stay even when that does not fit.
std::string EllipsizeFolderText(std::string_view AText, float AWidth, const std::function<float(std::string_view)>& AMeasure);

class TFolderTreeModel {
public:
    static constexpr const char* FavoritesKey = "FAVORITES";
    static constexpr int32_t MaxNestingCounter = 32;
    static constexpr uint64_t DragExpandDelayMs = 650;

    static std::string AccountKey(const Domain::TMailAccount& AAccount) { return "A:" + AAccount.Id; }
    static std::string FolderKey(const Domain::TMailFolder& AFolder) { return "D:" + AFolder.Id; }

    void SetMailboxData(std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AFolderGroups,
        std::vector<Core::TEntityId> AFavoriteFolderIds);
    bool UpdateFolderData(const TVelmoraFolderGroups& AFolderGroups);

    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }
    const TVelmoraFolderGroups& FolderGroups() const { return FFolderGroups; }
    const std::vector<TVelmoraFolderTreeRow>& Rows() const { return FRows; }
    int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
    bool IsRow(int32_t AIndex) const { return AIndex >= 0 && AIndex < RowCount(); }

    // Row geometry depends on the font size (8 .. 32).
    bool SetFontSize(float AValue);
    float FontSize() const { return FFontSize; }
    float RowHeight() const;
    float HeaderRowHeight() const;

    // Expanded state.
    std::string ExpandedKeysText() const;
    void RestoreExpandedKeys(std::string_view AKeys);
    bool IsExpandedKey(std::string_view AKey) const;
    const std::vector<std::string>& ExpandedKeys() const { return FExpandedKeys; }
    void ToggleRow(int32_t AIndex);

    // Selection.
    void SelectFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool ANotify);
    void SelectUnifiedInbox(bool ANotify);
    void ActivateRow(int32_t AIndex, bool ANotify);
    bool UnifiedInboxSelected() const { return FUnifiedInboxSelected; }
    const Core::TEntityId& SelectedAccountId() const { return FSelectedAccountId; }
    const Core::TEntityId& SelectedFolderId() const { return FSelectedFolderId; }
    bool SelectedIsFavorite() const;
    bool TryGetSelected(Domain::TMailAccount& AAccount, Domain::TMailFolder& AFolder) const;
    bool IsRowSelected(int32_t AIndex) const;
    // The unified inbox row while it is selected, else the first folder row of the selected folder.
    int32_t CurrentRow() const;
    Domain::TMailFolder FolderOfRow(int32_t AIndex) const;
    bool HasAnyInbox() const;
    // The unread counts of all inboxes, negative counts skipped, at most the largest 32-bit count.
    int32_t UnifiedInboxUnreadCount() const;

    // Scroll model.
    // The height of the control; the widget hands over its own height.
    void SetViewportProvider(std::function<float()> AProvider) { FViewportProvider = std::move(AProvider); }
    void SetViewportHeight(float AValue);
    float ViewportHeight() const { return FViewportProvider ? std::max(0.0f, FViewportProvider()) : FViewportHeight; }
    float FavoritesPaneHeight() const { return FFavoritesPaneHeight; }
    int32_t FavoritesRowCount() const { return FFavoritesRowCount; }
    float ScrollOffset() const { return FScrollOffset; }
    float ContentHeight() const;
    float ScrollContentHeight() const;
    float ScrollViewportHeight() const;
    float MaxScrollOffset() const;
    bool IsPinnedRow(int32_t AIndex) const;
    float RowVisualTop(int32_t AIndex) const;
    int32_t RowAtY(float AY) const;
    void SetScrollOffset(float AValue);
    void EnsureSelectedVisible();

    // Pointer and drag state.
    int32_t HoveredRow() const { return FHoveredRow; }
    bool SetHoveredRow(int32_t AIndex);
    int32_t DragTargetRow() const { return FDragTargetRow; }
    bool SetDragTargetRow(int32_t AIndex);
    int32_t DragExpandRow() const { return FDragExpandRow; }
    // The target of a drop of the message list's selected messages (nullptr when the drag
    // does not come from a message list): a folder row, and every message of the folder's
    // account and not already in it.
    bool ResolveMessagesDrop(int32_t ARow, const std::vector<Domain::TMailMessage>* AMessages,
        Domain::TMailFolder& AFolder) const;
    // Makes a collapsed folder row with children the candidate of a drag of that account's
    // messages, or expands it when it has been the candidate for 650 ms. True while the
    // expansion timer should run.
    bool UpdateDragExpand(int32_t ARow, const std::vector<Domain::TMailMessage>* AMessages, uint64_t ANowMs);
    void DragExpandTimerFired();
    void StopDragExpand();

    std::function<void()> OnChange;
    std::function<void()> OnExpansionChanged;
    std::function<void()> OnRepaint;
    // The offset or the scroll range changed.
    std::function<void()> OnScrollChanged;

private:
    void RebuildFolderChildMaps();
    void RebuildRows();
    void AddRow(TVelmoraFolderTreeRow ARow, float& AY);
    void AddAccountRows(int32_t AAccount, float& AY);
    void AddFolderRows(int32_t AAccount, int32_t AFolder, int32_t ALevel, bool AFavorite, int32_t ACounter, float& AY);
    void AddSharedMailboxRows(int32_t AAccount, int32_t AFolder, float& AY);
    bool HasChildFolders(int32_t AAccount, int32_t AFolder) const;
    const Domain::TMailFolder* Folder(int32_t AAccount, int32_t AFolder) const;
    void AddExpandedKey(std::string AKey);
    void RemoveExpandedKey(std::string_view AKey);
    int32_t FindSelectedFolderRow() const;
    void SelectFolderIds(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool ANotify);
    void Repaint();

    std::vector<Domain::TMailAccount> FAccounts;
    TVelmoraFolderGroups FFolderGroups;
    std::vector<Core::TEntityId> FFavoriteFolderIds;
    std::vector<TVelmoraFolderTreeRow> FRows;
    std::vector<std::unordered_map<std::string, std::vector<int32_t>>> FFolderChildMaps;
    std::vector<std::string> FExpandedKeys;
    bool FExpandedInitialized = false;
    int32_t FHoveredRow = -1;
    int32_t FDragTargetRow = -1;
    int32_t FDragExpandRow = -1;
    uint64_t FDragExpandStartedTick = 0;
    bool FUnifiedInboxSelected = false;
    Core::TEntityId FSelectedAccountId;
    Core::TEntityId FSelectedFolderId;
    float FFavoritesPaneHeight = 0;
    int32_t FFavoritesRowCount = 0;
    float FScrollOffset = 0;
    float FViewportHeight = 0;
    std::function<float()> FViewportProvider;
    float FFontSize = 12;
};

}
