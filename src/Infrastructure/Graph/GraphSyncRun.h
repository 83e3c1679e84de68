#pragma once

// What the steps of one Microsoft Graph account run share: the account, its settings,
// the client of the signed-in mailbox, the local-folder snapshot, the server folder list
// of the hierarchy mirror and the six well-known folders as the server resolved them.

#include "Domain/MailEntities.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <array>
#include <string>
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
    TMicrosoftGraphClient* Client = nullptr;
    std::vector<Domain::TMailFolder> LocalFolders;
    std::vector<TGraphFolderSummary> ServerFolders;
    std::array<TGraphFolderSummary, 6> WellKnown;
    TSentMessageCandidates* SentCandidates = nullptr;

    Core::TEntityId GraphFolderId(const std::string& AServerId) const;
    Core::TEntityId LocalFolderIdForServerId(const std::string& AServerId) const;
    int WellKnownFolderIndex(const std::string& AServerId) const;
    bool ServerFolderExists(const std::string& AServerId) const;
};

// The Graph path segment of a local folder: the well-known name of a standard folder,
// else its server id (possibly empty).
std::string GraphFolderPath(const Domain::TMailFolder& AFolder);

}
