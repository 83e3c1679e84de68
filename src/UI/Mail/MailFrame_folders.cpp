// The folder pane of the mail frame: applying accounts and folders (keeping or repairing
// the current folder), taking the tree's selection, the folder context menu and the
// commands the frame carries out itself (favourites, sorting and moving subfolders).

#include "UI/Mail/MailFrame.h"

#include "UI/Mail/MailFrameMenus.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace Velmora::UI {

namespace {

// A search folder whose sync token starts with this prefix keeps its search text behind it:
// "saved-search:invoice" puts "invoice" into the search box. ApplyFolderSelection compares the
// prefix without regard to case.
constexpr const char* KSavedSearchPrefix = "saved-search:";

using MailFrameMenus::Item;
using MailFrameMenus::TMenuEntry;

// The folder context menu in its order; a null name is a separator.
// The entries without a command (-1) the frame carries out itself.
constexpr TMenuEntry KFolderMenu[] = {
    { "OpenFolderWindowItem", "mailFrame.folder.openWindow", "In neuem Fenster öffnen", mfcOpenWindow },
    { nullptr, nullptr, nullptr, -1 },
    { "NewSubfolderItem", "mailFrame.folder.newSubfolder", "Neuer Ordner...", mfcNewSubfolder },
    { "RenameFolderContextItem", "mailFrame.folder.rename", "Ordner umbenennen", mfcRename },
    { "CopyFolderContextItem", "mailFrame.folder.copy", "Ordner kopieren...", mfcCopy },
    { "MoveFolderContextItem", "mailFrame.folder.move", "Ordner verschieben...", mfcMove },
    { "DeleteFolderContextItem", "mailFrame.folder.delete", "Ordner löschen", mfcDelete },
    { nullptr, nullptr, nullptr, -1 },
    { "MarkFolderReadContextItem", "mailFrame.folder.markAllRead", "Alles als gelesen markieren", mfcMarkAllRead },
    { "CleanFolderContextItem", "mailFrame.folder.cleanUp", "Ordner aufräumen", mfcCleanUp },
    { "DeleteAllFolderContextItem", "mailFrame.emptyTrash", "Papierkorb leeren", mfcDeleteAll },
    { nullptr, nullptr, nullptr, -1 },
    { "FavoriteFolderContextItem", "mailFrame.addToFavorites", "Zu Favoriten hinzufügen", -1 },
    { "SortSubfoldersContextItem", "mailFrame.folder.sortSubfolders", "Unterordner von A nach Z sortieren", -1 },
    { "MoveFolderUpContextItem", "mailFrame.folder.moveUp", "Nach oben", -1 },
    { "MoveFolderDownContextItem", "mailFrame.folder.moveDown", "Nach unten", -1 },
    { nullptr, nullptr, nullptr, -1 },
    { "FolderPropertiesContextItem", "mailFrame.folder.properties", "Eigenschaften...", mfcProperties },
};

// Sets the order of preference: TryGetFirstInbox and ApplyMailboxData turn to a local account only
// when no other will do.
bool IsLocalProvider(const Domain::TMailAccount& AAccount) { return Core::AsciiEqualsIgnoreCase(AAccount.Provider, "local"); }

}

// Entries with a command go to FolderCommandItemClick and from there to the owner. The four
// entries with -1 are connected by name here, and a further one would need its own connection.
void TVelmoraFrame::BuildFolderContextMenu()
{
    FFolderContextMenu = new QMenu(this);
    FFolderContextMenu->setObjectName(QStringLiteral("FolderContextMenu"));
    MailFrameMenus::AddEntries(FFolderContextMenu, KFolderMenu,
        [this](int ACommand) { FolderCommandItemClick(static_cast<TVelmoraFolderCommand>(ACommand)); });
    connect(Item(FFolderContextMenu, "FavoriteFolderContextItem"), &QAction::triggered, this,
        [this] { FavoriteFolderItemClick(); });
    connect(Item(FFolderContextMenu, "SortSubfoldersContextItem"), &QAction::triggered, this,
        [this] { SortSubfoldersItemClick(); });
    // The number is the step among the sibling folders: -1 towards the start of their order, 1
    // towards the end.
    connect(Item(FFolderContextMenu, "MoveFolderUpContextItem"), &QAction::triggered, this,
        [this] { MoveFolderItemClick(-1); });
    connect(Item(FFolderContextMenu, "MoveFolderDownContextItem"), &QAction::triggered, this,
        [this] { MoveFolderItemClick(1); });
}

void TVelmoraFrame::FolderContextMenuPopup()
{
    // The entries follow the selection; nothing to recompute beyond what the selection set.
}

