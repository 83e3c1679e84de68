/*
 * Turns accounts, folder groups, favorite ids and a sorted list of expanded keys into one flat
 * list of rows, each with its own top and height, and answers selection, scroll, hit-test and drag
 * questions from that list. Rows hold indices into the folder groups rather than copies, so a
 * change of structure or expanded state has to go through RebuildRows before rows are used again.
 * The favorites rows come first and form a pinned pane; the account rows below it move with the
 * scroll offset. Selection is stored as ids, or as a flag for the unified inbox, so it outlives a
 * rebuild. The widget learns of changes through callbacks for repaint, scroll, selection and
 * expansion.
 */
#include "UI/Views/FolderTreeModel.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "HtmlViewer/Text/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace Velmora::UI {

namespace {

// Empty space between sections. It belongs to no row, so RowAtY gives -1 for a point inside it.
constexpr float SectionGap = 8;

// Matches the whole trimmed server id, ignoring case. AddAccountRows gives a top-level folder of
// this sort no row of its own and lifts its children to the first level instead.
bool IsSharedRootFolder(const Domain::TMailFolder& AFolder)
{
    return Core::AsciiLowerCase(Core::TrimCopy(AFolder.ServerId)) == "ews-shared-root";
}

// Matches a prefix, since the rest of the server id differs per mailbox. Such top-level folders
// are kept out of the account's own rows and get a section with a header from RebuildRows.
bool IsSharedMailboxFolder(const Domain::TMailFolder& AFolder)
{
    return Core::AsciiStartsWithIgnoreCase(Core::TrimCopy(AFolder.ServerId), "ews-shared-mailbox:");
}

// A parent id that is not a valid entity id, an empty one for instance, counts as having no
// parent.
bool IsTopLevel(const Domain::TMailFolder& AFolder) { return !Core::IsEntityId(AFolder.ParentId); }

// The order of the expanded-key list: ignoring case.
bool KeyLess(std::string_view A, std::string_view B) { return Core::AsciiLowerCase(A) < Core::AsciiLowerCase(B); }

// Brings a 64-bit sum back into the range of a count: -2 becomes 0, and anything above 2147483647
// becomes 2147483647.
int32_t ClampToCount(int64_t AValue)
{
    return static_cast<int32_t>(std::clamp<int64_t>(AValue, 0, std::numeric_limits<int32_t>::max()));
}

}

// Changes the groups passed in, not a model. The result tells whether the folder was found, so it
// is true even when clamping leaves the count as it was, such as a delta of -1 on a count of 0.
bool AdjustFolderUnreadCount(TVelmoraFolderGroups& AGroups, const Core::TEntityId& AFolderId, int32_t ADelta)
{
    if (!Core::IsEntityId(AFolderId) || ADelta == 0)
        return false;
    for (auto& group : AGroups)
        for (auto& folder : group)
            if (folder.Id == AFolderId) {
                // Summed in 64 bits: a large count plus a large delta must not wrap around.
                folder.UnreadCount = ClampToCount(static_cast<int64_t>(folder.UnreadCount) + ADelta);
                return true;
            }
    return false;
}

// Returns the text unchanged if it fits or if the width is zero or less. Otherwise it keeps the
// longest fitting prefix and adds an ellipsis. At least two clusters are kept, so in a very narrow
// column the result can still be wider than AWidth.
std::string EllipsizeFolderText(std::string_view AText, float AWidth, const std::function<float(std::string_view)>& AMeasure)
{
    if (AWidth <= 0 || AMeasure(AText) <= AWidth)
        return std::string(AText);
    static constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
    // Cut only between grapheme clusters, so a surrogate pair, an emoji sequence or a
    // letter with its marks stays whole.
    const std::vector<std::string_view> clusters = HtmlViewer::SplitGraphemeClusters(AText);
    auto prefix = [&](size_t ACount) {
        if (ACount >= clusters.size())
            return std::string(AText);
        // The clusters are views into AText, so the end pointer of the last kept cluster minus the
        // start of the text is the byte length of the prefix.
        const size_t end = ACount == 0 ? 0 : static_cast<size_t>(clusters[ACount - 1].data() + clusters[ACount - 1].size() - AText.data());
        return std::string(AText.substr(0, end));
    };
    // The longest prefix of at least three clusters that fits (widths grow with the
    // prefix), else two clusters.
    size_t low = 3;
    size_t high = clusters.size();
    size_t best = 2;
    // Binary search over the cluster count. With 10 clusters of which 7 fit, it tries 6 (fits), 8
    // (too wide) and 7 (fits), and ends with best at 7. With fewer than three clusters the loop
    // does not run.
    while (low <= high) {
        const size_t middle = low + (high - low) / 2;
        if (AMeasure(prefix(middle) + std::string(Ellipsis)) <= AWidth) {
            best = middle;
            low = middle + 1;
        } else {
            // Cannot wrap below zero, because middle is never less than 3.
            high = middle - 1;
        }
    }
    return prefix(best) + std::string(Ellipsis);
}

