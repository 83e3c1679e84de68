#pragma once

// The state of one SynchronizeAccount call of TExchangePimSynchronizer, shared by its steps.

#include "Core/SyncSchedule.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Ews/EwsClient.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// The standard folders in their fixed order: distinguished id and local kind.
struct TExchangeStandardFolder {
    const char* DistinguishedId;
    Domain::TMailFolderKind Kind;
};
inline constexpr std::array<TExchangeStandardFolder, 5> ExchangeStandardFolders {{
    {"inbox", Domain::mfkInbox},
    {"drafts", Domain::mfkDrafts},
    {"sentitems", Domain::mfkSent},
    {"deleteditems", Domain::mfkDeleted},
    {"junkemail", Domain::mfkJunk},
}};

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

    const Core::TEntityId& AccountId() const { return Account.Id; }
};

// -1 when the trimmed id is empty, else the index of the first standard summary with
// exactly this server id, or -1.
int IndexOfStandardFolder(const TExchangeSyncRun& ARun, const std::string& AServerId);

}
