/*
 * Ties an account's local folders to the server's mailbox names and works out the limits, date
 * windows and visiting order of a run. MapImapStandardFolders has to come first: it stores server
 * names as the ServerId of the standard folders, and SyncImapFolderList reads those ids back to
 * see which listed mailboxes are left to mirror as custom folders. The upload runs between the
 * two, so the mirror also consults the queue of pending operations. The limit, window and pass
 * functions are small calculations the synchronizer uses while it visits folders, and
 * TImapCompletedInboxWindows remembers between runs which accounts had their quick inbox pass.
 */
#include "Infrastructure/Imap/ImapSyncPolicy.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/SyncToken.h"

#include <algorithm>
#include <ctime>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TMailFolderKind;

namespace {

struct TKindNames {
    // At most one entry per kind: RemoteFolderMatchesKind stops at the first entry of the kind and
    // ignores later ones.
    TMailFolderKind Kind;
    // Must be written in lower case, since the folded leaf name is compared with them byte for
    // byte. The views point at string literals and so stay valid for the whole program.
    std::vector<std::string_view> Names;
};

const std::vector<TKindNames>& KindNameTable()
{
    static const std::vector<TKindNames> table = {
        {Domain::mfkDrafts, {"draft", "drafts", "entwurf", "entwürfe", "entwuerfe"}},
        {Domain::mfkSent, {"sent", "sent items", "sent mail", "gesendet", "gesendete elemente"}},
        {Domain::mfkDeleted,
            {"trash", "deleted", "deleted items", "papierkorb", "gelöscht", "geloescht", "gelöschte elemente",
                "geloeschte elemente"}},
        {Domain::mfkJunk, {"junk", "junk email", "spam", "junk-e-mail"}},
        {Domain::mfkArchive, {"archive", "archives", "archiv"}},
    };
    return table;
}

// ASCII letters and the German umlauts of the table fold to lower case.
std::string LowerLeaf(std::string_view AText)
{
    // Handles the ASCII letters only; the bytes of an umlaut pass through and are folded by the
    // loop below.
    std::string out = Core::AsciiLowerCase(AText);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != 0xC3)
            continue;
        auto& next = reinterpret_cast<unsigned char&>(out[i + 1]);
        // In UTF-8, Ä, Ö and Ü are C3 84, C3 96 and C3 9C, and their small forms lie 0x20 higher:
        // "ENTWÜRFE" holds C3 9C, which becomes C3 BC and matches "entwürfe". Other letters after
        // C3, such as ß (C3 9F), stay as they are.
        if (next == 0x84 || next == 0x96 || next == 0x9C)
            next = static_cast<unsigned char>(next + 0x20);
        // Steps over the second byte of the pair, which has been dealt with.
        ++i;
    }
    return out;
}

bool Listed(const std::vector<std::string>& ANames, std::string_view AName)
{
    return std::any_of(ANames.begin(), ANames.end(),
        [&](const std::string& listed) { return Core::AsciiEqualsIgnoreCase(listed, AName); });
}

// Searches the whole token, because the marker stands alone in a newly mirrored folder but follows
// the UID validity and other entries once VisitFolder has written the token.
bool HasMarker(std::string_view AToken)
{
    return Core::AsciiFindIgnoreCase(AToken, ImapFolderMarker) != std::string_view::npos;
}

// The result points into AFolders, so it is valid only while that vector is neither changed nor
// destroyed. Folders without a ServerId are passed over, so an empty name finds nothing.
const TMailFolder* StandardFolderWithServerId(const std::vector<TMailFolder>& AFolders, std::string_view AName)
{
    for (const auto& folder : AFolders)
        if (IsImapStandardFolderKind(folder.Kind) && !folder.ServerId.empty()
            && Core::AsciiEqualsIgnoreCase(folder.ServerId, AName))
            return &folder;
    return nullptr;
}

}

