#pragma once

// What the steps of one Microsoft Graph account run share: the account, its settings,
// the client of the signed-in mailbox, the local-folder snapshot, the server folder list
// of the hierarchy mirror and the six well-known folders as the server resolved them.

#include "Core/SyncSchedule.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Mail/MovedMessages.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TSentMessageCandidates;

struct TGraphWellKnownFolder {
    const char* Name;
    Domain::TMailFolderKind Kind;
};

// The fixed order of the well-known folders (index 0 to 5).
inline constexpr std::array<TGraphWellKnownFolder, 6> GraphWellKnownFolders {{{"inbox", Domain::mfkInbox},
    {"drafts", Domain::mfkDrafts}, {"sentitems", Domain::mfkSent}, {"deleteditems", Domain::mfkDeleted},
    {"junkemail", Domain::mfkJunk}, {"archive", Domain::mfkArchive}}};

struct TGraphSyncRun {
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    Core::TEntityId AccountId;
    Core::TEntityId PreferredFolderId;
    Core::TVelmoraSyncPhase SyncPhase = Core::vmspNormal;
    TMicrosoftGraphClient* Client = nullptr;
    // Message page size and minimum received time (none: no window) of the mail folders,
    // shared mail folders included.
    int32_t PageSize = 100;
    // When the folder visit under way began to read the server: a local read or flag change
    // made before it and no longer queued is on the server, so what the visit reads is newer.
    Core::TDateTime StatesReadSince;
    Core::TDateTime WindowStart;
    std::vector<Domain::TMailFolder> LocalFolders;
    std::vector<TGraphFolderSummary> ServerFolders;
    std::array<TGraphFolderSummary, 6> WellKnown;
    TSentMessageCandidates* SentCandidates = nullptr;
    // The messages the upload had the server move, for the changes queued after them.
    TMovedMessages MovedMessages;

    Core::TEntityId GraphFolderId(const std::string& AServerId) const;
    Core::TEntityId LocalFolderIdForServerId(const std::string& AServerId) const;
    int WellKnownFolderIndex(const std::string& AServerId) const;
    bool ServerFolderExists(const std::string& AServerId) const;
};

// One shared resource's pass: the run, the owner (trimmed, lower case), the client of the
// owner's mailbox and the owner's server folders as read for the resource.
struct TGraphSharedRun {
    TGraphSyncRun& Run;
    std::string Owner;
    std::unique_ptr<TMicrosoftGraphClient> Client;
    std::vector<TGraphFolderSummary> ServerFolders;
    Core::TEntityId RootId;

    // The local id of a shared-mailbox folder of the owner: stable over the account, the
    // owner and the server folder id.
    Core::TEntityId SharedFolderId(const std::string& AServerFolderId) const;
};

// Whether a text holds nothing but blanks (the run's steps share it, so that their files
// can be compiled together).
inline bool Blank(std::string_view AText) { return Core::Trim(AText).empty(); }

// The Graph path segment of a local folder: the well-known name of a standard folder,
// else its server id (possibly empty).
std::string GraphFolderPath(const Domain::TMailFolder& AFolder);

}