// Reads accounts, folders and favourites from the store on the calling thread and hands them to
// ApplyMailboxData, which also keeps or repairs the selection. The favourite, sort and move
// commands end with it to show what they saved.
void TVelmoraFrame::ReloadMailboxData()
{
    if (!FRepository)
        return;
    std::vector<Domain::TMailAccount> accounts = FRepository->GetAccounts();
    TVelmoraFolderGroups groups;
    groups.reserve(accounts.size());
    for (const Domain::TMailAccount& account : accounts) {
        std::vector<Domain::TMailFolder> shown;
        for (Domain::TMailFolder& folder : FRepository->GetNavigationFolders(account.Id))
            if (Domain::IsFolderShownInNavigation(folder))
                shown.push_back(std::move(folder));
        // Pushed even when no folder is shown, so that group i still belongs to account i.
        groups.push_back(std::move(shown));
    }
    ApplyMailboxData(std::move(accounts), std::move(groups), FRepository->GetFavoriteFolderIds());
}

bool TVelmoraFrame::TryGetFirstInbox(Core::TEntityId& AAccountId, Core::TEntityId& AFolderId) const
{
    // Accounts of a server first, then the local ones, each in account order.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < FAccounts.size() && i < FFolderGroups.size(); ++i) {
            // The first pass skips the local accounts, the second the others. With a local account
            // listed before a server account, the server's inbox is found first; the local one is
            // returned only if no server account has an inbox. The output ids are written on
            // success only.
            if (IsLocalProvider(FAccounts[i]) != (pass == 1))
                continue;
            for (const Domain::TMailFolder& folder : FFolderGroups[i])
                if (folder.Kind == Domain::mfkInbox) {
                    AAccountId = FAccounts[i].Id;
                    AFolderId = folder.Id;
                    return true;
                }
        }
    return false;
}

bool TVelmoraFrame::IsInboxFolder(const Core::TEntityId& AFolderId) const
{
    for (const auto& group : FFolderGroups)
        for (const Domain::TMailFolder& folder : group)
            if (folder.Id == AFolderId && folder.Kind == Domain::mfkInbox)
                return true;
    return false;
}

// In the unified inbox FFolderId names just one inbox, the one from TryGetFirstInbox, so the
// inboxes of all the other accounts have to be recognised by their kind.
bool TVelmoraFrame::DisplaysFolder(const Core::TEntityId& AFolderId) const
{
    return AFolderId == FFolderId || (FUnifiedInboxSelected && IsInboxFolder(AFolderId));
}

std::string TVelmoraFrame::CurrentFolderDisplayName() const
{
    std::string name = Core::TrimCopy(FFolderTitleLabel->text().toStdString());
    return name.empty() ? LocalizedText("mailFrame.mailbox", "Postfach") : name;
}

// Replaces the frame's accounts and folders, then settles which folder is current, fills the tree
// and applies its selection. The order matters: the choice needs the new groups, and
// ApplyFolderSelection reads the tree, not FFolderId.
void TVelmoraFrame::ApplyMailboxData(
    std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AGroups, std::vector<Core::TEntityId> AFavorites)
{
    ++FAppliedMailboxResults;
    const Core::TEntityId oldAccount = FAccountId;
    const Core::TEntityId oldFolder = FFolderId;
    const bool oldUnified = FUnifiedInboxSelected;
    FAccounts = std::move(AAccounts);
    FFolderGroups = std::move(AGroups);
    // Other methods index both vectors with the same i; missing groups become empty ones and
    // surplus groups are cut off.
    FFolderGroups.resize(FAccounts.size());

    bool found = false;
    // The unified view survives as long as some account has an inbox. The ids may change on the
    // way, for instance when the first account was removed, and the view then counts as changed.
    if (FUnifiedInboxSelected) {
        Core::TEntityId account, folder;
        if (TryGetFirstInbox(account, folder)) {
            FAccountId = account;
            FFolderId = folder;
            found = true;
        }
    } else {
        for (size_t i = 0; i < FAccounts.size() && !found; ++i)
            if (FAccounts[i].Id == FAccountId)
                for (const Domain::TMailFolder& folder : FFolderGroups[i])
                    if (folder.Id == FFolderId) {
                        found = true;
                        break;
                    }
    }
    if (!found) {
        // The folder went (deleted here or by a synchronisation): the inbox of the first
        // account of a server, or of the first account when all are local.
        FUnifiedInboxSelected = false;
        const Domain::TMailAccount* pick = nullptr;
        size_t index = 0;
        for (size_t i = 0; i < FAccounts.size(); ++i)
            if (!IsLocalProvider(FAccounts[i])) {
                pick = &FAccounts[i];
                index = i;
                break;
            }
        if (pick == nullptr && !FAccounts.empty())
            pick = &FAccounts[0];
        if (pick != nullptr) {
            FAccountId = pick->Id;
            const auto& group = FFolderGroups[index];
            auto inbox = std::find_if(group.begin(), group.end(), [](const Domain::TMailFolder& AFolder) {
                return AFolder.Kind == Domain::mfkInbox;
            });
            // An account without an inbox falls back to its first folder; one without folders
            // clears the folder id, so that it does not go on naming the folder that went.
            if (inbox != group.end())
                FFolderId = inbox->Id;
            else if (!group.empty())
                FFolderId = group.front().Id;
            else
                FFolderId.clear();
        }
    }
    // An unchanged selection passes false on: the rows and the search text stay, yet a load is
    // still requested to bring in new messages.
    const bool unchanged
        = found && FUnifiedInboxSelected == oldUnified && FAccountId == oldAccount && FFolderId == oldFolder;
    SetMailboxDataOnTree(AFavorites);
    ApplyFolderSelection(!unchanged);
}