// ---- Data ---------------------------------------------------------------------------------

void TFolderTreeModel::SetMailboxData(std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AFolderGroups,
    std::vector<Core::TEntityId> AFavoriteFolderIds)
{
    FAccounts = std::move(AAccounts);
    FFolderGroups = std::move(AFolderGroups);
    FFavoriteFolderIds = std::move(AFavoriteFolderIds);
    // Has to come before RebuildRows, which reads the child maps to decide which rows have
    // children.
    RebuildFolderChildMaps();
    // The first load expands favorites, every account and each folder that is named as a parent.
    // Later loads leave the keys alone, so what the user collapsed stays collapsed.
    // RestoreExpandedKeys sets the same flag, which keeps a restored state from being overwritten
    // here.
    if (!FExpandedInitialized) {
        AddExpandedKey(FavoritesKey);
        for (const auto& account : FAccounts)
            AddExpandedKey(AccountKey(account));
        for (const auto& group : FFolderGroups)
            for (const auto& folder : group)
                if (Core::IsEntityId(folder.ParentId))
                    AddExpandedKey("D:" + folder.ParentId);
        FExpandedInitialized = true;
    }
    RebuildRows();
    // Applies the stored selection to the new rows without notifying, so a reload does not raise
    // OnChange. If the last inbox is gone, the unified selection is dropped; its ids were cleared
    // when it was made, so no folder takes its place.
    if (FUnifiedInboxSelected && HasAnyInbox()) {
        SelectUnifiedInbox(false);
    } else {
        FUnifiedInboxSelected = false;
        SelectFolder(FSelectedAccountId, FSelectedFolderId, false);
    }
}

// Takes over new folder data without rebuilding rows, which works only while every folder keeps
// its position, id, parent, name and kind. Returns false if any of these differ; the caller then
// needs SetMailboxData.
bool TFolderTreeModel::UpdateFolderData(const TVelmoraFolderGroups& AFolderGroups)
{
    if (AFolderGroups.size() != FFolderGroups.size())
        return false;
    // The whole structure is compared before anything is written, so a false result leaves the
    // model untouched.
    for (size_t i = 0; i < AFolderGroups.size(); ++i) {
        if (AFolderGroups[i].size() != FFolderGroups[i].size())
            return false;
        for (size_t j = 0; j < AFolderGroups[i].size(); ++j) {
            const auto& a = AFolderGroups[i][j];
            const auto& b = FFolderGroups[i][j];
            if (a.Id != b.Id || a.ParentId != b.ParentId || a.DisplayName != b.DisplayName || a.Kind != b.Kind)
                return false;
        }
    }
    bool countChanged = false;
    for (size_t i = 0; i < AFolderGroups.size(); ++i)
        for (size_t j = 0; j < AFolderGroups[i].size(); ++j) {
            // Folders are copied in any case, but a repaint is requested only if an unread count
            // differs.
            countChanged = countChanged || FFolderGroups[i][j].UnreadCount != AFolderGroups[i][j].UnreadCount;
            FFolderGroups[i][j] = AFolderGroups[i][j];
        }
    if (countChanged)
        Repaint();
    return true;
}

// Bounds-checked lookup for the indices stored in rows; -1 or a stale index gives null. The
// pointer refers into FFolderGroups and is good until the groups are replaced.
const Domain::TMailFolder* TFolderTreeModel::Folder(int32_t AAccount, int32_t AFolder) const
{
    if (AAccount < 0 || static_cast<size_t>(AAccount) >= FFolderGroups.size())
        return nullptr;
    const auto& group = FFolderGroups[static_cast<size_t>(AAccount)];
    if (AFolder < 0 || static_cast<size_t>(AFolder) >= group.size())
        return nullptr;
    return &group[static_cast<size_t>(AFolder)];
}

// Maps a parent id to the indices of its visible children, per group and in data order. An entry
// is created only when a child is added, so a key in the map means at least one visible child,
// which HasChildFolders relies on.
void TFolderTreeModel::RebuildFolderChildMaps()
{
    FFolderChildMaps.assign(FFolderGroups.size(), {});
    for (size_t i = 0; i < FFolderGroups.size(); ++i)
        for (size_t j = 0; j < FFolderGroups[i].size(); ++j) {
            const auto& folder = FFolderGroups[i][j];
            if (Domain::IsFolderShownInNavigation(folder) && Core::IsEntityId(folder.ParentId))
                FFolderChildMaps[i][folder.ParentId].push_back(static_cast<int32_t>(j));
        }
}