// With '/' as separator, "Work/ Sent " gives "Sent", and "Work/" gives an empty leaf, for which
// SyncImapFolderList falls back to the full name.
std::string RemoteFolderLeafName(std::string_view AName, char ASeparator)
{
    std::string_view name = Core::Trim(AName);
    if (ASeparator != 0) {
        size_t last = name.rfind(ASeparator);
        if (last != std::string_view::npos)
            return std::string(Core::Trim(name.substr(last + 1)));
    }
    return std::string(name);
}

bool RemoteFolderMatchesKind(std::string_view AName, char ASeparator, TMailFolderKind AKind)
{
    // The leaf is not used here, so "Work/INBOX" is an ordinary mailbox and does not compete for
    // the inbox.
    if (AKind == Domain::mfkInbox)
        return Core::AsciiEqualsIgnoreCase(AName, "INBOX");
    std::string leaf = LowerLeaf(RemoteFolderLeafName(AName, ASeparator));
    for (const auto& entry : KindNameTable())
        if (entry.Kind == AKind)
            return std::find(entry.Names.begin(), entry.Names.end(), leaf) != entry.Names.end();
    return false;
}

Domain::TMailFolderKind FolderKindOfSpecialUse(std::string_view AAttribute)
{
    static const std::pair<std::string_view, TMailFolderKind> uses[] = {{"\\Drafts", Domain::mfkDrafts},
        {"\\Sent", Domain::mfkSent}, {"\\Trash", Domain::mfkDeleted}, {"\\Junk", Domain::mfkJunk},
        {"\\Archive", Domain::mfkArchive}};
    for (const auto& [attribute, kind] : uses)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(AAttribute), attribute))
            return kind;
    // Doubles as the "no standard kind" answer that SpecialUseFoldersOfList filters on; attributes
    // such as \HasNoChildren end here.
    return Domain::mfkCustom;
}

// Reverse of FolderKindOfSpecialUse; a kind added to one needs its counterpart in the other.
std::string SpecialUseOfFolderKind(Domain::TMailFolderKind AKind)
{
    switch (AKind) {
    case Domain::mfkArchive:
        return "\\Archive";
    case Domain::mfkJunk:
        return "\\Junk";
    case Domain::mfkSent:
        return "\\Sent";
    case Domain::mfkDeleted:
        return "\\Trash";
    case Domain::mfkDrafts:
        return "\\Drafts";
    default:
        return {};
    }
}

TImapSpecialUseFolders SpecialUseFoldersOfList(const std::vector<TImapListResponse>& AMailboxes)
{
    TImapSpecialUseFolders folders;
    // A mailbox with two such attributes yields two entries, one for each kind.
    for (const TImapListResponse& mailbox : AMailboxes)
        for (const std::string& attribute : mailbox.Attributes) {
            const TMailFolderKind kind = FolderKindOfSpecialUse(attribute);
            if (kind != Domain::mfkCustom)
                folders.push_back({kind, mailbox.Name});
        }
    return folders;
}

std::string RemoteNameForLocalFolder(const TMailFolder& AFolder, const std::vector<std::string>& ARemoteNames,
    char ASeparator, const TImapSpecialUseFolders& ASpecialUse)
{
    // Tried first so that a folder keeps the mailbox it already has, even if another one carries a
    // better mark or name. The listed spelling is returned: ServerId "sent" with "Sent" in the
    // list gives "Sent". A ServerId that is no longer listed falls through to the next steps.
    if (!AFolder.ServerId.empty())
        for (const auto& name : ARemoteNames)
            if (Core::AsciiEqualsIgnoreCase(name, AFolder.ServerId))
                return name;
    // The server's own mark wins over a name that merely looks like the kind; only a
    // mailbox still listed counts (the upload may have removed one).
    if (IsImapStandardFolderKind(AFolder.Kind) && AFolder.Kind != Domain::mfkInbox)
        for (const TImapSpecialUseFolder& marked : ASpecialUse)
            if (marked.Kind == AFolder.Kind)
                for (const auto& name : ARemoteNames)
                    if (Core::AsciiEqualsIgnoreCase(name, marked.Name))
                        return name;
    // List order decides between several matching names. A custom folder matches no name here, so
    // without a listed ServerId it ends with the empty result.
    for (const auto& name : ARemoteNames)
        if (RemoteFolderMatchesKind(name, ASeparator, AFolder.Kind))
            return name;
    return {};
}

