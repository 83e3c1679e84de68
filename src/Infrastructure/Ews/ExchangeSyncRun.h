#pragma once

// The state of one SynchronizeAccount call of TExchangePimSynchronizer, shared by its steps.

#include "Core/SyncSchedule.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Ews/EwsClient.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// The standard folders in their fixed order: distinguished id, local kind and the name
// of the folder in the tree of a shared mailbox.
struct TExchangeStandardFolder {
    const char* DistinguishedId;
    Domain::TMailFolderKind Kind;
    const char* SharedMailboxName;
};
inline constexpr std::array<TExchangeStandardFolder, 5> ExchangeStandardFolders {{
    {"inbox", Domain::mfkInbox, "Posteingang"},
    {"drafts", Domain::mfkDrafts, "Entwürfe"},
    {"sentitems", Domain::mfkSent, "Gesendete Elemente"},
    {"deleteditems", Domain::mfkDeleted, "Gelöschte Elemente"},
    {"junkemail", Domain::mfkJunk, "Junk-E-Mail"},
}};

// On a folder's sync token: changes read from the server's state asked for the folder's
// pages, and no pass over the whole window has read them since (the inbox's quick pass looks
// back a short while only, or the read failed): the folder's next whole pass reads them.
inline constexpr const char* PagesDueKey = "ews-pages-due";
inline constexpr const char* PagesDueMarker = "ews-pages-due:1";

// The colours (ARGB) that new calendars take in turn.
inline constexpr std::array<uint32_t, 8> ExchangeCalendarPalette {
    0xFF2B579A, 0xFF3A8D5D, 0xFF8E67B1, 0xFFC55A11, 0xFF0078D4, 0xFF498205, 0xFF881798, 0xFFCA5010};

struct TExchangeSyncRun {
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    std::unique_ptr<TExchangeEwsClient> Client;
    std::string EwsUrl;
    bool IncludePim = false;
    Core::TEntityId PreferredFolderId;
    bool FullMailSync = false;
    Core::TVelmoraSyncPhase Phase = Core::vmspNormal;
    // The server summaries of the standard folders; an entry not read stays empty.
    std::array<TEwsFolderSummary, 5> StandardSummaries;
    std::array<bool, 5> StandardSummaryRead {};
    // The primary mailbox's hierarchy as read in this run, and the snapshot of the local
    // folders taken for its walk.
    std::vector<TEwsFolderSummary> Hierarchy;
    std::vector<Domain::TMailFolder> FolderSnapshot;
    std::vector<bool> Visited;
    bool HierarchyWalked = false;
    bool HierarchyReady = false;
    // The account's pending mail operations, read after the upload of local changes.
    std::vector<Domain::TMailOperation> PendingOperations;
    // Per local folder id: the stored messages by server id, filled on first use.
    std::map<Core::TEntityId, std::map<std::string, Domain::TMailMessage>> MessageCache;
    // The start of the sync window in UTC in a full mail sync; none otherwise.
    Core::TDateTime MailWindowStart;
    // Tick count (ms) of the last quick inbox pass; set when the run starts.
    int64_t LastInboxPassTick = 0;
    // The range of appointments read (local midnight based, see the account run).
    Core::TDateTime PimWindowStart;
    Core::TDateTime PimWindowEnd;
    // The shared mailboxes whose mail the run synchronises, and those whose calendars and
    // PIM folders it reads: trimmed lower-case addresses, each once, never the own one.
    std::vector<TEwsSharedMailbox> MailSharedMailboxes;
    std::vector<TEwsSharedMailbox> PimSharedMailboxes;

    const Core::TEntityId& AccountId() const { return Account.Id; }
};

// A marker entry of a folder token: found by a substring search that ignores case.
bool HasSyncMarker(std::string_view AToken, std::string_view AMarker);
// The token with the marker appended ("|" + marker) when missing; the marker alone for a
// blank token.
std::string WithSyncMarker(const std::string& AToken, std::string_view AMarker);

// A folder of a shared mailbox: "ews-shared:" or "ews-shared-mailbox:" (letter case ignored).
bool IsSharedServerId(std::string_view AServerId);

// The id of the snapshot folder with the entry's server id (exact), else the stable id of
// "exchange-folder:" + account and the server id.
Core::TEntityId LocalFolderIdFor(const TExchangeSyncRun& ARun, const TEwsFolderSummary& AEntry);

// -1 when the trimmed id is empty, else the index of the first standard summary with
// exactly this server id, or -1.
int IndexOfStandardFolder(const TExchangeSyncRun& ARun, const std::string& AServerId);

}