bool TFolderTreeModel::HasChildFolders(int32_t AAccount, int32_t AFolder) const
{
    const auto* folder = Folder(AAccount, AFolder);
    // Folder has already checked AAccount against the groups, and the child maps are sized to
    // match them, so the index is valid here.
    return folder != nullptr && FFolderChildMaps[static_cast<size_t>(AAccount)].contains(folder->Id);
}

bool TFolderTreeModel::HasAnyInbox() const
{
    for (const auto& group : FFolderGroups)
        for (const auto& folder : group)
            if (folder.Kind == Domain::mfkInbox)
                return true;
    return false;
}

// Adds up the inboxes of all groups in 64 bits and clamps at the end. Zero and negative counts are
// left out, so they cannot reduce the total.
int32_t TFolderTreeModel::UnifiedInboxUnreadCount() const
{
    int64_t sum = 0;
    for (const auto& group : FFolderGroups)
        for (const auto& folder : group)
            if (folder.Kind == Domain::mfkInbox && folder.UnreadCount > 0)
                sum += folder.UnreadCount;
    return ClampToCount(sum);
}

// ---- Rows ---------------------------------------------------------------------------------

bool TFolderTreeModel::SetFontSize(float AValue)
{
    const float value = std::clamp(AValue, 8.0f, 32.0f);
    // Differences below 0.01 count as no change and avoid a rebuild.
    if (std::fabs(value - FFontSize) < 0.01f)
        return false;
    FFontSize = value;
    RebuildRows();
    return true;
}

// 24 units at font size 12, scaled with the font but limited to a factor of 0.7 to 2. Size 8 gives
// a factor of 0.67, raised to 0.7, so 16.8; size 32 gives 48.
float TFolderTreeModel::RowHeight() const { return 24 * std::clamp(FFontSize / 12, 0.7f, 2.0f); }

float TFolderTreeModel::HeaderRowHeight() const { return 28 * std::clamp(FFontSize / 12, 0.7f, 2.0f); }

// Places the row at AY and moves AY past it. Rows are therefore stored by ascending top without
// overlap, which the binary search in RowAtY needs.
void TFolderTreeModel::AddRow(TVelmoraFolderTreeRow ARow, float& AY)
{
    ARow.Top = AY;
    ARow.Height = ARow.Kind == ftrkFolder || ARow.Kind == ftrkUnifiedInbox ? RowHeight() : HeaderRowHeight();
    AY += ARow.Height;
    FRows.push_back(ARow);
}

// Builds the rows from scratch, so row indices and references into FRows from before the call no
// longer hold. It does not ask for a repaint; that is left to the callers.
void TFolderTreeModel::RebuildRows()
{
    FRows.clear();
    float y = 0;
    TVelmoraFolderTreeRow header;
    header.Kind = ftrkFavoritesHeader;
    header.HasChildren = HasAnyInbox() || !FFavoriteFolderIds.empty();
    header.Expanded = IsExpandedKey(FavoritesKey);
    AddRow(header, y);
    if (header.Expanded) {
        if (HasAnyInbox()) {
            TVelmoraFolderTreeRow inbox;
            inbox.Kind = ftrkUnifiedInbox;
            inbox.Level = 1;
            AddRow(inbox, y);
        }
        // Favorites follow the order of the favorite ids, not of the folder data. Inboxes are
        // skipped because the unified inbox row stands for them, and ids without a matching
        // visible folder add nothing.
        for (const auto& id : FFavoriteFolderIds)
            for (size_t i = 0; i < FFolderGroups.size(); ++i)
                for (size_t j = 0; j < FFolderGroups[i].size(); ++j) {
                    const auto& folder = FFolderGroups[i][j];
                    if (folder.Id == id && folder.Kind != Domain::mfkInbox && Domain::IsFolderShownInNavigation(folder))
                        AddFolderRows(static_cast<int32_t>(i), static_cast<int32_t>(j), 1, true, 0, y);
                }
    }
    // Marks where the pinned pane ends, both as a row count and as a height. At font size 12 with
    // just the header and the unified inbox, that is 2 rows and 28 + 24 + 8 = 60 units, so the
    // first account header has its top at 60.
    FFavoritesRowCount = RowCount();
    if (!FAccounts.empty())
        y += SectionGap;
    FFavoritesPaneHeight = y;
    for (size_t i = 0; i < FAccounts.size(); ++i) {
        if (i > 0)
            y += SectionGap;
        AddAccountRows(static_cast<int32_t>(i), y);
        // Shared mailboxes are added outside AddAccountRows, so their sections stay in place when
        // the account itself is collapsed.
        if (i < FFolderGroups.size())
            for (size_t j = 0; j < FFolderGroups[i].size(); ++j) {
                const auto& folder = FFolderGroups[i][j];
                if (IsTopLevel(folder) && Domain::IsFolderShownInNavigation(folder) && IsSharedMailboxFolder(folder)) {
                    y += SectionGap;
                    AddSharedMailboxRows(static_cast<int32_t>(i), static_cast<int32_t>(j), y);
                }
            }
    }
    // Comes last because MaxScrollOffset depends on the finished rows and the pane height.
    // Collapsing a section can shrink the content below the old offset.
    const float offset = FScrollOffset;
    FScrollOffset = std::clamp(offset, 0.0f, MaxScrollOffset());
    // Raised even if the offset did not move, since the content height may have changed.
    if (OnScrollChanged)
        OnScrollChanged();
}