Core::TEntityId LocalFolderIdForRemote(const std::vector<TMailFolder>& AFolders, const Core::TEntityId& AAccountId,
    std::string_view ARemoteName)
{
    for (const auto& folder : AFolders)
        if (!folder.ServerId.empty() && Core::AsciiEqualsIgnoreCase(folder.ServerId, ARemoteName))
            return folder.Id;
    // The same account and name lead to the same id in every run, so a mailbox mirrored again
    // meets its earlier row, and a child can name its parent's id before the parent's row is
    // written.
    return Core::StableEntityId("imap-folder:" + AAccountId, ARemoteName);
}

const std::vector<TMailFolderKind>& ImapStandardFolderKinds()
{
    static const std::vector<TMailFolderKind> kinds = {Domain::mfkInbox, Domain::mfkDrafts, Domain::mfkSent,
        Domain::mfkDeleted, Domain::mfkJunk, Domain::mfkArchive};
    return kinds;
}

bool IsImapStandardFolderKind(TMailFolderKind AKind)
{
    const auto& kinds = ImapStandardFolderKinds();
    return std::find(kinds.begin(), kinds.end(), AKind) != kinds.end();
}

void MapImapStandardFolders(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::vector<std::string>& ARemoteNames, char ASeparator, const TImapSpecialUseFolders& ASpecialUse)
{
    std::vector<TMailFolder> folders = ARepository.GetFolders(AAccountId);
    // A missing kind raises in the middle of the loop; folders of the kinds before it have been
    // saved by then.
    for (TMailFolderKind kind : ImapStandardFolderKinds()) {
        auto found = std::find_if(folders.begin(), folders.end(), [&](const TMailFolder& f) { return f.Kind == kind; });
        if (found == folders.end())
            throw Core::EInvalidOperation(
                Core::FormatMessage("Der lokale Standardordner %d fehlt.", {std::to_string(static_cast<int>(kind))}));
        std::string remote = RemoteNameForLocalFolder(*found, ARemoteNames, ASeparator, ASpecialUse);
        // The comparison is exact, so a mere change of case on the server is stored too. When
        // nothing matches, the old ServerId stays in place instead of being cleared.
        if (!remote.empty() && remote != found->ServerId) {
            found->ServerId = remote;
            ARepository.SaveFolder(*found);
        }
    }
}

std::string DeletedFolderMailbox(const Domain::TMailOperation& ADeletion, const std::vector<std::string>& ARemoteNames)
{
    const std::string asked = SyncTokenDecodedValue(ADeletion.TextValue, ImapRenamingKey);
    // The asked name counts only when the old one has left the list. With "Projects" renamed to
    // "Work", a list holding just "Work" gives "Work"; a list that still holds "Projects" gives
    // "Projects".
    if (!asked.empty() && !Listed(ARemoteNames, ADeletion.MessageServerId) && Listed(ARemoteNames, asked))
        return asked;
    return ADeletion.MessageServerId;
}

