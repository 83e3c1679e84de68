#pragma once

// The distinguished EWS folders that a mailbox offers as Outlook special stores, with the
// name and resource kind they are shown under. The Outlook provider session discovers them
// and the synchronizer checks their access from the same table.

#include "Domain/Outlook.h"

namespace Velmora::Infrastructure {

struct TExchangeSpecialFolder {
    const char* DistinguishedId;
    const char* DisplayName;
    Domain::TOutlookResourceKind Kind;
};

inline constexpr TExchangeSpecialFolder ExchangeSpecialFolders[] = {
    { "archivemsgfolderroot", "Online Archive", Domain::orkOnlineArchive },
    { "publicfoldersroot", "Public Folders", Domain::orkPublicFolders },
    { "recoverableitemsroot", "Recoverable Items", Domain::orkRecoverableItems },
    { "recoverableitemsdeletions", "Recoverable Items - Deletions", Domain::orkRecoverableItems },
    { "recoverableitemsversions", "Recoverable Items - Versions", Domain::orkRecoverableItems },
    { "recoverableitemspurges", "Recoverable Items - Purges", Domain::orkRecoverableItems },
};

}