// Filling the tree may report selection changes; while FApplyingFolderSelection is set,
// FolderTreeChanged ignores them. The selection is then put back from the frame's own members,
// which therefore have to be settled before the call.
void TVelmoraFrame::SetMailboxDataOnTree(const std::vector<Core::TEntityId>& AFavorites)
{
    FApplyingFolderSelection = true;
    FFolderTree->SetMailboxData(FAccounts, FFolderGroups, AFavorites);
    if (FUnifiedInboxSelected)
        FFolderTree->SelectUnifiedInbox(false);
    else if (Core::IsEntityId(FFolderId))
        FFolderTree->SelectFolder(FAccountId, FFolderId, false);
    FApplyingFolderSelection = false;
}

// The way in for a selection made in the tree itself. Only here is OnFolderChanged raised, and
// only after the frame has taken over the new folder, so the owner's handler finds the new state.
void TVelmoraFrame::FolderTreeChanged()
{
    if (FDestroying || FApplyingFolderSelection)
        return;
    ApplyFolderSelection(true);
    if (OnFolderChanged)
        OnFolderChanged();
}

// The way in for a selection made by code: the flag silences FolderTreeChanged, the selection is
// applied once directly, and OnFolderChanged is not raised.
void TVelmoraFrame::SelectFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
{
    FApplyingFolderSelection = true;
    FFolderTree->SelectFolder(AAccountId, AFolderId, false);
    FApplyingFolderSelection = false;
    ApplyFolderSelection(true);
}