namespace {

// The server paths of the account's folder deletions that are still queued.
std::vector<std::string> QueuedFolderDeletions(
    Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId, const std::vector<std::string>& ARemoteNames)
{
    std::vector<std::string> paths;
    for (const auto& operation : ARepository.GetPendingOperations(AAccountId))
        if (operation.Kind == Domain::mokDeleteFolder && !Core::Trim(operation.MessageServerId).empty())
            paths.push_back(DeletedFolderMailbox(operation, ARemoteNames));
    return paths;
}

// The mailboxes a queued folder creation or copy makes for a local folder that has none
// yet: a run that made the mailbox and ended before it wrote the folder's server id (or
// whose copy failed after the CREATE) left it listed, and the queued change takes it for
// that folder; mirrored as a folder of its own, it would be a second folder of one
// mailbox.
std::vector<std::string> QueuedFolderClaims(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::vector<TMailFolder>& AFolders, char ASeparator)
{
    std::vector<std::string> names;
    const auto find = [&](const Core::TEntityId& AId) -> const TMailFolder* {
        for (const TMailFolder& folder : AFolders)
            if (folder.Id == AId)
                return &folder;
        return nullptr;
    };
    for (const auto& operation : ARepository.GetPendingOperations(AAccountId)) {
        if (operation.Kind != Domain::mokCreateFolder && operation.Kind != Domain::mokCopyFolder)
            continue;
        // For these two kinds of operation, MessageId holds the id of a local folder.
        const TMailFolder* folder = find(operation.MessageId);
        // A folder that already has a ServerId is bound to its mailbox and needs no claim; one
        // without a name gives nothing to compare.
        if (!folder || !Core::Trim(folder->ServerId).empty() || Core::Trim(folder->DisplayName).empty())
            continue;
        const std::string leaf = Core::TrimCopy(folder->DisplayName);
        if (!Core::IsEntityId(folder->ParentId)) {
            names.push_back(leaf);
            continue;
        }
        // The full name can be built only when the parent has a mailbox itself: parent "Work",
        // separator '/' and leaf "2024" claim "Work/2024". Otherwise the folder adds no claim.
        const TMailFolder* parent = find(folder->ParentId);
        if (parent && ASeparator != 0 && !Core::Trim(parent->ServerId).empty())
            names.push_back(Core::TrimCopy(parent->ServerId) + ASeparator + leaf);
    }
    return names;
}

// Whether AName is one of ADeleted or lies below one of them.
bool InDeletedTree(const std::vector<std::string>& ADeleted, std::string_view AName, char ASeparator)
{
    for (const auto& path : ADeleted) {
        if (Core::AsciiEqualsIgnoreCase(AName, path))
            return true;
        // The character after the path must be the separator, so "Work/2024" lies below "Work" but
        // "Workshop" does not. The size test comes first because it keeps the index within AName.
        if (ASeparator != 0 && AName.size() > path.size() + 1 && AName[path.size()] == ASeparator
            && Core::AsciiStartsWithIgnoreCase(AName, path))
            return true;
    }
    return false;
}

}