// Adds the account header and, if it is expanded, the ordinary top-level folders followed by the
// children of shared roots. An account without a folder group gets no rows.
void TFolderTreeModel::AddAccountRows(int32_t AAccount, float& AY)
{
    if (AAccount < 0 || static_cast<size_t>(AAccount) >= FAccounts.size()
        || static_cast<size_t>(AAccount) >= FFolderGroups.size())
        return;
    const auto& group = FFolderGroups[static_cast<size_t>(AAccount)];
    TVelmoraFolderTreeRow header;
    header.Kind = ftrkAccountHeader;
    header.AccountIndex = AAccount;
    header.HasChildren = std::any_of(group.begin(), group.end(), Domain::IsFolderShownInNavigation);
    header.Expanded = IsExpandedKey(AccountKey(FAccounts[static_cast<size_t>(AAccount)]));
    AddRow(header, AY);
    if (!header.Expanded)
        return;
    for (size_t j = 0; j < group.size(); ++j) {
        const auto& folder = group[j];
        if (IsTopLevel(folder) && Domain::IsFolderShownInNavigation(folder) && !IsSharedRootFolder(folder)
            && !IsSharedMailboxFolder(folder))
            AddFolderRows(AAccount, static_cast<int32_t>(j), 1, false, 0, AY);
    }
    // The children of a shared root folder are shown as top-level folders of the account.
    std::unordered_set<std::string_view> sharedRoots;
    // The views point at ids inside the group, which is not modified while the set exists.
    for (const auto& folder : group)
        if (IsSharedRootFolder(folder))
            sharedRoots.insert(folder.Id);
    if (sharedRoots.empty())
        return;
    // Visibility is not tested here because AddFolderRows does it.
    for (size_t j = 0; j < group.size(); ++j) {
        const auto& folder = group[j];
        if (Core::IsEntityId(folder.ParentId) && sharedRoots.contains(folder.ParentId))
            AddFolderRows(AAccount, static_cast<int32_t>(j), 1, false, 0, AY);
    }
}

// Adds a folder and, if it is expanded, its visible descendants depth first, so children directly
// follow their parent.
void TFolderTreeModel::AddFolderRows(int32_t AAccount, int32_t AFolder, int32_t ALevel, bool AFavorite, int32_t ACounter, float& AY)
{
    // The counter keeps a parent cycle finite and the depth at 33 levels.
    const auto* folder = Folder(AAccount, AFolder);
    if (ACounter > MaxNestingCounter || folder == nullptr || !Domain::IsFolderShownInNavigation(*folder))
        return;
    TVelmoraFolderTreeRow row;
    row.Kind = ftrkFolder;
    row.AccountIndex = AAccount;
    row.FolderIndex = AFolder;
    row.Level = ALevel;
    row.IsFavorite = AFavorite;
    // A favorite is a leaf even if the folder has children; these are reached through the folder's
    // second row under its account.
    row.HasChildren = !AFavorite && HasChildFolders(AAccount, AFolder);
    row.Expanded = row.HasChildren && IsExpandedKey(FolderKey(*folder));
    AddRow(row, AY);
    if (!row.Expanded)
        return;
    // The lookup cannot fail: Expanded requires HasChildren, which was set from this same map.
    const auto& children = FFolderChildMaps[static_cast<size_t>(AAccount)].at(folder->Id);
    for (const int32_t child : children)
        AddFolderRows(AAccount, child, ALevel + 1, false, ACounter + 1, AY);
}