// Takes the tree's selection as the frame's current folder, then sets title, context menu and list
// to match. AReload separates opening a folder from refreshing the one shown: only the former
// stores the old view, ends the search and replaces the rows. If the tree has no usable selection,
// the method returns before anything is changed.
void TVelmoraFrame::ApplyFolderSelection(bool AReload)
{
    const TFolderTreeModel& tree = FFolderTree->Model();
    Core::TEntityId account, folderId;
    bool unified = tree.UnifiedInboxSelected();
    Domain::TMailFolder folder;
    if (unified) {
        if (!TryGetFirstInbox(account, folderId))
            return;
    } else {
        Domain::TMailAccount selectedAccount;
        if (!FFolderTree->TryGetSelected(selectedAccount, folder))
            return;
        account = selectedAccount.Id;
        folderId = folder.Id;
    }
    FFolderLoadTimer->stop();
    // Has to run while the members and the search box still describe the folder being left;
    // further down they belong to the new one.
    if (AReload)
        StoreFolderViewCache();
    FUnifiedInboxSelected = unified;
    FAccountId = account;
    FFolderId = folderId;
    // Opening another folder ends the search of the one left (its view stays cached).
    if (AReload && !FSearchEdit->text().isEmpty()) {
        const QSignalBlocker blocker(FSearchEdit);
        FSearchEdit->clear();
    }

    // The states are set from wide to narrow: all entries by the kind of view, then some by the
    // kind of folder, and last those the owner does not carry out. The owner's step has to stay
    // last, or an earlier one could enable an entry again.
    for (QAction* item : FFolderContextMenu->actions())
        if (!item->isSeparator())
            item->setEnabled(!unified);
    QAction* favorite = Item(FFolderContextMenu, "FavoriteFolderContextItem");
    QAction* deleteAll = Item(FFolderContextMenu, "DeleteAllFolderContextItem");
    const bool favoriteRow = !unified && tree.SelectedIsFavorite();
    if (unified) {
        FFolderTitleLabel->setText(LocalizedQText("mailFrame.unifiedInboxTitle", "Posteingang – Alle Postfächer"));
        if (OnFolderTitleChanged)
            OnFolderTitleChanged();
        favorite->setText(LocalizedQText("mailFrame.unifiedInboxMenu", "Zusammengefasster Posteingang"));
        deleteAll->setText(LocalizedQText("mailFrame.deleteAllItems", "Alle Elemente löschen"));
    } else {
        FFolderTitleLabel->setText(QString::fromStdString(ShownFolderName(folder)));
        if (OnFolderTitleChanged)
            OnFolderTitleChanged();
        // The saved text is filled in after the box was cleared above, with signals blocked, so
        // that the load at the end is the only one started.
        if (folder.Kind == Domain::mfkSearch) {
            FSearchScopeCombo->setCurrentIndex(2);
            if (Core::AsciiStartsWithIgnoreCase(folder.SyncToken, KSavedSearchPrefix)) {
                const QSignalBlocker blocker(FSearchEdit);
                FSearchEdit->setText(QString::fromStdString(folder.SyncToken.substr(std::char_traits<char>::length(KSavedSearchPrefix))));
            }
        }
        // The caption depends on the selected row and not on the folder alone:
        // SelectedIsFavorite() is asked of the tree, and FavoriteFolderItemClick uses the same
        // answer to choose between adding and removing.
        favorite->setText(favoriteRow ? LocalizedQText("mailFrame.removeFromFavorites", "Aus Favoriten entfernen")
                                      : LocalizedQText("mailFrame.addToFavorites", "Zu Favoriten hinzufügen"));
        deleteAll->setText(folder.Kind == Domain::mfkDeleted ? LocalizedQText("mailFrame.emptyTrash", "Papierkorb leeren")
                                                             : LocalizedQText("mailFrame.deleteAllItems", "Alle Elemente löschen"));
    }
    MailFrameMenus::SetGlyph(favorite, favoriteRow ? "star_off" : "star", FMenuGlyphColor);
    MailFrameMenus::SetGlyph(deleteAll, !unified && folder.Kind == Domain::mfkDeleted ? "delete" : "delete_lines", FMenuGlyphColor);
    if (!unified) {
        // Renaming and moving up or down are for the user's own folders; deleting is open to
        // search folders too.
        const bool custom = folder.Kind == Domain::mfkCustom;
        for (const char* name : { "RenameFolderContextItem", "MoveFolderUpContextItem", "MoveFolderDownContextItem" })
            Item(FFolderContextMenu, name)->setEnabled(custom);
        Item(FFolderContextMenu, "DeleteFolderContextItem")->setEnabled(custom || folder.Kind == Domain::mfkSearch);
    }
    // An owner that names the folder commands it carries out gets the others disabled.
    if (FolderCommandAvailable)
        for (QAction* item : FFolderContextMenu->actions())
            if (!item->isSeparator() && item->data().isValid()
                && !FolderCommandAvailable(static_cast<TVelmoraFolderCommand>(item->data().toInt())))
                item->setEnabled(false);

    // A cached view is shown at once. Without one the list is emptied, and the loading text is set
    // after ShowEmptyReadingPane, which would otherwise leave its text for an empty folder
    // standing.
    if (AReload && !TryRestoreFolderViewCache()) {
        SetMessageListLoading(true);
        FMessageWindowOffset = 0;
        FTotalMessageCount = 0;
        FMessageList->ApplySnapshot({}, {}, true, {});
        ShowEmptyReadingPane();
        const QString loading = LocalizedQText("mailFrame.loadingMessages", "Nachrichten werden geladen ...");
        FEmptyMessageLabel->setText(loading);
        FMessageCountLabel->setText(loading);
    }
    FFolderTree->update();
    update();
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
    // Requested after a cached view as well, so that its rows are brought up to date.
    RequestMessageListLoad(1, true);
}

// False only when no folder is current. The unread count comes from the best source at hand: the
// inboxes of all accounts in the unified view, else the selected folder, else the loaded rows.
bool TVelmoraFrame::GetMessageCounts(int32_t& ATotalCount, int32_t& AUnreadCount) const
{
    ATotalCount = std::max(0, FTotalMessageCount);
    AUnreadCount = 0;
    if (!FUnifiedInboxSelected && !Core::IsEntityId(FFolderId))
        return false;
    if (FUnifiedInboxSelected) {
        for (const auto& group : FFolderGroups)
            for (const Domain::TMailFolder& folder : group)
                if (folder.Kind == Domain::mfkInbox)
                    AUnreadCount += std::max(0, folder.UnreadCount);
        return true;
    }
    Domain::TMailFolder folder;
    if (TryGetSelectedFolder(folder)) {
        AUnreadCount = std::max(0, folder.UnreadCount);
        return true;
    }
    // Counts loaded rows only, so in a folder not fully loaded the number can be lower than the
    // real one.
    for (const Domain::TMailMessage& message : Messages())
        if (!message.IsRead)
            ++AUnreadCount;
    return true;
}

