/*
 * Finds the SQLite connection of the mailbox store holding a message, through a lambda that asks
 * the manager on each call and returns nullptr when nothing is found.
 */
#include "Infrastructure/Mailbox/MailboxMessageStores.h"

#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Store/Database.h"

namespace Velmora::Infrastructure {

TMessageStoreResolver MailboxMessageStoreResolver(TVelmoraMailboxStoreManager* AStores)
{
    return [AStores](const Core::TEntityId& AMessageId) -> TSqliteConnection* {
        TVelmoraMailboxStore* store = nullptr;
        if (!AStores || !AStores->TryStoreForMessage(AMessageId, store) || !store)
            return nullptr;
        return &store->Database().Connection();
    };
}

}
