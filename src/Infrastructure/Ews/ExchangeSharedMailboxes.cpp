// Shared mailboxes of an Exchange account: another user's mailbox that the account may
// open, mirrored as a folder tree of its own.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

std::string TExchangePimSynchronizer::SharedMailboxOwnerName(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox)
{
    const std::string address = Core::TrimCopy(AMailbox.SmtpAddress);
    std::string owner = PreferSpecificName(AMailbox.DisplayName, address);
    // A mailbox known only by its address (or by a folder name such as "Posteingang")
    // gets the name the directory has for it.
    std::string directoryName;
    if (Core::AsciiEqualsIgnoreCase(owner, address) && ARun.Client->TryResolveMailboxDisplayName(ARun.EwsUrl, address, directoryName))
        owner = PreferSpecificName(directoryName, address);
    return owner;
}

}
