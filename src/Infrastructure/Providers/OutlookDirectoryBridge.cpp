#include "Infrastructure/Providers/OutlookDirectoryBridge.h"

namespace Velmora::Infrastructure {

namespace {

class TOutlookDirectoryBridge : public Application::IOutlookDirectoryBridge {
public:
    bool IsOutlookInstalled() override { return Infrastructure::IsOutlookInstalled(); }
    std::vector<Domain::TOfflineDirectoryEntry> ReadOutlookOfflineAddressBook(const Core::TEntityId& AAccountId) override
    {
        return Infrastructure::ReadOutlookOfflineAddressBook(AAccountId);
    }
};

}

bool IsOutlookInstalled()
{
    // No Outlook automation class can be registered on this platform.
    return false;
}

std::vector<Domain::TOfflineDirectoryEntry> ReadOutlookOfflineAddressBook(const Core::TEntityId&)
{
    // Without Outlook the read ends before its first step, with no entries.
    return {};
}

std::shared_ptr<Application::IOutlookDirectoryBridge> CreateOutlookDirectoryBridge()
{
    return std::make_shared<TOutlookDirectoryBridge>();
}

}