// The header stands for a real folder and so keeps its folder index, but its kind makes
// ActivateRow toggle it instead of selecting it. Its children start again at level 1.
void TFolderTreeModel::AddSharedMailboxRows(int32_t AAccount, int32_t AFolder, float& AY)
{
    const auto* folder = Folder(AAccount, AFolder);
    if (folder == nullptr || !Domain::IsFolderShownInNavigation(*folder))
        return;
    TVelmoraFolderTreeRow header;
    header.Kind = ftrkSharedMailboxHeader;
    header.AccountIndex = AAccount;
    header.FolderIndex = AFolder;
    header.HasChildren = HasChildFolders(AAccount, AFolder);
    header.Expanded = header.HasChildren && IsExpandedKey(FolderKey(*folder));
    AddRow(header, AY);
    if (!header.Expanded)
        return;
    for (const int32_t child : FFolderChildMaps[static_cast<size_t>(AAccount)].at(folder->Id))
        AddFolderRows(AAccount, child, 1, false, 0, AY);
}

// ---- Expanded state -----------------------------------------------------------------------

bool TFolderTreeModel::IsExpandedKey(std::string_view AKey) const
{
    const auto found = std::lower_bound(FExpandedKeys.begin(), FExpandedKeys.end(), AKey,
        [](const std::string& A, std::string_view B) { return KeyLess(A, B); });
    return found != FExpandedKeys.end() && !KeyLess(AKey, *found);
}

// Inserts at the sorted position, which the other key lookups depend on. A key that differs only
// in case from a stored one is dropped.
void TFolderTreeModel::AddExpandedKey(std::string AKey)
{
    const auto found = std::lower_bound(FExpandedKeys.begin(), FExpandedKeys.end(), AKey,
        [](const std::string& A, const std::string& B) { return KeyLess(A, B); });
    if (found != FExpandedKeys.end() && !KeyLess(AKey, *found))
        return;
    FExpandedKeys.insert(found, std::move(AKey));
}

void TFolderTreeModel::RemoveExpandedKey(std::string_view AKey)
{
    const auto found = std::lower_bound(FExpandedKeys.begin(), FExpandedKeys.end(), AKey,
        [](const std::string& A, std::string_view B) { return KeyLess(A, B); });
    if (found != FExpandedKeys.end() && !KeyLess(AKey, *found))
        FExpandedKeys.erase(found);
}

// Joins the keys with a bar. A key that contains a bar or a quote is put in quotes with inner
// quotes doubled, so a"b is written as "a""b" and RestoreExpandedKeys can split the text again.
std::string TFolderTreeModel::ExpandedKeysText() const
{
    std::string text;
    for (const auto& key : FExpandedKeys) {
        if (!text.empty())
            text += '|';
        if (key.find_first_of("|\"") == std::string::npos) {
            text += key;
            continue;
        }
        text += '"';
        for (const char c : key) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Replaces all expanded keys with those in the text. Empty entries are skipped, and AddExpandedKey
// takes care of order and duplicates, so the text need not be sorted.
void TFolderTreeModel::RestoreExpandedKeys(std::string_view AKeys)
{
    FExpandedKeys.clear();
    size_t index = 0;
    while (index < AKeys.size()) {
        std::string key;
        if (AKeys[index] == '"') {
            ++index;
            while (index < AKeys.size()) {
                if (AKeys[index] == '"') {
                    // Inside quotes, two quotes in a row stand for one literal quote; a single one
                    // ends the quoted part. If the closing quote is missing, the key runs to the
                    // end of the text.
                    if (index + 1 < AKeys.size() && AKeys[index + 1] == '"') {
                        key += '"';
                        index += 2;
                        continue;
                    }
                    ++index;
                    break;
                }
                key += AKeys[index++];
            }
            // Characters between a closing quote and the next bar are added to the key instead of
            // being lost.
            while (index < AKeys.size() && AKeys[index] != '|')
                key += AKeys[index++];
        } else {
            while (index < AKeys.size() && AKeys[index] != '|')
                key += AKeys[index++];
        }
        if (!key.empty())
            AddExpandedKey(std::move(key));
        if (index < AKeys.size())
            ++index;
    }
    // Set even for an empty text, so the next SetMailboxData does not expand everything and a
    // fully collapsed tree stays that way.
    FExpandedInitialized = true;
    RebuildRows();
    Repaint();
}

// Flips the expanded state of a row that has children and ignores other rows. The key is worked
// out first because the row reference no longer holds after RebuildRows.
void TFolderTreeModel::ToggleRow(int32_t AIndex)
{
    if (!IsRow(AIndex) || !FRows[static_cast<size_t>(AIndex)].HasChildren)
        return;
    const auto& row = FRows[static_cast<size_t>(AIndex)];
    std::string key;
    switch (row.Kind) {
    case ftrkFavoritesHeader:
        key = FavoritesKey;
        break;
    case ftrkAccountHeader:
        if (row.AccountIndex < 0 || static_cast<size_t>(row.AccountIndex) >= FAccounts.size())
            return;
        key = AccountKey(FAccounts[static_cast<size_t>(row.AccountIndex)]);
        break;
    case ftrkSharedMailboxHeader:
    case ftrkFolder:
        if (const auto* folder = Folder(row.AccountIndex, row.FolderIndex))
            key = FolderKey(*folder);
        else
            return;
        break;
    case ftrkUnifiedInbox:
        return;
    }
    if (IsExpandedKey(key))
        RemoveExpandedKey(key);
    else
        AddExpandedKey(std::move(key));
    RebuildRows();
    Repaint();
    // Raised last, so a listener already sees the new rows and keys.
    if (OnExpansionChanged)
        OnExpansionChanged();
}

// ---- Selection ----------------------------------------------------------------------------

int32_t TFolderTreeModel::FindSelectedFolderRow() const
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        const auto& row = FRows[static_cast<size_t>(i)];
        if (row.Kind != ftrkFolder)
            continue;
        const auto* folder = Folder(row.AccountIndex, row.FolderIndex);
        if (folder != nullptr && folder->Id == FSelectedFolderId && folder->AccountId == FSelectedAccountId)
            return i;
    }
    return -1;
}

