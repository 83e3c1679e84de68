#pragma once

// The message-store resolver of the split layout for the Outlook-feature repository:
// the connection of the mailbox store file that holds a message, found through the
// manager's routing (nullptr when no mailbox file holds it). The manager is not owned
// and must outlive the resolver; both belong to the same context.

#include "Infrastructure/Pim/OutlookFeatureRepository.h"

namespace Velmora::Infrastructure {

class TVelmoraMailboxStoreManager;

TMessageStoreResolver MailboxMessageStoreResolver(TVelmoraMailboxStoreManager* AStores);

}