// ARemoteNames must be a list that was really read: a mailbox missing from it counts as gone, so
// an empty list removes every marked custom folder of the account. Run raises before it gets here
// when the list cannot be read.
void SyncImapFolderList(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::vector<std::string>& ARemoteNames, char ASeparator, Core::TVelmoraSyncPhase APhase,
    const std::function<void()>& AYield)
{
    if (APhase == Core::vmspInboxPriority || APhase == Core::vmspSelectedPriority)
        return;
    // Matching, parents and the final removal all work on this one copy; the store is asked again
    // only where a change made meanwhile matters.
    const std::vector<TMailFolder> snapshot = ARepository.GetFolders(AAccountId);
    // The list was read at the start of the run; a folder the user deleted since then is
    // still in it while its deletion waits in the queue. Such a folder is not mirrored.
    // A deletion that lands while the mirror writes is caught by the second look below.
    const std::vector<std::string> deleted = QueuedFolderDeletions(ARepository, AAccountId, ARemoteNames);
    const std::vector<std::string> claimed = QueuedFolderClaims(ARepository, AAccountId, snapshot, ASeparator);
    std::vector<std::pair<Core::TEntityId, std::string>> saved;
    for (size_t index = 0; index < ARemoteNames.size(); ++index) {
        const std::string& name = ARemoteNames[index];
        if (Core::Trim(name).empty())
            continue;
        if (StandardFolderWithServerId(snapshot, name))
            continue;
        if (InDeletedTree(deleted, name, ASeparator))
            continue;
        // A claimed name is left to the queued operation only while no local folder holds it as
        // ServerId; a mailbox that is already mirrored goes on being updated.
        if (InDeletedTree(claimed, name, ASeparator)
            && std::none_of(snapshot.begin(), snapshot.end(),
                [&](const TMailFolder& AExisting) { return Core::AsciiEqualsIgnoreCase(AExisting.ServerId, name); }))
            continue;
        TMailFolder folder;
        folder.Id = LocalFolderIdForRemote(snapshot, AAccountId, name);
        folder.AccountId = AAccountId;
        folder.Kind = Domain::mfkCustom;
        std::string leaf = RemoteFolderLeafName(name, ASeparator);
        folder.DisplayName = leaf.empty() ? name : leaf;
        folder.ServerId = name;
        // The index counts skipped mailboxes as well, so the numbers follow the server's list with
        // gaps: the first name gets 200, the third 220.
        folder.SortOrder = static_cast<int32_t>(200 + 10 * index);
        folder.UnreadCount = 0;
        folder.SyncToken = std::string(ImapFolderMarker);
        // Keeps the token of an already mirrored folder. Reset to the bare marker, it would lose
        // its "imap-modseq" and "idate1" entries, and the next visit would ask for changes from
        // zero and fetch the dates of known messages again.
        for (const auto& existing : snapshot)
            if (existing.Id == folder.Id && HasMarker(existing.SyncToken)) {
                folder.SyncToken = existing.SyncToken;
                break;
            }
        // For "Work/2024/Q1" the parent is "Work/2024". A standard folder with that name is taken
        // first, since the mirror makes no row for it; a parent that is not listed at all leaves
        // ParentId unset.
        if (ASeparator != 0) {
            size_t last = name.rfind(ASeparator);
            if (last != std::string::npos) {
                std::string parentName = name.substr(0, last);
                if (const TMailFolder* standard = StandardFolderWithServerId(snapshot, parentName))
                    folder.ParentId = standard->Id;
                else if (Listed(ARemoteNames, parentName))
                    folder.ParentId = LocalFolderIdForRemote(snapshot, AAccountId, parentName);
            }
        }
        // A folder of the snapshot that is gone from the store since was deleted meanwhile
        // (its deletion may even be done already, out of the queue): it stays deleted.
        const bool known = std::any_of(
            snapshot.begin(), snapshot.end(), [&](const TMailFolder& AExisting) { return AExisting.Id == folder.Id; });
        // UpdateCachedFolder returning false means the row has gone, so it is not recreated.
        // SaveFolder is kept for ids the snapshot did not hold.
        if (known) {
            if (!ARepository.UpdateCachedFolder(folder))
                continue;
        } else
            ARepository.SaveFolder(folder);
        // Only rows written in this run are noted, since these are the ones a deletion queued
        // meanwhile may have to take out again.
        saved.emplace_back(folder.Id, name);
        if (AYield)
            AYield();
    }
    // A folder deleted locally between the first look and its write was written back by
    // the mirror; its deletion is queued now, so the written row goes again.
    const std::vector<std::string> deletedSince = QueuedFolderDeletions(ARepository, AAccountId, ARemoteNames);
    for (const auto& [id, name] : saved)
        if (InDeletedTree(deletedSince, name, ASeparator))
            ARepository.DeleteCachedFolder(id);
    // The marker limits the removal to folders that came from the server's list; a custom folder
    // without it stays, whether its mailbox is listed or not.
    for (const auto& folder : snapshot)
        // A mirrored folder whose mailbox a standard folder took over (the server marked it
        // with its special use) goes too: one mailbox has one local folder.
        if (folder.Kind == Domain::mfkCustom && HasMarker(folder.SyncToken)
            && (!Listed(ARemoteNames, folder.ServerId) || StandardFolderWithServerId(snapshot, folder.ServerId)))
            ARepository.DeleteCachedFolder(folder.Id);
}

int ClampImapSyncLimit(int ALimit)
{
    if (ALimit <= 0)
        return 250;
    if (ALimit > 9999)
        return 10000;
    return ALimit;
}