void TFolderTreeModel::SelectFolderIds(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool ANotify)
{
    // Has to be computed before the stored ids are overwritten.
    const bool changed = FUnifiedInboxSelected || AAccountId != FSelectedAccountId || AFolderId != FSelectedFolderId;
    FUnifiedInboxSelected = false;
    FSelectedAccountId = AAccountId;
    FSelectedFolderId = AFolderId;
    if (FindSelectedFolderRow() < 0) {
        // Hidden, inside a collapsed parent or not in the data: the ids stay stored.
        Repaint();
        return;
    }
    // Scrolling comes before OnChange, so a listener sees the final offset.
    EnsureSelectedVisible();
    if (changed && ANotify && OnChange)
        OnChange();
    Repaint();
}

void TFolderTreeModel::SelectFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool ANotify)
{
    // Copies: the arguments may be the stored ids themselves.
    SelectFolderIds(Core::TEntityId(AAccountId), Core::TEntityId(AFolderId), ANotify);
}

// Does nothing without an inbox, leaving the earlier selection in place.
void TFolderTreeModel::SelectUnifiedInbox(bool ANotify)
{
    if (!HasAnyInbox())
        return;
    const bool wasSelected = FUnifiedInboxSelected;
    // The unified inbox row exists only while favorites are expanded, so a collapsed section is
    // opened first.
    if (!IsExpandedKey(FavoritesKey)) {
        AddExpandedKey(FavoritesKey);
        RebuildRows();
    }
    FUnifiedInboxSelected = true;
    // The flag and the folder ids exclude each other; clearing the ids keeps the old folder from
    // being selected as well.
    FSelectedAccountId.clear();
    FSelectedFolderId.clear();
    EnsureSelectedVisible();
    Repaint();
    if (!wasSelected && ANotify && OnChange)
        OnChange();
}

// Selects a folder or the unified inbox; header rows expand or collapse instead.
void TFolderTreeModel::ActivateRow(int32_t AIndex, bool ANotify)
{
    if (!IsRow(AIndex))
        return;
    const auto& row = FRows[static_cast<size_t>(AIndex)];
    if (row.Kind == ftrkUnifiedInbox) {
        SelectUnifiedInbox(ANotify);
    } else if (row.Kind == ftrkFolder) {
        if (const auto* folder = Folder(row.AccountIndex, row.FolderIndex))
            SelectFolder(folder->AccountId, folder->Id, ANotify);
    } else {
        ToggleRow(AIndex);
        Repaint();
    }
}

bool TFolderTreeModel::SelectedIsFavorite() const
{
    if (FUnifiedInboxSelected)
        return false;
    return std::find(FFavoriteFolderIds.begin(), FFavoriteFolderIds.end(), FSelectedFolderId) != FFavoriteFolderIds.end();
}

// Searches the data rather than the rows, so a selected folder inside a collapsed parent is still
// found. Both outputs are reset first and stay empty on false, which is also the answer for the
// unified inbox.
bool TFolderTreeModel::TryGetSelected(Domain::TMailAccount& AAccount, Domain::TMailFolder& AFolder) const
{
    AAccount = {};
    AFolder = {};
    if (FUnifiedInboxSelected)
        return false;
    for (size_t i = 0; i < FAccounts.size(); ++i) {
        if (FAccounts[i].Id != FSelectedAccountId || i >= FFolderGroups.size())
            continue;
        for (const auto& folder : FFolderGroups[i])
            if (folder.Id == FSelectedFolderId) {
                AAccount = FAccounts[i];
                AFolder = folder;
                return true;
            }
    }
    return false;
}