void TVelmoraFrame::FolderCommandItemClick(TVelmoraFolderCommand ACommand)
{
    if (OnFolderCommand)
        OnFolderCommand(ACommand);
}

void TVelmoraFrame::ToggleSelectedFolderFavorite() { FavoriteFolderItemClick(); }

void TVelmoraFrame::FavoriteFolderItemClick()
{
    Domain::TMailFolder folder;
    if (!FRepository || !TryGetSelectedFolder(folder))
        return;
    FRepository->SetFolderFavorite(folder.Id, !FFolderTree->Model().SelectedIsFavorite());
    ReloadMailboxData();
}

// Lower SortOrder first, equal ones by name without regard to ASCII case: z (990), b (1000), A
// (1000) become z, A, b. FRepository is used untested, so callers have to check it first.
std::vector<Domain::TMailFolder> TVelmoraFrame::OrderedAccountFolders(const Core::TEntityId& AAccountId) const
{
    std::vector<Domain::TMailFolder> folders = FRepository->GetFolders(AAccountId);
    std::stable_sort(folders.begin(), folders.end(), [](const Domain::TMailFolder& A, const Domain::TMailFolder& B) {
        if (A.SortOrder != B.SortOrder)
            return A.SortOrder < B.SortOrder;
        return Core::AsciiCompareIgnoreCase(A.DisplayName, B.DisplayName) < 0;
    });
    return folders;
}

void TVelmoraFrame::SortSubfoldersItemClick()
{
    Domain::TMailFolder folder;
    if (!FRepository || !TryGetSelectedFolder(folder))
        return;
    std::vector<Domain::TMailFolder> children;
    // Without the test of the folder's own id, a folder lacking a valid one could gather folders
    // that merely have no parent.
    for (Domain::TMailFolder& candidate : OrderedAccountFolders(folder.AccountId))
        if (candidate.ParentId == folder.Id && Core::IsEntityId(folder.Id))
            children.push_back(std::move(candidate));
    // An exchange sort: for each position every later, smaller name is swapped in, which
    // keeps the order of equal names as they came.
    for (size_t i = 0; i < children.size(); ++i)
        for (size_t j = i + 1; j < children.size(); ++j)
            if (Core::AsciiCompareIgnoreCase(children[j].DisplayName, children[i].DisplayName) < 0)
                std::swap(children[i], children[j]);
    // Three children get 1000, 1010 and 1020. Writing a number to each replaces whatever order
    // they had, and OrderedAccountFolders then follows the names.
    for (size_t i = 0; i < children.size(); ++i) {
        children[i].SortOrder = 1000 + static_cast<int32_t>(i) * 10;
        FRepository->SaveFolder(children[i]);
    }
    ReloadMailboxData();
}

// Moves a custom folder one place among the folders with the same parent. The neighbour is looked
// up in the order of OrderedAccountFolders, so sort number and name both decide who it is.
void TVelmoraFrame::MoveFolderItemClick(int32_t ADirection)
{
    Domain::TMailFolder folder;
    if (!FRepository || !TryGetSelectedFolder(folder) || folder.Kind != Domain::mfkCustom)
        return;
    std::vector<Domain::TMailFolder> siblings;
    for (Domain::TMailFolder& candidate : OrderedAccountFolders(folder.AccountId))
        if (candidate.ParentId == folder.ParentId)
            siblings.push_back(std::move(candidate));
    int64_t position = -1;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].Id == folder.Id)
            position = static_cast<int64_t>(i);
    // For the first folder and -1, other becomes -1; for the last and 1, it equals the size. Both
    // fail the test below and nothing is saved.
    const int64_t other = position + ADirection;
    if (position >= 0 && other >= 0 && other < static_cast<int64_t>(siblings.size())) {
        // Only the numbers change places, so two saves are enough: a folder at 1010 moved up past
        // one at 1000 gets 1000, the other 1010, and the remaining siblings keep theirs.
        std::swap(siblings[position].SortOrder, siblings[other].SortOrder);
        FRepository->SaveFolder(siblings[other]);
        FRepository->SaveFolder(siblings[position]);
    }
    ReloadMailboxData();
}

}