std::vector<uint32_t> NewestImapUids(const std::vector<uint32_t>& AUids, int ALimit)
{
    // Relies on ascending order, where the newest UIDs stand last: {3, 7, 9, 12} with limit 2
    // gives {9, 12}. With limit 0 the clamp makes it 250, and all four are returned.
    size_t n = std::min(AUids.size(), static_cast<size_t>(ClampImapSyncLimit(ALimit)));
    return std::vector<uint32_t>(AUids.end() - static_cast<std::ptrdiff_t>(n), AUids.end());
}

int ImapQuickSyncLimit(int ASyncLimit)
{
    return Core::ClampQuickSyncLimit(ASyncLimit);
}

int ImapBackfillLimit(int ASyncLimit)
{
    // The clamp runs first, so an unset limit of 0 becomes 250 and then 100, while 30 stays 30.
    return std::min(ClampImapSyncLimit(ASyncLimit), 100);
}

Core::TDateTime ImapSyncWindowStart(Core::TDateTime ANowUtc, int ASyncDays)
{
    return Core::SyncWindowStart(ANowUtc, ASyncDays);
}

Core::TDateTime ImapQuickWindowStart(Core::TDateTime ANowUtc)
{
    return Core::QuickSyncWindowStart(ANowUtc);
}

// SINCE compares calendar days without time or zone, so the zone used here decides the day: a
// start at 23:30 UTC on the 4th is sent as the 5th on a machine one hour ahead of UTC.
Core::TDateTime ImapSearchDate(Core::TDateTime AWindowStartUtc)
{
    std::time_t seconds = static_cast<std::time_t>(AWindowStartUtc.UnixMilliseconds() / 1000);
    std::tm local {};
    // Should the conversion fail, the UTC day is used. localtime_r fills the caller's own struct,
    // so other threads cannot overwrite the result.
    if (!localtime_r(&seconds, &local))
        return AWindowStartUtc.DateOnly();
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    return Core::TDateTime::Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Run goes through the folder list once for each pass from 0 to 2 and visits a folder when this
// value equals the pass, so -1 leaves it out.
int ImapFolderSyncPass(bool AFullMailSync, const TMailFolder& AFolder, const Core::TEntityId& APreferredFolderId,
    Core::TVelmoraSyncPhase APhase)
{
    return Core::FolderSyncPass(AFullMailSync, AFolder.Kind == Domain::mfkInbox, AFolder.Id == APreferredFolderId, APhase);
}

bool TImapCompletedInboxWindows::Contains(std::string_view AAccountId) const
{
    return std::any_of(FItems.begin(), FItems.end(),
        [&](const std::string& item) { return Core::AsciiEqualsIgnoreCase(item, AAccountId); });
}

// VisitFolder calls this only after the folder's new state is stored, so a quick pass that was
// cancelled is done again as a quick one.
void TImapCompletedInboxWindows::Add(std::string_view AAccountId)
{
    if (Contains(AAccountId))
        return;
    // Has to order by the same case-blind comparison as Contains, or the list would lose its
    // sorting: "B2" goes between "a1" and "c3".
    auto position = std::lower_bound(FItems.begin(), FItems.end(), AAccountId,
        [](const std::string& a, std::string_view b) { return Core::AsciiCompareIgnoreCase(a, b) < 0; });
    FItems.insert(position, std::string(AAccountId));
}

// Decides how VisitFolder chooses messages: a quick visit searches from the quick window's date
// and takes every hit, while later inbox-priority visits take only the newest few up to the quick
// limit.
bool IsQuickInboxVisit(bool AFullMailSync, const TMailFolder& AFolder, Core::TVelmoraSyncPhase APhase,
    const TImapCompletedInboxWindows& ACompleted)
{
    return !AFullMailSync && AFolder.Kind == Domain::mfkInbox && APhase == Core::vmspInboxPriority
        && !ACompleted.Contains(AFolder.AccountId);
}

}