// Compares ids, so both rows of a selected favorite count as selected, the pinned one and the one
// under its account.
bool TFolderTreeModel::IsRowSelected(int32_t AIndex) const
{
    if (!IsRow(AIndex))
        return false;
    const auto& row = FRows[static_cast<size_t>(AIndex)];
    if (row.Kind == ftrkUnifiedInbox)
        return FUnifiedInboxSelected;
    if (row.Kind != ftrkFolder || FUnifiedInboxSelected)
        return false;
    const auto* folder = Folder(row.AccountIndex, row.FolderIndex);
    return folder != nullptr && folder->Id == FSelectedFolderId && folder->AccountId == FSelectedAccountId;
}

int32_t TFolderTreeModel::CurrentRow() const
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        const auto kind = FRows[static_cast<size_t>(i)].Kind;
        if ((kind == ftrkUnifiedInbox || kind == ftrkFolder) && IsRowSelected(i))
            return i;
    }
    return -1;
}

// Returns a copy, which stays usable after the rows or folders are rebuilt. Rows that stand for no
// folder give a default folder.
Domain::TMailFolder TFolderTreeModel::FolderOfRow(int32_t AIndex) const
{
    if (!IsRow(AIndex))
        return {};
    const auto& row = FRows[static_cast<size_t>(AIndex)];
    if (row.Kind != ftrkFolder && row.Kind != ftrkSharedMailboxHeader)
        return {};
    const auto* folder = Folder(row.AccountIndex, row.FolderIndex);
    return folder != nullptr ? *folder : Domain::TMailFolder {};
}

// ---- Scroll model -------------------------------------------------------------------------

void TFolderTreeModel::SetViewportHeight(float AValue)
{
    FViewportHeight = std::max(0.0f, AValue);
    SetScrollOffset(FScrollOffset);
    // SetScrollOffset stays silent when the offset hardly moves, but the visible height has
    // changed as well, so the callback is raised here in any case.
    if (OnScrollChanged)
        OnScrollChanged();
}

float TFolderTreeModel::ContentHeight() const { return FRows.empty() ? 0 : FRows.back().Top + FRows.back().Height; }

float TFolderTreeModel::ScrollContentHeight() const { return std::max(0.0f, ContentHeight() - FFavoritesPaneHeight); }

float TFolderTreeModel::ScrollViewportHeight() const { return std::max(0.0f, ViewportHeight() - FFavoritesPaneHeight); }

// The pinned pane is taken off both heights. With content of 500, a viewport of 300 and a pane of
// 60, the scrolled part is 440 high, 240 of it visible, so the largest offset is 200.
float TFolderTreeModel::MaxScrollOffset() const { return std::max(0.0f, ScrollContentHeight() - ScrollViewportHeight()); }

bool TFolderTreeModel::IsPinnedRow(int32_t AIndex) const
{
    if (!IsRow(AIndex))
        return false;
    const auto& row = FRows[static_cast<size_t>(AIndex)];
    return row.Kind == ftrkFavoritesHeader || row.Kind == ftrkUnifiedInbox || row.IsFavorite;
}

// Converts a content position to a position in the view; pinned rows ignore the offset. An invalid
// index gives 0, which is also the top of the first row.
float TFolderTreeModel::RowVisualTop(int32_t AIndex) const
{
    if (!IsRow(AIndex))
        return 0;
    const float top = FRows[static_cast<size_t>(AIndex)].Top;
    return IsPinnedRow(AIndex) ? top : top - FScrollOffset;
}

