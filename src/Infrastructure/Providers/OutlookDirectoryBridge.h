#pragma once

// The bridge to the offline address book of an installed Outlook (module
// Velmora.Infrastructure.OutlookDirectoryBridge). Outlook and its automation interface
// exist only on Windows: here Outlook never counts as installed and the read gives no
// entries, so an Exchange directory refresh reports that no snapshot came.

#include "Application/ProviderClients.h"

#include <memory>
#include <vector>

namespace Velmora::Infrastructure {

bool IsOutlookInstalled();
std::vector<Domain::TOfflineDirectoryEntry> ReadOutlookOfflineAddressBook(const Core::TEntityId& AAccountId);

// The bridge over the two functions, for the directory service.
std::shared_ptr<Application::IOutlookDirectoryBridge> CreateOutlookDirectoryBridge();

}
