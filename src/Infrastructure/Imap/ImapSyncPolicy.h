#pragma once

// How an IMAP account's local folders are tied to the server's mailboxes (by ServerId,
// the mailbox's full name as listed), how the other listed mailboxes are mirrored as
// custom folders, and the limits and date windows of a run. Names are compared
// without regard to ASCII case throughout.

#include "Application/Contracts.h"
#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Core/SyncSchedule.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Imap/ImapResponses.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// The marker of a custom folder created from the server's list.
inline constexpr std::string_view ImapFolderMarker = "imap-folder:1";
// The sync-token entry that holds the name a RENAME of the folder's mailbox asked for,
// written before the command goes out.
inline constexpr std::string_view ImapRenamingKey = "imap-renaming";

// The mailbox a queued folder deletion removes: the folder's, or, when a rename of it went
// out and its answer was lost (the server lists the name it asked for and not the old
// one), the name the server gave it.
std::string DeletedFolderMailbox(const Domain::TMailOperation& ADeletion, const std::vector<std::string>& ARemoteNames);

// The trimmed text after the last separator (0: none), trimmed; the trimmed name when
// the separator does not occur.
std::string RemoteFolderLeafName(std::string_view AName, char ASeparator);
// The inbox is the whole name "INBOX"; the other standard kinds match the leaf name by
// the folder-name table; any other kind never matches.
bool RemoteFolderMatchesKind(std::string_view AName, char ASeparator, Domain::TMailFolderKind AKind);
// A listed mailbox that the server marks with the special use of a standard kind
// (RFC 6154 §2: \Drafts, \Sent, \Trash, \Junk, \Archive).
struct TImapSpecialUseFolder {
    Domain::TMailFolderKind Kind = Domain::mfkCustom;
    std::string Name;

    bool operator==(const TImapSpecialUseFolder&) const = default;
};
using TImapSpecialUseFolders = std::vector<TImapSpecialUseFolder>;

// The standard kind of a special-use attribute (ignoring case); mfkCustom for any other.
Domain::TMailFolderKind FolderKindOfSpecialUse(std::string_view AAttribute);
// The special-use attribute that marks a mailbox of the kind ("\Archive"); empty for a
// kind without one.
std::string SpecialUseOfFolderKind(Domain::TMailFolderKind AKind);
// The mailboxes of a LIST answer that carry the special use of a standard kind, in list
// order.
TImapSpecialUseFolders SpecialUseFoldersOfList(const std::vector<TImapListResponse>& AMailboxes);

// The listed name of a local folder: the listed spelling of its ServerId, else the first
// listed mailbox the server marks with the folder's special use, else the first listed
// name of its kind, else empty.
std::string RemoteNameForLocalFolder(const Domain::TMailFolder& AFolder, const std::vector<std::string>& ARemoteNames,
    char ASeparator, const TImapSpecialUseFolders& ASpecialUse = {});
// The id of the folder in AFolders whose ServerId equals the name, else the stable id
// of the scope "imap-folder:" + account id and the name.
Core::TEntityId LocalFolderIdForRemote(const std::vector<Domain::TMailFolder>& AFolders,
    const Core::TEntityId& AAccountId, std::string_view ARemoteName);

// The standard kinds in mapping order: inbox, drafts, sent, deleted, junk, archive.
const std::vector<Domain::TMailFolderKind>& ImapStandardFolderKinds();
bool IsImapStandardFolderKind(Domain::TMailFolderKind AKind);

// Stores the remote name of each standard folder as its ServerId when it changed.
// Raises EInvalidOperation "Der lokale Standardordner %d fehlt." for a missing kind.
void MapImapStandardFolders(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::vector<std::string>& ARemoteNames, char ASeparator, const TImapSpecialUseFolders& ASpecialUse = {});

// The folder-list mirror of a run (skipped in the inbox and selected-folder phases):
// one custom folder per listed mailbox no standard folder claims, and removal of the
// mirrored folders whose mailbox is gone. A listed mailbox whose deletion is queued (it
// or a folder above it) is not mirrored. AYield is called after every saved folder.
void SyncImapFolderList(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::vector<std::string>& ARemoteNames, char ASeparator, Core::TVelmoraSyncPhase APhase,
    const std::function<void()>& AYield = {});

// SyncLimit <= 0: 250; above 9999: 10000; else SyncLimit.
int ClampImapSyncLimit(int ALimit);
// The last min(count, ClampImapSyncLimit(limit)) of an ascending UID list.
std::vector<uint32_t> NewestImapUids(const std::vector<uint32_t>& AUids, int ALimit);
// ClampQuickSyncLimit of the settings' limit (1..10000, then at most 20).
int ImapQuickSyncLimit(int ASyncLimit);
// At most min(message limit, 100) older messages per folder and run.
int ImapBackfillLimit(int ASyncLimit);
Core::TDateTime ImapSyncWindowStart(Core::TDateTime ANowUtc, int ASyncDays);
Core::TDateTime ImapQuickWindowStart(Core::TDateTime ANowUtc);
// The calendar day, in the machine's local time, of a window start: the date that a
// UID SEARCH SINCE sends.
Core::TDateTime ImapSearchDate(Core::TDateTime AWindowStartUtc);

// The pass (0, 1, 2; -1: never) in which a run visits the folder.
int ImapFolderSyncPass(bool AFullMailSync, const Domain::TMailFolder& AFolder, const Core::TEntityId& APreferredFolderId,
    Core::TVelmoraSyncPhase APhase);

// The accounts whose quick inbox pass completed, for the lifetime of a synchronizer:
// compared without regard to case, sorted, without duplicates.
class TImapCompletedInboxWindows {
public:
    bool Contains(std::string_view AAccountId) const;
    void Add(std::string_view AAccountId);
    const std::vector<std::string>& Items() const { return FItems; }

private:
    std::vector<std::string> FItems;
};

// A quick visit: not a full mail sync, the inbox, the inbox-priority phase, and the
// account's quick pass not yet completed.
bool IsQuickInboxVisit(bool AFullMailSync, const Domain::TMailFolder& AFolder, Core::TVelmoraSyncPhase APhase,
    const TImapCompletedInboxWindows& ACompleted);

}