// Hit test by binary search, returning -1 for gaps and for points beyond the rows.
int32_t TFolderTreeModel::RowAtY(float AY) const
{
    int32_t low = 0;
    int32_t high = FFavoritesRowCount - 1;
    float y = AY;
    // A point inside the pane can hit pinned rows only, even if scrolled rows lie beneath it.
    // Below the pane the offset is added: at an offset of 100, a point at 180 looks for the row at
    // content position 280.
    if (AY >= FFavoritesPaneHeight) {
        low = FFavoritesRowCount;
        high = RowCount() - 1;
        y = AY + FScrollOffset;
    }
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const auto& row = FRows[static_cast<size_t>(middle)];
        if (y < row.Top)
            high = middle - 1;
        else if (y >= row.Top + row.Height)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

void TFolderTreeModel::SetScrollOffset(float AValue)
{
    const float value = std::clamp(AValue, 0.0f, MaxScrollOffset());
    // Moves of less than 0.1 are ignored and raise neither the callback nor a repaint.
    if (std::fabs(value - FScrollOffset) < 0.1f)
        return;
    FScrollOffset = value;
    if (OnScrollChanged)
        OnScrollChanged();
    Repaint();
}

void TFolderTreeModel::EnsureSelectedVisible()
{
    if (FUnifiedInboxSelected)
        for (const auto& row : FRows)
            if (row.Kind == ftrkUnifiedInbox)
                return;
    const int32_t index = FindSelectedFolderRow();
    // Pinned rows are in view at any offset. As the first matching row is used, selecting a
    // favorite while that section is open does not scroll the account rows.
    if (index < 0 || IsPinnedRow(index))
        return;
    const auto& row = FRows[static_cast<size_t>(index)];
    const float bottom = row.Top + row.Height;
    // A row hidden above is moved right under the pane, one hidden below to the bottom edge. With
    // a pane of 60, a scrolled viewport of 240 and an offset of 0, a row from 400 to 424 ends
    // below 300, so the offset becomes 424 - 60 - 240 = 124.
    if (FScrollOffset + FFavoritesPaneHeight > row.Top)
        SetScrollOffset(row.Top - FFavoritesPaneHeight);
    else if (bottom > FScrollOffset + FFavoritesPaneHeight + ScrollViewportHeight())
        SetScrollOffset(bottom - FFavoritesPaneHeight - ScrollViewportHeight());
}

// ---- Pointer and drag ---------------------------------------------------------------------

bool TFolderTreeModel::SetHoveredRow(int32_t AIndex)
{
    if (AIndex == FHoveredRow)
        return false;
    FHoveredRow = AIndex;
    return true;
}

bool TFolderTreeModel::SetDragTargetRow(int32_t AIndex)
{
    if (AIndex == FDragTargetRow)
        return false;
    FDragTargetRow = AIndex;
    Repaint();
    return true;
}

// Decides whether the messages may be dropped on the row. AFolder is filled only on success and is
// a copy, so it does not depend on later rebuilds.
bool TFolderTreeModel::ResolveMessagesDrop(int32_t ARow, const std::vector<Domain::TMailMessage>* AMessages,
    Domain::TMailFolder& AFolder) const
{
    AFolder = {};
    if (AMessages == nullptr || !IsRow(ARow) || FRows[static_cast<size_t>(ARow)].Kind != ftrkFolder)
        return false;
    const Domain::TMailFolder folder = FolderOfRow(ARow);
    if (!Core::IsEntityId(folder.Id) || !Core::IsEntityId(folder.AccountId) || AMessages->empty())
        return false;
    // One message of another account or already in the target refuses the whole drop.
    for (const auto& message : *AMessages)
        if (!Core::IsEntityId(message.Id) || message.AccountId != folder.AccountId || message.FolderId == folder.Id)
            return false;
    AFolder = folder;
    return true;
}

// Called while a drag moves, with the current time passed in. Returns true while a collapsed
// folder is waiting to expand, and false if the row does not qualify or has just been expanded.
bool TFolderTreeModel::UpdateDragExpand(int32_t ARow, const std::vector<Domain::TMailMessage>* AMessages, uint64_t ANowMs)
{
    // IsRow is tested before the row is indexed. Favorites never qualify, as they have no
    // children, and only the first message's account is compared.
    const bool candidate = AMessages != nullptr && !AMessages->empty() && IsRow(ARow)
        && FRows[static_cast<size_t>(ARow)].Kind == ftrkFolder && FRows[static_cast<size_t>(ARow)].HasChildren
        && !FRows[static_cast<size_t>(ARow)].Expanded && AMessages->front().AccountId == FolderOfRow(ARow).AccountId;
    if (!candidate) {
        StopDragExpand();
        return false;
    }
    if (ARow == FDragExpandRow) {
        // The clock runs from the first call for this row; moving to another row starts it again.
        // With a delay of 650, a row first seen at 1000 expands on a call at 1650 or later.
        if (ANowMs - FDragExpandStartedTick >= DragExpandDelayMs) {
            DragExpandTimerFired();
            return false;
        }
        return true;
    }
    FDragExpandRow = ARow;
    FDragExpandStartedTick = ANowMs;
    return true;
}

// Expands the waiting row, either from a timer or from UpdateDragExpand. The check for Expanded
// matters because ToggleRow would collapse a row opened in the meantime.
void TFolderTreeModel::DragExpandTimerFired()
{
    const int32_t row = FDragExpandRow;
    // The row may be gone after a rebuild; then nothing expands.
    if (IsRow(row) && FRows[static_cast<size_t>(row)].HasChildren && !FRows[static_cast<size_t>(row)].Expanded)
        ToggleRow(row);
    StopDragExpand();
}

void TFolderTreeModel::StopDragExpand()
{
    FDragExpandRow = -1;
    FDragExpandStartedTick = 0;
}

void TFolderTreeModel::Repaint()
{
    if (OnRepaint)
        OnRepaint();
}

}
